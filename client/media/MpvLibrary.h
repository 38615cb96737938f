#pragma once

#include <QString>

// libmpv, loaded at run time rather than linked, so that start-up can say clearly that it is
// missing. Loaded at most once per process.
class MpvLibrary
{
public:
    // Loads the library (QIRVO_MPV_LIBRARY may name the file); true when it is usable.
    static bool load();
    static bool isLoaded();
    // Why the last load() failed.
    static QString errorString();
    // Where to get libmpv on this platform, for the start-up message.
    static QString installHint();

    // A function of the loaded library, or nullptr.
    static void *resolve(const char *symbol);
};

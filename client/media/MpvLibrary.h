#pragma once

#include "QmlSingleton.h"

#include <QLibrary>
#include <QObject>
#include <QString>

// libmpv, loaded at run time rather than linked, so that start-up can say clearly that it is
// missing. One process-wide object, owned by main() like the others; it never unloads the
// library (mpv's own threads may outlive it at exit).
class MpvLibrary : public QObject, public ProcessWide<MpvLibrary>
{
    Q_OBJECT
public:
    explicit MpvLibrary(QObject *parent);

    // Loads the library (QIRVO_MPV_LIBRARY may name the file); true when it is usable.
    static bool load() { return instance()->loadOnce(); }
    static bool isLoaded() { return instance()->m_loaded; }
    // Why the last load() failed.
    static QString errorString() { return instance()->m_error; }
    // Where to get libmpv on this platform, for the start-up message.
    static QString installHint();

    // A function of the loaded library, or nullptr.
    static void *resolve(const char *symbol);

private:
    bool loadOnce();

    QLibrary m_library;
    bool m_loaded = false;
    QString m_error;
};

#pragma once

#include <QString>

// Opens a file or folder with the system's default handler (a folder in the file browser).
// The path is handed over as one argument, never through a shell. False when the path does
// not exist or the system could not start its handler.
bool openWithSystem(const QString &path);

#pragma once

#include <QString>

#include <functional>

class QObject;

// Opens a file or folder with the system's default handler (a folder in the file browser).
// The path is handed over as one argument, never through a shell. False when the path does
// not exist or the system could not start its handler.
bool openWithSystem(const QString &path);

// Shows the file at `filePath` in the system's file browser, selected where the platform can:
// the file manager's ShowItems over the session's D-Bus on Linux (the folder through
// openWithSystem when no file manager answers there), Explorer's /select on Windows, Finder's
// reveal on macOS. `done` hears, on the calling thread and unless `context` is gone first,
// whether the file or its folder could be shown; it may run before this returns.
void showInFolder(const QString &filePath, QObject *context, std::function<void(bool)> done);

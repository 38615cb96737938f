#pragma once

#include <QString>

// Tells the user why the program cannot start, where they will see it: always on the error
// output, and in a window (a message box on Windows) for whoever started it from a menu.
// Returns once that window is closed. Nothing is shown where no screen can show it (the
// offscreen and minimal platforms).
void reportStartupFailure(const QString &text);

// The window itself: the explanation, selectable, and "退出". Returns when it is closed.
// Needs the application object.
void showStartupFailureWindow(const QString &text);

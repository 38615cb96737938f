#pragma once

#include <QString>

// Tells the user why the program cannot start, where they will see it: in a message box on
// Windows, whose GUI programs have no console; on the error output elsewhere.
void reportStartupFailure(const QString &text);

#pragma once

#include <QString>

// Hands a web address to the system's browser without waiting for it. False (and a line in
// the debug log, "Could not launch " and the address) when the system could not open it;
// callers show nothing then.
bool openExternalUrl(const QString &url);

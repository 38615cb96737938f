#pragma once

#include <QString>

#include <memory>

class LocalService;

// What an installed desktop program sets up before its window: its identity towards the
// desktop, and the local service when the build uses one.

// The desktop entry's name (Wayland's application id) and the themed icon it installs.
void applyDesktopIdentity();

// When the build's primary host is the loopback default, that host is in use and nothing
// answers there: starts the qirvo-server installed beside this program and points the API at
// the port it took. Returns the started service, which stops when it is destroyed (nullptr when
// none was needed); on failure nullptr with *failure saying why.
std::unique_ptr<LocalService> startLocalServiceIfNeeded(QString *failure);

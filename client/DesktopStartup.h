#pragma once

#include <QString>

#include <memory>

class LocalService;
class QQuickWindow;

// What an installed desktop program sets up before its window: its identity towards the
// desktop, and the local service when the build uses one.

// The desktop entry's name (Wayland's application id) and the themed icon it installs.
void applyDesktopIdentity();

// Before the application object: Qt Quick's texture atlas at a size the screens' icons fill,
// rather than one sized to the screen.
void limitTextureAtlas();

// Once the window's first frame is out, hands the memory that start-up freed back to the system.
void releaseStartupMemory(QQuickWindow *window);

// The local service of a build whose primary host is the loopback default. It is launched
// early, so that it gets ready while the rest of start-up runs, and waited for before anything
// talks to it; it stops when this object is destroyed.
class LocalServiceStartup
{
public:
    LocalServiceStartup();
    ~LocalServiceStartup();
    LocalServiceStartup(const LocalServiceStartup &) = delete;
    LocalServiceStartup &operator=(const LocalServiceStartup &) = delete;

    // Once the preference store is open: starts the qirvo-server installed beside this program
    // when the chosen host is the build's loopback primary host and nothing answers there; does
    // nothing otherwise.
    void launch();
    // Waits until a launched service listens and points the API at the port it took. False,
    // with failure() saying why, when it could not be started.
    bool finish();
    QString failure() const { return m_failure; }

private:
    std::unique_ptr<LocalService> m_service;
    QString m_failure;
};

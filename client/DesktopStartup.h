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

// The local service of a build whose primary host is the loopback default: the user's own, found
// running (started by another of the user's clients, or by scripts/run) or launched early, so
// that it gets ready while the rest of start-up runs, and waited for before anything talks to
// it. One this object launched stops when it is destroyed, unless another client still uses it.
class LocalServiceStartup
{
public:
    LocalServiceStartup();
    ~LocalServiceStartup();
    LocalServiceStartup(const LocalServiceStartup &) = delete;
    LocalServiceStartup &operator=(const LocalServiceStartup &) = delete;

    // Once the preference store is open: when the chosen host is the build's loopback primary
    // host, looks for the user's own service and, when there is none, starts the qirvo-server
    // installed beside this program; does nothing otherwise.
    void launch();
    // Waits until the service listens, points the API at it and gives every request to it the
    // owner's key. False, with failure() saying why, when there is none and none could start.
    bool finish();
    QString failure() const { return m_failure; }
    // The service's address once finish() found or started one; empty otherwise.
    QString address() const { return m_address; }

private:
    bool useFound();

    std::unique_ptr<LocalService> m_service;
    bool m_found = false;
    QString m_address;
    QString m_failure;
};

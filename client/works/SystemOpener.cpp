/*
 * Opens files and folders in each platform's own way. openWithSystem uses ShellExecuteW on Windows
 * and a detached open or xdg-open elsewhere. showInFolder uses Explorer's /select, open -R, or an
 * asynchronous D-Bus ShowItems call that falls back to opening the folder; otherwise it opens the
 * folder. `done` runs before return on every path except the D-Bus call.
 */
#include "SystemOpener.h"

#include "WorksLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#include <shellapi.h>
#endif

#if defined(QIRVO_HAS_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUrl>
#endif

bool openWithSystem(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
#if defined(Q_OS_WIN)
    // An absolute path with native separators, as the wide string the Win32 call takes.
    const std::wstring native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", native.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; lower values are error codes.
    return result > 32;
#else
#if defined(Q_OS_MACOS)
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    // Detached and not waited for: true means the program started, not that it opened the file.
    const bool started = QProcess::startDetached(program, {QFileInfo(path).absoluteFilePath()});
    if (!started)
        qCWarning(lcWorks) << "could not start" << program;
    return started;
#endif
}

void showInFolder(const QString &filePath, QObject *context, std::function<void(bool)> done)
{
    const QFileInfo file(filePath);
    if (filePath.isEmpty() || !file.exists()) {
        done(false);
        return;
    }
    const QString absolute = file.absoluteFilePath();
#if defined(Q_OS_WIN)
    Q_UNUSED(context);
    // Explorer takes "/select," and the path as one argument of its own syntax; a Windows path
    // cannot hold a quote, so quoting it keeps it one.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(absolute)));
    done(explorer.startDetached());
#elif defined(Q_OS_MACOS)
    Q_UNUSED(context);
    done(QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), absolute}));
#elif defined(QIRVO_HAS_DBUS)
    const QString folder = file.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, the folder is opened at once and `done` runs before return.
    if (!bus.isConnected()) {
        done(openWithSystem(folder));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems gets the file as an encoded file URL in a one-item list, followed by an empty
    // string.
    call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded())} << QString();
    // Not waited for: a file manager that is slow to start must not hold the window.
    constexpr int replyTimeoutMs = 5000;
    // Parented to `context` and connected through it, so if `context` goes first the watcher goes
    // too and `done` never runs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, replyTimeoutMs), context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context, [watcher, folder, done = std::move(done)] {
            // deleteLater, since the watcher is still emitting the signal being handled.
            watcher->deleteLater();
            if (!watcher->isError()) {
                done(true);
                return;
            }
            qCDebug(lcWorks) << "no file manager shows items:" << watcher->error().name();
            // Any D-Bus error, including no file manager answering, falls back to opening the
            // folder.
            done(openWithSystem(folder));
        });
#else
    Q_UNUSED(context);
    done(openWithSystem(file.absolutePath()));
#endif
}

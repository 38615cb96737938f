#include "DesktopStartup.h"

#include "ApiPaths.h"
#include "BuildConfig.h"
#include "LocalService.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString serverProgram()
{
    const QString named = qEnvironmentVariable("QIRVO_SERVER_PROGRAM");
    if (!named.isEmpty())
        return named;
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("qirvo-server.exe");
#else
    const QString name = QStringLiteral("qirvo-server");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

} // namespace

void applyDesktopIdentity()
{
    const QString appId = QString::fromUtf8(BuildConfig::bundleId);
    QGuiApplication::setDesktopFileName(appId);
    // Windows takes the icon from the executable's resources; elsewhere the installed theme icon.
#if !defined(Q_OS_WIN)
    if (QIcon::hasThemeIcon(appId))
        QGuiApplication::setWindowIcon(QIcon::fromTheme(appId));
#endif
}

std::unique_ptr<LocalService> startLocalServiceIfNeeded(QString *failure)
{
    const QString builtPrimary = QString::fromUtf8(BuildConfig::primaryHost);
    const std::optional<quint16> port = LocalService::loopbackPort(QUrl(builtPrimary));
    ApiPaths &paths = ApiPaths::instance();
    // Only the primary host: an alternate chosen in the preferences is somebody else's.
    if (!port
        || QUrl(paths.mainBase()).adjusted(QUrl::StripTrailingSlash)
            != QUrl(builtPrimary).adjusted(QUrl::StripTrailingSlash))
        return nullptr;

    LocalService::Options options;
    options.program = serverProgram();
    options.dataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                          .filePath(QStringLiteral("qirvo-server"));
    options.preferredPort = *port;
    // Nobody is there to approve a QR sign-in on this computer's own service, so it approves
    // them itself; QIRVO_SERVER_ARGS adds options, as it does for scripts/run.
    options.extraArguments = QStringList{QStringLiteral("--approve-after"), QStringLiteral("2")}
        + QProcess::splitCommand(qEnvironmentVariable("QIRVO_SERVER_ARGS"));
    auto service = std::make_unique<LocalService>(options);
    if (service->find() == LocalService::Found::Service)
        return nullptr;
    if (!service->start()) {
        *failure = QStringLiteral("Qirvo cannot start: no service answers at %1, and the local service could "
                                  "not be started.\n%2")
                       .arg(builtPrimary, service->errorString());
        return nullptr;
    }
    paths.useLocalService(service->address());
    return service;
}

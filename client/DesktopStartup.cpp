#include "DesktopStartup.h"

#include "ApiPaths.h"
#include "BuildConfig.h"
#include "LocalService.h"
#include "OwnerKey.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

void limitTextureAtlas()
{
    // Qt Quick sizes the atlas its small pictures share to the screen (2048 x 1024 on a common
    // display) and allocates all of it with the first icon; under a software OpenGL that is 8 MB
    // of this process for a few kilobytes of icons. A quarter of it holds every icon a screen
    // shows at once; pictures over 512 pixels get textures of their own either way.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "1024");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
}

void releaseStartupMemory(QQuickWindow *window)
{
#if defined(__GLIBC__)
    // Compiling the screens and the first frame's shaders leave freed blocks in every thread's
    // heap, which glibc keeps for later rather than returning them.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { malloc_trim(0); }, Qt::SingleShotConnection);
#else
    Q_UNUSED(window);
#endif
}

LocalServiceStartup::LocalServiceStartup() = default;
LocalServiceStartup::~LocalServiceStartup()
{
    // Stopping it here would stop it under another client of the user's that uses it too.
    if (m_service)
        m_service->handOver();
}

void LocalServiceStartup::launch()
{
    const QString builtPrimary = QString::fromUtf8(BuildConfig::primaryHost);
    const std::optional<quint16> port = LocalService::loopbackPort(QUrl(builtPrimary));
    // Only the primary host: an alternate chosen in the preferences is somebody else's.
    if (!port
        || QUrl(ApiPaths::instance().mainBase()).adjusted(QUrl::StripTrailingSlash)
            != QUrl(builtPrimary).adjusted(QUrl::StripTrailingSlash))
        return;

    LocalService::Options options;
    options.program = serverProgram();
    options.dataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                          .filePath(QStringLiteral("qirvo-server"));
    options.preferredPort = *port;
    // Nobody is there to approve a QR sign-in on this computer's own service, so it approves
    // them itself; QIRVO_SERVER_ARGS adds options, as it does for scripts/run.
    options.extraArguments = QStringList{QStringLiteral("--approve-after"), QStringLiteral("2")}
        + QProcess::splitCommand(qEnvironmentVariable("QIRVO_SERVER_ARGS"));
    m_service = std::make_unique<LocalService>(options);
    if (!m_service->prepare())
        return;
    m_found = m_service->find() == LocalService::Found::Service;
    if (!m_found)
        m_service->launch();
}

bool LocalServiceStartup::useFound()
{
    // Another client of the user's may end first: the service keeps running for this one too.
    if (!m_service->attach())
        return false;
    m_address = m_service->address();
    return true;
}

bool LocalServiceStartup::finish()
{
    if (!m_service)
        return true;
    QString failure = m_service->errorString(); // from prepare()
    bool ready = false;
    if (failure.isEmpty()) {
        // A service found as it was stopping takes no other client: start one instead.
        if (m_found && !useFound()) {
            m_found = false;
            m_service->launch();
        }
        ready = m_found || m_service->waitUntilListening();
        if (!ready)
            failure = m_service->errorString();
    }
    // Another service has the data folder: one that another client of the user's started at
    // the same moment (use it once it listens), or one still stopping (start ours once it has).
    for (QDeadlineTimer deadline(10000);
         !ready && !deadline.hasExpired() && failure.contains(QLatin1String("is using the data folder"));
         QThread::msleep(200)) {
        m_found = m_service->find() == LocalService::Found::Service && useFound();
        ready = m_found || (m_service->launch() && m_service->waitUntilListening());
        if (!ready)
            failure = m_service->errorString();
    }
    if (!ready) {
        m_failure = QStringLiteral("Qirvo cannot start: no service answers at %1, and the local service "
                                   "could not be started.\n%2")
                        .arg(QString::fromUtf8(BuildConfig::primaryHost), failure);
        m_service.reset();
        return false;
    }
    if (!m_found)
        m_address = m_service->address();
    OwnerKey::use(QUrl(m_address), m_service->ownerKey());
    ApiPaths::instance().useLocalService(m_address);
    return true;
}

#include "QirvoServer.h"

#include "AccountApi.h"
#include "Accounts.h"
#include "ApiReply.h"
#include "ApiRouter.h"
#include "CreationApi.h"
#include "DevPages.h"
#include "HomeApi.h"
#include "HttpServer.h"
#include "MediaFile.h"
#include "MediaLibrary.h"
#include "OwnerKeyFile.h"
#include "OwnerRoutes.h"
#include "Platform.h"
#include "ProductionLine.h"
#include "QrSignIn.h"
#include "RefineApi.h"
#include "SeedCatalogue.h"
#include "SensitiveWords.h"
#include "ServiceContext.h"
#include "SitePages.h"
#include "SmsCodes.h"
#include "Store.h"
#include "Storyboard.h"
#include "WorkQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QThread>

Q_LOGGING_CATEGORY(lcServer, "qirvo.server")

namespace {

std::chrono::milliseconds millis(double seconds)
{
    return std::chrono::milliseconds(qint64(seconds * 1000));
}

// QR polls held at once; the ones beyond are answered at once with the code's state.
constexpr int kMaxHeldPolls = 64;

// In the data folder: held while a service uses it, and where that service listens.
const QString kLockName = QStringLiteral("service.lock");
const QString kAddressName = QStringLiteral("service.json");

} // namespace

QirvoServer::QirvoServer(ServerOptions options)
    : m_options(std::move(options))
{ }

QirvoServer::~QirvoServer()
{
    stop();
    if (!m_addressFile.isEmpty())
        QFile::remove(m_addressFile);
}

WorkQueue &QirvoServer::queue()
{
    return *m_queue;
}

QString QirvoServer::url() const
{
    const QString host = m_options.listen.contains(QLatin1Char(':'))
        ? QStringLiteral("[%1]").arg(m_options.listen)
        : m_options.listen;
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

bool QirvoServer::start(QString *error)
{
    QDir data(m_options.dataDir);
    if (!data.mkpath(QStringLiteral("media"))) {
        *error = QStringLiteral("cannot create the data folder %1").arg(m_options.dataDir);
        return false;
    }
    if (!lockDataFolder(data, error))
        return false;
    if (!m_options.ownerKeyFile.isEmpty()) {
        m_ownerKey = OwnerKeyFile::load(m_options.ownerKeyFile, error);
        if (m_ownerKey.isEmpty())
            return false;
    }
    // QR codes live in memory, so their pictures from an earlier run lead nowhere.
    QDir(data.filePath(QStringLiteral("media/qr"))).removeRecursively();
    m_store = std::make_unique<Store>(data.filePath(QStringLiteral("qirvo.sqlite")));
    if (!m_store->open(error))
        return false;
    try {
        return startServices(data, error);
    } catch (const StoreError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool QirvoServer::startServices(const QDir &data, QString *error)
{
    m_catalogue = std::make_unique<SeedCatalogue>();
    if (!m_catalogue->isValid()) {
        *error = QStringLiteral("the built-in seed catalogue is unreadable");
        return false;
    }
    m_accounts = std::make_unique<Accounts>(*m_store);
    m_sms = std::make_unique<SmsCodes>();
    std::optional<std::chrono::milliseconds> approveAfter;
    if (m_options.approveAfterSeconds)
        approveAfter = millis(*m_options.approveAfterSeconds);
    m_qr = std::make_unique<QrSignIn>(
        millis(m_options.qrLifetimeSeconds), millis(m_options.pollHoldSeconds), approveAfter, kMaxHeldPolls);
    m_sensitiveWords = std::make_unique<SensitiveWords>();
    m_queue = std::make_unique<WorkQueue>(*m_store);
    m_queue->setMaxQueuedWorks(m_options.maxQueuedWorks);
    m_media = std::make_unique<MediaLibrary>(data.filePath(QStringLiteral("media")), *m_catalogue);
    m_media->setQrCodeCheck([qr = m_qr.get()](const QString &qcode) { return qr->find(qcode).has_value(); });
    m_storyboard = std::make_unique<Storyboard>(
        *m_store, *m_catalogue, data.filePath(QStringLiteral("media")), m_options.mediaScale);
    // What a stop in the middle of a write or a painting left behind.
    const int partials = MediaFile::removePartials(data.filePath(QStringLiteral("media")));
    const int settled = m_storyboard->settleInterruptedPictures();
    if (partials > 0 || settled > 0)
        qCInfo(lcServer) << "start-up: removed" << partials << "partial file(s), settled" << settled
                         << "picture(s) left being painted";
    m_storyboard->removeUnusedPictures();
    m_storyboard->removeUnusedWorkMedia();
    // Scratch files of productions that a stop cut short.
    QDir(data.filePath(QStringLiteral("scratch"))).removeRecursively();
    m_media->setFramePainter(
        [board = m_storyboard.get()](const QString &name) { return board->paintAgain(name); });
    m_context = std::make_unique<ServiceContext>(ServiceContext{*m_store, *m_accounts, *m_sms, *m_qr,
        *m_catalogue, *m_sensitiveWords, *m_queue, *m_media, *m_storyboard});

    HttpServer::Limits limits;
    limits.ioThreads = 2;
    // Handlers only compute and read or write the store: nothing in them waits for a peer or a
    // tool (long polls are timers, on-demand media answer later). More workers than cores only
    // take turns on them, and each one more is a wake-up and a switch per request: at 8 on 2
    // cores, signed-in requests under 200 clients waited most of their time for a worker.
    limits.workerThreads = std::max(2, QThread::idealThreadCount());
    // A connection is a descriptor; a few are kept for the store, the media and the tools.
    const long openFiles = Platform::raiseOpenFileLimit();
    if (openFiles > 0)
        limits.maxConnections = size_t(std::clamp<long>(openFiles - 256, 64, 100000));
    if (m_options.maxConnections > 0)
        limits.maxConnections = std::min(limits.maxConnections, size_t(m_options.maxConnections));
    m_http = std::make_unique<HttpServer>(limits);
    m_http->setNotFoundHandler([](const HttpRequest &req, HttpResponse &res) {
        if (req.path.rfind("/api/", 0) == 0) {
            ApiReply::send(res, ApiReply::NotFound, QStringLiteral("接口不存在"));
            res.status = 404;
        }
    });
    m_http->addOwnHost(m_options.listen.toStdString());
    if (!m_ownerKey.isEmpty()) {
        m_http->setOwnerKey(m_ownerKey.toStdString());
        m_sms->deliverToOwner(true);
    }

    const std::string host = m_options.listen.toStdString();
    m_port = m_http->listen(host, m_options.port);
    if (m_port <= 0) {
        *error = QStringLiteral("cannot listen on %1 port %2").arg(m_options.listen).arg(m_options.port);
        return false;
    }
    m_media->setServiceAddress(url());
    if (!m_ownerKey.isEmpty())
        OwnerRoutes::install(*m_http, {m_ownerKey, m_port, m_sms.get(), m_options.attachClient});
    m_router = std::make_unique<ApiRouter>(*m_http, *m_accounts, url());
    AccountApi::install(*m_router, *m_context);
    CreationApi::install(*m_router, *m_context);
    HomeApi::install(*m_router, *m_context);
    RefineApi::install(*m_router, *m_context);
    SitePages::install(*m_http, *m_context);
    DevPages::install(*m_http, *m_context);

    m_line = std::make_unique<ProductionLine>(*m_store, *m_queue, *m_storyboard, *m_catalogue,
        data.filePath(QStringLiteral("media")), data.filePath(QStringLiteral("scratch")));
    m_line->start(m_options.workers > 0 ? m_options.workers : std::max(1, QThread::idealThreadCount()));
    recordAddress(data);
    return true;
}

bool QirvoServer::lockDataFolder(const QDir &data, QString *error)
{
    // Two services on one folder would each take the other's scratch files for leftovers of a
    // stop and make its works again.
    m_lock = std::make_unique<QLockFile>(data.filePath(kLockName));
    // Stale only when its process is gone, however long ago it was taken.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString app;
    m_lock->getLockInfo(&pid, &host, &app);
    QFile addressFile(data.filePath(kAddressName));
    const QJsonObject address = addressFile.open(QIODevice::ReadOnly)
        ? QJsonDocument::fromJson(addressFile.read(4096)).object()
        : QJsonObject();
    *error = QStringLiteral("another qirvo-server (process %1, %2) is using the data folder %3")
                 .arg(pid)
                 .arg(address.contains(QStringLiteral("port"))
                         ? QStringLiteral("port %1").arg(address.value(QStringLiteral("port")).toInt())
                         : QStringLiteral("still starting"),
                     QDir::toNativeSeparators(data.absolutePath()));
    m_lock.reset();
    return false;
}

void QirvoServer::recordAddress(const QDir &data)
{
    // The owner's other clients find this service here, whatever port it took.
    QSaveFile file(data.filePath(kAddressName));
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("port"), m_port},
                                              {QStringLiteral("pid"), QCoreApplication::applicationPid()}})
                                .toJson(QJsonDocument::Compact);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.commit())
        m_addressFile = file.fileName();
    else
        qCWarning(lcServer) << "cannot record the address in" << file.fileName() << file.errorString();
}

void QirvoServer::run()
{
    if (m_http)
        m_http->run();
}

void QirvoServer::stop()
{
    if (m_line)
        m_line->stop();
    // The line's stop has stopped every tool, so what is being made ends soon.
    if (m_media)
        m_media->stopMaking();
    if (m_qr)
        m_qr->shutdown();
    if (m_http)
        m_http->stop();
}

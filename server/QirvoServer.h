#pragma once

#include "WorkLimits.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Accounts;
class QDir;
class ApiRouter;
class MediaLibrary;
class ProductionLine;
class QrSignIn;
class SeedCatalogue;
class SensitiveWords;
class SmsCodes;
class Store;
class Storyboard;
class WorkQueue;
struct ServiceContext;
class HttpServer;
class QLockFile;

struct ServerOptions
{
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8787;
    QString dataDir;
    std::optional<double> approveAfterSeconds;
    double pollHoldSeconds = 25;
    double qrLifetimeSeconds = 300;
    // Works made at once; 0 means one per processor core.
    int workers = 0;
    // Shrinks the pictures and videos of works (tests, quick demos); 1 keeps the catalogue's sizes.
    double mediaScale = 1.0;
    // Works one user may have waiting or being made.
    int maxQueuedWorks = WorkLimits::kMaxQueuedWorks;
    // The file with the key of the user who owns this service (see OwnerKeyFile); with it,
    // only requests that carry the key are answered. Empty: anyone on the address may ask.
    QString ownerKeyFile;
    // Keeps the service running while another client of the owner's runs (see ClientWatch).
    std::function<bool(qint64 pid, QString *error)> attachClient;
    // Connections served at once; 0: as many as the open-file limit leaves room for.
    int maxConnections = 0;
};

// The whole service: store, simulations, catalogue, media and the HTTP routes.
class QirvoServer
{
public:
    explicit QirvoServer(ServerOptions options);
    ~QirvoServer();

    // Opens the data folder and binds the port; false with a reason on failure.
    bool start(QString *error);
    int port() const { return m_port; }
    QString url() const;
    // Serves until stop() is called (from any thread).
    void run();
    void stop();

    WorkQueue &queue();

private:
    bool startServices(const QDir &data, QString *error);
    bool lockDataFolder(const QDir &data, QString *error);
    void recordAddress(const QDir &data);

    ServerOptions m_options;
    int m_port = 0;
    QByteArray m_ownerKey;
    std::unique_ptr<QLockFile> m_lock;
    QString m_addressFile;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<SmsCodes> m_sms;
    std::unique_ptr<QrSignIn> m_qr;
    std::unique_ptr<SeedCatalogue> m_catalogue;
    std::unique_ptr<SensitiveWords> m_sensitiveWords;
    std::unique_ptr<WorkQueue> m_queue;
    std::unique_ptr<MediaLibrary> m_media;
    std::unique_ptr<Storyboard> m_storyboard;
    std::unique_ptr<ProductionLine> m_line;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<ApiRouter> m_router;
};

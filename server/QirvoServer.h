#pragma once

#include <QString>

#include <memory>
#include <optional>

class Accounts;
class ApiRouter;
class MediaLibrary;
class QrSignIn;
class SeedCatalogue;
class SensitiveWords;
class SmsCodes;
class Store;
class Storyboard;
class WorkQueue;
struct ServiceContext;
namespace httplib {
class Server;
}

struct ServerOptions
{
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8787;
    QString dataDir;
    std::optional<double> approveAfterSeconds;
    double pollHoldSeconds = 25;
    double qrLifetimeSeconds = 300;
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
    ServerOptions m_options;
    int m_port = 0;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<SmsCodes> m_sms;
    std::unique_ptr<QrSignIn> m_qr;
    std::unique_ptr<SeedCatalogue> m_catalogue;
    std::unique_ptr<SensitiveWords> m_sensitiveWords;
    std::unique_ptr<WorkQueue> m_queue;
    std::unique_ptr<MediaLibrary> m_media;
    std::unique_ptr<Storyboard> m_storyboard;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<ApiRouter> m_router;
};

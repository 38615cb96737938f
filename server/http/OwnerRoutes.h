#pragma once

#include <QByteArray>

#include <functional>

class HttpServer;
class SmsCodes;

// What only the owner's own client asks of a service that has an owner: proof that this service
// holds the owner's key (asked before the client sends it anything else), the messages meant for
// the owner (SMS codes, as a phone would receive them), and another client of the owner's that
// shares this service from now on.
namespace OwnerRoutes {

struct Owner
{
    QByteArray key;
    int port = 0;
    SmsCodes *sms = nullptr;
    // Keeps the service running while that process runs; false with a reason when it cannot.
    std::function<bool(qint64 pid, QString *error)> attachClient;
};

// The proof for a nonce: HMAC-SHA256 of the nonce and the port the service listens on, in hex. The
// port is part of it so that a program on another port cannot pass on this service's answer.
QByteArray proof(const QByteArray &key, const QByteArray &nonce, int port);

void install(HttpServer &server, Owner owner);

} // namespace OwnerRoutes

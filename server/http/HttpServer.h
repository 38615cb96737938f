#pragma once

#include "HttpMessage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The service's HTTP/1.1 server, on Boost.Beast over Boost.Asio.
//
// A few I/O threads read requests and write replies; handlers, and whatever a request's head
// must be checked against before its body is read, run on a bounded pool of workers. The only
// thing an I/O thread waits for is the local disk, as it reads a media file in 64 KB pieces. No
// peer holds a thread: a connection that sends slowly, reads slowly or waits for a long poll is
// only a socket, a timer and a small buffer. Every read and write runs under a deadline set on
// the stream itself before it starts: the first byte of the next request (idle), the whole
// request from that byte, and progress while a reply is written. A body is never read past its
// route's limit whatever its framing, all bodies being read share one budget, and an encoded
// (compressed) request body is refused rather than inflated.
class HttpServer
{
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
    // Runs on a worker once a request's head has arrived and before its body is read: false,
    // with `res` filled, answers the request with `res` and never reads its body. It may note
    // what it found in the request (sessionUser) for the handler.
    using HeadCheck = std::function<bool(HttpRequest &, HttpResponse &)>;

    struct Limits
    {
        int ioThreads = 2;
        int workerThreads = 8;
        size_t headerBytes = 16 * 1024;
        // The body a route that names no limit of its own takes.
        size_t bodyBytes = 16 * 1024;
        // All bodies being read or handled at once; a request whose body would pass it is
        // answered 503 from its head.
        size_t bodyBudget = 32 * 1024 * 1024;
        // A kept-alive connection may wait this long for the first byte of its next request.
        std::chrono::milliseconds idle{5000};
        // From the first byte of a request until its head and body have arrived.
        std::chrono::milliseconds requestDeadline{10000};
        // The longest a reply may make no progress because the client does not read it.
        std::chrono::milliseconds writeStall{30000};
        // Connections beyond this are answered 503 and closed.
        size_t maxConnections = 4096;
        int backlog = 1024;
    };

    struct PostOptions
    {
        // The largest body the route takes; 0: Limits::bodyBytes.
        size_t bodyLimit = 0;
        HeadCheck checkHead;
    };

    explicit HttpServer(Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Routes match the whole decoded path against a regular expression; HEAD takes GET's routes.
    void get(const std::string &pattern, Handler handler);
    void post(const std::string &pattern, Handler handler);
    void post(const std::string &pattern, Handler handler, PostOptions options);
    // Runs for requests no route takes, with the status already 404.
    void setNotFoundHandler(Handler handler);
    // A Host name (without port) that names this service, besides the loopback names. A request
    // whose Host names anything else is answered 421 on every path: a page reached through
    // another name (DNS rebinding) gets nothing.
    void addOwnHost(const std::string &host);

    // Who may ask. With an owner key set, every request must carry it in `ownerKeyHeader`, except
    // on the paths opened with openToAll(); without one, anyone on the address may. Either way a
    // POST is taken only as application/json, which a web page cannot send to another site
    // without the site's consent; the paths allowForms() names may take a browser's form, but
    // only from a page of this service (Origin). All of it is decided from the head, before any
    // body is read.
    static constexpr const char *ownerKeyHeader = "X-Qirvo-Owner";
    void setOwnerKey(std::string key);
    void openToAll(const std::string &pattern);
    void allowForms(const std::string &pattern);

    // Binds and listens (port 0: any free port); returns the port, or -1.
    int listen(const std::string &host, int port);
    // Serves until stop(); then closes every connection and waits for the handlers in progress.
    void run();
    // From any thread, any number of times.
    void stop();

    // Defined with the connections, which share it.
    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

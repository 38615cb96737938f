/*
 * Serves HTTP/1.1 with Boost.Asio and Beast's parser. The acceptor gives each socket a Connection
 * on its own strand. The Connection reads the head under a per-request deadline and screens it
 * (host, owner key, media type, encoding, body size, shared body budget). It may run the route's
 * head check on the worker pool, then reads the body and posts the handler to the workers. The
 * reply returns to the strand through replyReady(), either right after the handler or later
 * through a PendingReply. It is written as a sized body, a file with validators and one byte
 * range, or chunked paced pieces. Then the connection reads the next request, closes, or first
 * drains what the client still sends.
 */
#include "HttpServer.h"

#include "ByteRanges.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcHttp, "qirvo.server.http")

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// How long, and how much of, the rest of a refused request is read and dropped before its
// connection closes, so that closing does not reset the connection before the client has read
// the answer.
constexpr auto kDrainTime = std::chrono::seconds(2);
// Draining stops at whichever limit comes first. A client that keeps sending 1 MiB within two
// seconds is cut at 256 KiB; an idle one is cut after two seconds.
constexpr size_t kDrainBytes = 256 * 1024;
// How long after a request's deadline the stream itself closes a read that was not interrupted
// in time to be answered 408.
constexpr auto kLateAnswer = std::chrono::seconds(1);
// File replies are read and written in pieces of this size: one buffer per reader.
constexpr size_t kFileChunk = 64 * 1024;

// ASCII case folding only. Lengths must match, so "identity " with a trailing space does not equal
// "identity".
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// -1 marks a character that is not hex; percentDecoded() then keeps the '%' sequence as it stands.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%41" gives 'A'. A '%' without two hex digits after it is copied literally, so "%4" and "%zz"
// stay. With plusIsSpace, only a literal '+' becomes a space, while "%2B" still gives '+'. "%2F"
// decodes to '/', so routes match against the decoded path.
std::string percentDecoded(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

// Appends to `params`, so query and form pairs collect in one multimap and repeated names are all
// kept. Empty pairs are skipped ("a=1&&b" yields a and b). A name without '=' gets an empty value.
void parseParams(std::string_view text, std::multimap<std::string, std::string> &params)
{
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        params.emplace(percentDecoded(pair.substr(0, eq), true),
            eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1), true));
    }
}

// The host name of a Host header (or of an Origin's authority), without its port and brackets,
// in lower case; empty when it is not a host name with an optional numeric port, such as
// "127.0.0.1:1@evil.example".
std::string hostName(std::string_view host)
{
    // Examples: "[::1]:8080" gives "::1", "Example.COM:80" gives "example.com", "host:" gives ""
    // because the port is empty. A bare "::1" also gives "": the name before the first colon is
    // empty and the port ":1" is not numeric.
    std::string_view name = host;
    std::string_view port;
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string_view::npos)
            return {};
        const std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return {};
        port = rest.empty() ? rest : rest.substr(1);
        name = name.substr(1, close - 1);
        if (name.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return {};
    } else {
        if (const size_t colon = name.find(':'); colon != std::string_view::npos) {
            port = name.substr(colon + 1);
            name = name.substr(0, colon);
            if (port.empty())
                return {};
        }
        if (name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-")
            != std::string_view::npos)
            return {};
    }
    // The port is checked only as at most five digits; its value is dropped, so callers never
    // compare ports.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    std::string out(name);
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Compares a secret in time that does not depend on where the first difference is.
bool sameSecret(std::string_view given, std::string_view expected)
{
    // Returns early only on a length difference, so timing shows the length but not the content.
    // The loop visits every byte and ORs each XOR into one flag.
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

// Converts Beast's view type without copying; the result points into the header's own storage and
// lives only as long as it does.
std::string_view fieldText(const beast::string_view &value)
{
    return {value.data(), value.size()};
}

// The C locale keeps day and month names in English whatever the system locale is. The time is
// converted to UTC to match the literal GMT suffix.
std::string httpDate(const QDateTime &when)
{
    return QLocale::c()
        .toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toStdString();
}

// Beast supplies the standard reason phrase; for example, 404 gives "HTTP/1.1 404 Not Found\r\n".
std::string statusLine(int status)
{
    const auto reason = http::obsolete_reason(http::status(status));
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason.data(), reason.size()) + "\r\n";
}

// bodyLimit 0 means the server-wide bodyBytes applies (see headRead). A HEAD request is matched
// against the "GET" routes.
struct Route
{
    std::string method;
    std::regex pattern;
    HttpServer::Handler handler;
    size_t bodyLimit = 0;
    HttpServer::HeadCheck checkHead;
};

// A share of the budget for bodies in flight, given back when it goes.
class BodyReservation
{
public:
    BodyReservation() = default;
    // Takes over `bytes` that reserveBody() has already added to *inFlight; the destructor gives
    // them back.
    BodyReservation(std::atomic<size_t> *inFlight, size_t bytes)
        : m_inFlight(inFlight)
        , m_bytes(bytes)
    { }
    // The source loses its pointer, so only one of the two objects subtracts the bytes.
    BodyReservation(BodyReservation &&other) noexcept
        : m_inFlight(std::exchange(other.m_inFlight, nullptr))
        , m_bytes(other.m_bytes)
    { }
    // Swapping hands this object's former reservation to `other`, which releases it when it is
    // destroyed.
    BodyReservation &operator=(BodyReservation &&other) noexcept
    {
        std::swap(m_inFlight, other.m_inFlight);
        std::swap(m_bytes, other.m_bytes);
        return *this;
    }
    ~BodyReservation()
    {
        if (m_inFlight)
            *m_inFlight -= m_bytes;
    }

private:
    std::atomic<size_t> *m_inFlight = nullptr;
    size_t m_bytes = 0;
};

// Shared through shared_ptr between the connection's strand, the worker that runs the handler, and
// any PendingReply, so it lives until the last of them lets go.
struct Exchange
{
    HttpRequest req;
    HttpResponse res;
    const Route *route = nullptr;
    bool keepAlive = true;
    // Held until the request, body and all, is gone.
    BodyReservation body;
};

} // namespace

struct HttpServer::Impl
{
    // The worker pool gets at least one thread even when workerThreads is zero or negative.
    explicit Impl(Limits l)
        : limits(l)
        , workers(size_t(std::max(1, l.workerThreads)))
    { }

    const Route *route(HttpRequest &req) const;
    void dispatch(Exchange &exchange);
    bool isOwnHost(const std::string &hostHeader) const;
    // The refusal for a request whose head alone already disqualifies it.
    struct Refusal
    {
        int status;
        std::string text;
    };
    std::optional<Refusal> admit(const http::request_header<> &head) const;
    // A share of the body budget, or nothing when the bodies in flight leave no room for it.
    std::optional<BodyReservation> reserveBody(size_t bytes);
    void accept();

    // Declared before the I/O context: the connections that its handlers hold, destroyed with
    // it, still count themselves out.
    const Limits limits;
    std::atomic<size_t> connections{0};
    std::atomic<size_t> bodiesInFlight{0};
    // The largest body any route takes.
    size_t largestBody = limits.bodyBytes;
    std::atomic<bool> stopping{false};
    std::vector<Route> routes;
    std::string ownerKey;
    std::vector<std::regex> openPaths;
    std::vector<std::regex> formPaths;
    Handler notFound;
    // Entries are compared with hostName() results, so they must be lower case and carry no port
    // or brackets.
    std::vector<std::string> ownHosts{"127.0.0.1", "localhost", "::1"};
    asio::thread_pool workers;
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending; stop() resets it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
};

namespace {

class Connection;

// Holds the connection and exchange strongly until answered, so a request kept for later survives
// with no thread on it. m_done lets only the first answer fill the reply.
class PendingReply : public LaterReply, public std::enable_shared_from_this<PendingReply>
{
public:
    PendingReply(
        std::shared_ptr<Connection> connection, std::shared_ptr<Exchange> exchange, HttpServer::Impl *server);

    void answer(const Fill &fill) override;
    void answerAt(HttpResponse::Clock::time_point when, Fill fill) override;

private:
    std::mutex m_mutex;
    bool m_done = false;
    std::shared_ptr<Connection> m_connection;
    std::shared_ptr<Exchange> m_exchange;
    HttpServer::Impl *m_server;
    std::unique_ptr<asio::steady_timer> m_timer;
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    // The flat_buffer's limit is the head size plus 64 KiB. A head together with pipelined bytes
    // beyond that fails with buffer_overflow, which readFailed() answers 431. The count includes
    // connections that are then refused as busy.
    Connection(tcp::socket socket, HttpServer::Impl *server)
        : m_stream(std::move(socket))
        , m_late(m_stream.get_executor())
        , m_pace(m_stream.get_executor())
        , m_buffer(server->limits.headerBytes + 64 * 1024)
        , m_server(server)
    {
        ++m_server->connections;
    }
    ~Connection() { --m_server->connections; }

    void start()
    {
        error_code ignored;
        // Without Nagle's delay, small writes such as "100 Continue" and a reply's head leave at
        // once.
        m_stream.socket().set_option(tcp::no_delay(true), ignored);
        waitForRequest();
    }

    // The cap on connections is reached: a short refusal instead of a silent drop, and what the
    // client sends meanwhile is read, so that it gets the refusal rather than a reset.
    void refuseBusy() { refuse(503, "busy\n", true, "Retry-After: 1\r\n"); }

    // From a worker: the handler has filled the reply.
    void replyReady(std::shared_ptr<Exchange> exchange)
    {
        // Posting to the stream's executor, the connection's strand, runs the write in series with
        // this connection's reads and timers. The captured self keeps the connection alive until
        // then.
        asio::post(
            m_stream.get_executor(), [self = shared_from_this(), exchange = std::move(exchange)]() mutable {
                self->writeReply(std::move(exchange));
            });
    }

    asio::any_io_executor executor() { return m_stream.get_executor(); }

private:
    // Safe to call twice. Raising the epoch makes a deadline handler that is already queued see a
    // stale epoch and do nothing.
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        ++m_requestEpoch;
        error_code ignored;
        m_late.cancel();
        m_pace.cancel();
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    // Every read of a request runs under the stream's deadline, the request's end and a moment
    // more, set before each read: when it passes, the stream closes whatever step is under way
    // or starts next. A moment earlier this timer interrupts the read in progress, so that a
    // client that is merely slow is told 408 rather than cut off.
    void startRequestDeadline()
    {
        // Example with a 10 s deadline: at 10 s this timer cancels the socket, the read fails as
        // aborted, and readFailed() answers 408 because m_timedOut is set. If the read is still
        // not over at 11 s, the stream's own expiry fails it with beast's timeout, and the
        // connection simply closes.
        m_timedOut = false;
        m_requestEnds = Clock::now() + m_server->limits.requestDeadline;
        m_late.expires_at(m_requestEnds);
        // The captured epoch ties this wait to the current request. endRequestDeadline() and
        // close() raise the epoch, so a late firing does nothing.
        m_late.async_wait([self = shared_from_this(), epoch = ++m_requestEpoch](error_code ec) {
            if (ec || epoch != self->m_requestEpoch)
                return;
            self->m_timedOut = true;
            error_code ignored;
            self->m_stream.socket().cancel(ignored);
        });
    }
    // An absolute time: head read, body read and a 100 Continue exchange all share one end instead
    // of each starting a new one.
    void limitRead() { m_stream.expires_at(m_requestEnds + kLateAnswer); }
    void endRequestDeadline()
    {
        ++m_requestEpoch;
        m_late.cancel();
    }

    // The idle timeout applies only while waiting for a request's first bytes. The request
    // deadline starts in readHead(), once a byte has arrived.
    void waitForRequest()
    {
        if (m_server->stopping) {
            close();
            return;
        }
        m_exchange.reset();
        if (m_buffer.size() > 0) {
            // The next request came with the last one.
            readHead();
            return;
        }
        m_stream.expires_after(m_server->limits.idle);
        m_stream.async_read_some(
            m_buffer.prepare(4096), [self = shared_from_this()](error_code ec, size_t n) {
                // n == 0 means the peer closed without sending; nothing is answered.
                if (ec || n == 0) {
                    self->close();
                    return;
                }
                self->m_buffer.commit(n);
                self->readHead();
            });
    }

    void readHead()
    {
        startRequestDeadline();
        // A Beast parser handles one message, so each request gets a fresh one.
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(m_server->limits.headerBytes));
        // No route takes more; the route's own limit applies once the head names it.
        m_parser->body_limit(m_server->largestBody);
        limitRead();
        http::async_read_header(
            m_stream, m_buffer, *m_parser, [self = shared_from_this()](error_code ec, size_t) {
                if (ec)
                    self->readFailed(ec);
                else
                    self->headRead();
            });
    }

    void headRead()
    {
        // Order of the checks: encoding, then the head screens in admit(), then the declared size,
        // the body budget and the route's head check. Each refusal ends the request before any
        // body byte is read.
        const auto &head = m_parser->get();
        const auto encoding = head[http::field::content_encoding];
        if (!encoding.empty()
            && !equalsNoCase(std::string_view(encoding.data(), encoding.size()), "identity")) {
            // Inflating would let a small body grow past every limit.
            refuse(415, "request bodies must not be encoded\n");
            return;
        }
        if (const auto refusal = m_server->admit(head)) {
            refuse(refusal->status, refusal->text);
            return;
        }
        m_exchange = exchangeFromHead();
        // A request without a body (e.g. a GET with no length or chunked framing) is done already
        // and goes straight to its handler without a body reservation.
        if (m_parser->is_done()) {
            requestRead();
            return;
        }
        const Route *route = m_exchange->route;
        const size_t limit = route && route->bodyLimit > 0 ? route->bodyLimit : m_server->limits.bodyBytes;
        const auto length = m_parser->content_length();
        // With a 1 MiB limit and "Content-Length: 2097152" the answer is 413 at once, and the sent
        // body is drained rather than read.
        if (length && *length > limit) {
            refuse(413, "request body too large\n");
            return;
        }
        // A chunked body counts against the limit as it comes.
        m_parser->body_limit(limit);
        // A declared length reserves just that much. A chunked body reserves its whole limit
        // because its final size is unknown. Example: budget 8 MiB, limit 4 MiB; two chunked
        // uploads in flight fill the budget and a third gets 503.
        auto reservation = m_server->reserveBody(length ? size_t(*length) : limit);
        if (!reservation) {
            refuse(503, "busy\n", true, "Retry-After: 1\r\n");
            return;
        }
        m_exchange->body = std::move(*reservation);
        if (!route || !route->checkHead) {
            readBody();
            return;
        }
        // The check may read the store: a worker's job. The request's deadline runs on.
        asio::post(m_server->workers, [self = shared_from_this(), exchange = m_exchange] {
            bool passed = false;
            try {
                passed = exchange->route->checkHead(exchange->req, exchange->res);
            } catch (const std::exception &e) {
                qCWarning(lcHttp) << exchange->req.path.c_str() << "head check failed:" << e.what();
                exchange->res.status = 500;
                exchange->res.headers.clear();
                exchange->res.setContent("internal error", "text/plain");
            }
            asio::post(self->m_stream.get_executor(), [self, passed] { self->headChecked(passed); });
        });
    }

    // The connection may have been closed while the check ran; its result is then dropped.
    void headChecked(bool passed)
    {
        if (m_closed)
            return;
        if (!passed) {
            // Answered from the head: the body is never read, and the connection closes once
            // what the client still sends has been drained.
            endRequestDeadline();
            // The parser is dropped because its body is never read. m_drainAfter makes replied()
            // drain and close instead of reading another request.
            m_parser.reset();
            m_exchange->keepAlive = false;
            m_drainAfter = true;
            writeReply(std::move(m_exchange));
            return;
        }
        readBody();
    }

    void readBody()
    {
        // The head check can take time: if the request's end has already passed, it is answered
        // 408 and closed without draining.
        if (m_timedOut || Clock::now() >= m_requestEnds) {
            refuse(408, std::string(), false);
            return;
        }
        auto read = [self = shared_from_this()] {
            self->limitRead();
            http::async_read(self->m_stream, self->m_buffer, *self->m_parser, [self](error_code ec, size_t) {
                if (ec)
                    self->readFailed(ec);
                else
                    self->requestRead();
            });
        };
        // "100 Continue" is sent only after the head has passed every check, so a client that
        // waits for it never sends a refused body. m_out holds the bytes because send() keeps only
        // a view.
        const auto expect = m_parser->get()[http::field::expect];
        if (equalsNoCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
            m_out = "HTTP/1.1 100 Continue\r\n\r\n";
            send(m_out, read);
            return;
        }
        read();
    }

    void readFailed(error_code ec)
    {
        if (m_closed)
            return;
        // A read cut by m_late is answered 408. When the stream's own later expiry (beast's
        // timeout) ended it, the 408 moment has passed and the branch below closes silently.
        if (m_timedOut && ec != beast::error::timeout) {
            refuse(408, std::string(), false);
            return;
        }
        if (ec == http::error::body_limit) {
            refuse(413, "request body too large\n");
            return;
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            refuse(431, "request head too large\n");
            return;
        }
        // The client has gone, or the stream's expiry ended the read: nothing is answered.
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset
            || ec == asio::error::operation_aborted || ec == http::error::partial_message
            || ec == beast::error::timeout) {
            close();
            return;
        }
        // Every other parse error, such as a malformed head or chunk framing, is answered 400 and
        // drained.
        refuse(400, "bad request\n");
    }

    // Answers a request that is not read whole, then closes; with `drain`, what the client still
    // sends is read and dropped for a moment first.
    void refuse(int status, const std::string &text, bool drain = true, const std::string &fields = {})
    {
        endRequestDeadline();
        m_closeAfter = true;
        m_out = statusLine(status) + "Content-Type: text/plain\r\nContent-Length: "
            + std::to_string(text.size()) + "\r\n" + fields + "Connection: close\r\n\r\n" + text;
        send(m_out, [self = shared_from_this(), drain] {
            if (drain)
                self->drain();
            else
                self->close();
        });
    }

    // Shutting down only the sending side sends FIN after the reply while reading goes on until
    // kDrainTime or kDrainBytes. Any read error, including the client's own FIN, ends in close().
    void drain()
    {
        error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(kDrainTime);
        m_drained = 0;
        drainSome();
    }
    void drainSome()
    {
        // A scratch buffer reused for every read; what arrives is counted and thrown away.
        m_scratch.resize(16 * 1024);
        m_stream.async_read_some(
            asio::buffer(m_scratch), [self = shared_from_this()](error_code ec, size_t n) {
                self->m_drained += n;
                if (ec || self->m_drained >= kDrainBytes)
                    self->close();
                else
                    self->drainSome();
            });
    }

    // The request as the handlers see it, from its head; its body follows when it has come.
    std::shared_ptr<Exchange> exchangeFromHead()
    {
        auto exchange = std::make_shared<Exchange>();
        const auto &message = m_parser->get();
        HttpRequest &req = exchange->req;
        req.method = std::string(message.method_string());
        req.target = std::string(message.target());
        const size_t question = req.target.find('?');
        req.path = percentDecoded(std::string_view(req.target).substr(0, question), false);
        if (question != std::string::npos)
            parseParams(std::string_view(req.target).substr(question + 1), req.params);
        for (const auto &field : message)
            req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        error_code peerError;
        const tcp::endpoint peer = m_stream.socket().remote_endpoint(peerError);
        if (!peerError)
            req.peerAddress = peer.address().to_string();
        exchange->keepAlive = message.keep_alive();
        exchange->route = m_server->route(req);
        return exchange;
    }

    // Form parameters are parsed only for POST with a urlencoded type and are appended after the
    // query's. For "?a=1" plus a body "a=2", params holds both pairs, and param("a") returns one
    // of them.
    void requestRead()
    {
        endRequestDeadline();
        std::shared_ptr<Exchange> exchange = m_exchange;
        HttpRequest &req = exchange->req;
        req.body = std::move(m_parser->get().body());
        m_parser.reset();
        if (req.method == "POST"
            && req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            parseParams(req.body, req.params);
        // The strong copy keeps the connection alive while the handler runs on a worker, even if
        // nothing else holds it.
        const auto self = shared_from_this();
        // Weak: the exchange owns this factory, and only a later reply may keep it alive.
        exchange->res.setLaterFactory([weakSelf = weak_from_this(), weakExchange = std::weak_ptr(exchange),
                                          server = m_server]() -> std::shared_ptr<LaterReply> {
            return std::make_shared<PendingReply>(weakSelf.lock(), weakExchange.lock(), server);
        });
        // A handler that called later() leaves the reply to the PendingReply; otherwise the filled
        // reply goes back to the strand at once.
        asio::post(m_server->workers, [self, exchange, server = m_server] {
            server->dispatch(*exchange);
            if (!exchange->res.isLater())
                self->replyReady(exchange);
        });
    }

    void writeReply(std::shared_ptr<Exchange> exchange)
    {
        if (m_closed)
            return;
        m_exchange = std::move(exchange);
        HttpRequest &req = m_exchange->req;
        HttpResponse &res = m_exchange->res;
        // Closes after this reply when the client asked for it, or when the server is stopping, so
        // no further request is read.
        m_closeAfter = !m_exchange->keepAlive || m_server->stopping;
        const bool head = req.method == "HEAD";
        std::string fields;
        // The handler's Content-Length, Transfer-Encoding and Connection are dropped because this
        // code writes its own framing; otherwise they could contradict the bytes that follow.
        for (const auto &[name, value] : res.headers) {
            if (equalsNoCase(name, "Content-Length") || equalsNoCase(name, "Transfer-Encoding")
                || equalsNoCase(name, "Connection"))
                continue;
            fields += name + ": " + value + "\r\n";
        }
        if (m_closeAfter)
            fields += "Connection: close\r\n";

        switch (res.kind()) {
        case HttpResponse::Kind::Body:
            // HEAD gets the Content-Length of the body it would receive, but not the body.
            m_out = statusLine(res.status) + fields + "Content-Length: " + std::to_string(res.body.size())
                + "\r\n\r\n";
            if (!head)
                m_out += res.body;
            send(m_out, [self = shared_from_this()] { self->replied(); });
            return;
        case HttpResponse::Kind::File:
            startFile(req, res, fields, head);
            return;
        case HttpResponse::Kind::Paced:
            m_out = statusLine(res.status) + fields + "Transfer-Encoding: chunked\r\n\r\n";
            m_nextPiece = 0;
            send(m_out, [self = shared_from_this()] { self->nextPiece(); });
            return;
        }
    }

    // If the file cannot be opened or sized, the reply becomes a 404 body and writeReply() runs
    // again. setContent() has switched the kind to Body, so this path is not entered a second
    // time.
    void startFile(const HttpRequest &req, HttpResponse &res, std::string fields, bool head)
    {
        error_code ec;
        m_file.emplace();
        m_file->open(res.filePath().c_str(), beast::file_mode::scan, ec);
        const std::uint64_t size = ec ? 0 : m_file->size(ec);
        if (ec) {
            m_file.reset();
            res.status = 404;
            res.headers.clear();
            res.setContent("not found", "text/plain");
            writeReply(std::move(m_exchange));
            return;
        }
        const QDateTime modified = QFileInfo(QString::fromStdString(res.filePath())).lastModified();
        // The ETag joins size and modification time in hex, e.g. 255 bytes modified at millisecond
        // 4096 give "\"ff-1000\"".
        const std::string etag = "\"" + QByteArray::number(size, 16).toStdString() + "-"
            + QByteArray::number(modified.toMSecsSinceEpoch(), 16).toStdString() + "\"";
        const std::string lastModified = httpDate(modified);
        fields += "Accept-Ranges: bytes\r\nETag: " + etag + "\r\nLast-Modified: " + lastModified + "\r\n";

        int status = 200;
        std::uint64_t first = 0;
        std::uint64_t length = size;
        const std::string ifNoneMatch = req.header("If-None-Match");
        const std::string range = req.header("Range");
        const std::string ifRange = req.header("If-Range");
        // If-None-Match is compared as a whole string: it matches when it equals the current tag
        // exactly or is "*". A 304 wins over any Range.
        if (!ifNoneMatch.empty() && (ifNoneMatch == etag || ifNoneMatch == "*")) {
            status = 304;
            length = 0;
        } else if (!range.empty() && (ifRange.empty() || ifRange == etag || ifRange == lastModified)) {
            const ByteRanges asked = ByteRanges::parse(range, size);
            if (asked.answer == ByteRanges::Answer::Unsatisfiable) {
                status = 416;
                length = 0;
                fields += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
            } else if (asked.answer == ByteRanges::Answer::Partial) {
                status = 206;
                first = asked.first;
                length = asked.length;
                fields += "Content-Range: bytes " + std::to_string(first) + "-"
                    + std::to_string(first + length - 1) + "/" + std::to_string(size) + "\r\n";
            }
        }
        // A 304 names no length: it has no body, and the client keeps the one it has.
        m_out = statusLine(status) + fields
            + (status == 304 ? std::string() : "Content-Length: " + std::to_string(length) + "\r\n") + "\r\n";
        // HEAD, 304 and 416 send only the head. nextFileChunk() then finds nothing left and goes
        // straight to replied().
        m_fileLeft = head ? 0 : length;
        if (m_fileLeft > 0)
            m_file->seek(first, ec);
        // After a failed seek the head still promises `length` bytes but none follow, so the
        // connection closes after the head.
        if (ec) {
            m_fileLeft = 0;
            m_closeAfter = true;
        }
        send(m_out, [self = shared_from_this()] { self->nextFileChunk(); });
    }

    // Each step reads at most 64 KiB into the one reused m_chunk and reads again only when the
    // write has finished, so a file costs one buffer per connection.
    void nextFileChunk()
    {
        if (m_fileLeft == 0) {
            m_file.reset();
            replied();
            return;
        }
        m_chunk.resize(size_t(std::min<std::uint64_t>(kFileChunk, m_fileLeft)));
        error_code ec;
        const size_t n = m_file->read(m_chunk.data(), m_chunk.size(), ec);
        // Content-Length has already gone out, so a short file cannot be finished correctly;
        // closing tells the client the body is incomplete.
        if (ec || n == 0) {
            // The file was cut short under us: the promised length cannot be kept.
            qCWarning(lcHttp) << "could not read" << m_exchange->res.filePath().c_str()
                              << ec.message().c_str();
            close();
            return;
        }
        m_fileLeft -= n;
        send(std::string_view(m_chunk.data(), n), [self = shared_from_this()] { self->nextFileChunk(); });
    }

    // Each piece waits its delay on m_pace and then goes out as one chunk, "size in
    // hex\r\ndata\r\n". For example, a 26-byte piece is preceded by "1a\r\n". "0\r\n\r\n" ends the
    // body once all pieces are sent.
    void nextPiece()
    {
        auto &pieces = m_exchange->res.pieces();
        if (m_nextPiece >= pieces.size()) {
            m_out = "0\r\n\r\n";
            send(m_out, [self = shared_from_this()] { self->replied(); });
            return;
        }
        m_pace.expires_after(pieces[m_nextPiece].delay);
        m_pace.async_wait([self = shared_from_this()](error_code ec) {
            // close() cancels m_pace, which ends a pending wait here without sending.
            if (ec || self->m_closed)
                return;
            const std::string &data = self->m_exchange->res.pieces()[self->m_nextPiece++].data;
            // An empty piece is skipped, because a chunk of size zero would end the body early.
            if (data.empty()) {
                self->nextPiece();
                return;
            }
            char size[20];
            std::snprintf(size, sizeof(size), "%zx\r\n", data.size());
            self->m_out = size + data + "\r\n";
            self->send(self->m_out, [self] { self->nextPiece(); });
        });
    }

    // Order of precedence: drain (refused from the head), then close, then the next request on the
    // same connection.
    void replied()
    {
        if (m_drainAfter) {
            m_drainAfter = false;
            drain();
            return;
        }
        if (m_closeAfter) {
            close();
            return;
        }
        waitForRequest();
    }

    // Writes all of `data` (kept alive by the caller), each part under the stream's deadline for
    // progress; then `next`.
    void send(std::string_view data, std::function<void()> next)
    {
        if (data.empty()) {
            next();
            return;
        }
        m_stream.expires_after(m_server->limits.writeStall);
        m_stream.async_write_some(asio::buffer(data.data(), data.size()),
            [self = shared_from_this(), data, next = std::move(next)](error_code ec, size_t n) mutable {
                if (ec || self->m_closed) {
                    self->close();
                    return;
                }
                self->send(data.substr(n), std::move(next));
            });
    }

    beast::tcp_stream m_stream;
    // The request's own end, for its 408 (see startRequestDeadline).
    asio::steady_timer m_late;
    asio::steady_timer m_pace;
    Clock::time_point m_requestEnds;
    // Raised per request and on close; deadline handlers compare it to know whether they still
    // apply.
    unsigned m_requestEpoch = 0;
    bool m_closed = false;
    bool m_timedOut = false;
    bool m_closeAfter = false;
    bool m_drainAfter = false;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<Exchange> m_exchange;
    // The bytes of the write in progress; send() holds only a view into them.
    std::string m_out;
    std::optional<beast::file> m_file;
    std::uint64_t m_fileLeft = 0;
    std::vector<char> m_chunk;
    std::vector<char> m_scratch;
    size_t m_drained = 0;
    size_t m_nextPiece = 0;
    HttpServer::Impl *m_server;
};

PendingReply::PendingReply(
    std::shared_ptr<Connection> connection, std::shared_ptr<Exchange> exchange, HttpServer::Impl *server)
    : m_connection(std::move(connection))
    , m_exchange(std::move(exchange))
    , m_server(server)
{ }

// The handle's state is taken under the lock, so one call wins and every later one returns. The
// fill runs outside the lock and on the calling thread. A throwing fill turns into a 500.
void PendingReply::answer(const Fill &fill)
{
    std::shared_ptr<Exchange> exchange;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard guard(m_mutex);
        if (m_done)
            return;
        m_done = true;
        exchange = std::move(m_exchange);
        connection = std::move(m_connection);
    }
    try {
        fill(exchange->res);
    } catch (const std::exception &e) {
        qCWarning(lcHttp) << exchange->req.path.c_str() << "failed:" << e.what();
        exchange->res.status = 500;
        exchange->res.headers.clear();
        exchange->res.setContent("internal error", "text/plain");
    }
    connection->replyReady(std::move(exchange));
}

// Does not set m_done. An answer() before the time wins, and the timer's later call then does
// nothing. The timer keeps this handle alive until it fires, even after answer() has come.
void PendingReply::answerAt(HttpResponse::Clock::time_point when, Fill fill)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard guard(m_mutex);
        if (m_done)
            return;
        connection = m_connection;
    }
    auto timer = std::make_shared<asio::steady_timer>(connection->executor());
    timer->expires_at(when);
    // The timer holds this reply until it fires; the fill then runs where handlers run.
    timer->async_wait([self = shared_from_this(), timer, fill = std::move(fill)](error_code ec) mutable {
        if (ec)
            return;
        // The fill runs on a worker, where handlers run, not on the connection's strand.
        asio::post(self->m_server->workers, [self, fill = std::move(fill)] { self->answer(fill); });
    });
}

} // namespace

// HEAD uses the GET routes. Routes are tried in the order they were added, the first full-path
// match wins, and its groups are appended to req.matches.
const Route *HttpServer::Impl::route(HttpRequest &req) const
{
    const std::string method = req.method == "HEAD" ? std::string("GET") : req.method;
    for (const Route &route : routes) {
        std::smatch match;
        if (route.method != method || !std::regex_match(req.path, match, route.pattern))
            continue;
        for (const auto &group : match)
            req.matches.push_back(group.str());
        return &route;
    }
    return nullptr;
}

// With no route the status is set to 404 before notFound runs, and the handler may change it. If a
// handler throws after calling later(), the 500 goes through the later handle so that the waiting
// connection gets an answer.
void HttpServer::Impl::dispatch(Exchange &exchange)
{
    HttpRequest &req = exchange.req;
    HttpResponse &res = exchange.res;
    if (!exchange.route) {
        res.status = 404;
        if (notFound)
            notFound(req, res);
        return;
    }
    try {
        exchange.route->handler(req, res);
    } catch (const std::exception &e) {
        qCWarning(lcHttp) << req.path.c_str() << "failed:" << e.what();
        auto fault = [](HttpResponse &reply) {
            reply.status = 500;
            reply.headers.clear();
            reply.setContent("internal error", "text/plain");
        };
        if (res.isLater())
            res.laterReply()->answer(fault);
        else
            fault(res);
    }
}

// On a failed exchange compare_exchange_weak reloads inFlight, so the budget check repeats against
// the current total. Example: budget 10, 7 in flight, 4 asked give nothing.
std::optional<BodyReservation> HttpServer::Impl::reserveBody(size_t bytes)
{
    size_t inFlight = bodiesInFlight.load();
    do {
        if (inFlight + bytes > limits.bodyBudget)
            return std::nullopt;
    } while (!bodiesInFlight.compare_exchange_weak(inFlight, inFlight + bytes));
    return BodyReservation(&bodiesInFlight, bytes);
}

// Ports never count: "localhost:1" and "localhost:9999" both pass.
bool HttpServer::Impl::isOwnHost(const std::string &hostHeader) const
{
    const std::string name = hostName(hostHeader);
    return !name.empty() && std::find(ownHosts.begin(), ownHosts.end(), name) != ownHosts.end();
}

// Checks run in order: exactly one parseable Host (400), a host of this service (421), the owner
// key unless the path is open (403), then a POST's media type (415). The first failure is
// returned.
std::optional<HttpServer::Impl::Refusal> HttpServer::Impl::admit(const http::request_header<> &head) const
{
    if (head.count(http::field::host) != 1 || hostName(fieldText(head[http::field::host])).empty())
        return Refusal{400, "a request names exactly one host\n"};
    if (!isOwnHost(std::string(fieldText(head[http::field::host]))))
        return Refusal{421, "this address does not name the service\n"};

    const std::string_view target = fieldText(head.target());
    const std::string path = percentDecoded(target.substr(0, target.find('?')), false);
    const auto matchesAny = [&path](const std::vector<std::regex> &patterns) {
        return std::any_of(patterns.begin(), patterns.end(),
            [&path](const std::regex &p) { return std::regex_match(path, p); });
    };
    if (!ownerKey.empty() && !matchesAny(openPaths)
        && (head.count(HttpServer::ownerKeyHeader) != 1
            || !sameSecret(fieldText(head[HttpServer::ownerKeyHeader]), ownerKey)))
        return Refusal{403, "this service answers only the user who started it\n"};

    if (head.method() == http::verb::post) {
        const std::string_view type = fieldText(head[http::field::content_type]);
        // The media type is the part before ';' with blanks trimmed, so "application/json;
        // charset=utf-8" passes.
        const std::string_view mediaType = type.substr(0, type.find(';'));
        const auto trimmed = [](std::string_view text) {
            const size_t first = text.find_first_not_of(" \t");
            return first == std::string_view::npos
                ? std::string_view()
                : text.substr(first, text.find_last_not_of(" \t") - first + 1);
        };
        if (!equalsNoCase(trimmed(mediaType), "application/json")) {
            // A form from a page of this service itself: its Origin names this service.
            const std::string_view origin = fieldText(head[http::field::origin]);
            const size_t authority = origin.find("://");
            const bool fromOwnPage
                = authority != std::string_view::npos && isOwnHost(std::string(origin.substr(authority + 3)));
            if (!matchesAny(formPaths) || !fromOwnPage)
                return Refusal{415, "request bodies must be application/json\n"};
        }
    }
    return std::nullopt;
}

void HttpServer::Impl::accept()
{
    // Each accepted socket gets a new strand, so connections run in parallel on the I/O threads
    // while each one's handlers run in series.
    acceptor.async_accept(asio::make_strand(io), [self = this](error_code ec, tcp::socket socket) {
        if (!self->acceptor.is_open() || ec == asio::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors, most likely: try again in a moment rather than spin.
            qCWarning(lcHttp) << "accept failed:" << ec.message().c_str();
            self->acceptRetry.expires_after(std::chrono::milliseconds(50));
            self->acceptRetry.async_wait([self](error_code waitError) {
                if (!waitError)
                    self->accept();
            });
            return;
        }
        auto connection = std::make_shared<Connection>(std::move(socket), self);
        // The new Connection has already counted itself. With maxConnections 2 and two open, the
        // third makes 3 > 2 and is refused with 503.
        if (self->connections > self->limits.maxConnections)
            connection->refuseBusy();
        else
            connection->start();
        // Accepting goes on after every connection, refused or not; only a closed acceptor or a
        // cancelled accept ends the loop.
        self->accept();
    });
}

HttpServer::HttpServer(Limits limits)
    : d(std::make_unique<Impl>(limits))
{ }

// stop() only posts the shutdown; joining the pool waits for handlers that are still running.
HttpServer::~HttpServer()
{
    stop();
    d->workers.join();
}

// GET routes have no body limit of their own and no head check.
void HttpServer::get(const std::string &pattern, Handler handler)
{
    d->routes.push_back(Route{"GET", std::regex(pattern), std::move(handler), 0, {}});
}

void HttpServer::post(const std::string &pattern, Handler handler)
{
    post(pattern, std::move(handler), PostOptions());
}

void HttpServer::post(const std::string &pattern, Handler handler, PostOptions options)
{
    d->largestBody = std::max(d->largestBody, options.bodyLimit);
    d->routes.push_back(Route{
        "POST", std::regex(pattern), std::move(handler), options.bodyLimit, std::move(options.checkHead)});
}

void HttpServer::setNotFoundHandler(Handler handler)
{
    d->notFound = std::move(handler);
}

void HttpServer::addOwnHost(const std::string &host)
{
    // Any name with a colon and no bracket is treated as an IPv6 literal and bracketed, so that
    // hostName() accepts "::1" rather than splitting it at its first colon.
    d->ownHosts.push_back(
        hostName(host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host));
}

void HttpServer::setOwnerKey(std::string key)
{
    d->ownerKey = std::move(key);
}

void HttpServer::openToAll(const std::string &pattern)
{
    d->openPaths.emplace_back(pattern);
}

void HttpServer::allowForms(const std::string &pattern)
{
    d->formPaths.emplace_back(pattern);
}

// Resolves the host passively with a numeric port and uses only the first endpoint. With port 0
// the system picks one, and local_endpoint() reports it. On any failure the acceptor is closed and
// -1 returned.
int HttpServer::listen(const std::string &host, int port)
{
    error_code ec;
    tcp::resolver resolver(d->io);
    const auto endpoints = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) {
        qCWarning(lcHttp) << "cannot resolve" << host.c_str() << ec.message().c_str();
        return -1;
    }
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    d->acceptor.open(endpoint.protocol(), ec);
#if defined(_WIN32)
    // There SO_REUSEADDR would let another program bind the same port beside this one and take
    // its connections; exclusive use is what keeps the port this service's alone.
    if (!ec) {
        using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
        d->acceptor.set_option(ExclusiveAddressUse(true), ec);
    }
#else
    // A restart may bind while the last run's connections are in TIME_WAIT.
    if (!ec)
        d->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
    if (!ec)
        d->acceptor.bind(endpoint, ec);
    if (!ec)
        d->acceptor.listen(d->limits.backlog, ec);
    if (ec) {
        qCWarning(lcHttp) << "cannot listen on" << host.c_str() << port << ec.message().c_str();
        error_code ignored;
        d->acceptor.close(ignored);
        return -1;
    }
    return d->acceptor.local_endpoint().port();
}

// Blocks until stop(). The calling thread is one of ioThreads I/O threads. The work guard keeps
// io.run() from returning while no connection is active.
void HttpServer::run()
{
    if (!d->acceptor.is_open() || d->stopping)
        return;
    d->work.emplace(d->io.get_executor());
    d->accept();
    std::vector<std::thread> extra;
    for (int i = 1; i < d->limits.ioThreads; ++i)
        extra.emplace_back([this] { d->io.run(); });
    d->io.run();
    for (std::thread &thread : extra)
        thread.join();
    // Handlers in progress finish; their replies go nowhere.
    d->workers.join();
}

void HttpServer::stop()
{
    // Only the first call posts the shutdown. Later calls, and run() after it, do nothing.
    if (d->stopping.exchange(true))
        return;
    asio::post(d->io, [impl = d.get()] {
        error_code ignored;
        impl->acceptor.close(ignored);
        impl->acceptRetry.cancel();
        impl->work.reset();
        // Stops the io_context even with connections open; their handlers are destroyed with it,
        // and each Connection still decrements the counter declared before it.
        impl->io.stop();
    });
}

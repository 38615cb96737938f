/*
 * Serves the library's requests with its own threads instead of the library's per-connection ones.
 * The accepting thread hands each new socket to wait, which queues it and wakes the watcher thread
 * through an eventfd. The watcher keeps idle sockets in epoll and peeks until a full request head
 * has arrived, then passes the socket to the ready queue. A worker reads that head, runs the
 * library's process_request over a RequestStream bounded by a deadline and a body budget, and then
 * sends the socket back to waiting, drains it, or closes it. m_mutex guards m_incoming, m_ready
 * and m_stopping; m_waiting is touched only on the watcher thread. serve runs only after
 * bindAndListen and returns once accepting ends.
 */
#include "GuardedHttpServer.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHttp, "qirvo.server.http")

namespace {

using Clock = GuardedHttpServer::Clock;

// How long the rest of a refused body is read and dropped before its connection closes.
constexpr auto kDrainTime = std::chrono::seconds(2);
// Up to 256 KiB of a refused body is read and dropped.
constexpr size_t kDrainBytes = 256 * 1024;

// Set while a worker answers a request, read after the reply: the request's body was cut at
// the limit, or the reply was sent before the body was read. Either way the connection closes.
thread_local bool t_bodyOverLimit = false;
// thread_local works because a worker answers one request at a time, and the handlers that set
// these flags run on that worker.
thread_local bool t_closeAfterReply = false;

// The accepted socket goes straight to the waiting connections, on the accepting thread.
class HandOver : public httplib::TaskQueue
{
public:
    // Runs the task inline, so process_and_close_socket only queues the socket and accepting
    // continues at once.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { }
};

int millisUntil(Clock::time_point when)
{
    // A deadline already passed gives 0, and one beyond the int range gives INT_MAX.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// poll is retried when a signal interrupts it. A timeout or an error gives false.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    int n = 0;
    do {
        n = ::poll(&entry, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// When either lookup fails, ip and port are left as they were.
void address(int fd, bool peer, std::string &ip, int &port)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    auto *addr = reinterpret_cast<sockaddr *>(&storage);
    if ((peer ? ::getpeername(fd, addr, &length) : ::getsockname(fd, addr, &length)) != 0)
        return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(
            addr, length, host, sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// One request on a connection: the head that has already arrived (read from the socket in one
// go), then the body straight from the socket, all before the request's deadline and never past
// its body budget. Nothing after the request is read, so a pipelined next request stays in the
// socket for the waiting connections.
class RequestStream : public httplib::Stream
{
public:
    RequestStream(int fd, std::string head, Clock::time_point deadline, size_t bodyBudget, int readTimeoutMs,
        int writeTimeoutMs)
        : m_fd(fd)
        , m_head(std::move(head))
        , m_deadline(deadline)
        , m_bodyBudget(bodyBudget)
        , m_readTimeoutMs(readTimeoutMs)
        , m_writeTimeoutMs(writeTimeoutMs)
    { }

    bool is_readable() const override
    {
        // Bytes of the head that were already read are always available without touching the
        // socket.
        if (m_offset < m_head.size())
            return true;
        const int left = millisUntil(m_deadline);
        // The wait is the shorter of the time left and the read timeout. With 3000 ms left and a
        // 5000 ms timeout, it waits at most 3000 ms.
        return left > 0 && waitFor(m_fd, POLLIN, std::min(left, m_readTimeoutMs));
    }

    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_offset < m_head.size()) {
            const size_t n = std::min(size, m_head.size() - m_offset);
            std::memcpy(ptr, m_head.data() + m_offset, n);
            m_offset += n;
            return ssize_t(n);
        }
        // Once the budget is used up, the read fails and the flag is set; the error handler turns
        // that into 413 and the worker drains the connection.
        if (m_bodyRead >= m_bodyBudget) {
            t_bodyOverLimit = true;
            return -1;
        }
        if (!is_readable())
            return -1;
        ssize_t n = 0;
        do {
            // recv is never asked for more than the budget left. With a budget of 100, 90 already
            // read and a 4096-byte buffer, it asks for 10.
            n = ::recv(m_fd, ptr, std::min(size, m_bodyBudget - m_bodyRead), 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0)
            m_bodyRead += size_t(n);
        return n;
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n = 0;
        do {
            // MSG_NOSIGNAL makes a peer that has gone away yield an error instead of SIGPIPE.
            n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    const int m_fd;
    const std::string m_head;
    size_t m_offset = 0;
    const Clock::time_point m_deadline;
    const size_t m_bodyBudget;
    size_t m_bodyRead = 0;
    const int m_readTimeoutMs;
    const int m_writeTimeoutMs;
};

bool declaresBodyOver(const httplib::Request &req, size_t limit)
{
    if (!req.has_header("Content-Length"))
        return false;
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.size() > 19
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return false; // the library refuses it as malformed
    // At most 19 digits keeps stoull within range.
    return std::stoull(text) > limit;
}

// "bytes FIRST-LAST/LENGTH" with LAST at most LENGTH - 1.
void clampContentRange(httplib::Response &res)
{
    const std::string range = res.get_header_value("Content-Range");
    unsigned long long first = 0;
    unsigned long long last = 0;
    unsigned long long length = 0;
    // For example, "bytes 0-1999/1000" becomes "bytes 0-999/1000". A LAST already below LENGTH, or
    // a header that does not match the pattern, is left as it is.
    if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &length) != 3 || length == 0
        || last < length)
        return;
    // The headers can hold several values under one name, so the old value is removed before the
    // new one is set.
    res.headers.erase("Content-Range");
    res.set_header("Content-Range",
        "bytes " + std::to_string(first) + "-" + std::to_string(length - 1) + "/" + std::to_string(length));
}

} // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits)
    : m_limits(limits)
{
    new_task_queue = [] { return new HandOver(); };
    // A declared length over the limit is refused before a byte of the body is read.
    set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // payload_max_length_ is the library's body limit; a missing or malformed Content-Length
        // passes on to routing.
        if (!declaresBodyOver(req, payload_max_length_))
            return HandlerResponse::Unhandled;
        // This makes the worker drain the connection after the 413 instead of keeping it open.
        t_closeAfterReply = true;
        res.status = 413;
        res.set_header("Connection", "close");
        return HandlerResponse::Handled;
    });
    // A no-op handler, still wrapped by setErrorHandler, so a body over the limit is answered with
    // 413.
    setErrorHandler([](const httplib::Request &, httplib::Response &) {});
    set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        // The library cuts a range that runs past the end at the end, but names the asked-for
        // end in Content-Range.
        clampContentRange(res);
        if (t_bodyOverLimit || t_closeAfterReply)
            res.headers.erase("Keep-Alive");
    });
}

GuardedHttpServer::~GuardedHttpServer()
{
    stopThreads();
}

void GuardedHttpServer::setErrorHandler(Handler handler)
{
    set_error_handler([handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        if (t_bodyOverLimit) {
            res.status = 413;
            res.set_header("Connection", "close");
        }
        handler(req, res);
    });
}

int GuardedHttpServer::bindAndListen(const std::string &host, int port)
{
    // Port 0 binds any free port and returns the one chosen; a failed bind gives -1.
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        return -1;
    // The library listens with a queue of 5; listening again on the bound socket lengthens it.
    if (::listen(svr_sock_, m_limits.listenBacklog) != 0)
        qCWarning(lcHttp) << "could not lengthen the accept queue:" << std::strerror(errno);
    return bound;
}

bool GuardedHttpServer::serve()
{
    // The epoll set and the eventfd are created on each call, and stopThreads closes them.
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0) {
        qCWarning(lcHttp) << "cannot watch connections:" << std::strerror(errno);
        return false;
    }
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wakeEvent);
    {
        std::lock_guard guard(m_mutex);
        // Cleared here so that serve can run again after an earlier stop.
        m_stopping = false;
    }
    m_watcher = std::thread([this] { watch(); });
    for (size_t i = 0; i < m_limits.threads; ++i)
        m_workers.emplace_back([this] { work(); });
    // Blocks while accepting; once it returns, every worker and the watcher are stopped.
    const bool ok = listen_after_bind();
    stopThreads();
    return ok;
}

void GuardedHttpServer::stopThreads()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    // Workers wake through the condition variable. The watcher wakes through the eventfd write or
    // the 100 ms epoll timeout.
    m_readyChanged.notify_all();
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof(one));
    }
    // All threads are joined before the queues are emptied, so no thread touches m_ready or
    // m_incoming while they are closed here without the lock.
    if (m_watcher.joinable())
        m_watcher.join();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
    for (const Ready &ready : m_ready)
        closeSocket(ready.fd);
    m_ready.clear();
    for (const Incoming &incoming : m_incoming)
        closeSocket(incoming.fd);
    m_incoming.clear();
    for (int fd : {m_epoll, m_wake}) {
        if (fd >= 0)
            ::close(fd);
    }
    m_epoll = m_wake = -1;
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock)
{
    // A new connection has served 0 requests and is not draining.
    wait(Incoming{sock, 0, false});
    return true;
}

void GuardedHttpServer::wait(const Incoming &incoming)
{
    {
        std::lock_guard guard(m_mutex);
        // Once stopping, the watcher may already have exited, so the socket is closed instead of
        // queued.
        if (m_stopping) {
            closeSocket(incoming.fd);
            return;
        }
        m_incoming.push_back(incoming);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof(one));
}

void GuardedHttpServer::watch()
{
    std::vector<epoll_event> events(256);
    // A head that fills this buffer is longer than the limit allows.
    std::string peek(m_limits.headMaxBytes, '\0');
    auto nextSweep = Clock::now();
    for (;;) {
        // The 100 ms timeout lets sweeps run even when no socket has any activity.
        const int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), 100);
        std::vector<Incoming> incoming;
        {
            std::lock_guard guard(m_mutex);
            if (m_stopping)
                break;
            incoming.swap(m_incoming);
        }
        const auto now = Clock::now();
        for (const Incoming &entry : incoming) {
            // Until the first byte of its next request, a connection may stay idle as long as a
            // kept-alive connection may.
            m_waiting[entry.fd] = Waiting{entry.served, false, entry.draining,
                now + (entry.draining ? kDrainTime : std::chrono::seconds(keep_alive_timeout_sec_)), 0};
            epoll_event event{};
            // Edge-triggered, so a socket is reported again only when new bytes arrive. EPOLLRDHUP
            // reports a peer that has stopped sending.
            event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            event.data.fd = entry.fd;
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, entry.fd, &event) != 0)
                dropWaiting(entry.fd, false);
        }
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == m_wake) {
                uint64_t count = 0;
                // Reading the eventfd resets its counter, so it stops being reported until the
                // next write.
                [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof(count));
                continue;
            }
            inspect(events[i].data.fd, events[i].events, peek);
        }
        if (now >= nextSweep) {
            sweep(now);
            nextSweep = now + std::chrono::milliseconds(100);
        }
    }
    for (const auto &[fd, waiting] : m_waiting)
        closeSocket(fd);
    m_waiting.clear();
}

void GuardedHttpServer::inspect(int fd, unsigned events, std::string &peek)
{
    const auto it = m_waiting.find(fd);
    if (it == m_waiting.end())
        return;
    if (it->second.draining) {
        // Only a little: enough for the answer to reach a client that keeps sending.
        Waiting &waiting = it->second;
        ssize_t n = 0;
        do {
            n = ::recv(fd, peek.data(), peek.size(), MSG_DONTWAIT);
            waiting.drained += size_t(std::max<ssize_t>(n, 0));
        } while ((n > 0 && waiting.drained < kDrainBytes) || (n < 0 && errno == EINTR));
        // End of stream, a reached cap, or a real error closes the socket. EAGAIN keeps it until
        // more data arrives or its deadline passes.
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            dropWaiting(fd, false);
        return;
    }
    // MSG_PEEK leaves the bytes in the socket, so the worker reads the head itself.
    const ssize_t n = ::recv(fd, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
    // 0 means the peer closed the connection before sending a request.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        dropWaiting(fd, false);
        return;
    }
    if (n < 0)
        return;
    Waiting &waiting = it->second;
    // The request deadline starts at the first byte, replacing the idle deadline.
    if (!waiting.started) {
        waiting.started = true;
        waiting.deadline = Clock::now() + m_limits.requestDeadline;
    }
    const std::string_view seen(peek.data(), size_t(n));
    const size_t end = seen.find("\r\n\r\n");
    if (end != std::string_view::npos) {
        // The length includes the blank line, so the worker reads exactly the head.
        dispatch(fd, waiting, end + 4);
        return;
    }
    // A head longer than any the library accepts, or one the client will never finish: the
    // library reads what there is and answers it (400, 414) or closes.
    if (size_t(n) >= peek.size() || (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        dispatch(fd, waiting, size_t(n));
}

void GuardedHttpServer::dispatch(int fd, const Waiting &waiting, size_t headLength)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    // waiting refers to the map entry, so its values are copied into ready before erase removes
    // the entry.
    const Ready ready{fd, waiting.served, headLength, waiting.deadline};
    m_waiting.erase(fd);
    {
        std::lock_guard guard(m_mutex);
        m_ready.push_back(ready);
    }
    m_readyChanged.notify_one();
}

void GuardedHttpServer::dropWaiting(int fd, bool timedOut)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    if (timedOut) {
        // Sent without waiting, only for a request whose first byte arrived; a send that does not
        // go through is ignored.
        static const char reply[]
            = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        [[maybe_unused]] const auto sent = ::send(fd, reply, sizeof(reply) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    closeSocket(fd);
    m_waiting.erase(fd);
}

void GuardedHttpServer::sweep(Clock::time_point now)
{
    // The sockets are collected first, because dropWaiting erases from m_waiting while this loop
    // would still be walking it.
    std::vector<std::pair<int, bool>> expired;
    for (const auto &[fd, waiting] : m_waiting) {
        if (waiting.deadline <= now)
            expired.emplace_back(fd, waiting.started && !waiting.draining);
    }
    for (const auto &[fd, started] : expired)
        dropWaiting(fd, started);
}

void GuardedHttpServer::work()
{
    for (;;) {
        Ready ready;
        {
            std::unique_lock lock(m_mutex);
            // m_stopping is checked before the queue, so entries still queued are left for
            // stopThreads to close.
            m_readyChanged.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
            if (m_stopping)
                return;
            ready = m_ready.front();
            m_ready.pop_front();
        }
        switch (answer(ready)) {
        case After::KeepOpen:
            // The served count rises by one, and it decides when the keep-alive limit is reached.
            wait(Incoming{ready.fd, ready.served + 1, false});
            break;
        case After::Drain:
            ::shutdown(ready.fd, SHUT_WR);
            wait(Incoming{ready.fd, ready.served + 1, true});
            break;
        case After::Close:
            closeSocket(ready.fd);
            break;
        }
    }
}

GuardedHttpServer::After GuardedHttpServer::answer(const Ready &ready)
{
    // These bytes were already peeked, so this blocking recv returns them without waiting for the
    // client.
    std::string head(ready.headLength, '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::recv(ready.fd, head.data() + got, head.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return After::Close;
        got += size_t(n);
    }
    // The budget allows chunk framing on top of the body limit. The timeouts are converted from
    // seconds and microseconds to milliseconds.
    RequestStream stream(ready.fd, std::move(head), ready.deadline,
        payload_max_length_ + m_limits.chunkFramingAllowance,
        int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
        int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    t_bodyOverLimit = false;
    t_closeAfterReply = false;
    // As the library does: the last request a connection may carry is answered with
    // "Connection: close".
    const bool lastRequest = size_t(ready.served) + 1 >= keep_alive_max_count_;
    bool closedByClient = false;
    const bool answered = process_request(stream, lastRequest, closedByClient, [](httplib::Request &req) {
        // Several ranges would make a reply many times the size of the content.
        if (req.ranges.size() > 1)
            req.ranges.clear();
    });
    if (answered && (t_bodyOverLimit || t_closeAfterReply))
        return After::Drain;
    // An invalid listening socket means the server is stopping, so the connection is closed.
    return answered && !lastRequest && !closedByClient && svr_sock_ != INVALID_SOCKET ? After::KeepOpen
                                                                                      : After::Close;
}

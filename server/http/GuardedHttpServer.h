#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// cpp-httplib's server with the guards that the library leaves to its user.
//
// The library gives every connection a thread from the moment it is accepted, so clients that
// send a request slowly, or keep an idle connection open, hold threads until none are left. Here
// a connection waits without a thread (one thread watches them all) until its request head has
// arrived whole; only then a worker reads the rest and answers. Besides:
// - a request must arrive whole (head and body) within a deadline from its first byte;
// - a body is never read past the payload limit, whatever its framing: a declared length over
//   the limit is refused at once, a chunked body as soon as it passes the limit (413 for both);
// - a Range header asking for several ranges gets the whole content (200), never a multipart
//   reply built from them, and a single range never reaches past the end;
// - the accept queue is long enough for a burst of clients.
class GuardedHttpServer : public httplib::Server
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        // Requests answered at once; the rest of the connections wait without a thread.
        size_t threads = 128;
        // From the first byte of a request until its head and body have arrived.
        std::chrono::milliseconds requestDeadline{10000};
        // A request head longer than this is handed on as it is, to be refused.
        size_t headMaxBytes = 16 * 1024;
        // Chunk size lines and line ends a chunked body may add to the payload limit.
        size_t chunkFramingAllowance = 64 * 1024;
        int listenBacklog = 1024;
    };

    explicit GuardedHttpServer(Limits limits);
    ~GuardedHttpServer() override;

    // bind_to_port (port > 0) or bind_to_any_port (port 0), then the long accept queue; returns
    // the port, or -1.
    int bindAndListen(const std::string &host, int port);
    // Serves until stop(); then closes the connections that wait and lets the workers finish.
    bool serve();

    // The error handler for replies of 400 and above: a body cut at the payload limit is
    // answered 413 before `handler` runs.
    void setErrorHandler(Handler handler);

private:
    struct Waiting
    {
        int served = 0;
        bool started = false; // a byte of the next request has arrived
        // Answered before its body was read: what still comes is read and dropped for a moment,
        // so that closing does not reset the connection before the client has read the answer.
        bool draining = false;
        Clock::time_point deadline;
        size_t drained = 0;
    };
    struct Incoming
    {
        int fd = -1;
        int served = 0;
        bool draining = false;
    };
    enum class After { KeepOpen, Close, Drain };
    struct Ready
    {
        int fd = -1;
        int served = 0;
        size_t headLength = 0;
        Clock::time_point deadline;
    };

    bool process_and_close_socket(socket_t sock) override;

    void watch();
    void inspect(int fd, unsigned events, std::string &peek);
    void dispatch(int fd, const Waiting &waiting, size_t headLength);
    void dropWaiting(int fd, bool timedOut);
    void sweep(Clock::time_point now);
    void work();
    After answer(const Ready &ready);
    void wait(const Incoming &incoming);
    void stopThreads();

    const Limits m_limits;
    int m_epoll = -1;
    int m_wake = -1;

    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    bool m_stopping = false;
    std::vector<Incoming> m_incoming;
    std::deque<Ready> m_ready;

    // Touched by the watching thread only.
    std::unordered_map<int, Waiting> m_waiting;

    std::thread m_watcher;
    std::vector<std::thread> m_workers;
};

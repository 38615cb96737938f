#pragma once

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// A blocking TCP socket connected to 127.0.0.1, for the tests and benchmarks that talk to the
// service below HTTP (partial requests, many idle connections, clients that read slowly), where
// a QTcpSocket and its event loop would be in the way. The same calls on Windows and POSIX.
class LoopbackSocket
{
public:
#if defined(Q_OS_WIN)
    using Handle = SOCKET;
    static constexpr Handle kNone = INVALID_SOCKET;
#else
    using Handle = int;
    static constexpr Handle kNone = -1;
#endif

    explicit LoopbackSocket(int port)
    {
#if defined(Q_OS_WIN)
        static const bool started = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }();
        if (!started)
            return;
#endif
        m_handle = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_handle == kNone)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            close();
    }
    ~LoopbackSocket()
    {
        close();
    }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    bool isConnected() const
    {
        return m_handle != kNone;
    }

    void close()
    {
        if (m_handle == kNone)
            return;
#if defined(Q_OS_WIN)
        ::closesocket(m_handle);
#else
        ::close(m_handle);
#endif
        m_handle = kNone;
    }

    // A send that cannot go on for this long fails instead of blocking.
    void setSendTimeout(int ms)
    {
#if defined(Q_OS_WIN)
        const DWORD timeout = DWORD(ms);
#else
        const timeval timeout{ms / 1000, (ms % 1000) * 1000};
#endif
        ::setsockopt(
            m_handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&timeout), sizeof(timeout));
    }
    void setReceiveBuffer(int bytes)
    {
        ::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&bytes), sizeof(bytes));
    }

    // All of `bytes`, or false (never a signal when the peer has gone).
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size() && m_handle != kNone) {
#if defined(Q_OS_WIN)
            const int n = ::send(m_handle, bytes.constData() + sent, int(bytes.size() - sent), 0);
#else
            const ssize_t n
                = ::send(m_handle, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
#endif
            if (n <= 0)
                return false;
            sent += n;
        }
        return sent == bytes.size();
    }

    // Whether something (data, or the end) can be read within `ms`.
    bool waitReadable(int ms)
    {
#if defined(Q_OS_WIN)
        WSAPOLLFD entry{m_handle, POLLRDNORM, 0};
        return ::WSAPoll(&entry, 1, ms) > 0;
#else
        pollfd entry{m_handle, POLLIN, 0};
        return ::poll(&entry, 1, ms) > 0;
#endif
    }
    // What one read gives: > 0 bytes, 0 at the end, < 0 on an error (a reset).
    qint64 receive(char *buffer, qint64 size)
    {
        return qint64(::recv(m_handle, buffer, int(size), 0));
    }

private:
    Handle m_handle = kNone;
};

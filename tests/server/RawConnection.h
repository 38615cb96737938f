#pragma once

#include "LoopbackSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain TCP connection to the service, for requests no HTTP client would send and for
// clients that read slowly or not at all.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_fd = connectLoopback(port);
        // A send that cannot go on for a second fails instead of blocking.
        timeval timeout{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isConnected() const { return m_fd >= 0; }

    // Keeps what arrives small: a client that reads nothing lets the service's writes stall.
    void shrinkReceiveBuffer()
    {
        const int size = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }

    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n
                = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // What arrives until the service closes the connection or `ms` pass.
    QByteArray readUntilClosed(int ms, bool *closed = nullptr)
    {
        QByteArray received;
        QDeadlineTimer deadline(ms);
        for (;;) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            received.append(buffer, n);
        }
        return received;
    }

private:
    int m_fd = -1;
};

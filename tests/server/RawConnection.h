#pragma once

#include "LoopbackSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>

// A plain TCP connection to the service, for requests no HTTP client would send and for
// clients that read slowly or not at all.
class RawConnection
{
public:
    explicit RawConnection(int port)
        : m_socket(port)
    {
        // A send that cannot go on for a second fails instead of blocking.
        m_socket.setSendTimeout(1000);
    }

    bool isConnected() const { return m_socket.isConnected(); }

    // Keeps what arrives small: a client that reads nothing lets the service's writes stall.
    void shrinkReceiveBuffer() { m_socket.setReceiveBuffer(4096); }

    bool send(const QByteArray &bytes) { return m_socket.send(bytes); }

    // What arrives until the service closes the connection or `ms` pass.
    QByteArray readUntilClosed(int ms, bool *closed = nullptr)
    {
        QByteArray received;
        QDeadlineTimer deadline(ms);
        while (m_socket.waitReadable(int(deadline.remainingTime()))) {
            char buffer[65536];
            const qint64 n = m_socket.receive(buffer, sizeof(buffer));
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
    LoopbackSocket m_socket;
};

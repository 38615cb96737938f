#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstring>

// Hands Qt the body once. Qt sends a request again over a new connection when the old one
// drops before the reply, but only if it can rewind the body: this one cannot be rewound, so a
// drop ends the call with a transport failure instead of a second exchange.
class OneShotBody final : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        if (m_read >= m_data.size())
            return -1;
        const qint64 count = qMin(max, m_data.size() - m_read);
        std::memcpy(out, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

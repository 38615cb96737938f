/*
 * Sends every request as a custom-method request whose body is a OneShotBody, a device that hands
 * Qt its bytes once and cannot rewind. send() adds the owner key when OwnerKey has one for the
 * address. It turns off upload buffering, sets the length and ties the body's lifetime to the
 * reply.
 */
#include "SingleExchange.h"

#include "OwnerKey.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstring>

namespace {

// Hands Qt the body once and refuses to rewind.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Together with isSequential, this gives Qt no way back to the start of the body to send it a
    // second time.
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    // Copies at most `max` bytes and advances the position, returning -1 at the end. For example,
    // a 10-byte body read 4 at a time gives 4, 4, 2, then -1.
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

} // namespace

namespace SingleExchange {

QNetworkReply *send(
    QNetworkAccessManager *network, QNetworkRequest request, const QByteArray &method, const QByteArray &body)
{
    if (const QByteArray key = OwnerKey::valueFor(request.url()); !key.isEmpty())
        request.setRawHeader(OwnerKey::headerName, key);
    // Otherwise Qt may buffer the body itself and keep a copy it could send again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // A sequential device has no size Qt can ask for, so the length is given here; an empty GET
    // body sends 0.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *upload = new OneShotBody(body);
    QNetworkReply *reply = network->sendCustomRequest(request, method, upload);
    // The body is freed with the reply, which outlives every read Qt makes from it.
    upload->setParent(reply);
    return reply;
}

} // namespace SingleExchange

#include "StreamingClient.h"

#include "ApiCall.h"
#include "ApiClient.h"
#include "Clock.h"
#include "Envelope.h"
#include "LogRedaction.h"
#include "NetLogging.h"
#include "SingleExchange.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

#include <utility>

namespace {

StreamingClient *g_current = nullptr;

const QString doneMarker = QStringLiteral("[DONE]");

// `callback`, run only while `stands()` says the session it was sent under still stands.
template <typename Callback> Callback whileStanding(const std::function<bool()> &stands, Callback callback)
{
    if (!callback)
        return callback;
    return [stands, callback = std::move(callback)](const auto &...arguments) {
        if (stands())
            callback(arguments...);
    };
}

bool isSuccess(const QVariantMap &envelope)
{
    return Envelope::hasCode(envelope, 200) || Envelope::hasCode(envelope, Envelope::success);
}

// "absent", "" and "text" all mean: type the answer out.
bool isTypedAnswer(const QVariantMap &data)
{
    const QVariant type = data.value(QStringLiteral("answer_type"));
    return !type.isValid() || type.isNull() || type.toString().isEmpty()
        || type.toString() == QLatin1String("text");
}

} // namespace

// One exchange, from the request to the last typed character. It deletes itself once the
// body has closed and nothing is being typed, or when it is cancelled.
class StreamCall : public QObject
{
public:
    StreamCall(QNetworkAccessManager *network, const QNetworkRequest &request, const QByteArray &body,
        int timeoutMs, QObject *context, StreamingClient::OnText onText, StreamingClient::OnData onData,
        StreamingClient::OnDone onDone)
        : QObject(network)
        , m_network(network)
        , m_request(request)
        , m_body(body)
        , m_context(context)
        , m_hasContext(context != nullptr)
        , m_onText(std::move(onText))
        , m_onData(std::move(onData))
        , m_onDone(std::move(onDone))
    {
        m_silence.setSingleShot(true);
        m_silence.setInterval(timeoutMs);
        connect(&m_silence, &QTimer::timeout, this, [this] {
            qCDebug(lcNet).noquote() << "stream timed out"
                                     << LogRedaction::redact(m_request.url().toString());
            if (m_reply)
                m_reply->abort();
        });
        m_typing.setInterval(StreamingClient::typingIntervalMs);
        connect(&m_typing, &Timer::timeout, this, &StreamCall::typeNext);
        send();
    }

    void cancel()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_typing.stop();
        m_silence.stop();
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
        qCDebug(lcNet).noquote() << "stream cancelled" << LogRedaction::redact(m_request.url().toString());
        done({}, false, false);
        deleteLater();
    }

    bool isActive() const { return !m_ended; }

private:
    enum class Mode { Undecided, EventStream, WholeReply };

    void send()
    {
        // Redirects are followed here, where their origin is checked, never inside Qt.
        m_request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = SingleExchange::send(m_network, m_request, m_method, m_body);
        reply->setParent(this);
        m_reply = reply;
        // Every sign of life restarts the limit: it is for silence, not for a long article.
        connect(reply, &QNetworkReply::uploadProgress, &m_silence, qOverload<>(&QTimer::start));
        connect(reply, &QNetworkReply::metaDataChanged, this, &StreamCall::onMetaData);
        connect(reply, &QNetworkReply::readyRead, this, &StreamCall::onReadyRead);
        connect(reply, &QNetworkReply::finished, this, &StreamCall::onFinished);
        m_silence.start();
    }

    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    void onMetaData()
    {
        m_silence.start();
        if (m_mode != Mode::Undecided || SingleExchange::isRedirect(status()))
            return;
        if (status() < 200 || status() > 299) {
            // A refusal before the body: no text part, nothing more to read.
            failBeforeResponse();
            return;
        }
        const QByteArray contentType = m_reply->rawHeader("Content-Type").toLower();
        m_mode = contentType.contains("event-stream") ? Mode::EventStream : Mode::WholeReply;
    }

    void onReadyRead()
    {
        if (m_mode == Mode::Undecided)
            onMetaData();
        if (m_ended || m_mode == Mode::Undecided)
            return;
        m_silence.start();
        // The decoder keeps a character cut between two packets until its last byte arrives.
        const QString fragment = m_decoder.decode(m_reply->readAll());
        if (!fragment.isEmpty())
            handle(fragment);
    }

    void onFinished()
    {
        m_silence.stop();
        if (m_ended)
            return;
        const int code = status();
        // Qt reports a redirect it was told not to follow as an error of its own.
        if (m_mode == Mode::Undecided && SingleExchange::isRedirect(code)) {
            if (followRedirect())
                return;
            failBeforeResponse();
            return;
        }
        if (m_mode == Mode::Undecided && m_reply->error() == QNetworkReply::NoError)
            onMetaData();
        if (m_ended)
            return;
        if (m_mode == Mode::Undecided) {
            qCDebug(lcNet).noquote() << "stream failed" << LogRedaction::redact(m_request.url().toString())
                                     << LogRedaction::redact(m_reply->errorString());
            failBeforeResponse();
            return;
        }
        onReadyRead();
        if (m_ended)
            return;
        qCDebug(lcNet).noquote() << "stream closed" << LogRedaction::redact(m_request.url().toString())
                                 << (m_reply->error() == QNetworkReply::NoError
                                            ? QString()
                                            : LogRedaction::redact(m_reply->errorString()));
        m_bodyClosed = true;
        const bool eventStream = m_mode == Mode::EventStream;
        const bool cut = eventStream && !m_doneSeen;
        // The stream ended without its marker: what was held back was text after all.
        if (cut && !m_heldBack.isEmpty())
            text(std::exchange(m_heldBack, QString()));
        done(StreamResult::endMarker(cut), false, eventStream);
        if (!m_typing.isActive())
            finish();
    }

    bool followRedirect()
    {
        const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
        // The session token and the body stay with the host they were meant for.
        if (m_reply->rawHeader("Location").isEmpty() || !ApiCall::sameOrigin(m_reply->url(), target)
            || m_redirectsLeft <= 0) {
            qCDebug(lcNet).noquote() << "stream redirect refused" << LogRedaction::redact(target.toString());
            return false;
        }
        --m_redirectsLeft;
        const int code = status();
        if (code != 307 && code != 308) {
            m_method = "GET";
            m_body.clear();
        }
        m_request.setUrl(target);
        QNetworkReply *previous = m_reply;
        previous->disconnect(this);
        previous->deleteLater();
        send();
        return true;
    }

    void failBeforeResponse()
    {
        m_ended = true;
        // The reply goes with this call, which ends its exchange; aborting it here, inside
        // one of its own signals, would report its end twice.
        if (m_reply)
            m_reply->disconnect(this);
        done({}, false, false);
        deleteLater();
    }

    void handle(const QString &fragment)
    {
        if (m_mode == Mode::EventStream && !m_doneSeen)
            takeText(fragment);
        else
            m_tail += fragment;
        tryFinish();
    }

    // Text before the marker is shown, one call a fragment; what follows the marker in the same
    // fragment is the start of the summary. Only trailing characters that could begin the
    // marker wait for the next fragment, so no piece of "[DONE]" is ever shown.
    void takeText(const QString &fragment)
    {
        QString pending = m_heldBack + fragment;
        m_heldBack.clear();
        if (!m_textStarted) {
            const auto first
                = std::find_if_not(pending.cbegin(), pending.cend(), [](QChar c) { return c.isSpace(); });
            pending.remove(0, first - pending.cbegin());
            m_textStarted = !pending.isEmpty();
        }
        if (const qsizetype marker = pending.indexOf(doneMarker); marker >= 0) {
            m_doneSeen = true;
            m_tail = pending.mid(marker + doneMarker.size());
            pending.truncate(marker);
        } else {
            for (qsizetype held = qMin(pending.size(), doneMarker.size() - 1); held > 0; --held) {
                if (doneMarker.startsWith(QStringView(pending).right(held))) {
                    m_heldBack = pending.right(held);
                    pending.chop(held);
                    break;
                }
            }
        }
        text(pending);
    }

    void tryFinish()
    {
        if (m_succeeded || m_tail.isEmpty() || !m_tail.endsWith(QLatin1Char('}')))
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(m_tail.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            done({}, false, true);
            return;
        }
        const QVariantMap envelope = document.object().toVariantMap();
        if (!isSuccess(envelope)) {
            done({envelope}, false, true);
            return;
        }
        m_succeeded = true;
        m_envelope = envelope;
        const QVariantMap data = Envelope::dataMap(envelope);
        if (m_mode == Mode::EventStream) {
            deliverData(data, true);
            done({envelope}, true, true);
        } else if (isTypedAnswer(data)) {
            const QString answer = data.value(QStringLiteral("answer")).toString();
            for (auto it = answer.cbegin(); it != answer.cend(); ++it) {
                // A surrogate pair is one character and is typed as one.
                const bool pair
                    = it->isHighSurrogate() && it + 1 != answer.cend() && (it + 1)->isLowSurrogate();
                m_typed << QString(it, pair ? 2 : 1);
                if (pair)
                    ++it;
            }
            m_typing.start();
        } else {
            deliverData(data, false);
            done({envelope}, true, false);
        }
    }

    void typeNext()
    {
        if (m_ended)
            return;
        if (m_nextTyped < m_typed.size()) {
            text(m_typed.at(m_nextTyped++));
            return;
        }
        m_typing.stop();
        deliverData(Envelope::dataMap(m_envelope), true);
        done({m_envelope}, true, true);
        if (m_bodyClosed)
            finish();
    }

    void finish()
    {
        m_ended = true;
        deleteLater();
    }

    bool listening() const { return !m_hasContext || m_context; }

    void text(const QString &fragment)
    {
        if (listening() && m_onText)
            m_onText(fragment);
    }
    void deliverData(const QVariantMap &data, bool textDelivered)
    {
        if (listening() && m_onData)
            m_onData(data, textDelivered);
    }
    void done(const StreamResult &result, bool ok, bool textDelivered)
    {
        if (listening() && m_onDone)
            m_onDone(result, ok, textDelivered);
    }

    QNetworkAccessManager *m_network;
    QNetworkRequest m_request;
    QByteArray m_method = "POST";
    QByteArray m_body;
    int m_redirectsLeft = ApiClient::maxRedirects;
    QPointer<QNetworkReply> m_reply;
    QPointer<QObject> m_context;
    const bool m_hasContext;
    StreamingClient::OnText m_onText;
    StreamingClient::OnData m_onData;
    StreamingClient::OnDone m_onDone;
    QTimer m_silence;
    Timer m_typing;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    Mode m_mode = Mode::Undecided;
    QString m_heldBack;
    bool m_textStarted = false;
    QString m_tail;
    bool m_doneSeen = false;
    bool m_succeeded = false;
    bool m_bodyClosed = false;
    bool m_ended = false;
    QVariantMap m_envelope;
    QStringList m_typed;
    qsizetype m_nextTyped = 0;
};

CancelHandle::CancelHandle(StreamCall *call)
    : m_call(call)
{ }

void CancelHandle::cancel() const
{
    if (m_call)
        m_call->cancel();
}

bool CancelHandle::isActive() const
{
    return m_call && m_call->isActive();
}

StreamingClient::StreamingClient(ApiClient *headers, QObject *parent)
    : QObject(parent)
    , m_headers(headers)
    , m_previous(g_current)
{
    g_current = this;
}

StreamingClient::~StreamingClient()
{
    if (g_current == this)
        g_current = m_previous;
}

StreamingClient *StreamingClient::instance()
{
    if (!g_current) {
        Q_ASSERT_X(QCoreApplication::instance(), "StreamingClient", "the application object comes first");
        new StreamingClient(nullptr, QCoreApplication::instance());
    }
    return g_current;
}

CancelHandle StreamingClient::streamPost(
    const QString &url, const JsonFields &body, QObject *context, OnText onText, OnData onData, OnDone onDone)
{
    ApiClient *headers = m_headers ? m_headers.data() : ApiClient::instance();
    QNetworkRequest request{QUrl(url)};
    // The stream's own limit on silence, not the shorter one of the manager's other requests.
    request.setTransferTimeout(m_timeoutMs);
    // Copied now: a later sign-in or sign-out does not reach this exchange.
    for (const auto &[name, value] : headers->headers())
        request.setRawHeader(name, value);
    const QByteArray json = body.toJson();
    qCDebug(lcNet).noquote() << "POST stream" << LogRedaction::redact(url) << "headers"
                             << headers->loggableHeaders() << "body" << LogRedaction::redactBody(json);
    // An article asked for under a session that has ended since reaches nobody.
    const std::function<bool()> stands
        = [client = QPointer<ApiClient>(headers), sentWith = headers->header("Authorization")] {
              return !client || !client->sessionEnded(sentWith);
          };
    return CancelHandle(new StreamCall(headers->network(), request, json, m_timeoutMs, context,
        whileStanding(stands, std::move(onText)), whileStanding(stands, std::move(onData)),
        whileStanding(stands, std::move(onDone))));
}

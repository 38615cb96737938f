#pragma once

#include "JsonFields.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class ApiClient;
class StreamCall;

// How one generation exchange ended: a final envelope (possibly empty when there was none or
// it could not be read), or the end of the response body. `cut` marks the end of an event
// stream that closed before its "[DONE]" marker: the text shown is not the whole article.
struct StreamResult
{
    QVariantMap envelope;
    bool endOfStream = false;
    bool cut = false;

    static StreamResult endMarker(bool cut = false) { return {{}, true, cut}; }
};

// Stops one generation exchange. Copies refer to the same exchange; a handle of an exchange
// that has ended does nothing.
class CancelHandle
{
public:
    CancelHandle() = default;
    explicit CancelHandle(StreamCall *call);

    // Aborts the exchange: no text, data or end follows; onDone hears (empty, false, false)
    // once, before this returns, unless the exchange had already ended.
    void cancel() const;
    bool isActive() const;

private:
    QPointer<StreamCall> m_call;
};

// The streamed copywriting request. The service answers either with an event stream (text
// pieces, "[DONE]", then a JSON summary) or with one JSON reply, whose answer is then typed
// out here one character at a time so that both look alike on screen. The marker and the
// summary are recognised wherever the fragments happen to cut them, and neither is ever
// passed on as text.
class StreamingClient : public QObject
{
    Q_OBJECT
public:
    using OnText = std::function<void(const QString &fragment)>;
    using OnData = std::function<void(const QVariantMap &data, bool textDelivered)>;
    using OnDone = std::function<void(const StreamResult &result, bool ok, bool textDelivered)>;

    static constexpr int timeoutMs = 600000;
    static constexpr int typingIntervalMs = 40;

    // The newest client is the process-wide one until it is destroyed. Headers come from
    // `headers` (the process-wide ApiClient when null), copied at each call, and each exchange
    // goes through its network access manager.
    explicit StreamingClient(ApiClient *headers = nullptr, QObject *parent = nullptr);
    ~StreamingClient() override;
    static StreamingClient *instance();

    // POSTs `body` as JSON to `url`. The callbacks run on the GUI thread, in order; none runs
    // once `context` (when given) is gone, while the exchange itself runs to its end.
    CancelHandle streamPost(const QString &url, const JsonFields &body, QObject *context, OnText onText,
        OnData onData, OnDone onDone = {});

    // Phase limits, for tests; every phase waits timeoutMs otherwise.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    QPointer<ApiClient> m_headers;
    QPointer<StreamingClient> m_previous;
    int m_timeoutMs = timeoutMs;
};

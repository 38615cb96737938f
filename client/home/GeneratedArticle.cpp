#include "GeneratedArticle.h"

#include "ApiPaths.h"
#include "Envelope.h"
#include "HomeLogging.h"
#include "StreamingClient.h"
#include "Toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

GeneratedArticle::GeneratedArticle(QObject *parent)
    : QObject(parent)
{ }

void GeneratedArticle::setRequest(const QVariantList &request)
{
    m_request = request;
    emit requestChanged();
}

QString GeneratedArticle::title() const
{
    for (const QVariant &pair : m_request) {
        const QVariantList field = pair.toList();
        if (field.size() == 2 && field.at(0).toString() == QLatin1String("title"))
            return field.at(1).toString();
    }
    return {};
}

void GeneratedArticle::start()
{
    JsonFields body;
    for (const QVariant &pair : std::as_const(m_request)) {
        const QVariantList field = pair.toList();
        if (field.size() == 2 && field.at(0).toString() != QLatin1String("title"))
            body.insert(field.at(0).toString(), field.at(1));
    }
    body.insert(QStringLiteral("stream"), 1);
    // The page is the context: once it has closed, nothing reaches it.
    StreamingClient::instance()->streamPost(
        ApiPaths::instance().url(ApiPaths::LayoutSend), body, this,
        [this](const QString &fragment) {
            qCDebug(lcHome).noquote() << fragment;
            m_generated += fragment;
            emit generatedChanged();
        },
        [this](const QVariantMap &data, bool textDelivered) {
            // A reply the service wants shown as it is rather than typed out.
            if (!textDelivered) {
                m_generated += data.value(QStringLiteral("answer")).toString();
                emit generatedChanged();
            }
            m_done = true;
            emit doneChanged();
            qCDebug(lcHome).noquote()
                << "文章生成完成✅"
                << logExcerpt(
                       QString::fromUtf8(QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact)));
        },
        [this](const StreamResult &result, bool ok, bool textDelivered) {
            if (ok || m_done)
                return;
            if (result.endOfStream) {
                // An event stream that closes before its marker was cut short; one that closes
                // after it without a readable summary failed; a whole reply closes before its
                // answer is typed out, which is no failure.
                if (result.cut)
                    fail(cutShortText);
                else if (textDelivered)
                    fail(failedText);
            } else if (!result.envelope.isEmpty()) {
                const QString message = Envelope::message(result.envelope);
                fail(message.isEmpty() ? failedText : message);
            } else if (!textDelivered) {
                fail(failedText);
            }
            // An unreadable summary may still be completed by the next piece: no verdict yet.
        });
}

void GeneratedArticle::fail(const QString &message)
{
    if (m_failed)
        return;
    m_failed = true;
    emit failedChanged();
    Toast::instance()->showError(message);
}

void GeneratedArticle::copy()
{
    QGuiApplication::clipboard()->setText(m_generated);
    Toast::instance()->showSuccess(copiedText);
}

void GeneratedArticle::noteEdited(const QString &text) const
{
    qCDebug(lcHome).noquote() << "输入改变时" << logExcerpt(text);
}

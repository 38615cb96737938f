/*
 * Sends the reviewed segments as a new work. start() marks the run busy and refreshes the user
 * record. Without a bound phone it reports bindingRequired; otherwise it posts the segments
 * together with the choices from CreationSelection. Each path that ends a started run goes through
 * finish(), which clears the busy flag and emits finished, so the next start() is accepted. A
 * success is reported through submitted, carrying the reply's data map.
 */
#include "Submission.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "CreationSelection.h"
#include "Envelope.h"
#include "SessionStore.h"
#include "Toast.h"

#include <QPointer>

Submission::Submission(QObject *parent)
    : QObject(parent)
{ }

QString Submission::textsJson(const QList<ScriptSegment> &segments)
{
    // Each segment becomes one element of the array; an empty list gives "[]".
    QByteArray texts = "[";
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            texts += ',';
        texts += JsonFields{{QStringLiteral("text"), segments.at(i).text},
            {QStringLiteral("is_sensitive"), segments.at(i).isSensitive},
            {QStringLiteral("description"), segments.at(i).description}}
                     .toJson();
    }
    texts += ']';
    // The array travels as a string value in the "texts" field, not as a nested array.
    return QString::fromUtf8(texts);
}

JsonFields Submission::body(const QList<ScriptSegment> &segments, const CreationSelection &selection)
{
    return {{QStringLiteral("texts"), textsJson(segments)}, {QStringLiteral("style_id"), selection.styleId()},
        {QStringLiteral("commentator_id"), selection.commentatorId()},
        {QStringLiteral("voice_speed"), selection.voiceSpeed()},
        {QStringLiteral("bgm_id"), selection.bgmId()}, {QStringLiteral("size_id"), selection.sizeId()},
        {QStringLiteral("is_description"), selection.description()},
        {QStringLiteral("is_subtitles"), selection.subtitles()}};
}

void Submission::start(const QList<ScriptSegment> &segments)
{
    SessionStore *session = SessionStore::instance();
    // Without a session store nothing starts: busy stays false and no signal fires.
    if (m_busy || !session)
        return;
    m_busy = true;
    // A failed refresh is silent: the record of the last sign-in or refresh decides.
    session->refreshUser(this).then(this, [this, segments] {
        const SessionStore *current = SessionStore::instance();
        // The session store is read again after the refresh, since only the refreshed record
        // decides whether a phone is bound.
        if (!current || !current->hasBoundPhone()) {
            finish();
            emit bindingRequired();
            return;
        }
        submitWork(segments);
    });
}

void Submission::submitWork(const QList<ScriptSegment> &segments)
{
    const CreationSelection *selection = CreationSelection::instance();
    // Without a selection the run just ends, with no message.
    if (!selection) {
        finish();
        return;
    }
    Toast *toast = Toast::instance();
    toast->showLoading();
    // No context object: the indicator goes even when the page closed meanwhile.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::WorksSubmit), body(segments, *selection),
        nullptr, [self = QPointer<Submission>(this), toast](const ApiResult &result) {
            toast->dismissLoading();
            // If the Submission is gone, only the loading indicator is handled.
            if (!self)
                return;
            if (!result.isSuccess()) {
                toast->showError(result.message());
            } else if (!Envelope::hasCode(result.data())) {
                if (Envelope::isEnvelope(result.data()))
                    toast->showError(Envelope::message(result.data()));
            } else {
                const QVariant data = result.data().value(QStringLiteral("data"));
                // finish() comes before submitted, so listeners already see the run as not busy.
                self->finish();
                // Data that is not a map is passed on as an empty map.
                emit self->submitted(data.typeId() == QMetaType::QVariantMap ? data.toMap() : QVariantMap());
                return;
            }
            self->finish();
        });
}

void Submission::finish()
{
    m_busy = false;
    emit finished();
}

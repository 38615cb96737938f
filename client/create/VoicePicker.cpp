/*
 * Runs the voice sheet over AppModel's voice catalogue: the catalogue is mirrored as cards, and
 * one voice map is held with its speed and one-decimal label. open() starts from
 * CreationSelection's voice and choose() from a catalogue entry; both go through takeVoice, which
 * derives speed and label and emits voiceChanged. A speed change is written at once into every
 * catalogue entry with the voice's id, and into the selection when it holds that voice. audition()
 * asks the service for a demo and plays it, and close(), also run on destruction, stops a demo
 * this picker started.
 */
#include "VoicePicker.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppModel.h"
#include "AudioPreviewPlayer.h"
#include "CreateLogging.h"
#include "CreationSelection.h"
#include "Envelope.h"
#include "Toast.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QString voiceId(const QVariantMap &voice)
{
    return Envelope::idText(voice.value(QStringLiteral("commentator_id")));
}

} // namespace

VoicePicker::VoicePicker(QObject *parent)
    : QObject(parent)
{
    // setSpeed's write-back replaces the catalogue, but no card holds a speed, so the equality
    // check in refreshCards keeps cardsChanged quiet then.
    connect(AppModel::instance(), &AppModel::voicesChanged, this, &VoicePicker::refreshCards);
    refreshCards();
}

VoicePicker::~VoicePicker()
{
    close();
}

void VoicePicker::refreshCards()
{
    QVariantList cards;
    const QVariantList voices = AppModel::instance()->voices();
    for (qsizetype i = 0; i < voices.size(); ++i) {
        const QVariantMap voice = voices.at(i).toMap();
        // Only the first entry whose id reads "0" is the no-narration card; the same id further
        // down makes an ordinary card.
        cards << QVariantMap{{QStringLiteral("id"), voiceId(voice)},
            {QStringLiteral("none"), i == 0 && voiceId(voice) == QLatin1String("0")},
            {QStringLiteral("name"), voice.value(QStringLiteral("commentator_name")).toString()},
            {QStringLiteral("avatar"), voice.value(QStringLiteral("commentator_avatar")).toString()}};
    }
    if (cards == m_cards)
        return;
    m_cards = cards;
    emit cardsChanged();
}

QString VoicePicker::chosenId() const
{
    // An empty voice yields an empty id rather than reading a missing commentator_id.
    return m_voice.isEmpty() ? QString() : voiceId(m_voice);
}

void VoicePicker::open()
{
    const CreationSelection *selection = CreationSelection::instance();
    // Without a selection object the sheet starts empty, with speed 1.0 and label "1.0".
    takeVoice(selection ? selection->voice() : QVariantMap());
}

void VoicePicker::choose(int index)
{
    const QVariantList voices = AppModel::instance()->voices();
    // An index outside the catalogue leaves the sheet unchanged.
    if (index < 0 || index >= voices.size())
        return;
    takeVoice(voices.at(index).toMap());
}

void VoicePicker::takeVoice(const QVariantMap &voice)
{
    m_voice = voice;
    m_speedLabel = Envelope::idText(voice.value(QStringLiteral("voice_speed")));
    bool readable = false;
    // A readable label such as "1.25" is kept as the catalogue wrote it and is not clamped; only
    // an unreadable one is replaced by the formatted default.
    const double speed = m_speedLabel.toDouble(&readable);
    // A voice without a readable speed (no catalogue yet) shows the normal speed.
    m_speed = readable ? speed : 1.0;
    if (!readable)
        m_speedLabel = QString::number(m_speed, 'f', 1);
    emit voiceChanged();
}

void VoicePicker::slide(const QString &event, double value)
{
    qCDebug(lcCreate).noquote() << event + QString::number(value);
    setSpeed(value);
}

void VoicePicker::setSpeed(double value)
{
    // For example 3.0 becomes 2.5 with label "2.5", while 1.26 stays 1.26 with label "1.3".
    m_speed = std::clamp(value, minimumSpeed, maximumSpeed);
    m_speedLabel = QString::number(m_speed, 'f', 1);
    emit voiceChanged();
    if (m_voice.isEmpty())
        return;
    // The speed belongs to the voice: its catalogue entry and, when it is the selected
    // voice, the selection keep it.
    const QString id = voiceId(m_voice);
    // The label text, not the double, is what the voice, the catalogue and the selection store.
    m_voice.insert(QStringLiteral("voice_speed"), m_speedLabel);
    AppModel *model = AppModel::instance();
    QVariantList voices = model->voices();
    for (QVariant &entry : voices) {
        QVariantMap voice = entry.toMap();
        if (voiceId(voice) == id) {
            voice.insert(QStringLiteral("voice_speed"), m_speedLabel);
            entry = voice;
        }
    }
    model->setVoices(voices);
    if (CreationSelection *selection = CreationSelection::instance()) {
        // The selection is touched only when it holds a voice with this same commentator id.
        if (!selection->voice().isEmpty() && selection->commentatorId() == id) {
            QVariantMap selected = selection->voice();
            selected.insert(QStringLiteral("voice_speed"), m_speedLabel);
            selection->setVoice(selected);
        }
    }
}

void VoicePicker::audition()
{
    Toast *toast = Toast::instance();
    if (m_voice.isEmpty()) {
        toast->showMessage(QStringLiteral("请先选择配音员"));
        return;
    }
    // Stays set until close(), which then stops the shared player.
    m_startedSample = true;
    toast->showLoading();
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::VoiceDemo),
        {{QStringLiteral("voice_speed"), m_speedLabel}, {QStringLiteral("commentator_id"), voiceId(m_voice)}},
        nullptr, [self = QPointer<VoicePicker>(this), toast](const ApiResult &result) {
            // The indicator goes whatever became of the picker, since the toast is captured
            // directly.
            toast->dismissLoading();
            if (!result.isSuccess()) {
                toast->showError(result.message());
                return;
            }
            // The demo's code is not looked at; a reply without data.voice_url is dropped.
            const QVariant data = result.data().value(QStringLiteral("data"));
            const QVariant url = data.toMap().value(QStringLiteral("voice_url"));
            // A picker destroyed meanwhile plays nothing, as its close() could no longer stop the
            // sound.
            if (!self || data.typeId() != QMetaType::QVariantMap || url.typeId() != QMetaType::QString)
                return;
            AudioPreviewPlayer::instance()->play(QUrl(url.toString()), [] {});
        });
}

void VoicePicker::confirm()
{
    if (CreationSelection *selection = CreationSelection::instance())
        selection->setVoice(m_voice);
}

void VoicePicker::close()
{
    // The shared player is stopped only if this picker asked for a demo.
    if (m_startedSample) {
        m_startedSample = false;
        AudioPreviewPlayer::instance()->stop();
    }
}

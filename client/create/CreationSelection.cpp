/*
 * Holds the user's creation choices. Every setter emits the one changed signal, which all of the
 * class's properties use for notification. The style is kept as id text. The voice, music and size
 * are kept as whole catalogue entries, and their ids and speed are derived with Envelope::idText
 * when read. The index helpers read AppModel's current lists.
 */
#include "CreationSelection.h"

#include "AppModel.h"
#include "CreateLogging.h"
#include "Envelope.h"

CreationSelection::CreationSelection(QObject *parent)
    : QObject(parent)
{ }

CreationSelection::~CreationSelection() = default;

CreationSelection *CreationSelection::create(QQmlEngine *, QJSEngine *)
{
    // create() never builds a selection: it hands QML the one start-up made.
    Q_ASSERT_X(current(), "CreationSelection", "start-up creates the selection before the first screen");
    return qmlSingleton(current());
}

void CreationSelection::setStyleId(const QString &id)
{
    // The style and the two flags skip equal values; the three map setters always emit, even for
    // the same entry.
    if (m_styleId == id)
        return;
    m_styleId = id;
    emit changed();
}

void CreationSelection::setVoice(const QVariantMap &voice)
{
    // The whole entry is stored, so commentatorId() and voiceSpeed() both follow from it.
    m_voice = voice;
    emit changed();
}

void CreationSelection::setBgm(const QVariantMap &track)
{
    m_bgm = track;
    emit changed();
}

void CreationSelection::setSize(const QVariantMap &size)
{
    m_size = size;
    emit changed();
}

void CreationSelection::setSubtitles(bool on)
{
    if (m_subtitles == on)
        return;
    m_subtitles = on;
    emit changed();
}

void CreationSelection::setDescription(bool on)
{
    if (m_description == on)
        return;
    m_description = on;
    emit changed();
}

QString CreationSelection::commentatorId() const
{
    // "" until a voice is chosen, which is what makes the NoVoice check fail.
    return Envelope::idText(m_voice.value(QStringLiteral("commentator_id")));
}

QString CreationSelection::voiceSpeed() const
{
    return Envelope::idText(m_voice.value(QStringLiteral("voice_speed")));
}

QString CreationSelection::bgmId() const
{
    return Envelope::idText(m_bgm.value(QStringLiteral("bgm_id")));
}

QString CreationSelection::sizeId() const
{
    return Envelope::idText(m_size.value(QStringLiteral("size_id")));
}

QString CreationSelection::styleIdAt(int index) const
{
    // An index out of range gives an empty map, so the id comes back as "".
    return Envelope::idText(
        AppModel::instance()->styles().value(index).toMap().value(QStringLiteral("style_id")));
}

QString CreationSelection::sizeIdAt(int index) const
{
    return Envelope::idText(
        AppModel::instance()->sizes().value(index).toMap().value(QStringLiteral("size_id")));
}

void CreationSelection::chooseStyle(int index)
{
    const QVariantList styles = AppModel::instance()->styles();
    // An out-of-range index changes nothing and emits nothing.
    if (index >= 0 && index < styles.size())
        setStyleId(Envelope::idText(styles.at(index).toMap().value(QStringLiteral("style_id"))));
}

void CreationSelection::chooseSize(int index)
{
    AppModel *model = AppModel::instance();
    const QVariantList sizes = model->sizes();
    if (index < 0 || index >= sizes.size())
        return;
    // The size list closes and the click is logged only for a valid index.
    setSize(sizes.at(index).toMap());
    model->setShowSizeList(false);
    qCDebug(lcCreate).noquote() << "click " + QString::number(index);
}

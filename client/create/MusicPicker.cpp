/*
 * Drives the background-music sheet. load() fetches the tracks, and setTracks() builds m_tracks
 * (the raw entries behind a no-music entry) and m_rows (display rows) at the same indices.
 * togglePreview() plays a row's URL through the shared AudioPreviewPlayer. use() and clearChoice()
 * write the choice into CreationSelection and emit chosen. The choice itself lives in the
 * selection, whose changed signal is forwarded as selectionChanged. close(), also run by the
 * destructor, stops only a preview this picker started.
 */
#include "MusicPicker.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AudioPreviewPlayer.h"
#include "CreateLogging.h"
#include "CreationSelection.h"
#include "Envelope.h"
#include "Toast.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

// "0" means no music was chosen on purpose, while "" means nothing is chosen yet; the headline and
// chip treat the two apart.
const QString noMusicId = QStringLiteral("0");

QString trackId(const QVariantMap &track)
{
    return Envelope::idText(track.value(QStringLiteral("bgm_id")));
}

} // namespace

MusicPicker::MusicPicker(QObject *parent)
    : QObject(parent)
{
    // The connection is made once, so a selection created after this picker is not followed.
    if (CreationSelection *chosen = selection())
        connect(chosen, &CreationSelection::changed, this, &MusicPicker::selectionChanged);
}

MusicPicker::~MusicPicker()
{
    close();
}

CreationSelection *MusicPicker::selection() const
{
    return CreationSelection::instance();
}

void MusicPicker::setInitialBgmId(const QString &id)
{
    if (m_initialBgmId == id)
        return;
    m_initialBgmId = id;
    emit initialBgmIdChanged();
}

QString MusicPicker::bgmId() const
{
    return selection() ? selection()->bgmId() : QString();
}

QString MusicPicker::headline() const
{
    const QString id = bgmId();
    if (id.isEmpty())
        return QStringLiteral("选择背景音乐");
    if (id == noMusicId)
        return QStringLiteral("当前背景音乐：无");
    // For a real track the headline ends at the colon and the chip carries the name.
    return QStringLiteral("当前背景音乐：");
}

bool MusicPicker::chipVisible() const
{
    const QString id = bgmId();
    return !id.isEmpty() && id != noMusicId;
}

QString MusicPicker::chipText() const
{
    return selection() ? selection()->bgm().value(QStringLiteral("bgm_name")).toString() : QString();
}

QString MusicPicker::durationText(const QVariant &seconds)
{
    bool ok = false;
    const qint64 total = seconds.toLongLong(&ok);
    // Examples: 125 gives "2:05", 59 gives "0:59", 3600 gives "60:00"; a string (even "125"), a
    // negative number or a non-number gives "".
    if (!ok || total < 0 || seconds.typeId() == QMetaType::QString)
        return {};
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

void MusicPicker::load()
{
    Toast *toast = Toast::instance();
    toast->showLoading();
    // No context object: the indicator must be dismissed even when the sheet is gone.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::Bgm), {{QStringLiteral("limit"), 200}},
        nullptr, [self = QPointer<MusicPicker>(this), toast](const ApiResult &result) {
            toast->dismissLoading();
            if (!result.isSuccess()) {
                toast->showError(result.message());
                return;
            }
            // The library's own code is not looked at; a reply without data.data is dropped.
            const QVariant data = result.data().value(QStringLiteral("data"));
            // The picker check comes after dismissLoading(), so the indicator goes even when the
            // sheet is gone.
            if (!self || data.typeId() != QMetaType::QVariantMap)
                return;
            const QVariant tracks = data.toMap().value(QStringLiteral("data"));
            if (tracks.typeId() != QMetaType::QVariantList)
                return;
            self->setTracks(tracks.toList());
        });
}

void MusicPicker::setTracks(const QVariantList &tracks)
{
    m_tracks.clear();
    // The no-music entry is always row 0. Dropping non-map entries keeps m_tracks and m_rows
    // aligned row for row.
    m_tracks << QVariantMap{{QStringLiteral("bgm_id"), noMusicId}};
    for (const QVariant &track : tracks) {
        if (track.typeId() == QMetaType::QVariantMap)
            m_tracks << track;
    }
    // Runs on every load; an id that matches no track leaves the selection as it was.
    if (!m_initialBgmId.isEmpty() && selection()) {
        for (const QVariant &track : std::as_const(m_tracks)) {
            if (trackId(track.toMap()) == m_initialBgmId) {
                selection()->setBgm(track.toMap());
                break;
            }
        }
    }
    m_rows.clear();
    for (const QVariant &entry : std::as_const(m_tracks)) {
        const QVariantMap track = entry.toMap();
        const QString id = trackId(track);
        m_rows << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("none"), id == noMusicId},
            {QStringLiteral("name"), track.value(QStringLiteral("bgm_name")).toString()},
            {QStringLiteral("duration"), durationText(track.value(QStringLiteral("bgm_duration")))},
            {QStringLiteral("icon"), track.value(QStringLiteral("bgm_icon")).toString()},
            {QStringLiteral("url"), track.value(QStringLiteral("bgm_url")).toString()}};
    }
    // Row indices may have changed, so the playing mark is cleared.
    setPlayingIndex(-1);
    emit rowsChanged();
    qCDebug(lcCreate).noquote() << "列表数据："
                                << QString::fromUtf8(
                                       QJsonDocument::fromVariant(m_tracks).toJson(QJsonDocument::Compact));
}

void MusicPicker::togglePreview(int row)
{
    // Row 0, the no-music entry, has nothing to play.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).toMap().value(QStringLiteral("none")).toBool())
        return;
    AudioPreviewPlayer *player = AudioPreviewPlayer::instance();
    // Tapping the row that is playing stops it.
    if (row == m_playingIndex) {
        setPlayingIndex(-1);
        player->stop();
        return;
    }
    setPlayingIndex(row);
    // Records that this picker used the shared player, so close() stops only playback it started.
    m_startedPreview = true;
    player->play(QUrl(m_rows.at(row).toMap().value(QStringLiteral("url")).toString()),
        [self = QPointer<MusicPicker>(this), row] {
            if (self && self->m_playingIndex == row)
                self->setPlayingIndex(-1);
        });
}

void MusicPicker::use(int row)
{
    if (row < 0 || row >= m_tracks.size() || !selection())
        return;
    const QVariantMap track = m_tracks.at(row).toMap();
    // The no-music entry has a bgm_id, so choosing it yields "0".
    if (!track.contains(QStringLiteral("bgm_id")))
        return;
    selection()->setBgm(track);
    emit chosen(selection()->bgmId());
}

void MusicPicker::clearChoice()
{
    if (!selection())
        return;
    selection()->setBgm({});
    // An empty id means nothing is chosen, unlike "0".
    emit chosen(QString());
}

void MusicPicker::close()
{
    if (m_startedPreview) {
        // The flag is reset first, so a second close(), such as the destructor's, does nothing.
        m_startedPreview = false;
        setPlayingIndex(-1);
        AudioPreviewPlayer::instance()->stop();
    }
}

void MusicPicker::setPlayingIndex(int index)
{
    if (m_playingIndex == index)
        return;
    m_playingIndex = index;
    emit playingIndexChanged();
}

#include "WorkJob.h"

#include "ChildProcess.h"
#include "MediaFile.h"
#include "Painter.h"
#include "SeedCatalogue.h"
#include "SoundMaker.h"
#include "Store.h"
#include "Storyboard.h"
#include "VideoMaker.h"
#include "WorkQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

Q_LOGGING_CATEGORY(lcJob, "qirvo.server.production")

namespace {

// Every shot is on screen long enough to be seen (1.5 s), even one with nothing to speak.
constexpr qint64 kShortestShotFrames = (VideoMaker::framesPerSecond * 3 + 1) / 2;
// The music plays on for half a second after the last word, fading out.
constexpr qint64 kTailFrames = (VideoMaker::framesPerSecond + 1) / 2;

// A stage that failed: its name and what went wrong.
struct StageError
{
    QString stage;
    QString message;
};

} // namespace

WorkJob::WorkJob(Store &store, WorkQueue &queue, Storyboard &storyboard, const SeedCatalogue &catalogue,
    QString mediaRoot, QString scratchRoot)
    : m_store(store)
    , m_queue(queue)
    , m_storyboard(storyboard)
    , m_catalogue(catalogue)
    , m_mediaRoot(std::move(mediaRoot))
    , m_scratchRoot(std::move(scratchRoot))
{ }

QString WorkJob::describe(
    const QString &firstText, int shots, const QString &styleName, const QString &voiceName)
{
    QString opening = firstText.trimmed();
    if (opening.size() > 40)
        opening = opening.left(40) + QStringLiteral("……");
    // One arg() for all three: a chained one would read a "%1" in the shot's own text as its place.
    QString text
        = QStringLiteral("「%1」%2个镜头的画面故事，%3画风").arg(opening, QString::number(shots), styleName);
    if (!voiceName.isEmpty())
        text += QStringLiteral("，%1配音").arg(voiceName);
    return text + QStringLiteral("。");
}

WorkJob::Outcome WorkJob::run(qint64 workId)
{
    QElapsedTimer clock;
    clock.start();
    const QVariantMap work = m_store.selectOne(QStringLiteral("SELECT * FROM works WHERE id = ?"), {workId});
    if (work.isEmpty()) {
        // Deleted while it waited; its row went with it.
        return Outcome::Done;
    }
    const auto fail = [&](const StageError &error) {
        if (ChildProcess::stopping()) {
            qCInfo(lcJob) << "work" << workId << "interrupted at" << error.stage << "; it will be made again";
            return Outcome::Interrupted;
        }
        qCWarning(lcJob).noquote() << QStringLiteral("work %1 failed at stage \"%2\": %3")
                                          .arg(workId)
                                          .arg(error.stage, error.message);
        if (!m_queue.fail(workId))
            qCWarning(lcJob) << "work" << workId << "failure not recorded yet (the store refused); retrying";
        return Outcome::Failed;
    };
    QDir().mkpath(m_scratchRoot);
    QTemporaryDir scratch(m_scratchRoot + QStringLiteral("/work-%1-XXXXXX").arg(workId));
    if (!scratch.isValid())
        return fail({QStringLiteral("scratch"), scratch.errorString()});

    // Stage 1, pictures: the storyboard's shots, each with its picture painted. A first
    // production writes the shots from the submitted texts; a re-assembly (or a restart) finds
    // them and paints only what is missing.
    if (!m_storyboard.hasFrames(workId)) {
        QStringList texts;
        for (const QJsonValue &item :
            QJsonDocument::fromJson(work.value(QStringLiteral("texts")).toString().toUtf8()).array())
            texts << item.toObject().value(QStringLiteral("text")).toString();
        if (!m_storyboard.addFrames(workId, texts))
            return fail({QStringLiteral("pictures"), QStringLiteral("the work has no texts")});
    }
    for (qint64 candidateId : m_storyboard.unpaintedPictures(workId)) {
        QString error;
        if (!m_storyboard.paintCandidate(candidateId, &error))
            return fail({QStringLiteral("pictures"), error});
    }
    const QList<Storyboard::Shot> shots = m_storyboard.shots(workId);
    if (shots.isEmpty())
        return fail({QStringLiteral("pictures"), QStringLiteral("every shot was deleted")});
    for (const Storyboard::Shot &shot : shots) {
        if (!MediaFile::isUsable(shot.picture)) {
            QFile::remove(shot.picture);
            const QImage again = m_storyboard.paintAgain(QFileInfo(shot.picture).fileName());
            QString error;
            if (!MediaFile::replace(shot.picture, MediaFile::png(again), &error))
                return fail({QStringLiteral("pictures"),
                    QStringLiteral("picture %1 is missing: %2").arg(shot.picture, error)});
        }
    }

    // Stage 2, narration: one spoken clip per shot, or a silent pause long enough to read it.
    // With subtitles, each piece of a shot's subtitle is spoken on its own, so that the piece
    // appears when its first word is heard.
    const double speed = work.value(QStringLiteral("voice_speed")).toDouble();
    const auto voice = m_catalogue.commentator(work.value(QStringLiteral("commentator_id")).toLongLong());
    const bool subtitled = work.value(QStringLiteral("is_subtitles")).toInt() != 0;
    const QSize size = m_storyboard.pictureSize(work.value(QStringLiteral("size_id")).toLongLong());
    QList<SoundMaker::Clip> clips;
    QList<QList<VideoMaker::Piece>> subtitles;
    QList<QList<double>> pieceStarts;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const QString &text = shots.at(i).text;
        subtitles << (subtitled ? VideoMaker::subtitlePieces(text, size) : QList<VideoMaker::Piece>());
        pieceStarts << QList<double>();
        if (!voice) {
            clips << SoundMaker::Clip{QString(), SoundMaker::readingSeconds(text, speed)};
            continue;
        }
        QStringList parts;
        for (const VideoMaker::Piece &piece : std::as_const(subtitles.last()))
            parts << piece.text;
        const QString wav = scratch.filePath(QStringLiteral("voice%1.wav").arg(i));
        SoundMaker::Narration narration;
        QString error;
        if (!SoundMaker::speak(*voice, speed, subtitled ? parts : QStringList{text}, wav, &narration, &error))
            return fail({QStringLiteral("narration"), error});
        if (subtitled)
            pieceStarts.last() = narration.partStarts;
        clips << SoundMaker::Clip{wav, 0};
    }

    // Stage 3, soundtrack: the narration with the chosen music under it, each shot a whole
    // number of video frames long (at least kShortestShotFrames), and a short tail of music.
    const auto track = m_catalogue.track(work.value(QStringLiteral("bgm_id")).toLongLong());
    const QString soundtrack = scratch.filePath(QStringLiteral("soundtrack.wav"));
    QList<SoundMaker::Placed> placed;
    {
        QString error;
        if (!SoundMaker::soundtrack(clips, track ? &*track : nullptr, VideoMaker::framesPerSecond,
                kShortestShotFrames, kTailFrames, soundtrack, &placed, &error))
            return fail({QStringLiteral("soundtrack"), error});
    }

    // Stage 4, video: the last shot stays on through the tail.
    const auto style = m_catalogue.style(work.value(QStringLiteral("style_id")).toLongLong());
    const double letterbox = style ? Painter::letterbox(*style) : 0;
    QList<VideoMaker::Shot> scenes;
    qint64 videoFrames = 0;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const qint64 frames = placed.at(i).frames + (i + 1 == shots.size() ? kTailFrames : 0);
        VideoMaker::timeSubtitles(&subtitles[i], pieceStarts.at(i), frames);
        scenes << VideoMaker::Shot{shots.at(i).picture, frames, subtitles.at(i), letterbox};
        videoFrames += frames;
    }
    const double videoSeconds = double(videoFrames) / VideoMaker::framesPerSecond;
    const QString dir = m_mediaRoot + QStringLiteral("/work");
    if (!QDir().mkpath(dir))
        return fail({QStringLiteral("video"), QStringLiteral("cannot create %1").arg(dir)});
    const QString stem = Storyboard::unguessableName();
    const QString video = dir + QLatin1Char('/') + stem + QStringLiteral(".mp4");
    const QString cover = dir + QLatin1Char('/') + stem + QStringLiteral(".png");
    {
        const QString partial = scratch.filePath(QStringLiteral("video.mp4"));
        QString error;
        if (!VideoMaker::story(scenes, size, soundtrack, scratch.path(), partial, &error))
            return fail({QStringLiteral("video"), error});
        if (!MediaFile::isUsable(partial))
            return fail({QStringLiteral("video"), QStringLiteral("the encoder left an empty file")});
        if (!QFile::rename(partial, video) && !(QFile::copy(partial, video)))
            return fail({QStringLiteral("video"), QStringLiteral("cannot move the video to %1").arg(video)});
    }

    // Stage 5, cover: the first shot's picture, small.
    {
        const QImage first(shots.first().picture);
        QString error;
        if (first.isNull()
            || !MediaFile::replace(cover,
                MediaFile::png(first.scaledToWidth(std::min(480, first.width()), Qt::SmoothTransformation)),
                &error)) {
            QFile::remove(video);
            return fail({QStringLiteral("cover"), QStringLiteral("cannot write %1 %2").arg(cover, error)});
        }
    }

    // Publish: the new files replace the work's earlier video and cover; the description and
    // the first text follow the texts as edited.
    const QString description = work.value(QStringLiteral("is_description")).toInt()
        ? describe(shots.first().text, int(shots.size()),
            m_catalogue.style(work.value(QStringLiteral("style_id")).toLongLong())
                .value_or(QJsonObject())
                .value(QStringLiteral("style_name"))
                .toString(),
            voice ? voice->value(QStringLiteral("commentator_name")).toString() : QString())
        : QStringLiteral(""); // empty, not NULL: the column holds text
    bool kept = false;
    try {
        kept = m_queue.finish(workId, QStringLiteral("/media/work/") + stem + QStringLiteral(".mp4"),
            QStringLiteral("/media/work/") + stem + QStringLiteral(".png"), description,
            shots.first().text.trimmed(), videoSeconds, clock.elapsed() / 1000.0, int(shots.size()));
    } catch (const StoreError &) {
        QFile::remove(video);
        QFile::remove(cover);
        throw;
    }
    if (!kept) {
        // Deleted while it was made: its new files go with it.
        QFile::remove(video);
        QFile::remove(cover);
        return Outcome::Done;
    }
    for (const QString &key : {QStringLiteral("video_url"), QStringLiteral("video_cover_url")}) {
        const QString old = work.value(key).toString();
        if (old.startsWith(QLatin1String("/media/work/")))
            QFile::remove(m_mediaRoot + old.mid(6));
    }
    qCInfo(lcJob).noquote() << QStringLiteral("work %1 made: %2 shots, %3 s of video in %4 s")
                                   .arg(workId)
                                   .arg(shots.size())
                                   .arg(videoSeconds, 0, 'f', 1)
                                   .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    return Outcome::Done;
}

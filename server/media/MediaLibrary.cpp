/*
 * Serves generated pictures, sounds and videos from one folder per kind below a root, making each
 * file the first time it is asked for. resolve checks a kind and file name against the kinds
 * table. fetch holds a lock for that one path, so that two requests for one file make it only
 * once. fetchLocked makes the file under a partial name and renames it into place only when it is
 * complete and not empty. fetchLater does the same on a thread pool, with every caller for one
 * path waiting on a single job.
 */
#include "MediaLibrary.h"

#include "Artist.h"
#include "MediaFile.h"
#include "SeedCatalogue.h"
#include "SoundMaker.h"
#include "VideoMaker.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

Q_LOGGING_CATEGORY(lcMedia, "qirvo.server.media")

namespace {

// Only one to nine ASCII digits pass, with no sign or spaces, so the value always fits: "0"
// passes, "" and "1234567890" give nothing.
std::optional<qint64> number(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// Only reached with an extension the name pattern allowed (png, mp3 or mp4), so any other case is
// mp4.
QByteArray contentTypeFor(const QString &extension)
{
    if (extension == QLatin1String("png"))
        return "image/png";
    if (extension == QLatin1String("mp3"))
        return "audio/mpeg";
    return "video/mp4";
}

QStringList textList(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &v : array)
        out << v.toString();
    return out;
}

} // namespace

MediaLibrary::MediaLibrary(QString root, const SeedCatalogue &catalogue)
    : m_root(std::move(root))
    , m_catalogue(catalogue)
{
    // Each making is one core's work (painting, or a tool that has a slot of its own).
    m_makers.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

MediaLibrary::~MediaLibrary()
{
    // Queued jobs capture this object, so they are dropped or finished before the members they use
    // go away.
    stopMaking();
}

// Commentator 7 at 1.2 times speed gives "c7-s12.mp3", the form makeVoiceSample parses back.
QString MediaLibrary::voiceSampleName(qint64 commentatorId, int speedTenths)
{
    return QStringLiteral("c%1-s%2.mp3").arg(commentatorId).arg(speedTenths);
}

MediaLibrary::Outcome MediaLibrary::resolve(
    const QString &kind, const QString &name, File *file, QString *stem, QString *extension)
{
    // Only plain names reach the disk: no separators, no dots but the extension's; and only
    // the kinds there are, each with its own extensions.
    static const QRegularExpression namePattern(QStringLiteral("^([A-Za-z0-9_-]{1,64})\\.(png|mp3|mp4)$"));
    const auto match = namePattern.match(name);
    const auto known = kinds().constFind(kind);
    // "style/1.mp3" is NotFound because a style is png only; a name with a second dot or a slash
    // never matches.
    if (!match.hasMatch() || known == kinds().constEnd() || !known->extensions.contains(match.captured(2)))
        return Outcome::NotFound;
    // "voice" and "c7-s12.mp3" give the path <root>/voice/c7-s12.mp3, the stem "c7-s12" and the
    // extension "mp3".
    file->path = m_root + QLatin1Char('/') + kind + QLatin1Char('/') + name;
    file->contentType = contentTypeFor(match.captured(2));
    *stem = match.captured(1);
    *extension = match.captured(2);
    return Outcome::Ready;
}

MediaLibrary::Outcome MediaLibrary::fetch(const QString &kind, const QString &name, File *file)
{
    QString stem;
    QString extension;
    if (resolve(kind, name, file, &stem, &extension) != Outcome::Ready)
        return Outcome::NotFound;
    const QString target = file->path;

    // One mutex per target path: callers for the same file queue on it, and the later ones find
    // the file ready. The table lock is held only briefly, so different files are made at the same
    // time.
    std::shared_ptr<std::mutex> lock;
    {
        std::lock_guard guard(m_locksMutex);
        auto &slot = m_locks[target];
        if (!slot)
            slot = std::make_shared<std::mutex>();
        lock = slot;
    }
    Outcome outcome = Outcome::Failed;
    {
        std::lock_guard making(*lock);
        outcome = fetchLocked(kind, name, stem, extension, target);
    }
    {
        // The last one out removes the entry, so the table holds only files in the making.
        std::lock_guard guard(m_locksMutex);
        const auto it = m_locks.constFind(target);
        // A count of 2 means only the table's copy and this call's copy are left, with no other
        // caller holding or waiting on the mutex.
        if (it != m_locks.constEnd() && it->use_count() == 2)
            m_locks.erase(it);
    }
    return outcome;
}

void MediaLibrary::fetchLater(const QString &kind, const QString &name, Done done, int maxWaitMs)
{
    File file;
    QString stem;
    QString extension;
    // Bad names, files already there and "work" files are answered at once on the calling thread.
    if (resolve(kind, name, &file, &stem, &extension) != Outcome::Ready) {
        done(Outcome::NotFound, file);
        return;
    }
    if (MediaFile::isUsable(file.path)) {
        done(Outcome::Ready, file);
        return;
    }
    if (kind == QLatin1String("work")) {
        done(Outcome::NotFound, file);
        return;
    }
    {
        std::lock_guard guard(m_waitingMutex);
        QList<Done> &waiting = m_waiting[file.path];
        waiting.append(std::move(done));
        // Only the first caller for a path starts a job; later ones are answered by that job.
        if (waiting.size() > 1)
            return;
    }
    // The deadline starts at queueing: if the pool reaches the job after maxWaitMs, every waiter
    // gets Busy and nothing is made.
    const QDeadlineTimer turn(maxWaitMs);
    m_makers.start([this, kind, name, path = file.path, turn] {
        File made;
        const Outcome outcome = turn.hasExpired() ? Outcome::Busy : fetch(kind, name, &made);
        QList<Done> waiting;
        {
            std::lock_guard guard(m_waitingMutex);
            // The entry is taken before answering, so the callbacks run outside the lock and a
            // request arriving afterwards starts a new job.
            waiting = m_waiting.take(path);
        }
        for (const Done &answer : waiting)
            answer(outcome, made);
    });
}

void MediaLibrary::stopMaking()
{
    // clear drops jobs not yet started and waitForDone waits for the running ones; the callers of
    // dropped jobs are then discarded without an answer.
    m_makers.clear();
    m_makers.waitForDone();
    std::lock_guard guard(m_waitingMutex);
    m_waiting.clear();
}

qsizetype MediaLibrary::lockCount()
{
    std::lock_guard guard(m_locksMutex);
    // How many paths have a lock entry, that is, files being made or waited on.
    return m_locks.size();
}

MediaLibrary::Outcome MediaLibrary::fetchLocked(const QString &kind, const QString &name, const QString &stem,
    const QString &extension, const QString &target)
{
    // Runs with the path's lock held, so the check and the making cannot interleave with another
    // caller's for the same file.
    if (MediaFile::isUsable(target))
        return Outcome::Ready;
    // An empty file is what a write on a full disk left before writes were checked.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return Outcome::Failed;
    // "work" files come from elsewhere and are never made here.
    if (kind == QLatin1String("work"))
        return Outcome::NotFound;
    // Made beside the folders, whose own folder is created only for a file that exists.
    const QString partial = QStringLiteral("%1/%2-%3.part%4")
                                .arg(m_root, kind, name)
                                .arg(QRandomGenerator::global()->generate());
    QString error;
    // Example partial name: <root>/style-3.png.part12345, whose ".part" lets removePartials clear
    // leftovers.
    const bool made = make(kind, stem, extension, partial, &error);
    if (!made || !MediaFile::isUsable(partial)) {
        QFile::remove(partial);
        // A maker that declines without an error (unknown id or stem) means NotFound. An error, or
        // success with an empty or missing file, means Failed.
        if (!made && error.isEmpty())
            return Outcome::NotFound;
        qCWarning(lcMedia) << "could not make" << kind << name << (error.isEmpty() ? "(empty file)" : error);
        return Outcome::Failed;
    }
    // The kind's folder is created only now, when a finished file goes into it.
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        return Outcome::Failed;
    }
    return Outcome::Ready;
}

// Built once on first use; the C++ rules for function-local statics make that first build thread
// safe. "cover" and "course" share makeTutorial and differ only by extension.
const QHash<QString, MediaLibrary::Kind> &MediaLibrary::kinds()
{
    static const QStringList png{QStringLiteral("png")};
    static const QStringList mp3{QStringLiteral("mp3")};
    static const QStringList mp4{QStringLiteral("mp4")};
    static const QHash<QString, Kind> table{
        {QStringLiteral("style"), {png, &MediaLibrary::makeStyle}},
        {QStringLiteral("avatar"), {png, &MediaLibrary::makeAvatar}},
        {QStringLiteral("bgmicon"), {png, &MediaLibrary::makeDisc}},
        {QStringLiteral("bgm"), {mp3, &MediaLibrary::makeMusic}},
        {QStringLiteral("voice"), {mp3, &MediaLibrary::makeVoiceSample}},
        {QStringLiteral("cover"), {png, &MediaLibrary::makeTutorial}},
        {QStringLiteral("course"), {mp4, &MediaLibrary::makeTutorial}},
        {QStringLiteral("live"), {png, &MediaLibrary::makeLiveCard}},
        {QStringLiteral("layout"), {png, &MediaLibrary::makeLayoutIcon}},
        {QStringLiteral("tip"), {png, &MediaLibrary::makeTip}},
        {QStringLiteral("frame"), {png, &MediaLibrary::makeFrame}},
        {QStringLiteral("qr"), {png, &MediaLibrary::makeQrCode}},
        // Made by the production line, only served here.
        {QStringLiteral("work"), {{QStringLiteral("png"), QStringLiteral("mp4")}, nullptr}},
    };
    return table;
}

std::optional<qint64> MediaLibrary::Making::id() const
{
    // Nothing for stems that are not plain numbers, such as "demo", "c7" or "12-booked".
    return number(stem);
}

bool MediaLibrary::Making::savePng(const QImage &image) const
{
    const QByteArray png = MediaFile::png(image);
    // A picture that cannot be encoded gets its own error, so the making counts as Failed and not
    // NotFound.
    if (png.isEmpty()) {
        *error = QStringLiteral("cannot paint %1").arg(target);
        return false;
    }
    return MediaFile::write(target, png, error);
}

bool MediaLibrary::make(
    const QString &kind, const QString &stem, const QString &extension, const QString &target, QString *error)
{
    // An unknown kind yields a default Kind whose make is null, so the call is skipped and false
    // is returned.
    const Maker maker = kinds().value(kind).make;
    return maker && (this->*maker)(Making{stem, extension, target, error});
}

bool MediaLibrary::makeStyle(const Making &making)
{
    // The style's id is also the scene's seed.
    const auto style = making.id() ? m_catalogue.style(*making.id()) : std::nullopt;
    return style
        && making.savePng(Artist::scene(style->value(QStringLiteral("motif")).toString(),
            style->value(QStringLiteral("colors")).toArray(), QSize(240, 272), quint32(*making.id())));
}

bool MediaLibrary::makeAvatar(const Making &making)
{
    static const QRegularExpression pattern(QStringLiteral("^(c\\d{1,9}|user[0-5])$"));
    const QString &stem = making.stem;
    // The pattern allows only user0 to user5, so n below is always a valid palette index.
    if (!pattern.match(stem).hasMatch())
        return false;
    // Users' pictures are named by their colours (user0 to user5), never by who they are.
    if (stem.startsWith(QLatin1String("user"))) {
        static const char *const palettes[][2] = {{"#ff9a8b", "#ff6a88"}, {"#8ec5fc", "#e0c3fc"},
            {"#84fab0", "#8fd3f4"}, {"#f6d365", "#fda085"}, {"#a18cd1", "#fbc2eb"}, {"#5ee7df", "#b490ca"}};
        const int n = stem.mid(4).toInt();
        return making.savePng(Artist::avatar(
            QString(), QJsonArray{QLatin1String(palettes[n][0]), QLatin1String(palettes[n][1])}, 200));
    }
    // stem.mid(1) drops the 'c'; the pattern has already limited what follows to one to nine
    // digits.
    const auto commentator = m_catalogue.commentator(stem.mid(1).toLongLong());
    return commentator
        && making.savePng(Artist::avatar(commentator->value(QStringLiteral("commentator_name")).toString(),
            commentator->value(QStringLiteral("colors")).toArray(), 240));
}

bool MediaLibrary::makeDisc(const Making &making)
{
    const auto track = making.id() ? m_catalogue.track(*making.id()) : std::nullopt;
    return track
        && making.savePng(
            Artist::disc(track->value(QStringLiteral("colors")).toArray(), 168, quint32(*making.id())));
}

bool MediaLibrary::makeMusic(const Making &making)
{
    const auto track = making.id() ? m_catalogue.track(*making.id()) : std::nullopt;
    return track && SoundMaker::music(*track, making.target, making.error);
}

bool MediaLibrary::makeVoiceSample(const Making &making)
{
    static const QRegularExpression pattern(QStringLiteral("^c(\\d{1,9})-s(\\d{1,2})$"));
    const auto m = pattern.match(making.stem);
    // With no match the tenths read 0, but the commentator is then missing anyway. Tenths from 5
    // to 30 give speeds 0.5 to 3.0, so "s12" is 1.2.
    const int tenths = m.captured(2).toInt();
    const auto commentator
        = m.hasMatch() ? m_catalogue.commentator(m.captured(1).toLongLong()) : std::nullopt;
    if (!commentator || tenths < 5 || tenths > 30)
        return false;
    const QString name = commentator->value(QStringLiteral("commentator_name")).toString();
    const QString line
        = QStringLiteral("大家好，我是%1。接下来由我为你讲述这个故事，希望你会喜欢。").arg(name);
    return SoundMaker::narration(*commentator, tenths / 10.0, line, making.target, making.error);
}

// A tutorial's cover (png) or its video (mp4); "demo" is the demonstration video's.
bool MediaLibrary::makeTutorial(const Making &making)
{
    const QString &stem = making.stem;
    const auto id = making.id();
    QString title;
    QString subtitle;
    QStringList slides;
    QJsonArray colors;
    int seconds = 0;
    // The demo has fixed slides and colours and lasts 12 seconds unless the catalogue says
    // otherwise; a tutorial defaults to 10.
    if (stem == QLatin1String("demo")) {
        const QJsonObject demo = m_catalogue.demoVideo();
        title = demo.value(QStringLiteral("title")).toString();
        subtitle = demo.value(QStringLiteral("subtitle")).toString();
        slides
            = QStringList{subtitle, QStringLiteral("画面"), QStringLiteral("配音"), QStringLiteral("音乐")};
        colors = QJsonArray{QStringLiteral("#ff395a"), QStringLiteral("#ff9d6b")};
        seconds = demo.value(QStringLiteral("duration")).toInt(12);
    } else if (const auto tutorial = id ? m_catalogue.tutorial(*id) : std::nullopt) {
        title = tutorial->value(QStringLiteral("title")).toString();
        subtitle = tutorial->value(QStringLiteral("description")).toString();
        slides = textList(tutorial->value(QStringLiteral("slides")).toArray());
        colors = tutorial->value(QStringLiteral("colors")).toArray();
        seconds = tutorial->value(QStringLiteral("duration")).toInt(10);
    } else {
        return false;
    }
    // A tutorial's title is on a bar along its card's bottom edge and beside it in the list:
    // its cover shows only the play mark.
    if (making.extension == QLatin1String("png") && stem == QLatin1String("demo"))
        return making.savePng(Artist::card(title, subtitle, colors, QSize(480, 270), QStringLiteral("play")));
    if (making.extension == QLatin1String("png"))
        return making.savePng(
            Artist::card(QString(), QString(), colors, QSize(480, 270), QStringLiteral("play")));
    // Ids map onto tracks 1 to 8: tutorial 10 uses track 3, and the demo, with no id, uses track
    // 2. A missing track passes an empty object.
    const auto track = m_catalogue.track(id.value_or(1) % 8 + 1);
    return VideoMaker::slideshow(
        title, slides, colors, seconds, track.value_or(QJsonObject()), making.target, making.error);
}

bool MediaLibrary::makeLiveCard(const Making &making)
{
    // A booked stream's card says so: the booking reply hands out "<id>-booked" instead.
    static const QLatin1String bookedSuffix("-booked");
    const bool booked = making.stem.endsWith(bookedSuffix);
    // "12-booked" gives live id 12 and a title ending in 已预约; "x-booked" gives no id and NotFound.
    const auto liveId = booked ? number(making.stem.chopped(bookedSuffix.size())) : making.id();
    const auto item = liveId ? m_catalogue.liveItem(*liveId) : std::nullopt;
    const QString title = item ? item->value(QStringLiteral("title")).toString() : QString();
    return item
        // As wide as the card that shows it (two to a row); its badge carries the start time.
        && making.savePng(Artist::card(booked ? title + QStringLiteral(" · 已预约") : title, QString(),
            item->value(QStringLiteral("colors")).toArray(), QSize(1024, 216), QStringLiteral("live")));
}

bool MediaLibrary::makeLayoutIcon(const Making &making)
{
    // A 90-pixel square icon whose glyph comes from the catalogue.
    const auto layout = making.id() ? m_catalogue.layout(*making.id()) : std::nullopt;
    return layout
        && making.savePng(
            Artist::card(QString(), QString(), layout->value(QStringLiteral("colors")).toArray(),
                QSize(90, 90), layout->value(QStringLiteral("glyph")).toString()));
}

bool MediaLibrary::makeTip(const Making &making)
{
    const QJsonObject tip = m_catalogue.tipSeed();
    const QJsonArray colors = tip.value(QStringLiteral("colors")).toArray();
    // The QR code encodes the service address with a slash at the end; it is also drawn onto the
    // long page.
    const QImage qr = Artist::qrCode((m_serviceAddress + QLatin1Char('/')).toUtf8(), 330);
    if (making.stem == QLatin1String("qrcode"))
        return making.savePng(qr);
    if (making.stem == QLatin1String("thumb"))
        return making.savePng(Artist::card(tip.value(QStringLiteral("title")).toString(),
            QStringLiteral("点我领取"), colors, QSize(124, 160), QStringLiteral("bulb")));
    if (making.stem == QLatin1String("long"))
        return making.savePng(Artist::longPage(tip.value(QStringLiteral("title")).toString(),
            tip.value(QStringLiteral("subtitle")).toString(),
            {QStringLiteral("每周更新爆款文案模板"), QStringLiteral("画风与配音搭配指南"),
                QStringLiteral("直播课回放与答疑")},
            colors, qr, 750));
    // Stems other than qrcode, thumb and long give NotFound.
    return false;
}

bool MediaLibrary::makeFrame(const Making &making)
{
    // Without a frame painter every frame is NotFound.
    if (!m_framePainter)
        return false;
    const QImage picture = m_framePainter(making.stem + QStringLiteral(".png"));
    // A null picture is declined without an error, which makes the request NotFound.
    return !picture.isNull() && making.savePng(picture);
}

bool MediaLibrary::makeQrCode(const Making &making)
{
    // Only for stems that m_qrExists accepts; the code encodes <address>/dev/qr/<stem>.
    return m_qrExists && m_qrExists(making.stem)
        && making.savePng(
            Artist::qrCode(QStringLiteral("%1/dev/qr/%2").arg(m_serviceAddress, making.stem).toUtf8(), 400));
}

#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SeedCatalogue;

// The files that replies point at, below <data>/media/<kind>/<name>. Each is made the first
// time someone asks for it and kept on disk; only that request waits for it, and two requests
// for the same file share one making. Requests from the network use fetchLater(): files are
// made on a few threads of the library's own (one per core), never on a request's.
class MediaLibrary
{
public:
    MediaLibrary(QString root, const SeedCatalogue &catalogue);

    // The service's own address, which the QR pictures lead to. It is set once the port is
    // known; a request's Host header never reaches a picture, because pictures are kept.
    void setServiceAddress(const QString &address) { m_serviceAddress = address; }
    // Used for the QR pictures, whose codes live in the sign-in simulation.
    void setQrCodeCheck(std::function<bool(const QString &qcode)> exists) { m_qrExists = std::move(exists); }
    // Shot pictures belong to the storyboard, which can paint one again by its file name (a
    // null image when the name is unknown).
    void setFramePainter(std::function<QImage(const QString &name)> paint)
    {
        m_framePainter = std::move(paint);
    }

    struct File
    {
        QString path;
        QByteArray contentType;
    };
    // Busy: it waited too long for its turn to be made.
    enum class Outcome { Ready, NotFound, Failed, Busy };
    using Done = std::function<void(Outcome, const File &)>;

    ~MediaLibrary();

    // Only names of the kinds below with their extension are looked up; nothing is created on
    // disk for any other name, nor for a name of a known kind that names nothing.
    Outcome fetch(const QString &kind, const QString &name, File *file);
    // As fetch(), but a file that must be made is made on the library's threads: `done` is
    // called once, at once when the file is there (or cannot be), else from one of them. One
    // making serves every request for the same file; a request that waits longer than
    // `maxWait` for its turn is answered Busy.
    void fetchLater(const QString &kind, const QString &name, Done done, int maxWaitMs = 60000);
    // Drops what waits to be made and waits for what is being made (its tools are stopped
    // with ChildProcess::stopAll()).
    void stopMaking();

    // Entries in the table of per-file locks; each belongs to a fetch in progress.
    qsizetype lockCount();

    // Narration samples are named after the voice and the speed in tenths.
    static QString voiceSampleName(qint64 commentatorId, int speedTenths);

    QString root() const { return m_root; }

private:
    // The file a name stands for; NotFound when it names no file of the kinds there are.
    Outcome resolve(const QString &kind, const QString &name, File *file, QString *stem, QString *extension);
    Outcome fetchLocked(const QString &kind, const QString &name, const QString &stem,
        const QString &extension, const QString &target);
    // Makes the file of a resolved name at `target`; false with *error empty when the name
    // names nothing, with *error set when making it went wrong.
    bool make(const QString &kind, const QString &stem, const QString &extension, const QString &target,
        QString *error);

    // One making: the name's parts, the file to write, and where to say what went wrong.
    struct Making
    {
        QString stem;
        QString extension;
        QString target;
        QString *error;
        std::optional<qint64> id() const; // the stem as a catalogue id
        bool savePng(const QImage &image) const;
    };
    using Maker = bool (MediaLibrary::*)(const Making &);
    // Each kind there is: its extensions and its maker (none for files only served here).
    struct Kind
    {
        QStringList extensions;
        Maker make = nullptr;
    };
    static const QHash<QString, Kind> &kinds();
    bool makeStyle(const Making &making);
    bool makeAvatar(const Making &making);
    bool makeDisc(const Making &making);
    bool makeMusic(const Making &making);
    bool makeVoiceSample(const Making &making);
    bool makeTutorial(const Making &making);
    bool makeLiveCard(const Making &making);
    bool makeLayoutIcon(const Making &making);
    bool makeTip(const Making &making);
    bool makeFrame(const Making &making);
    bool makeQrCode(const Making &making);

    QString m_root;
    QString m_serviceAddress = QStringLiteral("http://127.0.0.1");
    const SeedCatalogue &m_catalogue;
    std::function<bool(const QString &)> m_qrExists;
    std::function<QImage(const QString &)> m_framePainter;
    std::mutex m_locksMutex;
    QHash<QString, std::shared_ptr<std::mutex>> m_locks;
    // The requests waiting for each file being made, by its path.
    std::mutex m_waitingMutex;
    QHash<QString, QList<Done>> m_waiting;
    QThreadPool m_makers;
};

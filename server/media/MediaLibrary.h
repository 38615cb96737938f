#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class SeedCatalogue;

// The files that replies point at, below <data>/media/<kind>/<name>. Each is made the first
// time someone asks for it and kept on disk; only that request waits for it, and two requests
// for the same file share one making.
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
    enum class Outcome { Ready, NotFound, Failed };

    // Only names of the kinds below with their extension are looked up; nothing is created on
    // disk for any other name.
    Outcome fetch(const QString &kind, const QString &name, File *file);

    // Entries in the table of per-file locks; each belongs to a fetch in progress.
    qsizetype lockCount();

    // Narration samples are named after the voice and the speed in tenths.
    static QString voiceSampleName(qint64 commentatorId, int speedTenths);

    QString root() const { return m_root; }

private:
    Outcome fetchLocked(const QString &kind, const QString &name, const QString &stem,
        const QString &extension, const QString &target);
    bool make(const QString &kind, const QString &stem, const QString &extension, const QString &target,
        QString *error);

    QString m_root;
    QString m_serviceAddress = QStringLiteral("http://127.0.0.1");
    const SeedCatalogue &m_catalogue;
    std::function<bool(const QString &)> m_qrExists;
    std::function<QImage(const QString &)> m_framePainter;
    std::mutex m_locksMutex;
    QHash<QString, std::shared_ptr<std::mutex>> m_locks;
};

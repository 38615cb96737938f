#pragma once

#include "Scene.h"

#include <QImage>
#include <QJsonArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class SeedCatalogue;
class Store;

// A work's shots and each shot's candidate pictures, kept in the store; the pictures are
// painted into <media>/frame under names nobody can guess, because media is served without a
// session. The production line creates the shots with addFrames(); the refinement requests
// read and change them.
class Storyboard
{
public:
    // What a candidate picture is; sent as `set_type` "1"/"2" for the two kinds of repaint.
    enum Kind { Original = 0, FaceRepair = 1, SceneRepaint = 2 };
    static QString kindName(int kind);
    // 32 hex digits for a media file's name.
    static QString unguessableName();

    // `scale` shrinks every picture (and so the videos) for quick runs; 1 paints at the sizes
    // the catalogue names.
    Storyboard(Store &store, const SeedCatalogue &catalogue, QString mediaRoot, double scale = 1.0);

    // Appends one shot per text to the work, each with its first picture waiting to be painted
    // (paintCandidate). Returns the new shots' ids, or nothing when the work is unknown.
    std::optional<QList<qint64>> addFrames(qint64 workId, const QStringList &texts);
    bool hasFrames(qint64 workId);
    // Pictures still to be painted: a work's first pictures (workId > 0), or else every
    // repaint anyone asked for, oldest first.
    QList<qint64> unpaintedPictures(qint64 workId);
    // Paints the candidate's picture and marks it painted (a repaint also as new).
    bool paintCandidate(qint64 candidateId, QString *error);

    // The shots a video is made of: not deleted, in order, each with its chosen picture.
    struct Shot
    {
        QString text;
        QString picture; // path of the picture file
        bool painted = false;
    };
    QList<Shot> shots(qint64 workId);
    // The pictures' size for a catalogue size (scaled, even sides); empty when unknown.
    QSize pictureSize(qint64 sizeId) const;

    // The caller's own work or shot; nothing when it does not exist or belongs to someone else.
    std::optional<QVariantMap> ownWork(qint64 userId, qint64 workId);
    std::optional<QVariantMap> ownFrame(qint64 userId, qint64 frameId);
    // A candidate of that shot: id, kind, painting_status, is_new.
    std::optional<QVariantMap> candidate(qint64 frameId, qint64 candidateId);

    // The shots as the client reads them, in order, deleted ones included.
    QJsonArray frames(qint64 workId, const QString &base);
    QJsonArray candidates(qint64 frameId, const QString &base);
    int activeFrameCount(qint64 workId);

    bool setDeleted(qint64 frameId, bool deleted);
    bool markSeen(qint64 candidateId);
    // Makes the candidate the shot's picture; it counts as seen from then on.
    bool use(qint64 frameId, qint64 candidateId);
    bool setText(qint64 frameId, const QString &text);
    // Adds a candidate of the shot, to be painted from the source candidate; returns its id.
    std::optional<qint64> repaint(
        qint64 frameId, const QVariantMap &source, Kind kind, const QString &prompt);

    // At start-up: first pictures that a stop left marked as being painted, of works no longer
    // queued (so nothing would paint them), count as painted; their files are painted from
    // their rows when asked for, as any missing picture is. Returns how many.
    int settleInterruptedPictures();
    // Deletes picture files that no candidate names any more (after works or users went away).
    int removeUnusedPictures();
    // Deletes a work's video and cover ("/media/work/..." paths) once the work is gone.
    void removeWorkMedia(const QStringList &paths);
    // At start-up: videos and covers no work names (left by an interrupted production).
    int removeUnusedWorkMedia();
    // Paints a finished candidate's picture again from what its row holds (the same picture),
    // for a file that was removed from disk; a null image for a name no finished candidate has.
    QImage paintAgain(const QString &file);

private:
    // Paints from a row holding kind, seed, prompt, work_id, position, style_id and size_id.
    QImage paint(const QVariantMap &row) const;
    Scene sceneOf(const QVariantMap &row) const;
    bool save(const QImage &image, const QString &file, QString *error) const;
    QString pictureUrl(const QString &base, const QString &file) const;

    Store &m_store;
    const SeedCatalogue &m_catalogue;
    QString m_mediaRoot;
    QString m_pictureDir;
    double m_scale = 1.0;
};

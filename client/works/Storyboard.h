#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class Timer;

// The storyboard page of one work: its frames (loaded here, kept in AppModel.workFrames), the
// delete and restore of frames, and the options of the next assembly.
class Storyboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap work READ work WRITE setWork NOTIFY workChanged)
    // The page names its work by its id as decimal text; the record is taken from AppModel.works.
    Q_PROPERTY(QString workId READ workId WRITE setWorkId NOTIFY workChanged)
    Q_PROPERTY(bool withSubtitles READ withSubtitles WRITE setWithSubtitles NOTIFY optionsChanged)
    Q_PROPERTY(bool withDescription READ withDescription WRITE setWithDescription NOTIFY optionsChanged)
    Q_PROPERTY(QString musicId READ musicId WRITE setMusicId NOTIFY optionsChanged)
    Q_PROPERTY(bool withMusic READ withMusic NOTIFY optionsChanged)
    // Whether any frame is left for the assembly: "合成视频" reads white, else grey.
    Q_PROPERTY(bool anyFrameKept READ anyFrameKept NOTIFY framesChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    static constexpr int reloadDelayMs = 1000;

    explicit Storyboard(QObject *parent = nullptr);

    QVariantMap work() const { return m_work; }
    // Takes the work and its options: subtitles, description, music as on the work.
    void setWork(const QVariantMap &work);
    QString workId() const;
    void setWorkId(const QString &workId);
    bool withSubtitles() const { return m_withSubtitles; }
    void setWithSubtitles(bool value);
    bool withDescription() const { return m_withDescription; }
    void setWithDescription(bool value);
    QString musicId() const { return m_musicId; }
    void setMusicId(const QString &id);
    bool withMusic() const { return !m_musicId.isEmpty() && m_musicId != QLatin1String("0"); }
    bool anyFrameKept() const;
    bool refreshing() const { return m_refreshing; }

    // Loads the frames; from then on every FramesChanged loads them again at once. Replies for
    // the work of a storyboard opened earlier are dropped from now on.
    Q_INVOKABLE void open();
    Q_INVOKABLE void pullRefresh();
    // Rows name their frame by its detail_id as decimal text.
    Q_INVOKABLE void setFrameDeleted(const QString &detailId, bool deleted);
    // A row's thumbnail or "修改": the shot page, unless the frame is deleted.
    Q_INVOKABLE void openShot(const QString &detailId);
    Q_INVOKABLE void assemble();

signals:
    void workChanged();
    void optionsChanged();
    void framesChanged();
    void refreshingChanged();

private:
    QVariantMap m_work;
    bool m_withSubtitles = false;
    bool m_withDescription = false;
    QString m_musicId;
    bool m_listening = false;
    bool m_refreshing = false;
    Timer *m_pullTimer;
};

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
    bool withSubtitles() const { return m_withSubtitles; }
    void setWithSubtitles(bool value);
    bool withDescription() const { return m_withDescription; }
    void setWithDescription(bool value);
    QString musicId() const { return m_musicId; }
    void setMusicId(const QString &id);
    bool withMusic() const { return !m_musicId.isEmpty() && m_musicId != QLatin1String("0"); }
    bool anyFrameKept() const;
    bool refreshing() const { return m_refreshing; }

    // Loads the frames; from then on every FramesChanged loads them again at once.
    Q_INVOKABLE void open();
    Q_INVOKABLE void pullRefresh();
    Q_INVOKABLE void setFrameDeleted(const QVariantMap &frame, bool deleted);
    // A row's thumbnail or "修改": the shot page, unless the frame is deleted.
    Q_INVOKABLE void openShot(const QVariantMap &frame);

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

#pragma once

#include "MpvHandle.h"

#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>

// What the video pages and the audio preview share: one mpv core, driven from the GUI thread.
// Setters only ask mpv (asynchronously); the cached values change when mpv reports back
// through observed properties. mpv's events are drained on the GUI thread after its wakeup
// callback, and never after release().
class MpvCore : public QObject
{
    Q_OBJECT

public:
    enum class Output { Video, AudioOnly };

    explicit MpvCore(Output output, QObject *parent = nullptr);
    ~MpvCore() override;

    Output output() const { return m_output; }
    bool isValid() const { return m_handle != nullptr; }
    // For a render context; empty after release().
    std::shared_ptr<MpvHandle> handle() const { return m_handle; }

    // A video core loads its source only once a render context exists: mpv gives up the video
    // of a file that starts without one.
    void setOutputReady();
    // Stops the sound now and lets go of the core; nothing is reported afterwards.
    void release();

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);

    bool isReady() const { return m_ready; }
    bool isPaused() const { return m_paused; }
    bool isEof() const { return m_eof; }
    bool isPlaying() const { return m_ready && !m_paused && !m_eof; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    int videoWidth() const { return m_videoWidth; }
    int videoHeight() const { return m_videoHeight; }

    // Play after the end starts again from the beginning.
    void play();
    void pause();
    void togglePause();
    // Unloads the source.
    void stop();
    void seek(double seconds);
    void seekAndPlay(double seconds);
    void seekBy(double seconds);
    void setVolume(double volume);
    void setMuted(bool muted);

    // http, https and local files; mpv's other protocols (lavfi, edl, av, ...) are not
    // something a server-given address may reach.
    static bool isPlayableScheme(const QUrl &url);

signals:
    void sourceChanged();
    void readyChanged();
    void pausedChanged();
    void eofChanged();
    void playingChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void mutedChanged();
    void videoSizeChanged();
    // Playback of the current source has begun (once per source).
    void started();
    void endOfFile();
    void errorOccurred(const QString &message);

private:
    static void onWakeup(void *context);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handleProperty(quint64 id, const mpv_event_property &property);
    void load();
    void command(std::initializer_list<const char *> args);
    void setFlag(const char *name, bool value);
    void setText(const char *name, const QByteArray &value);
    void setDouble(const char *name, double value);
    void resetPlaybackState();
    void updatePlaying();
    void fail(const QString &message);

    const Output m_output;
    std::shared_ptr<MpvHandle> m_handle;
    std::atomic_bool m_wakeupQueued{false};
    bool m_outputReady = false;
    bool m_loadPending = false;
    qint64 m_entryId = -1;
    bool m_startedReported = false;
    bool m_seekedSinceEnd = false;

    QUrl m_source;
    bool m_ready = false;
    bool m_paused = false;
    bool m_eof = false;
    bool m_playing = false;
    double m_position = 0;
    double m_duration = 0;
    double m_volume = 100;
    bool m_muted = false;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
};

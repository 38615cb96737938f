#pragma once

#include "MpvCore.h"

#include <QPointer>
#include <QQuickItem>
#include <QSGRendererInterface>

#include <cstddef>

class MpvGlSurface;

// A video player item on libmpv. The video is drawn letter-boxed on black into the item: with
// mpv's OpenGL render API when the scene graph runs on OpenGL on a graphics processor, otherwise
// (no OpenGL, or OpenGL drawn by the processor such as llvmpipe) with its software renderer into
// an image shown as a texture, which costs far less than mpv's OpenGL renderer on a software
// rasterizer. QIRVO_VIDEO_RENDER=opengl or =software overrides the choice. Writing a property asks mpv;
// reading gives what mpv last reported. Everything is released with the item, and the sound stops at once.
class MpvPlayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool paused READ isPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool eof READ isEof NOTIFY eofChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY videoSizeChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY videoSizeChanged)
    // Width over height of the picture; 16:9 until the video says otherwise.
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY videoSizeChanged)
    // "opengl" or "software" once the scene graph has been seen; empty before.
    Q_PROPERTY(QString renderPath READ renderPath NOTIFY renderPathChanged)

public:
    explicit MpvPlayer(QQuickItem *parent = nullptr);
    ~MpvPlayer() override;

    QUrl source() const { return m_core.source(); }
    void setSource(const QUrl &source) { m_core.setSource(source); }
    bool isReady() const { return m_core.isReady(); }
    bool isPaused() const { return m_core.isPaused(); }
    bool isPlaying() const { return m_core.isPlaying(); }
    bool isEof() const { return m_core.isEof(); }
    double position() const { return m_core.position(); }
    double duration() const { return m_core.duration(); }
    qint64 positionMs() const { return qint64(m_core.position() * 1000); }
    qint64 durationMs() const { return qint64(m_core.duration() * 1000); }
    double volume() const { return m_core.volume(); }
    void setVolume(double volume) { m_core.setVolume(volume); }
    bool isMuted() const { return m_core.isMuted(); }
    void setMuted(bool muted) { m_core.setMuted(muted); }
    int videoWidth() const { return m_core.videoWidth(); }
    int videoHeight() const { return m_core.videoHeight(); }
    qreal aspectRatio() const;
    QString renderPath() const;

    Q_INVOKABLE void play() { m_core.play(); }
    Q_INVOKABLE void pause() { m_core.pause(); }
    Q_INVOKABLE void togglePause() { m_core.togglePause(); }
    Q_INVOKABLE void stop() { m_core.stop(); }
    Q_INVOKABLE void seek(double seconds) { m_core.seek(seconds); }
    Q_INVOKABLE void seekBy(double seconds) { m_core.seekBy(seconds); }
    // Seeks to `ms` cut to a whole millisecond, then plays (the compact page's slider).
    Q_INVOKABLE void seekAndPlayMs(double ms);
    // The desktop keys: space plays or pauses, left and right seek 5 s, up and down change the
    // volume by 5. True when the key was one of them.
    Q_INVOKABLE bool handleKey(int key);

    // "mm:ss", or "h:mm:ss" from an hour on.
    Q_INVOKABLE static QString formatTime(double seconds);

    // True for the GL_RENDERER text of an OpenGL drawn by the processor.
    static bool isSoftwareRasterizer(const QByteArray &glRenderer);
    // The GL_RENDERER text of the OpenGL that windows get here; empty without OpenGL.
    static QByteArray openGlRenderer();
    // Call before `window` is first shown; it replaces the window's graphics configuration.
    // Where the scene graph will run on an OpenGL drawn by the processor, the window goes
    // without depth and stencil buffers and its items are drawn back to front: the rasterizer
    // then fills a video frame in row by row instead of shading every pixel of it, which was
    // most of the cost of playing video there.
    // (Without a stencil buffer, an item that clips while rotated would not clip.)
    static void prepareWindow(QQuickWindow *window);

    static constexpr double seekStep = 5;
    static constexpr double volumeStep = 5;

signals:
    void sourceChanged();
    void readyChanged();
    void pausedChanged();
    void playingChanged();
    void eofChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void mutedChanged();
    void videoSizeChanged();
    void renderPathChanged();
    void endOfFile();
    void errorOccurred(const QString &message);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    enum class Path { Undecided, Software, OpenGL };

    void choosePath();
    void startSoftware();
    void startOpenGl();
    void renderSoftwareFrame(uchar *pixels, QSize size, std::size_t stride);

    MpvCore m_core;
    Path m_path = Path::Undecided;
    bool m_decisionQueued = false;
    QSGRendererInterface::GraphicsApi m_sceneApi = QSGRendererInterface::Unknown;
    QByteArray m_glRenderer;
    mpv_render_context *m_swContext = nullptr;
    QPointer<MpvGlSurface> m_glSurface;
};

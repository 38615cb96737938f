#include "MpvPlayer.h"

#include "MediaLogging.h"
#include "MpvGlSurface.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGSimpleTextureNode>
#include <QSGTextureMaterial>

#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace {

// mpv converts fastest into rows and a start aligned to 64 bytes; otherwise it may copy the
// whole frame once more.
constexpr std::size_t frameAlignment = 64;

struct AlignedDelete
{
    void operator()(uchar *pixels) const { ::operator delete[](pixels, std::align_val_t(frameAlignment)); }
};

// A frame as two triangles rather than QSGSimpleTextureNode's strip: llvmpipe takes a pair of
// triangles for an upright rectangle and fills it row by row, where it shades a strip pixel by
// pixel. Every pixel is drawn (the bars too) at the item's own pixel size, so nothing is
// filtered. The software scene graph draws only its own kinds of node, so it gets a
// QSGSimpleTextureNode instead.
class FrameQuad : public QSGGeometryNode
{
public:
    FrameQuad()
        : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 6)
    {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&m_geometry);
        m_opaqueMaterial.setFiltering(QSGTexture::Nearest);
        m_material.setFiltering(QSGTexture::Nearest);
        setOpaqueMaterial(&m_opaqueMaterial);
        setMaterial(&m_material);
    }

    void setTexture(QSGTexture *texture)
    {
        m_opaqueMaterial.setTexture(texture);
        m_material.setTexture(texture);
        markDirty(DirtyMaterial);
    }

    void setRect(const QRectF &rect)
    {
        if (rect == m_rect)
            return;
        m_rect = rect;
        // The texture is the whole frame (not a piece of an atlas): it spans 0 to 1.
        const auto corner = [&rect](float x, float y) {
            QSGGeometry::TexturedPoint2D point;
            point.set(float(rect.left() + x * rect.width()), float(rect.top() + y * rect.height()), x, y);
            return point;
        };
        // Top left, bottom left, top right; top right, bottom left, bottom right.
        QSGGeometry::TexturedPoint2D *v = m_geometry.vertexDataAsTexturedPoint2D();
        v[0] = corner(0, 0);
        v[1] = corner(0, 1);
        v[2] = corner(1, 0);
        v[3] = v[2];
        v[4] = v[1];
        v[5] = corner(1, 1);
        markDirty(DirtyGeometry);
    }

private:
    QSGGeometry m_geometry;
    QSGOpaqueTextureMaterial m_opaqueMaterial;
    QSGTextureMaterial m_material;
    QRectF m_rect;
};

// Shows the software renderer's frames, one texture per frame. mpv's pixels are opaque, so they
// are premultiplied already, and BGRA bytes are what both scene graphs take without converting:
// the software one's native ARGB32, and OpenGL's BGRA textures, which a software OpenGL fills in
// row by row in a window prepared for it (MpvPlayer::prepareWindow()). The node owns the pixels its
// texture is made from: the scene graph may read them while it renders, after the item has
// gone, and the node goes only later, on the scene graph's thread, its texture first.
class FrameNode : public QSGNode
{
public:
    explicit FrameNode(bool softwareSceneGraph)
    {
        if (softwareSceneGraph) {
            m_simple = new QSGSimpleTextureNode;
            m_simple->setFiltering(QSGTexture::Nearest);
            appendChildNode(m_simple);
        } else {
            m_quad = new FrameQuad;
            appendChildNode(m_quad);
        }
    }

    // Shows a frame of `size` when mpv has a new one (`newFrame`) or the size changed, which
    // makes a new buffer, black until `render(pixels, stride)` draws into it.
    template <typename Render> void update(QQuickWindow *window, QSize size, bool newFrame, Render &&render)
    {
        // The last texture reads the old pixels until a new one replaces it, below.
        std::unique_ptr<uchar[], AlignedDelete> previousPixels;
        if (m_frame.size() != size) {
            const std::size_t stride
                = (std::size_t(size.width()) * 4 + frameAlignment - 1) / frameAlignment * frameAlignment;
            const std::size_t bytes = stride * std::size_t(size.height());
            m_frame = QImage();
            previousPixels = std::move(m_pixels);
            m_pixels.reset(static_cast<uchar *>(::operator new[](bytes, std::align_val_t(frameAlignment))));
            m_frame = QImage(m_pixels.get(), size.width(), size.height(), qsizetype(stride),
                QImage::Format_ARGB32_Premultiplied);
            m_frame.fill(Qt::black);
        } else if (!newFrame) {
            return;
        }
        // Not m_frame.bits(): the last texture may still share the image, and writing through it
        // would detach it from these pixels.
        render(m_pixels.get(), std::size_t(m_frame.bytesPerLine()));
        m_texture.reset(window->createTextureFromImage(m_frame, QQuickWindow::TextureIsOpaque));
        if (m_simple)
            m_simple->setTexture(m_texture.get());
        else
            m_quad->setTexture(m_texture.get());
    }

    void setRect(const QRectF &rect)
    {
        if (m_simple)
            m_simple->setRect(rect);
        else
            m_quad->setRect(rect);
    }

private:
    // Children, deleted by QSGNode after the members below.
    QSGSimpleTextureNode *m_simple = nullptr;
    FrameQuad *m_quad = nullptr;
    // Declared in the order they depend on each other: destroyed texture first.
    std::unique_ptr<uchar[], AlignedDelete> m_pixels;
    QImage m_frame;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

MpvPlayer::MpvPlayer(QQuickItem *parent)
    : QQuickItem(parent)
    , m_core(MpvCore::Output::Video)
{
    setFlag(ItemHasContents, true);
    connect(&m_core, &MpvCore::sourceChanged, this, &MpvPlayer::sourceChanged);
    connect(&m_core, &MpvCore::readyChanged, this, &MpvPlayer::readyChanged);
    connect(&m_core, &MpvCore::pausedChanged, this, &MpvPlayer::pausedChanged);
    connect(&m_core, &MpvCore::playingChanged, this, &MpvPlayer::playingChanged);
    connect(&m_core, &MpvCore::eofChanged, this, &MpvPlayer::eofChanged);
    connect(&m_core, &MpvCore::positionChanged, this, &MpvPlayer::positionChanged);
    connect(&m_core, &MpvCore::durationChanged, this, &MpvPlayer::durationChanged);
    connect(&m_core, &MpvCore::volumeChanged, this, &MpvPlayer::volumeChanged);
    connect(&m_core, &MpvCore::mutedChanged, this, &MpvPlayer::mutedChanged);
    connect(&m_core, &MpvCore::videoSizeChanged, this, &MpvPlayer::videoSizeChanged);
    connect(&m_core, &MpvCore::endOfFile, this, &MpvPlayer::endOfFile);
    connect(&m_core, &MpvCore::errorOccurred, this, &MpvPlayer::errorOccurred);
}

MpvPlayer::~MpvPlayer()
{
    // The software context lives on this thread; mpv wants it gone before the core.
    if (m_swContext) {
        m_core.handle()->api().render_context_free(m_swContext);
        m_swContext = nullptr;
    }
    m_core.release();
}

qreal MpvPlayer::aspectRatio() const
{
    if (m_core.videoWidth() <= 0 || m_core.videoHeight() <= 0)
        return 16.0 / 9.0;
    return qreal(m_core.videoWidth()) / m_core.videoHeight();
}

QString MpvPlayer::renderPath() const
{
    switch (m_path) {
    case Path::Software:
        return QStringLiteral("software");
    case Path::OpenGL:
        return QStringLiteral("opengl");
    case Path::Undecided:
        break;
    }
    return {};
}

void MpvPlayer::seekAndPlayMs(double ms)
{
    if (std::isfinite(ms))
        m_core.seekAndPlay(std::trunc(ms) / 1000.0);
}

bool MpvPlayer::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        m_core.togglePause();
        return true;
    case Qt::Key_Left:
        m_core.seekBy(-seekStep);
        return true;
    case Qt::Key_Right:
        m_core.seekBy(seekStep);
        return true;
    case Qt::Key_Up:
        m_core.setVolume(m_core.volume() + volumeStep);
        return true;
    case Qt::Key_Down:
        m_core.setVolume(m_core.volume() - volumeStep);
        return true;
    default:
        return false;
    }
}

QString MpvPlayer::formatTime(double seconds)
{
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s));
    return QStringLiteral("%1:%2").arg(two(m), two(s));
}

void MpvPlayer::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window)
        update();
}

void MpvPlayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_glSurface)
        m_glSurface->setSize(newGeometry.size());
    update();
}

bool MpvPlayer::isSoftwareRasterizer(const QByteArray &glRenderer)
{
    // Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader, and what Windows offers
    // without a driver.
    static const char *const names[] = {"llvmpipe", "softpipe", "software rasterizer", "swrast",
        "swiftshader", "microsoft basic render driver", "gdi generic"};
    const QByteArray renderer = glRenderer.toLower();
    for (const char *name : names) {
        if (renderer.contains(name))
            return true;
    }
    return false;
}

QByteArray MpvPlayer::openGlRenderer()
{
    // No window's context may exist yet. The application's shared one (made with the
    // application where Qt::AA_ShareOpenGLContexts is set) or a new one draws on the same
    // renderer as the windows will.
    QOffscreenSurface surface;
    surface.create();
    std::optional<QOpenGLContext> made;
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    if (!context) {
        context = &made.emplace();
        if (!context->create())
            return {};
    }
    if (!context->makeCurrent(&surface))
        return {};
    const QByteArray renderer(reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER)));
    context->doneCurrent();
    return renderer;
}

void MpvPlayer::prepareWindow(QQuickWindow *window)
{
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    const QByteArray renderer = openGlRenderer();
    qCDebug(lcMedia) << "OpenGL renderer" << renderer;
    if (!isSoftwareRasterizer(renderer))
        return;
    QSurfaceFormat format = window->format();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    window->setFormat(format);
    // A new configuration rather than a changed copy of the window's (the default one here):
    // Qt 6.4 leaks the copy that a change to a shared configuration makes.
    QQuickGraphicsConfiguration configuration;
    configuration.setDepthBufferFor2D(false);
    window->setGraphicsConfiguration(configuration);
}

void MpvPlayer::choosePath()
{
    if (m_path != Path::Undecided || !m_core.isValid())
        return;
    const QByteArray chosen = qgetenv("QIRVO_VIDEO_RENDER");
    bool openGl = m_sceneApi == QSGRendererInterface::OpenGL && !isSoftwareRasterizer(m_glRenderer);
    if (chosen == "opengl" || chosen == "software")
        openGl = chosen == "opengl" && m_sceneApi == QSGRendererInterface::OpenGL;
    qCDebug(lcMedia) << "video render path" << (openGl ? "opengl" : "software") << "for" << m_glRenderer;
    if (openGl)
        startOpenGl();
    else
        startSoftware();
    emit renderPathChanged();
    update();
}

void MpvPlayer::startOpenGl()
{
    m_path = Path::OpenGL;
    m_glSurface = new MpvGlSurface(m_core.handle(), this);
    m_glSurface->setSize(size());
    connect(m_glSurface, &MpvGlSurface::outputReady, this, [this] { m_core.setOutputReady(); });
}

void MpvPlayer::startSoftware()
{
    m_path = Path::Software;
    const std::shared_ptr<MpvHandle> handle = m_core.handle();
    const MpvApi &api = handle->api();
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = api.render_context_create(&m_swContext, handle->get(), params);
    if (rc < 0) {
        qCWarning(lcMedia) << "mpv software render context failed:" << api.error_string(rc);
        m_swContext = nullptr;
        return;
    }
    // Called on mpv's threads; the context is freed before this item goes.
    api.render_context_set_update_callback(
        m_swContext,
        [](void *item) {
            auto *self = static_cast<MpvPlayer *>(item);
            QMetaObject::invokeMethod(
                self, [self] { self->update(); }, Qt::QueuedConnection);
        },
        this);
    m_core.setOutputReady();
}

void MpvPlayer::renderSoftwareFrame(uchar *pixels, QSize size, std::size_t stride)
{
    int surface[2] = {size.width(), size.height()};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, surface},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgra")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_core.handle()->api().render_context_render(m_swContext, params);
}

QSGNode *MpvPlayer::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (m_path == Path::Undecided && !m_decisionQueued && window()) {
        // Which graphics API the scene graph really runs on is known here, on its thread,
        // while the GUI thread waits; the item is set up from the GUI thread.
        m_decisionQueued = true;
        m_sceneApi = window()->rendererInterface()->graphicsApi();
        // The scene graph's context is current on its thread while it asks for this node.
        if (QOpenGLContext *context = QOpenGLContext::currentContext();
            context && m_sceneApi == QSGRendererInterface::OpenGL)
            m_glRenderer = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
        QMetaObject::invokeMethod(this, &MpvPlayer::choosePath, Qt::QueuedConnection);
    }
    const QSize pixels
        = (boundingRect().size() * (window() ? window()->effectiveDevicePixelRatio() : 1.0)).toSize();
    if (m_path != Path::Software || !m_swContext || pixels.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    auto *node = static_cast<FrameNode *>(oldNode);
    if (!node)
        node = new FrameNode(m_sceneApi == QSGRendererInterface::Software);
    const bool newFrame = m_core.handle()->api().render_context_update(m_swContext) & MPV_RENDER_UPDATE_FRAME;
    node->update(window(), pixels, newFrame,
        [&](uchar *target, std::size_t stride) { renderSoftwareFrame(target, pixels, stride); });
    node->setRect(boundingRect());
    return node;
}

/*
 * Draws an mpv core through its OpenGL render API into a Qt Quick framebuffer item. The item
 * creates a renderer on the scene graph's thread, and the renderer makes the mpv render context
 * the first time a framebuffer is requested, then draws into that framebuffer on each render. A
 * shared bridge passes mpv's frame notices and the context's creation back to the item as queued
 * calls. The item's destructor detaches the bridge, so notices that arrive later are dropped.
 */
#include "MpvGlSurface.h"

#include "MediaLogging.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <mutex>

// Carries notices from mpv's threads and the render thread to the item, as long as it exists.
class MpvGlBridge
{
public:
    explicit MpvGlBridge(MpvGlSurface *surface)
        : m_surface(surface)
    { }

    void detach()
    {
        // The lock makes detach() wait while a notice is being posted, so no notice is posted for
        // a surface that has already been cleared.
        std::lock_guard lock(m_mutex);
        m_surface = nullptr;
    }

    void frameReady()
    {
        std::lock_guard lock(m_mutex);
        if (m_surface)
            QMetaObject::invokeMethod(
                m_surface, [s = m_surface] { s->update(); }, Qt::QueuedConnection);
    }

    void contextReady()
    {
        std::lock_guard lock(m_mutex);
        if (m_surface)
            QMetaObject::invokeMethod(
                m_surface, [s = m_surface] { emit s->outputReady(); }, Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    MpvGlSurface *m_surface;
};

namespace {

// mpv looks up GL functions through whichever Qt context is current, and gets nullptr when none
// is.
void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

class GlRenderer : public QQuickFramebufferObject::Renderer
{
public:
    GlRenderer(std::shared_ptr<MpvHandle> handle, std::shared_ptr<MpvGlBridge> bridge)
        : m_handle(std::move(handle))
        , m_bridge(std::move(bridge))
    { }

    ~GlRenderer() override
    {
        // This runs before the members go, so the context is freed while m_handle still holds the
        // core and m_bridge still exists for its callback.
        if (m_context)
            m_handle->api().render_context_free(m_context);
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        // The scene graph's context is current here. After a failure no retry is made, and
        // render() then draws nothing into the returned framebuffer.
        if (!m_context && !m_failed)
            createContext();
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (!m_context)
            return;
        QOpenGLFramebufferObject *fbo = framebufferObject();
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        m_handle->api().render_context_render(m_context, params);
    }

private:
    void createContext()
    {
        mpv_opengl_init_params init{&procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const MpvApi &api = m_handle->api();
        const int rc = api.render_context_create(&m_context, m_handle->get(), params);
        if (rc < 0) {
            qCWarning(lcMedia) << "mpv OpenGL render context failed:" << api.error_string(rc);
            m_context = nullptr;
            m_failed = true;
            return;
        }
        // mpv may call this from its own threads. The bridge it points to lives at least as long
        // as the context.
        api.render_context_set_update_callback(
            m_context, [](void *bridge) { static_cast<MpvGlBridge *>(bridge)->frameReady(); },
            m_bridge.get());
        m_bridge->contextReady();
    }

    std::shared_ptr<MpvHandle> m_handle;
    std::shared_ptr<MpvGlBridge> m_bridge;
    mpv_render_context *m_context = nullptr;
    bool m_failed = false;
};

} // namespace

MpvGlSurface::MpvGlSurface(std::shared_ptr<MpvHandle> handle, QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_handle(std::move(handle))
    , m_bridge(std::make_shared<MpvGlBridge>(this))
{ }

MpvGlSurface::~MpvGlSurface()
{
    m_bridge->detach();
}

QQuickFramebufferObject::Renderer *MpvGlSurface::createRenderer() const
{
    // Each renderer takes its own shares of the core and the bridge, so it can outlive the item on
    // the scene graph's thread.
    return new GlRenderer(m_handle, m_bridge);
}

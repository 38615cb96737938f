#pragma once

#include "MpvHandle.h"

#include <QQuickFramebufferObject>

#include <memory>

class MpvGlBridge;

// mpv's OpenGL render API drawing into the item's framebuffer. The renderer, on the scene
// graph's thread, owns the render context and a share of the core, and frees the context
// before letting go of the core.
class MpvGlSurface : public QQuickFramebufferObject
{
    Q_OBJECT

public:
    MpvGlSurface(std::shared_ptr<MpvHandle> handle, QQuickItem *parent);
    ~MpvGlSurface() override;

    Renderer *createRenderer() const override;

signals:
    // The render context exists: the core may load video now.
    void outputReady();

private:
    std::shared_ptr<MpvHandle> m_handle;
    std::shared_ptr<MpvGlBridge> m_bridge;
};

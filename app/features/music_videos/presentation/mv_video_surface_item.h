#pragma once
// MvVideoSurfaceItem: draws a music video's picture inside the Qt Quick
// scene, with no window of its own.
//
//   MvVideoSurfaceItem { anchors.fill: parent; controller: page.videoController }
//
// With the OpenGL scene graph the engine renders through libmpv's OpenGL
// render API into a framebuffer object of the item's own, on the scene
// graph's render thread and context, before each frame of the window is
// drawn. With the software scene graph (the offscreen platform)
// it renders through libmpv's software render API into an image. Other
// graphics APIs draw nothing.
//
// The engine asks for a new frame from its own threads; that request reaches
// the item as a queued update() while the item lives. The render context is
// freed on the render thread before the engine may end: when the controller
// is released (at the next frame) or when the item goes.

#include "features/music_videos/application/moravine_video_player_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class MvVideoSurface;

namespace mv_render {
struct ItemLink;
}

class MvVideoSurfaceItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(moravine::MoravineVideoPlayerController *controller READ controller WRITE setController NOTIFY
                   controllerChanged)
public:
    explicit MvVideoSurfaceItem(QQuickItem *parent = nullptr);
    ~MvVideoSurfaceItem() override;

    MoravineVideoPlayerController *controller() const { return _controller; }
    void setController(MoravineVideoPlayerController *controller);

    // UI thread, and the render thread while the UI thread waits (sync).
    std::shared_ptr<MvVideoSurface> surface() const { return _surface; }
    const std::shared_ptr<mv_render::ItemLink> &link() const { return _link; }

signals:
    void controllerChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

private:
    void _surfaceFromController();

    QPointer<MoravineVideoPlayerController> _controller;
    std::shared_ptr<MvVideoSurface> _surface;
    std::shared_ptr<mv_render::ItemLink> _link;
};

}  // namespace moravine

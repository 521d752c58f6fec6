#pragma once
// MvVideoSurfaceItem: draws a music video's picture inside the Qt Quick
// scene, with no window of its own.
//
//   MvVideoSurfaceItem { anchors.fill: parent; controller: page.videoController }
//
// With the OpenGL scene graph the engine renders through libmpv's OpenGL
// render API on the scene graph's render thread and context: straight into
// the window's frame while the item covers the whole window, fully opaque
// (as on the music-video page), else into a framebuffer object of the
// item's own, drawn as a texture. With the software scene graph it renders
// through libmpv's software render API into an image. Either way the
// engine's picture is drawn again only when it has a new one (or the
// window's frame needs it). Other graphics APIs draw nothing.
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
    // The engine has a new picture for the item (on the GUI thread, just
    // before the item asks for the frame that draws it).
    void pictureArrived();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

private:
    void _surfaceFromController();
    // The item fills the window, unmoved, unscaled and fully opaque.
    bool coversWindowOpaquely() const;

    QPointer<MoravineVideoPlayerController> _controller;
    std::shared_ptr<MvVideoSurface> _surface;
    std::shared_ptr<mv_render::ItemLink> _link;
};

}  // namespace moravine

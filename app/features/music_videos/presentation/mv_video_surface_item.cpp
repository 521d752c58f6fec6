#include "features/music_videos/presentation/mv_video_surface_item.h"

#include "core/diagnostics/diag_log.h"
#include "core/media/media_engine.h"
#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/music_videos/application/mv_video_surface.h"
#include "features/music_videos/data/mpv_video_player.h"

#include <QImage>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace moravine {

namespace mv_render {

// Lets the engine's threads ask the item for a new frame while it lives.
struct ItemLink {
    QMutex mutex;
    MvVideoSurfaceItem *item = nullptr;

    void requestUpdate() {
        QMutexLocker lock(&mutex);
        if (!item) return;
        // Queued to the item: Qt drops the call when the item goes first.
        MvVideoSurfaceItem *target = item;
        QMetaObject::invokeMethod(
            target,
            [target] {
                emit target->pictureArrived();
                target->update();
            },
            Qt::QueuedConnection);
    }
};

}  // namespace mv_render

namespace {

const QString kMvVideoSurfaceItemModule = QStringLiteral("mv");

void onEngineUpdate(void *context) { static_cast<mv_render::ItemLink *>(context)->requestUpdate(); }

void *glProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// Draws the engine's picture into the framebuffer `fbo` of `size` pixels,
// first row at the top when `flipY`, without waiting for the frame's time;
// the engine's answer (negative on failure).
int renderIntoFramebuffer(const LibmpvRenderApi &api, mpv_render_context *engine, int fbo, QSize size, bool flipY) {
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flip = flipY ? 1 : 0;
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return api.render(engine, params);
}

// One render context of the engine, on the render thread. Holds the engine
// core until the context is freed.
class RenderContext {
public:
    ~RenderContext() { free(); }

    // Frees the context when the item's surface changed or was released.
    void sync(const std::shared_ptr<MvVideoSurface> &surface, const std::shared_ptr<mv_render::ItemLink> &link) {
        _link = link;
        if (surface == _surface && (!_surface || !_surface->isDetached())) return;
        free();
        _surface = surface;
    }

    // A context for the current surface, made when needed; null when there
    // is none to draw (no surface, released, or the engine refused).
    mpv_render_context *ensure(bool openGl) {
        if (_context) return _context;
        if (!_surface || _failed) return nullptr;
        std::shared_ptr<MpvVideoCore> core = _surface->core();
        if (!core) return nullptr;
        const LibmpvRenderApi *api = nullptr;
        try {
            api = &MediaEngine::libmpvRender();
        } catch (const std::exception &error) {
            _failed = true;
            DiagLog::warn(kMvVideoSurfaceItemModule, QStringLiteral("render_unavailable"), {}, error);
            return nullptr;
        }
        mpv_opengl_init_params glInit{&glProcAddress, nullptr};
        int advanced = 0;
        char glType[] = MPV_RENDER_API_TYPE_OPENGL;
        char swType[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, openGl ? glType : swType},
            {openGl ? MPV_RENDER_PARAM_OPENGL_INIT_PARAMS : MPV_RENDER_PARAM_INVALID, openGl ? &glInit : nullptr},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (!openGl) {
            params[1] = {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced};
            params[2] = {MPV_RENDER_PARAM_INVALID, nullptr};
        }
        mpv_render_context *context = nullptr;
        const int rc = api->create(&context, core->handle(), params);
        if (rc < 0 || !context) {
            _failed = true;
            DiagLog::warn(kMvVideoSurfaceItemModule, QStringLiteral("render_context_failed"),
                          {{QStringLiteral("api"), openGl ? QStringLiteral("opengl") : QStringLiteral("sw")},
                           {QStringLiteral("error_code"), rc}});
            return nullptr;
        }
        _api = api;
        _core = std::move(core);
        _context = context;
        ++_made;
        if (_link) _api->setUpdateCallback(_context, &onEngineUpdate, _link.get());
        _surface->contextCreated();
        return _context;
    }

    // Without the OpenGL context the render context cannot be freed safely:
    // it and its engine are left as they are (the engine was stopped).
    void abandon() {
        if (_context) new std::shared_ptr<MpvVideoCore>(std::move(_core));
        _context = nullptr;
        _core.reset();
    }

    const LibmpvRenderApi &api() const { return *_api; }
    MvVideoSurface *surface() const { return _surface.get(); }
    // Counts the render contexts made: a new one has drawn nothing yet.
    quint64 made() const { return _made; }

    void free() {
        if (_context) {
            _api->setUpdateCallback(_context, nullptr, nullptr);
            _api->free(_context);
            _context = nullptr;
            if (_surface) _surface->contextFreed();
        }
        // The engine may end here, now that its context is gone.
        _core.reset();
        _failed = false;
    }

private:
    std::shared_ptr<MvVideoSurface> _surface;
    std::shared_ptr<mv_render::ItemLink> _link;
    std::shared_ptr<MpvVideoCore> _core;
    const LibmpvRenderApi *_api = nullptr;
    mpv_render_context *_context = nullptr;
    quint64 _made = 0;
    bool _failed = false;
};

class GlVideoNode;

// Draws the engine's picture straight into the frame the scene graph is
// drawing, at the item's place among the other items.
class DirectVideoNode : public QSGRenderNode {
public:
    explicit DirectVideoNode(GlVideoNode *owner) : _owner(owner) {}
    void render(const RenderState *state) override;
    StateFlags changedStates() const override {
        return DepthState | StencilState | ScissorState | ColorState | BlendState | CullState | ViewportState |
               RenderTargetState;
    }
    RenderingFlags flags() const override { return BoundedRectRendering | OpaqueRendering; }
    QRectF rect() const override { return bounds; }
    QRectF bounds;

private:
    GlVideoNode *_owner;
};

// The OpenGL scene graph's node. When the item covers the whole window,
// fully opaque, the engine draws straight into the window's frame (a child
// render node; nothing else is drawn for the item). Otherwise it draws into
// a framebuffer object of the item's own before each frame of the window,
// shown as a texture (only when the engine has a new picture). Everything
// here runs on the render thread with the scene graph's OpenGL context
// current (sync, the window's beforeRendering, the render node's drawing,
// node clean-up).
class GlVideoNode : public QSGNode {
public:
    explicit GlVideoNode(QQuickWindow *window) : _window(window) {
        _connection = QObject::connect(window, &QQuickWindow::beforeRendering, [this] { render(); });
    }
    ~GlVideoNode() override {
        QObject::disconnect(_connection);
        if (!QOpenGLContext::currentContext()) {
            context.abandon();
            return;
        }
        context.free();
        releaseTarget();
    }

    RenderContext context;

    // Sync: the target follows the item's size; `direct` picks the way of
    // drawing.
    void prepare(const QSize &size, const QRectF &rect, bool direct) {
        if (direct) {
            if (!_direct) {
                _direct = new DirectVideoNode(this);
                appendChildNode(_direct);
            }
            _direct->bounds = rect;
            _direct->markDirty(QSGNode::DirtyMaterial);
            if (_picture) {
                removeChildNode(_picture);
                delete _picture;
                _picture = nullptr;
                releaseTarget();
                _size = QSize();
            }
            _pending = false;
            return;
        }
        if (_direct) {
            removeChildNode(_direct);
            delete _direct;
            _direct = nullptr;
        }
        if (!_picture) {
            _picture = new QSGSimpleTextureNode();
            _picture->setOwnsTexture(true);
            _picture->setFiltering(QSGTexture::Linear);
            appendChildNode(_picture);
        }
        if (size != _size) {
            releaseTarget();
            _size = size;
            if (!size.isEmpty() && QOpenGLContext::currentContext()) {
                QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
                gl->glGenTextures(1, &_texture);
                gl->glBindTexture(GL_TEXTURE_2D, _texture);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 nullptr);
                gl->glBindTexture(GL_TEXTURE_2D, 0);
                gl->glGenFramebuffers(1, &_framebuffer);
                gl->glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
                gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
                gl->glClearColor(0, 0, 0, 1);
                gl->glClear(GL_COLOR_BUFFER_BIT);
                gl->glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
                _blank = true;
                _picture->setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(
                    _texture, _window, size, QQuickWindow::TextureIsOpaque));
            }
        }
        _picture->setRect(rect);
        _pending = true;
    }

    // The render node's drawing, into the frame's target with the scene
    // graph's commands already suspended.
    void renderDirect() {
        QOpenGLContext *current = QOpenGLContext::currentContext();
        if (!current) return;
        QOpenGLFunctions *gl = current->functions();
        GLint bound = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        const bool windowFrame = GLuint(bound) == current->defaultFramebufferObject();
        // The window's frame, or (inside a layer) a target of the item's
        // size: the item covers the whole window either way.
        const qreal ratio = _window->effectiveDevicePixelRatio();
        const QSize target = windowFrame ? (QSizeF(_window->size()) * ratio).toSize()
                                         : (_direct ? (_direct->bounds.size() * ratio).toSize() : QSize());
        mpv_render_context *engine = target.isEmpty() ? nullptr : context.ensure(true);
        if (!engine) {
            gl->glDisable(GL_SCISSOR_TEST);
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const quint64 request = context.surface()->pendingRequest();
        // The frame is drawn anew: the picture is drawn whether new or not.
        context.api().update(engine);
        // The window's own framebuffer has its first row at the bottom.
        if (renderIntoFramebuffer(context.api(), engine, int(bound), target, windowFrame) >= 0)
            context.surface()->frameDrawn(request);
    }

private:
    void render() {
        if (!_pending || !_framebuffer || !_picture) return;
        _pending = false;
        mpv_render_context *engine = context.ensure(true);
        _window->beginExternalCommands();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        const auto endWithoutChange = [this] { _window->endExternalCommands(); };
        if (engine) {
            const quint64 request = context.surface()->pendingRequest();
            // The engine's picture is drawn again only when it has a new
            // one, or when the target is new (then the last one is drawn
            // into it): otherwise the texture still holds it.
            const bool newFrame = context.api().update(engine) & MPV_RENDER_UPDATE_FRAME;
            if (!newFrame && !_blank && _drawnBy == context.made()) return endWithoutChange();
            // Drawn the OpenGL way (first row at the bottom), as the scene
            // graph expects of an OpenGL texture.
            if (renderIntoFramebuffer(context.api(), engine, int(_framebuffer), _size, false) >= 0) {
                _blank = false;
                _drawnBy = context.made();
                context.surface()->frameDrawn(request);
            }
        } else {
            if (_blank) return endWithoutChange();
            gl->glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            _blank = true;
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
        _window->endExternalCommands();
        if (_picture) _picture->markDirty(QSGNode::DirtyMaterial);
    }

    // The texture node keeps its wrapper of the old texture until the next
    // one replaces it (it deletes the wrapper then, or when it goes).
    void releaseTarget() {
        if (!QOpenGLContext::currentContext()) return;
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        if (_framebuffer) gl->glDeleteFramebuffers(1, &_framebuffer);
        if (_texture) gl->glDeleteTextures(1, &_texture);
        _framebuffer = 0;
        _texture = 0;
    }

    QQuickWindow *_window;
    QMetaObject::Connection _connection;
    DirectVideoNode *_direct = nullptr;
    QSGSimpleTextureNode *_picture = nullptr;
    GLuint _framebuffer = 0;
    GLuint _texture = 0;
    QSize _size;
    bool _pending = false;
    // The target holds no picture of the engine (new, or cleared black).
    bool _blank = true;
    // The render context whose picture the target holds (see made()).
    quint64 _drawnBy = 0;
};

void DirectVideoNode::render(const RenderState *) { _owner->renderDirect(); }

// The engine's software renderer leaves the fourth byte of each pixel
// undefined; an RGB32 image needs it at 0xff.
void makeOpaque(QImage &image) {
    for (int y = 0; y < image.height(); ++y) {
        auto *pixel = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0, width = image.width(); x < width; ++x) pixel[x] |= 0xff000000u;
    }
}

// The software scene graph's node: the engine's software renderer draws
// into an image shown by an image node.
class SoftwareVideoNode : public QSGNode {
public:
    RenderContext context;
    QSGImageNode *image = nullptr;
    // The engine draws into one while the texture shows the other.
    QImage frames[2];
    int shown = 0;
    // The images hold no picture of the engine (new, or cleared black).
    bool blank = true;
    // The render context whose picture the image holds (see made()).
    quint64 drawnBy = 0;
};

}  // namespace

MvVideoSurfaceItem::MvVideoSurfaceItem(QQuickItem *parent)
    : QQuickItem(parent), _link(std::make_shared<mv_render::ItemLink>()) {
    _link->item = this;
    setFlag(ItemHasContents, true);
    // The way of drawing depends on the opacity and on the place.
    connect(this, &QQuickItem::opacityChanged, this, [this] { update(); });
    connect(this, &QQuickItem::xChanged, this, [this] { update(); });
    connect(this, &QQuickItem::yChanged, this, [this] { update(); });
}

MvVideoSurfaceItem::~MvVideoSurfaceItem() {
    QMutexLocker lock(&_link->mutex);
    _link->item = nullptr;
}

void MvVideoSurfaceItem::setController(MoravineVideoPlayerController *controller) {
    if (controller == _controller) return;
    if (_controller) disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (_controller) {
        connect(_controller, &MoravineVideoPlayerController::released, this, [this] { update(); });
        connect(_controller, &QObject::destroyed, this, [this] { update(); });
    }
    _surfaceFromController();
    emit controllerChanged();
    update();
}

bool MvVideoSurfaceItem::coversWindowOpaquely() const {
    QQuickWindow *win = window();
    if (!win) return false;
    for (const QQuickItem *item = this; item; item = item->parentItem())
        if (item->opacity() < 1.0 || !item->isVisible()) return false;
    const QRectF onScreen = mapRectToScene(boundingRect());
    const QRectF whole(QPointF(0, 0), QSizeF(win->size()));
    const auto near = [](qreal a, qreal b) { return qAbs(a - b) < 0.5; };
    return near(onScreen.left(), whole.left()) && near(onScreen.top(), whole.top()) &&
           near(onScreen.width(), whole.width()) && near(onScreen.height(), whole.height()) &&
           near(onScreen.width(), width()) && near(onScreen.height(), height());
}

void MvVideoSurfaceItem::_surfaceFromController() { _surface = _controller ? _controller->videoSurface() : nullptr; }

QSGNode *MvVideoSurfaceItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *) {
    QQuickWindow *win = window();
    if (!win) return node;
    const QSGRendererInterface::GraphicsApi graphicsApi = win->rendererInterface()->graphicsApi();
    if (graphicsApi == QSGRendererInterface::OpenGL) {
        const QSize size = (boundingRect().size() * win->effectiveDevicePixelRatio()).toSize();
        if (size.isEmpty()) {
            delete node;
            return nullptr;
        }
        auto *video = static_cast<GlVideoNode *>(node);
        if (!video) video = new GlVideoNode(win);
        video->context.sync(_surface, _link);
        video->prepare(size, boundingRect(), coversWindowOpaquely());
        return video;
    }
    if (graphicsApi != QSGRendererInterface::Software) {
        delete node;
        return nullptr;
    }

    auto *video = static_cast<SoftwareVideoNode *>(node);
    if (!video) {
        video = new SoftwareVideoNode();
        video->image = win->createImageNode();
        video->image->setOwnsTexture(true);
        video->appendChildNode(video->image);
    }
    video->context.sync(_surface, _link);
    const QSize size = (boundingRect().size() * win->effectiveDevicePixelRatio()).toSize();
    if (size.isEmpty()) return video;
    bool changed = false;
    if (video->frames[0].size() != size) {
        for (QImage &frame : video->frames) {
            frame = QImage(size, QImage::Format_RGB32);
            frame.fill(Qt::black);
        }
        video->blank = true;
        changed = true;
    }
    if (mpv_render_context *context = video->context.ensure(false)) {
        const quint64 request = video->context.surface()->pendingRequest();
        // Drawn only when the engine has a new picture, or the images or the
        // render context are new; otherwise the texture still shows it.
        const bool newFrame = video->context.api().update(context) & MPV_RENDER_UPDATE_FRAME;
        if (newFrame || video->blank || video->drawnBy != video->context.made()) {
            // Into the image the shown texture does not share, so that
            // neither the drawing nor the texture copies it.
            QImage &frame = video->frames[1 - video->shown];
            int dimensions[2] = {size.width(), size.height()};
            size_t stride = size_t(frame.bytesPerLine());
            char format[] = "bgr0";
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                         {MPV_RENDER_PARAM_SW_FORMAT, format},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            if (video->context.api().render(context, params) >= 0) {
                makeOpaque(frame);
                video->shown = 1 - video->shown;
                video->blank = false;
                video->drawnBy = video->context.made();
                video->context.surface()->frameDrawn(request);
                changed = true;
            }
        }
    } else if (!video->blank) {
        video->frames[video->shown].fill(Qt::black);
        video->blank = true;
        changed = true;
    }
    if (changed || !video->image->texture())
        video->image->setTexture(win->createTextureFromImage(video->frames[video->shown]));
    video->image->setRect(boundingRect());
    return video;
}

}  // namespace moravine

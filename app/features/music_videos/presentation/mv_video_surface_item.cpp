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
        QMetaObject::invokeMethod(target, [target] { target->update(); }, Qt::QueuedConnection);
    }
};

}  // namespace mv_render

namespace {

const QString kModule = QStringLiteral("mv");

void onEngineUpdate(void *context) { static_cast<mv_render::ItemLink *>(context)->requestUpdate(); }

void *glProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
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
            DiagLog::warn(kModule, QStringLiteral("render_unavailable"), {}, error);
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
            DiagLog::warn(kModule, QStringLiteral("render_context_failed"),
                          {{QStringLiteral("api"), openGl ? QStringLiteral("opengl") : QStringLiteral("sw")},
                           {QStringLiteral("error_code"), rc}});
            return nullptr;
        }
        _api = api;
        _core = std::move(core);
        _context = context;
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
    bool _failed = false;
};

// The OpenGL scene graph's node: a framebuffer object of its own that the
// engine draws into before each frame of the window, shown as a texture.
// Everything here runs on the render thread with the scene graph's OpenGL
// context current (sync, the window's beforeRendering, node clean-up).
class GlVideoNode : public QSGSimpleTextureNode {
public:
    explicit GlVideoNode(QQuickWindow *window) : _window(window) {
        _connection = QObject::connect(window, &QQuickWindow::beforeRendering, [this] { render(); });
        setOwnsTexture(true);
        setFiltering(QSGTexture::Linear);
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

    // Sync: the target follows the item's size.
    void prepare(const QSize &size, const QRectF &rect) {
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
                setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(_texture, _window, size,
                                                                          QQuickWindow::TextureIsOpaque));
            }
        }
        setRect(rect);
        _pending = true;
    }

private:
    void render() {
        if (!_pending || !_framebuffer) return;
        _pending = false;
        mpv_render_context *engine = context.ensure(true);
        _window->beginExternalCommands();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        if (engine) {
            mpv_opengl_fbo target{int(_framebuffer), _size.width(), _size.height(), 0};
            // Drawn the OpenGL way (first row at the bottom), as the scene
            // graph expects of an OpenGL texture.
            int flip = 0;
            int block = 0;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                         {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                         {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            const quint64 request = context.surface()->pendingRequest();
            context.api().update(engine);
            if (context.api().render(engine, params) >= 0) context.surface()->frameDrawn(request);
        } else {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
        _window->endExternalCommands();
        markDirty(QSGNode::DirtyMaterial);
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
    GLuint _framebuffer = 0;
    GLuint _texture = 0;
    QSize _size;
    bool _pending = false;
};

// The software scene graph's node: the engine's software renderer draws
// into an image shown by an image node.
class SoftwareVideoNode : public QSGNode {
public:
    RenderContext context;
    QSGImageNode *image = nullptr;
    QImage frame;
};

}  // namespace

MvVideoSurfaceItem::MvVideoSurfaceItem(QQuickItem *parent)
    : QQuickItem(parent), _link(std::make_shared<mv_render::ItemLink>()) {
    _link->item = this;
    setFlag(ItemHasContents, true);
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
        video->prepare(size, boundingRect());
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
    if (video->frame.size() != size) {
        video->frame = QImage(size, QImage::Format_RGBX8888);
        video->frame.fill(Qt::black);
    }
    if (mpv_render_context *context = video->context.ensure(false)) {
        int dimensions[2] = {size.width(), size.height()};
        size_t stride = size_t(video->frame.bytesPerLine());
        char format[] = "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, video->frame.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const quint64 request = video->context.surface()->pendingRequest();
        video->context.api().update(context);
        if (video->context.api().render(context, params) >= 0) video->context.surface()->frameDrawn(request);
    } else {
        video->frame.fill(Qt::black);
    }
    video->image->setTexture(win->createTextureFromImage(video->frame));
    video->image->setRect(boundingRect());
    return video;
}

}  // namespace moravine

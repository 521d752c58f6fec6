/*
 * Carries the engine core to the render thread and events back to the listener's thread. One mutex
 * guards the core, the listener and the request numbers, while the atomics let a frame check its
 * state without locking. A first-frame request is numbered here, picked up when drawing begins and
 * handed back to frameDrawn, which reports it through post.
 */
#include "features/music_videos/application/mv_video_surface.h"

#include "features/music_videos/data/mpv_video_player.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace moravine {

MvVideoSurface::MvVideoSurface(std::shared_ptr<MpvVideoCore> core) : _core(std::move(core)) {}

void MvVideoSurface::setListener(QObject *context, Listener listener) {
    QMutexLocker lock(&_mutex);
    _context = context;
    _listener = std::make_shared<Listener>(std::move(listener));
}

quint64 MvVideoSurface::requestFirstFrame() {
    QMutexLocker lock(&_mutex);
    // Counting starts at 1, which leaves 0 to mean no request.
    _request.store(++_nextRequest);
    return _nextRequest;
}

void MvVideoSurface::detach() {
    QMutexLocker lock(&_mutex);
    _detached = true;
    _core.reset();
    _context = nullptr;
    _listener.reset();
    _request.store(0);
}

std::shared_ptr<MpvVideoCore> MvVideoSurface::core() const {
    QMutexLocker lock(&_mutex);
    return _core;
}

bool MvVideoSurface::isDetached() const {
    QMutexLocker lock(&_mutex);
    return _detached;
}

void MvVideoSurface::post(std::function<void(const Listener &)> call) {
    // Under the lock: the listener's owner detaches (under the same lock)
    // before it goes, and Qt drops calls queued for an object it deleted.
    QMutexLocker lock(&_mutex);
    if (!_context || !_listener) return;
    // The queued call shares ownership of the listener, so replacing it meanwhile cannot destroy
    // functions about to run.
    QMetaObject::invokeMethod(
        _context, [listener = _listener, call = std::move(call)] { call(*listener); }, Qt::QueuedConnection);
}

void MvVideoSurface::contextCreated() {
    _hasContext.store(true);
    post([](const Listener &listener) {
        if (listener.contextReady) listener.contextReady();
    });
}

void MvVideoSurface::contextFreed() {
    _hasContext.store(false);
    post([](const Listener &listener) {
        if (listener.contextLost) listener.contextLost();
    });
}

void MvVideoSurface::frameDrawn(quint64 request) {
    if (request == 0) return;
    {
        QMutexLocker lock(&_mutex);
        // With request 2 pending, a frame begun under 1 is ignored; the first frame for 2 is
        // reported, later ones are not.
        if (request != _request.load() || request == _answered) return;
        _answered = request;
    }
    // The lock must be gone by now: post takes the same non-recursive mutex and would deadlock.
    post([request](const Listener &listener) {
        if (listener.frameDrawn) listener.frameDrawn(request);
    });
}

}  // namespace moravine

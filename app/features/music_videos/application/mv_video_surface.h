#pragma once
// MvVideoSurface: what the video player hands to the item that draws its
// picture, shared between the UI thread (the player controller) and the
// scene graph's render thread (the item's renderer).
//
// The renderer takes the engine core from here to create its render context
// and keeps the core alive until it has freed that context (libmpv requires
// the context to go first). It reports back, through queued calls to the
// listener on the UI thread: that its context exists (only then may a video
// be loaded: the engine's video output needs it), that the context went, and
// which first-frame request a drawn frame answered.
//
// detach() (the player's release) cuts both directions at once: no new
// render context is made and no report reaches the listener any more; a
// renderer that still holds a context frees it at its next frame, or when
// the item goes, and the core ends then.

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace moravine {

class MpvVideoCore;

class MvVideoSurface {
public:
    struct Listener {
        std::function<void()> contextReady;
        std::function<void()> contextLost;
        std::function<void(quint64 request)> frameDrawn;
    };

    explicit MvVideoSurface(std::shared_ptr<MpvVideoCore> core);

    // UI thread. The listener's functions run on `context`'s thread while it
    // lives and until detach().
    void setListener(QObject *context, Listener listener);
    // Asks for a report of the next drawn frame; returns the request's number.
    quint64 requestFirstFrame();
    void detach();
    // Whether a render context exists now (any thread).
    bool hasContext() const { return _hasContext.load(); }

    // Render thread.
    std::shared_ptr<MpvVideoCore> core() const;
    bool isDetached() const;
    void contextCreated();
    void contextFreed();
    // The request pending when a frame's drawing began (0: none).
    quint64 pendingRequest() const { return _request.load(); }
    void frameDrawn(quint64 request);

private:
    void post(std::function<void(const Listener &)> call);

    mutable QMutex _mutex;
    std::shared_ptr<MpvVideoCore> _core;
    QObject *_context = nullptr;
    std::shared_ptr<Listener> _listener;
    bool _detached = false;
    std::atomic<bool> _hasContext{false};
    std::atomic<quint64> _request{0};
    quint64 _nextRequest = 0;
    quint64 _answered = 0;
};

}  // namespace moravine

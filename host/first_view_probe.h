#pragma once
// FirstViewProbe: watches a view's first frames for the start-up benchmark
// and its test. A frame is "complete" when the view's root said, at the time
// the frame was synchronised with the scene, that it shows a finished page
// (its `viewComplete` property: the login form or the shell, not an empty
// window or the page that waits for the sign-in state).
//
// The frame signals are emitted on the thread that presented the frame (the
// render thread under the threaded render loop): connect directly and do
// only thread-safe work there.

#include <QObject>
#include <QPointer>
#include <QQuickView>

#include <atomic>

namespace moravine {

class FirstViewProbe : public QObject {
    Q_OBJECT
public:
    explicit FirstViewProbe(QQuickView &view);

    bool firstFrameSeen() const { return _framesSeen.load() > 0; }
    // Whether the very first frame on screen was complete.
    bool firstFrameComplete() const { return _firstFrameComplete.load(); }
    bool completeFrameSeen() const { return _completeFrameSeen.load(); }

Q_SIGNALS:
    // The first frame is on screen; `complete` as above.
    void firstFrame(bool complete);
    // The first complete frame is on screen (right after firstFrame when
    // that one was complete).
    void firstCompleteFrame();

private Q_SLOTS:
    void _readRoot();

private:
    void _watchRoot();
    void _onSynchronizing();
    void _onSwapped();

    QPointer<QQuickView> _view;
    QPointer<QObject> _root;
    // Written on the GUI thread, read while synchronising.
    std::atomic<bool> _rootComplete{false};
    // Written while synchronising, read when the frame is presented.
    std::atomic<bool> _syncedComplete{false};
    std::atomic<int> _framesSeen{0};
    std::atomic<bool> _firstFrameComplete{false};
    std::atomic<bool> _completeFrameSeen{false};
};

}  // namespace moravine

#pragma once
// The frames a window swapped, counted on the test's thread. The render
// thread posts each swap here instead of calling into the counter, so a
// frame swapped while the counter goes out of scope is dropped, never
// written into memory the counter no longer owns (which a signal spy on the
// stack allows under a threaded render loop).

#include <QObject>
#include <QQuickWindow>
#include <QTest>

namespace moravine::test {

class FrameCounter : public QObject {
public:
    explicit FrameCounter(QQuickWindow *window) {
        connect(window, &QQuickWindow::frameSwapped, this, [this] { ++_count; }, Qt::QueuedConnection);
    }

    int count() const { return _count; }
    bool isEmpty() const { return _count == 0; }
    void clear() { _count = 0; }
    // A frame swapped after this call, within `ms`.
    bool wait(int ms) {
        const int before = _count;
        return QTest::qWaitFor([this, before] { return _count > before; }, ms);
    }

private:
    int _count = 0;
};

}  // namespace moravine::test

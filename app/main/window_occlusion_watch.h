#pragma once
// Stops a window's drawing while another window covers it completely.
//
// A minimised window is unmapped and Qt stops drawing it by itself. A
// window covered by another stays "exposed" for Qt on X11 (without a
// compositing window manager the X server simply discards what is drawn
// under the cover), so a playing page would go on drawing every frame for
// nothing. On the xcb platform the watch asks the X server for the
// window's visibility changes; while the window is fully obscured it tells
// Qt the window is not exposed (an unmap notice sent to the window itself,
// which no window manager sees), so the scene graph stops drawing it just
// as for a minimised window; its content is also made transparent, and
// isOccluded() says so. As soon as any part shows again a map notice makes
// it exposed and it draws as before. Other platforms: the watch does
// nothing.
//
//   WindowOcclusionWatch::install(view);  // once, after the window exists

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace moravine {

class WindowOcclusionWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches `window` for as long as it lives; true when the platform
    // reports visibility changes (xcb).
    static bool install(QQuickWindow &window);
    // Whether `window` is watched and fully covered right now.
    static bool isOccluded(const QQuickWindow &window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    explicit WindowOcclusionWatch(QQuickWindow &window);
    ~WindowOcclusionWatch() override;
    void setOccluded(bool occluded);
    // Sends the window a map or unmap notice of our own (Qt's view of
    // whether it is exposed follows it).
    void sendMappedNotice(bool mapped);

    QPointer<QQuickWindow> _window;
    quint32 _nativeId = 0;
    bool _occluded = false;
    // An unmap notice of ours is in force: Qt sees the window as not exposed.
    bool _drawingStopped = false;
};

}  // namespace moravine

#pragma once
// Whether an item's window can be seen right now: the window is shown,
// exposed and not minimised. A window fully covered by another is told it
// is not exposed by the app's occlusion watch, so it counts as unseen too.
// Views use it to leave out work that only draws (tickers, animations)
// while nobody can see it. However many watch one window, the window has
// one event filter for them (a window's filters see each of its events).
//
//   WindowExposure { id: exposure; item: list }
//   Behavior on color { enabled: exposure.shown; ColorAnimation { ... } }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class WindowExposure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit WindowExposure(QObject *parent = nullptr);
    ~WindowExposure() override;

    QQuickItem *item() const { return _item; }
    void setItem(QQuickItem *item);
    bool shown() const { return _shown; }

    // Whether `window` can be seen (false without a window).
    static bool isShown(const QWindow *window);

Q_SIGNALS:
    void itemChanged();
    void shownChanged();

private:
    // The window's one filter, shared by all that watch it.
    class Watch;
    void watchWindow(QQuickWindow *window);
    void update();

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    QPointer<Watch> _watch;
    QMetaObject::Connection _itemWindowConnection;
    QMetaObject::Connection _visibilityConnection;
    bool _shown = false;
};

}  // namespace moravine

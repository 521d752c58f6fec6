#pragma once
// Whether an item's window can be seen right now: the window is shown,
// exposed and not minimised. A window fully covered by another is told it
// is not exposed by the app's occlusion watch, so it counts as unseen too.
// Views use it to leave out work that only draws (tickers, animations)
// while nobody can see it.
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

    QQuickItem *item() const { return _item; }
    void setItem(QQuickItem *item);
    bool shown() const { return _shown; }

    // Whether `window` can be seen (false without a window).
    static bool isShown(const QWindow *window);

Q_SIGNALS:
    void itemChanged();
    void shownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    void update();

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _itemWindowConnection;
    QMetaObject::Connection _visibilityConnection;
    bool _shown = false;
};

}  // namespace moravine

#pragma once
// Keeps a press on a disabled button from reaching what lies under it.
//
//   Item {
//       id: button
//       DisabledPressCatcher { item: button }
//   }
//
// Qt Quick hands no pointer event to a disabled item or its children: a
// click on a dimmed button would land on whatever is beneath it (a bar that
// opens the player, a row that plays). While `item` is disabled, a press it
// would have taken had it been enabled (it is the first item under the
// pointer that accepts the left button, or one inside it) is dropped, and
// so are the moves and the release that follow it. An enabled item is left
// alone: its own handlers take its presses.

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class DisabledPressCatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)

public:
    using QObject::QObject;
    ~DisabledPressCatcher() override;

    QQuickItem *item() const { return _item; }
    void setItem(QQuickItem *item);

Q_SIGNALS:
    void itemChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    // Whether a press at `scenePos` would reach the item first, were it enabled.
    bool wouldTake(const QPointF &scenePos) const;

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _windowConnection;
    bool _dropping = false;
};

}  // namespace moravine

/*
 * Swallows left presses on a disabled item, which Qt Quick would otherwise offer to whatever lies
 * beneath it. An event filter sits on the item's window and moves along when the item or its
 * window changes. For each left press, wouldTake searches the scene as if the item were enabled;
 * if the item would have received it, _dropping makes the filter drop the moves and the left
 * release that follow.
 */
#include "features/player/presentation/disabled_press_catcher.h"

#include <QMouseEvent>

#include <algorithm>

namespace moravine {

namespace {

// The first item a left press at `scenePos` meets, on top first, as if
// `target` and what lies inside it were enabled: the item that accepts the
// left button, deepest and topmost, or null.
QQuickItem *firstTakerAt(QQuickItem *item, const QPointF &scenePos, const QQuickItem *target) {
    if (!item->isVisible()) return nullptr;
    // Ancestors count as well, since a disabled ancestor disables the item and would otherwise end
    // the search above it.
    const bool onTargetsPath = item == target || item->isAncestorOf(target) || target->isAncestorOf(item);
    if (!item->isEnabled() && !onTargetsPath) return nullptr;
    const QPointF local = item->mapFromScene(scenePos);
    // Only a clipping item rules out its children here; without clipping they may extend beyond
    // their parent.
    if (item->clip() && !item->contains(local)) return nullptr;
    QList<QQuickItem *> children = item->childItems();
    // The stable sort keeps sibling order for equal z, where the later child is painted on top;
    // the reverse walk therefore meets the topmost first.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem *taker = firstTakerAt(*it, scenePos, target)) return taker;
    if ((item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(local)) return item;
    return nullptr;
}

}  // namespace

DisabledPressCatcher::~DisabledPressCatcher() {
    if (_window) _window->removeEventFilter(this);
}

void DisabledPressCatcher::setItem(QQuickItem *item) {
    if (_item == item) return;
    if (_item) disconnect(_windowConnection);
    _item = item;
    _dropping = false;
    if (_item)
        _windowConnection = connect(_item, &QQuickItem::windowChanged, this, &DisabledPressCatcher::watchWindow);
    // The signal reports only later changes, so the current window is taken up here.
    watchWindow(_item ? _item->window() : nullptr);
    Q_EMIT itemChanged();
}

void DisabledPressCatcher::watchWindow(QQuickWindow *window) {
    if (_window == window) return;
    if (_window) _window->removeEventFilter(this);
    _window = window;
    // The release of a press begun in the old window will not arrive here, so the drop ends now.
    _dropping = false;
    if (_window) _window->installEventFilter(this);
}

bool DisabledPressCatcher::wouldTake(const QPointF &scenePos) const {
    if (!_item || !_window || _item->isEnabled() || !_item->isVisible()) return false;
    if (!_item->contains(_item->mapFromScene(scenePos))) return false;
    QQuickItem *taker = firstTakerAt(_window->contentItem(), scenePos, _item);
    // False when something lying over the item would take the press, which then goes there as
    // usual.
    return taker && (taker == _item || _item->isAncestorOf(taker));
}

bool DisabledPressCatcher::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _window) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as this type, so it needs the same test.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        if (_dropping || wouldTake(mouse->scenePosition())) {
            _dropping = true;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
        return _dropping;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dropping || mouse->button() != Qt::LeftButton) return false;
        if (mouse->buttons() == Qt::NoButton) _dropping = false;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace moravine

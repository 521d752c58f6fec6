/*
 * Feeds two sources into one dispatcher. Key presses of the window the item is in reach
 * eventFilter(), which passes them on with a flag telling whether the focused item wants the key
 * for itself. Hot keys reported by the channel start their action directly, past those focus
 * checks. The static tests start from the window's focused item and answer false when there is no
 * window or no focus.
 */
#include "features/shortcuts/presentation/shortcut_host.h"

#include "core/providers/provider_container.h"
#include "features/shortcuts/application/global_shortcut_status_controller.h"
#include "features/shortcuts/data/global_shortcut_channel.h"
#include "features/shortcuts/presentation/shortcut_key_mapping.h"

#include <QKeyEvent>

namespace moravine {

ShortcutHost::ShortcutHost(QQuickItem *parent) : QQuickItem(parent) {
    auto &container = ProviderContainer::instance();
    _channel = container.read(globalShortcutChannelProvider);
    _status = container.read(globalShortcutStatusProvider);
    connect(_channel.get(), &GlobalShortcutChannel::triggered, this,
            [this](ShortcutAction action) { _dispatcher.start(action); });
}

// Once the base destructor runs, itemChange() no longer reaches this class, so the filter is taken
// off here.
ShortcutHost::~ShortcutHost() { watchWindow(nullptr); }

void ShortcutHost::itemChange(ItemChange change, const ItemChangeData &data) {
    // The window is null when the item leaves its scene, which removes the filter.
    if (change == ItemSceneChange) watchWindow(data.window);
    QQuickItem::itemChange(change, data);
}

void ShortcutHost::watchWindow(QQuickWindow *window) {
    if (_window == window) return;
    if (_window) _window->removeEventFilter(this);
    _window = window;
    if (_window) _window->installEventFilter(this);
}

bool ShortcutHost::textInputFocused(const QQuickWindow *window) {
    // inherits() accepts derived classes, so the TextField and TextArea of Qt Quick Controls count
    // as well.
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return true;
    return false;
}

bool ShortcutHost::menuFocused(const QQuickWindow *window) {
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem()) {
        // A drop-down keeps the keys while its list is open.
        if (item->inherits("QQuickComboBox")) {
            const auto *list = item->property("popup").value<QObject *>();
            if (list && list->property("visible").toBool()) return true;
        }
        // A popup's own item belongs to its popup.
        const QObject *popup = item->inherits("QQuickPopupItem") ? item->parent() : nullptr;
        if (popup && (popup->inherits("QQuickMenu") || popup->property("takesKeys").toBool())) return true;
    }
    return false;
}

bool ShortcutHost::arrowKeyTaken(const QQuickWindow *window, int key) {
    Qt::Orientation needed;
    if (key == Qt::Key_Up || key == Qt::Key_Down) needed = Qt::Vertical;
    else if (key == Qt::Key_Left || key == Qt::Key_Right) needed = Qt::Horizontal;
    else return false;
    // The property is a set of orientation bits: 3 (Horizontal 1 | Vertical 2) takes all four
    // arrows, while 1 fails for Up (1 & 2 = 0) and the search goes on to the parent. An item
    // without the property reads as 0.
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
        if (item->property("takesArrowKeys").toInt() & needed) return true;
    return false;
}

bool ShortcutHost::activationKeyTaken(const QQuickWindow *window, int key) {
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Only the focused item itself is asked, not the items around it.
    const QQuickItem *item = window ? window->activeFocusItem() : nullptr;
    return item && item->property("takesActivationKeys").toBool();
}

bool ShortcutHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _window || event->type() != QEvent::KeyPress) return QQuickItem::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat()) return false;  // holding a key acts once
    const ShortcutKeyPress press = shortcut_keys::keyPressFromQt(key->key(), key->modifiers());
    // Arrows, Space and Return count as claimed by the focused item only without modifiers, so
    // Ctrl+Left is not held back by a list. The keypad flag is masked out because Qt sets it for
    // the keypad's Enter and, on macOS, for arrow keys.
    return _dispatcher.handleKeyPress(press, textInputFocused(_window) || menuFocused(_window) ||
                                                  ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                                                   (arrowKeyTaken(_window, key->key()) || activationKeyTaken(_window, key->key()))));
}

}  // namespace moravine

#pragma once
// ShortcutHost makes the shortcut bindings work. It shows its children
// unchanged and, while it lives:
//   - sees every key press of its window before the focused item does (an
//     event filter on the window) and consumes those that match a binding,
//     starting their action;
//   - carries out the actions of the system-wide hot keys the host program
//     reports, also while a text field has focus or the window is in the
//     background;
//   - keeps the host's hot keys registered (it creates the registration
//     status, which registers the bindings as soon as they are loaded).
//
// Install it once, as the root view's outermost item around everything it
// shows (every page and route), so that it lives as long as the root view:
//
//     import Moravine
//     ShortcutHost {
//         anchors.fill: parent
//         RouterView { anchors.fill: parent }   // the routed content
//     }

#include "features/shortcuts/application/shortcut_dispatcher.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class GlobalShortcutChannel;
class GlobalShortcutStatusController;

class ShortcutHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ShortcutHost(QQuickItem *parent = nullptr);
    ~ShortcutHost() override;

    ShortcutDispatcher &dispatcher() { return _dispatcher; }

    // Whether the window's focused item is, or sits inside, a text field.
    static bool textInputFocused(const QQuickWindow *window);
    // Whether the window's focused item sits inside an open menu (a stock
    // one, or a popup whose `takesKeys` is true) or a drop-down's list, which
    // move their highlight with the arrows and take Space and Return
    // themselves.
    static bool menuFocused(const QQuickWindow *window);
    // Whether the focused item, or one it sits in, walks its rows or cards
    // with the arrow `key` itself: its `takesArrowKeys` holds the directions
    // (Qt.Vertical for Up and Down, Qt.Horizontal for Left and Right).
    static bool arrowKeyTaken(const QQuickWindow *window, int key);
    // Whether the focused item chooses itself with Space and Return (a chip
    // or button that says so with `takesActivationKeys: true`), so those
    // keys reach it instead of playing or pausing.
    static bool activationKeyTaken(const QQuickWindow *window, int key);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    ShortcutDispatcher _dispatcher;
    std::shared_ptr<GlobalShortcutChannel> _channel;
    std::shared_ptr<GlobalShortcutStatusController> _status;
    QPointer<QQuickWindow> _window;
};

}  // namespace moravine

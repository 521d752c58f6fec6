#pragma once
// The popups (sheets, dialogs, menus) open in a window, for the keys that act
// on "what is on top": Ctrl+W closes the topmost one before it closes a page.
//
//   OpenPopups.closeTopmost(item)   closes the topmost open popup of the
//                                   item's window (true), or finds none
//                                   (false); a popup that may not be closed
//                                   by a key (no CloseOnEscape) stays open
//                                   and still counts as found
//   OpenPopups.count(item)          how many are open there

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class OpenPopups : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OpenPopups(QObject *parent = nullptr) : QObject(parent) {}

    // The open popups of the window showing `item`, bottom first.
    static QList<QObject *> openIn(const QQuickItem *item);

    static bool closeTopmostIn(QQuickItem *item);
    // Whether the popup's close policy lets Escape (and so Ctrl+W) close it.
    static bool closesOnEscape(const QObject *popup);

    Q_INVOKABLE bool closeTopmost(QQuickItem *item) const { return closeTopmostIn(item); }
    Q_INVOKABLE int count(QQuickItem *item) const { return int(openIn(item).size()); }
};

}  // namespace moravine

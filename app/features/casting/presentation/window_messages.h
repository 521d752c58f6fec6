#pragma once
// WindowMessages: the message bar of a window, for notices that must outlive
// the view that raised them (a sheet that closes as it reports). One bar per
// window, made on first use in the window's overlay (above dialogs and
// sheets), so it belongs to neither the sheet nor the page; a new message
// replaces the one on show, and the bar hides itself after its time.
//
//   WindowMessages.show(Overlay.overlay, text)

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace moravine {

class WindowMessages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WindowMessages(QObject *parent = nullptr);

    // `host`: an item of the window; the window's overlay holds the bar.
    Q_INVOKABLE void show(QQuickItem *host, const QString &text);
    // The bar of the window of `host`, or null before its first message.
    Q_INVOKABLE QQuickItem *bar(QQuickItem *host) const;

    static constexpr const char *barName = "window-message-bar";
};

}  // namespace moravine

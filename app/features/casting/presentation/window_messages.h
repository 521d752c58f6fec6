#pragma once
// WindowMessages: the message bar of a window, for notices that must outlive
// the view that raised them (a sheet that closes as it reports), and the
// plug-in centre's prompt for the same reason. One bar per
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
    // Asks, over the window of `host`, whether to switch the plug-in centre
    // on and open `location` (PluginCentreGate). Made in the engine's root
    // context, so it is answered when the view that asked (a sheet that
    // closes as it links away) is gone; it removes itself once answered.
    Q_INVOKABLE QObject *askPluginCentre(QQuickItem *host, const QString &location);

    static constexpr const char *barName = "window-message-bar";
};

}  // namespace moravine

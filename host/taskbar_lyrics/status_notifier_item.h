#pragma once
// A status notifier item of our own on the session bus: the tray entry that
// the D-Bus trays of Linux desktops show (org.kde.StatusNotifierItem,
// registered with the desktop's org.kde.StatusNotifierWatcher), with its
// menu (com.canonical.dbusmenu). Unlike Qt's tray icon it carries a text
// label that hosts showing text beside an icon read (XAyatanaLabel, with
// XAyatanaLabelGuide for the room it takes and the XAyatanaNewLabel signal).
//
// The menu is a list of actions: their texts and separators are the
// entries, a click on an entry triggers its action, and a change of an
// action's text reaches the host as a new layout.

#include "taskbar_lyrics/status_notifier_types.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;

namespace moravine {

class StatusNotifierItemAdaptor;
class DBusMenuAdaptor;

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static const QString watcherService;
    static const QString objectPath;
    static const QString menuPath;

    // Whether `bus` has a status notifier watcher that a host (a tray that
    // shows the items) has registered with.
    static bool watcherWithHost(const QDBusConnection &bus);

    StatusNotifierItem(QDBusConnection bus, QString id, QString title, QList<QAction *> menu);
    ~StatusNotifierItem() override;

    // Puts the item and its menu on the bus under a name of its own and
    // tells the watcher; false when the bus refused the name or objects.
    bool publish();
    // Tells the watcher again (it came back after its panel restarted).
    void announce();
    const QString &serviceName() const { return _service; }

    void setIcon(const QImage &image);
    void setToolTip(const QString &title, const QString &description);
    void setLabel(const QString &label, const QString &guide);

    const QString &label() const { return _label; }
    const QString &labelGuide() const { return _guide; }
    const sni::ToolTip &toolTip() const { return _toolTip; }
    const sni::IconPixmaps &icon() const { return _icon; }
    const QString &id() const { return _id; }
    const QString &title() const { return _title; }
    QList<QAction *> menuActions() const;
    uint menuRevision() const { return _revision; }

Q_SIGNALS:
    // The host's primary action on the item (a click).
    void activated();
    // A host without menus of its own asks for the menu at a screen point.
    void contextMenuRequested(int x, int y);

private:
    friend class StatusNotifierItemAdaptor;
    friend class DBusMenuAdaptor;
    void menuChanged();

    QDBusConnection _bus;
    QString _id;
    QString _title;
    QString _service;
    QList<QPointer<QAction>> _actions;
    QString _label;
    QString _guide;
    sni::ToolTip _toolTip;
    sni::IconPixmaps _icon;
    uint _revision = 1;
    bool _published = false;
    std::unique_ptr<QObject> _menuObject;
    StatusNotifierItemAdaptor *_itemAdaptor = nullptr;
    DBusMenuAdaptor *_menuAdaptor = nullptr;
};

}  // namespace moravine

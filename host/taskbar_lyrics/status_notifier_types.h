#pragma once
// The D-Bus value types of a status notifier item (org.kde.StatusNotifierItem)
// and of its menu (com.canonical.dbusmenu), with their marshalling.

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace moravine::sni {

// One picture of an icon: ARGB32 pixels in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    static IconPixmap fromImage(const QImage &image);
};
using IconPixmaps = QList<IconPixmap>;

struct ToolTip {
    QString iconName;
    IconPixmaps icon;
    QString title;
    QString description;  // the host may read markup in it
};

// A menu entry and the entries under it, as far down as asked.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

struct MenuItemRemovedKeys {
    int id = 0;
    QStringList names;
};
using MenuItemRemovedKeysList = QList<MenuItemRemovedKeys>;

struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

QDBusArgument &operator<<(QDBusArgument &arg, const IconPixmap &icon);
const QDBusArgument &operator>>(const QDBusArgument &arg, IconPixmap &icon);
QDBusArgument &operator<<(QDBusArgument &arg, const ToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &arg, ToolTip &tip);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuLayout &layout);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuLayout &layout);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemRemovedKeys &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemRemovedKeys &item);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuEvent &event);

// Registers the types with Qt's D-Bus type system (once).
void registerTypes();

}  // namespace moravine::sni

Q_DECLARE_METATYPE(moravine::sni::IconPixmap)
Q_DECLARE_METATYPE(moravine::sni::ToolTip)
Q_DECLARE_METATYPE(moravine::sni::MenuLayout)
Q_DECLARE_METATYPE(moravine::sni::MenuItemProperties)
Q_DECLARE_METATYPE(moravine::sni::MenuItemRemovedKeys)
Q_DECLARE_METATYPE(moravine::sni::MenuEvent)

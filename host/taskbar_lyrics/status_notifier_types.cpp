/*
 * Converts the tray item's and menu's value types to and from D-Bus arguments. Each type has a
 * pair of stream operators that open a structure and pass its fields in the same order, because
 * D-Bus structures carry no field names: a field added or moved on one side must be on the other
 * too. registerTypes makes the operators known to Qt and has to run before such values travel in a
 * message.
 */
#include "taskbar_lyrics/status_notifier_types.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace moravine::sni {

// Converts to ARGB32 first, so each pixel is one 32-bit number whatever the source format. A null
// image gives a 0 by 0 icon with no bytes.
IconPixmap IconPixmap::fromImage(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    IconPixmap icon{argb.width(), argb.height(), {}};
    icon.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(icon.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        // Big-endian order puts alpha first on any machine: 0x80FF0000 becomes the bytes 80 FF 00
        // 00.
        for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian<quint32>(line[x], out);
    }
    return icon;
}

QDBusArgument &operator<<(QDBusArgument &arg, const IconPixmap &icon) {
    arg.beginStructure();
    arg << icon.width << icon.height << icon.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, IconPixmap &icon) {
    arg.beginStructure();
    arg >> icon.width >> icon.height >> icon.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const ToolTip &tip) {
    arg.beginStructure();
    arg << tip.iconName << tip.icon << tip.title << tip.description;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ToolTip &tip) {
    arg.beginStructure();
    arg >> tip.iconName >> tip.icon >> tip.title >> tip.description;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuLayout &layout) {
    arg.beginStructure();
    arg << layout.id << layout.properties;
    // Children go out wrapped in variants, since a D-Bus signature cannot contain itself. The
    // element type is named here so that an empty list still has a signature.
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout &child : layout.children) arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuLayout &layout) {
    arg.beginStructure();
    arg >> layout.id >> layout.properties;
    // Emptied first, so reading into a used layout does not add to its old children.
    layout.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // The cast unwraps the variant and comes back to this operator, one level deeper for each
        // submenu.
        layout.children.append(qdbus_cast<MenuLayout>(child.variant()));
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemProperties &item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemProperties &item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemRemovedKeys &item) {
    arg.beginStructure();
    arg << item.id << item.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemRemovedKeys &item) {
    arg.beginStructure();
    arg >> item.id >> item.names;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuEvent &event) {
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuEvent &event) {
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

// Qt finds a type's signature by streaming a default value, so inner types come first: IconPixmap,
// then its list, then ToolTip, which contains that list. The static makes repeated calls free.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmaps>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemRemovedKeys>();
        qDBusRegisterMetaType<MenuItemRemovedKeysList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEvents>();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace moravine::sni

#pragma once
// Key identities for shortcuts. A key is named by its logical key id (64-bit):
// keys that type a character use the code point of the lower-case character
// (Space 0x20, digits 0x30-0x39, letters 0x61-0x7A); other keys use ids from
// 0x100000000 up. The 70 named keys below share their names with the stored
// bindings text and the host's hot-key channel; any other key appears as
// "key<id>" in text and "Key(<id>)" on screen.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace moravine::shortcut_keys {

// Modifier keys, left and right.
inline constexpr qint64 controlLeft = 0x200000100;
inline constexpr qint64 controlRight = 0x200000101;
inline constexpr qint64 shiftLeft = 0x200000102;
inline constexpr qint64 shiftRight = 0x200000103;
inline constexpr qint64 altLeft = 0x200000104;
inline constexpr qint64 altRight = 0x200000105;
inline constexpr qint64 metaLeft = 0x200000106;
inline constexpr qint64 metaRight = 0x200000107;
inline constexpr qint64 capsLock = 0x100000104;
inline constexpr qint64 numLock = 0x10000010A;
inline constexpr qint64 scrollLock = 0x10000010C;

// A few named keys code refers to directly.
inline constexpr qint64 space = 0x20;
inline constexpr qint64 escape = 0x10000001B;

struct NamedKey {
    QString name;   // "ArrowLeft", "KeyA", ...
    QString shown;  // what people see: "←", "A", ...
    qint64 id;
};

// The 70 named keys in table order.
const QList<NamedKey> &table();

// What people see for `key` in the current language: the catalogue text
// "shortcuts.key.<name>" where there is one (Space, the media keys), else
// `shown`.
QString shownName(const NamedKey &key);

// The first table row with this id, or null.
const NamedKey *findById(qint64 id);

// The id of a name, compared case-insensitively ("arrowleft", "KEYA").
std::optional<qint64> idForName(const QString &name);

// Control, Alt, Shift or Meta (either side), Caps Lock, Num Lock or Scroll
// Lock: keys that never complete a binding on their own.
bool isModifierKey(qint64 id);

}  // namespace moravine::shortcut_keys

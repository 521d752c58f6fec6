#pragma once
// Qt key events in the terms of shortcuts: the logical key id of the key
// (the ids of the shortcut key table for the named keys, the lower-case code
// point for other character keys) and the modifier keys held.
//
// Qt reports which modifiers are held, not which side: a held modifier counts
// as its left key. Qt's special keys without a named counterpart get ids of
// their own above every table id (qtSpecialKeyBase + Qt key code); they show
// as "Key(<id>)" and are stored as "key<id>".

#include "features/shortcuts/domain/shortcut_binding.h"

#include <QKeyEvent>
#include <QList>
#include <QtGlobal>

namespace moravine::shortcut_keys {

inline constexpr qint64 qtSpecialKeyBase = 0x1000000000;

qint64 logicalKeyIdFromQt(int qtKey);
QList<qint64> heldModifierKeys(Qt::KeyboardModifiers modifiers);
ShortcutKeyPress keyPressFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace moravine::shortcut_keys

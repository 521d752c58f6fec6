#pragma once
// The nine player actions that keyboard shortcuts and system-wide hot keys
// can trigger. The name is what the stored bindings text and the host's
// hot-key channel carry; the label is what the settings card shows.

#include <QList>
#include <QString>

#include <optional>

namespace moravine {

// Declaration order is the enumeration order used for encoding and display.
enum class ShortcutAction {
    playPause,
    next,
    previous,
    volumeUp,
    volumeDown,
    mute,
    seekForward,
    seekBackward,
    toggleFavorite,
};

// All nine, in enumeration order.
const QList<ShortcutAction> &allShortcutActions();

QString shortcutActionName(ShortcutAction action);
QString shortcutActionLabel(ShortcutAction action);

// The action whose name equals `name` exactly (case included), or nothing.
std::optional<ShortcutAction> shortcutActionFromName(const QString &name);

}  // namespace moravine

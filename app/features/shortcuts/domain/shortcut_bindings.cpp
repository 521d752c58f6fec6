/*
 * Holds the action-to-key bindings as a value: a change yields a new set and leaves the old one as
 * it was. Both decode() and defaults() build their sets through withBinding(), which keeps each
 * action to a single entry. Since encode() writes in enumeration order, a set read back from its
 * own text may list its entries in another order and still compare equal.
 */
#include "features/shortcuts/domain/shortcut_bindings.h"

#include "features/shortcuts/domain/shortcut_keys.h"

#include <QHashFunctions>
#include <QStringList>

namespace moravine {

const ShortcutBindings &ShortcutBindings::defaults() {
    static const ShortcutBindings set = [] {
        // The lookup is dereferenced unchecked, so a name passed here must be in the key table.
        const auto plain = [](const char *name) { return ShortcutBinding{*shortcut_keys::idForName(QLatin1String(name))}; };
        return ShortcutBindings()
            .withBinding(ShortcutAction::playPause, plain("Space"))
            .withBinding(ShortcutAction::previous, plain("ArrowLeft"))
            .withBinding(ShortcutAction::next, plain("ArrowRight"))
            .withBinding(ShortcutAction::volumeUp, plain("ArrowUp"))
            .withBinding(ShortcutAction::volumeDown, plain("ArrowDown"));
    }();
    return set;
}

std::optional<ShortcutBinding> ShortcutBindings::binding(ShortcutAction action) const {
    for (const auto &entry : _entries)
        if (entry.first == action) return entry.second;
    return std::nullopt;
}

ShortcutBindings ShortcutBindings::withBinding(ShortcutAction action,
                                               const std::optional<ShortcutBinding> &binding) const {
    ShortcutBindings copy = *this;
    for (qsizetype i = 0; i < copy._entries.size(); ++i) {
        if (copy._entries[i].first != action) continue;
        if (binding)
            copy._entries[i].second = *binding;
        else
            copy._entries.removeAt(i);
        // Stops at once: after removeAt() the index no longer points at this entry, and the action
        // has no second one.
        return copy;
    }
    if (binding) copy._entries.append({action, *binding});
    return copy;
}

std::optional<ShortcutAction> ShortcutBindings::conflictOf(const ShortcutBinding &binding,
                                                           ShortcutAction action) const {
    for (const auto &entry : _entries)
        if (entry.first != action && entry.second == binding) return entry.first;
    return std::nullopt;
}

QString ShortcutBindings::encode() const {
    QStringList parts;
    for (ShortcutAction action : allShortcutActions())
        if (const auto bound = binding(action))
            parts << shortcutActionName(action) + QLatin1Char('=') + bound->encode();
    return parts.join(QLatin1Char(';'));
}

ShortcutBindings ShortcutBindings::decode(const std::optional<QString> &stored) {
    // No stored value and an empty one differ: "" yields no entries, so a set whose bindings were
    // all cleared stays empty after a reload.
    if (!stored) return defaults();
    ShortcutBindings set;
    for (const QString &raw : stored->split(QLatin1Char(';'))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty()) continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const auto action = shortcutActionFromName(entry.left(eq));
        const auto binding = ShortcutBinding::decode(entry.mid(eq + 1));
        // A repeated action keeps its first place but takes the last binding:
        // "mute=KeyM;mute=KeyN" gives KeyN.
        if (action && binding) set = set.withBinding(*action, *binding);
    }
    return set;
}

bool operator==(const ShortcutBindings &a, const ShortcutBindings &b) {
    if (a._entries.size() != b._entries.size()) return false;
    // With equal sizes and unique actions, checking the entries of one side is enough. An action
    // missing from `b` yields nullopt, which differs from any binding.
    for (const auto &entry : a._entries)
        if (b.binding(entry.first) != entry.second) return false;
    return true;
}

std::size_t qHash(const ShortcutBindings &bindings, std::size_t seed) {
    // Walks the enumeration and not the entries, so sets that differ only in order get the same
    // hash.
    for (ShortcutAction action : allShortcutActions()) {
        seed = qHashMulti(seed, static_cast<int>(action));
        if (const auto bound = bindings.binding(action)) seed = qHashMulti(seed, *bound);
    }
    return seed;
}

}  // namespace moravine

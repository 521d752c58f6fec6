#pragma once
// The user's set of bindings: at most one binding per action, kept in
// insertion order (the "map order" that matching and the host follow), with
// the stored text form "playPause=Space;next=ArrowRight;...".

#include "features/shortcuts/domain/shortcut_action.h"
#include "features/shortcuts/domain/shortcut_binding.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

namespace moravine {

class ShortcutBindings {
public:
    using Entry = std::pair<ShortcutAction, ShortcutBinding>;

    ShortcutBindings() = default;

    // Space, ArrowLeft, ArrowRight, ArrowUp, ArrowDown for playPause,
    // previous, next, volumeUp, volumeDown (in that order), no modifiers.
    static const ShortcutBindings &defaults();

    // Entries in map order.
    const QList<Entry> &entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }
    int size() const { return int(_entries.size()); }
    std::optional<ShortcutBinding> binding(ShortcutAction action) const;

    // A copy with `action` bound to `binding` (in place when already bound,
    // appended otherwise), or unbound for nothing.
    ShortcutBindings withBinding(ShortcutAction action, const std::optional<ShortcutBinding> &binding) const;

    // The first other action, in map order, bound to an equal binding.
    std::optional<ShortcutAction> conflictOf(const ShortcutBinding &binding, ShortcutAction action) const;

    // Actions in enumeration order, "name=binding" joined with ";".
    QString encode() const;
    // Nothing stored gives the defaults; otherwise the valid entries of the
    // text (possibly none).
    static ShortcutBindings decode(const std::optional<QString> &stored);

    // Same number of entries and equal bindings per action (order aside).
    friend bool operator==(const ShortcutBindings &a, const ShortcutBindings &b);

private:
    QList<Entry> _entries;
};

std::size_t qHash(const ShortcutBindings &bindings, std::size_t seed = 0);

}  // namespace moravine

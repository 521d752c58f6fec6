#pragma once
// One key binding: a non-modifier key and the modifiers that must be held
// with it, with its stored text form ("ctrl+shift+KeyP") and its label for
// people ("Ctrl + Shift + P").

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>

namespace moravine {

// A key-down as shortcuts see it: the logical key id of the key pressed and
// the logical ids of every key held at that moment (modifiers included).
struct ShortcutKeyPress {
    qint64 keyId = 0;
    QList<qint64> heldKeys;

    bool isHeld(qint64 key) const { return heldKeys.contains(key); }
};

struct ShortcutBinding {
    qint64 keyId = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;

    // "ctrl", "alt", "shift", "meta" for the modifiers set (in that order),
    // then the key's table name or "key<id>", joined with "+".
    QString encode() const;
    // Lenient reading of a text form: modifier tokens in any case and order
    // (ctrl/control, alt, shift, meta/win/cmd); the last key token decides.
    // Nothing when no key is recognised.
    static std::optional<ShortcutBinding> decode(const QString &text);

    // The key's name in text forms and on the host channel.
    QString keyName() const;

    // "Ctrl + Alt + Shift + <meta> + <key>" for people.
    QString label() const;
    QString toString() const { return label(); }

    // True when the key matches and each of the four modifiers is held (left
    // or right) exactly when the binding asks for it.
    bool matches(const ShortcutKeyPress &press) const;

    friend bool operator==(const ShortcutBinding &, const ShortcutBinding &) = default;
};

// Label text of the Meta modifier on this system.
QString shortcutMetaLabel();

std::size_t qHash(const ShortcutBinding &binding, std::size_t seed = 0);

}  // namespace moravine

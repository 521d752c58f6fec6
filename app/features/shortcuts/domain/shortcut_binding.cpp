/*
 * Converts a key binding between its fields, its stored text and its on-screen label, and tests it
 * against a key press. Text and label both look the key id up in the key table and fall back to
 * the number when no row has it. The stored form uses table names, which do not change with the
 * language; the label uses translated ones and is not meant for reading back.
 */
#include "features/shortcuts/domain/shortcut_binding.h"

#include "features/shortcuts/domain/shortcut_keys.h"

#include <QHashFunctions>
#include <QStringList>

namespace moravine {

namespace sk = shortcut_keys;

// An id outside the table survives storage: 59 becomes "key59", and decode() strips the prefix and
// reads 59 again.
QString ShortcutBinding::keyName() const {
    if (const auto *key = sk::findById(keyId)) return key->name;
    return QStringLiteral("key") + QString::number(keyId);
}

QString ShortcutBinding::encode() const {
    QStringList tokens;
    if (control) tokens << QStringLiteral("ctrl");
    if (alt) tokens << QStringLiteral("alt");
    if (shift) tokens << QStringLiteral("shift");
    if (meta) tokens << QStringLiteral("meta");
    tokens << keyName();
    return tokens.join(QLatin1Char('+'));
}

std::optional<ShortcutBinding> ShortcutBinding::decode(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;

    ShortcutBinding binding;
    std::optional<qint64> key;
    // An unknown token clears the key found before it, so "KeyA+foo" gives nothing while
    // "foo+KeyA" gives KeyA. Modifiers leave the key alone and may follow it.
    for (const QString &raw : trimmed.split(QLatin1Char('+'))) {
        const QString token = raw.trimmed().toLower();
        if (token.isEmpty()) continue;
        if (token == QLatin1String("ctrl") || token == QLatin1String("control")) {
            binding.control = true;
        } else if (token == QLatin1String("alt")) {
            binding.alt = true;
        } else if (token == QLatin1String("shift")) {
            binding.shift = true;
        } else if (token == QLatin1String("meta") || token == QLatin1String("win") ||
                   token == QLatin1String("cmd")) {
            binding.meta = true;
        } else if (const auto named = sk::idForName(token)) {
            // Tried before the "key" prefix, since "keya" is a table name and not a number to
            // parse.
            key = named;
        } else if (token.startsWith(QLatin1String("key"))) {
            bool ok = false;
            const qint64 id = token.mid(3).toLongLong(&ok);
            key = ok ? std::optional<qint64>(id) : std::nullopt;
        } else {
            key.reset();
        }
    }
    if (!key) return std::nullopt;
    binding.keyId = std::exchange(key, std::nullopt).value_or(0);  // read so, GCC 12 sees the value set
    return binding;
}

QString shortcutMetaLabel() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("⌘");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Win");
#else
    return QStringLiteral("Super");
#endif
}

QString ShortcutBinding::label() const {
    QStringList parts;
    if (control) parts << QStringLiteral("Ctrl");
    if (alt) parts << QStringLiteral("Alt");
    if (shift) parts << QStringLiteral("Shift");
    if (meta) parts << shortcutMetaLabel();
    if (const auto *key = sk::findById(keyId))
        parts << sk::shownName(*key);
    else
        parts << QStringLiteral("Key(%1)").arg(keyId);
    return parts.join(QStringLiteral(" + "));
}

bool ShortcutBinding::matches(const ShortcutKeyPress &press) const {
    if (press.keyId != keyId) return false;
    // Extra modifiers fail the match too: a binding for Ctrl+P rejects Ctrl+Shift+P, because shift
    // is held but not asked for.
    const auto held = [&press](qint64 left, qint64 right) { return press.isHeld(left) || press.isHeld(right); };
    return held(sk::controlLeft, sk::controlRight) == control && held(sk::altLeft, sk::altRight) == alt &&
           held(sk::shiftLeft, sk::shiftRight) == shift && held(sk::metaLeft, sk::metaRight) == meta;
}

std::size_t qHash(const ShortcutBinding &binding, std::size_t seed) {
    // Mixes the same five fields that the defaulted operator== compares, so equal bindings hash
    // alike.
    return qHashMulti(seed, binding.keyId, binding.control, binding.alt, binding.shift, binding.meta);
}

}  // namespace moravine

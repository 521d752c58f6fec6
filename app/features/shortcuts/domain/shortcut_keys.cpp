/*
 * Builds one table of named keys and answers lookups on it by id and by name. The table is made on
 * first use and then stays constant, and the name index is derived from it once. Stored text,
 * labels and the Qt key mapping resolve keys here, so changing a row's name or id changes what
 * existing stored bindings mean.
 */
#include "features/shortcuts/domain/shortcut_keys.h"

#include "l10n/app_localizations.h"
#include "l10n/text_catalog.h"

#include <QHash>

namespace moravine::shortcut_keys {

// Looks the text up on each call; the table is built once and could not follow a change of
// language.
QString shownName(const NamedKey &key) {
    const QString textKey = QStringLiteral("shortcuts.key.") + key.name;
    if (TextCatalog::find(textKey)) return AppLocalizations::of().text(textKey);
    return key.shown;
}

namespace {

QList<NamedKey> buildTable() {
    QList<NamedKey> keys;
    // `shown` is the name where the catalogue has none (the catalogue names
    // every key that is not its own symbol or letter).
    const auto add = [&keys](const char *name, const char *shown, qint64 id) {
        keys.append({QString::fromLatin1(name), QString::fromUtf8(shown), id});
    };
    add("MediaPlayPause", "⏯ Play/Pause key", 0x100000A05);
    add("MediaTrackNext", "⏭ Next track key", 0x100000A08);
    add("MediaTrackPrevious", "⏮ Previous track key", 0x100000A09);
    add("MediaStop", "⏹ Stop key", 0x100000A07);
    add("AudioVolumeUp", "🔊 Volume up key", 0x100000A10);
    add("AudioVolumeDown", "🔉 Volume down key", 0x100000A0F);
    add("AudioVolumeMute", "🔇 Mute key", 0x100000A11);
    add("ArrowLeft", "←", 0x100000302);
    add("ArrowRight", "→", 0x100000303);
    add("ArrowUp", "↑", 0x100000304);
    add("ArrowDown", "↓", 0x100000301);
    add("Space", "Space", space);
    add("Enter", "Enter", 0x10000000D);
    add("Escape", "Esc", escape);
    add("Tab", "Tab", 0x100000009);
    add("Backspace", "Backspace", 0x100000008);
    add("Delete", "Del", 0x10000007F);
    add("Home", "Home", 0x100000306);
    add("End", "End", 0x100000305);
    add("PageUp", "PageUp", 0x100000308);
    add("PageDown", "PageDown", 0x100000307);
    add("Insert", "Insert", 0x100000407);
    for (int i = 1; i <= 12; ++i) {
        const QString name = QStringLiteral("F%1").arg(i);
        // F1 gets 0x100000801 and F12 0x10000080C. The Qt key mapping computes the same ids on its
        // own, so the two must change together.
        keys.append({name, name, 0x100000800 + i});
    }
    for (int i = 0; i <= 9; ++i)
        keys.append({QStringLiteral("Digit%1").arg(i), QString::number(i), 0x30 + i});
    // 'P' is 15 past 'A', giving 0x61 + 15 = 0x70, the code of "p": the id is lower-case although
    // the name is not.
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.append({QStringLiteral("Key") + QLatin1Char(c), QString(QLatin1Char(c)), qint64(c - 'A' + 0x61)});
    return keys;
}

}  // namespace

const QList<NamedKey> &table() {
    static const QList<NamedKey> keys = buildTable();
    return keys;
}

const NamedKey *findById(qint64 id) {
    for (const auto &key : table())
        if (key.id == id) return &key;
    return nullptr;
}

std::optional<qint64> idForName(const QString &name) {
    static const QHash<QString, qint64> index = [] {
        QHash<QString, qint64> byName;
        // Names must differ by more than case, or a later row would replace an earlier one in the
        // index.
        for (const auto &key : table()) byName.insert(key.name.toLower(), key.id);
        return byName;
    }();
    const auto it = index.constFind(name.toLower());
    if (it == index.constEnd()) return std::nullopt;
    return *it;
}

bool isModifierKey(qint64 id) {
    // The eight sided modifiers have consecutive ids, so one range test covers them; the lock keys
    // lie outside that range.
    return (id >= controlLeft && id <= metaRight) || id == capsLock || id == numLock || id == scrollLock;
}

}  // namespace moravine::shortcut_keys

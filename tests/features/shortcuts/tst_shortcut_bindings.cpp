// Shortcut bindings: the key table, the text form of one binding and of a
// set (with aliases, defaults and bad entries), labels and key matching.

#include "l10n/app_localizations.h"
#include "features/shortcuts/domain/shortcut_bindings.h"
#include "features/shortcuts/domain/shortcut_keys.h"
#include "support/test_env.h"

#include <QSet>

using namespace moravine;
namespace sk = shortcut_keys;

// The data tables below carry this optional as a column, and QTest keeps column values as meta
// types. The macro has to stand outside any namespace, which is why the type is spelled out in
// full.
Q_DECLARE_METATYPE(std::optional<moravine::ShortcutBinding>)

namespace {
// The table lookup is dereferenced unchecked, so the name must be one of the table's keys. The
// flags follow the order control, alt, shift, meta.
ShortcutBinding bind(const char *name, bool control = false, bool alt = false, bool shift = false, bool meta = false) {
    return ShortcutBinding{*sk::idForName(QLatin1String(name)), control, alt, shift, meta};
}
}  // namespace

// The _data slots fill a table, and the slot of the same name without the suffix runs once for
// every row. Binding rows check the text form in both directions. Set rows compare only the
// re-encoded text, which hides the position of an entry, so the slots that care about position
// look at entries() instead.
class ShortcutBindingsTest : public QObject {
    Q_OBJECT
private slots:
    // The labels are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // Key names are looked up without regard to case. Letters and digits use their character code,
    // with letters in lower case, so KeyZ is 0x7A. F12 and ArrowDown have ids too big for 32 bits,
    // so key ids need a 64-bit type.
    void keyTableHasSeventyNamedKeys() {
        QCOMPARE(sk::table().size(), 70);
        QCOMPARE(*sk::idForName(QStringLiteral("f12")), 0x10000080C);
        QCOMPARE(*sk::idForName(QStringLiteral("DIGIT7")), 0x37);
        QCOMPARE(*sk::idForName(QStringLiteral("keyz")), 0x7A);
        QCOMPARE(*sk::idForName(QStringLiteral("ArrowDown")), 0x100000301);
        QVERIFY(!sk::idForName(QStringLiteral("Comma")));
        // A set drops duplicates, so 70 names left in it means that no two table entries share a
        // name.
        QSet<QString> names;
        for (const auto &key : sk::table()) names.insert(key.name);
        QCOMPARE(names.size(), 70);
    }

    // Unlike key names, action names must match in case, because a stored set is read back through
    // them.
    void actionNames() {
        QCOMPARE(allShortcutActions().size(), 9);
        QCOMPARE(shortcutActionFromName(QStringLiteral("seekForward")), ShortcutAction::seekForward);
        QVERIFY(!shortcutActionFromName(QStringLiteral("SeekForward")));
        QCOMPARE(shortcutActionLabel(ShortcutAction::volumeDown), QString::fromUtf8("音量 \u2212"));
        QCOMPARE(shortcutActionLabel(ShortcutAction::toggleFavorite), QStringLiteral("收藏当前曲目"));
    }

    // The text is split at plus signs. A token that names a modifier sets its flag, and another
    // token names the key. Spaces around tokens, their case and the order of the modifiers make no
    // difference.
    void decodeBinding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<ShortcutBinding>>("expected");
        using B = std::optional<ShortcutBinding>;
        QTest::newRow("plain") << "Space" << B(bind("Space"));
        // Control sets the control flag and Cmd sets meta, the last argument of bind. Win in the
        // next row is another name for meta.
        QTest::newRow("aliases") << "Control+Cmd+space" << B(bind("Space", true, false, false, true));
        QTest::newRow("win") << "win+f5" << B(bind("F5", false, false, false, true));
        QTest::newRow("all modifiers, any order") << " shift + ALT+ctrl+meta+KeyP " << B(bind("KeyP", true, true, true, true));
        // The word key followed by a number gives that key id directly, so a key that has no name
        // in the table can still be stored.
        QTest::newRow("numeric key") << "key45" << B(ShortcutBinding{45});
        // KeyA is replaced by KeyB, while the ctrl flag read before it stays.
        QTest::newRow("last key wins") << "ctrl+KeyA+KeyB" << B(bind("KeyB", true));
        // The unknown token counts as the last key, so it undoes the valid KeyA and the whole text
        // gives no binding, rather than falling back to ctrl+KeyA.
        QTest::newRow("unknown last key") << "ctrl+KeyA+oops" << B();
        QTest::newRow("modifier only") << "SHIFT" << B();
        QTest::newRow("empty") << "   " << B();
        QTest::newRow("empty tokens skipped") << "ctrl++KeyC" << B(bind("KeyC", true));
        // The text starts like a numeric key, but what follows is no number and the table has no
        // such name.
        QTest::newRow("key without number") << "keyboard" << B();
    }
    void decodeBinding() {
        QFETCH(QString, text);
        QFETCH(std::optional<ShortcutBinding>, expected);
        QCOMPARE(ShortcutBinding::decode(text), expected);
    }

    // Modifiers are written in one fixed order, with ctrl before alt and shift, and alt before
    // meta, so equal bindings give equal text.
    void encodeAndLabel_data() {
        QTest::addColumn<ShortcutBinding>("binding");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("label");
        QTest::newRow("space") << bind("Space") << "Space" << "空格";
        QTest::newRow("ctrl shift p") << bind("KeyP", true, false, true) << "ctrl+shift+KeyP" << "Ctrl + Shift + P";
        // The name of the meta key is taken from shortcutMetaLabel(), so this row does not depend
        // on how that key is labelled.
        QTest::newRow("alt meta f5") << bind("F5", false, true, false, true) << "alt+meta+F5"
                                     << "Alt + " + shortcutMetaLabel() + " + F5";
        // Id 45 has no table name, so both forms fall back to the number.
        QTest::newRow("outside table") << ShortcutBinding{45} << "key45" << "Key(45)";
        QTest::newRow("media key") << bind("MediaPlayPause") << "MediaPlayPause" << QString::fromUtf8("⏯ 播放/暂停键");
        QTest::newRow("digit") << bind("Digit0", true) << "ctrl+Digit0" << "Ctrl + 0";
    }
    void encodeAndLabel() {
        QFETCH(ShortcutBinding, binding);
        QFETCH(QString, encoded);
        QFETCH(QString, label);
        QCOMPARE(binding.encode(), encoded);
        QCOMPARE(binding.label(), label);
        // Decoding the text must give back the same binding, numeric keys included, or a stored
        // shortcut would change on the next load.
        QCOMPARE(ShortcutBinding::decode(encoded), std::optional<ShortcutBinding>(binding));
    }

    void decodeSet_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("reencoded");
        using S = std::optional<QString>;
        // Only a missing value gives the defaults. The text lists next before previous because
        // encode() follows the order of the enumeration, not that of the map.
        QTest::newRow("nothing stored") << S() << "playPause=Space;next=ArrowRight;previous=ArrowLeft;volumeUp=ArrowUp;volumeDown=ArrowDown";
        // A text that is present but has no entries means that nothing is bound. It must not bring
        // the defaults back.
        QTest::newRow("empty text") << S(QString()) << "";
        QTest::newRow("lone semicolon") << S(";") << "";
        // The entry for next has no key and is dropped alone; its neighbours still load.
        QTest::newRow("bad entries skipped") << S("playPause=Space;next=;volumeUp=ArrowUp") << "playPause=Space;volumeUp=ArrowUp";
        QTest::newRow("case of action") << S("PlayPause=Space") << "";
        QTest::newRow("no action") << S("=Space") << "";
        QTest::newRow("no equals") << S("playPause") << "";
        QTest::newRow("later entry wins") << S("playPause=Space;playPause=KeyP") << "playPause=KeyP";
        // Spaces around an entry are ignored, and playPause moves to the front when the set is
        // written again.
        QTest::newRow("enumeration order") << S(" mute=ctrl+KeyM ; playPause=alt+Space") << "playPause=alt+Space;mute=ctrl+KeyM";
        QTest::newRow("unknown action") << S("shuffle=KeyS;next=KeyN") << "next=KeyN";
    }
    void decodeSet() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, reencoded);
        QCOMPARE(ShortcutBindings::decode(stored).encode(), reencoded);
    }

    // The map holds previous before next, the reverse of the encoded text. The order matters to
    // code that walks the entries, such as the search for a conflict.
    void defaultsKeepTheirMapOrder() {
        const auto &defaults = ShortcutBindings::defaults();
        QList<ShortcutAction> order;
        for (const auto &entry : defaults.entries()) order << entry.first;
        QCOMPARE(order, (QList<ShortcutAction>{ShortcutAction::playPause, ShortcutAction::previous,
                                                ShortcutAction::next, ShortcutAction::volumeUp,
                                                ShortcutAction::volumeDown}));
        QCOMPARE(defaults.binding(ShortcutAction::previous), bind("ArrowLeft"));
        QVERIFY(!defaults.binding(ShortcutAction::mute));
    }

    // The second mute entry overwrites the binding at index 0 instead of moving to the end, so two
    // entries remain and mute is still first.
    void laterEntryKeepsFirstPosition() {
        const auto set = ShortcutBindings::decode(QStringLiteral("mute=KeyM;next=KeyN;mute=KeyX"));
        QCOMPARE(set.entries().size(), 2);
        QCOMPARE(set.entries()[0].first, ShortcutAction::mute);
        QCOMPARE(set.entries()[0].second, bind("KeyX"));
    }

    // A known action is replaced in place and a new one goes to the end. An empty optional removes
    // the action: five defaults plus mute minus playPause leaves five. The result is a new set, so
    // it has to be assigned back.
    void withBindingKeepsOrAppendsPosition() {
        auto set = ShortcutBindings::defaults().withBinding(ShortcutAction::previous, bind("KeyB"));
        QCOMPARE(set.entries()[1].first, ShortcutAction::previous);
        QCOMPARE(set.entries()[1].second, bind("KeyB"));
        set = set.withBinding(ShortcutAction::mute, bind("KeyM")).withBinding(ShortcutAction::playPause, std::nullopt);
        QCOMPARE(set.entries().size(), 5);
        QCOMPARE(set.entries().last().first, ShortcutAction::mute);
        QVERIFY(!set.binding(ShortcutAction::playPause));
    }

    // The search walks the entries in order, skips the action that is asking and compares key and
    // modifiers together. KeyK asked for next therefore finds previous, and ctrl+KeyK asked for
    // mute finds nothing, since mute is its sole holder.
    void conflictReportsFirstOtherAction() {
        const auto set = ShortcutBindings::decode(QStringLiteral("next=KeyK;previous=KeyK;mute=ctrl+KeyK"));
        QCOMPARE(set.size(), 3);  // both equal bindings load
        QCOMPARE(set.conflictOf(bind("KeyK"), ShortcutAction::playPause), ShortcutAction::next);
        QCOMPARE(set.conflictOf(bind("KeyK"), ShortcutAction::next), ShortcutAction::previous);
        QCOMPARE(set.conflictOf(bind("KeyK", true), ShortcutAction::mute), std::nullopt);
        QCOMPARE(set.conflictOf(bind("KeyK", false, false, true), ShortcutAction::playPause), std::nullopt);
    }

    // The same pairs added in opposite order must be equal and share a hash, as a hash container
    // requires. A different binding or a missing action still makes two sets unequal.
    void setEqualityIgnoresOrder() {
        const auto a = ShortcutBindings().withBinding(ShortcutAction::mute, bind("KeyM")).withBinding(ShortcutAction::next, bind("KeyN"));
        const auto b = ShortcutBindings().withBinding(ShortcutAction::next, bind("KeyN")).withBinding(ShortcutAction::mute, bind("KeyM"));
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == b.withBinding(ShortcutAction::mute, bind("KeyM", true))));
        QVERIFY(!(a == b.withBinding(ShortcutAction::mute, std::nullopt)));
    }

    // The key must be equal, and each of the four modifiers must be held exactly when the binding
    // asks for it. The left or the right key of a pair will do.
    void matchesModifiersExactly_data() {
        QTest::addColumn<ShortcutBinding>("binding");
        QTest::addColumn<qint64>("key");
        QTest::addColumn<QList<qint64>>("held");
        QTest::addColumn<bool>("matches");
        // This is the id of KeyP; 0x71 in the last row is the key after it.
        const qint64 p = 0x70;
        QTest::newRow("plain") << bind("Space") << sk::space << QList<qint64>{} << true;
        QTest::newRow("plain with shift held") << bind("Space") << sk::space << QList<qint64>{sk::shiftLeft} << false;
        QTest::newRow("right control counts") << bind("KeyP", true) << p << QList<qint64>{sk::controlRight} << true;
        QTest::newRow("extra shift") << bind("KeyP", true) << p << QList<qint64>{sk::controlLeft, sk::shiftRight} << false;
        QTest::newRow("all four") << bind("KeyP", true, true, true, true) << p
                                  << QList<qint64>{sk::controlLeft, sk::altRight, sk::shiftLeft, sk::metaRight} << true;
        QTest::newRow("missing meta") << bind("KeyP", false, false, false, true) << p << QList<qint64>{} << false;
        // Caps Lock may show up among the held keys, but it is none of the four modifiers and so
        // does not spoil the match.
        QTest::newRow("caps lock ignored") << bind("KeyP") << p << QList<qint64>{sk::capsLock} << true;
        QTest::newRow("other key") << bind("KeyP") << qint64(0x71) << QList<qint64>{} << false;
    }
    void matchesModifiersExactly() {
        QFETCH(ShortcutBinding, binding);
        QFETCH(qint64, key);
        QFETCH(QList<qint64>, held);
        QFETCH(bool, matches);
        QCOMPARE(binding.matches(ShortcutKeyPress{key, held}), matches);
    }
};

MORAVINE_TEST_CORE_MAIN(ShortcutBindingsTest)
#include "tst_shortcut_bindings.moc"

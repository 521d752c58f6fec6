// The bindings controller over the real preference store: loading, the four
// operations, what is stored under the key, restarts and failed writes.

#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "features/shortcuts/application/shortcut_bindings_controller.h"
#include "features/shortcuts/domain/shortcut_keys.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace moravine;

namespace {
// The name must be in the key table, because the lookup result is dereferenced unchecked. Shift
// and meta keep their default of not being held.
ShortcutBinding bind(const char *name, bool control = false, bool alt = false) {
    return ShortcutBinding{*shortcut_keys::idForName(QLatin1String(name)), control, alt};
}

// One "run" of the app: a fresh provider scope over the preferences file.
struct Run {
    // The override has to be in place before the first read of the store. The factory runs later
    // than this constructor, so it captures the path by value.
    explicit Run(const QString &file) {
        scope.container().overrideProvider(preferenceStoreProvider,
                                           [file](ProviderRef &) { return std::make_shared<PreferenceStore>(file); });
    }
    // The reference belongs to an object kept by this run's container, so it must not be used
    // after the Run has gone.
    ShortcutBindingsController &controller() { return *scope.container().read(shortcutBindingsProvider); }
    PreferenceStore &store() { return *scope.container().read(preferenceStoreProvider); }
    ProviderScope scope;
};
}  // namespace

// Each test opens a Run on the same preferences file, works through the controller and then looks
// at the store. A restart is played by letting one Run go out of scope and opening another, so
// what the second one sees has to come from the file. The file is deleted before each test, so
// nothing carries over.
class ShortcutBindingsControllerTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _dir;
    // The preferences live in a subfolder, so that breakFolder() can move that folder away while
    // the temporary directory stays.
    QString folder() const { return _dir.filePath(QStringLiteral("prefs")); }
    QString file() const { return folder() + QStringLiteral("/preferences.json"); }
    // Writes fail while the store's folder is replaced by a plain file.
    void breakFolder() {
        // The rename comes first, because the blocking file needs the folder's path to be free.
        // The preferences keep their content under the .moved name.
        QVERIFY(QDir().rename(folder(), folder() + QStringLiteral(".moved")));
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Undoes breakFolder() in reverse: the blocker has to go before the folder can take its name
    // back.
    void repairFolder() {
        QVERIFY(QFile::remove(folder()));
        QVERIFY(QDir().rename(folder() + QStringLiteral(".moved"), folder()));
    }

private slots:
    // Runs before each test, whereas initTestCase() below runs once, ahead of the first init(),
    // and makes the folder.
    void init() { QFile::remove(file()); }
    void initTestCase() { QVERIFY(QDir().mkpath(folder())); }

    // Loading the defaults must not write them, or a later change to the defaults would not reach
    // a user who never touched the settings.
    void nothingStoredGivesDefaults() {
        Run run(file());
        QVERIFY(run.controller().state().hasData());
        QCOMPARE(run.controller().current(), ShortcutBindings::defaults());
        QVERIFY(!run.store().contains(QStringLiteral("player_shortcuts.bindings.v1")));
    }

    void assignTakesBindingFromOtherActionInOneWrite() {
        Run run(file());
        int published = 0;
        // The counter is connected after the controller exists, so the initial load does not
        // count. It is read straight after assign(), so the signal must arrive before that call
        // returns.
        connect(&run.controller(), &ShortcutBindingsController::stateChanged, this, [&] { ++published; });
        run.controller().assign(ShortcutAction::next, bind("Space"));
        QCOMPARE(published, 1);
        const auto set = run.controller().current();
        QVERIFY(!set.binding(ShortcutAction::playPause));
        QCOMPARE(set.binding(ShortcutAction::next), bind("Space"));
        // Space was the default of playPause, so that action drops out of the text altogether. The
        // other defaults are now written in full.
        QCOMPARE(*run.store().getString(QStringLiteral("player_shortcuts.bindings.v1")),
                 QStringLiteral("next=Space;previous=ArrowLeft;volumeUp=ArrowUp;volumeDown=ArrowDown"));
    }

    void reassigningSameBindingWritesNothing() {
        Run run(file());
        // This write succeeds and is the one found on disk at the end.
        run.controller().assign(ShortcutAction::mute, bind("KeyM", true));
        // From here on every write fails: an operation that writes would throw.
        breakFolder();
        int published = 0;
        connect(&run.controller(), &ShortcutBindingsController::stateChanged, this, [&] { ++published; });
        run.controller().assign(ShortcutAction::mute, bind("KeyM", true));
        // Space is already bound to playPause by default, so this is no change either.
        run.controller().assign(ShortcutAction::playPause, bind("Space"));
        QCOMPARE(published, 0);

        // A real change publishes, then reports the failed write.
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, run.controller().assign(ShortcutAction::mute, bind("KeyN")));
        // The new set is published before the write and is not taken back when the write fails:
        // memory holds KeyN while the file still holds ctrl+KeyM.
        QCOMPARE(published, 1);
        QCOMPARE(run.controller().current().binding(ShortcutAction::mute), bind("KeyN"));
        repairFolder();
        // The file still holds the last good write.
        PreferenceStore onDisk(file());
        // A second store reads the file afresh, so the check does not see what the running
        // controller holds in memory.
        QCOMPARE(ShortcutBindings::decode(onDisk.getString(QStringLiteral("player_shortcuts.bindings.v1")))
                     .binding(ShortcutAction::mute),
                 bind("KeyM", true));
    }

    void clearAllSurvivesRestart() {
        {
            Run run(file());
            // The key is kept with an empty text instead of being removed. Without it the next
            // start would find nothing stored and load the defaults again.
            run.controller().clearAll();
            QVERIFY(run.controller().current().isEmpty());
            QCOMPARE(*run.store().getString(QStringLiteral("player_shortcuts.bindings.v1")), QString());
        }
        Run again(file());
        QVERIFY(again.controller().state().hasData());
        QVERIFY(again.controller().current().isEmpty());
    }

    void resetRemovesKeyAndRestoresDefaults() {
        {
            Run run(file());
            run.controller().clear(ShortcutAction::playPause);
            // The action has no default, so it is added to the four bindings left after the clear.
            run.controller().assign(ShortcutAction::toggleFavorite, bind("KeyF", true, true));
            QCOMPARE(*run.store().getString(QStringLiteral("player_shortcuts.bindings.v1")),
                     QStringLiteral("next=ArrowRight;previous=ArrowLeft;volumeUp=ArrowUp;volumeDown=ArrowDown;"
                                    "toggleFavorite=ctrl+alt+KeyF"));
        }
        {
            Run run(file());
            QCOMPARE(run.controller().current().binding(ShortcutAction::toggleFavorite), bind("KeyF", true, true));
            QVERIFY(!run.controller().current().binding(ShortcutAction::playPause));
            // Reset removes the key instead of storing the defaults as text, so the next run takes
            // the path for nothing stored.
            run.controller().resetToDefaults();
            QCOMPARE(run.controller().current(), ShortcutBindings::defaults());
            QVERIFY(!run.store().contains(QStringLiteral("player_shortcuts.bindings.v1")));
        }
        Run again(file());
        QCOMPARE(again.controller().current(), ShortcutBindings::defaults());
    }

    void storedValueOfWrongTypeIsALoadError() {
        {
            // The number is written by a store of its own, which is gone before the Run opens the
            // file.
            PreferenceStore store(file());
            store.set(QStringLiteral("player_shortcuts.bindings.v1"), 42);
        }
        Run run(file());
        const auto &state = run.controller().state();
        QCOMPARE(state.status, ShortcutBindingsState::Status::error);
        QVERIFY(!state.error.isEmpty());
        // A failed load leaves the set empty and does not fall back to the defaults.
        QVERIFY(run.controller().current().isEmpty());
        // The value is kept until the user changes something.
        QCOMPARE(*run.store().getInt(QStringLiteral("player_shortcuts.bindings.v1")), 42);
        // The change starts from that empty set, so the stored text holds mute alone and the
        // number is overwritten.
        run.controller().assign(ShortcutAction::mute, bind("KeyM"));
        QCOMPARE(*run.store().getString(QStringLiteral("player_shortcuts.bindings.v1")), QStringLiteral("mute=KeyM"));
    }
};

MORAVINE_TEST_CORE_MAIN(ShortcutBindingsControllerTest)
#include "tst_shortcut_bindings_controller.moc"

// The shortcut host and its dispatch: which key presses act (key-down only,
// no repeat, not while capturing or typing, exact modifiers, first match
// consumes), what each action does to the music or audiobook player, the
// 80 ms volume rule on an injected clock, mute and its restore, seeking, and
// system-wide hot keys from the host's channel.

#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/shortcuts/application/shortcut_capture_active.h"
#include "features/shortcuts/application/shortcut_dispatcher.h"
#include "features/shortcuts/data/global_shortcut_channel.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "support/scripted_audio_backend.h"

#include <QCborMap>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// Players and favourites that record what they were asked to do.
class RecordingPlayer : public PlayerController {
public:
    // The base class needs a backend to be built. The overridden calls below record themselves
    // instead of passing on to it.
    RecordingPlayer() : PlayerController(std::make_shared<moravine::test::ScriptedAudioBackend>()) {}
    // Tests set this by hand. The recorded calls never change it, so after play() the status is
    // still what the test last wrote.
    PlaybackState current;
    QStringList calls;
    const PlaybackState &state() const override { return current; }
    QCoro::Task<void> play() override { return record(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return record(QStringLiteral("pause")); }
    QCoro::Task<void> next() override { return record(QStringLiteral("next")); }
    QCoro::Task<void> previous() override { return record(QStringLiteral("previous")); }
    // The position is recorded in milliseconds, so 40 seconds reads as seek 40000.
    QCoro::Task<void> seek(std::chrono::milliseconds position) override {
        return record(QStringLiteral("seek %1").arg(position.count()));
    }

private:
    // A coroutine that finishes without suspending. The text is taken by value, so it lives in the
    // coroutine frame and not in a temporary of the caller.
    QCoro::Task<void> record(QString call) {
        calls << call;
        co_return;
    }
};

// Works like RecordingPlayer, but has no seek, because in audiobook mode the seek actions are
// expected to arrive as next and previous.
class RecordingBookPlayer : public AudiobookPlayerController {
public:
    AudiobookPlaybackState current;
    QStringList calls;
    const AudiobookPlaybackState &state() const override { return current; }
    QCoro::Task<void> play() override { return record(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return record(QStringLiteral("pause")); }
    QCoro::Task<void> next() override { return record(QStringLiteral("next")); }
    QCoro::Task<void> previous() override { return record(QStringLiteral("previous")); }

private:
    QCoro::Task<void> record(QString call) {
        calls << call;
        co_return;
    }
};

// Keeps the favourites in a plain set, so a test can read the outcome of a toggle directly.
class Favourites : public CollectionsController {
public:
    QSet<QString> ids;
    bool isFavoriteTrack(const QString &id) const override { return ids.contains(id); }
    QCoro::Task<bool> addFavoriteTrack(QString id) override { return change(id, true); }
    QCoro::Task<bool> removeFavoriteTrack(QString id) override { return change(id, false); }

private:
    QCoro::Task<bool> change(QString id, bool add) {
        // Worked out before the set is touched, since afterwards the old membership is lost.
        // Adding an id that is already there gives false, though the signal is still sent.
        const bool changed = add ? !ids.contains(id) : ids.contains(id);
        if (add) ids.insert(id); else ids.remove(id);
        Q_EMIT stateChanged();
        co_return changed;
    }
};

Track track(const char *id) { return Track(QString::fromLatin1(id), QStringLiteral("Title")); }

}  // namespace

// Every test gets a fresh provider scope with recording players, in-memory favourites and a
// messenger pair whose far end stands in for the host program. The first group calls
// ShortcutDispatcher directly and awaits its task. The window tests load a small scene around
// ShortcutHost, send real key events and poll for the effect, because there nobody hands back a
// task to wait for. Volume is checked in the preferences record, playback in the recorded calls.
class ShortcutHostTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<RecordingPlayer> _music;
    std::shared_ptr<RecordingBookPlayer> _book;
    std::shared_ptr<Favourites> _favourites;
    // Two ends of one connection: the app's channel talks through the first, and the tests answer
    // and trigger actions through the second.
    std::unique_ptr<BinaryMessenger> _appEnd, _hostEnd;
    // Counts the calls that reach the host end. The window tests wait for it to become 1, which
    // shows that the scene's host has registered its bindings.
    int _applyCalls = 0;
    // Milliseconds for the injected clock. It is not reset between tests; each test builds its own
    // dispatcher, so only the distance between two presses matters.
    qint64 _now = 0;

    ProviderContainer &container() { return _scope->container(); }
    PlayerPreferencesController &preferences() { return *container().read(playerPreferencesProvider); }
    // The record is dereferenced, so it must have loaded; init() waits for that.
    const PlayerPreferences &record() { return *preferences().record(); }

    // The switch and the chosen mode are two separate preferences, and the effective mode also
    // needs the availability that init() overrides to true. The last check makes sure that the
    // three together gave the mode the test wants.
    void setAudiobookMode(bool on) {
        test::awaitTask(preferences().setAudiobookModeEnabled(on));
        test::awaitTask(preferences().setPlayerMode(on ? PlayerMode::audiobook : PlayerMode::music));
        QCOMPARE(*container().read(effectivePlayerModeProvider), on ? PlayerMode::audiobook : PlayerMode::music);
    }

    // The host program asks the app to carry out an action.
    void hostTriggers(const QString &action) {
        bool answered = false;
        // Either kind of answer, success or error, counts here. It shows that the request was
        // handled, not that the action has finished, so callers still poll for its effect.
        MethodChannel(GlobalShortcutChannel::channelName, _hostEnd.get())
            .invokeMethod(QStringLiteral("trigger"), action, [&](const MethodResponse &) { answered = true; });
        QTRY_VERIFY(answered);
    }

    // Writes `qml` to a file named `name`.qml, shows it in `view` and waits
    // until the window is on screen.
    bool showScene(QQuickView &view, const QString &name, const char *qml) {
        // Lets the scene find the Moravine module in the application's resources, though the scene
        // itself is a file on disk.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString path = _dir.filePath(name + QStringLiteral(".qml"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(qml) < 0) return false;
        // Closed before loading, so that the whole text is on disk when the view reads it.
        f.close();
        view.setSource(QUrl::fromLocalFile(path));
        // A local file is loaded at once, so the status is already final here and the errors can
        // be printed.
        if (view.status() != QQuickView::Ready) {
            qWarning() << view.errors();
            return false;
        }
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

private slots:
    void init() {
        // The temporary directory serves the whole class, so the preferences of the previous test
        // have to go before the new scope opens the file.
        QFile::remove(_dir.filePath(QStringLiteral("prefs.json")));
        _scope = std::make_unique<ProviderScope>();
        const QString file = _dir.filePath(QStringLiteral("prefs.json"));
        // The overrides come before the first read further down, which builds the preferences on
        // top of this store.
        container().overrideProvider(preferenceStoreProvider,
                                     [file](ProviderRef &) { return std::make_shared<PreferenceStore>(file); });
        _music = std::make_shared<RecordingPlayer>();
        _book = std::make_shared<RecordingBookPlayer>();
        _favourites = std::make_shared<Favourites>();
        // The provider holds a pointer to the base class, so the recorder is converted here; the
        // test keeps its own pointer to read the calls.
        container().overrideWithValue(playerControllerProvider, std::shared_ptr<PlayerController>(_music));
        container().overrideWithValue(audiobookPlayerProvider, std::shared_ptr<AudiobookPlayerController>(_book));
        // Unlike the players, the favourites are bound to their change signal, so whoever depends
        // on the provider hears of a toggle.
        container().overrideProvider(collectionsControllerProvider, [favourites = _favourites](ProviderRef &ref) {
            ref.bindChanges(favourites.get(), &CollectionsController::stateChanged);
            return std::shared_ptr<CollectionsController>(favourites);
        });
        container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));

        auto [app, host] = BinaryMessenger::createPair();
        _appEnd = std::move(app);
        _hostEnd = std::move(host);
        _applyCalls = 0;
        // The far end must be listening before a scene creates its ShortcutHost, or the
        // registration would have nobody to answer it.
        MethodChannel(GlobalShortcutChannel::channelName, _hostEnd.get())
            .setMethodCallHandler([this](const MethodCall &, MethodResult result) {
                ++_applyCalls;
                result.success(QCborMap());
            });
        container().overrideWithValue(globalShortcutChannelProvider,
                                      std::make_shared<GlobalShortcutChannel>(_appEnd.get()));
        // Waiting for the load makes record() usable. Both volumes then start at 50, so a test can
        // tell any change from the starting value.
        test::awaitTask(preferences().loadedRecord());
        test::awaitTask(preferences().setMusicVolume(50));
        test::awaitTask(preferences().setAudiobookVolume(50));
    }
    void cleanup() {
        // The scope goes first: the channel inside it was given a bare pointer to the app end,
        // which must outlive it.
        _scope.reset();
        _appEnd.reset();
        _hostEnd.reset();
    }

    // ---- dispatch ---------------------------------------------------------

    void volumeStepsAtMostEvery80ms() {
        // One step is 5. Presses at 0, 100 and 200 act and take 50 to 65; those at 50 and 150 come
        // too early. An ignored press does not restart the window, otherwise the press at 100
        // would fall only 50 after the one at 50 and be lost as well.
        ShortcutDispatcher dispatcher([this] { return _now; });
        for (qint64 at : {0, 50, 100, 150, 200}) {
            _now = at;
            test::awaitTask(dispatcher.dispatch(ShortcutAction::volumeUp));
        }
        QCOMPARE(record().musicVolume, 65.0);
        // A press inside the window still restarts nothing: 279 is 79 after 200.
        _now = 279;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::volumeDown));
        QCOMPARE(record().musicVolume, 65.0);
        // Exactly 80 after the last accepted press is enough. That press was volume up, so both
        // directions share one window.
        _now = 280;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::volumeDown));
        QCOMPARE(record().musicVolume, 60.0);
    }

    void volumeIsClampedAndFollowsTheMode() {
        ShortcutDispatcher dispatcher([this] { return _now; });
        test::awaitTask(preferences().setMusicVolume(98));
        // 98 plus 5 would be 103 and stops at 100. Below, 3 minus 5 stops at 0.
        test::awaitTask(dispatcher.dispatch(ShortcutAction::volumeUp));
        QCOMPARE(record().musicVolume, 100.0);
        setAudiobookMode(true);
        test::awaitTask(preferences().setAudiobookVolume(3));
        // Moves past the 80 ms window, since the same dispatcher has just accepted a press.
        _now += 100;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::volumeDown));
        QCOMPARE(record().audiobookVolume, 0.0);
        // A step in audiobook mode must leave the music volume as it was.
        QCOMPARE(record().musicVolume, 100.0);
    }

    void muteRemembersAndRestores() {
        // The dispatcher runs on its own clock here, and the mute presses follow each other at
        // once, so the 80 ms rule must not apply to mute.
        ShortcutDispatcher dispatcher;
        // Nothing remembered: unmuting gives 50.
        test::awaitTask(preferences().setMusicVolume(0));
        test::awaitTask(dispatcher.dispatch(ShortcutAction::mute));
        QCOMPARE(record().musicVolume, 50.0);

        test::awaitTask(preferences().setMusicVolume(70));
        // Muting stores the current 70 and sets 0. The next press finds 0 and puts 70 back.
        test::awaitTask(dispatcher.dispatch(ShortcutAction::mute));
        QCOMPARE(record().musicVolume, 0.0);
        test::awaitTask(dispatcher.dispatch(ShortcutAction::mute));
        QCOMPARE(record().musicVolume, 70.0);

        // One remembered value serves both modes.
        test::awaitTask(dispatcher.dispatch(ShortcutAction::mute));
        // Music has just been muted from 70. With the audiobook volume at 0, the next press counts
        // as unmuting and uses that 70, while music stays muted.
        setAudiobookMode(true);
        test::awaitTask(preferences().setAudiobookVolume(0));
        test::awaitTask(dispatcher.dispatch(ShortcutAction::mute));
        QCOMPARE(record().audiobookVolume, 70.0);
        QCOMPARE(record().musicVolume, 0.0);
    }

    void playPauseFollowsThePlayersState() {
        ShortcutDispatcher dispatcher;
        // The dispatcher has to look at the player's state on each press. The recorder does not
        // change its own status, so the test moves it between presses.
        _music->current.status = PlaybackStatus::playing;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::playPause));
        _music->current.status = PlaybackStatus::paused;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::playPause));
        QCOMPARE(_music->calls, (QStringList{QStringLiteral("pause"), QStringLiteral("play")}));

        setAudiobookMode(true);
        // The audiobook player reports a plain flag where the music player has a status.
        _book->current.isPlaying = true;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::playPause));
        _book->current.isPlaying = false;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::playPause));
        QCOMPARE(_book->calls, (QStringList{QStringLiteral("pause"), QStringLiteral("play")}));
        // Still the two calls from before the switch: the music player is not addressed in
        // audiobook mode.
        QCOMPARE(_music->calls.size(), 2);
    }

    void seekMovesTenSecondsNotBelowZero() {
        ShortcutDispatcher dispatcher;
        // 4 s minus 10 s would be negative, so the seek goes to 0.
        _music->current.position = 4s;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::seekBackward));
        _music->current.position = 30s;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::seekForward));
        // The recorder's position is still 30 s after the forward seek, so going back gives 20000
        // and not 30000.
        test::awaitTask(dispatcher.dispatch(ShortcutAction::seekBackward));
        test::awaitTask(dispatcher.dispatch(ShortcutAction::next));
        test::awaitTask(dispatcher.dispatch(ShortcutAction::previous));
        QCOMPARE(_music->calls, (QStringList{QStringLiteral("seek 0"), QStringLiteral("seek 40000"),
                                             QStringLiteral("seek 20000"), QStringLiteral("next"),
                                             QStringLiteral("previous")}));
    }

    void audiobookModeTurnsSeekIntoChapters() {
        ShortcutDispatcher dispatcher;
        setAudiobookMode(true);
        // In audiobook mode seekForward and next both go to the next chapter, and the two backward
        // actions both go to the previous one, which gives the repeated pair below.
        for (auto action : {ShortcutAction::seekForward, ShortcutAction::seekBackward, ShortcutAction::next,
                            ShortcutAction::previous})
            test::awaitTask(dispatcher.dispatch(action));
        QCOMPARE(_book->calls, (QStringList{QStringLiteral("next"), QStringLiteral("previous"),
                                            QStringLiteral("next"), QStringLiteral("previous")}));
        QVERIFY(_music->calls.isEmpty());

        // The favourite is still the music player's track.
        _music->current.currentTrack = track("song-1");
        test::awaitTask(dispatcher.dispatch(ShortcutAction::toggleFavorite));
        QCOMPARE(_favourites->ids, QSet<QString>{QStringLiteral("song-1")});
    }

    void favouriteToggles() {
        ShortcutDispatcher dispatcher;
        test::awaitTask(dispatcher.dispatch(ShortcutAction::toggleFavorite));  // no track: nothing
        QVERIFY(_favourites->ids.isEmpty());
        // The first toggle adds the track and the second removes it, because the dispatcher asks
        // whether it is a favourite each time.
        _music->current.currentTrack = track("t7");
        test::awaitTask(dispatcher.dispatch(ShortcutAction::toggleFavorite));
        QVERIFY(_favourites->ids.contains(QStringLiteral("t7")));
        test::awaitTask(dispatcher.dispatch(ShortcutAction::toggleFavorite));
        QVERIFY(_favourites->ids.isEmpty());
    }

    // ---- the host in a window --------------------------------------------

    void keysInTheWindow() {
        QQuickView view;
        QVERIFY(showScene(view, QStringLiteral("HostScene"), R"(
import QtQuick
import QtQuick.Controls
import Moravine
ShortcutHost {
    width: 400; height: 200
    // The keys that reached the focused item.
    property var keysSeen: []
    Item {
        objectName: "focusTarget"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { parent.keysSeen = parent.keysSeen.concat([event.key]); event.accepted = true }
    }
    TextField { objectName: "search"; y: 120; width: 200 }
}
)"));
        // The root of the scene is the ShortcutHost itself, so its properties can be read from
        // here.
        QObject *root = view.rootObject();
        // Creating the host registered the bindings with the host program.
        QTRY_COMPARE(_applyCalls, 1);

        // A bound key acts and goes no further.
        const auto seen = [root] {
            // Reads the list from the scene on each call, so a check sees the keys that have
            // arrived up to then.
            QList<int> keys;
            for (const QVariant &key : root->property("keysSeen").toList()) keys << key.toInt();
            return keys;
        };
        QTest::keyClick(&view, Qt::Key_Space);
        // Space is bound to playPause by default, and the player is not playing, so this is a
        // play. The action runs as a task, hence the polling.
        QTRY_COMPARE(_music->calls, QStringList{QStringLiteral("play")});
        QCOMPARE(seen(), QList<int>{});

        // Modifiers must match exactly; unbound keys reach the focused item.
        QTest::keyClick(&view, Qt::Key_Space, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Q);
        // QTest presses the Shift key itself before Space, so three keys arrive. None of them is
        // taken, because plain Space does not match while Shift is held.
        QCOMPARE(seen(), (QList<int>{Qt::Key_Shift, Qt::Key_Space, Qt::Key_Q}));

        // An auto-repeated press neither acts nor is consumed.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        // A key click cannot be marked as auto-repeat, so the event is built by hand with its last
        // argument set and sent to the window directly.
        QCoreApplication::sendEvent(&view, &repeat);
        QCOMPARE(seen().last(), int(Qt::Key_Right));
        QCOMPARE(_music->calls.size(), 1);
        // The same key without the repeat mark does act, which shows that the mark alone held it
        // back.
        QTest::keyClick(&view, Qt::Key_Right);
        QTRY_COMPARE(_music->calls.size(), 2);
        QCOMPARE(_music->calls.last(), QStringLiteral("next"));

        // While the settings card waits for a key, keys are not shortcuts.
        container().read(shortcutCaptureActiveProvider)->setValue(true);
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE(seen().last(), int(Qt::Key_Space));
        QCOMPARE(_music->calls.size(), 2);
        // ... but system-wide hot keys still act.
        hostTriggers(QStringLiteral("previous"));
        QTRY_COMPARE(_music->calls.last(), QStringLiteral("previous"));
        container().read(shortcutCaptureActiveProvider)->setValue(false);

        // Typing in a text field: Space types a space.
        auto *search = root->findChild<QQuickItem *>(QStringLiteral("search"));
        // The field takes over the focus, and the host judges typing by the window's focused item.
        search->forceActiveFocus();
        QVERIFY(ShortcutHost::textInputFocused(&view));
        const int callsBefore = _music->calls.size();
        QTest::keyClick(&view, Qt::Key_A, Qt::NoModifier);
        // Space is bound to playPause, so this is the press that would go missing from the text if
        // the host took it.
        QTest::keyClick(&view, Qt::Key_Space, Qt::NoModifier);
        QTest::keyClick(&view, Qt::Key_B, Qt::NoModifier);
        QCOMPARE(search->property("text").toString(), QStringLiteral("a b"));
        QCOMPARE(_music->calls.size(), callsBefore);
        hostTriggers(QStringLiteral("seekForward"));
        QTRY_COMPARE(_music->calls.size(), callsBefore + 1);
        // The position was never set and counts as 0, so ten seconds forward is 10000.
        QCOMPARE(_music->calls.last(), QStringLiteral("seek 10000"));
        // Names that are no action do nothing.
        hostTriggers(QStringLiteral("SeekForward"));
        // The request has been answered, but an action could still start late. The short wait
        // gives it the chance to show up in the count.
        QTest::qWait(20);
        QCOMPARE(_music->calls.size(), callsBefore + 1);
    }

    // An open menu or drop-down list keeps the arrows, Space and Return: its
    // highlight moves and its entry is chosen; once closed, keys are
    // shortcuts again.
    void anOpenMenuKeepsItsKeys() {
        QQuickView view;
        QVERIFY(showScene(view, QStringLiteral("MenuScene"), R"(
import QtQuick
import QtQuick.Controls
import Moravine
ShortcutHost {
    width: 400; height: 300
    property int chosen: -1
    Item { anchors.fill: parent; focus: true }
    Button {
        objectName: "more"
        text: "More"
        onClicked: menu.open()
        Menu {
            id: menu
            y: parent.height
            Repeater {
                model: 3
                MenuItem { required property int index; text: "Entry " + index; onTriggered: chosen = index }
            }
        }
    }
    ComboBox { objectName: "combo"; x: 200; model: ["one", "two", "three"] }
    // A drawn menu of its own that walks its entries with the keys.
    property var ownMenuKeys: []
    Popup {
        id: ownMenu
        objectName: "ownMenu"
        y: 150
        focus: true
        readonly property bool takesKeys: true
        contentItem: Item {
            implicitWidth: 100; implicitHeight: 60
            focus: true
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) return
                ownMenuKeys = ownMenuKeys.concat([event.key])
                event.accepted = true
            }
        }
    }
    function openOwnMenu() { ownMenu.open() }
}
)"));
        QObject *root = view.rootObject();
        QTRY_COMPARE(_applyCalls, 1);
        // Gives the middle of a named item in scene coordinates, which are also the window's, as
        // mouseClick expects. The name must exist in the scene.
        const auto centre = [root](const char *name) {
            auto *item = root->findChild<QQuickItem *>(QLatin1String(name));
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };

        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre("more"));
        // The keys may be sent only once the menu has the focus; before that they would still act
        // as shortcuts.
        QTRY_VERIFY(ShortcutHost::menuFocused(&view));
        // The menu opens with no entry highlighted, so the first Down goes to entry 0 and the
        // second to entry 1, which Return then chooses. These arrows are bound to volume down,
        // previous and next by default, so an unchanged volume and an empty call list show that
        // the host let them through.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) QTest::keyClick(&view, key);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(root->property("chosen").toInt(), 1);
        QVERIFY(_music->calls.isEmpty());
        QCOMPARE(record().musicVolume, 50.0);

        auto *combo = root->findChild<QQuickItem *>(QStringLiteral("combo"));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre("combo"));
        QTRY_VERIFY(ShortcutHost::menuFocused(&view));
        // The list starts at its current entry 0, so two steps down reach entry 2.
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 2);
        QVERIFY(_music->calls.isEmpty());
        QCOMPARE(record().musicVolume, 50.0);

        // This popup is neither a Menu nor a ComboBox. It declares takesKeys, and the host must
        // respect it in the same way.
        QMetaObject::invokeMethod(root, "openOwnMenu");
        QTRY_VERIFY(ShortcutHost::menuFocused(&view));
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE(root->property("ownMenuKeys").toList().size(), 2);
        QVERIFY(_music->calls.isEmpty());
        // The popup's item leaves Escape unaccepted, so the key goes on to the popup and closes
        // it.
        QTest::keyClick(&view, Qt::Key_Escape);

        // All closed: Space plays again.
        QTRY_VERIFY(!ShortcutHost::menuFocused(&view));
        // Puts the focus back on an item inside the host, so that the next key passes through it.
        root->findChildren<QQuickItem *>().first()->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Space);
        QTRY_COMPARE(_music->calls, QStringList{QStringLiteral("play")});
    }

    // A focused list that walks its rows keeps Up and Down (Left and Right
    // stay shortcuts); a grid keeps all four arrows; once the focus leaves
    // them, the arrows are shortcuts again.
    void aFocusedListOrGridKeepsItsArrows() {
        QQuickView view;
        QVERIFY(showScene(view, QStringLiteral("ListScene"), R"(
import QtQuick
import Moravine
ShortcutHost {
    width: 400; height: 400
    Item { objectName: "plain"; width: 10; height: 10 }
    ListView {
        objectName: "list"
        y: 20; width: 200; height: 180
        model: 10
        focus: true
        readonly property int takesArrowKeys: Qt.Vertical
        delegate: Item { width: 200; height: 20 }
    }
    GridView {
        objectName: "grid"
        y: 220; width: 200; height: 180
        cellWidth: 50; cellHeight: 50
        model: 12
        readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
        delegate: Item { width: 50; height: 50 }
    }
}
)"));
        QObject *root = view.rootObject();
        QTRY_COMPARE(_applyCalls, 1);
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        auto *grid = root->findChild<QQuickItem *>(QStringLiteral("grid"));
        // Keys are sent only after the list has the focus, since the host decides by the focused
        // item who gets the arrows.
        QTRY_VERIFY(list->hasActiveFocus());
        QCOMPARE(list->property("currentIndex").toInt(), 0);

        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Up);
        // Two steps down and one up from row 0 end at row 1. Up and Down are the default volume
        // keys, so the volume must still be 50.
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        QCOMPARE(record().musicVolume, 50.0);
        QVERIFY(_music->calls.isEmpty());
        // The list claims the vertical arrows alone, so Right stays bound to next.
        QTest::keyClick(&view, Qt::Key_Right);
        QTRY_COMPARE(_music->calls, QStringList{QStringLiteral("next")});

        grid->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Down);
        // The grid is 200 wide with cells of 50, which makes four columns: Right goes from 0 to 1
        // and Down from 1 to 5. The one recorded call is still the earlier next.
        QCOMPARE(grid->property("currentIndex").toInt(), 5);
        QCOMPARE(_music->calls.size(), 1);
        QCOMPARE(record().musicVolume, 50.0);

        // This item declares no claim to the arrows, so Down lowers the volume again, and neither
        // view moves although both are still on screen.
        root->findChild<QQuickItem *>(QStringLiteral("plain"))->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Down);
        QTRY_VERIFY(record().musicVolume < 50.0);
        QCOMPARE(grid->property("currentIndex").toInt(), 5);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
    }

    // A focused chip or button that chooses itself with Space and Return
    // (`takesActivationKeys`) gets those keys, with or without the keypad;
    // Space with a modifier, and Space anywhere else, stay shortcuts.
    void aFocusedChipKeepsSpaceAndReturn() {
        QQuickView view;
        QVERIFY(showScene(view, QStringLiteral("ChipScene"), R"(
import QtQuick
import Moravine
ShortcutHost {
    width: 400; height: 200
    property var chipKeys: []
    Item { objectName: "plain"; width: 10; height: 10 }
    Rectangle {
        objectName: "chip"
        y: 20; width: 80; height: 30
        focus: true
        readonly property bool takesActivationKeys: true
        Keys.onPressed: (event) => { parent.chipKeys = parent.chipKeys.concat([event.key]); event.accepted = true }
    }
}
)"));
        QObject *root = view.rootObject();
        QTRY_COMPARE(_applyCalls, 1);
        auto *chip = root->findChild<QQuickItem *>(QStringLiteral("chip"));
        QTRY_VERIFY(chip->hasActiveFocus());
        const auto chipKeys = [root] {
            QList<int> keys;
            for (const QVariant &key : root->property("chipKeys").toList()) keys << key.toInt();
            return keys;
        };
        // The answer depends on the focused item and the key together: the chip claims Space, but
        // not an arrow.
        QVERIFY(ShortcutHost::activationKeyTaken(&view, Qt::Key_Space));
        QVERIFY(!ShortcutHost::activationKeyTaken(&view, Qt::Key_Right));
        QTest::keyClick(&view, Qt::Key_Space);
        QTest::keyClick(&view, Qt::Key_Return);
        // Enter on the keypad carries the keypad modifier, which must not count as a modifier held
        // by the user.
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(chipKeys(), (QList<int>{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}));
        QVERIFY(_music->calls.isEmpty());
        // The arrows are no chip's: they stay shortcuts.
        QTest::keyClick(&view, Qt::Key_Right);
        QTRY_COMPARE(_music->calls, QStringList{QStringLiteral("next")});

        root->findChild<QQuickItem *>(QStringLiteral("plain"))->forceActiveFocus();
        QVERIFY(!ShortcutHost::activationKeyTaken(&view, Qt::Key_Space));
        QTest::keyClick(&view, Qt::Key_Space);
        // Space now acts as playPause, and the chip's list stays at three keys.
        QTRY_COMPARE(_music->calls.size(), 2);
        QCOMPARE(_music->calls.last(), QStringLiteral("play"));
        QCOMPARE(chipKeys().size(), 3);
    }

    void noBindingsNoShortcuts() {
        // A stored value the bindings cannot be read from: nothing is bound.
        container().read(preferenceStoreProvider)->set(QStringLiteral("player_shortcuts.bindings.v1"), 3);
        // Built after the bad value is stored, so the bindings it reads come from that value.
        ShortcutDispatcher dispatcher;
        const ShortcutKeyPress space{0x20, {}};
        // The result tells whether the press was consumed. False lets the key travel on, here for
        // Space, which the defaults would have bound.
        QVERIFY(!dispatcher.handleKeyPress(space, false));
        QVERIFY(_music->calls.isEmpty());
    }

    void firstMatchInMapOrderWins() {
        // Decoding keeps both actions on KeyK, although assigning a key through the controller
        // takes it away from its other action.
        container().read(preferenceStoreProvider)
            ->set(QStringLiteral("player_shortcuts.bindings.v1"), QStringLiteral("mute=KeyK;next=KeyK"));
        ShortcutDispatcher dispatcher;
        // Starts above 0, so that mute shows as a drop to 0 and not as a restored volume.
        test::awaitTask(preferences().setMusicVolume(40));
        QVERIFY(dispatcher.handleKeyPress(ShortcutKeyPress{0x6B, {}}, false));
        QTRY_COMPARE(record().musicVolume, 0.0);
        // The press stops at the first match, so next, bound to the same key, is not called.
        QVERIFY(_music->calls.isEmpty());
        // With the second argument true, the same bound key is not consumed.
        QVERIFY(!dispatcher.handleKeyPress(ShortcutKeyPress{0x6B, {}}, true));
    }
};

MORAVINE_TEST_MAIN(ShortcutHostTest)
#include "tst_shortcut_host.moc"

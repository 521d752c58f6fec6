// The local files section of the tracks page in the signed-in shell,
// rendered offscreen: a scanned folder's tracks listed with the scan panel,
// the summary and the heading; the page's search filters them; a tap plays
// the shown list from the tapped file; the empty state names the minimum.
// Screenshots are kept as test artifacts.

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/local_music/local_audio_fixtures.h"
#include "features/local_music/presentation/local_music_section_model.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_collection_routes.h"
#include "support/fake_local_music_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlProperty>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

// The first shown choice (a menu or drop-down entry) under `within` that
// reads `text`.
QQuickItem *shownChoice(QQuickItem *within, const QString &text) {
    // A hidden item ends the search for its whole subtree, so a closed menu's entries are never
    // returned. A null `within` gives null as well, so the caller can retry until the item is
    // there.
    if (!within || !RouterScene::effectivelyVisible(within)) return nullptr;
    // The class is tested by its meta-object name, which needs no private Qt Quick header. The
    // text must match in full, and an item is tested before its children, so the outermost match
    // wins.
    if (within->inherits("QQuickAbstractButton") && within->property("text").toString() == text) return within;
    for (QQuickItem *child : within->childItems())
        if (QQuickItem *found = shownChoice(child, text)) return found;
    return nullptr;
}

}  // namespace

// Calls `onPing` for each signal connected to ping().
class Pinger : public QObject {
    Q_OBJECT
public:
    // Empty until a test sets it; ping() then does nothing.
    std::function<void()> onPing;
public slots:
    // A real slot is needed because QQmlProperty::connectNotifySignal() is given its target as a
    // SLOT() string, which a lambda can't supply.
    void ping() {
        if (onPing) onPing();
    }
};

// Runs the section in a real shell scene against controllers the test also holds, so what is shown
// can be compared with the state behind it. Each test builds its own RouterScene, puts its
// controllers in the scene's container, signs in and then opens the section. The scene is a local
// of the test function and so is gone by the time cleanup() drops the two controllers.
class LocalMusicSectionTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;
    // Set anew by each test, and read directly for track ids and scan state, as the ids are not
    // known beforehand.
    std::shared_ptr<LocalMusicController> _local;
    // One directory serves the whole run and is not emptied between tests, so each test writes to
    // a subfolder of its own name. Reusing a name would add another test's files to the scan and
    // break the track counts.
    QTemporaryDir _music;

    // Binds the player, then starts the local controller and puts it in the container before
    // signing in, so the signed-in shell finds both in place. Gives back the sign-in result for
    // the caller to check, since QVERIFY returns without a value and can't be used in a function
    // that returns bool.
    bool prepare(RouterScene &scene) {
        _player = bindScriptedPlayer(scene, QueueLoading::StreamsOnly);
        LocalMusicEnvironment environment;
        // The preferences belong to the scene. The empty deleter keeps the shared pointer from
        // deleting them, so it is only good for as long as the scene lives.
        environment.prefs = std::shared_ptr<PreferenceStore>(&scene.preferences(), [](PreferenceStore *) {});
        environment.container = &scene.container();
        // No standard folders are offered, so the result does not depend on the music folders of
        // the computer running the test.
        environment.standardDirectories = [] { return QStringList(); };
        _local = std::make_shared<LocalMusicController>(std::move(environment));
        _local->init();
        scene.container().overrideWithValue(localMusicControllerProvider, _local);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    // The common path to the section, used after sign-in: show the window, go to the tracks page,
    // then pick the local chip. Each wait comes before the step that needs its item, because pages
    // and chips appear only as the event loop runs.
    void openLocalSection(RouterScene &scene) {
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-local")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-local")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-music-section")), 20000);
    }

private slots:
    // The expected texts in these tests are English literals, so the locale is fixed once before
    // the first of them runs.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Qt Test calls this after each test, a failed one too, which may have stopped before the
    // player was bound; hence the null check. The player is disposed of before its last reference
    // here is dropped.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _local.reset();
    }

    void emptyStateNamesTheMinimum() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        // Set before the section opens, so the first text the drop-down shows must already carry
        // it. 45 is not one of the standard choices, which is why the text below ends in
        // "(custom)".
        _local->setMinDurationSeconds(45);
        openLocalSection(scene);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-empty-state")), 20000);
        // The glyph tells the two empty states apart: this one for a list with no tracks,
        // "searchOff" for a search without a match.
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("local-empty-glyph")), "name").toString(),
                 QStringLiteral("musicOff"));
        QQuickItem *filter = shown(scene, QStringLiteral("local-duration-filter"));
        QVERIFY(filter);
        QCOMPARE(QQmlProperty::read(filter, "currentText").toString(), QStringLiteral("Skip under 45 s (custom)"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/local_music_empty.png")));
        // With room for both, the scan and add-folder buttons share one line,
        // centred under the message.
        {
            QQuickItem *scan = shown(scene, QStringLiteral("local-empty-scan"));
            QQuickItem *add = shown(scene, QStringLiteral("local-empty-add-folder"));
            QQuickItem *message = shown(scene, QStringLiteral("empty-state-message"));
            QVERIFY(scan && add && message);
            // Each item's own coordinates start at its own corner; mapping all three to the scene
            // makes their edges comparable.
            const QRectF scanBox = scan->mapRectToScene(QRectF(0, 0, scan->width(), scan->height()));
            const QRectF addBox = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
            const QRectF messageBox = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
            QCOMPARE(addBox.top(), scanBox.top());
            // Equal tops put the buttons on one line, and this rules out an overlap: the second
            // begins where the first ends or further right.
            QVERIFY(addBox.left() >= scanBox.right());
            // The middle of the pair as a whole, gap included. With the scan button from 400 to
            // 500 and the add button from 510 to 640 it is (400 + 640) / 2 = 520.
            const qreal lineCentre = (scanBox.left() + addBox.right()) / 2;
            // A difference of up to 2 pixels passes, so positions that fall on fractions don't
            // fail the test.
            QVERIFY2(qAbs(lineCentre - messageBox.center().x()) <= 2,
                     qPrintable(QStringLiteral("buttons centred at %1, message at %2").arg(lineCentre).arg(messageBox.center().x())));
        }

        // The custom minimum: whole numbers of 0 or more only.
        LocalMusicSectionModel model;
        QCOMPARE(model.customDialogInitialText(), QStringLiteral("45"));
        // Entries count from 0, so this is the fifth one: the extra item that names the custom 45
        // seconds.
        QCOMPARE(model.filterIndex(), 4);
        // One sample for each kind of refusal: letters, a negative number, no text at all and a
        // fraction.
        for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("-5"), QString(), QStringLiteral("1.5")})
            QVERIFY2(!model.applyCustomMinimum(bad), qPrintable(bad));
        // A refused text must leave the stored minimum as it was, not reset it.
        QCOMPARE(_local->state().minDurationSeconds, 45);
        // Spaces around the number are accepted and do not reach the stored value.
        QVERIFY(model.applyCustomMinimum(QStringLiteral(" 90 ")));
        QCOMPARE(_local->state().minDurationSeconds, 90);
        // Lets any scan set off by the new minimum finish, so the next change starts from an idle
        // controller.
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 20000);
        // Zero is the lowest value accepted and turns the custom choice back into a standard one.
        QVERIFY(model.applyCustomMinimum(QStringLiteral("0")));
        // The dialog doesn't simply offer the stored value: for 45 it began with "45", but for 0
        // it begins with "30".
        QCOMPARE(model.customDialogInitialText(), QStringLiteral("30"));
        QCOMPARE(model.filterEntries().size(), 5);  // no extra item for a standard choice
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 20000);
        // With a minimum of 0 nothing is skipped for its length, so the message names no minimum.
        QCOMPARE(model.emptyMessage(), QStringLiteral("No local tracks scanned or found yet. Use the button below to scan all music on this computer."));
    }

    void scannedTracksAreListedFilteredAndPlayed() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        const QString folder = _music.filePath(QStringLiteral("Music"));
        writeFixture(folder, QStringLiteral("Artist A - Alpha.wav"), wavFile(176400 * 40));
        writeFixture(folder, QStringLiteral("Artist B - Beta.wav"), wavFile(176400 * 50));
        // Far shorter than the other two, with one fortieth of Alpha's data. It is there to be
        // skipped by the default minimum of 30 seconds.
        writeFixture(folder, QStringLiteral("blip.wav"), wavFile(176400));
        awaitTask(_local->addDirectory(folder));
        // The scan flag is awaited besides the task, so the tracks are read only once the
        // controller itself reports that it is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        // Two of the three files: the blip was left out.
        QCOMPARE(_local->state().tracks.size(), 2);
        // Ids are taken by position, which relies on the state listing Alpha before Beta. The
        // queue check further down depends on the same order.
        const QString alpha = _local->state().tracks.at(0).id;
        const QString beta = _local->state().tracks.at(1).id;

        openLocalSection(scene);
        // Waits for the second row; by then the first one must be there too and is checked without
        // a wait.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + beta), 20000);
        QVERIFY(shown(scene, QStringLiteral("track-card-") + alpha));
        QVERIFY(shown(scene, QStringLiteral("local-scan-summary")));
        QCOMPARE(textOf(scene, QStringLiteral("local-scan-subtitle")),
                 QStringLiteral("1 chosen folder: only it and its subfolders are scanned"));
        QVERIFY(shown(scene, QStringLiteral("local-play-all")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/local_music_section.png")));

        // The page's search narrows the list; no match shows the search texts.
        auto *page = shown(scene, QStringLiteral("tracks-page"));
        QVERIFY(page);
        // QML hands the controller over as a plain QObject. The cast gives null if the property is
        // missing or of another type, which the next check catches.
        auto *controller =
            qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
        QVERIFY(controller);
        // Lower case on purpose: the file says "Artist B", so the match has to ignore case and
        // look at the artist too.
        controller->setSearchText(QStringLiteral("artist b"));
        // The filter shows its effect only after the list updates. Waiting for Alpha to go first
        // makes the check on Beta mean that it survived the filter.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("track-card-") + alpha), 20000);
        QVERIFY(shown(scene, QStringLiteral("track-card-") + beta));
        controller->setSearchText(QStringLiteral("nothing like this"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-empty-state")), 20000);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("local-empty-glyph")), "name").toString(),
                 QStringLiteral("searchOff"));
        // Without a match there is nothing to play, and scanning again is not offered as the
        // remedy, unlike in the list that is empty for lack of tracks.
        QVERIFY(!shown(scene, QStringLiteral("local-play-all")));
        QVERIFY(!shown(scene, QStringLiteral("local-empty-scan")));
        // An empty search brings the full list back, which the tap further down needs: it expects
        // both tracks in the queue.
        controller->setSearchText(QString());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + alpha), 20000);

        // The row's menu is the library's shared one: the server-only entries
        // are there but disabled.
        QVERIFY(shown(scene, QStringLiteral("track-menu-button-") + alpha));
        QVERIFY(shown(scene, QStringLiteral("local-sort")));
        {
            // This is the model the page itself uses, found among its children, and not a separate
            // one made by the test.
            auto *model = page->findChild<LocalMusicSectionModel *>();
            QVERIFY(model);
            QHash<QString, bool> enabled;
            // Dividers carry no action and are left out; they would otherwise all land under the
            // empty key.
            for (const QVariant &entry : model->menuEntries(alpha)) {
                const QVariantMap map = entry.toMap();
                if (!map.value(QStringLiteral("divider")).toBool())
                    enabled.insert(map.value(QStringLiteral("action")).toString(), map.value(QStringLiteral("enabled")).toBool());
            }
            // value() gives false for an absent key, so this one check fails both for a missing
            // entry and for a disabled one.
            for (const char *action : {"playNow", "addToPlaylist", "toggleFavorite", "information", "uploadToNas", "lyrics"})
                QVERIFY2(enabled.value(QLatin1String(action)), action);
            // Here false is the expected value, so contains() has to show that the entry exists at
            // all.
            QVERIFY(enabled.contains(QStringLiteral("hideFromLibrary")) && !enabled.value(QStringLiteral("hideFromLibrary")));
        }

        // A tap plays the shown list from the tapped file.
        click(scene, shown(scene, QStringLiteral("track-card-") + beta));
        // Beta was tapped, yet Alpha is in the queue as well and comes first: the tap chooses
        // where to start, not what to queue.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().queueTrackIds, (QStringList{alpha, beta}), 20000);
        // There may be no current track yet while this is retried; the empty id stands in until
        // there is one.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), beta,
                                  20000);

        // "View artist" opens the artist's page.
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        // The tap also opened the player page, so the test steps back to reach the row's menu
        // again.
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + alpha), 20000);
        // Gives the page time to come to rest after the change of route, before the menu button is
        // clicked.
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + alpha));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-viewArtist")), 20000);
        click(scene, shown(scene, QStringLiteral("track-menu-item-viewArtist")));
        // The artist's name is part of the path, so its space appears percent-encoded as %20.
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/artists/Artist%20A"), 20000);
    }

    // A local row's menu never names the file to the server: the entries
    // that would (edit metadata, the speaker push, hide) are disabled and do
    // nothing, while a favourite from the menu stays on this device.
    void localRowsKeepTheFileOnThisDevice() {
        RouterScene scene;
        // Registered before sign-in, so the routes answer from the first request the app may send.
        registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        const QString folder = _music.filePath(QStringLiteral("Device"));
        writeFixture(folder, QStringLiteral("Artist C - Gamma.wav"), wavFile(176400 * 40));
        awaitTask(_local->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        QCOMPARE(_local->state().tracks.size(), 1);
        const QString gamma = _local->state().tracks.first().id;

        openLocalSection(scene);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + gamma), 20000);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + gamma));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-toggleFavorite")), 20000);
        // Each entry must be present and shown but marked as disabled; one left out of the menu
        // would fail here too.
        for (const char *name : {"editMetadata", "pushToXiaoAi", "hideFromLibrary"}) {
            QQuickItem *item = shown(scene, QStringLiteral("track-menu-item-") + QLatin1String(name));
            QVERIFY2(item && !QQmlProperty::read(item, "enabledEntry").toBool(), name);
        }
        click(scene, shown(scene, QStringLiteral("track-menu-item-toggleFavorite")));
        auto collections = scene.container().read(collectionsControllerProvider);
        // The favourite is looked up by the local id, the same one the request check below must
        // not find on the server's side.
        QTRY_VERIFY_WITH_TIMEOUT(collections->isFavoriteTrack(gamma), 20000);

        // Even asked directly, the server-only actions do nothing.
        auto *model = shown(scene, QStringLiteral("tracks-page"))->findChild<LocalMusicSectionModel *>();
        QVERIFY(model);
        // Called on the model, these bypass the disabled menu entries, so the refusal has to come
        // from the model as well.
        model->triggerMenuAction(gamma, QStringLiteral("pushToXiaoAi"));
        model->triggerMenuAction(gamma, QStringLiteral("hideFromLibrary"));
        // A request that must not happen can't be waited for, so half a second is allowed for one
        // to arrive.
        scene.settle(500);
        // Goes over all requests recorded since the scene began, favourite and sign-in included.
        // The colon of a local id may be percent-encoded in a target, so an id such as "local:x"
        // is looked for there as "local%3Ax" too.
        for (const RecordedRequest &request : scene.server().requests())
            QVERIFY2(!request.target.contains("local%3A") && !request.target.contains("local:") && !request.body.contains("local:"), request.target.constData());
        QVERIFY(!shown(scene, QStringLiteral("track-action-message-bar")));
    }

    // A long press starts selection mode: check boxes instead of badges and
    // menus, the heading counts the selection and hides its actions, and the
    // batch bar floats over the list. Its actions take the selected files in
    // the list's order and end selection mode; the upload ends it at once.
    void selectionModeAndItsBatchActions() {
        RouterScene scene;
        // Collects what the fake server receives, so the order and the number of uploads can be
        // read afterwards.
        auto uploads = registerLocalMusicRoutes(scene.server());
        QVERIFY(prepare(scene));
        const QString folder = _music.filePath(QStringLiteral("Selection"));
        writeFixture(folder, QStringLiteral("Artist A - Alpha.wav"), wavFile(176400 * 40));
        writeFixture(folder, QStringLiteral("Artist B - Beta.wav"), wavFile(176400 * 50));
        writeFixture(folder, QStringLiteral("Artist C - Gamma.wav"), wavFile(176400 * 60));
        awaitTask(_local->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        QCOMPARE(_local->state().tracks.size(), 3);
        const QString alpha = _local->state().tracks.at(0).id;
        const QString beta = _local->state().tracks.at(1).id;
        const QString gamma = _local->state().tracks.at(2).id;

        openLocalSection(scene);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + gamma), 20000);
        QVERIFY(!shown(scene, QStringLiteral("local-batch-bar")));

        // Taken once, so press and release hit the same point even though the row changes its look
        // in between.
        const QPoint at = centerOf(shown(scene, QStringLiteral("track-card-") + gamma));
        QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, at);
        // Longer than Qt's default press-and-hold time of 800 ms. qWait keeps the event loop
        // running meanwhile; a plain sleep would stop the timer behind the long press from firing.
        QTest::qWait(1200);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-batch-bar")), 20000);
        QVERIFY(shown(scene, QStringLiteral("local_track_select_") + gamma));
        QVERIFY(!shown(scene, QStringLiteral("local-play-all")));
        // The press that starts the mode also selects its own row.
        QCOMPARE(textOf(scene, QStringLiteral("local-track-count")), QStringLiteral("3 tracks · 1 selected"));
        // A tap toggles a row instead of playing.
        click(scene, shown(scene, QStringLiteral("track-card-") + alpha));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("local-track-count")), QStringLiteral("3 tracks · 2 selected"),
                                  20000);
        // Had the tap on Alpha played it, the queue would hold tracks by now.
        QVERIFY(_player->state().queueTrackIds.isEmpty());
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/local_music_selection.png")));

        // Every text the message bar takes, with when it took it.
        QQuickItem *messageText = scene.find(QStringLiteral("local-message-text"));
        QVERIFY(messageText);
        QElapsedTimer clock;
        clock.start();
        QList<QPair<QString, qint64>> messages;
        // Declared after the list and the clock that its callback refers to, so it is destroyed
        // before them; as a QObject it is then disconnected, and no late change of text can reach
        // them.
        Pinger messageSpy;
        QVERIFY(QQmlProperty(messageText, QStringLiteral("text")).connectNotifySignal(&messageSpy, SLOT(ping())));
        // Set before the first action that brings up a message, so the queue's summary becomes
        // entry 0.
        messageSpy.onPing = [&] { messages.append({messageText->property("text").toString(), clock.elapsed()}); };

        // Add to the queue: the selection in the list's order, then the mode ends.
        click(scene, shown(scene, QStringLiteral("all_tracks_add_to_queue")));
        // Gamma was selected first and Alpha second, so this order shows that the list decides and
        // not the order of the taps.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().queueTrackIds, (QStringList{alpha, gamma}), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("local-batch-bar")), 20000);
        QVERIFY(shown(scene, QStringLiteral("local-play-all")));

        // Select all, then upload: the mode ends as the upload starts, and the
        // files go up one after the other in the list's order.
        const QPoint first = centerOf(shown(scene, QStringLiteral("track-card-") + beta));
        // Selection mode ended with the previous action, so it takes another long press to start
        // it again.
        QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, first);
        QTest::qWait(1200);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, first);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-batch-bar")), 20000);
        click(scene, shown(scene, QStringLiteral("all_tracks_select_all")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("local-track-count")), QStringLiteral("3 tracks · 3 selected"),
                                  20000);
        click(scene, shown(scene, QStringLiteral("selected_tracks_upload_nas")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("local-batch-bar")), 20000);
        // Counts files that reached the server, which goes on after the batch bar has gone.
        QTRY_COMPARE_WITH_TIMEOUT(uploads->uploads.size(), 3, 30000);
        QStringList names;
        // The names are read in the order of arrival, so comparing the whole list checks the
        // sequence as well as the contents.
        for (const auto &upload : uploads->uploads) names << upload.part("file")->fileName;
        QCOMPARE(names, (QStringList{"Artist A - Alpha.wav", "Artist B - Beta.wav", "Artist C - Gamma.wav"}));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("local-message-text")),
                                  QStringLiteral("Upload done: 3 of 3 uploaded"), 30000);
        // The queue's summary keeps its full time (the default four
        // seconds) though the upload began meanwhile: the upload's start
        // waits behind it and has its two seconds, then the result follows.
        const QString start = AppLocalizations::of().text(QStringLiteral("localMusic.uploadSelectedStart"),
                                                          {{QStringLiteral("count"), 3}});
        // All texts with their times, printed on failure; a wrong count or gap could not be
        // understood without them.
        QString report;
        for (const auto &[text, at] : std::as_const(messages)) report += QStringLiteral("%1 @%2; ").arg(text).arg(at);
        // Exactly three: the queue's summary, the start of the upload and its result. A message
        // that was skipped or shown twice changes the count.
        QVERIFY2(messages.size() == 3, qPrintable(report));
        QCOMPARE(messages.at(1).first, start);
        // 100 ms less than the four seconds, as timers and the clock needn't agree exactly. Texts
        // at 1000 and 5000 ms give 4000 and pass; a start that replaced the summary at once would
        // give far less.
        QVERIFY2(messages.at(1).second - messages.at(0).second >= 3900, qPrintable(report));
        QVERIFY2(messages.at(2).second - messages.at(1).second >= 1900, qPrintable(report));
        // Each uploaded row now carries the cloud-check badge.
        for (const QString &id : {alpha, beta, gamma}) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-uploaded-badge-") + id), 20000);
            QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("local-uploaded-badge-") + id), "name").toString(),
                     QStringLiteral("cloudDone"));
        }
    }

    // Dragging the local list up hides the page's chips and search field;
    // dragging back shows them again.
    void draggingTheListHidesThePageChrome() {
        RouterScene scene;
        // Hiding depends on this preference, so it is set to true before sign-in builds the page.
        scene.container().overrideWithValue(autoHideLibraryChromeProvider, std::make_shared<bool>(true));
        QVERIFY(prepare(scene));
        const QString folder = _music.filePath(QStringLiteral("Long"));
        // Enough rows to overflow the window, so that the list can be dragged at all. The number
        // is padded to two digits, as in "Artist 03 - Song 03.wav", so the names sort in numeric
        // order.
        for (int i = 0; i < 24; ++i)
            writeFixture(folder, QStringLiteral("Artist %1 - Song %1.wav").arg(i, 2, 10, QLatin1Char('0')),
                         wavFile(176400 * 40));
        awaitTask(_local->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        openLocalSection(scene);
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        // The fourth row being up means the list is filled, before its starting state is checked.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + _local->state().tracks.at(3).id), 20000);
        QVERIFY(!controller->chromeHidden());
        QVERIFY(shown(scene, QStringLiteral("library-search-field")));

        // Drags with the left button between two heights, both measured down from the top of the
        // list, in small timed moves as a hand would make them; a single jump would give the list
        // no path to follow.
        const auto drag = [&](int from, int to) {
            QQuickItem *list = shown(scene, QStringLiteral("local-track-list"));
            QVERIFY(list);
            // Read once, before the press. The list may move as the chrome hides, and a fresh
            // reading in mid-drag would shift the pointer with it.
            const QPointF top = list->mapToScene(QPointF(list->width() / 2, 0));
            const int x = int(top.x());
            const int y0 = int(top.y()) + from;
            QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y0));
            const int steps = 12;
            for (int i = 1; i <= steps; ++i) {
                // Each point is worked out from the start and not from the last point, so rounding
                // doesn't add up. From 420 to 120 a step is -300 / 12 = -25 pixels: 395 first, and
                // exactly 120 at the twelfth.
                QTest::mouseMove(&scene.window(), QPoint(x, y0 + (to - from) * i / steps), 16);
            }
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(x, int(top.y()) + to), 16);
        };
        drag(420, 120);
        QTRY_VERIFY_WITH_TIMEOUT(controller->chromeHidden(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("library-search-field")), 20000);
        // The second drag measures the list's top anew, so the chrome should have finished moving
        // by then.
        scene.settle(400);
        // Downwards by 180 pixels, less than the way up: the chrome has to return on the change of
        // direction, without the list being dragged all the way back.
        drag(120, 300);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->chromeHidden(), 20000);
    }

    // While a scan runs the panel's scan button is disabled and turns a
    // small ring beside "Scanning..."; the empty list's own scan button
    // keeps its idle text, disabled too, and the sort control stays.
    void aRunningScanShowsOnTheScanButton() {
        RouterScene scene;
        // prepare() is not used here, because a real scan could finish before the checks. The
        // controller is given a ready-made state instead, which stays at scanning.
        _player = bindScriptedPlayer(scene, QueueLoading::StreamsOnly);
        LocalMusicState scanning;
        scanning.directories = {QStringLiteral("/srv/media/Music")};
        scanning.isScanning = true;
        scanning.scanProgress = QStringLiteral("Scanning Music...");
        // Set by hand, since init() is not called on this controller.
        scanning.isInitialized = true;
        _local = std::make_shared<LocalMusicController>(scanning);
        scene.container().overrideWithValue(localMusicControllerProvider, _local);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        openLocalSection(scene);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-empty-state")), 20000);

        QQuickItem *scan = shown(scene, QStringLiteral("local-main-scan"));
        QVERIFY(scan);
        QVERIFY(!scan->isEnabled());
        QCOMPARE(textOf(scan), QStringLiteral("Scanning..."));
        // The search is limited to this button, so a ring elsewhere on the page can't satisfy it;
        // the same holds for the empty list's button below.
        QVERIFY(findShown(scan, QStringLiteral("small-button-spinner")));
        QQuickItem *again = shown(scene, QStringLiteral("local-empty-scan"));
        QVERIFY(again);
        QVERIFY(!again->isEnabled());
        QCOMPARE(textOf(again), QStringLiteral("Scan chosen folders"));
        QVERIFY(!findShown(again, QStringLiteral("small-button-spinner")));
        // The minimum can't be changed while a scan is running.
        QVERIFY(!shown(scene, QStringLiteral("local-duration-filter"))->isEnabled());
        QVERIFY(shown(scene, QStringLiteral("local-sort")));
        QVERIFY(!shown(scene, QStringLiteral("local-play-all")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/local_music_scanning.png")));
    }

    // The drop-down's last entry asks for a custom minimum in a labelled
    // field; only a whole number of 0 or more closes the dialog and is kept.
    void theCustomLengthIsAskedInALabelledField() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        openLocalSection(scene);
        QQuickItem *filter = nullptr;
        // The assignment sits inside the condition, so the try that succeeds also leaves the
        // pointer behind for the rest of the test.
        QTRY_VERIFY_WITH_TIMEOUT((filter = shown(scene, QStringLiteral("local-duration-filter"))) != nullptr, 20000);
        scene.settle(300);
        // Opens the drop-down, picks its custom entry and waits for the dialog's field. The entry
        // is searched for from the window's content item, because a popup is drawn in the window's
        // overlay and not beneath the control that opened it.
        const auto openDialog = [&] {
            clickWhenStill(scene, filter);
            QQuickItem *custom = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (custom = shownChoice(scene.window().contentItem(), QStringLiteral("Custom length..."))) != nullptr, 20000);
            // The popup may still be moving as it opens, so the click waits until the entry stands
            // still.
            clickWhenStill(scene, custom);
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("local-duration-field")), 20000);
            scene.settle(300);
        };
        // Cancelled, the drop-down still names the stored minimum.
        const QString recommended = QStringLiteral("Skip under 30 s (recommended: drops notification sounds)");
        QCOMPARE(QQmlProperty::read(filter, "currentText").toString(), recommended);
        openDialog();
        click(scene, shown(scene, QStringLiteral("local-duration-cancel")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("local-duration-field")));
        // Picking the custom entry must not leave its own text in the drop-down once the dialog
        // has been cancelled.
        QCOMPARE(QQmlProperty::read(filter, "currentText").toString(), recommended);
        QCOMPARE(_local->state().minDurationSeconds, 30);
        openDialog();
        QCOMPARE(textOf(scene, QStringLiteral("local-duration-label")), QStringLiteral("Shortest length in seconds"));
        QCOMPARE(textOf(scene, QStringLiteral("local-duration-unit")), QStringLiteral("s"));
        // Kept for all the entries below, which works because a refused text leaves the dialog
        // open. The accepted one comes last, and the field is not used after it.
        QQuickItem *field = shown(scene, QStringLiteral("local-duration-field"));
        QCOMPARE(textOf(field), QStringLiteral("30"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/local_music_custom_length.png")));

        // Clears the field, types the text and presses accept. Ctrl+A and Backspace remove what
        // the previous try left behind.
        const auto enter = [&](const QString &text) {
            click(scene, field);
            QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&scene.window(), Qt::Key_Backspace);
            if (!text.isEmpty()) typeInOneBurst(scene, text);
            // Confirms that the field took the text as typed, letters and spaces included, so a
            // refusal comes from accepting it and not from the field dropping characters.
            QCOMPARE(textOf(field), text);
            click(scene, shown(scene, QStringLiteral("local-duration-accept")));
            scene.settle(300);
        };
        for (const QString &refused : {QStringLiteral("abc"), QStringLiteral("-5"), QString()}) {
            enter(refused);
            QVERIFY2(shown(scene, QStringLiteral("local-duration-field")), qPrintable(refused));
            // Checked after each refusal, so the bad text that changed the value would be known.
            QCOMPARE(_local->state().minDurationSeconds, 30);
        }
        enter(QStringLiteral(" 90 "));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("local-duration-field")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(_local->state().minDurationSeconds, 90, 20000);
        // The new minimum may start a scan, during which the drop-down is disabled; its text is
        // read once that is over.
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        QTRY_COMPARE(QQmlProperty::read(filter, "currentText").toString(), QStringLiteral("Skip under 90 s (custom)"));
    }

    // A local row shows the cover found beside its file; a file without one
    // keeps the lettered placeholder.
    void localRowsShowTheCoverBesideTheirFile() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        // Two separate folders, so that cover.png lies beside Alpha alone.
        const QString withCover = _music.filePath(QStringLiteral("Covered"));
        const QString without = _music.filePath(QStringLiteral("Bare"));
        writeFixture(withCover, QStringLiteral("Artist A - Alpha.wav"), wavFile(176400 * 40));
        writeFixture(without, QStringLiteral("Artist B - Beta.wav"), wavFile(176400 * 50));
        QImage red(64, 64, QImage::Format_RGB32);
        // A plain strong red, easy to tell from the placeholder in the grabbed picture.
        red.fill(QColor(220, 20, 20));
        QVERIFY(red.save(QDir(withCover).filePath(QStringLiteral("cover.png"))));
        awaitTask(_local->addDirectory(withCover));
        // The first folder's scan is waited out before the second is added, so the two don't
        // overlap.
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        awaitTask(_local->addDirectory(without));
        QTRY_VERIFY_WITH_TIMEOUT(!_local->state().isScanning, 30000);
        QString covered, bare;
        // The conditional picks the variable to assign to: a path under "Covered" sets `covered`,
        // anything else sets `bare`. Position in the list is not relied on.
        for (const Track &track : _local->state().tracks)
            (track.path && track.path->startsWith(withCover) ? covered : bare) = track.id;
        QVERIFY(!covered.isEmpty() && !bare.isEmpty());

        openLocalSection(scene);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + covered), 20000);
        QQuickItem *coveredCard = shown(scene, QStringLiteral("track-card-") + covered);
        // The placeholder goes once the cover has taken its place, so this waits for the image to
        // load.
        QTRY_VERIFY_WITH_TIMEOUT(!findShown(coveredCard, QStringLiteral("library-artwork-placeholder")), 20000);
        scene.settle(200);
        // The cover sits at the card's leading edge.
        const QImage frame = scene.grab();
        // The grab is in device pixels while items are placed in logical ones. At a ratio of 2, a
        // point at (41, 100) is pixel (82, 200).
        const qreal ratio = frame.devicePixelRatio();
        // A point 41 pixels in from the card's left edge and halfway down, which falls inside the
        // cover.
        const QPointF leading = coveredCard->mapToScene(QPointF(12 + 29, coveredCard->height() / 2));
        const QColor pixel = frame.pixelColor((leading * ratio).toPoint());
        // Bounds and not equality, as scaling and drawing may shift the colour a little: the fill
        // of 220, 20, 20 passes with 40 to spare on red and 60 on green and blue.
        QVERIFY2(pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80, qPrintable(pixel.name()));
        QVERIFY(findShown(shown(scene, QStringLiteral("track-card-") + bare), QStringLiteral("library-artwork-placeholder")));
        QVERIFY(frame.save(artifactsDir() + QStringLiteral("/local_music_covers.png")));
    }
};

// Both Q_OBJECT classes are defined in this .cpp, so the code moc generates for them has to be
// included here, after their definitions.
MORAVINE_TEST_MAIN(LocalMusicSectionTest)
#include "tst_local_music_section.moc"

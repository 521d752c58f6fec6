// The playlist sheet in the signed-in shell against the fake server,
// rendered offscreen: opened from a track's menu on the tracks page, a
// chosen playlist gains the track on the server; the new-playlist entry asks
// for a name and opens the new playlist; the folder page's selection goes to
// a playlist through the batch form. Screenshots are kept as test artifacts.

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "features/folders/presentation/folders_page_controller.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_folder_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

// Upper limit in milliseconds for the polling QTRY checks. A check goes on as soon as its
// condition holds, so the long limit costs time only when something fails.
constexpr int kWait = 20000;

// Finds the playlist by name, because the test that creates one knows the name it typed but not
// the id it got. The first match wins. An unknown name gives an empty list, the same as a playlist
// without tracks; the lists expected below all hold at least one track, so a playlist that was not
// created cannot pass.
QStringList serverTracks(FakeCollectionsBackend &backend, const QString &name) {
    for (const FakePlaylist &playlist : backend.of().playlists)
        if (playlist.name == name) return playlist.trackIds;
    return {};
}

}  // namespace

// Each test builds its own RouterScene and its own collection routes, so playlists made in one
// test do not reach the next. The player is the one thing kept in a member, so that cleanup() can
// still get at it.
class PlaylistPickerSheetTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;

private slots:
    // The tests compare visible texts such as "Added to playlist.", so the locale has to be fixed
    // before the first scene is built.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Qt Test calls this after every test function, also after one that a failed check ended
    // early. The function's local scene is already gone by then. The null check is needed because
    // only pickingFromTheTrackMenu binds a player.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
    }

    // Goes through the sheet twice with the same track: first into a playlist that exists, then
    // into one created on the way. The second pass relies on the first having closed the sheet and
    // left the tracks page in place.
    void pickingFromTheTrackMenu() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 40);
        auto collections = registerCollectionRoutes(scene.server());
        const QString kept = DemoLibrary::trackId(30);
        // This playlist starts with one track and the next with none. The expected result {kept,
        // first} then shows that picking adds at the end and drops nothing, and the sheet has to
        // list an empty playlist too.
        collections->of().playlists.append(FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {kept}});
        collections->of().playlists.append(FakePlaylist{QStringLiteral("calm"), QStringLiteral("Calm"), {}});
        collections->of().revision = 1;
        _player = bindScriptedPlayer(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), kWait);
        // The controller is taken from the page's own "controller" property, so the test sees the
        // same list as the rows on screen. A property of another type makes the cast null, which
        // the next check catches.
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0, kWait);
        auto state = scene.container().read(collectionsControllerProvider);
        // Both playlists must have reached the app's state before the menu is used; a sheet opened
        // earlier could still lack the entries looked for below.
        QTRY_COMPARE_WITH_TIMEOUT(state->state().playlists.size(), 2, kWait);
        scene.settle();

        // The first row's menu: add to playlist opens the sheet.
        const QString first = controller->allTracks()->tracks().first().id;
        // The button's name ends in the track id, so the click hits the menu of exactly this
        // track, wherever its row stands.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + first), kWait);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + first));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-addToPlaylist")), kWait);
        click(scene, shown(scene, QStringLiteral("track-menu-item-addToPlaylist")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-picker-entry-road")), kWait);
        // With playlists present the sheet offers the new-playlist entry beside the existing ones,
        // and the empty notice must be absent.
        QVERIFY(shown(scene, QStringLiteral("playlist-picker-new")));
        QVERIFY(shown(scene, QStringLiteral("playlist-picker-entry-calm")));
        QVERIFY(!shown(scene, QStringLiteral("playlist-picker-empty")));
        QCOMPARE(textOf(scene, QStringLiteral("playlist-picker-title")), QStringLiteral("Add to playlist"));
        scene.settle(300);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/playlist_picker_sheet.png")));

        // Choosing a playlist closes the sheet; the server's playlist gains the track.
        click(scene, shown(scene, QStringLiteral("playlist-picker-entry-road")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-picker-sheet")), kWait);
        // The write is polled for, since the closed sheet alone does not show that the server has
        // it. Order counts in the comparison: the earlier track first, the picked one after it.
        QTRY_COMPARE_WITH_TIMEOUT(serverTracks(*collections, QStringLiteral("Road trip")), (QStringList{kept, first}),
                                  kWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("library-snack-text")),
                                  QStringLiteral("Added to playlist."), kWait);

        // The new-playlist entry: a name, then the new playlist opens with the track.
        scene.settle();
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + first));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-addToPlaylist")), kWait);
        click(scene, shown(scene, QStringLiteral("track-menu-item-addToPlaylist")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-picker-new")), kWait);
        click(scene, shown(scene, QStringLiteral("playlist-picker-new")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-name-field")), kWait);
        // Key events sent to the window go to the item with active focus. Typing before the field
        // has it would lose the first letters.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-name-field"))->hasActiveFocus(), kWait);
        // Sends one key event per character through the window, as a keyboard would, instead of
        // setting the field's text.
        for (const char c : QByteArray("Late night")) QTest::keyClick(&scene.window(), c);
        scene.settle(200);
        // The field's label stays above the typed name.
        QCOMPARE(textOf(scene, QStringLiteral("playlist-name-label")), QStringLiteral("Playlist name"));
        QCOMPARE(textOf(scene, QStringLiteral("playlist-name-field")), QStringLiteral("Late night"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/playlist_name_dialog.png")));
        click(scene, shown(scene, QStringLiteral("playlist-name-confirm")));
        // The new playlist's id is not known here, so the check covers just the start of the
        // address; the name and the track are checked next.
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().location().startsWith(QStringLiteral("/collections/")), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(serverTracks(*collections, QStringLiteral("Late night")), QStringList{first}, kWait);
        // The card shows that the opened page lists the track, beyond the server having stored it.
        // Once it is there, the title can be read without another wait.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + first), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("playlist-detail-title")), QStringLiteral("Late night"));
    }

    // Covers the batch form: several tracks at once, one of them already in the playlist.
    // Selection and the add command are called on the page controller; the sheet itself is
    // clicked.
    void folderSelectionGoesToAPlaylist() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 40);
        auto collections = registerCollectionRoutes(scene.server());
        // Track 1 is also part of the selection below, which makes it the duplicate the batch has
        // to leave out.
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("mix"), QStringLiteral("Mix"), {DemoLibrary::trackId(1)}});
        collections->of().revision = 1;
        auto folders = registerFolderRoutes(scene.server());
        QJsonArray ids;
        for (int i = 0; i < 4; ++i) ids.append(DemoLibrary::trackId(i));
        // The level holds tracks 0 to 3 in that order and no directories. The result is compared
        // against this order, so changing it changes the expected playlist.
        folders->levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""),
                               QJsonObject{{"path", ""}, {"mount_id", 7}, {"directories", QJsonArray{}},
                                           {"track_ids", ids},
                                           {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}}}}});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(true);
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/folders"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("folders-library-1")), kWait);
        auto *page = qobject_cast<FoldersPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("folders-page")), "controller").value<QObject *>());
        QVERIFY(page);
        click(scene, shown(scene, QStringLiteral("folders-library-1")));
        // Two separate loads have to arrive before the selection starts: the level's four tracks
        // and the one playlist the sheet is to offer.
        QTRY_COMPARE_WITH_TIMEOUT(page->trackCount(), 4, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(scene.container().read(collectionsControllerProvider)->state().playlists.size(), 1,
                                  kWait);

        // The tracks are selected as 1, 3, 0, which differs from the level's 0, 1, 3. Adding them
        // in the order of selection would give {1, 3, 0}; the level's order with the duplicate 1
        // left out adds 0 and then 3, giving {1, 0, 3}.
        page->enterSelection(DemoLibrary::trackId(1));
        page->toggleSelection(DemoLibrary::trackId(3));
        page->toggleSelection(DemoLibrary::trackId(0));
        page->addSelectedToPlaylist();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-picker-entry-mix")), kWait);
        // The batch form offers existing playlists only, unlike the sheet opened from a track's
        // menu.
        QVERIFY(!shown(scene, QStringLiteral("playlist-picker-new")));
        scene.settle(300);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/playlist_picker_batch.png")));
        click(scene, shown(scene, QStringLiteral("playlist-picker-entry-mix")));
        // In the level's order; the track already there is not repeated.
        QTRY_COMPARE_WITH_TIMEOUT(serverTracks(*collections, QStringLiteral("Mix")),
                                  (QStringList{DemoLibrary::trackId(1), DemoLibrary::trackId(0), DemoLibrary::trackId(3)}),
                                  kWait);
        // A successful add also ends the selection mode, so the page is back to normal without a
        // further call.
        QTRY_VERIFY_WITH_TIMEOUT(!page->selectionMode(), kWait);
    }

    // The playlist page's rename: a blank name keeps the dialog open with the
    // reason under the field and changes nothing; a new name is stored on
    // the server and reported.
    void renamingFromThePlaylistPage() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 10);
        auto collections = registerCollectionRoutes(scene.server());
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(1)}});
        collections->of().revision = 1;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/collections/road"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("playlist-detail-title")), QStringLiteral("Road trip"),
                                  kWait);
        scene.settle();

        // Opens the dialog, types and confirms, but leaves the outcome to the caller, since a
        // blank name keeps the dialog open and a good one closes it. The lambda returns nothing
        // because the test macros leave with a bare return, which here ends the lambda and not the
        // test function.
        const auto rename = [&](const QString &typed) {
            clickWhenStill(scene, shown(scene, QStringLiteral("playlist-rename")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-name-field")), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-name-field"))->hasActiveFocus(), kWait);
            QVERIFY(!shown(scene, QStringLiteral("playlist-name-error")));
            // The whole name is selected on opening: typing replaces it.
            typeInOneBurst(scene, typed);
            scene.settle(100);
            click(scene, shown(scene, QStringLiteral("playlist-name-confirm")));
            scene.settle(200);
        };

        // Three spaces are not an empty string, so this covers a name that is blank only after
        // trimming.
        rename(QStringLiteral("   "));
        QVERIFY(shown(scene, QStringLiteral("playlist-name-field")));
        QCOMPARE(textOf(scene, QStringLiteral("playlist-name-error")), QStringLiteral("The playlist name cannot be empty."));
        // Nothing is expected to change, so there is no event to poll for; the pause at the end of
        // rename() gives a wrong request time to arrive first.
        QCOMPARE(collections->of().playlists.first().name, QStringLiteral("Road trip"));
        // The dialog is still open after the refused name and has to go before the rename button
        // can be clicked again.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-name-field")), kWait);

        // Opened again, the earlier reason is gone.
        rename(QStringLiteral("  Long drive "));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-name-field")), kWait);
        // The typed "  Long drive " has to reach the server without its outer spaces; the message
        // and the title below use the trimmed name too.
        QTRY_COMPARE_WITH_TIMEOUT(collections->of().playlists.first().name, QStringLiteral("Long drive"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("playlist-detail-snack")),
                                  QStringLiteral("Renamed to \"Long drive\"."), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("playlist-detail-title")), QStringLiteral("Long drive"));
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT is included below,
// after the class.
MORAVINE_TEST_MAIN(PlaylistPickerSheetTest)
#include "tst_playlist_picker_sheet.moc"

// The album and artist pages in the signed-in shell against the fake
// server, rendered offscreen: the lists built from the library's tracks,
// one load of the whole list shared by the pages, a group page found by its
// normalised name, the disc split with its preference, a tap that plays the
// group in library order, the empty states, the tracks page's grid, and the
// list dropped on a library switch and on sign-out. Screenshots are kept as
// test artifacts.

#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/current_library_controller.h"
#include "library/application/tracks_providers.h"
#include "library/data/tracks_api.h"
#include "features/tracks/presentation/track_groups_controller.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_library_fixture.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

// The text of the first shown item named `name` inside `within`.
QString textIn(QQuickItem *within, const QString &name) { return textOf(findShown(within, name)); }

// Shown items whose name starts with `prefix`, top to bottom.
QStringList shownNamed(QQuickItem *item, const QString &prefix) {
    // Pairs each name with its scene y, so items under different parents can be compared. Two
    // shown items with the same name give two entries, which is how a page still on its way out
    // becomes visible to a test.
    QList<std::pair<qreal, QString>> found;
    // A std::function rather than a plain lambda, because the walk calls itself by name.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
        if (i->objectName().startsWith(prefix) && RouterScene::effectivelyVisible(i))
            found.append({i->mapToScene(QPointF(0, 0)).y(), i->objectName()});
        // Children are walked even when their parent does not match or is hidden, so a named card
        // is found however deeply it is nested.
        for (QQuickItem *child : i->childItems()) walk(child);
    };
    walk(item);
    // A stable sort keeps items with the same y, such as the cards of one grid row, in the order
    // the walk met them.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    for (const auto &[y, name] : found) names << name;
    return names;
}

// Loads of the whole list: unpaged requests of the track list.
QList<RecordedRequest> listLoads(RouterScene &scene) {
    // A request with `limit` asks for one page, and one with `ids` asks for chosen tracks. Only a
    // request with neither counts as a load of the whole list, so a group page fetching its own
    // tracks does not raise the count.
    QList<RecordedRequest> loads;
    for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
        if (!r.query.hasQueryItem(QStringLiteral("limit")) && !r.query.hasQueryItem(QStringLiteral("ids"))) loads << r;
    return loads;
}

int idListRequests(RouterScene &scene) { return int(listLoads(scene).size()); }

// Stands for a field the track does not have: an album, a disc number or a track number.
const std::nullopt_t none = std::nullopt;

}  // namespace

// Each test builds its own RouterScene, calls prepare() on it and only then shows the window or
// navigates. The player and the fixture library are members, so they outlive the scene, a local of
// the test, and are released in cleanup(). Pages load asynchronously, so the first check after a
// navigation is a QTRY one, and the plain checks that follow rely on it having passed.
class TrackGroupPagesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<FixtureLibrary> _library;

    // Registers the routes and binds the player before signing in, so that requests made by the
    // signed-in shell already find their answers. The sign-in result is returned because QVERIFY
    // cannot be used in a function that returns a value; callers must check it themselves.
    bool prepare(RouterScene &scene, QList<QJsonObject> tracks) {
        _library = registerFixtureLibraryRoutes(scene.server(), std::move(tracks));
        _player = bindScriptedPlayer(scene);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    // t1 and t2 differ only in letter case and a trailing space in artist and album, so they must
    // fall into one album, Kind, and one artist, Blue. t3 has an artist but no album: it makes the
    // artist Red with 0 albums and adds nothing to the albums page.
    static QList<QJsonObject> kindLibrary() {
        return {fixtureTrack("t1", "First", QStringLiteral("Blue"), QStringLiteral("Kind")),
                fixtureTrack("t2", "Second", QStringLiteral("blue "), QStringLiteral("kind")),
                fixtureTrack("t3", "Third", QStringLiteral("Red"), none)};
    }

private slots:
    // The tests compare English text literally, so the locale is fixed before any of them runs.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Qt Test runs this after each test and each data row, also after a failed one. The test's
    // scene is already destroyed by then. The player can be null when a test stopped before
    // prepare() reached it.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }

    void listsShareOneLoadAndOpenTheGroup() {
        RouterScene scene;
        QVERIFY(prepare(scene, kindLibrary()));
        QVERIFY(scene.show(900, 700));
        scene.router().go(QStringLiteral("/albums"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Kind")), 20000);
        QQuickItem *kind = shown(scene, QStringLiteral("track-group-card-Kind"));
        QCOMPARE(textIn(kind, QStringLiteral("track-group-subtitle")), QStringLiteral("Blue · 2 tracks"));
        // The exact list matters here: the third track has no album, so it must not produce a card
        // of its own, not even an unnamed one.
        QCOMPARE(shownNamed(scene.window().contentItem(), QStringLiteral("track-group-card-")),
                 QStringList{QStringLiteral("track-group-card-Kind")});
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-groups-page-title"))), QStringLiteral("Albums"));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/albums_page.png")));

        scene.router().go(QStringLiteral("/artists"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Red")), 20000);
        // The albums page leaves with its transition.
        QTRY_COMPARE_WITH_TIMEOUT(shownNamed(scene.window().contentItem(), QStringLiteral("track-group-card-")),
                                  (QStringList{QStringLiteral("track-group-card-Blue"), QStringLiteral("track-group-card-Red")}),
                                  10000);
        // Both tracks name the same album once normalised, Kind and kind, so the artist counts 1
        // album for 2 tracks.
        QCOMPARE(textIn(shown(scene, QStringLiteral("track-group-card-Blue")), QStringLiteral("track-group-subtitle")),
                 QStringLiteral("1 album · 2 tracks"));
        QCOMPARE(textIn(shown(scene, QStringLiteral("track-group-card-Red")), QStringLiteral("track-group-subtitle")),
                 QStringLiteral("0 albums · 1 track"));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/artists_page.png")));

        // A tap opens the group's page under its display name; the list
        // loaded once serves every page.
        click(scene, shown(scene, QStringLiteral("track-group-card-Blue")));
        // The path carries the name as the card shows it, Blue, and not the lower-case or trimmed
        // form used for matching.
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/artists/Blue"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-t2")), 20000);
        // Still one after the albums page, the artists page and a group page have all been open.
        QCOMPARE(idListRequests(scene), 1);
        // The lists hold the library in its compact form, and the group's
        // page asks for its own tracks by id: no page here built the whole
        // list of records.
        QCOMPARE(scene.container().buildCount(tracksProvider), 0);
        // The `ids` value is a comma-separated list. It is split before the comparison so that t2
        // matches only as a whole id, not as part of a longer one. One request that names it is
        // enough.
        bool askedById = false;
        for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
            askedById = askedById || r.queryValue(QStringLiteral("ids")).split(QLatin1Char(',')).contains(
                                         QStringLiteral("t2"));
        QVERIFY(askedById);
    }

    void groupPageFindsTheNormalisedNameAndPlaysInOrder() {
        RouterScene scene;
        QVERIFY(prepare(scene, kindLibrary()));
        QVERIFY(scene.show(900, 900));
        // The path decodes to " kind" with a leading space, which equals neither stored spelling,
        // Kind nor kind. The page can find the group only by normalising both sides.
        scene.router().go(QStringLiteral("/albums/%20kind"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-t2")), 20000);
        // The title repeats the name from the path, space included, while the summary below it
        // comes from the group that was found.
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-group-page-title"))), QStringLiteral(" kind"));
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-group-header-summary"))), QStringLiteral("Blue · 2 tracks"));
        QCOMPARE(shownNamed(scene.window().contentItem(), QStringLiteral("track-card-")),
                 (QStringList{QStringLiteral("track-card-t1"), QStringLiteral("track-card-t2")}));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/album_detail_page.png")));
        // The page opens at its top: the whole header (cover included) shows.
        {
            QQuickItem *list = shown(scene, QStringLiteral("track-group-track-list"));
            QQuickItem *header = shown(scene, QStringLiteral("track-group-header"));
            QVERIFY(list && header);
            // The top of a Qt Quick list is originY less topMargin, not plain zero, since the view
            // may move its origin as it lays out rows. The check is retried until the layout has
            // come to rest.
            QTRY_COMPARE(QQmlProperty::read(list, "contentY").toDouble(),
                         QQmlProperty::read(list, "originY").toDouble() - QQmlProperty::read(list, "topMargin").toDouble());
            // A negative y would mean that the header starts above the visible part of the list
            // and is cut off.
            QVERIFY(header->mapToItem(list, QPointF(0, 0)).y() >= 0);
        }

        // The second row is tapped on purpose: the queue must still hold the whole group from t1,
        // with t2 as the current track. Tapping the first row could not tell this apart from a
        // queue that starts at the tapped track.
        click(scene, shown(scene, QStringLiteral("track-card-t2")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        // There may be no current track until playback has started, so its presence is tested
        // before its id is read.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == "t2", 20000);
        QCOMPARE(_player->state().queueTrackIds, (QStringList{"t1", "t2"}));
    }

    void discSplitFollowsThePreference() {
        RouterScene scene;
        // The last two arguments are disc and track number. The four tracks cover a second disc, a
        // missing disc, disc 0 with no track number, and a plain disc 1, and they are given in an
        // order that differs from the expected one.
        QVERIFY(prepare(scene, {fixtureTrack("a", "On two", QStringLiteral("X"), QStringLiteral("Split"), 2, 1),
                                fixtureTrack("b", "Three", QStringLiteral("X"), QStringLiteral("Split"), none, 3),
                                fixtureTrack("c", "Unnumbered", QStringLiteral("X"), QStringLiteral("Split"), 0, none),
                                fixtureTrack("d", "One", QStringLiteral("X"), QStringLiteral("Split"), 1, 1)}));
        // The change is awaited before the page opens, so the page is built with the split already
        // on.
        awaitTask(scene.container().read(playerPreferencesProvider)->setSeparateAlbumDiscs(true));
        QVERIFY(scene.show(900, 1100));
        scene.router().go(QStringLiteral("/albums/Split"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("album-disc-header-2")), 20000);
        // Headers and track cards have different name prefixes, so they are collected apart and
        // then merged by y into one top-to-bottom list. Every name was found shown just before,
        // which is why its item can be looked up again and used directly.
        const QStringList rows = [&]() {
            QStringList names = shownNamed(scene.window().contentItem(), QStringLiteral("album-disc-header-")) +
                                shownNamed(scene.window().contentItem(), QStringLiteral("track-card-"));
            QList<std::pair<qreal, QString>> byY;
            for (const QString &name : names) byY.append({shown(scene, name)->mapToScene(QPointF(0, 0)).y(), name});
            std::stable_sort(byY.begin(), byY.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
            QStringList sorted;
            for (const auto &[yy, name] : byY) sorted << name;
            return sorted;
        }();
        // A missing disc and disc 0 both count as disc 1. Within it d has track 1, b has track 3,
        // and c, without a number, comes last. Track a is alone under disc 2.
        QCOMPARE(rows, (QStringList{"album-disc-header-1", "track-card-d", "track-card-b", "track-card-c",
                                    "album-disc-header-2", "track-card-a"}));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/album_discs.png")));

        // The first row shown plays the album in the order shown, from its place.
        click(scene, shown(scene, QStringLiteral("track-card-d")));
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == "d", 20000);
        // The queue runs across the discs as the page shows them, with the headers left out.
        QCOMPARE(_player->state().queueTrackIds, (QStringList{"d", "b", "c", "a"}));
    }

    // Without the disc split an album still lists and plays by disc and
    // track number (the library's title order would scramble it).
    void albumListsAndPlaysInTrackOrder() {
        RouterScene scene;
        // By title the order would be a, b, d, c. By disc and track it is c (1/1), d (1/2), a
        // (1/3), b (2/1), so the two cannot be confused.
        QVERIFY(prepare(scene, {fixtureTrack("a", "Alpha", QStringLiteral("X"), QStringLiteral("Ordered"), 1, 3),
                                fixtureTrack("b", "Beta", QStringLiteral("X"), QStringLiteral("Ordered"), 2, 1),
                                fixtureTrack("c", "Gamma", QStringLiteral("X"), QStringLiteral("Ordered"), 1, 1),
                                fixtureTrack("d", "Delta", QStringLiteral("X"), QStringLiteral("Ordered"), 1, 2)}));
        // Set explicitly, so the test does not depend on the default of the preference.
        awaitTask(scene.container().read(playerPreferencesProvider)->setSeparateAlbumDiscs(false));
        QVERIFY(scene.show(900, 900));
        scene.router().go(QStringLiteral("/albums/Ordered"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-b")), 20000);
        QCOMPARE(shownNamed(scene.window().contentItem(), QStringLiteral("track-card-")),
                 (QStringList{"track-card-c", "track-card-d", "track-card-a", "track-card-b"}));
        click(scene, shown(scene, QStringLiteral("track-card-d")));
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == "d", 20000);
        // The tapped track d is second, and the queue still begins with c: a tap picks the place
        // in the album and does not cut off what comes before it.
        QCOMPARE(_player->state().queueTrackIds, (QStringList{"c", "d", "a", "b"}));
    }

    void emptyStates() {
        RouterScene scene;
        // The library is not empty, but its one track has no album, so the albums page must show
        // its empty state even after a successful load.
        QVERIFY(prepare(scene, {fixtureTrack("t1", "Loose", QStringLiteral("Solo"), none)}));
        QVERIFY(scene.show(800, 600));
        scene.router().go(QStringLiteral("/albums"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-groups-empty-state")), 20000);
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-groups-empty-title"))), QStringLiteral("Albums"));
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-groups-empty-message"))),
                 QStringLiteral("No albums available yet."));

        // No track has this artist. The page still opens, takes its title from the path and
        // explains itself with the message for artists.
        scene.router().go(QStringLiteral("/artists/Nobody"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-empty-state")), 20000);
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-group-empty-title"))), QStringLiteral("Nobody"));
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-group-empty-message"))),
                 QStringLiteral("No playable tracks for this artist."));
    }

    void libraryPageGridCells() {
        RouterScene scene;
        QVERIFY(prepare(scene, kindLibrary()));
        QVERIFY(scene.show(1000, 700));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        // The controller is read from the page's QML property, so the test drives the one the page
        // really uses. The cast gives null when the property is missing or holds another type,
        // hence the check before use.
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        controller->selectSection(QStringLiteral("artists"));
        controller->setViewStyle(QStringLiteral("grid"));
        controller->setGridSize(160);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-grid-card-Blue")), 20000);
        QQuickItem *cell = shown(scene, QStringLiteral("track-group-grid-card-Blue"));
        // The chosen size of 160 is an upper limit for the cell's width, since the cells share the
        // width of the view. The height is expected to be exactly 200 at this size.
        QVERIFY(cell->width() <= 160);
        QCOMPARE(cell->height(), 200.0);
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_artists_grid.png")));
        // Grid cells and list cards have different name prefixes, so finding the list card shows
        // that the view really changed.
        controller->setViewStyle(QStringLiteral("list"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Blue")), 20000);
    }

    // Without the mouse, on the artists page and in the library's artists
    // section in each view style: Tab goes on from the section chips to
    // the cards, the arrows move the ring card by card (far enough that the
    // view scrolls, the ringed card staying in sight) and Return opens the
    // ringed artist as a click does.
    void groupCardsAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("style");  // the library section's view style; empty: the artists page
        QTest::addColumn<QString>("viewName");
        QTest::addColumn<QString>("cardName");
        // The same steps run for every row; only the view and the card prefix differ. The grid has
        // its own names for both, and the page and the two list styles share theirs.
        QTest::newRow("page") << QString() << QStringLiteral("track-groups-list") << QStringLiteral("track-group-card-");
        QTest::newRow("section detailed") << QStringLiteral("detailed") << QStringLiteral("track-groups-list")
                                          << QStringLiteral("track-group-card-");
        QTest::newRow("section list") << QStringLiteral("list") << QStringLiteral("track-groups-list")
                                      << QStringLiteral("track-group-card-");
        QTest::newRow("section grid") << QStringLiteral("grid") << QStringLiteral("track-groups-grid")
                                      << QStringLiteral("track-group-grid-card-");
    }
    void groupCardsAnswerTheKeyboard() {
        QFETCH(QString, style);
        QFETCH(QString, viewName);
        QFETCH(QString, cardName);
        const bool grid = style == QLatin1String("grid");
        // Blue, Red, then enough artists that the list runs past the window.
        QList<QJsonObject> tracks = kindLibrary();
        // Adds the artists Z01 to Z40 with one track each, ids z1 to z40. The zero padding keeps
        // sorting by name in number order, Z02 before Z10, which nameAt() relies on. With Blue and
        // Red there are 42 cards.
        for (int i = 1; i <= 40; ++i)
            tracks << fixtureTrack(QStringLiteral("z%1").arg(i), "Song", QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0')), none);
        RouterScene scene;
        QVERIFY(prepare(scene, tracks));
        QVERIFY(scene.show(1000, 700));
        if (!style.isEmpty()) {
            scene.router().go(QStringLiteral("/tracks"));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
            auto *controller = qobject_cast<TracksPageController *>(
                QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
            QVERIFY(controller);
            controller->setViewStyle(style);
            // The section is chosen from the keyboard too: its chip, Return.
            QQuickItem *chip = shown(scene, QStringLiteral("library-section-chip-artists"));
            QVERIFY(chip);
            // Tab is pressed until the chip has the focus, at most 16 times, so a chip that cannot
            // be reached fails the check below instead of looping forever.
            for (int i = 0; i < 16 && !chip->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
            QVERIFY(chip->hasActiveFocus());
            QTest::keyClick(&scene.window(), Qt::Key_Return);
        } else {
            scene.router().go(QStringLiteral("/artists"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, cardName + QStringLiteral("Red")), 20000);
        scene.settle(300);
        QQuickItem *view = shown(scene, viewName);
        QVERIFY(view);
        // Continues from wherever the focus is now, the chip in the library section or the fresh
        // artists page, and again gives up after 16 presses.
        for (int i = 0; i < 16 && !view->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(view->hasActiveFocus());
        // The window's shortcuts leave the arrows that walk the view to it.
        QVERIFY(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Down));
        // Only the grid moves sideways. In a one-column list Right must stay free for the window's
        // own shortcuts.
        QCOMPARE(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Right), grid);
        // Views may not have created a card that is far out of sight, and a card may have its ring
        // hidden. Both count as not ringed, so the lambda can be polled while the view is still
        // moving.
        const auto ringed = [&](const QString &name) {
            QQuickItem *card = scene.find(cardName + name);
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // The first card carries the ring as soon as the view has the focus, before any arrow is
        // pressed.
        QTRY_VERIFY(ringed(QStringLiteral("Blue")));
        QVERIFY(!ringed(QStringLiteral("Red")));
        // One card onward is Right in the grid and Down in a list, so both end up on Red.
        QTest::keyClick(&scene.window(), grid ? Qt::Key_Right : Qt::Key_Down);
        QTRY_VERIFY(ringed(QStringLiteral("Red")));
        QVERIFY(!ringed(QStringLiteral("Blue")));

        // Down, row by row: the ringed card stays inside the view.
        // The cards of one row share their top.
        const auto nameAt = [](int index) {
            // Maps a position in the sorted view to the artist's name: 0 is Blue, 1 is Red, and
            // from there index 2 is Z01 and index 9 is Z08.
            return index == 0 ? QStringLiteral("Blue") : index == 1 ? QStringLiteral("Red")
                                                                    : QStringLiteral("Z%1").arg(index - 1, 2, 10, QLatin1Char('0'));
        };
        const auto topOf = [&](int index) { return scene.find(cardName + nameAt(index))->mapToScene(QPointF(0, 0)).y(); };
        // Starts at 1 because the first card is always in its own row, then counts on while the
        // next card has the same top within one pixel. In a list the loop never runs, so a row is
        // one card.
        int columns = 1;
        while (grid && qAbs(topOf(columns) - topOf(0)) < 1) ++columns;
        // A grid row holds as many cards as the view sized them for.
        if (grid) QCOMPARE(columns, QQmlProperty::read(view, "_columns").toInt());
        // Eight steps down end at index 1 + 8 × columns: 9, or Z08, in a list. The last card has
        // index 41, so the 40 extra artists are enough for up to five columns. A wider window,
        // smaller cells or more steps would need more artists.
        int at = 1;  // Red
        for (int step = 1; step <= 8; ++step) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            at += columns;
            const QString name = nameAt(at);
            QTRY_VERIFY2(ringed(name), qPrintable(name));
            QQuickItem *card = scene.find(cardName + name);
            // The card's box is taken in the view's coordinates, where 0 to height is the visible
            // part. One pixel of slack on each side allows for fractional positions.
            const QRectF box = card->mapRectToItem(view, QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= view->height() + 1, qPrintable(name));
        }
        // Confirms that the view did scroll. Otherwise the checks in the loop would have passed
        // without testing anything.
        QVERIFY(view->property("contentY").toReal() - view->property("originY").toReal() > 0);
        QTest::keyClick(&scene.window(), Qt::Key_Up);
        // Up goes back one full row: in a list from index 9 to 8, which is Z07.
        at -= columns;
        const QString chosen = nameAt(at);
        QTRY_VERIFY(ringed(chosen));
        // The name of the data row becomes part of the file name, with its space replaced, so the
        // rows do not overwrite each other's picture: "section grid" gives
        // artists_keyboard_section_grid.png.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/artists_keyboard_%1.png")
                                                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'))));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/artists/") + chosen, 10000);
        // Index and track id differ by one because of Blue and Red: index 8 is artist Z07, whose
        // only track is z7.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-z%1").arg(at - 1)), 20000);
    }

    // The albums are grouped on a worker once the list is there: the list
    // reads as loading until they are, a list that changes meanwhile shows
    // only its own groups, and a view closed while a large library is
    // grouped ends without them.
    void groupsAreMadeOffTheWindowsThread() {
        RouterScene scene;
        QVERIFY(prepare(scene, kindLibrary()));
        // The controller is made without a page and held by a unique_ptr, so the test can destroy
        // it at an exact moment further down.
        auto albums = std::make_unique<TrackGroupsController>();
        QTRY_COMPARE_WITH_TIMEOUT(albums->status(), QStringLiteral("data"), 20000);
        QCOMPARE(albums->groups().size(), 1);
        QCOMPARE(albums->groupModel()->property("count").toInt(), 1);

        // Makes ten tracks per album, numbered from 0. With 2 and "New" that is New-0 to New-19 in
        // the albums "New 00000" and "New 00001"; with 3000 it is 30000 tracks, enough work for
        // the grouping to be caught while it runs.
        const auto libraryOf = [](int albumCount, const QString &prefix) {
            TrackList list;
            for (int i = 0; i < albumCount * 10; ++i) {
                Track track(QStringLiteral("%1-%2").arg(prefix).arg(i), QStringLiteral("Song %1").arg(i));
                track.album = QStringLiteral("%1 %2").arg(prefix).arg(i / 10, 5, 10, QLatin1Char('0'));
                track.artist = QStringLiteral("Artist %1").arg(i % 7);
                list.tracks.append(track);
            }
            list.total = int(list.tracks.size());
            return list;
        };
        // Setting the provider's value directly replaces the library without a server request,
        // which lets the test change the list at a chosen moment.
        auto holder = scene.container().read(libraryGroupIndexProvider);
        const auto indexOf = [&libraryOf](int albumCount, const QString &prefix) {
            return LibraryGroupIndex::fromTracks(libraryOf(albumCount, prefix).tracks);
        };
        holder->setValue(indexOf(3000, QStringLiteral("Old")));
        // Read straight after the change, with no event loop turn in between: the old groups must
        // already be gone from the status, and the new ones cannot have been delivered yet.
        QCOMPARE(albums->status(), QStringLiteral("loading"));
        // Replaces the list while the 3000 albums are still being grouped. The controller now has
        // to wait for the small list and ignore the result of the large one.
        holder->setValue(indexOf(2, QStringLiteral("New")));
        QCOMPARE(albums->status(), QStringLiteral("loading"));
        QTRY_COMPARE_WITH_TIMEOUT(albums->status(), QStringLiteral("data"), 20000);
        const auto names = [&albums] {
            QStringList list;
            for (const QVariant &entry : albums->groups()) list << entry.toMap().value(QStringLiteral("name")).toString();
            return list;
        };
        QCOMPARE(names(), (QStringList{QStringLiteral("New 00000"), QStringLiteral("New 00001")}));
        // The older, larger grouping ends later and changes nothing.
        QTest::qWait(1500);
        QCOMPARE(names(), (QStringList{QStringLiteral("New 00000"), QStringLiteral("New 00001")}));
        // Calling first() on an empty list is not allowed, so the entry is taken only when the
        // count is 2. Otherwise the empty map makes the comparisons below fail in the normal way.
        const QVariantMap first = albums->groupModel()->property("count").toInt() == 2
                                      ? albums->groups().first().toMap()
                                      : QVariantMap();
        // The group is represented by its first track, and its subtitle counts the ten tracks that
        // libraryOf() gave the album.
        QCOMPARE(first.value(QStringLiteral("trackId")).toString(), QStringLiteral("New-0"));
        QCOMPARE(first.value(QStringLiteral("gridSubtitle")).toString(),
                 AppLocalizations::of().text(QStringLiteral("library.trackCount"), {{QStringLiteral("count"), 10}}));

        // A view closed in the middle of a grouping.
        holder->setValue(indexOf(3000, QStringLiteral("Big")));
        QCOMPARE(albums->status(), QStringLiteral("loading"));
        // Destroys the controller while the worker is busy. The wait that follows keeps the event
        // loop running, so a late result would arrive now; there is nothing left to compare, and
        // the test passes if the program simply carries on.
        albums.reset();
        QTest::qWait(1500);
    }

    // A list large enough to arrive in many pieces, read as it arrives:
    // every group with all of its tracks, from one load.
    void aLargeListReadAsItArrivesShowsEveryGroup() {
        QList<QJsonObject> tracks;
        // Makes each title long enough for the whole reply to pass 4 MiB with 18000 tracks.
        const QString padding(200, QLatin1Char('~'));
        // The titles also hold an accented letter, which takes two bytes in UTF-8, and quotes,
        // which JSON escapes, so a boundary between pieces may fall inside either. Artists repeat
        // every 50 tracks and albums every 400.
        for (int i = 0; i < 18000; ++i)
            tracks << fixtureTrack(QStringLiteral("t%1").arg(i), QStringLiteral("Song %1 \u00e9 \"x\" %2").arg(i).arg(padding),
                                   QStringLiteral("Artist \u00e9 %1").arg(i % 50), QStringLiteral("Album %1").arg(i % 400));
        QJsonArray items;
        for (const QJsonObject &t : tracks) items.append(t);
        // Guards the premise of the test: if the fixture shrank below this size, the checks below
        // would no longer say anything about a large list.
        QVERIFY(QJsonDocument(items).toJson(QJsonDocument::Compact).size() > 4 * 1024 * 1024);  // read as it arrives
        RouterScene scene;
        QVERIFY(prepare(scene, tracks));
        QVERIFY(scene.show(900, 700));
        scene.router().go(QStringLiteral("/albums"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Album 0")), 30000);
        // Album 0 has the tracks 0, 400, 800 and so on, 18000 / 400 = 45 of them. As 400 is a
        // multiple of 50, they all belong to artist 0. A track lost between two pieces would lower
        // the count.
        QCOMPARE(textIn(shown(scene, QStringLiteral("track-group-card-Album 0")), QStringLiteral("track-group-subtitle")),
                 QStringLiteral("Artist \u00e9 0 · 45 tracks"));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("track-groups-page-title")), "text").toString(),
                 QStringLiteral("Albums"));
        QCOMPARE(idListRequests(scene), 1);

        scene.router().go(QStringLiteral("/artists"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Artist \u00e9 0")), 30000);
        // Artist 0 has 18000 / 50 = 360 tracks, in the albums 0, 50, 100 up to 350, which makes 8.
        QCOMPARE(textIn(shown(scene, QStringLiteral("track-group-card-Artist \u00e9 0")),
                        QStringLiteral("track-group-subtitle")),
                 QStringLiteral("8 albums · 360 tracks"));
        QCOMPARE(idListRequests(scene), 1);
    }

    // A whole-list reply that is cut off or malformed shows the page's
    // error, not an empty or partial list; a retry once the server answers
    // whole shows every group.
    void aBrokenListReplyShowsTheErrorAndARetryReadsItWhole_data() {
        QTest::addColumn<QByteArray>("body");
        QList<QJsonObject> tracks = kindLibrary();
        QJsonArray items;
        for (const QJsonObject &t : tracks) items.append(t);
        // Built by the same JSON writer as a good reply, so the cut rows below are true beginnings
        // of a valid one.
        const QByteArray whole =
            QJsonDocument(QJsonObject{{QStringLiteral("tracks"), items}, {QStringLiteral("total"), 3}}).toJson(
                QJsonDocument::Compact);
        // Keeps the opening quote and the t of the second id, so the text ends inside a string.
        QTest::newRow("cut off inside an item") << whole.left(whole.indexOf("\"t2\"") + 2);
        // Keeps the first complete item and the comma after it. One track could be read from this,
        // and it must still not be shown as a list of one.
        QTest::newRow("cut off after an item") << whole.left(whole.indexOf("},{") + 2);
        // This is well-formed JSON that ends properly; only the type of one field is wrong.
        QTest::newRow("an artist that is a number")
            << QByteArray(R"({"tracks":[{"id":"t1","title":"First","artist":7,"album":"Kind"}],"total":1})");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
    }

    void aBrokenListReplyShowsTheErrorAndARetryReadsItWhole() {
        QFETCH(QByteArray, body);
        RouterScene scene;
        QVERIFY(prepare(scene, kindLibrary()));
        // Shared by the test and the route handler, which holds its own copy of the pointer.
        // Changing the flag later therefore changes what the server answers.
        auto broken = std::make_shared<bool>(true);
        const QList<QJsonObject> tracks = kindLibrary();
        // Set after prepare(), because the fixture library registered there answers the track list
        // as well.
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [broken, body, tracks](const RecordedRequest &request) {
            QJsonArray items;
            for (const QJsonObject &t : tracks)
                if (!request.query.hasQueryItem(QStringLiteral("ids")) ||
                    request.queryValue(QStringLiteral("ids")).split(QLatin1Char(',')).contains(t.value(QLatin1StringView("id")).toString()))
                    items.append(t);
            // The same distinction as in listLoads(): only a load of the whole list gets the
            // broken body, while requests by id or by page are answered normally.
            const bool whole = !request.query.hasQueryItem(QStringLiteral("ids")) &&
                               !request.query.hasQueryItem(QStringLiteral("limit"));
            if (whole && *broken) return HttpResponse::bytes(body, "application/json");
            return HttpResponse::json(QJsonObject{{QStringLiteral("tracks"), items}, {QStringLiteral("total"), int(items.size())}});
        });
        QVERIFY(scene.show(900, 700));
        scene.router().go(QStringLiteral("/albums"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("async-error-state")), 20000);
        // A failed load must not look like a library without albums, nor show the items read
        // before the break.
        QVERIFY(!shown(scene, QStringLiteral("track-groups-empty-state")));
        QVERIFY(shownNamed(scene.window().contentItem(), QStringLiteral("track-group-card-")).isEmpty());

        *broken = false;
        // The flag is cleared before the click, so the request made by the retry is the first to
        // get the whole list.
        click(scene, shown(scene, QStringLiteral("async-error-retry")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Kind")), 20000);
        QVERIFY(!shown(scene, QStringLiteral("async-error-state")));
        QCOMPARE(textIn(shown(scene, QStringLiteral("track-group-card-Kind")), QStringLiteral("track-group-subtitle")),
                 QStringLiteral("Blue · 2 tracks"));
    }

    void theListIsDroppedOnLibrarySwitchAndSignOut() {
        RouterScene scene;
        QVERIFY(prepare(scene, kindLibrary()));
        QVERIFY(scene.show(800, 600));
        scene.router().go(QStringLiteral("/albums"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Kind")), 20000);
        scene.router().go(QStringLiteral("/settings"));
        scene.settle();
        // Leaving the page asks for nothing more.
        QCOMPARE(idListRequests(scene), 1);

        // The library is switched while the settings page is open. The albums page opened next
        // must not reuse the list of the previous library.
        scene.container().read(currentLibraryIdProvider)->select(QStringLiteral("2"));
        scene.router().go(QStringLiteral("/albums"));
        QTRY_COMPARE_WITH_TIMEOUT(idListRequests(scene), 2, 20000);
        // The same Kind card appears for both libraries, so the card alone proves nothing; the
        // second load and its library_id show that the list was fetched anew.
        QCOMPARE(listLoads(scene).last().queryValue("library_id"), QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Kind")), 20000);
        scene.router().go(QStringLiteral("/settings"));
        scene.settle();

        // Signing out drops the list (a page that still follows it loads it
        // again at once).
        const int builds = scene.container().buildCount(libraryGroupIndexProvider);
        QVERIFY(scene.signOut());
        QTRY_VERIFY_WITH_TIMEOUT(!scene.container().exists(libraryGroupIndexProvider) ||
                                     scene.container().buildCount(libraryGroupIndexProvider) > builds,
                                 10000);
        QVERIFY(scene.signIn(QStringLiteral("listener"), QStringLiteral("listen-pw")));
        scene.router().go(QStringLiteral("/albums"));
        const int before = idListRequests(scene);
        scene.router().go(QStringLiteral("/albums"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-group-card-Kind")), 20000);
        QVERIFY(idListRequests(scene) >= before);
        // Two loads came before the sign-out, so the second account must have caused at least one
        // more. The count is a lower bound because a page that still follows the list may load it
        // an extra time.
        QVERIFY(idListRequests(scene) >= 3);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it, under this
// file's own name.
MORAVINE_TEST_MAIN(TrackGroupPagesTest)
#include "tst_track_group_pages.moc"

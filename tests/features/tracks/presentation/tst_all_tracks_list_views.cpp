// The all-tracks list of the tracks page in the signed-in shell against the
// fake server's 1,000-track library, rendered offscreen (see
// support/all_tracks_list_test.h): the rows under each player style, the header,
// the loading row, long library names, the empty states and the three
// renderers. Screenshots are kept as test artifacts.

#include "support/all_tracks_list_test.h"

using namespace moravine;
using namespace moravine::test;

class AllTracksViewsTest : public AllTracksListTest {
    Q_OBJECT

private slots:
    // The detailed rows are cards under the glass and vinyl-card player
    // styles and lie flat on the page under the others; switching the style
    // in the settings redraws the rows on screen.
    void detailedRowsFollowThePlayerStyle_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("card");
        QTest::newRow("glass") << int(PlayerLayoutStyle::glass) << true;
        QTest::newRow("vinyl card") << int(PlayerLayoutStyle::vinylCard) << true;
        QTest::newRow("borderless") << int(PlayerLayoutStyle::borderless) << false;
        QTest::newRow("vinyl borderless") << int(PlayerLayoutStyle::vinylBorderless) << false;
    }
    void detailedRowsFollowThePlayerStyle() {
        QFETCH(int, style);
        QFETCH(bool, card);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        auto preferences = scene.container().read(playerPreferencesControllerProvider);
        const QString rowId = controller->allTracks()->tracks().at(2).id;
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        // The row's own fill at its left edge against the page just beside
        // it: a card stands out, a flat row does not.
        const auto drawnAsCard = [&] {
            QQuickItem *row = shown(scene, QStringLiteral("track-card-") + rowId);
            if (!row) return false;
            const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            const QImage image = scene.grab();
            const qreal ratio = image.devicePixelRatio();
            const QPoint inside((box.left() + 5) * ratio, box.center().y() * ratio);
            const QPoint beside((box.left() - 5) * ratio, box.center().y() * ratio);
            return pixelDistance(image.pixel(inside), image.pixel(beside)) > 3;
        };
        const auto check = [&](PlayerLayoutStyle value, bool expected) {
            auto task = preferences->setLayoutStyle(value);
            awaitTask(std::move(task));
            QTRY_COMPARE_WITH_TIMEOUT(controller->flatCards(), !expected, kTimeout);
            QQuickItem *row = shown(scene, QStringLiteral("track-card-") + rowId);
            QVERIFY(row);
            QCOMPARE(QQmlProperty::read(row, "flat").toBool(), !expected);
            scene.settle(400);
            QCOMPARE(drawnAsCard(), expected);
        };
        // From the other kind first, so that the switch itself is seen.
        check(card ? PlayerLayoutStyle::borderless : PlayerLayoutStyle::glass, !card);
        if (QTest::currentTestFailed()) return;
        check(PlayerLayoutStyle(style), card);
        if (QTest::currentTestFailed()) return;
        // Rows built later (scrolled into view) follow it too.
        const QString later = controller->allTracks()->tracks().at(60).id;
        scrollTo(view, 55 * 88);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + later), kTimeout);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("track-card-") + later), "flat").toBool(), !card);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_rows_%1.png").arg(QTest::currentDataTag()).replace(' ', '_')));
    }

    // The header of the all section chooses the library; searching shows
    // no music-video strip in it (the lyric matches only).
    void allHeaderHoldsTheSwitcherAndNoVideoStrip() {
        RouterScene scene;
        const auto videos = registerVideoRoutes(scene.server());
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/tracks?q=Neon"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                    if (r.queryValue("query") == QLatin1String("Neon")) return true;
                return false;
            }(),
            kTimeout);
        scene.settle(800);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        QVERIFY(findShown(list, QStringLiteral("library-switcher")));
        QVERIFY(!shown(scene, QStringLiteral("mv-search-section")));
        for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/mv/list")))
            QVERIFY2(r.queryValue(QStringLiteral("q")).isEmpty(), qPrintable(r.queryValue(QStringLiteral("q"))));
    }

    // A page that fails to load leaves the loading row below the last row
    // with its indicator turning while the row is in view.
    void theLoadingRowKeepsItsIndicatorAfterAFailedPage() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("offset")).toInt() >= 100)
                return HttpResponse::error(500, QStringLiteral("storage offline"));
            return library->answerTracks(r);
        });
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        scrollToEnd(shown(scene, QStringLiteral("all-tracks-view")));
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(100), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->allLoadingMore(), kTimeout);
        scene.settle();
        QCOMPARE(controller->allTracks()->count(), 100);
        QVERIFY(shown(scene, QStringLiteral("all-tracks-loading-row")));
        QQuickItem *indicator = shown(scene, QStringLiteral("all-tracks-loading-indicator"));
        QVERIFY(indicator);
        QVERIFY(QQmlProperty::read(indicator, "running").toBool());
    }

    // A long library name is cut short in the heading: the pill ends before
    // the header's buttons begin, however narrow the window.
    void longLibraryNamesStayClearOfTheButtons_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 600;
    }
    void longLibraryNamesStayClearOfTheButtons() {
        QFETCH(int, width);
        RouterScene scene;
        QVERIFY(prepare(scene));
        const QString longName = QStringLiteral("The Complete Recordings of Every Orchestra We Ever Heard Live");
        scene.server().route("GET", QStringLiteral("/api/v1/libraries"), [longName](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{
                {QStringLiteral("libraries"),
                 QJsonArray{QJsonObject{{"id", "1"}, {"name", "Demo Music"}, {"kind", "music"}, {"track_count", 500}},
                            QJsonObject{{"id", "2"}, {"name", longName}, {"kind", "music"}, {"track_count", 500}}}}});
        });
        scene.container().read(currentLibraryIdProvider)->select(QStringLiteral("2"));
        QVERIFY(open(scene, width, 900));
        QQuickItem *label = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (label = shown(scene, QStringLiteral("library-switcher-label"))) &&
                QQmlProperty::read(label, "text").toString() == longName,
            kTimeout);
        scene.settle(300);
        QQuickItem *pill = shown(scene, QStringLiteral("library-switcher"));
        QQuickItem *play = shown(scene, QStringLiteral("all_tracks_play_sequential"));
        QVERIFY(pill && play);
        const QRectF pillRect = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
        const QRectF playRect = play->mapRectToScene(QRectF(0, 0, play->width(), play->height()));
        QVERIFY2(pillRect.right() <= playRect.left(),
                 qPrintable(QStringLiteral("pill ends at %1, buttons begin at %2").arg(pillRect.right()).arg(playRect.left())));
        QVERIFY(pill->width() <= 280);
        QVERIFY(QQmlProperty::read(label, "truncated").toBool());
        const QRectF labelRect = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        QVERIFY(labelRect.right() <= pillRect.right());
    }

    // The empty states of the window.
    void emptyStates_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing on the server") << "" << "No tracks";
        QTest::newRow("nothing matches") << "qqqqqq" << "No matching tracks";
    }
    void emptyStates() {
        QFETCH(QString, search);
        QFETCH(QString, title);
        RouterScene scene;
        QVERIFY(prepare(scene));
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{{"tracks", QJsonArray()}, {"total", 0}});
        });
        QVERIFY(scene.show(1100, 900));
        scene.router().go(search.isEmpty() ? QStringLiteral("/tracks") : QStringLiteral("/tracks?q=") + search);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-empty-state")), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
            QQmlProperty::read(shown(scene, QStringLiteral("all-tracks-empty-title")), "text").toString(), title,
            kTimeout);
        QVERIFY(!QQmlProperty::read(shown(scene, QStringLiteral("all_tracks_play_sequential")), "enabled_").toBool());
        QVERIFY(!QQmlProperty::read(shown(scene, QStringLiteral("all_tracks_play_shuffle")), "enabled_").toBool());
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading-row")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_empty_") +
                                  (search.isEmpty() ? "none" : "search") + QStringLiteral(".png")));
    }

    // The three renderers show the same window; the grid-size menu only in
    // grid style.
    void renderers_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("rowPrefix");
        QTest::newRow("detailed") << "detailed" << "track-card-";
        QTest::newRow("list") << "list" << "track-row-";
        QTest::newRow("grid") << "grid" << "track-tile-";
    }
    void renderers() {
        QFETCH(QString, style);
        QFETCH(QString, rowPrefix);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        controller->setViewStyle(style);
        const QString first = controller->allTracks()->tracks().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowPrefix + first), kTimeout);
        QCOMPARE(shown(scene, QStringLiteral("all-tracks-grid-size")) != nullptr, style == "grid");
        QVERIFY(shown(scene, QStringLiteral("track-initial-rail")));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_") + style + QStringLiteral(".png")));
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        // The rows keep 16 on the left and end 6 before the rail, which
        // lies 6 in from the list's right edge: no row is drawn under it.
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        qreal left = view->width(), right = 0;
        for (const Track &track : controller->allTracks()->tracks().mid(0, 12))
            if (QQuickItem *row = shown(scene, rowPrefix + track.id)) {
                left = std::min(left, boxIn(row, view).left());
                right = std::max(right, boxIn(row, view).right());
            }
        QCOMPARE(left, 16.0);
        QCOMPARE(boxIn(rail, view).right(), view->width() - 6);
        QCOMPARE(right, boxIn(rail, view).left() - 6);
        scrollToEnd(view);
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(100), kTimeout);
    }
};

MORAVINE_TEST_MAIN(AllTracksViewsTest)
#include "tst_all_tracks_list_views.moc"

// The all-tracks list of the tracks page in the signed-in shell against the
// fake server's 1,000-track library, rendered offscreen (see
// support/all_tracks_list_test.h): paging near either end with the rows kept in
// place after a prepend, and the initial-letter rail and when it stays
// hidden.

#include "support/all_tracks_list_test.h"

using namespace moravine;
using namespace moravine::test;

class AllTracksPagingTest : public AllTracksListTest {
    Q_OBJECT

private slots:
    // Scrolling near the end asks for 100, then 200; far from both ends
    // nothing more. A letter of the rail loads its anchor's page; the top of
    // that window then loads the page before it, and the rows that were in
    // view stay in view.
    void pagesAtBothEndsAndKeepsThePosition() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        QCOMPARE(pageOffsets(scene), QList<int>{0});
        // More pages exist, so the loading row is there below the last row,
        // but its indicator stays still: nothing loads and the row is far
        // below the viewport (a turning indicator redraws every frame).
        QVERIFY(controller->allHasMore());
        QQuickItem *indicator = scene.find(QStringLiteral("all-tracks-loading-indicator"));
        QVERIFY(indicator);
        QVERIFY(!QQmlProperty::read(indicator, "running").toBool());

        scrollToEnd(view);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allTracks()->count(), 200, kTimeout);
        scene.settle();
        scrollToEnd(view);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allTracks()->count(), 300, kTimeout);
        QCOMPARE(pageOffsets(scene), (QList<int>{0, 100, 200}));
        // In the middle of the window (more than 320 px from both ends):
        // nothing is asked.
        scrollTo(view, 100 * 88);
        scene.settle();
        QCOMPARE(pageOffsets(scene), (QList<int>{0, 100, 200}));
        // The built rows stay near the viewport.
        int built = 0;
        for (const Track &track : controller->allTracks()->tracks())
            if (scene.find(QStringLiteral("track-card-") + track.id)) ++built;
        QVERIFY2(built < 40, qPrintable(QString::number(built)));

        // The rail: "C" loads the page at C's first track.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        const QList<int> sorted = _library->select(QString(), QString(), "title", "asc");
        int anchor = -1;
        for (int i = 0; i < sorted.size() && anchor < 0; ++i)
            if (DemoLibrary::initialOf(_library->sortValue(sorted[i], "title")) == QLatin1String("C")) anchor = i;
        QVERIFY(anchor > 100);
        const QString anchorId = DemoLibrary::trackId(sorted[anchor]);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_rail.png")));
        click(scene, shown(scene, QStringLiteral("track-initial-C")));
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(anchor), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), anchor, kTimeout);
        scene.settle();
        QVERIFY(rowInView(scene, anchorId));
        // Scrolling up near the top of the new window: the page before goes
        // in above, and the rows in view stay in view.
        const QString kept = controller->allTracks()->tracks().at(3).id;
        scrollTo(view, 200);
        QVERIFY(rowInView(scene, kept));
        // At the top of the new window the page before it goes in above,
        // and C's first track is still in view.
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), std::max(0, anchor - 100), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(std::max(0, anchor - 100)), kTimeout);
        scene.settle(600);
        QVERIFY(rowInView(scene, kept));
        QCOMPARE(controller->allTracks()->tracks().at(std::min(100, anchor)).id, anchorId);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_after_prepend.png")));
    }

    void railHiddenCases_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("rail");
        QTest::newRow("title sort") << "none" << true;
        QTest::newRow("date added sort") << "created" << false;
        QTest::newRow("unpaged server") << "fallback" << false;
        QTest::newRow("initials fail") << "failure" << false;
        QTest::newRow("initials not ready") << "notReady" << false;
    }
    void railHiddenCases() {
        QFETCH(QString, setup);
        QFETCH(bool, rail);
        RouterScene scene;
        QVERIFY(prepare(scene));
        DemoLibrary *library = _library.get();
        if (setup == "fallback")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
                if (r.query.hasQueryItem(QStringLiteral("limit"))) return HttpResponse::empty(404);
                return library->answerTracks(r);
            });
        if (setup == "failure")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/initials"),
                                 HttpResponse::error(500, QStringLiteral("index broken")));
        if (setup == "notReady")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/initials"), [library](const RecordedRequest &r) {
                QJsonObject body = QJsonDocument::fromJson(library->answerInitials(r).body()).object();
                body[QStringLiteral("ready")] = false;
                return HttpResponse::json(body);
            });
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-view")), kTimeout);
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0, kTimeout);
        if (setup == "created") {
            controller->setSort(QStringLiteral("created"), QStringLiteral("ascending"));
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                        if (r.queryValue("sort") == "created") return true;
                    return false;
                }(),
                kTimeout);
        }
        if (rail) QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(800);
        QCOMPARE(shown(scene, QStringLiteral("track-initial-rail")) != nullptr, rail);
        QCOMPARE(controller->railVisible(), rail);
        if (setup == "fallback") {
            QVERIFY(controller->allFallback());
            QVERIFY(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/initials")).isEmpty());
            QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading-row")));
        }
        if (setup == "created")
            for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks/initials")))
                QVERIFY(r.queryValue("sort") != "created");
    }

    // The rail lies over the list's right edge from 12 px below its top, the
    // height of the header's row: the sort control there ends before the
    // rail, so its label is not drawn under the letters, and a click on its
    // right end opens its menu.
    void headerButtonsEndBeforeTheRail_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("detailed") << "detailed";
        QTest::newRow("compact list") << "list";
        QTest::newRow("grid") << "grid";
    }
    void headerButtonsEndBeforeTheRail() {
        QFETCH(QString, style);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 900);
        QVERIFY(controller);
        controller->setViewStyle(style);
        QTRY_COMPARE_WITH_TIMEOUT(controller->viewStyle(), style, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(400);
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        QQuickItem *sort = shown(scene, QStringLiteral("all_tracks_sort"));
        QVERIFY(rail && sort);
        const QRectF railBox = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
        const QRectF sortBox = sort->mapRectToScene(QRectF(0, 0, sort->width(), sort->height()));
        QVERIFY2(sortBox.bottom() > railBox.top(), "the rail does not reach the header's row");
        QVERIFY2(sortBox.right() <= railBox.left(),
                 qPrintable(QStringLiteral("sort ends at %1, rail starts at %2").arg(sortBox.right()).arg(railBox.left())));
        QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(sortBox.right()) - 4, int(sortBox.center().y())));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sort-entry-artist")), kTimeout);
    }

    // A server that also reports CJK initials: the rail still holds only
    // "A" to "Z" and "#".
    // The rail's letters keep their 16 px step in a short window too (the
    // list cuts off what runs past its edge), and a tap on one still jumps.
    void railLettersKeepTheirStep_data() {
        QTest::addColumn<int>("height");
        QTest::newRow("tall") << 900;
        QTest::newRow("short") << 560;
    }
    void railLettersKeepTheirStep() {
        QFETCH(int, height);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, height);
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(300);
        QCOMPARE(shown(scene, QStringLiteral("track-initial-rail"))->height(), 16.0 * 27 + 6);
        for (const QString &letter : {QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("#")}) {
            QQuickItem *item = scene.find(QStringLiteral("track-initial-") + letter);
            QVERIFY2(item, qPrintable(letter));
            QCOMPARE(item->height(), 16.0);
        }
        const QList<int> sorted = _library->select(QString(), QString(), "title", "asc");
        int anchor = -1;
        for (int i = 0; i < sorted.size() && anchor < 0; ++i)
            if (DemoLibrary::initialOf(_library->sortValue(sorted[i], "title")) == QLatin1String("C")) anchor = i;
        QVERIFY(anchor > 100);
        // Scrolled down a little first: the letter still shows its first
        // track at the top of the list, under the header.
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        scrollTo(view, 600);
        scene.settle();
        click(scene, shown(scene, QStringLiteral("track-initial-C")));
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), anchor, kTimeout);
        const QString anchorId = DemoLibrary::trackId(sorted[anchor]);
        QCOMPARE(controller->allTracks()->tracks().first().id, anchorId);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + anchorId), kTimeout);
        // At the top of the window the page before it then goes in above,
        // and the letter's first track stays where it is.
        const auto nearTheTop = [&] {
            QQuickItem *row = shown(scene, QStringLiteral("track-card-") + anchorId);
            return row && boxIn(row, view).top() > 0 && boxIn(row, view).top() < 100;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(nearTheTop(), qPrintable(scrollReport(scene, anchorId)), kTimeout);
        scene.settle(600);
        QVERIFY2(nearTheTop(), qPrintable(scrollReport(scene, anchorId)));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_rail_%1.png").arg(height)));
    }

    void railHoldsOnlyTheLatinLettersAndHash() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        DemoLibrary *library = _library.get();
        scene.server().route("GET", QStringLiteral("/api/v1/tracks/initials"), [library](const RecordedRequest &r) {
            QJsonObject body = QJsonDocument::fromJson(library->answerInitials(r).body()).object();
            QJsonArray initials = body[QStringLiteral("initials")].toArray();
            initials.append(QJsonObject{{QStringLiteral("initial"), QStringLiteral("夜")},
                                        {QStringLiteral("count"), 4},
                                        {QStringLiteral("offset"), 0},
                                        {QStringLiteral("track_id"), DemoLibrary::trackId(0)}});
            body[QStringLiteral("initials")] = initials;
            return HttpResponse::json(body);
        });
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(300);
        QVERIFY(shown(scene, QStringLiteral("track-initial-A")));
        QVERIFY(shown(scene, QStringLiteral("track-initial-Z")));
        QVERIFY(shown(scene, QStringLiteral("track-initial-#")));
        QVERIFY(!shown(scene, QStringLiteral("track-initial-夜")));
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        QCOMPARE(controller->railLetters().size(), 27);
    }

    // The rail's background follows its opacity preference while the page
    // shows, rounded to a 1/255 step.
    void railFollowsItsOpacityPreference_data() {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("alpha");  // of 255
        QTest::newRow("clear") << 0.0 << 0;
        QTest::newRow("a third") << 0.35 << 89;
        QTest::newRow("opaque") << 1.0 << 255;
    }
    void railFollowsItsOpacityPreference() {
        QFETCH(double, opacity);
        QFETCH(int, alpha);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        const auto alphaOf = [rail] { return qRound(QQmlProperty::read(rail, "color").value<QColor>().alphaF() * 255); };
        scene.settle(300);
        QCOMPARE(alphaOf(), 235);  // 0.92 by default
        auto task = scene.container().read(playerPreferencesControllerProvider)->setInitialRailBackgroundOpacity(opacity);
        awaitTask(std::move(task));
        QTRY_COMPARE_WITH_TIMEOUT(alphaOf(), alpha, kTimeout);
        scene.settle(300);
        QCOMPARE(alphaOf(), alpha);
        QVERIFY(shown(scene, QStringLiteral("track-initial-rail")));
    }
};

MORAVINE_TEST_MAIN(AllTracksPagingTest)
#include "tst_all_tracks_list_paging.moc"

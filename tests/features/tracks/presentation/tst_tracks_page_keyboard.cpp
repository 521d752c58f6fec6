// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): the rows and the playlist cards
// answering the keyboard, and the search strip following it.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

class TracksPageKeyboardTest : public TracksPageTest {
    Q_OBJECT

private slots:
    // Without the mouse, in each style: Tab reaches the rows, Down and Up
    // move the ring row by row (the list scrolls to keep it in view), the
    // menu key and Shift+F10 open the ringed row's menu and Return plays it
    // as a click does.
    void allTracksRowsAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("rowName");
        QTest::newRow("detailed") << QStringLiteral("detailed") << QStringLiteral("track-card-");
        QTest::newRow("list") << QStringLiteral("list") << QStringLiteral("track-row-");
        QTest::newRow("grid") << QStringLiteral("grid") << QStringLiteral("track-tile-");
    }
    void allTracksRowsAnswerTheKeyboard() {
        QFETCH(QString, style);
        QFETCH(QString, rowName);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-search-field")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0 && controller->allStatus() == "data", 20000);
        controller->setViewStyle(style);
        const QList<Track> tracks = controller->allTracks()->tracks();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowName + tracks.first().id), 20000);
        scene.settle(300);

        // Tab goes on from the search field to the rows (the list hands the
        // focus on to its current row).
        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        click(scene, field);
        QTRY_VERIFY(field->hasActiveFocus());
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QTRY_VERIFY(view->hasActiveFocus());

        // The ring is on one row only.
        const auto ringed = [&](int index) {
            QQuickItem *row = scene.find(rowName + tracks.at(index).id);
            auto *ring = row ? row->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        QTRY_VERIFY(ringed(0));
        QVERIFY(!ringed(1));

        // Far enough down that the list must scroll; every step keeps the
        // ringed row inside the view.
        const bool grid = style == QLatin1String("grid");
        const int steps = grid ? 4 : 12;
        const int columns = grid ? QQmlProperty::read(view, "_columns").toInt() : 1;
        for (int i = 1; i <= steps; ++i) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            QTRY_VERIFY(ringed(i * columns));
            QQuickItem *row = scene.find(rowName + tracks.at(i * columns).id);
            const QRectF box = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= view->height() + 1, qPrintable(QString::number(i)));
        }
        QVERIFY(view->property("contentY").toReal() - view->property("originY").toReal() > 0);
        QTest::keyClick(&scene.window(), Qt::Key_Up);
        const int at = (steps - 1) * columns;
        QTRY_VERIFY(ringed(at));
        QVERIFY(!ringed(steps * columns));
        const Track chosen = tracks.at(at);

        // The menu key, then Shift+F10, open the ringed row's own menu;
        // Escape closes it and the ring is back where it was.
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
                                             std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
            QTest::keyClick(&scene.window(), key, modifiers);
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), 10000);
            QQuickItem *row = scene.find(rowName + chosen.id);
            QObject *menu = row ? row->findChild<QObject *>(QStringLiteral("track-action-menu")) : nullptr;
            QVERIFY(menu);
            QVERIFY(menu->property("opened").toBool());
            QTest::keyClick(&scene.window(), Qt::Key_Escape);
            QTRY_VERIFY(!shown(scene, QStringLiteral("track-menu-item-playNow")));
            QTRY_VERIFY(view->hasActiveFocus());
            QVERIFY(ringed(at));
        }

        // Return plays the list from the ringed row, as a click does.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == chosen.id,
                                 20000);
        QCOMPARE(_player->state().queueTrackIds.size(), 300);
    }

    // The playlists section without the mouse, as cards and as tiles: Tab
    // reaches them, the arrow moves the ring on and Return, or Enter on the
    // keypad, opens the ringed playlist as a click does.
    void playlistCardsAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("viewName");
        QTest::addColumn<QString>("cardName");
        QTest::addColumn<int>("openKey");
        QTest::addColumn<int>("openModifiers");
        QTest::newRow("list, Return") << QStringLiteral("detailed") << QStringLiteral("collections-list")
                                      << QStringLiteral("playlist-card-") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("grid, keypad Enter") << QStringLiteral("grid") << QStringLiteral("collections-grid")
                                            << QStringLiteral("playlist-tile-") << int(Qt::Key_Enter)
                                            << int(Qt::KeypadModifier);
    }
    void playlistCardsAnswerTheKeyboard() {
        QFETCH(QString, style);
        QFETCH(QString, viewName);
        QFETCH(QString, cardName);
        QFETCH(int, openKey);
        QFETCH(int, openModifiers);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        collections->of().playlists = {
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}},
            FakePlaylist{QStringLiteral("calm"), QStringLiteral("Calm"), {DemoLibrary::trackId(4)}}};
        collections->of().revision = 1;
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        controller->setViewStyle(style);
        controller->selectSection(QStringLiteral("playlists"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, cardName + QStringLiteral("calm")), 20000);
        scene.settle(300);
        QQuickItem *view = shown(scene, viewName);
        QVERIFY(view);
        for (int i = 0; i < 16 && !view->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(view->hasActiveFocus());
        const auto ringed = [&](const QString &id) {
            QQuickItem *card = shown(scene, cardName + id);
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        const QString first = QQmlProperty::read(view, "currentItem").value<QQuickItem *>()->objectName().mid(cardName.size());
        const QString second = first == QLatin1String("road") ? QStringLiteral("calm") : QStringLiteral("road");
        QTRY_VERIFY(ringed(first));
        QVERIFY(!ringed(second));
        QTest::keyClick(&scene.window(), style == QLatin1String("grid") ? Qt::Key_Right : Qt::Key_Down);
        QTRY_VERIFY(ringed(second));
        QVERIFY(!ringed(first));
        QTest::keyClick(&scene.window(), Qt::Key(openKey), Qt::KeyboardModifiers(openModifiers));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/collections/") + second, 10000);
    }

    // The matching music videos above a long list of matching favourites,
    // scrolled out of sight with the wheel: Tab to their row scrolls the
    // list back until the ringed card is in full sight, and after the list
    // is scrolled away once more, Right brings the next card back into
    // sight.
    void theSearchStripFollowsTheKeyboard() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        const auto videos = registerVideoRoutes(scene.server());
        for (FakeVideo &entry : videos->videos) entry.video.insert("album", "City Lights");
        QVERIFY(prepare(scene));
        QStringList favourites;
        for (int i = 0; i < 150; ++i) favourites << DemoLibrary::trackId(i);
        collections->of().favorites = favourites;
        collections->of().revision = 1;
        QVERIFY(scene.show(1100, 600));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-track-list")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        scene.settle(300);

        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        click(scene, field);
        typeInOneBurst(scene, QStringLiteral("Lights"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = shown(scene, QStringLiteral("mv-strip-row"))) && row->property("count").toInt() == 3,
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->sectionTracks()->count() >= 12, 20000);
        QQuickItem *list = shown(scene, QStringLiteral("section-track-list"));
        QVERIFY(list);
        scene.settle(300);
        const QVariantList cards = QQmlProperty::read(row, "model").toList();
        const auto card = [&](int index) {
            return scene.find(QStringLiteral("mv-card-") + cards.at(index).toMap().value("mvId").toString());
        };
        const auto inSight = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
            return box.top() >= -1 && box.bottom() <= list->height() + 1;
        };
        const auto ringed = [&](int index) {
            QQuickItem *item = card(index);
            auto *ring = item ? item->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // The wheel over the track rows (below the strip) until the strip
        // has left the list's top.
        const auto scrollAway = [&] {
            const QPoint at = list->mapToScene(QPointF(list->width() / 2, list->height() - 40)).toPoint();
            for (int i = 0; i < 12 && row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height())).bottom() > 0;
                 ++i) {
                QWheelEvent wheel(at, scene.window().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&scene.window(), &wheel);
                QTRY_VERIFY(!list->property("moving").toBool());
            }
        };
        scrollAway();
        if (QTest::currentTestFailed()) return;
        QVERIFY(!inSight(card(0)));
        QVERIFY(!inSight(card(1)));

        for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(row->hasActiveFocus());
        QTRY_VERIFY(ringed(0));
        QTRY_VERIFY(inSight(card(0)));

        scrollAway();
        if (QTest::currentTestFailed()) return;
        QVERIFY(row->hasActiveFocus());
        QVERIFY(!inSight(card(1)));
        QTest::keyClick(&scene.window(), Qt::Key_Right);
        QTRY_VERIFY(ringed(1));
        QVERIFY(!ringed(0));
        QTRY_VERIFY(inSight(card(1)));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_search_strip_keyboard.png")));
    }
};

MORAVINE_TEST_MAIN(TracksPageKeyboardTest)
#include "tst_tracks_page_keyboard.moc"

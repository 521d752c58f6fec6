// What the full player page shows around its layouts, in the signed-in shell
// with real playback (libmpv, ao=null) against the fake server: the
// backdrop's cover follows the track and is empty while the new track's
// cover loads and when it cannot be had (never the cover before), the collections sheet's
// surface colour, a late collection play that leaves the next sheet open,
// and how long the page's short messages stay.

#include "core/media/media_engine.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/scripted_audio_backend.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class PlayerPageSurfacesTest : public PlayerSceneTest {
    Q_OBJECT

    // The engine of a test that holds the player's opens (null: real).
    std::shared_ptr<ScriptedAudioBackend> _engine;
    std::shared_ptr<PlayerController> _scripted;

    QColor themeColour(const char *name) {
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData(QByteArray("import QtQuick\nimport Moravine\nQtObject { property color value: Theme.") + name + " }",
                          QUrl());
        std::unique_ptr<QObject> probe(component.create(qmlContext(_scene->root())));
        return probe ? probe->property("value").value<QColor>() : QColor();
    }

    // The picture the backdrop draws ("" for none) and whether it shows.
    static QString backdropShown(QQuickItem *backdrop) {
        auto *image = backdrop->findChild<QQuickItem *>(QStringLiteral("backdrop-artwork-image"));
        if (!image || !RouterScene::effectivelyVisible(image)) return {};
        return QQmlProperty::read(image, "source").toString();
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    void init() {
        prepareScene(5);
        auto collections = registerCollectionRoutes(_scene->server());
        collections->of().favorites = {DemoLibrary::trackId(6)};
        if (QByteArray(QTest::currentTestFunction()) == "lateCollectionPlayLeavesTheNextSheetOpen") {
            PlayerControllerDependencies deps;
            const QString base = _scene->server().baseUrl().toString();
            deps.readServerBaseUrl = [base]() { return base; };
            _engine = std::make_shared<ScriptedAudioBackend>();
            _scripted = std::make_shared<PlayerController>(_engine, std::move(deps));
            _scene->container().overrideWithValue(playerControllerProvider, _scripted);
        }
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() {
        if (_engine) _engine->release();
        if (_scripted) _scripted->dispose();
        _scene.reset();
        _scripted.reset();
        _engine.reset();
    }

    // The first track's cover shows behind the page; the next track's
    // cover cannot be had (the server has none, answers with an error, or
    // sends bytes that are no picture): the backdrop is then empty.
    void backdropEmptiesWhenTheNextCoverFails_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << 404 << QByteArray();
        QTest::newRow("server error") << 500 << QByteArray("boom");
        QTest::newRow("undecodable") << 200 << QByteArray("this is not a picture at all");
    }
    void backdropEmptiesWhenTheNextCoverFails() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString first = _queue.at(1);
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [=](const RecordedRequest &request) {
            if (request.param(QStringLiteral("id")) == first)
                return HttpResponse::bytes(solidPng(QColor::fromHsv(coverHue(first), 200, 200)), "image/png");
            if (status == 200) return HttpResponse::bytes(body, "image/png");
            return body.isEmpty() ? HttpResponse::empty(status) : HttpResponse::text(QString::fromLatin1(body), status);
        });
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *backdrop = nullptr;
        QTRY_VERIFY((backdrop = visible(QStringLiteral("backdrop-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(!backdropShown(backdrop).isEmpty(), 15000);
        const QString firstPicture = backdropShown(backdrop);

        QVERIFY(click(visible(QStringLiteral("player-next"))));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().currentTrack && player()->state().currentTrack->id != first, 15000);
        const QString second = player()->state().currentTrack->id;
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(backdrop, "sourceKey").toString().contains(second), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            _scene->server().requestCount(QStringLiteral("/api/v1/tracks/%1/artwork").arg(second)) > 0, 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(backdropShown(backdrop).isEmpty(),
                                  qPrintable(QStringLiteral("still shows ") + backdropShown(backdrop)), 15000);
        QVERIFY(firstPicture != backdropShown(backdrop));
        save(QStringLiteral("player_page_backdrop_without_cover.png"));
    }

    // The next track's cover comes slowly: while the server holds it the
    // backdrop is empty (not the cover before); once it arrives it shows.
    void backdropEmptyWhileTheNextCoverLoads() {
        const QString first = _queue.at(1);
        const QString next = _queue.at(2);
        // Only the next track's cover is held: a server holding every
        // cover would hold all of the client's connections to it.
        auto held = std::make_shared<QList<HttpResponder>>();
        _scene->server().routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                                       [=](const RecordedRequest &request, HttpResponder responder) {
            const QString id = request.param(QStringLiteral("id"));
            if (id == next)
                held->append(responder);
            else
                responder.reply(HttpResponse::bytes(solidPng(QColor::fromHsv(coverHue(id), 200, 200)), "image/png"));
        });
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *backdrop = nullptr;
        QTRY_VERIFY((backdrop = visible(QStringLiteral("backdrop-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(!backdropShown(backdrop).isEmpty(), 15000);
        const QString firstPicture = backdropShown(backdrop);

        QVERIFY(click(visible(QStringLiteral("player-next"))));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().currentTrack && player()->state().currentTrack->id != first, 15000);
        const QString second = player()->state().currentTrack->id;
        QCOMPARE(second, next);
        QTRY_VERIFY_WITH_TIMEOUT(!held->isEmpty(), 15000);
        for (int i = 0; i < 10; ++i) {
            QVERIFY2(backdropShown(backdrop).isEmpty(), qPrintable(QStringLiteral("shows ") + backdropShown(backdrop)));
            QTest::qWait(30);
        }
        save(QStringLiteral("player_page_backdrop_while_loading.png"));

        const QByteArray cover = solidPng(QColor::fromHsv(coverHue(second), 200, 200));
        for (HttpResponder &responder : *held) responder.reply(HttpResponse::bytes(cover, "image/png"));
        held->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!backdropShown(backdrop).isEmpty(), 15000);
        QVERIFY(backdropShown(backdrop) != firstPicture);
    }

    // The collections sheet lies on the theme's high surface-container
    // colour, outlined in the outline-variant colour.
    void collectionsSheetSurface() {
        openPlayer(390, 844);
        QTRY_VERIFY(visible(QStringLiteral("player-collections")));
        QVERIFY(click(visible(QStringLiteral("player-collections"))));
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = visible(QStringLiteral("collections-favorites-card"))));
        QQuickItem *surface = visible(QStringLiteral("player-bottom-sheet-surface"));
        QVERIFY(surface);
        QCOMPARE(QQmlProperty::read(surface, "color").value<QColor>(), themeColour("surfaceContainerHigh"));
        QVERIFY(themeColour("surfaceContainerHigh") != themeColour("surfaceContainer"));
        QCOMPARE(QQmlProperty::read(surface, "border.width").toReal(), 1.0);
        QCOMPARE(QQmlProperty::read(surface, "border.color").value<QColor>().rgba(), themeColour("outlineVariant").rgba());
    }

    // A collection is played from the sheet, which the listener closes
    // before the player has taken the queue, and opens again: the late
    // success leaves this new sheet open; its own play closes it.
    void lateCollectionPlayLeavesTheNextSheetOpen() {
        QVERIFY(_scene->show(390, 844));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        awaitTask(player()->setQueueTrackIds(_queue, _queue.at(1)));
        _scene->router().push(QStringLiteral("/player"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("player-page")), 20000);
        QTRY_VERIFY(visible(QStringLiteral("player-collections")));

        _engine->hanging = {QStringLiteral("open")};
        const auto opens = _engine->opened.size();
        QVERIFY(click(visible(QStringLiteral("player-collections"))));
        QTRY_VERIFY(visible(QStringLiteral("collections-favorites-card")));
        QVERIFY(click(visible(QStringLiteral("collections-favorites-card"))));
        QTRY_VERIFY_WITH_TIMEOUT(_engine->opened.size() > opens, 20000);
        QVERIFY2(visible(QStringLiteral("collections-favorites-card")), "open while the player takes the queue");
        QVERIFY(click(visible(QStringLiteral("collections-close"))));
        QTRY_VERIFY(!visible(QStringLiteral("player-collections-sheet")));

        QVERIFY(click(visible(QStringLiteral("player-collections"))));
        QTRY_VERIFY(visible(QStringLiteral("collections-favorites-card")));
        _engine->hanging.clear();
        _engine->release();
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().currentTrack &&
                                     player()->state().currentTrack->id == DemoLibrary::trackId(6),
                                 20000);
        _scene->settle(300);
        QVERIFY2(visible(QStringLiteral("collections-favorites-card")), "the late success closed the new sheet");

        QVERIFY(click(visible(QStringLiteral("collections-favorites-card"))));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("player-collections-sheet")), 20000);
    }

    // "Path copied" stays two seconds, then goes.
    void copiedPathShowsTwoSeconds() {
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(click(visible(QStringLiteral("side-panel-info"))));
        QQuickItem *copy = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((copy = visible(QStringLiteral("player-info-copy-path"))), 20000);
        QVERIFY(click(copy));
        QElapsedTimer shown;
        shown.start();
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-page-message-text"))), QStringLiteral("Path copied"));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("player-page-message")), 6000);
        QVERIFY2(shown.elapsed() >= 1700 && shown.elapsed() <= 2900, qPrintable(QString::number(shown.elapsed())));
    }
};

MORAVINE_TEST_MAIN(PlayerPageSurfacesTest)
#include "tst_player_page_surfaces.moc"

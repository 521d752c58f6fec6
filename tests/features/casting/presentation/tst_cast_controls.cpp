// The controls of the cast sheet and of the three remote output pages, used
// with the mouse and the keyboard in a shown window against the fake
// server's AirPlay proxy, local output and XiaoAi bridge: every slider takes
// a drag (the remote panel's send while they move, the pages' once on
// release), the pages go back by their arrow, Escape and Alt+Left, a notice
// of a push that closes the sheet is read in the window's message bar and
// then goes away, the message bar stays a few lines high, and the sheet
// sends the track, list and index its caller gave; a rescan's spinner takes
// a row of its own above the first card; the settings dialogs' content
// lines up with their header.
// DLNA discovery goes to a silent loopback socket: nothing leaves the host.

#include "cast_sheet_scene.h"

#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "core/routing/router_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/casting/presentation/cast_sheet_model.h"
#include "core/network/media_access_token.h"
#include "features/player/application/cast_session.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/loopback_renderer.h"
#include "support/raw_http_responder.h"
#include "support/scripted_audio_backend.h"
#include "support/sign_in_world.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUdpSocket>

using namespace moravine;
using moravine::test::CastScene;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeLocalOutput;
using moravine::test::FakeXiaoAiBridge;
using moravine::test::SignInWorld;

namespace {

QJsonObject onlineStatus() {
    return {{"service_online", true},
            {"sound_card", QJsonObject{{"card", "USB Audio"}}},
            {"playback", QJsonObject{{"state", "playing"}, {"title", "Evening"}, {"volume", 35}}}};
}

// The audiobook player with a book loaded in the background.
class LoadedBookPlayer : public AudiobookPlayerController {
public:
    LoadedBookPlayer() {
        AudiobookDetail detail;
        AudiobookChapter chapter;
        chapter.index = 1;
        chapter.title = QStringLiteral("Chapter 1");
        chapter.trackId = QStringLiteral("book-t1");
        detail.chapters.append(chapter);
        _state.bookId = QStringLiteral("book-1");
        _state.chapterCount = 1;
        _state.detail = detail;
    }
    const AudiobookPlaybackState &state() const override { return _state; }

private:
    AudiobookPlaybackState _state;
};

}  // namespace

class CastControlsTest : public QObject {
    Q_OBJECT

    QUdpSocket _silentSsdp;
    std::unique_ptr<SignInWorld> _world;
    std::unique_ptr<FakeAirPlayProxy> _airPlay;
    std::unique_ptr<FakeLocalOutput> _local;
    std::unique_ptr<FakeXiaoAiBridge> _bridge;
    CastScene _scene;

    ProviderContainer &container() { return _world->container(); }
    test::FakeMoravineServer &server() { return *_world->server; }

    // The requests to `path` whose body matches `filter` (all when empty).
    int sent(const QString &path, const QString &action = {}) const {
        int count = 0;
        for (const test::RecordedRequest &r : _world->server->requestsTo(QByteArray("POST"), path))
            if (action.isEmpty() || r.jsonObject().value("action").toString() == action) ++count;
        return count;
    }

    bool showBody(const QString &body, int width = 1000, int height = 1000) {
        if (!_scene.show(_world->dir.path(), body, width, height)) return false;
        _scene.view->requestActivate();
        return QTest::qWaitForWindowActive(_scene.view.get()) && _scene.settle();
    }

    // The sheet opened in the window, once its opening refreshes came back.
    CastSheetModel *openSheet(const QString &properties = {}) {
        if (!showBody(QStringLiteral("CastDeviceSheet { id: sheet; objectName: \"sheet\"; %1 }").arg(properties), 1200,
                      900))
            return nullptr;
        QObject *sheet = _scene.object(QStringLiteral("sheet"));
        if (!sheet || !QMetaObject::invokeMethod(sheet, "open")) return nullptr;
        if (!QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 5000)) return nullptr;
        auto *model = qvariant_cast<CastSheetModel *>(sheet->property("model"));
        const auto local = container().read(localOutputStatusProvider);
        const auto cast = container().read(castControllerProvider);
        const bool settled = QTest::qWaitFor(
            [&] {
                return local->value().has_value() && !local->isLoading() && !cast->state().isDiscovering &&
                       !server().requestsTo(QStringLiteral("/api/v1/airplay/devices")).isEmpty();
            },
            20000);
        return settled && _scene.settle() ? model : nullptr;
    }

    // Presses the slider near its start, drags it in steps to 80 % and lets
    // go; `during` is how many requests went out before the release.
    bool drag(QQuickItem *slider, const std::function<int()> &count, int *during) {
        if (!slider || !slider->isVisible() || !slider->isEnabled() || slider->height() < 8) return false;
        const auto at = [slider](qreal fraction) {
            return slider->mapToScene(QPointF(slider->width() * fraction, slider->height() / 2)).toPoint();
        };
        QTest::mousePress(_scene.view.get(), Qt::LeftButton, {}, at(0.1));
        for (int step = 1; step <= 6; ++step) {
            QTest::mouseMove(_scene.view.get(), at(0.1 + step * 0.7 / 6));
            QTest::qWait(60);
        }
        QTest::qWait(300);
        *during = count();
        QTest::mouseRelease(_scene.view.get(), Qt::LeftButton, {}, at(0.8));
        return true;
    }

    // Scrolls the sheet's list until `item` stands inside it.
    bool scrollIntoView(QQuickItem *item) {
        QQuickItem *list = _scene.item(QStringLiteral("cast-sheet-list"));
        if (!list || !item) return false;
        const qreal top = item->mapToItem(list, QPointF(0, 0)).y();
        const qreal most = std::max(0.0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", std::clamp(list->property("contentY").toReal() + top - 24, 0.0, most));
        if (!_scene.settle()) return false;
        const qreal now = item->mapToItem(list, QPointF(0, 0)).y();
        return now >= 0 && now + item->height() <= list->height();
    }

    // A receiver cast to, so the remote panel shows it.
    void castToReceiver() {
        const auto cast = container().read(castControllerProvider);
        QTRY_VERIFY(!cast->state().airPlayDevices.isEmpty());
        Track track(QStringLiteral("trk-1"), QStringLiteral("First"));
        track.durationSeconds = 200;
        test::awaitTask(cast->castTrack(track, CastDevice::fromAirPlay(cast->state().airPlayDevices.first())));
        QTRY_VERIFY(cast->state().remote().durationMs > 0);
    }

    // A music player on a scripted engine, bound to the app's cast session
    // as the app's own player is, playing `queue` from its first track.
    std::shared_ptr<PlayerController> playerWithQueue(const QList<Track> &queue,
                                                      std::shared_ptr<test::ScriptedAudioBackend> engine) {
        PlayerControllerDependencies deps;
        const QString base = _world->serverUrl();
        deps.readServerBaseUrl = [base]() { return base; };
        ProviderContainer *c = &container();
        deps.castSession = [c]() { return c->read(castSessionProvider); };
        auto player = std::make_shared<PlayerController>(engine, std::move(deps));
        QObject::connect(c->read(castSessionProvider).get(), &CastSession::changed, player.get(),
                         &PlayerController::notifyCastSessionChanged);
        container().overrideWithValue(playerControllerProvider, player);
        test::awaitTask(player->playNow(queue.first(), queue));
        return player;
    }
    static QList<Track> threeSongs() {
        QList<Track> out;
        for (const char *id : {"song-a", "song-b", "song-c"}) {
            Track t(QString::fromLatin1(id), QStringLiteral("Song ") + QChar(QLatin1Char(id[5])).toUpper());
            t.durationSeconds = 180;
            out << t;
        }
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(_silentSsdp.bind(QHostAddress(QHostAddress::LocalHost), 0)); }

    void init() {
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        _airPlay = std::make_unique<FakeAirPlayProxy>(*_world->server);
        _local = std::make_unique<FakeLocalOutput>(*_world->server);
        _bridge = std::make_unique<FakeXiaoAiBridge>(*_world->server, FakeXiaoAiBridge::Mode::proxy);
        _local->state().status = onlineStatus();
        _bridge->state().devices = QJsonObject{{"devices", QJsonArray{QJsonObject{
                                                   {"device_id", "spk-1"}, {"name", "Study"}, {"is_user_device", true}}}}};
        _bridge->state().status = QJsonObject{{"is_active", false}, {"device_name", "Study"}};
        _bridge->state().volume = QJsonObject{{"volume", 40}};
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        DlnaClientOptions dlna;
        dlna.discovery.group = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.port = _silentSsdp.localPort();
        dlna.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.listenTime = std::chrono::milliseconds(100);
        container().overrideWithValue(dlnaClientProvider, std::make_shared<DlnaClient>(dlna));
        _world->accounts->addUser({QStringLiteral("u1"), QStringLiteral("alice"), QStringLiteral("secret")});
        _world->configure(_world->serverUrl());
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        QTRY_VERIFY(container().read(xiaoAiConfigProvider)->isLoaded());
    }
    void cleanup() {
        _scene.view.reset();
        container().read(castControllerProvider)->dispose();
        _bridge.reset();
        _local.reset();
        _airPlay.reset();
        _world.reset();
    }

    // The first open of the local output page reads the status once, not
    // once for the page and once more for the holder it brings up.
    void theLocalOutputPageReadsTheStatusOnce() {
        const QString path = QStringLiteral("/api/v1/local-output/status");
        QTest::qWait(100);
        QVERIFY(!container().exists(localOutputStatusProvider));
        QCOMPARE(server().requestCount(path), 0);
        QVERIFY(showBody(QStringLiteral("LocalOutputPage { anchors.fill: parent }")));
        QTRY_VERIFY(container().read(localOutputStatusProvider)->value().has_value());
        QTest::qWait(300);
        QCOMPARE(server().requestCount(path), 1);
    }

    // Every slider of the pages takes a drag and sends once, on release.
    void pageSlidersSendOnRelease_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        // The AirPlay volume goes to the receiver being cast to.
        QTest::newRow("AirPlay volume") << "AirPlayPage" << "airplay-volume-slider" << "/api/v1/airplay/volume" << "";
        QTest::newRow("local output volume") << "LocalOutputPage" << "local-volume-slider"
                                             << "/api/v1/local-output/volume" << "";
        QTest::newRow("XiaoAi volume") << "XiaoAiBridgePage" << "xiaoai-volume-slider" << "/api/v1/xiaoai/control"
                                       << "volume";
    }
    void pageSlidersSendOnRelease() {
        QFETCH(QString, page);
        QFETCH(QString, slider);
        QFETCH(QString, path);
        QFETCH(QString, action);
        if (page == QLatin1String("AirPlayPage")) {
            test::awaitTask(container().read(castControllerProvider)->discover(false));
            castToReceiver();
        }
        QVERIFY(showBody(page + QStringLiteral(" { anchors.fill: parent }")));
        QQuickItem *control = _scene.item(slider);
        QVERIFY(control);
        QTRY_VERIFY(control->isEnabled());
        QVERIFY(_scene.settle());
        QVERIFY2(control->height() >= 24, qPrintable(QString::number(control->height())));
        int during = -1;
        QVERIFY(drag(control, [&] { return sent(path, action); }, &during));
        QCOMPARE(during, 0);
        QTRY_COMPARE(sent(path, action), 1);
        QTest::qWait(200);
        QCOMPARE(sent(path, action), 1);
        const QJsonObject body = server().lastRequest(path).jsonObject();
        QVERIFY2(body.value("volume").toInt() >= 60, qPrintable(QString::number(body.value("volume").toInt())));
    }

    // The sheet's sliders act on every change while they move.
    void sheetSlidersSendWhileDragged_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("remote");
        QTest::newRow("local output volume") << "cast-local-volume-slider" << "/api/v1/local-output/volume" << ""
                                             << false;
        QTest::newRow("remote volume") << "cast-remote-volume" << "/api/v1/airplay/volume" << "" << true;
        QTest::newRow("remote seek") << "cast-remote-progress" << "/api/v1/airplay/control" << "seek" << true;
    }
    void sheetSlidersSendWhileDragged() {
        QFETCH(QString, slider);
        QFETCH(QString, path);
        QFETCH(QString, action);
        QFETCH(bool, remote);
        CastSheetModel *model = openSheet();
        QVERIFY(model);
        if (remote) castToReceiver();
        QTRY_VERIFY(_scene.item(slider) && _scene.item(slider)->isVisible());
        QVERIFY(_scene.settle());
        int during = -1;
        QVERIFY(drag(_scene.item(slider), [&] { return sent(path, action); }, &during));
        QVERIFY2(during >= 2, qPrintable(QString::number(during)));
    }

    // One user action, one request: a click on a slider sends once, and a
    // drag never sends the same value twice in a row (its last step and the
    // release report the same move).
    void oneActionSendsOneRequest_data() { sheetSlidersSendWhileDragged_data(); }
    void oneActionSendsOneRequest() {
        QFETCH(QString, slider);
        QFETCH(QString, path);
        QFETCH(QString, action);
        QFETCH(bool, remote);
        CastSheetModel *model = openSheet();
        QVERIFY(model);
        if (remote) castToReceiver();
        QQuickItem *control = nullptr;
        QTRY_VERIFY((control = _scene.item(slider)) && control->isVisible());
        QVERIFY(scrollIntoView(control));
        const auto bodies = [&] {
            QStringList out;
            for (const test::RecordedRequest &r : _world->server->requestsTo(QByteArray("POST"), path))
                if (action.isEmpty() || r.jsonObject().value("action").toString() == action)
                    out << QString::fromUtf8(QJsonDocument(r.jsonObject()).toJson(QJsonDocument::Compact));
            return out;
        };
        const QPoint at = control->mapToScene(QPointF(control->width() * 0.7, control->height() / 2)).toPoint();
        QTest::mouseClick(_scene.view.get(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(bodies().size(), 1);
        QTest::qWait(300);
        QCOMPARE(bodies().size(), 1);
        int during = -1;
        QVERIFY(drag(control, [&] { return int(bodies().size()); }, &during));
        QTest::qWait(300);
        const QStringList all = bodies();
        QVERIFY(all.size() >= 3);
        for (qsizetype i = 1; i < all.size(); ++i) QVERIFY2(all[i] != all[i - 1], qPrintable(all[i]));
    }

    // With the sheet open while the player moves on, the sheet names and
    // sends the track that plays now, not the one it was opened for.
    void theSheetFollowsThePlayersTrack() {
        const auto engine = std::make_shared<test::ScriptedAudioBackend>();
        const auto player = playerWithQueue(threeSongs(), engine);
        CastSheetModel *model = openSheet(QStringLiteral("trackId: \"song-a\""));
        QVERIFY(model);
        QQuickItem *header = _scene.item(QStringLiteral("cast-sheet-header-line"));
        QTRY_COMPARE(header->property("text").toString(), QStringLiteral("Now playing: Song A"));
        test::awaitTask(player->next());
        QCOMPARE(player->state().currentTrack->id, QStringLiteral("song-b"));
        QTRY_COMPARE(header->property("text").toString(), QStringLiteral("Now playing: Song B"));
        QQuickItem *queueButton = nullptr;
        QTRY_VERIFY(CastScene::shown(queueButton = _scene.item(QStringLiteral("cast-tile-airplay:kitchen-queue"))));
        QVERIFY(scrollIntoView(queueButton));
        QVERIFY(_scene.click(queueButton));
        const QString playPath = QStringLiteral("/api/v1/airplay/play");
        QTRY_COMPARE(server().requestCount(playPath), 1);
        QCOMPARE(server().lastRequest(playPath).jsonObject().value("track_id").toString(), QStringLiteral("song-b"));
        container().read(castControllerProvider)->disconnect();
        player->dispose();
    }

    // A song's sheet speaks of the track and the queue, also while a book is
    // loaded in the audiobook player: chapters only for a book.
    void aSongsSheetNamesTheTrackAndTheQueue() {
        container().overrideWithValue(audiobookPlayerProvider,
                                      std::shared_ptr<AudiobookPlayerController>(std::make_shared<LoadedBookPlayer>()));
        QVERIFY(container().read(audiobookPlayerProvider)->state().detail);
        const auto engine = std::make_shared<test::ScriptedAudioBackend>();
        const auto player = playerWithQueue(threeSongs(), engine);
        CastSheetModel *model = openSheet(QStringLiteral("trackId: \"song-a\""));
        QVERIFY(model);
        const auto label = [](const char *key) { return AppLocalizations::of().text(QLatin1String(key)); };
        QQuickItem *single = nullptr;
        QTRY_VERIFY(CastScene::shown(single = _scene.item(QStringLiteral("cast-tile-airplay:kitchen-single"))));
        QCOMPARE(single->property("text").toString(), label("castScreen.sendSingle"));
        QCOMPARE(_scene.item(QStringLiteral("cast-tile-airplay:kitchen-queue"))->property("text").toString(),
                 label("castScreen.sendQueue"));
        QQuickItem *localSingle = _scene.item(QStringLiteral("cast-local-single"));
        QVERIFY(localSingle);
        QCOMPARE(localSingle->property("text").toString(), label("castScreen.sendSingle"));
        player->dispose();
    }

    // While the listener casts to a renderer, the player's own transport acts
    // on the renderer: Next sends the next song of the list there, and the
    // engine on this computer plays nothing.
    void nextDuringADlnaCastPlaysOnTheRendererOnly() {
        test::LoopbackRenderer renderer;
        MediaAccessToken::setMediaToken(QStringLiteral("media-test-1"));
        const auto engine = std::make_shared<test::ScriptedAudioBackend>();
        const QList<Track> songs = threeSongs();
        const auto player = playerWithQueue(songs, engine);
        QCOMPARE(player->state().status, PlaybackStatus::playing);
        const auto cast = container().read(castControllerProvider);
        test::awaitTask(cast->castQueue(songs, CastDevice::fromDlna(renderer.device()), 0));
        QTRY_COMPARE(player->state().status, PlaybackStatus::paused);
        QVERIFY(player->activeCastSession());
        QCOMPARE(renderer.uris.size(), 1);
        QVERIFY(renderer.uris.first().contains(QStringLiteral("/tracks/song-a/")));
        const QStringList engineBefore = engine->commands;

        QVERIFY(player->transportCanSkipNext());
        QVERIFY(!player->transportCanSkipPrevious());
        // A renderer takes no seek from this program: the transport offers none.
        QVERIFY(!player->transportCanSeek());
        test::awaitTask(player->next());
        QTRY_COMPARE(renderer.uris.size(), 2);
        QVERIFY(renderer.uris.last().contains(QStringLiteral("/tracks/song-b/")));
        QTRY_VERIFY(player->transportCanSkipPrevious());
        test::awaitTask(player->pause());
        QTRY_COMPARE(renderer.state, QStringLiteral("PAUSED_PLAYBACK"));
        test::awaitTask(player->play());
        QTRY_COMPARE(renderer.state, QStringLiteral("PLAYING"));
        test::awaitTask(player->seek(std::chrono::seconds(30)));
        QTest::qWait(200);
        QCOMPARE(engine->commands, engineBefore);
        QCOMPARE(player->state().status, PlaybackStatus::paused);
        QCOMPARE(player->state().currentTrack->id, QStringLiteral("song-a"));

        // A single track cast has no list to step through: Next does nothing.
        test::awaitTask(cast->castTrack(songs.at(2), CastDevice::fromDlna(renderer.device())));
        QTRY_VERIFY(!player->transportCanSkipNext());
        const int uris = int(renderer.uris.size());
        test::awaitTask(player->next());
        QTest::qWait(200);
        QCOMPARE(int(renderer.uris.size()), uris);
        QCOMPARE(engine->commands, engineBefore);

        // A song picked in the queue while casting plays on the renderer; here
        // it is only loaded.
        test::awaitTask(player->selectQueueIndex(1));
        QTRY_VERIFY(renderer.uris.last().contains(QStringLiteral("/tracks/song-b/")));
        QCOMPARE(player->state().currentTrack->id, QStringLiteral("song-b"));
        QVERIFY(player->state().status != PlaybackStatus::playing);
        for (const QString &command : engine->commands.mid(engineBefore.size()))
            QVERIFY2(command != QLatin1String("play") && command != QLatin1String("open:play"), qPrintable(command));
        QTRY_VERIFY(player->transportCanSkipNext());

        // Let go of the renderer: the transport is this computer's again.
        cast->disconnect();
        QVERIFY(!player->activeCastSession());
        test::awaitTask(player->next());
        QTRY_COMPARE(player->state().currentTrack->id, QStringLiteral("song-c"));
        QTRY_COMPARE(player->state().status, PlaybackStatus::playing);
        player->dispose();
    }

    // With a renderer being cast to, the AirPlay page shows no volume of it
    // and sends it nothing: its transport and volume rows are disabled.
    void theAirPlayPageLeavesADlnaCastAlone() {
        test::LoopbackRenderer renderer;
        renderer.volume = 40;
        MediaAccessToken::setMediaToken(QStringLiteral("media-test-1"));
        const auto cast = container().read(castControllerProvider);
        test::awaitTask(cast->discover(false));
        Track track(QStringLiteral("trk-1"), QStringLiteral("First"));
        test::awaitTask(cast->castTrack(track, CastDevice::fromDlna(renderer.device())));
        QTRY_COMPARE(cast->state().volume, 40);
        QVERIFY(showBody(QStringLiteral("AirPlayPage { anchors.fill: parent }")));
        QQuickItem *slider = _scene.item(QStringLiteral("airplay-volume-slider"));
        QVERIFY(CastScene::shown(slider));
        QVERIFY(_scene.settle());
        QVERIFY(!slider->isEnabled());
        QVERIFY(slider->property("value").toDouble() != 40.0);
        const QByteArrayList before = renderer.commands();
        for (const char *name : {"airplay-volume-slider", "airplay-stop", "airplay-play", "airplay-next"}) {
            QQuickItem *control = _scene.item(QString::fromLatin1(name));
            QVERIFY2(control && !control->isEnabled(), name);
            const QPoint at = control->mapToScene(QPointF(control->width() * 0.8, control->height() / 2)).toPoint();
            QTest::mouseClick(_scene.view.get(), Qt::LeftButton, {}, at);
        }
        QTest::qWait(300);
        QCOMPARE(renderer.commands(), before);
        QCOMPARE(server().requestCount(QStringLiteral("/api/v1/airplay/volume")), 0);
        QCOMPARE(renderer.volume, 40);
    }

    // "Stop" on the remote panel leaves its buttons where they were, also
    // when the receiver then has nothing to show in the progress row.
    void theRemotePanelKeepsItsButtonsInPlace() {
        QVERIFY(openSheet());
        castToReceiver();
        QQuickItem *stop = nullptr;
        QTRY_VERIFY(CastScene::shown(stop = _scene.item(QStringLiteral("cast-remote-stop"))));
        QVERIFY(_scene.settle());
        const qreal top = stop->mapToScene(QPointF(0, 0)).y();
        // The bridge forgets what it played once it stops.
        _airPlay->receiver(QStringLiteral("kitchen")).track = QJsonObject();
        _airPlay->receiver(QStringLiteral("kitchen")).positionMs = 0;
        QVERIFY(_scene.click(stop));
        const auto cast = container().read(castControllerProvider);
        QTRY_COMPARE(cast->state().remote().durationMs, 0);
        QVERIFY(_scene.settle());
        QCOMPARE(stop->mapToScene(QPointF(0, 0)).y(), top);
    }

    // The plug-in centre's prompt, opened from the sheet (which goes as it
    // closes), answers both of its buttons.
    void thePluginCentrePromptFromTheSheetWorks_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("turn on and open") << "plugin-centre-gate-enable";
        QTest::newRow("not now") << "plugin-centre-gate-cancel";
    }
    void thePluginCentrePromptFromTheSheetWorks() {
        QFETCH(QString, button);
        const auto preferences = container().read(playerPreferencesProvider);
        test::awaitTask(preferences->setMusicDownloadSearchEnabled(false));
        const auto router = container().read(routerProvider);
        router->go(QStringLiteral("/tracks"));
        const QString before = router->location();
        QVERIFY(openSheet());
        QPointer<QObject> sheet = _scene.object(QStringLiteral("sheet"));
        QQuickItem *manage = nullptr;
        QTRY_VERIFY(CastScene::shown(manage = _scene.item(QStringLiteral("cast-airplay-manage"))));
        QVERIFY(scrollIntoView(manage));
        QVERIFY(_scene.click(manage));
        QTRY_VERIFY(sheet.isNull());
        QQuickItem *answer = nullptr;
        QTRY_VERIFY(CastScene::shown(answer = _scene.item(button)));
        QVERIFY(_scene.settle());
        QPointer<QQuickItem> pressed = answer;
        QVERIFY(_scene.click(answer));
        // Answered, the prompt goes.
        QTRY_VERIFY(pressed.isNull() || !CastScene::shown(pressed));
        if (button == QLatin1String("plugin-centre-gate-enable")) {
            QTRY_VERIFY(preferences->preferences().musicDownloadSearchEnabled);
            QTRY_COMPARE(router->location(), QStringLiteral("/plugins/airplay"));
        } else {
            QTest::qWait(200);
            QVERIFY(!preferences->preferences().musicDownloadSearchEnabled);
            QCOMPARE(router->location(), before);
        }
    }

    // The sheet's queue goes to the speaker under the name the bridge keeps,
    // the same whatever the language shown.
    void theSpeakerQueueNameIsTheSameInEveryLanguage() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        CastSheetModel *model = openSheet(QStringLiteral(
            "track: ({ id: \"t-2\", title: \"Two\" }); queueIndex: 1; "
            "queue: [{ id: \"t-1\", title: \"One\" }, { id: \"t-2\", title: \"Two\" }]"));
        QVERIFY(model);
        QQuickItem *queueButton = nullptr;
        QTRY_VERIFY(CastScene::shown(queueButton = _scene.item(QStringLiteral("cast-xiaoai-speaker-spk-1-queue"))));
        QVERIFY(scrollIntoView(queueButton));
        QVERIFY(_scene.click(queueButton));
        const QString path = _bridge->path(QStringLiteral("queue"));
        QTRY_COMPARE(server().requestsTo(path).size(), 1);
        const QJsonObject body = server().requestsTo(path).last().jsonObject();
        QCOMPARE(body.value("queue_name").toString(), AppLocalizations::chinese().text(QStringLiteral("casting.sheetQueueName")));
        QVERIFY(body.value("queue_name").toString() != AppLocalizations::of().text(QStringLiteral("casting.sheetQueueName")));
        QCOMPARE(body.value("start_index").toInt(), 1);
    }

    // "Disconnect" lets go of the receiver: the panel goes, the AirPlay
    // mark with it, and the receiver is sent nothing (it plays on).
    void disconnectLetsGoWithoutTellingTheReceiver() {
        QVERIFY(openSheet());
        castToReceiver();
        QQuickItem *panel = nullptr;
        QTRY_VERIFY(CastScene::shown(panel = _scene.item(QStringLiteral("cast-remote-panel"))));
        QVERIFY(CastScene::shown(_scene.item(QStringLiteral("cast-remote-airplay-mark"))));
        QVERIFY(_scene.settle());
        const int before = server().requestCount();
        QVERIFY(_scene.click(_scene.item(QStringLiteral("cast-remote-disconnect"))));
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(!container().read(castControllerProvider)->state().activeCastDevice());
        QTest::qWait(300);
        for (const test::RecordedRequest &r : server().requests().mid(before))
            QVERIFY2(r.method != "POST" || !r.path.startsWith(QStringLiteral("/api/v1/airplay/")), qPrintable(r.path));
    }

    // The arrow, Escape and Alt+Left leave each page for the one below it.
    void pagesGoBack_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("way");
        for (const auto &[page, route] : {std::pair{"AirPlayPage", "/plugins/airplay"},
                                          std::pair{"LocalOutputPage", "/plugins/local-output"},
                                          std::pair{"XiaoAiBridgePage", "/plugins/xiaoai"}})
            for (const char *way : {"arrow", "escape", "alt+left"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(page, way))) << page << route << way;
    }
    void pagesGoBack() {
        QFETCH(QString, page);
        QFETCH(QString, route);
        QFETCH(QString, way);
        test::awaitTask(container().read(playerPreferencesProvider)->setMusicDownloadSearchEnabled(true));
        const auto router = container().read(routerProvider);
        router->go(QStringLiteral("/plugins"));
        router->push(route);
        QCOMPARE(router->location(), route);
        QVERIFY(showBody(page + QStringLiteral(" { anchors.fill: parent }")));
        if (way == QLatin1String("arrow")) {
            QQuickItem *arrow = _scene.item(QStringLiteral("app-bar-back-button"));
            QVERIFY(CastScene::shown(arrow));
            QVERIFY(_scene.click(arrow));
        } else if (way == QLatin1String("escape")) {
            QTest::keyClick(_scene.view.get(), Qt::Key_Escape);
        } else {
            QTest::keyClick(_scene.view.get(), Qt::Key_Left, Qt::AltModifier);
        }
        QTRY_COMPARE(router->location(), QStringLiteral("/plugins"));
    }

    // A rescan from the app bar shows the spinner in a row of its own: it
    // stands clear of the first card while the server looks for receivers,
    // and the card stays where it was, before, during and after.
    void theRescanSpinnerStandsClearOfTheFirstCard() {
        QVERIFY(showBody(QStringLiteral("AirPlayPage { anchors.fill: parent }")));
        const auto cast = container().read(castControllerProvider);
        QTRY_VERIFY(!cast->state().isDiscovering && !cast->state().airPlayDevices.isEmpty());
        QVERIFY(_scene.settle());
        QQuickItem *card = _scene.item(QStringLiteral("remote-status-card"));
        QQuickItem *spinner = _scene.item(QStringLiteral("remote-page-refreshing"));
        QVERIFY(CastScene::shown(card) && spinner && !spinner->isVisible());
        const qreal restingTop = card->mapToScene(QPointF(0, 0)).y();

        std::optional<test::HttpResponder> held;
        server().routeDeferred("GET", QStringLiteral("/api/v1/airplay/devices"),
                               [&held](const test::RecordedRequest &, test::HttpResponder responder) {
                                   held = std::move(responder);
                               });
        QQuickItem *rescan = _scene.item(QStringLiteral("airplay-rescan"));
        QVERIFY(CastScene::shown(rescan));
        QVERIFY(_scene.click(rescan));
        QTRY_VERIFY(held.has_value());
        QTRY_VERIFY(CastScene::shown(spinner));
        QVERIFY(_scene.settle());
        const QRectF spun = spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height()));
        const QRectF first = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QVERIFY2(spun.bottom() <= first.top(),
                 qPrintable(QStringLiteral("spinner %1..%2, card from %3").arg(spun.top()).arg(spun.bottom()).arg(first.top())));
        QCOMPARE(first.top(), restingTop);

        held->reply(test::HttpResponse::json(QJsonObject{{"devices", QJsonArray{}}}));
        QTRY_VERIFY(!spinner->isVisible());
        QVERIFY(_scene.settle());
        QCOMPARE(card->mapToScene(QPointF(0, 0)).y(), restingTop);
    }

    // Each page's settings dialog, opened by its button: the content and the
    // row of buttons line up under the header's glyph, 20 px in from either
    // side, as the title is.
    void aDialogsContentLinesUpWithItsHeader_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("AirPlay speakers") << "AirPlayPage" << "airplay-open-speakers";
        QTest::newRow("local output settings") << "LocalOutputPage" << "local-open-settings";
        QTest::newRow("XiaoAi bridge settings") << "XiaoAiBridgePage" << "xiaoai-open-settings";
    }
    void aDialogsContentLinesUpWithItsHeader() {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QVERIFY(showBody(page + QStringLiteral(" { anchors.fill: parent }")));
        QQuickItem *open = _scene.item(button);
        QTRY_VERIFY(CastScene::shown(open));
        QVERIFY(_scene.click(open));
        QQuickItem *glyph = nullptr;
        QTRY_VERIFY((glyph = _scene.item(QStringLiteral("cast-dialog-header-icon"))) && CastScene::shown(glyph));
        QVERIFY(_scene.settle());
        QQuickItem *popup = glyph;
        while (popup && popup->parentItem() && !popup->parentItem()->inherits("QQuickOverlay")) popup = popup->parentItem();
        QVERIFY(popup);
        auto *content = qvariant_cast<QQuickItem *>(popup->property("contentItem"));
        auto *footer = qvariant_cast<QQuickItem *>(popup->property("footer"));
        QVERIFY(content && footer && !footer->childItems().isEmpty());
        const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
        const qreal glyphLeft = glyph->mapToScene(QPointF(0, 0)).x() - box.left();
        const QRectF inner = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
        QCOMPARE(glyphLeft, 20.0);
        QCOMPARE(inner.left() - box.left(), glyphLeft);
        QCOMPARE(box.right() - inner.right(), glyphLeft);
        // The buttons' row ends where the content does.
        qreal buttonsRight = 0;
        for (QQuickItem *b : footer->childItems())
            if (b->isVisible()) buttonsRight = std::max(buttonsRight, b->mapToScene(QPointF(b->width(), 0)).x());
        QCOMPARE(buttonsRight, inner.right());
    }

    // The speaker dialog's title is read whole, on as many lines as it needs.
    void theSpeakerDialogShowsItsWholeTitle() {
        // The English title is the longer one.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        QVERIFY(showBody(QStringLiteral("AirPlayPage { anchors.fill: parent }")));
        QQuickItem *open = _scene.item(QStringLiteral("airplay-open-speakers"));
        QTRY_VERIFY(CastScene::shown(open));
        QVERIFY(_scene.click(open));
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = _scene.item(QStringLiteral("cast-dialog-title"))) && CastScene::shown(title));
        QVERIFY(_scene.settle());
        QCOMPARE(title->property("text").toString(), AppLocalizations::of().text(QStringLiteral("castScreen.airPlayDialogTitle")));
        QVERIFY(!title->property("truncated").toBool());
        QQuickItem *header = title->parentItem();
        QVERIFY2(title->y() + title->property("contentHeight").toReal() <= header->height(),
                 qPrintable(QStringLiteral("%1 + %2 > %3").arg(title->y()).arg(title->property("contentHeight").toReal()).arg(header->height())));
    }

    // A push to a speaker closes the sheet; its notice is read in the
    // window's message bar and goes away after its time.
    void aNoticeOutlivesTheSheetItClosed() {
        CastSheetModel *model = openSheet(QStringLiteral("track: ({ id: \"trk-1\", title: \"First\" })"));
        QVERIFY(model);
        QTRY_VERIFY(_scene.item(QStringLiteral("cast-xiaoai-speaker-spk-1-track")));
        QVERIFY(_scene.settle());
        QPointer<QObject> sheet = _scene.object(QStringLiteral("sheet"));
        QVERIFY(_scene.click(_scene.item(QStringLiteral("cast-xiaoai-speaker-spk-1-track"))));
        QTRY_VERIFY(!sheet);  // closed and gone
        QQuickItem *text = _scene.item(QStringLiteral("window-message"));
        QVERIFY(text);
        QTRY_VERIFY(CastScene::shown(text));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Sent “First” to Study"));
        QCOMPARE(server().lastRequest(QStringLiteral("/api/v1/xiaoai/play")).jsonObject().value("track").toObject().value("id").toString(),
                 QStringLiteral("trk-1"));
        QTRY_VERIFY_WITH_TIMEOUT(!text->isVisible() || !text->parentItem()->isVisible(), 7000);
    }

    // However long a text, the bar stays a few lines high.
    void theMessageBarStaysAFewLinesHigh_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("a long fault") << QStringLiteral("fault ").repeated(850);
        QTest::newRow("a long device name") << QStringLiteral("x").repeated(10000);
    }
    void theMessageBarStaysAFewLinesHigh() {
        QFETCH(QString, message);
        QVERIFY(showBody(QStringLiteral("MessageBar { objectName: \"bar\"; textObjectName: \"bar-text\" }"), 800, 600));
        QQuickItem *bar = _scene.item(QStringLiteral("bar"));
        QVERIFY(QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, message)));
        QVERIFY(_scene.settle());
        QVERIFY(bar->isVisible());
        QVERIFY2(bar->height() <= 110, qPrintable(QString::number(bar->height())));
        QVERIFY(bar->width() <= 800);
        QVERIFY(_scene.item(QStringLiteral("bar-text"))->property("truncated").toBool());
    }

    // The remote panel's badge: an error first, then playing, paused, connected.
    void theRemoteBadgeSaysTheMostPressingState_data() {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QString>("badge");
        QTest::newRow("an error while playing")
            << QJsonObject{{"state", "playing"}, {"error", "lost the speaker"}, {"duration_ms", 1000}} << "Playback error";
        QTest::newRow("playing") << QJsonObject{{"state", "buffering"}} << "Playing";
        QTest::newRow("paused") << QJsonObject{{"state", "paused"}} << "Paused";
        QTest::newRow("stopped") << QJsonObject{{"state", "stopped"}} << "Connected";
    }
    void theRemoteBadgeSaysTheMostPressingState() {
        QFETCH(QJsonObject, status);
        QFETCH(QString, badge);
        _airPlay->state().statusResponse = test::HttpResponse::json(status);
        QVERIFY(openSheet());
        const auto cast = container().read(castControllerProvider);
        QTRY_VERIFY(!cast->state().airPlayDevices.isEmpty());
        test::awaitTask(cast->castTrack(Track(QStringLiteral("trk-1"), QStringLiteral("First")),
                                        CastDevice::fromAirPlay(cast->state().airPlayDevices.first())));
        QTRY_COMPARE(_scene.item(QStringLiteral("cast-remote-badge"))->property("text").toString(), badge);
    }

    // Names from the server and the bridge are drawn as they are written,
    // in the drop-downs and in their lists alike: no markup, no image fetched.
    void speakerNamesArePlainText_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("box");
        QTest::newRow("AirPlay receivers") << "AirPlayPage" << "airplay-target";
        QTest::newRow("XiaoAi speakers") << "XiaoAiBridgePage" << "xiaoai-target";
    }
    void speakerNamesArePlainText() {
        QFETCH(QString, page);
        QFETCH(QString, box);
        const QString marked = QStringLiteral("<b>Den</b><img src=\"%1/marked.png\">").arg(server().baseUrl().toString());
        _airPlay->addReceiver(QStringLiteral("den"), marked);
        _bridge->state().devices = QJsonObject{{"devices", QJsonArray{QJsonObject{{"device_id", "spk-9"}, {"name", marked}}}}};
        container().read(airPlayConfigProvider)->setAutoPushEnabled(true);
        test::awaitTask(container().read(xiaoAiConfigProvider)->setAutoPushEnabled(true));
        QVERIFY(showBody(page + QStringLiteral(" { anchors.fill: parent }")));
        QQuickItem *combo = _scene.item(box);
        QVERIFY(combo);
        QTRY_VERIFY(CastScene::shown(combo));
        QObject *popup = qvariant_cast<QObject *>(combo->property("popup"));
        QVERIFY(popup && QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY(_scene.settle());
        int shownEntries = 0;
        const std::function<void(QQuickItem *)> check = [&](QQuickItem *item) {
            if (item->inherits("QQuickText") && item->property("text").toString().contains(QStringLiteral("<b>Den"))) {
                QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
                ++shownEntries;
            }
            for (QQuickItem *child : item->childItems()) check(child);
        };
        check(_scene.view->contentItem());
        QVERIFY2(shownEntries >= 1, qPrintable(QString::number(shownEntries)));
        QCOMPARE(server().requestCount(QStringLiteral("/marked.png")), 0);
    }

    void clockTexts_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0:00";
        QTest::newRow("under a minute") << qint64(59999) << "0:59";
        QTest::newRow("a minute and a second") << qint64(61000) << "1:01";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("an hour and more") << qint64(3725000) << "1:02:05";
    }
    void clockTexts() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(CastSheetModel::formatDuration(ms), text);
    }

    // A renderer added by its address from the sheet's manual row.
    void aRendererIsAddedByItsAddress() {
        test::RawHttpResponder renderer;
        renderer.setHandler([](const test::RawHttpRequest &request) -> QByteArray {
            if (request.path != "/description.xml") return test::RawHttpResponder::answer(404);
            return test::RawHttpResponder::answer(
                200,
                "<?xml version=\"1.0\"?><root><device><friendlyName>Den &amp; TV</friendlyName><UDN>uuid:den</UDN>"
                "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                "<controlURL>/av</controlURL></service></serviceList></device></root>",
                {{"Content-Type", "text/xml"}});
        });
        QVERIFY(renderer.listen());
        QVERIFY(openSheet());
        // Scrolled to the end of the sheet, where the row is.
        QQuickItem *list = _scene.item(QStringLiteral("cast-sheet-list"));
        list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toReal() - list->height()));
        QVERIFY(_scene.settle());
        QVERIFY(_scene.click(_scene.item(QStringLiteral("cast-manual-toggle"))));
        QQuickItem *field = _scene.item(QStringLiteral("cast-manual-field"));
        QTRY_VERIFY(CastScene::shown(field));
        const auto toEnd = [&] {
            list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toReal() - list->height()));
            return _scene.settle();
        };
        QVERIFY(toEnd());
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : (renderer.baseUrl() + QStringLiteral("/description.xml")).toLatin1())
            QTest::keyClick(_scene.view.get(), c);
        QTRY_COMPARE(field->property("text").toString(), renderer.baseUrl() + QStringLiteral("/description.xml"));
        QVERIFY(toEnd());
        QVERIFY(_scene.click(_scene.item(QStringLiteral("cast-manual-add"))));
        QTRY_VERIFY(_scene.item(QStringLiteral("cast-tile-dlna:uuid:den")));
        QTRY_COMPARE(_scene.item(QStringLiteral("window-message"))->property("text").toString(),
                     QStringLiteral("Device added: Den & TV"));
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!field->isVisible());
    }

    // The sheet sends what its caller gave: the queue's entry at the
    // caller's index, also when the same track is queued twice.
    void theSheetSendsTheCallersTrackAndIndex() {
        CastSheetModel *model = openSheet(QStringLiteral(
            "source: \"audiobook\"; queueIndex: 3; track: ({ id: \"ch-2\", title: \"Chapter 2 again\" }); "
            "queue: [{ id: \"ch-1\", title: \"Chapter 1\" }, { id: \"ch-2\", title: \"Chapter 2\" }, "
            "{ id: \"ch-3\", title: \"Chapter 3\" }, { id: \"ch-2\", title: \"Chapter 2 again\", durationSeconds: 61 }]"));
        QVERIFY(model);
        QCOMPARE(model->headerText(), QStringLiteral("Now playing: Chapter 2 again"));
        QCOMPARE(model->queueCount(), 4);
        QVERIFY(model->audiobookContext());
        QQuickItem *queueButton = _scene.item(QStringLiteral("cast-local-queue"));
        QTRY_VERIFY(CastScene::shown(queueButton));
        QVERIFY(_scene.settle());
        QVERIFY(_scene.click(queueButton));
        QTRY_COMPARE(sent(QStringLiteral("/api/v1/local-output/play")), 1);
        const QJsonObject body = server().lastRequest(QStringLiteral("/api/v1/local-output/play")).jsonObject();
        QCOMPARE(body.value("track_id").toString(), QStringLiteral("ch-2"));
        QCOMPARE(body.value("title").toString(), QStringLiteral("Chapter 2 again"));
    }

    // The labels say "chapter" while the app is in audiobook mode, also when
    // the mode changes with the sheet open; the track sent stays the caller's.
    void theLabelsFollowTheModeWhileTheSheetIsOpen() {
        container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        CastSheetModel *model = openSheet(QStringLiteral("track: ({ id: \"t-1\", title: \"One\" })"));
        QVERIFY(model);
        const auto label = [](const char *key) { return AppLocalizations::of().text(QLatin1String(key)); };
        QQuickItem *button = nullptr;
        QTRY_VERIFY(CastScene::shown(button = _scene.item(QStringLiteral("cast-tile-airplay:kitchen-single"))));
        QCOMPARE(button->property("text").toString(), label("castScreen.send"));
        QVERIFY(scrollIntoView(button));
        const auto preferences = container().read(playerPreferencesProvider);
        test::awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        QTRY_COMPARE(button->property("text").toString(), label("castScreen.sendChapter"));
        test::awaitTask(preferences->setPlayerMode(PlayerMode::music));
        QTRY_COMPARE(button->property("text").toString(), label("castScreen.send"));
        QVERIFY(_scene.settle());
        QVERIFY(_scene.click(button));
        QTRY_COMPARE(server().requestCount(QStringLiteral("/api/v1/airplay/play")), 1);
        QCOMPARE(server().lastRequest(QStringLiteral("/api/v1/airplay/play")).jsonObject().value("track_id").toString(),
                 QStringLiteral("t-1"));
    }
};

MORAVINE_TEST_MAIN_XCB(CastControlsTest)

#include "tst_cast_controls.moc"

// The controls of the cast sheet and of the remote output pages, used with
// the mouse and the keyboard in a shown window against the fake server's
// AirPlay proxy, local output and XiaoAi bridge: every slider takes a drag
// (the remote panel's send while they move, the pages' once on release),
// one action sends one request, the sheet follows the player's track and
// names a song's queue, a DLNA cast's next track plays on the renderer
// only, the remote panel's buttons stay in place, the plugin centre's
// prompt, the speaker queue's name, a disconnect, and the pages go back by
// their arrow, Escape and Alt+Left.

#include "cast_controls_test.h"

using namespace moravine;
using moravine::test::CastControlsFixture;
using moravine::test::LoadedBookPlayer;
using moravine::test::localOutputOnline;
using moravine::test::CastScene;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeLocalOutput;
using moravine::test::FakeXiaoAiBridge;
using moravine::test::SignInWorld;

class CastControlsTest : public CastControlsFixture {
    Q_OBJECT

private slots:
    void initTestCase() { bindSilentSsdp(); }
    void init() { startWorld(); }
    void cleanup() { stopWorld(); }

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
};

MORAVINE_TEST_MAIN_XCB(CastControlsTest)

#include "tst_cast_controls.moc"

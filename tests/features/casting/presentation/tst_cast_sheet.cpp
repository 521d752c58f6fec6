// The cast device sheet and the XiaoAi bridge page under the virtual
// display, against the fake server's AirPlay proxy, local output and XiaoAi
// bridge: which sections a state of the outputs shows, the dialog from 700
// wide and the bottom sheet below, the remote panel after a cast, the
// bridge dialog's test with the typed (unsaved) values, and screenshots.
// DLNA discovery goes to a silent loopback socket: nothing leaves the host.

#include "cast_controls_test.h"

using namespace moravine;
using moravine::test::CastControlsFixture;
using moravine::test::CastScene;
using moravine::test::FakeXiaoAiBridge;

namespace {

// sectionsFollowTheOutputs walks this array by index and compares entry i with entry i of a data
// row's shown list. A section added, removed or moved here needs the same change in each row:
// QList::at() does not tolerate an index past the end, and a swapped pair would check the wrong
// section.
const char *kSections[] = {"cast-remote-panel", "cast-local-section", "cast-xiaoai-section", "cast-airplay-section",
                           "cast-no-plugins",   "cast-plugin-link",   "cast-dlna-section"};

// Builds one entry of the bridge's devices reply. It sets is_user_device to true; the screenshots
// test writes its second speaker by hand to have one without that key.
QJsonObject speaker(const QString &id, const QString &name) {
    return {{"device_id", id}, {"name", name}, {"is_user_device", true}};
}

// The reply of a local output that is online and playing. theOutputPages reads its badge "Playing"
// and its title "Evening" from these values, so they change together.
QJsonObject onlineStatus() {
    return {{"service_online", true},
            {"sound_card", QJsonObject{{"card", "USB Audio"}}},
            {"playback", QJsonObject{{"state", "playing"}, {"title", "Evening"}, {"artist", "Quartet"}, {"volume", 35}}}};
}

}  // namespace

// Each test fills the fakes first and opens the sheet or page afterwards, so that the first
// refresh already meets the state under test. The openSheet declared here hides the fixture's own
// overloads inside this class: calls below take a width and a height, not a QML snippet.
class CastSheetTest : public CastControlsFixture {
    Q_OBJECT

    // The sheet in a window `width` × `height`, once its opening refreshes
    // have all come back.
    CastSheetModel *openSheet(int width, int height) {
        // Any step that fails returns null instead of failing the test here, so callers wrap the
        // call in QVERIFY. The objectName is what the lookup below finds the sheet by.
        if (!_scene.show(_world->dir.path(), QStringLiteral("CastDeviceSheet { id: sheet; objectName: \"sheet\"; destroyOnClose: false }"),
                         width, height))
            return nullptr;
        QObject *sheet = _scene.object(QStringLiteral("sheet"));
        if (!sheet || !QMetaObject::invokeMethod(sheet, "open")) return nullptr;
        // open() only starts the opening; opened turns true once the popup is fully up, so sizes
        // and positions read later are final ones.
        if (!QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 5000)) return nullptr;
        auto *model = qvariant_cast<CastSheetModel *>(sheet->property("model"));
        const auto local = container().read(localOutputStatusProvider);
        const auto speakers = container().read(xiaoAiDevicesProvider);
        const auto cast = container().read(castControllerProvider);
        const bool settled = QTest::qWaitFor(
            [&] {
                // A loading flag alone is not enough: it is also false before a refresh has begun.
                // For the XiaoAi speakers and the AirPlay receivers the wait therefore asks for a
                // request recorded by the server as well as an idle state. The local output has to
                // hold a value and not be loading.
                return local->value().has_value() && !local->isLoading() &&
                       !_world->server->requestsTo(_bridge->path(QStringLiteral("devices"))).isEmpty() &&
                       !speakers->state().isLoading &&
                       !_world->server->requestsTo(QStringLiteral("/api/v1/airplay/devices")).isEmpty() &&
                       !cast->state().isDiscovering;
            },
            20000);
        // A refresh still pending after 20 seconds gives null, so no test goes on with a
        // half-filled sheet.
        return settled ? model : nullptr;
    }

    QQuickItem *sheetItem(const char *name) { return _scene.item(QString::fromLatin1(name)); }

private slots:
    void initTestCase() { bindSilentSsdp(); }
    // Qt Test runs init and cleanup around every data row, not just every test function, so
    // receivers, statuses and settings of one row are gone before the next.
    void init() { startWorld(/*answering=*/false); }
    void cleanup() { stopWorld(); }

    // The default client's searches: loopback in every test, the SSDP group
    // otherwise.
    void defaultDiscoveryTarget_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("port");
        QTest::newRow("as tests set it") << QByteArray("127.0.0.1:9") << "127.0.0.1" << 9;
        // On Unix, qputenv with an empty array leaves the variable set to an empty value, so this
        // row covers an empty setting.
        QTest::newRow("unset") << QByteArray() << "239.255.255.250" << 1900;
        QTest::newRow("no port") << QByteArray("127.0.0.1") << "239.255.255.250" << 1900;
        // 70000 is above 65535, the highest port number, and has to be rejected rather than
        // wrapped into 16 bits.
        QTest::newRow("port out of range") << QByteArray("127.0.0.1:70000") << "239.255.255.250" << 1900;
        QTest::newRow("not an address") << QByteArray("example:9") << "239.255.255.250" << 1900;
    }
    void defaultDiscoveryTarget() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, group);
        QFETCH(int, port);
        // The variable belongs to the whole process. Its value is kept for putting back, and
        // checked first, so that a run without the loopback setting fails here.
        const QByteArray before = qgetenv("MORAVINE_SSDP_TARGET");
        QCOMPARE(before, QByteArray("127.0.0.1:9"));
        qputenv("MORAVINE_SSDP_TARGET", setting);
        const DlnaClientOptions options = dlnaClientOptionsFromEnvironment();
        // Put back before the comparisons, because a failing QCOMPARE returns from the function at
        // once and the tests after it would then search with this row's setting.
        qputenv("MORAVINE_SSDP_TARGET", before);
        QCOMPARE(options.discovery.group, QHostAddress(group));
        QCOMPARE(int(options.discovery.port), port);
    }

    void sectionsFollowTheOutputs_data() {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<bool>("airPlayAutoPush");
        QTest::addColumn<bool>("localOnline");
        QTest::addColumn<bool>("localAutoPush");
        QTest::addColumn<bool>("xiaoAiSpeaker");
        // remote, local, XiaoAi, AirPlay, no-plug-ins card, plug-in link, DLNA
        QTest::addColumn<QList<bool>>("shown");
        // In each row the no-plug-ins card and the plug-in link are opposites: with no output set
        // up the card stands alone, and any one output swaps it for the link. The DLNA section is
        // shown throughout, and the remote panel never is, since nothing is cast here.
        QTest::newRow("nothing set up") << false << false << false << false << false
                                        << QList<bool>{false, false, false, false, true, false, true};
        // Auto-push alone is enough to show a section, even with no receiver to push to. The local
        // auto-push row below checks the same for an output that is offline.
        QTest::newRow("AirPlay auto-push, no receiver") << false << true << false << false << false
                                                        << QList<bool>{false, false, false, true, false, true, true};
        QTest::newRow("a receiver listed") << true << false << false << false << false
                                           << QList<bool>{false, false, false, true, false, true, true};
        QTest::newRow("local output online") << false << false << true << false << false
                                             << QList<bool>{false, true, false, false, false, true, true};
        QTest::newRow("local auto-push while offline") << false << false << false << true << false
                                                       << QList<bool>{false, true, false, false, false, true, true};
        QTest::newRow("a XiaoAi speaker listed") << false << false << false << false << true
                                                 << QList<bool>{false, false, true, false, false, true, true};
        // Both auto-push settings stay off here, so the sections are shown by the receiver, the
        // online status and the speaker alone.
        QTest::newRow("everything") << true << false << true << false << true
                                    << QList<bool>{false, true, true, true, false, true, true};
    }
    void sectionsFollowTheOutputs() {
        QFETCH(bool, receiver);
        QFETCH(bool, airPlayAutoPush);
        QFETCH(bool, localOnline);
        QFETCH(bool, localAutoPush);
        QFETCH(bool, xiaoAiSpeaker);
        QFETCH(QList<bool>, shown);
        if (receiver) _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        if (localOnline) _local->state().status = onlineStatus();
        if (xiaoAiSpeaker) _bridge->state().devices = QJsonObject{{"devices", QJsonArray{speaker("spk-1", "Study")}}};
        // Auto-push is a setting of the app, so it goes through the config providers and not the
        // fakes. It is written when false too, so the row decides the value whatever the default
        // is.
        container().read(airPlayConfigProvider)->setAutoPushEnabled(airPlayAutoPush);
        container().read(localOutputConfigProvider)->setAutoPushEnabled(localAutoPush);

        QVERIFY(openSheet(1200, 800));
        for (int i = 0; i < int(std::size(kSections)); ++i) {
            QQuickItem *section = sheetItem(kSections[i]);
            // A hidden section must still exist as an item: the sheet hides sections and does not
            // leave them out, and a null here fails with the section's name.
            QVERIFY2(section, kSections[i]);
            QVERIFY2(section->isVisible() == shown.at(i), kSections[i]);
        }
        // An offline output shows its offline look.
        if (localAutoPush && !localOnline) QVERIFY(sheetItem("cast-local-offline")->isVisible());
    }

    void aDialogFrom700WideABottomSheetBelow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("699") << 699 << false;
        // The two rows sit on either side of the limit, so a comparison changed from "at least
        // 700" to "more than 700" fails here.
        QTest::newRow("700") << 700 << true;
    }
    void aDialogFrom700WideABottomSheetBelow() {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        QVERIFY(openSheet(width, 900));
        QObject *sheet = _scene.object(QStringLiteral("sheet"));
        QCOMPARE(sheet->property("dialogMode").toBool(), dialog);
        const qreal w = sheet->property("width").toReal();
        const qreal h = sheet->property("height").toReal();
        const qreal y = sheet->property("y").toReal();
        if (dialog) {
            // The dialog may be smaller than 480 by 600 but not larger, and it is centred in
            // height: a dialog 600 high in the 900 high window would start at y 150.
            QVERIFY(w <= 480 && h <= 600);
            QCOMPARE(y, (900 - h) / 2);
        } else {
            // The bottom sheet takes the full width and three quarters of the height: 675 of 900,
            // so it starts at y 225 and ends at the window's lower edge.
            QCOMPARE(w, qreal(width));
            QCOMPARE(h, 900 * 0.75);
            QCOMPARE(y + h, qreal(900));
        }
    }

    void aCastFromATileShowsTheRemotePanel() {
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        CastSheetModel *model = openSheet(1200, 800);
        QVERIFY(model);
        Track first(QStringLiteral("trk-1"), QStringLiteral("First"));
        Track second(QStringLiteral("trk-2"), QStringLiteral("Second"));
        // Two tracks are queued, but the click below is on the tile's single button, so the notice
        // has to name just the first.
        model->setTrack(first, QList<Track>{first, second}, 0);
        // Checked before the cast, so that the panel's appearance later can only come from the
        // click.
        QVERIFY(!sheetItem("cast-remote-panel")->isVisible());
        // Waits until the receiver's tile has its buttons, as a click on an item not yet built
        // would have nothing to hit.
        QTRY_VERIFY(sheetItem("cast-tile-airplay:kitchen-queue"));
        QVERIFY(_scene.settle());
        QVERIFY(_scene.click(sheetItem("cast-tile-airplay:kitchen-single")));
        QTRY_VERIFY(sheetItem("cast-remote-panel")->isVisible());
        QTRY_COMPARE(model->notice(), QStringLiteral("Cast “First” to Kitchen"));
        QTRY_COMPARE(sheetItem("cast-remote-badge")->property("text").toString(), QStringLiteral("Playing"));
        QVERIFY(_scene.save(QStringLiteral("cast_sheet_remote_1200.png")));
    }

    void screenshots_data() {
        QTest::addColumn<int>("width");
        // One width on each side of 700, so both the bottom sheet and the dialog are pictured.
        QTest::newRow("600") << 600;
        QTest::newRow("1200") << 1200;
    }
    void screenshots() {
        QFETCH(int, width);
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen HomePod"));
        _local->state().status = onlineStatus();
        _bridge->state().devices = QJsonObject{
            {"devices", QJsonArray{speaker("spk-1", "Study"), QJsonObject{{"device_id", "spk-2"}, {"name", "Living room"}}}}};
        CastSheetModel *model = openSheet(width, 900);
        QVERIFY(model);
        Track track(QStringLiteral("trk-1"), QStringLiteral("A Long Evening Song"));
        model->setTrack(track, QList<Track>{track}, 0);
        // A fixed pause, since no particular state is waited for: the test checks only that the
        // picture could be saved.
        QTest::qWait(100);
        QVERIFY(_scene.save(QStringLiteral("cast_sheet_%1.png").arg(width)));
    }

    // The AirPlay page has the transport row of every output (previous,
    // play/pause, next, stop), disabled while no receiver is cast to; the
    // local output page shows its status.
    void theOutputPages() {
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen HomePod"));
        QVERIFY(_scene.show(_world->dir.path(), QStringLiteral("AirPlayPage { anchors.fill: parent }"), 900, 1000));
        // The count in the badge is the one receiver added above.
        QTRY_COMPARE(_scene.item(QStringLiteral("remote-status-badge"))->property("text").toString(), QStringLiteral("Found 1"));
        for (const char *name : {"airplay-previous", "airplay-play", "airplay-next", "airplay-stop"})
            QVERIFY2(CastScene::shown(_scene.item(QString::fromLatin1(name))), name);
        // The play button's parent holds the four buttons and no other item, so a spacer or a
        // fifth button put into the row fails here.
        QCOMPARE(_scene.item(QStringLiteral("airplay-play"))->parentItem()->childItems().size(), 4);
        // Listed, but nothing cast to it: no receiver's volume to set.
        QVERIFY(!_scene.item(QStringLiteral("airplay-volume-slider"))->isEnabled());
        QVERIFY(_scene.settle());
        QVERIFY(_scene.save(QStringLiteral("airplay_page_900.png")));

        // The status is changed before the second page is shown, so that its first refresh reads
        // it. Both pages name their badge remote-status-badge, which is why it is looked up again
        // after each show.
        _local->state().status = onlineStatus();
        QVERIFY(_scene.show(_world->dir.path(), QStringLiteral("LocalOutputPage { anchors.fill: parent }"), 600, 1000));
        QTRY_COMPARE(_scene.item(QStringLiteral("remote-status-badge"))->property("text").toString(), QStringLiteral("Playing"));
        QCOMPARE(_scene.item(QStringLiteral("remote-now-title"))->property("text").toString(), QStringLiteral("Evening"));
        QVERIFY(_scene.item(QStringLiteral("local-volume-slider"))->isEnabled());
        QVERIFY(_scene.settle());
        QVERIFY(_scene.save(QStringLiteral("local_output_page_600.png")));
    }

    // The dialog tries the values as typed against the bridge on its own
    // port, stores nothing, and warns that plain http carries the token in
    // the clear.
    void theBridgeDialogTestsTheTypedValues() {
        // A server of its own, apart from the fixture's, so a request recorded here can only have
        // been sent to the typed address. It is declared before the bridge built on it and so
        // outlives it.
        test::FakeMoravineServer ownPort;
        QVERIFY(ownPort.listen());
        FakeXiaoAiBridge direct(ownPort, FakeXiaoAiBridge::Mode::direct);
        QVERIFY(_scene.show(_world->dir.path(), QStringLiteral("XiaoAiBridgePage { id: page; objectName: \"page\"; anchors.fill: parent }"),
                            1000, 900));
        QObject *page = _scene.object(QStringLiteral("page"));
        QVERIFY(page);
        QObject *dialog = qvariant_cast<QObject *>(page->property("settingsDialog"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "openFor"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(_scene.item(QStringLiteral("xiaoai-dialog-test")));
        QVERIFY(_scene.settle());
        QQuickItem *proxySwitch = _scene.item(QStringLiteral("xiaoai-dialog-proxy-switch"));
        // The stored setting starts with the proxy on, so one click switches the dialog to direct
        // mode and brings up the address field.
        QVERIFY(_scene.click(proxySwitch));
        QQuickItem *address = _scene.item(QStringLiteral("xiaoai-dialog-address"));
        QTRY_VERIFY(address->isVisible());
        // Switching to direct mode with a blank address fills in the default.
        QVERIFY(!address->property("text").toString().isEmpty());
        QVERIFY(_scene.settle());
        address->setProperty("text", ownPort.baseUrl().toString());
        QQuickItem *warning = _scene.item(QStringLiteral("xiaoai-dialog-unencrypted"));
        // An http address alone does not warn; the warning appears once there is a token to be
        // carried.
        QVERIFY(!warning->isVisible());
        // The spaces around the token are deliberate: the health request further down has to carry
        // "bridge-secret" without them.
        _scene.item(QStringLiteral("xiaoai-dialog-token"))->setProperty("text", QStringLiteral("  bridge-secret "));
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->property("text").toString(),
                 QStringLiteral("The bridge is reached directly over http: its access token crosses the network unencrypted. Use https or the server's proxy where you can."));

        QVERIFY(_scene.click(_scene.item(QStringLiteral("xiaoai-dialog-test"))));
        QQuickItem *message = _scene.item(QStringLiteral("xiaoai-dialog-test-message"));
        QTRY_COMPARE(message->property("text").toString(), QStringLiteral("Connected! The bridge works."));
        const QList<test::RecordedRequest> health = ownPort.requestsTo(direct.path(QStringLiteral("health")));
        // Exactly one request: the test button asks once, and neither opening the dialog nor
        // editing its fields has contacted the bridge.
        QCOMPARE(health.size(), 1);
        QCOMPARE(health.first().header("x-bridge-token"), QStringLiteral("bridge-secret"));
        QVERIFY(_scene.save(QStringLiteral("xiaoai_bridge_dialog.png")));
        // Nothing was stored.
        QVERIFY(container().read(xiaoAiConfigProvider)->state().useServerProxy);
        // The dialog still holds a token and direct mode at this point, while the stored settings
        // keep the proxy and an empty token.
        QVERIFY(container().read(xiaoAiConfigProvider)->state().token.isEmpty());

        // A bridge that does not answer fails the test.
        direct.state().failures.insert(direct.path(QStringLiteral("health")), test::HttpResponse::json(QJsonObject{{"error", "down"}}, 500));
        QVERIFY(_scene.click(_scene.item(QStringLiteral("xiaoai-dialog-test"))));
        // The message still shows the first test's success when the button is clicked again, so
        // the comparison waits for the text to change.
        QTRY_COMPARE(message->property("text").toString(), QStringLiteral("Connection failed; check the address or the network."));
        QVERIFY(container().read(xiaoAiConfigProvider)->state().useServerProxy);
    }
};

MORAVINE_TEST_MAIN_XCB(CastSheetTest)

#include "tst_cast_sheet.moc"

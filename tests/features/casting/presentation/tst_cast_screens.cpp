// The cast screens' layout and texts, in a shown window against the fake
// server's AirPlay proxy, local output and XiaoAi bridge: a rescan's spinner
// takes a row of its own above the first card, the settings dialogs'
// content lines up with their header and shows a whole title, a notice of a
// push that closes the sheet is read in the window's message bar and then
// goes away, the message bar stays a few lines high, the remote badge, plain
// speaker names, the clock texts, a renderer added by its address, and the
// sheet sends the track, list and index its caller gave.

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

class CastScreensTest : public CastControlsFixture {
    Q_OBJECT

private slots:
    void initTestCase() { bindSilentSsdp(); }
    void init() { startWorld(); }
    void cleanup() { stopWorld(); }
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
        QVERIFY(QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, message), Q_ARG(QVariant, QVariant())));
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

MORAVINE_TEST_MAIN_XCB(CastScreensTest)

#include "tst_cast_screens.moc"

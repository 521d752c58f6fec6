// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): the results of a push to the speaker
// offering the speaker page.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

class TracksPageSpeakerTest : public TracksPageTest {
    Q_OBJECT

private slots:
    // A push to a XiaoAi speaker from the shared track menu says how it went
    // in the same bar on every page that offers the menu: a success with
    // "Open controls", a failure (no bridge answers) in the error colours
    // with "Check settings"; both lead to the speaker page. The page's own
    // message bar, showing a message from before, gives way to it.
    void speakerPushResultsOfferTheSpeakerPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("pageBar");
        QTest::addColumn<bool>("bridgeAnswers");
        QTest::newRow("library, failure") << "library" << "tracks-page" << "library-snack" << false;
        QTest::newRow("library, success") << "library" << "tracks-page" << "library-snack" << true;
        QTest::newRow("album, failure") << "album" << "album-detail-page" << "library-snack" << false;
        QTest::newRow("artist, success") << "artist" << "artist-detail-page" << "library-snack" << true;
        QTest::newRow("details, failure") << "details" << "track-details-page" << "library-snack" << false;
        QTest::newRow("playlist, success") << "playlist" << "playlist-detail-page" << "playlist-detail-snack" << true;
        QTest::newRow("playlist, failure") << "playlist" << "playlist-detail-page" << "playlist-detail-snack" << false;
    }
    void speakerPushResultsOfferTheSpeakerPage() {
        QFETCH(QString, page);
        QFETCH(QString, pageName);
        QFETCH(QString, pageBar);
        QFETCH(bool, bridgeAnswers);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}});
        collections->of().revision = 1;
        scene.setMusicDownloadSearchEnabled(true);  // the speaker page is one of the plug-in pages
        std::optional<FakeXiaoAiBridge> bridge;
        if (bridgeAnswers) bridge.emplace(scene.server(), FakeXiaoAiBridge::Mode::proxy);
        // The details page keeps its menu below the information: a tall window shows it.
        QVERIFY(scene.show(1100, page == QLatin1String("details") ? 1400 : 900));

        const QJsonObject first = _library->track(0);
        if (page == QLatin1String("library"))
            scene.router().go(QStringLiteral("/tracks"));
        else if (page == QLatin1String("album"))
            scene.router().go(QStringLiteral("/albums/") +
                              AppRouter::encodeComponent(first.value(QStringLiteral("album")).toString()));
        else if (page == QLatin1String("artist"))
            scene.router().go(QStringLiteral("/artists/") +
                              AppRouter::encodeComponent(first.value(QStringLiteral("artist")).toString()));
        else if (page == QLatin1String("details"))
            scene.router().go(QStringLiteral("/tracks/") + DemoLibrary::trackId(0) + QStringLiteral("/details"));
        else
            scene.router().go(QStringLiteral("/collections/road"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, pageName), 20000);
        const QString prefix = QStringLiteral("track-menu-button-");
        QQuickItem *menuButton = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menuButton = firstShownNamed(shown(scene, pageName), prefix)) != nullptr &&
                                     menuButton->objectName().size() > prefix.size(),
                                 20000);
        scene.settle(300);
        menuButton = firstShownNamed(shown(scene, pageName), prefix);
        QVERIFY(menuButton);
        const QString trackId = menuButton->objectName().mid(prefix.size());
        const std::optional<int> index = _library->indexOf(trackId);
        QVERIFY2(index, qPrintable(trackId));
        const QString title = _library->track(*index).value(QStringLiteral("title")).toString();
        // Something plays, so adding to the queue answers in the page's bar.
        awaitTask(_player->setQueue({Track::fromJson(_library->track(299))}, 0));
        clickWhenStill(scene, menuButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-addToQueue")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-addToQueue")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, pageBar), 20000);
        QCOMPARE(textOf(scene, pageBar + QStringLiteral("-text")), QStringLiteral("Added to the queue."));
        QVERIFY(!shown(scene, QStringLiteral("track-action-message-bar")));
        scene.settle(300);
        clickWhenStill(scene, menuButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-pushToXiaoAi")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-pushToXiaoAi")));

        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-action-message-action")), 20000);
        QQuickItem *bar = shown(scene, QStringLiteral("track-action-message-bar"));
        QVERIFY(bar);
        const QString text = textOf(scene, QStringLiteral("track-action-message"));
        if (bridgeAnswers) {
            QCOMPARE(text, QStringLiteral("Sent “%1” to the XiaoAi speaker").arg(title));
            QCOMPARE(textOf(scene, QStringLiteral("track-action-message-action")), QStringLiteral("Open controls"));
            QVERIFY(!QQmlProperty::read(bar, "isError").toBool());
            QCOMPARE(scene.server().requestsTo(bridge->path(QStringLiteral("play"))).size(), 1);
        } else {
            QVERIFY2(text.startsWith(QStringLiteral("Could not send to the XiaoAi speaker: ")), qPrintable(text));
            QCOMPARE(textOf(scene, QStringLiteral("track-action-message-action")), QStringLiteral("Check settings"));
            QVERIFY(QQmlProperty::read(bar, "isError").toBool());
        }
        QVERIFY(!shown(scene, pageBar));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/speaker_push_%1_%2.png")
                                                       .arg(page, bridgeAnswers ? QStringLiteral("sent")
                                                                                : QStringLiteral("failed"))));
        click(scene, shown(scene, QStringLiteral("track-action-message-action")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins/xiaoai"), 20000);
        QVERIFY(!shown(scene, QStringLiteral("track-action-message-bar")));
    }
};

MORAVINE_TEST_MAIN(TracksPageSpeakerTest)
#include "tst_tracks_page_speaker.moc"

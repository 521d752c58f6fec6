// The plug-in centre's pages in the signed-in shell against the fake
// server, rendered offscreen: the centre with one failing count source and
// its sidecar section (the poll runs while the section is shown and a
// sidecar downloads, and stops when the section leaves the screen; the web
// panel goes to the browser with its sign-in link, and the logs get only the
// redacted path; a download is followed while the centre is not shown; a
// card keeps its open port editor and log across updates; the package and
// log dialogs with their file types; a failed first load with its retry);
// every card of the centre opened with a click; the header's icon leaving
// the screen with its card; the port line in both languages and its
// editor; the counts reloaded on a later visit.

#include "plugin_pages_test.h"

// The first tests feed rows of data straight to static functions of the controllers and models.
// The others build a RouterScene of their own, with routes and overrides set before openSignedIn,
// because the page starts to load as soon as it opens. Server state therefore does not pass from
// one test to the next, but the active language is shared by the whole process.
class PluginPagesTest : public QObject {
    Q_OBJECT

private slots:
    // The expected texts are Chinese. The one test that switches the language puts it back when it
    // ends.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("cleaner");
        QTest::addColumn<QString>("sidecar");
        QTest::newRow("none") << qint64(0) << "0 B" << "0 B";
        // The last value below the first unit step: whole bytes carry no decimal in either format.
        QTest::newRow("bytes") << qint64(1023) << "1023 B" << "1023 B";
        QTest::newRow("one decimal") << qint64(1536) << "1.5 KB" << "1.5 KB";
        // Here the two formats part: 10240 / 1024 is exactly 10, where the cleaner drops the
        // decimal and the sidecar section keeps it.
        QTest::newRow("ten or more") << qint64(10240) << "10 KB" << "10.0 KB";
        // The leading qint64 makes the whole product 64-bit; 5 * 1024 * 1024 * 1024 is 5368709120,
        // too large for an int.
        QTest::newRow("gigabytes") << qint64(5) * 1024 * 1024 * 1024 << "5.0 GB" << "5.0 GB";
        // The cleaner goes on to TB, while the sidecar text has GB as its largest unit, so 5 *
        // 1024 shows as 5120.0 GB.
        QTest::newRow("past gigabytes") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5.0 TB" << "5120.0 GB";
    }
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, cleaner);
        QFETCH(QString, sidecar);
        QCOMPARE(formatEncryptedSize(bytes), cleaner);
        QCOMPARE(OfficialSidecarSectionModel::byteText(bytes), sidecar);
    }

    void portField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");  // -1: refused, nothing sent
        // A blank field is a valid answer, 0, and differs from a refused one.
        QTest::newRow("blank") << "   " << 0;
        // The upper end of the 16-bit port range; the next row is one past it and must be refused.
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("too high") << "65536" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("letter") << "80a" << -1;
        // A leading plus is accepted and dropped, unlike the minus above.
        QTest::newRow("plus sign") << "+8090" << 8090;
    }
    void portField() {
        QFETCH(QString, text);
        QFETCH(int, port);
        const std::optional<int> parsed = OfficialSidecarSectionModel::parsePort(text);
        // An empty optional reads as -1, so a single int column covers both refusals and ports,
        // including the 0 of a blank field.
        QCOMPARE(parsed.value_or(-1), port);
    }

    void pruneMessages_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("deleteFiles");
        QTest::addColumn<QString>("message");
        // The lists and failures are absent from this answer, which must read as empty and add no
        // clause to the message.
        QTest::newRow("files deleted") << QJsonObject{{"pruned_count", 2}, {"deleted_files_count", 2}} << true
                                       << "已剔除 2 首无法播放的歌曲，已删除 2 个磁盘文件";
        // One skipped id, two unconfirmed ids and one failure give three further clauses with the
        // counts 1, 2 and 1, each after a full-width semicolon. The zero deleted files are still
        // named, because deletion was asked for.
        QTest::newRow("every kept part")
            << QJsonObject{{"pruned_count", 1}, {"deleted_files_count", 0}, {"skipped_ids", QJsonArray{"a"}},
                           {"unconfirmed_ids", QJsonArray{"b", "c"}}, {"failures", QJsonObject{{"/x", "denied"}}}}
            << true
            << "已剔除 1 首无法播放的歌曲，已删除 0 个磁盘文件；1 首复检判定可正常播放，已保留；2 首无法确认（多半是服务端缺少 ffmpeg），已保留；1 个文件物理删除失败，请检查目录权限";
        // The flag decides the wording, not the answer: three deleted files are reported here, yet
        // the message says the files were kept.
        QTest::newRow("files kept") << QJsonObject{{"pruned_count", 3}, {"deleted_files_count", 3}} << false
                                    << "已剔除 3 首无法播放的歌曲，磁盘文件已保留";
    }
    void pruneMessages() {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, deleteFiles);
        QFETCH(QString, message);
        // Goes through fromJson instead of filling the result by hand, so the row also covers the
        // key names the server uses.
        QCOMPARE(EncryptedCleanerPageController::pruneMessage(EncryptedTrackPruneResult::fromJson(answer), deleteFiles), message);
    }

    void jobStatusLines_data() {
        QTest::addColumn<QJsonObject>("job");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("running");
        // 512 of 1024 bytes gives 50%.
        QTest::newRow("half") << QJsonObject{{"status", "downloading"}, {"progress_bytes", 512}, {"total_bytes", 1024}} << "downloading · 50%" << true;
        // Without a total there is nothing to divide by, so the line is the bare status.
        QTest::newRow("unknown total") << QJsonObject{{"status", "downloading"}, {"progress_bytes", 512}} << "downloading" << true;
        // A known total would allow a percentage, but the error text takes its place. The job
        // still counts as running, since that follows from the status and not from the error.
        QTest::newRow("error first") << QJsonObject{{"status", "downloading"}, {"total_bytes", 10}, {"error_message", "timeout"}} << "downloading · timeout" << true;
        // An ended job keeps its error text in the line but no longer counts as running.
        QTest::newRow("ended") << QJsonObject{{"status", "done"}, {"error_message", "x"}} << "done · x" << false;
    }
    void jobStatusLines() {
        QFETCH(QJsonObject, job);
        QFETCH(QString, line);
        QFETCH(bool, running);
        const MusicDownloadJob read = MusicDownloadJob::fromJson(job);
        QCOMPARE(MusicDownloadPageController::jobStatusLine(read), line);
        QCOMPARE(read.isRunning(), running);
    }

    // One of the three count sources is refused and two answer, which shows that a failure stays
    // with its own card and still raises the page's error. The step to the clean-up page at the
    // end emits the card's signal directly, so it checks the wiring without needing the card under
    // the pointer; real clicks have their own test.
    void centreCountsWithOneFailingSource() {
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        registerSidecarRoutes(scene.server());
        scene.server().route("GET", QStringLiteral("/api/v1/download/providers"),
                             [](const RecordedRequest &) { return HttpResponse::error(403, QStringLiteral("no")); });
        scene.server().route("GET", QStringLiteral("/api/v1/playlist-import/providers"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{{"plugins", QJsonArray{QJsonObject{{"id", "p1"}}}}});
        });
        scene.server().route("GET", QStringLiteral("/api/v1/admin/lyrics/providers"), [](const RecordedRequest &) {
            // Two entries of which one is healthy, so the subtitle must show both numbers, 2 and
            // 1, and cannot pass by repeating one of them.
            return HttpResponse::json(QJsonObject{{"providers", QJsonArray{
                QJsonObject{{"display_name", "LrcApi"}, {"adapter", "lrcapi"}, {"health_status", "healthy"}},
                QJsonObject{{"display_name", "Other"}, {"adapter", "generic"}, {"health_status", "unknown"}}}}});
        });
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins")));
        // The only wait for the counts: the comparisons after it read at once, so they rely on the
        // other subtitles being settled when this one is.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("plugin-card-lyrics-subtitle")),
                                  QStringLiteral("已接入 2 个外部歌词服务 · 1 个健康"), kWait);
        // A refused source looks like one with no provider: the same text, and a card that cannot
        // be opened. Only the error item checked below tells the two apart.
        QCOMPARE(textOf(scene, QStringLiteral("plugin-card-downloads-subtitle")), QStringLiteral("未接入 · 需自建 Solara / VERirid"));
        QVERIFY(!shown(scene, QStringLiteral("plugin-card-downloads"))->isEnabled());
        QCOMPARE(textOf(scene, QStringLiteral("plugin-card-playlists-subtitle")), QStringLiteral("已接入 1 个外部服务"));
        QVERIFY(shown(scene, QStringLiteral("plugin-center-error")));
        // One playlist source and the lyric services.
        QCOMPARE(textOf(scene, QStringLiteral("plugin-center-count")), QStringLiteral("2 项服务可用"));
        QCOMPARE(textOf(scene, QStringLiteral("plugin-card-airplay-subtitle")), QStringLiteral("未发现设备 · 点击管理"));
        shoot(scene, QStringLiteral("plugin_center_800"));
        scene.resize(1400, 900);
        shoot(scene, QStringLiteral("plugin_center_1400"));

        // The clean-up cards lead to their pages.
        QVERIFY(QMetaObject::invokeMethod(shown(scene, QStringLiteral("plugin-card-deduplicate")), "tapped"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("deduplication-page")), kWait);
        Q_UNUSED(tools);
    }

    // The speakers card and the cast sheet read one list: the receivers the
    // server's proxy lists show on the card as soon as the page opens, and
    // the sheet opened from the card's page lists the same ones.
    void speakersCardCountsTheReceiversTheSheetLists() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        registerSidecarRoutes(scene.server());
        FakeAirPlayProxy airPlay(scene.server());
        // Added before the page opens, so the first request for devices already finds it.
        airPlay.addReceiver(QStringLiteral("living-room"), QStringLiteral("Living room"));
        QVERIFY(openSignedIn(scene, 900, QStringLiteral("/plugins")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("plugin-card-airplay-subtitle")),
                                  QStringLiteral("发现 1 台 AirPlay 音箱"), kWait);
        QVERIFY(scene.server().requestCount(QStringLiteral("/api/v1/airplay/devices")) >= 1);
        auto cast = scene.container().read(castControllerProvider);
        // Read from the controller itself, to show that the card's number comes from the shared
        // cast state and not from a list of its own.
        QCOMPARE(cast->state().airPlayDevices.size(), 1);
        QCOMPARE(cast->state().airPlayDevices.first().name, QStringLiteral("Living room"));
        // Shown again with the receiver known: not asked again.
        const int asked = scene.server().requestCount(QStringLiteral("/api/v1/airplay/devices"));
        scene.router().go(QStringLiteral("/tracks"));
        scene.router().go(QStringLiteral("/plugins"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("plugin-card-airplay-subtitle")),
                                  QStringLiteral("发现 1 台 AirPlay 音箱"), kWait);
        // The subtitle may already match before a new request could go out, so the wait above
        // proves nothing about requests. This pause gives an unwanted one time to arrive before
        // the count is compared.
        QTest::qWait(300);
        QCOMPARE(scene.server().requestCount(QStringLiteral("/api/v1/airplay/devices")), asked);
    }

    // Follows one download through the poll's whole life: running while the section is shown,
    // going on while another page is open, and stopping once no sidecar is active. The fake
    // server's list is edited through the shared handle, so each edit reaches the page with the
    // next poll.
    void sidecarPollFollowsTheSection() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        auto sidecars = registerSidecarRoutes(scene.server());
        // The first sidecar is downloading and keeps the poll alive; the second is running and
        // brings the port and the panel. The percent is not what the bytes would give (1536 / 4096
        // is 37.5%), so the 42% expected below must come from the server's own field.
        sidecars->sidecars = {
            QJsonObject{{"id", "airplay_bridge"}, {"display_name", "AirPlay 桥接"}, {"summary", "AirPlay 音箱"},
                        {"status", "downloading"}, {"percent", 42}, {"downloaded_bytes", 1536}, {"total_bytes", 4096}},
            QJsonObject{{"id", "local_output"}, {"display_name", "本机音频直出"}, {"status", "running"}, {"port", 8090},
                        {"has_panel", true}, {"version", "1.2.0"}, {"log_tail", QJsonArray{"started", "ready"}}},
        };
        QUrl opened;
        // Set before the page opens, so the section gets this desktop. The two file dialogs stay
        // empty because nothing here opens them; the third function takes the place of the browser
        // and reports success.
        scene.container().overrideWithValue(sidecarDesktopProvider, std::make_shared<SidecarDesktop>(SidecarDesktop{
            {}, {}, [&opened](const QUrl &url) { opened = url; return true; }}));
        // The tall window leaves room for the sidecar section below the cards, so its buttons can
        // be clicked without scrolling.
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-card-airplay_bridge")), kWait);
        auto controller = scene.container().read(sidecarSnapshotProvider);
        QTRY_VERIFY_WITH_TIMEOUT(controller->isPolling(), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("sidecar-status-text-airplay_bridge")), QStringLiteral("下载中 42%"));
        QCOMPARE(textOf(scene, QStringLiteral("sidecar-progress-text-airplay_bridge")), QStringLiteral("42% · 1.5 KB / 4.0 KB"));
        // A download under way must not be started a second time.
        QVERIFY(!shown(scene, QStringLiteral("sidecar-install-airplay_bridge"))->isEnabled());
        QCOMPARE(textOf(scene, QStringLiteral("sidecar-port-local_output")), QStringLiteral("端口 8090"));
        // Sampled after the first answer is on screen, so a higher count can only come from a
        // repeated request.
        const int polled = sidecars->listCount;
        QTRY_VERIFY_WITH_TIMEOUT(sidecars->listCount > polled, kWait);
        shoot(scene, QStringLiteral("plugin_center_sidecars_1400"));
        QCOMPARE(stockControls(scene.find(QStringLiteral("plugin-center-page"))), QStringList());

        // The panel: the sign-in link reaches the browser, the log only the redacted path.
        click(scene, shown(scene, QStringLiteral("sidecar-panel-local_output")));
        // The click returns before the link is opened, so the test waits until the callback has
        // stored a URL.
        QTRY_VERIFY_WITH_TIMEOUT(opened.isValid(), kWait);
        auto store = scene.container().read(authSessionStoreProvider);
        // Read back from the store rather than written into the test, since the token is whatever
        // the sign-in produced.
        const std::optional<AuthSession> session = awaitTask(store->read());
        QVERIFY(session);
        // FullyEncoded keeps the escapes visible in the comparison. The token must be
        // percent-encoded to stay one path segment: "a/b" would become "a%2Fb". The closing slash
        // is part of the expected address.
        QCOMPARE(opened.toString(QUrl::FullyEncoded),
                 scene.server().baseUrl().toString() +
                     QStringLiteral("/api/v1/admin/sidecars/local_output/panel/t/") +
                     QString::fromLatin1(QUrl::toPercentEncoding(session->token)) + QLatin1Char('/'));
        // Checked first, because the absence of the token below means something only if the event
        // was logged at all.
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("sidecar_panel_open")));
        QVERIFY(!DiagLog::exportText().contains(session->token));

        // Another destination hides the section: the download is still
        // followed, and the centre shows its progress when it comes back.
        scene.router().go(QStringLiteral("/tracks"));
        // Counted after leaving. The wait below asks for at least two more requests, since one may
        // already have been on its way when the section was hidden: from 5, the count must reach
        // 7.
        const int away = sidecars->listCount;
        sidecars->sidecars.first().insert("percent", 80);
        QTRY_VERIFY_WITH_TIMEOUT(sidecars->listCount > away + 1, kWait);
        QVERIFY(controller->isPolling());
        scene.router().go(QStringLiteral("/plugins"));
        // The centre must show the progress made in its absence, not the 42% it had when it was
        // left.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("sidecar-status-text-airplay_bridge")), QStringLiteral("下载中 80%"), kWait);
        // The tick that finds nothing active stops it.
        sidecars->sidecars.first().insert("status", "running");
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isPolling(), kWait);
        // The answer that ends the poll must itself still be shown; otherwise the card would stay
        // at 80% with no later poll to correct it.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("sidecar-status-text-airplay_bridge")), QStringLiteral("已运行"), kWait);
    }

    // Uses real pointer clicks, so a card that is covered, disabled or without size fails here
    // even if its signal is wired correctly.
    void everyCardOpensWithAClick() {
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        // The downloads card is enabled only with at least one provider, so one is put into the
        // answer before the page loads.
        tools->providers = QJsonArray{QJsonObject{{"id", "solara"}, {"display_name", "Solara"}}};
        registerSidecarRoutes(scene.server());
        // Answers for the local output, whose card must become enabled before the loop may click
        // it.
        FakeLocalOutput local(scene.server());
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("plugin-card-downloads"))->isEnabled(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("plugin-card-local-output"))->isEnabled(), kWait);
        // Each card with the address it must lead to. The addresses are written out because they
        // do not follow from the card names: "encrypted" leads to "encrypted-cleaner", and
        // "playlists" to "playlists/import".
        const QList<std::pair<QString, QString>> cards{
            {QStringLiteral("plugin-card-downloads"), QStringLiteral("/plugins/downloads")},
            {QStringLiteral("plugin-card-playlists"), QStringLiteral("/plugins/playlists/import")},
            {QStringLiteral("plugin-card-local-output"), QStringLiteral("/plugins/local-output")},
            {QStringLiteral("plugin-card-airplay"), QStringLiteral("/plugins/airplay")},
            {QStringLiteral("plugin-card-xiaoai"), QStringLiteral("/plugins/xiaoai")},
            {QStringLiteral("plugin-card-deduplicate"), QStringLiteral("/plugins/deduplicate")},
            {QStringLiteral("plugin-card-encrypted"), QStringLiteral("/plugins/encrypted-cleaner")},
        };
        for (const auto &[card, route] : cards) {
            QQuickItem *item = shown(scene, card);
            // Names the card on failure, since all rounds of the loop share this line.
            QVERIFY2(item && item->height() > 0, qPrintable(card));
            click(scene, item);
            QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), route, kWait);
            // Each round has to end where it began. Without the two waits that follow, the next
            // click could land on the page that is still leaving.
            QVERIFY(scene.router().pop());
            QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, card), kWait);
        }
        // The lyric services card opens its sheet.
        click(scene, shown(scene, QStringLiteral("plugin-card-lyrics")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("plugin-lyrics-sheet-content")), kWait);
    }

    // The tool pages go back with the keys, as the arrow of their title bar
    // does: Escape and Alt+Left return to the centre, both from a page
    // opened with its card and from one opened at its address.
    void theToolPagesGoBackWithTheKeys_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("altLeft");
        // The card to click, the address it opens and the object name of the page that must
        // appear.
        const QList<std::tuple<QString, QString, QString>> pages{
            {QStringLiteral("plugin-card-deduplicate"), QStringLiteral("/plugins/deduplicate"), QStringLiteral("deduplication-page")},
            {QStringLiteral("plugin-card-encrypted"), QStringLiteral("/plugins/encrypted-cleaner"), QStringLiteral("encrypted-cleaner-page")},
            {QStringLiteral("plugin-card-downloads"), QStringLiteral("/plugins/downloads"), QStringLiteral("music-download-page")},
        };
        for (const auto &[card, route, page] : pages) {
            // Three pages, two ways in and two keys give twelve rows, with names such as
            // "deduplication-page from the centre, escape".
            for (const bool direct : {false, true}) {
                const QString how = direct ? QStringLiteral(" opened directly") : QStringLiteral(" from the centre");
                QTest::newRow(qPrintable(page + how + QStringLiteral(", escape"))) << card << route << page << direct << false;
                QTest::newRow(qPrintable(page + how + QStringLiteral(", alt+left"))) << card << route << page << direct << true;
            }
        }
    }

    void theToolPagesGoBackWithTheKeys() {
        QFETCH(QString, card);
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(bool, direct);
        QFETCH(bool, altLeft);
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        // Needed by the downloads rows, whose card would otherwise stay disabled; the other rows
        // do not depend on it.
        tools->providers = QJsonArray{QJsonObject{{"id", "solara"}, {"display_name", "Solara"}}};
        registerSidecarRoutes(scene.server());
        // Opened directly, the page was not reached through the centre, yet going back must end
        // there all the same.
        QVERIFY(openSignedIn(scene, 1400, direct ? route : QStringLiteral("/plugins"), 1900));
        scene.window().requestActivate();
        // Key events need an active window, so the test fails here instead of at the later wait if
        // activation does not come.
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        if (!direct) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, card) && shown(scene, card)->isEnabled(), kWait);
            clickWhenStill(scene, shown(scene, card));
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, page), kWait);
        QCOMPARE(scene.router().location(), route);
        // Leaves the page time to finish opening, so the key meets it at rest and not in the
        // middle of its entrance.
        scene.settle(300);
        if (altLeft)
            QTest::keyClick(&scene.window(), Qt::Key_Left, Qt::AltModifier);
        else
            QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins"), kWait);
        // The address alone may change before the page does, so the centre's own card has to be
        // visible again too.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, card), kWait);
    }

    // Dragged down the list until the header card has left it,
    // and the centre was left for a tool page and shown again, its puzzle
    // icon is not painted over what stands above the list (the shell's top
    // bar). The list keeps its place meanwhile.
    void theHeaderIconLeavesTheScreenWithItsCard() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        registerSidecarRoutes(scene.server());
        // The low window makes the list longer than its view; in a tall one there would be nothing
        // to drag.
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 560));
        QQuickItem *list = nullptr;
        QQuickItem *icon = nullptr;
        // The assignments sit inside the condition, so both items are looked up again on each try
        // and hold the found ones afterwards. The checks up to the end of the test use these same
        // pointers, which relies on the centre being kept, not rebuilt, while another page is
        // open.
        QTRY_VERIFY_WITH_TIMEOUT((list = shown(scene, QStringLiteral("plugin-center-content"))) &&
                                     (icon = shown(scene, QStringLiteral("plugin-center-header-icon"))),
                                 kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("plugin-card-encrypted")), kWait);
        scene.settle();
        const qreal listTop = list->mapToScene(QPointF(0, 0)).y();
        // Maps the icon to scene coordinates at the time of each call, so two results can be
        // compared across the visit to the other page.
        const auto iconBox = [icon] { return icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())); };
        // Dragged up by 120 px and held still before letting go (no flick):
        // the icon stands wholly above the list, partly still in the window.
        const QPoint from = list->mapToScene(QPointF(list->width() - 40, list->height() / 2)).toPoint();
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        // 24 steps of 5 px, 16 ms apart, make the 120 px. Small moves let the list take the press
        // over as a drag.
        for (int step = 1; step <= 24; ++step) {
            QTest::mouseMove(&scene.window(), from - QPoint(0, step * 5), 16);
        }
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(0, 120), 400);
        // The position is measured only once the list is at rest, or the box would be out of date
        // by the next check.
        QTRY_VERIFY(!list->property("moving").toBool());
        scene.settle();
        const QRectF box = iconBox();
        QVERIFY2(box.bottom() <= listTop && box.bottom() > 8,
                 qPrintable(QStringLiteral("icon %1..%2, list from %3").arg(box.top()).arg(box.bottom()).arg(listTop)));

        // Away to a tool page and back: the centre is shown again as it was.
        click(scene, shown(scene, QStringLiteral("plugin-card-airplay")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins/airplay"), kWait);
        click(scene, shown(scene, QStringLiteral("app-bar-back-button")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("plugin-center-header-icon")), kWait);
        scene.settle();
        // Equal boxes prove that the list kept its place: one that had jumped back to its top
        // would put the icon lower. It also means the pixel check below looks at the right spot.
        QCOMPARE(iconBox(), box);

        // What the window shows there: the top bar, not the icon's ink.
        const QImage picture = scene.grab();
        // Taken from the icon itself, so the check follows the theme's colour.
        const QColor ink = QQmlProperty::read(icon, "color").value<QColor>();
        // The box is in logical pixels and the picture in device pixels: at a ratio of 2, a top
        // edge at 10 is row 20.
        const qreal dpr = picture.devicePixelRatio();
        int inked = 0;
        // The part of the icon beyond the window's upper edge has no pixels, so the scan starts at
        // row 0 at the earliest.
        for (int y = int(std::max(0.0, box.top()) * dpr); y < int(box.bottom() * dpr); ++y)
            for (int x = int(box.left() * dpr); x < int(box.right() * dpr); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Differences in the three channels are added up: 10 + 10 + 10 counts as ink, 20 +
                // 20 + 20 does not. That allows for slight blending at the edges.
                if (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 40) ++inked;
            }
        // Saved before the check below, which leaves the test when it fails; the picture then
        // shows what was painted there. A few stray pixels of a similar colour, up to nine, are
        // tolerated.
        if (inked >= 10) QVERIFY(picture.save(artifactsDir() + QStringLiteral("/plugin_center_header_icon_bleed.png")));
        QVERIFY2(inked < 10, qPrintable(QStringLiteral("%1 pixels of the icon's colour above the list").arg(inked)));
    }

    // The port line reads as words in both languages: in English a blank
    // parts the value from its note (the Chinese note's full-width bracket
    // brings its own room). A port typed into the editor is the one sent.
    void thePortLineAndItsEditor_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en";
        QTest::newRow("Chinese") << "zh";
    }
    void thePortLineAndItsEditor() {
        QFETCH(QString, locale);
        // Set before the scene is built, so the page is created in the language of the row.
        AppLocalizations::setActiveLocaleName(locale);
        // Runs on an early return from a failed check as well; otherwise the Chinese texts of the
        // later tests would fail too. Being declared before the scene, it acts only after the
        // scene is gone.
        const auto back = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); });
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        auto sidecars = registerSidecarRoutes(scene.server());
        sidecars->sidecars = {QJsonObject{{"id", "local_output"}, {"display_name", "Local output"}, {"status", "uninstalled"}}};
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QQuickItem *value = nullptr;
        QQuickItem *note = nullptr;
        // Both items are needed at once for the measurement, so the condition holds only when
        // value and note are both shown.
        QTRY_VERIFY_WITH_TIMEOUT((value = shown(scene, QStringLiteral("sidecar-port-local_output"))) &&
                                     (note = shown(scene, QStringLiteral("sidecar-port-note-local_output"))),
                                 kWait);
        scene.settle();
        // The blank columns between the value's last ink and the note's first.
        const QImage picture = scene.grab();
        const qreal dpr = picture.devicePixelRatio();
        const QRectF a = value->mapRectToScene(QRectF(0, 0, value->width(), value->height()));
        const QRectF b = note->mapRectToScene(QRectF(0, 0, note->width(), note->height()));
        // The background, sampled 2 px left of the value at half its height, so the measurement
        // does not depend on the theme.
        const QColor paper = picture.pixelColor(int((a.left() - 2) * dpr), int(a.center().y() * dpr));
        // A column counts as inked when a pixel within the value's rows differs from the
        // background by more than 90 over the three channels; fainter smoothing at the edges of
        // letters passes as blank. The note is scanned in the same rows, since both stand on one
        // line.
        const auto inked = [&](int x) {
            for (int y = int(a.top() * dpr); y < int(a.bottom() * dpr); ++y) {
                const QColor c = picture.pixelColor(x, y);
                if (qAbs(c.red() - paper.red()) + qAbs(c.green() - paper.green()) + qAbs(c.blue() - paper.blue()) > 90) return true;
            }
            return false;
        };
        // The items' own edges would not do, because a text item can be wider than its ink, and a
        // blank at the end of a text adds width without ink. So the scan moves inwards from the
        // value's right edge and then from the note's left edge.
        int lastInk = int(a.right() * dpr);
        while (lastInk > int(a.left() * dpr) && !inked(lastInk)) --lastInk;
        int firstInk = int(b.left() * dpr);
        while (firstInk < int(b.right() * dpr) && !inked(firstInk)) ++firstInk;
        // Only the columns strictly between the two inks count, turned back into logical pixels:
        // ink at 100 and 112 leaves 11 columns, which is 5.5 px at a ratio of 2 and passes the
        // limit of 5.
        const qreal gap = (firstInk - lastInk - 1) / dpr;
        QVERIFY2(gap >= 5, qPrintable(QStringLiteral("%1 px between \"%2\" and \"%3\"").arg(gap).arg(textOf(value), textOf(note))));

        clickWhenStill(scene, shown(scene, QStringLiteral("sidecar-port-edit-local_output")));
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = shown(scene, QStringLiteral("sidecar-port-field-local_output"))), kWait);
        // Opening the editor must give the field the focus by itself; the keys below go to the
        // window and reach whichever item has it.
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : {'8', '0', '9', '1'}) QTest::keyClick(&scene.window(), key);
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        const QString path = QStringLiteral("/api/v1/admin/sidecars/local_output/port");
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QByteArray("PUT"), path).size(), 1, kWait);
        // toInt gives 0 for a JSON string, so this also checks that the port is sent as a number.
        QCOMPARE(scene.server().requestsTo(QByteArray("PUT"), path).first().jsonObject().value("port").toInt(), 8091);
    }

    // The counterpart of the click test: the same kind of click on a card without a source must
    // leave the address alone.
    void aDisabledCardDoesNotOpen() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());  // no download source
        registerSidecarRoutes(scene.server());
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        // Clicks only after the count has been shown, so the card is in its final state and not
        // still loading.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("plugin-card-downloads-subtitle")),
                                  QStringLiteral("未接入 · 需自建 Solara / VERirid"), kWait);
        click(scene, shown(scene, QStringLiteral("plugin-card-downloads")));
        // A wrong navigation would need a moment to show, so the address is read only after this
        // pause.
        scene.settle(300);
        QCOMPARE(scene.router().location(), QStringLiteral("/plugins"));
    }

    // Replaces the sources and the clock of the summary controller, so visits can be aged without
    // waiting and loads counted without provider routes.
    void aLaterVisitReloadsOldCounts() {
        int loads = 0;
        // Captured by reference below, so setting this variable moves the controller's time.
        QDateTime now = QDateTime::currentDateTime();
        RouterScene scene;
        registerSidecarRoutes(scene.server());
        PluginCenterSources sources;
        // Only this source counts its calls: one call stands for one reload of the summary.
        sources.downloadProviders = [&loads]() -> QCoro::Task<int> {
            ++loads;
            co_return 1;
        };
        sources.playlistImportProviders = []() -> QCoro::Task<int> { co_return 0; };
        sources.lyricsProviders = []() -> QCoro::Task<QList<LyricsPluginProvider>> { co_return QList<LyricsPluginProvider>(); };
        scene.container().overrideWithValue(pluginCenterSummaryProvider,
                                            std::make_shared<PluginCenterSummaryController>(sources, [&now] { return now; }));
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("plugin-card-downloads-subtitle")),
                                  QStringLiteral("已接入 1 个外部服务"), kWait);
        QCOMPARE(loads, 1);
        // Back within 15 s: nothing is asked again.
        scene.router().go(QStringLiteral("/tracks"));
        // The page must really have left the screen, or going back would not amount to a new
        // visit.
        QTRY_VERIFY_WITH_TIMEOUT(!scene.findVisible(QStringLiteral("plugin-center-page")), kWait);
        scene.router().go(QStringLiteral("/plugins"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("plugin-center-page")), kWait);
        // Gives an unwanted reload time to start; the clock has not moved, so the counts are of
        // age zero.
        scene.settle(300);
        QCOMPARE(loads, 1);
        // 15 s later every visit reloads.
        now = now.addSecs(15);
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(!scene.findVisible(QStringLiteral("plugin-center-page")), kWait);
        scene.router().go(QStringLiteral("/plugins"));
        // Exactly 15 s is already old enough, so the limit itself belongs to the reload side.
        QTRY_COMPARE_WITH_TIMEOUT(loads, 2, kWait);
        now = now.addSecs(20);
        // This time the tool page is pushed over the centre and popped again: uncovering the
        // centre counts as a visit just as navigating to it does. The counts are 20 s old by then.
        scene.router().push(QStringLiteral("/plugins/deduplicate"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("deduplication-page")), kWait);
        QVERIFY(scene.router().pop());
        QTRY_COMPARE_WITH_TIMEOUT(loads, 3, kWait);
    }

    // What the user has opened or typed in a card must outlive new data. The poll changes values
    // first and the order of the cards second, and the half-typed port has to survive both.
    void aCardKeepsItsOwnStateAcrossUpdates() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        auto sidecars = registerSidecarRoutes(scene.server());
        // The downloading sidecar keeps the poll running, and this also carries the changes of the
        // other card, which would not cause a poll by itself.
        sidecars->sidecars = {
            QJsonObject{{"id", "airplay_bridge"}, {"display_name", "AirPlay 桥接"}, {"status", "downloading"}, {"percent", 10}},
            QJsonObject{{"id", "local_output"}, {"display_name", "本机音频直出"}, {"status", "running"}, {"port", 8090},
                        {"log_tail", QJsonArray{"started"}}},
        };
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-card-local_output")), kWait);
        // An open port editor with a typed port, and the open log.
        clickWhenStill(scene, shown(scene, QStringLiteral("sidecar-port-edit-local_output")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-port-field-local_output")), kWait);
        // Typed but not confirmed: the text exists only in the field, so a rebuilt card would lose
        // it.
        typeInOneBurst(scene, QStringLiteral("91"));
        clickWhenStill(scene, shown(scene, QStringLiteral("sidecar-log-toggle-local_output")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-log-text-local_output")), kWait);
        // The poll brings new values for both cards.
        sidecars->sidecars[0].insert("percent", 60);
        sidecars->sidecars[1].insert("log_tail", QJsonArray{"started", "ready"});
        // The 60% shows that the poll's answer has arrived; only then do the checks on the other
        // card say anything.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("sidecar-status-text-airplay_bridge")), QStringLiteral("下载中 60%"), kWait);
        QVERIFY(shown(scene, QStringLiteral("sidecar-port-field-local_output")));
        QCOMPARE(textOf(scene, QStringLiteral("sidecar-port-field-local_output")), QStringLiteral("91"));
        QVERIFY(shown(scene, QStringLiteral("sidecar-log-text-local_output")));
        // A new sidecar in the list leaves the others as they are.
        sidecars->sidecars.prepend(QJsonObject{{"id", "xiaoai_bridge"}, {"display_name", "小爱"}, {"status", "uninstalled"}});
        // The new entry goes in front and moves local_output from the second place to the third.
        // Its state must follow the id: kept by position, the editor would now belong to another
        // card.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-card-xiaoai_bridge")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("sidecar-port-field-local_output")), QStringLiteral("91"));
        // Enter saves the typed port.
        click(scene, shown(scene, QStringLiteral("sidecar-port-field-local_output")));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(sidecars->actions.contains(QStringLiteral("port local_output")), kWait);
        // Compares the whole object, so the port has to be a number and no other key may be sent.
        QCOMPARE(scene.server().lastRequest(QStringLiteral("/api/v1/admin/sidecars/local_output/port")).jsonObject(),
                 (QJsonObject{{"port", 91}}));
    }

    // Both file dialogs are replaced by functions that record what they were asked and return the
    // current choice, so one test covers a chosen and a cancelled dialog in each direction.
    void packageAndLogDialogs() {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("bridge.tgz"));
        {
            // The inner block closes the file, so its content is on disk before the upload reads
            // it.
            QFile file(package);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 204800 bytes and a closing mark: a body cut short anywhere would lack the "END".
            file.write(QByteArray(200 * 1024, 'p') + "END");
        }
        const QString logTarget = dir.filePath(QStringLiteral("saved.log"));
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        auto sidecars = registerSidecarRoutes(scene.server());
        sidecars->sidecars = {QJsonObject{{"id", "xiaoai_bridge"}, {"display_name", "小爱"}, {"status", "uninstalled"}}};
        sidecars->logs = QStringLiteral("第一行\nline 2\n");
        QList<SidecarFileType> asked;
        QString suggested;
        // The dialogs read these two variables when they are opened, so the test can change the
        // outcome between clicks. An empty optional stands for a cancelled dialog, which is how
        // the save dialog starts.
        std::optional<QString> chosenPackage = package;
        std::optional<QString> chosenTarget;
        scene.container().overrideWithValue(sidecarDesktopProvider, std::make_shared<SidecarDesktop>(SidecarDesktop{
            [&](SidecarFileType type) -> QCoro::Task<std::optional<QString>> {
                asked << type;
                co_return chosenPackage;
            },
            [&](QString name, SidecarFileType type) -> QCoro::Task<std::optional<QString>> {
                asked << type;
                suggested = name;
                co_return chosenTarget;
            },
            [](const QUrl &) { return true; }}));
        QList<QByteArray> uploads;
        // Keeps each raw body for the checks below; the number of bodies is also the number of
        // uploads sent.
        scene.server().route("POST", QStringLiteral("/api/v1/admin/sidecars/:id/upload"), [&uploads](const RecordedRequest &request) {
            uploads << request.body;
            return HttpResponse::empty(200);
        });
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-upload-xiaoai_bridge")), kWait);

        // The package: one file of the two archive kinds, sent from the file.
        clickWhenStill(scene, shown(scene, QStringLiteral("sidecar-upload-xiaoai_bridge")));
        QTRY_COMPARE_WITH_TIMEOUT(uploads.size(), 1, kWait);
        QCOMPARE(asked.first().label, QStringLiteral("插件包"));
        QCOMPARE(asked.first().extensions, (QStringList{"gz", "tgz"}));
        // Only the file's name goes into the request, not the folder it lies in.
        QVERIFY(uploads.first().contains("filename=\"bridge.tgz\""));
        // The content has to appear in one unbroken run, exactly as it was written.
        QVERIFY(uploads.first().contains(QByteArray(200 * 1024, 'p') + "END"));
        // The button's idle label marks the end of the upload; clicking earlier could hit a busy
        // card.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("sidecar-upload-xiaoai_bridge")), QStringLiteral("⇪ 上传本地包"), kWait);
        // Cancelled: nothing is sent and the card is not busy.
        chosenPackage.reset();
        click(scene, shown(scene, QStringLiteral("sidecar-upload-xiaoai_bridge")));
        // Shows that the dialog did open the second time, so the missing upload comes from the
        // cancellation and not from a click that went astray.
        QTRY_COMPARE(asked.size(), 2);
        scene.settle(200);
        QCOMPARE(uploads.size(), 1);
        QVERIFY(shown(scene, QStringLiteral("sidecar-upload-xiaoai_bridge"))->isEnabled());

        // The log: "日志文件" (log, txt) under the sidecar's name; a cancelled
        // dialog writes nothing, a chosen file gets the text as UTF-8.
        click(scene, shown(scene, QStringLiteral("sidecar-export-xiaoai_bridge")));
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 3, kWait);
        QCOMPARE(asked.last().label, QStringLiteral("日志文件"));
        QCOMPARE(asked.last().extensions, (QStringList{"log", "txt"}));
        QCOMPARE(suggested, QStringLiteral("xiaoai_bridge.log"));
        // Back to the idle label before the second export, and by then a write after the cancelled
        // dialog would have happened.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("sidecar-export-xiaoai_bridge")), QStringLiteral("⤓ 导出日志"), kWait);
        QVERIFY(!QFile::exists(logTarget));
        chosenTarget = logTarget;
        click(scene, shown(scene, QStringLiteral("sidecar-export-xiaoai_bridge")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logTarget), kWait);
        QFile written(logTarget);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Compares bytes: the Chinese first line would differ in another encoding, and the file is
        // opened without text translation, so the line ends count as well.
        QCOMPARE(written.readAll(), QStringLiteral("第一行\nline 2\n").toUtf8());
        // Neither the cancelled dialogs nor the finished actions may leave an error on the card.
        QCOMPARE(textOf(scene, QStringLiteral("sidecar-error-xiaoai_bridge")), QString());
    }

    void aFailedFirstLoadOffersARetry() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        auto sidecars = registerSidecarRoutes(scene.server());
        // Only the status makes the load fail. The list is filled from the start, so setting the
        // status to 200 later is all the retry needs to succeed.
        sidecars->listStatus = 503;
        sidecars->sidecars = {QJsonObject{{"id", "local_output"}, {"display_name", "本机音频直出"}, {"status", "installed"}}};
        QVERIFY(openSignedIn(scene, 1400, QStringLiteral("/plugins"), 1900));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-load-error")), kWait);
        // Compares only the beginning, since the rest of the text depends on the error.
        QVERIFY(textOf(scene, QStringLiteral("sidecar-load-error")).startsWith(QStringLiteral("无法读取官方拓展：")));
        // The loading item must give way to the error, not stay beside it.
        QVERIFY(!shown(scene, QStringLiteral("sidecar-loading")));
        sidecars->listStatus = 200;
        click(scene, shown(scene, QStringLiteral("sidecar-retry")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sidecar-card-local_output")), kWait);
        // A successful retry has to clear the error as well as bring the cards.
        QVERIFY(!shown(scene, QStringLiteral("sidecar-load-error")));
    }
};

// The class carries Q_OBJECT inside a source file, so the moc output must be included after it, as
// the next line does.
MORAVINE_TEST_MAIN(PluginPagesTest)
#include "tst_plugin_pages.moc"

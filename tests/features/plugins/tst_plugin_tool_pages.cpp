// The plug-in centre's tool pages in the signed-in shell against the fake
// server, rendered offscreen: the duplicate finder's keep strategy and its
// hiding from the ids the server confirms; the encrypted-file cleaner
// pruning after its confirmation and rebuilding its list from the ids the
// server pruned; and the music download search (its source, its query
// field, the quality sheet) queuing a job that then shows in the list, with
// covers from another host fetched without any credential.

#include "plugin_pages_test.h"

// Qt Test runs the private slots as separate tests. They build a RouterScene of their own, so
// routes, sessions and recorded requests do not pass from one test to the next. The usual order
// is: register the tool routes, fill the returned tools object with what the server shall answer,
// then open the page. A page opened first could load before its data stands ready.
class PluginToolPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The tests compare whole Chinese sentences, so
    // the locale has to be fixed rather than taken from the machine that runs them.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // Goes through the real controls from end to end: opens the drop-down, picks another entry,
    // scans, then reads the strategy from the query of the request the server recorded. That ties
    // the label on screen to the value on the wire, here min_size.
    void theKeepStrategyIsShownAndSent() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/deduplicate")));
        QQuickItem *strategy = nullptr;
        // The assignment sits inside the polled condition, so the lookup is repeated until the
        // item exists and the pointer is then ready for use below. The extra parentheses keep the
        // assignment one macro argument and show that it is meant.
        QTRY_VERIFY_WITH_TIMEOUT((strategy = shown(scene, QStringLiteral("dedup-strategy"))), kWait);
        // The page opens with its default choice in the field, not an empty one.
        QCOMPARE(QQmlProperty::read(strategy, "displayText").toString(), QStringLiteral("保留文件体积最大的 (无损/高质优先)"));

        clickWhenStill(scene, strategy);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = listEntry(scene.window().contentItem(), QStringLiteral("保留文件体积最小的 (节省存储)"))));
        // The entry can be found as soon as the list is created, which may be before it has come
        // to rest. The pause keeps the click from aiming at a position that is still changing.
        scene.settle(300);
        click(scene, entry);
        QTRY_COMPARE(QQmlProperty::read(strategy, "displayText").toString(), QStringLiteral("保留文件体积最小的 (节省存储)"));
        click(scene, shown(scene, QStringLiteral("dedup-scan")));
        // Scanning is asynchronous, so the test waits for the request to arrive. Reading first()
        // below relies on this wait, since the list of requests is empty until then.
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/duplicates")).size(), 1, kWait);
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/duplicates")).first().query.queryItemValue(QStringLiteral("strategy")),
                 QStringLiteral("min_size"));
    }

    // Follows one result through several hides and compares the totals after each. The steps build
    // on each other: 4 duplicates at first, 3 after d4 is hidden, 1 after d1 and d2, none after
    // d3. A step moved or dropped changes the numbers that the later ones expect.
    void duplicatesHideFromTheSentIds() {
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        // Two groups of different size: k1 with three duplicates and k2 with one. The kept tracks
        // are not candidates for hiding, so the page must count 3 + 1 = 4 and not 6. The group
        // with a single duplicate is there to vanish once d4 is hidden.
        tools->duplicateGroups = {
            group("Song", track("k1", "Song"), QJsonArray{track("d1", "Song (2)"), track("d2", "Song (3)"), track("d3", "Song (4)")}),
            group("Other", track("k2", "Other"), QJsonArray{track("d4", "Other (2)")}),
        };
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/deduplicate")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("dedup-scan")), kWait);
        auto *page = controllerOf<DeduplicationPageController>(scene, QStringLiteral("deduplication-page"));
        // The controller is used directly from here on, both to read state and to call it without
        // the mouse. QVERIFY leaves the test on failure, so a null pointer is not dereferenced
        // further down.
        QVERIFY(page);
        click(scene, shown(scene, QStringLiteral("dedup-scan")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("dedup-group-1")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("dedup-summary-title")), QStringLiteral("发现 2 组重复"));
        // A fresh scan ticks every duplicate, hence 4 in the button. With all ticked, the toggle
        // offers to clear the selection instead of making it.
        QCOMPARE(textOf(scene, QStringLiteral("dedup-hide-selected")), QStringLiteral("隐藏选中 (4)"));
        QCOMPARE(textOf(scene, QStringLiteral("dedup-select-all")), QStringLiteral("取消全选"));
        QCOMPARE(DeduplicationPageController::formatTrackDetails(page->result()->groups.first().keepTrack),
                 QStringLiteral("FLAC · 44.1 kHz · 30.0 MB · 4:05"));
        shoot(scene, QStringLiteral("deduplication_800"));
        scene.resize(1400, 900);
        shoot(scene, QStringLiteral("deduplication_1400"));

        // Unticking one; "全选" ticks all again.
        page->toggleTrack(QStringLiteral("d2"));
        QTRY_COMPARE(textOf(scene, QStringLiteral("dedup-select-all")), QStringLiteral("全选"));
        // With three of four ticked, the toggle completes the selection and does not clear it. It
        // would clear only from the fully ticked state, which is why the label is checked first.
        page->toggleSelectAll();
        QCOMPARE(page->selectedCount(), 4);

        // Hiding the only duplicate of a group removes the group.
        click(scene, shown(scene, QStringLiteral("dedup-hide-d4")));
        // The one hide changes three numbers: groups go from 2 to 1, duplicates from 4 to 3, and
        // the selection from 4 to 3, because the tick of d4 must go with its track. A tick left
        // behind would be sent again with the next hide.
        QTRY_COMPARE_WITH_TIMEOUT(page->totalGroups(), 1, kWait);
        QCOMPARE(tools->hidden, QStringList{QStringLiteral("d4")});
        QCOMPARE(page->totalDuplicateTracks(), 3);
        QCOMPARE(page->selectedCount(), 3);
        QVERIFY(snack(scene, QStringLiteral("deduplication-page")).startsWith(QStringLiteral("已成功隐藏 1 首重复歌曲！")));

        // The server counts differently: the result still loses exactly the sent ids.
        QStringList sent;
        // Takes over from the route registered at the start, so the ids now land in sent and no
        // longer in tools->hidden. It answers count 1 to a request for two ids, which lets the
        // test tell the server's number apart from the list the page sent.
        scene.server().route("POST", QStringLiteral("/api/v1/tracks/duplicates/hide"), [&sent](const RecordedRequest &request) {
            for (const QJsonValue &id : request.jsonObject().value("track_ids").toArray()) sent << id.toString();
            return HttpResponse::json(QJsonObject{{"count", 1}});
        });
        page->toggleTrack(QStringLiteral("d3"));
        QCOMPARE(page->selectedIds(), (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
        // The list has just lost a group: press once it stands still.
        clickWhenStill(scene, shown(scene, QStringLiteral("dedup-hide-selected")));
        QTRY_COMPARE_WITH_TIMEOUT(sent, (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}), kWait);
        // 3 duplicates less the two sent ids leave 1, d3. Had the page trusted the count of 1, two
        // would remain. The message below still reports the server's number, so the two figures
        // differ on purpose.
        QTRY_COMPARE_WITH_TIMEOUT(page->totalDuplicateTracks(), 1, kWait);
        QCOMPARE(page->result()->groups.first().duplicateTracks.first().id, QStringLiteral("d3"));
        QVERIFY(snack(scene, QStringLiteral("deduplication-page")).startsWith(QStringLiteral("已成功隐藏 1 首")));
        // d3 was unticked above, so this shows that hide() works on the ids it is given and not on
        // the selection. It empties the last group, and the page changes to its notice that
        // nothing is left.
        page->hide({QStringLiteral("d3")});
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("dedup-clean")), kWait);

        // A failed scan keeps the result under the error.
        scene.server().route("GET", QStringLiteral("/api/v1/tracks/duplicates"),
                             [](const RecordedRequest &) { return HttpResponse::error(403, QStringLiteral("denied")); });
        page->scan();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("dedup-error")), kWait);
        QVERIFY(page->errorText().startsWith(QStringLiteral("扫描失败: ")));
        // The result kept here is the empty one left by the last hide, so its notice has to stay
        // visible together with the error.
        QVERIFY(shown(scene, QStringLiteral("dedup-clean")));
    }

    void cleanerPrunesAfterConfirmation() {
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        // One track for each way the page sorts its findings: e1 has an encrypted format and no
        // probe result, e2 was probed and is broken, e3 was probed and can be decoded. The blanks
        // and the capitals in e1's format are deliberate: the badge must still come out as "QQ音乐
        // mflac", which is not a copy of format_display either.
        tools->encrypted = {
            QJsonObject{{"id", "e1"}, {"title", "Locked"}, {"file_name", "a.qmc"}, {"size_bytes", 1536},
                        {"detected_format", " QQ_mflac "}, {"format_display", "QQ 音乐 (mflac)"}, {"reason", "加密格式"}},
            QJsonObject{{"id", "e2"}, {"title", ""}, {"file_name", "b.flac"}, {"size_bytes", 2048},
                        {"detected_format", "corrupted_unknown"}, {"probe_verified", "broken"}, {"reason", "损坏"}},
            QJsonObject{{"id", "e3"}, {"title", "Plays"}, {"artist", "Someone"}, {"file_name", "c.mp3"}, {"size_bytes", 4096},
                        {"detected_format", "renamed"}, {"probe_verified", "decodable"}, {"reason", "改名"}},
        };
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/encrypted-cleaner")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-scan")), kWait);
        auto *page = controllerOf<EncryptedCleanerPageController>(scene, QStringLiteral("encrypted-cleaner-page"));
        QVERIFY(page);
        click(scene, shown(scene, QStringLiteral("cleaner-scan")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-track-e3")), kWait);
        // The safely deletable two are ticked; the playable one is not.
        QCOMPARE(page->selectedIds(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
        QCOMPARE(textOf(scene, QStringLiteral("cleaner-summary-title")), QStringLiteral("发现 3 首无法播放的歌曲"));
        // The sizes add up to 1536 + 2048 + 4096 = 7680 bytes, and 7680 / 1024 = 7.5 KB. Each of
        // the three tracks falls into a different count, so a track sorted wrongly shows up as a 0
        // or a 2.
        QCOMPARE(textOf(scene, QStringLiteral("cleaner-summary-line")),
                 QStringLiteral("合计占用 7.5 KB\u3000·\u3000加密格式 1\u3000·\u3000实解确认损坏 1\u3000·\u3000实解可播（会保留）1"));
        QCOMPARE(page->result()->tracks.first().id, QStringLiteral("e1"));
        QCOMPARE(EncryptedCleanerPageController::formatBadge(page->result()->tracks.first()), QStringLiteral("QQ音乐 mflac"));
        shoot(scene, QStringLiteral("encrypted_cleaner_800"));
        scene.resize(1400, 900);
        shoot(scene, QStringLiteral("encrypted_cleaner_1400"));
        QCOMPARE(stockControls(scene.find(QStringLiteral("encrypted-cleaner-page"))), QStringList());

        // Ticking the playable one by hand, files kept, confirmed.
        click(scene, shown(scene, QStringLiteral("cleaner-check-e3")));
        QTRY_COMPARE(page->selectedCount(), 3);
        click(scene, shown(scene, QStringLiteral("cleaner-delete-files")));
        // The choice to keep the files must have reached the controller before the confirmation
        // opens, because its wording depends on it: this one speaks of the index and says that the
        // files stay on disk.
        QTRY_VERIFY(!page->deleteFiles());
        click(scene, shown(scene, QStringLiteral("cleaner-prune")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-confirm-text")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("cleaner-confirm-text")),
                 QStringLiteral("即将从曲库索引中移除 3 首无法播放的歌曲。磁盘文件保留，下次扫描可能再次入库。"));
        // Cancelling sends nothing.
        click(scene, shown(scene, QStringLiteral("cleaner-confirm-cancel")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("cleaner-confirm-text")));
        QCOMPARE(tools->encrypted.size(), 3);
        // Cancelling leaves the ticks and the file choice as they were, so the same three tracks
        // are put forward again without any new setup.
        click(scene, shown(scene, QStringLiteral("cleaner-prune")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-confirm-yes")), kWait);
        click(scene, shown(scene, QStringLiteral("cleaner-confirm-yes")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-message")), kWait);
        // Three ids were confirmed, but the server prunes two and keeps e3 after checking it
        // again. The message has to name both numbers, not the three that were asked for.
        QCOMPARE(page->resultMessage(), QStringLiteral("已剔除 2 首无法播放的歌曲，磁盘文件已保留；1 首复检判定可正常播放，已保留"));
        // Rebuilt from the pruned ids: the kept one stays listed and ticked.
        QCOMPARE(page->result()->tracks.size(), 1);
        // 7680 - 1536 - 2048 = 4096: the total is worked out again from the tracks that remain, so
        // the summary agrees with the list without another scan.
        QCOMPARE(page->result()->totalSizeBytes, 4096);
        QCOMPARE(page->selectedIds(), QStringList{QStringLiteral("e3")});
        QCOMPARE(textOf(scene, QStringLiteral("cleaner-summary-title")), QStringLiteral("发现 1 首无法播放的歌曲"));
        QVERIFY(!shown(scene, QStringLiteral("cleaner-track-e1")));
        shoot(scene, QStringLiteral("encrypted_cleaner_pruned_1400"));
    }

    void cleanerPrunesWhatTheDialogShowed() {
        // A scan that ends while the confirmation is open changes the ticks,
        // not the files the confirmation is about.
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        tools->encrypted = {
            QJsonObject{{"id", "e1"}, {"title", "One"}, {"detected_format", "qq_mflac"}, {"probe_verified", "broken"}},
            QJsonObject{{"id", "e2"}, {"title", "Two"}, {"detected_format", "kugou_kgm"}, {"probe_verified", "broken"}},
        };
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/encrypted-cleaner")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-scan")), kWait);
        auto *page = controllerOf<EncryptedCleanerPageController>(scene, QStringLiteral("encrypted-cleaner-page"));
        QVERIFY(page);
        click(scene, shown(scene, QStringLiteral("cleaner-scan")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-track-e2")), kWait);
        QCOMPARE(page->selectedIds(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));

        // The next scan answers late (when the test says so), with another track.
        std::optional<HttpResponder> pending;
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks/encrypted"),
                                     [&pending](const RecordedRequest &, HttpResponder responder) { pending = responder; });
        QStringList pruned;
        scene.server().route("POST", QStringLiteral("/api/v1/tracks/encrypted/prune"), [&pruned](const RecordedRequest &request) {
            for (const QJsonValue &id : request.jsonObject().value("track_ids").toArray()) pruned << id.toString();
            return HttpResponse::json(QJsonObject{{"pruned_count", 2}, {"pruned_ids", QJsonArray{"e1", "e2"}}});
        });
        page->scan();
        // Checked without waiting: scan() sets the flag before it returns. The prune button must
        // still work in this state, since the old list is on screen while the scan runs.
        QVERIFY(page->scanning());
        click(scene, shown(scene, QStringLiteral("cleaner-prune")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("cleaner-confirm-text")), kWait);
        QVERIFY(textOf(scene, QStringLiteral("cleaner-confirm-text")).startsWith(QStringLiteral("即将从曲库移除 2 首")));
        // The dialog can open before the request has arrived. Using an empty optional is undefined
        // behaviour, so its value is awaited before the reply.
        QTRY_VERIFY_WITH_TIMEOUT(pending.has_value(), kWait);
        pending->reply(HttpResponse::json(QJsonObject{{"total_count", 1}, {"tracks", QJsonArray{QJsonObject{
            {"id", "e9"}, {"title", "Nine"}, {"detected_format", "qq_mflac"}, {"probe_verified", "broken"}}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), kWait);
        // The new result has replaced the selection with e9, while the open dialog still speaks of
        // two tracks. If confirming read the selection at that moment, it would send e9, a track
        // the user was never asked about.
        QCOMPARE(page->selectedIds(), QStringList{QStringLiteral("e9")});
        QVERIFY(textOf(scene, QStringLiteral("cleaner-confirm-text")).startsWith(QStringLiteral("即将从曲库移除 2 首")));
        click(scene, shown(scene, QStringLiteral("cleaner-confirm-yes")));
        QTRY_COMPARE_WITH_TIMEOUT(pruned, (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}), kWait);
    }

    // The source drop-down: a click on an entry of its list, or the arrow
    // keys on the field, choose the source the next search asks.
    void theSourceIsChosenInItsDropDown() {
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        tools->providers = QJsonArray{QJsonObject{{"id", "solara"}, {"display_name", "Solara"}}};
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/downloads")));
        QQuickItem *source = nullptr;
        // The field can be there before the sources have loaded, so its count is awaited too. One
        // provider makes two entries: index 0 stands for every source and index 1 for Solara.
        QTRY_VERIFY_WITH_TIMEOUT((source = shown(scene, QStringLiteral("download-source"))) &&
                                     QQmlProperty::read(source, "count").toInt() == 2,
                                 kWait);
        auto *page = controllerOf<MusicDownloadPageController>(scene, QStringLiteral("music-download-page"));
        QVERIFY(page);
        // Returns "-" when no search was made. An empty string would not do, because that is the
        // proper answer for a search over every source.
        const auto providerOfLastSearch = [&] {
            const QList<RecordedRequest> searches = scene.server().requestsTo(QStringLiteral("/api/v1/download/search"));
            return searches.isEmpty() ? QStringLiteral("-") : searches.last().query.queryItemValue(QStringLiteral("provider"));
        };

        clickWhenStill(scene, source);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = listEntry(scene.window().contentItem(), QStringLiteral("Solara"))));
        scene.settle(300);
        click(scene, entry);
        QTRY_COMPARE(QQmlProperty::read(source, "displayText").toString(), QStringLiteral("Solara"));
        page->search(QStringLiteral("song"));
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/download/search")).size(), 1, kWait);
        QCOMPARE(providerOfLastSearch(), QStringLiteral("solara"));

        QTRY_VERIFY_WITH_TIMEOUT(!page->searching(), kWait);
        // Key events go to the item with active focus, so the focus is awaited before the key is
        // sent. Up then moves from index 1 to 0. The first search is over by this point, so the
        // second does not start on top of it.
        source->forceActiveFocus();
        QTRY_VERIFY(source->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_Up);
        QTRY_COMPARE(QQmlProperty::read(source, "currentIndex").toInt(), 0);
        page->search(QStringLiteral("song"));
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/download/search")).size(), 2, kWait);
        // queryItemValue() gives an empty string for a missing key, and a null QString equals an
        // empty one. The check therefore accepts a provider parameter that is empty as well as one
        // left out.
        QCOMPARE(providerOfLastSearch(), QString());  // every source
    }

    void theQueryIsTypedInAFieldAsTallAsItsButton() {
        RouterScene scene;
        registerPluginToolRoutes(scene.server());
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/downloads")));
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = shown(scene, QStringLiteral("download-query"))), kWait);
        QQuickItem *button = shown(scene, QStringLiteral("download-search"));
        QVERIFY(button);
        scene.settle(300);
        // The two items may have different parents, so their own coordinates cannot be compared.
        // Both boxes are mapped into the scene first, after a pause that lets the layout finish.
        const QRectF fieldBox = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        const QRectF buttonBox = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        // One row: the field starts and ends where its button does.
        QCOMPARE(fieldBox.top(), buttonBox.top());
        QCOMPARE(fieldBox.bottom(), buttonBox.bottom());
        QVERIFY2(fieldBox.height() >= 36, qPrintable(QString::number(fieldBox.height())));

        click(scene, field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Wrapping the text in a QByteArray matters: looping over the bare literal would include
        // its closing zero byte and send a fifth key. Return then starts the search, so this test
        // covers the way that does not use the button.
        for (const char c : QByteArray("song")) QTest::keyClick(&scene.window(), c);
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/download/search")).size(), 1, kWait);
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/download/search")).first().query.queryItemValue(QStringLiteral("q")),
                 QStringLiteral("song"));
    }

    void qualitySheetKeepsItsHit() {
        // A search that ends while the quality sheet is open does not change
        // which hit a quality queues.
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        tools->providers = QJsonArray{QJsonObject{{"id", "solara"}, {"display_name", "Solara"}}};
        // The two hits share no quality: flac belongs to First and mp3 to Second. The title and
        // the quality of the queued job can therefore both show which hit was used.
        const QJsonObject first{{"id", "h1"}, {"title", "First"}, {"qualities", QJsonArray{QJsonObject{{"id", "flac"}}}}};
        const QJsonObject second{{"id", "h2"}, {"title", "Second"}, {"qualities", QJsonArray{QJsonObject{{"id", "mp3"}}}}};
        tools->hits = QJsonArray{first, second};
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/downloads")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-query")), kWait);
        auto *page = controllerOf<MusicDownloadPageController>(scene, QStringLiteral("music-download-page"));
        QVERIFY(page);
        page->search(QStringLiteral("song"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-hit-1")), kWait);
        // The next search answers when the test says so: once the sheet is open.
        std::optional<HttpResponder> pending;
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/download/search"),
                                     [&pending](const RecordedRequest &, HttpResponder responder) { pending = responder; });
        page->search(QStringLiteral("again"));
        QVERIFY(page->searching());
        // The hits of the first search may not stand in their rows yet (all
        // at the top of the list until it is laid out): a user clicks a row
        // they see.
        clickWhenStill(scene, shown(scene, QStringLiteral("download-get-0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-quality-0")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(pending.has_value(), kWait);
        // The same hits in reverse order, so row 0 now holds Second. A sheet that remembered the
        // row instead of the hit would queue Second as mp3.
        pending->reply(HttpResponse::json(QJsonObject{{"tracks", QJsonArray{second, first}}}));
        QTRY_VERIFY_WITH_TIMEOUT(!page->searching(), kWait);
        QCOMPARE(page->resultList().first().id, QStringLiteral("h2"));
        clickWhenStill(scene, shown(scene, QStringLiteral("download-quality-0")));
        QTRY_COMPARE_WITH_TIMEOUT(tools->jobs.size(), 1, kWait);
        QCOMPARE(tools->jobs.last().value("track").toObject().value("title").toString(), QStringLiteral("First"));
        QCOMPARE(tools->jobs.last().value("quality").toString(), QStringLiteral("flac"));
    }

    void downloadJobEnqueuedAndListed() {
        RouterScene scene;
        auto tools = registerPluginToolRoutes(scene.server());
        // The sources' pictures live on a host of their own.
        FakeMoravineServer covers;
        QList<RecordedRequest> coverRequests;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The picture is encoded in memory, so the test needs no image file. It is a real PNG,
        // which lets the page decode what it fetches.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        covers.route("GET", QStringLiteral("/c/*"), [&](const RecordedRequest &request) {
            coverRequests << request;
            return HttpResponse::bytes(png, "image/png");
        });
        QVERIFY(covers.listen());
        const QString coverUrl = covers.url(QStringLiteral("/c/1.png")).toString();
        tools->providers = QJsonArray{QJsonObject{{"id", "solara"}, {"display_name", "Solara"}}};
        // The first hit carries the details checked later: its empty album must drop out of the
        // line, leaving "A · S", and the number 12 in its payload must come back in the job as the
        // string "12". The second hit has no qualities at all.
        tools->hits = QJsonArray{
            QJsonObject{{"id", "h1"}, {"title", "Found"}, {"artist", "A"}, {"album", ""}, {"source", "S"},
                        {"cover_url", coverUrl}, {"payload", QJsonObject{{"provider_plugin_id", 12}}},
                        {"qualities", QJsonArray{QJsonObject{{"id", "128k"}}, QJsonObject{{"id", "flac"}, {"label", "无损"}}}}},
            QJsonObject{{"id", "h2"}, {"title", "Nothing"}},
        };
        // A failed job is there before the page opens. It should show its error after the status
        // and offer removal instead of cancelling. The blank in its id has to survive the way into
        // item names and request paths.
        tools->jobs = {QJsonObject{{"id", "old 1"}, {"status", "failed"}, {"title", "Old"}, {"error_message", "timeout"}}};
        QVERIFY(openSignedIn(scene, 800, QStringLiteral("/plugins/downloads")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-query")), kWait);
        auto *page = controllerOf<MusicDownloadPageController>(scene, QStringLiteral("music-download-page"));
        QVERIFY(page);
        QCOMPARE(textOf(scene, QStringLiteral("download-job-status-old 1")), QStringLiteral("failed · timeout"));
        QVERIFY(shown(scene, QStringLiteral("download-remove-old 1")));

        // Blanks search nothing.
        page->search(QStringLiteral("   "));
        // search() sets the flag at once when it does start, as the sheet test relies on, so
        // checking without a wait is enough to show that nothing was started.
        QCOMPARE(page->searching(), false);
        click(scene, shown(scene, QStringLiteral("download-query")));
        typeInOneBurst(scene, QStringLiteral("found"));
        click(scene, shown(scene, QStringLiteral("download-search")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-hit-1")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("download-hit-detail-0")), QStringLiteral("A · S"));
        // The cover came from its host without the session or a media token.
        QTRY_VERIFY_WITH_TIMEOUT(!coverRequests.isEmpty(), kWait);
        QVERIFY(!coverRequests.first().hasHeader("Authorization"));
        QVERIFY(!coverRequests.first().query.hasQueryItem(QStringLiteral("access_token")));
        QVERIFY(!coverRequests.first().hasHeader("Cookie"));

        // A hit without qualities says so and opens no sheet.
        click(scene, shown(scene, QStringLiteral("download-get-1")));
        QTRY_COMPARE(snack(scene, QStringLiteral("music-download-page")), QStringLiteral("该歌曲没有可用音质。"));
        QVERIFY(!shown(scene, QStringLiteral("download-quality-0")));

        click(scene, shown(scene, QStringLiteral("download-get-0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-quality-1")), kWait);
        shoot(scene, QStringLiteral("music_download_sheet_800"));
        // The sheet may still be rising.
        clickWhenStill(scene, shown(scene, QStringLiteral("download-quality-1")));
        // Index 1 is the second quality, flac. The queued job appears under the id "job 1" with a
        // cancel button, while the old failed one has a remove button: the job's state decides
        // which is shown.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-cancel-job 1")), kWait);
        QCOMPARE(snack(scene, QStringLiteral("music-download-page")), QStringLiteral("已加入下载队列。"));
        QCOMPARE(tools->jobs.last().value("quality").toString(), QStringLiteral("flac"));
        QCOMPARE(tools->jobs.last().value("plugin_id").toString(), QStringLiteral("12"));
        QCOMPARE(textOf(scene, QStringLiteral("download-job-status-job 1")), QStringLiteral("queued"));
        scene.resize(1400, 900);
        shoot(scene, QStringLiteral("music_download_1400"));

        // Cancel: the job's id goes into the path as one segment.
        // The rows are laid out anew after the resize and after each change
        // of a job: click each button once it stands still.
        clickWhenStill(scene, shown(scene, QStringLiteral("download-cancel-job 1")));
        // Cancelling does not take the job off the list. It changes its status, and the button for
        // removing it takes the place of the one for cancelling.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("download-remove-job 1")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("download-job-status-job 1")), QStringLiteral("cancelled"));
        clickWhenStill(scene, shown(scene, QStringLiteral("download-remove-old 1")));
        QTRY_VERIFY_WITH_TIMEOUT(!scene.find(QStringLiteral("download-job-old 1")), kWait);
        // Of the two jobs, the removed one is gone on the server as well, not just from the page.
        // The cancelled one is still counted.
        QCOMPARE(tools->jobs.size(), 1);
        scene.resize(800, 900);
        shoot(scene, QStringLiteral("music_download_800"));
    }
};

// Stands in for a handwritten main(). The moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file, so its generated code has to be compiled here, where the class
// is visible.
MORAVINE_TEST_MAIN(PluginToolPagesTest)
#include "tst_plugin_tool_pages.moc"

// The all-tracks list of the tracks page in the signed-in shell against the
// fake server's 1,000-track library, rendered offscreen (see
// support/all_tracks_list_test.h): the batch actions of selection mode: to the
// queue, to the speaker and to the favourites.

#include "support/all_tracks_list_test.h"

using namespace moravine;
using namespace moravine::test;

class AllTracksBatchTest : public AllTracksListTest {
    Q_OBJECT

private slots:
    // A long press selects; taps toggle; ten rows, three of them already
    // queued, go to the queue in the page's order, one after another.
    void batchAddToTheQueue() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 1400);
        QVERIFY(controller);
        const QList<Track> window = controller->allTracks()->tracks();
        // Three of the ten are queued already (the first of them playing).
        const QList<Track> queued{window.at(2), window.at(5), window.at(8)};
        {
            QStringList ids;
            for (const Track &t : queued) ids << t.id;
            auto task = _player->setQueueTrackIds(ids, ids.first(), queued);
            awaitTask(std::move(task));
        }
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + window.at(9).id), kTimeout);
        controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        scene.settle();

        longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(9).id));
        QTRY_VERIFY_WITH_TIMEOUT(controller->selectionMode(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-batch-bar")), kTimeout);
        QVERIFY(shown(scene, QStringLiteral("track_select_") + window.at(0).id));
        QVERIFY(!shown(scene, QStringLiteral("all_tracks_play_sequential")));
        QVERIFY(!shown(scene, QStringLiteral("tracks-jump-to-now-playing")));
        for (int i = 8; i >= 0; --i) click(scene, shown(scene, QStringLiteral("track-card-") + window.at(i).id));
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectedCount(), 10, kTimeout);
        QCOMPARE(controller->selectedTrackIds().first(), window.at(9).id);  // insertion order
        QCOMPARE(controller->selectionSummary(), QStringLiteral("1000 首歌曲 · 已选 10 首"));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_selection.png")));

        click(scene, shown(scene, QStringLiteral("all_tracks_add_to_queue")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), QStringLiteral("已完成：7/10，跳过 3 首"), kTimeout);
        QVERIFY(!controller->selectionMode());
        QCOMPARE(controller->selectedCount(), 0);
        // Appended in the page's order (title, ascending), after the queue.
        QStringList expected;
        for (const Track &t : queued) expected << t.id;
        for (const Track &t : sortTracks(window.mid(0, 10), TrackSortField::title, TrackSortDirection::ascending))
            if (!expected.contains(t.id)) expected << t.id;
        QCOMPARE(_player->state().queueTrackIds, expected);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("all-tracks-batch-bar")), kTimeout);
    }

    // The speaker push keeps the rows selected while it runs and leaves
    // selection mode once the speaker has taken the tracks.
    void batchPushToTheSpeakerEndsSelectionWhenDone() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        FakeXiaoAiBridge bridge(scene.server(), FakeXiaoAiBridge::Mode::proxy);
        QList<HttpResponder> held;
        for (const QString &name : {QStringLiteral("queue"), QStringLiteral("play")}) {
            QVERIFY(scene.server().removeRoute("POST", bridge.path(name)));
            scene.server().routeDeferred("POST", bridge.path(name),
                                         [&held](const RecordedRequest &, HttpResponder responder) { held.append(responder); });
        }
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        const QList<Track> window = controller->allTracks()->tracks();
        longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(0).id));
        QTRY_VERIFY_WITH_TIMEOUT(controller->selectionMode(), kTimeout);
        click(scene, shown(scene, QStringLiteral("track-card-") + window.at(1).id));
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectedCount(), 2, kTimeout);
        scene.settle();

        click(scene, shown(scene, QStringLiteral("all_tracks_push_xiaoai")));
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), kTimeout);
        scene.settle(300);
        QVERIFY(controller->selectionMode());
        QCOMPARE(controller->selectedCount(), 2);
        QVERIFY(shown(scene, QStringLiteral("all-tracks-batch-bar")));
        QVERIFY(shown(scene, QStringLiteral("track_select_") + window.at(1).id));

        for (HttpResponder &responder : held) responder.reply(HttpResponse::json(QJsonObject{{"ok", true}}));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->selectionMode(), kTimeout);
        QCOMPARE(controller->selectedCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("all-tracks-batch-bar")), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("track-action-message")),
                                  QStringLiteral("Sent 2 tracks to the XiaoAi speaker's queue"), kTimeout);
    }

    // Favourites are added one request after another in the page's order,
    // whatever order the rows were selected in.
    void batchFavouritesRunInSortOrder() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        controller->setSort(QStringLiteral("artist"), QStringLiteral("descending"));
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() == 100 && !controller->allLoadingMore(), kTimeout);
        scene.settle();
        const QList<Track> window = controller->allTracks()->tracks();
        const QList<int> picks{40, 3, 77, 12, 58};
        controller->enterSelection(window.at(picks.first()).id);
        for (int i = 1; i < picks.size(); ++i) controller->toggleSelection(window.at(picks[i]).id);
        QSet<QString> chosen;
        for (int i : picks) chosen << window.at(i).id;
        // The page's order: the shown list sorted (stable), then the selected.
        QStringList expected;
        for (const Track &t : sortTracks(window, TrackSortField::artist, TrackSortDirection::descending))
            if (chosen.contains(t.id)) expected << t.id;
        click(scene, shown(scene, QStringLiteral("selected_tracks_add_favorite")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), QStringLiteral("Completed: 5/5"), kTimeout);
        // The favourites reach the server through the collections outbox, in
        // the order they were made.
        const auto sent = [&] {
            QStringList ids;
            for (const RecordedRequest &r : scene.server().requests())
                if (r.method == "PUT" && r.path.startsWith(QStringLiteral("/api/v1/me/favorites/")))
                    ids << r.path.section(QLatin1Char('/'), -1);
            return ids;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sent(), expected, kTimeout);
        QVERIFY(!controller->selectionMode());
    }
};

MORAVINE_TEST_MAIN(AllTracksBatchTest)
#include "tst_all_tracks_list_batch.moc"

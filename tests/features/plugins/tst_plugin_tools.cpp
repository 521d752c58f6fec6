// The plug-in centre's server tools against the fake server: the summary
// of its three sources (one failing: the others still count, the first
// failure kept; reloaded only when 15 s old on a clock of the test's), music
// download (sources, hits with their payload as text, a job queued and
// listed, cancelled and removed by an encoded id), duplicates (strict
// reading, hiding), and the encrypted-file cleaner (which tracks are safe
// to remove, the prune outcome, the library filter). Failures stay the HTTP
// client's own.

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "features/lyrics/data/lyrics_plugin_api.h"
#include "features/playlist_import/data/playlist_import_api.h"
#include "features/plugins/application/plugin_center_summary.h"
#include "features/plugins/data/library_cleanup_api.h"
#include "features/plugins/data/music_download_api.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_plugin_tool_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// JSON written with single quotes.
QJsonObject object(const char *json) {
    // The swap hits every single quote, so a text here cannot hold an apostrophe. Text that does
    // not parse, or whose top level is an array, comes back as an empty object without an error,
    // so a typing slip looks like {} to the test.
    QByteArray text(json);
    text.replace('\'', '"');
    return QJsonDocument::fromJson(text).object();
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so routes
// replaced or lists filled in one run do not reach the next. The private slots are found by name
// through the meta-object; a slot ending in _data fills the table for its namesake.
class PluginToolsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // Shared with the route handlers: a test fills its lists before a call and reads afterwards
    // what the handlers noted, such as the hidden ids.
    std::shared_ptr<FakePluginToolsBackend> _tools;
    std::shared_ptr<HttpClient> _client;

private slots:
    // The labels checked here are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // The server must listen before its base address is read, as the client is built from that
    // address. A failed QVERIFY here leaves init() early, and Qt Test then skips the test
    // function, so no test meets a null client.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _tools = registerPluginToolRoutes(*_server);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
    }

    // Taken down in the reverse order of init(), the client before the server it talks to. The API
    // objects are locals of the tests and are gone by now.
    void cleanup() {
        _client.reset();
        _tools.reset();
        _server.reset();
    }

    // ---- the summary ------------------------------------------------------------------

    void summaryWithOneFailingSource() {
        // The routes have to stand before the controller is built further down, because it starts
        // its first load by itself.
        _server->route("GET", QStringLiteral("/api/v1/download/providers"), HttpResponse::error(502, QStringLiteral("down")));
        _server->route("GET", QStringLiteral("/api/v1/playlist-import/providers"),
                       HttpResponse::json(object("{'plugins':[{'id':'a','display_name':'A'},{'id':'b','kind':'B'}]}")));
        // Two sources, one of them healthy: the total below is 2 and the healthy count 1, so
        // "unknown" counts as a source but not as a healthy one.
        _server->route("GET", QStringLiteral("/api/v1/admin/lyrics/providers"),
                       HttpResponse::json(object("{'providers':[{'display_name':'L1','health_status':'healthy'},"
                                                 "{'display_name':'L2','health_status':'unknown'}]}")));
        auto downloads = std::make_shared<MusicDownloadApi>(_client);
        auto imports = std::make_shared<PlaylistImportApi>(_client);
        auto lyrics = std::make_shared<LyricsPluginApi>(_client);
        PluginCenterSources sources;
        // A lambda's captures live in the lambda, not in the coroutine's frame. The request is
        // therefore started before the first suspension and its task kept in a local, so nothing
        // captured is read after resuming. A failure leaves through co_await and reaches the
        // controller as this source's error.
        sources.downloadProviders = [downloads]() -> QCoro::Task<int> {
            auto list = downloads->providers();
            co_return int((co_await std::move(list)).size());
        };
        sources.playlistImportProviders = [imports]() -> QCoro::Task<int> {
            auto list = imports->providers();
            co_return int((co_await std::move(list)).size());
        };
        // Hands over the providers themselves rather than a number, since the summary also has to
        // count the healthy ones.
        sources.lyricsProviders = [lyrics]() { return lyrics->providers(); };
        QDateTime now(QDate(2026, 5, 1), QTime(12, 0));
        // The clock reads the local by reference, so moving it moves the controller's time. It is
        // declared before the controller and so outlives it.
        PluginCenterSummaryController summary(sources, [&now] { return now; });
        // Nothing asked for a load, so waiting here shows that the constructor began one. The
        // lines below dereference the optional and rely on this wait.
        QTRY_VERIFY(summary.summary().has_value());
        // A source that failed counts as 0, which by itself looks like an empty one; the error
        // checked below tells the two apart.
        QCOMPARE(summary.summary()->downloadProviderCount, 0);
        QCOMPARE(summary.summary()->playlistImportProviderCount, 2);
        QCOMPARE(summary.summary()->lyricsProviderCount, 2);
        QCOMPARE(summary.summary()->healthyLyricsProviderCount, 1);
        QVERIFY(summary.summary()->error);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/download/providers")), 1);

        // Younger than 15 s: nothing is asked; 15 s: all three again.
        now = now.addSecs(14);
        // The kept error does not make the summary stale any sooner: at 14 s the failed source is
        // not retried either, and the call answers false for "nothing loaded".
        QVERIFY(!awaitTask(summary.refreshIfStale()));
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/admin/lyrics/providers")), 1);
        // 14 + 1 gives exactly 15 s, so the limit itself already counts as stale.
        now = now.addSecs(1);
        // A later route for the same method and path takes the place of the earlier one, so the
        // 502 is gone from here on.
        _server->route("GET", QStringLiteral("/api/v1/download/providers"),
                       HttpResponse::json(object("{'providers':[{'id':'p'}]}")));
        QVERIFY(awaitTask(summary.refreshIfStale()));
        QCOMPARE(summary.summary()->downloadProviderCount, 1);
        // The error belongs to one load: a reload in which all three sources answer clears it.
        QVERIFY(!summary.summary()->error);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/admin/lyrics/providers")), 2);
    }

    // ---- music download ------------------------------------------------------------

    void downloadRecords() {
        // The shown name falls back from display_name to kind, and then to empty text. The id is
        // not used as a name, unlike a quality's label, which does fall back to its id.
        QCOMPARE(MusicDownloadProvider::fromJson(object("{'id':'a','kind':'solara'}")).displayName, QStringLiteral("solara"));
        QCOMPARE(MusicDownloadProvider::fromJson(object("{'id':'a'}")).displayName, QString());
        QCOMPARE(MusicDownloadQuality::fromJson(object("{'id':'flac'}")).label, QStringLiteral("flac"));
        // Payload values of any of these kinds become text: 12 is "12", true is "true", and null
        // is the word "null" rather than a missing key. In the qualities the bare 1 is passed over
        // and the object kept, which leaves one.
        const MusicDownloadTrack hit = MusicDownloadTrack::fromJson(
            object("{'id':'h','title':'T','payload':{'provider_plugin_id':12,'x':null,'ok':true},'qualities':[1,{'id':'320'}]}"));
        QCOMPARE(hit.payload.value("provider_plugin_id"), QStringLiteral("12"));
        QCOMPARE(hit.payload.value("x"), QStringLiteral("null"));
        QCOMPARE(hit.payload.value("ok"), QStringLiteral("true"));
        QCOMPARE(hit.qualities.size(), 1);
        const MusicDownloadJob job = MusicDownloadJob::fromJson(
            object("{'id':'j1','status':'downloading','track':{'title':'A'},'title':'B','progress_bytes':512.9}"));
        // The title inside "track" wins over the outer one; the outer "B" is used further down,
        // where there is no track. Byte counts are cut, not rounded (512.9 gives 512), and a
        // missing total is 0.
        QCOMPARE(job.title, QStringLiteral("A"));
        QCOMPARE(job.progressBytes, 512);
        QCOMPARE(job.totalBytes, 0);
        QVERIFY(job.isRunning());
        QCOMPARE(MusicDownloadJob::fromJson(object("{'title':'B','status':'done'}")).title, QStringLiteral("B"));
        QVERIFY(!MusicDownloadJob::fromJson(object("{'status':'done'}")).isRunning());
        // A missing key gets a default, but a key of the wrong type throws. The text '5' is not
        // turned into a number.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, MusicDownloadTrack::fromJson(object("{'title':3}")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, MusicDownloadJob::fromJson(object("{'progress_bytes':'5'}")));
    }

    void jobQueuedAndListed() {
        MusicDownloadApi api(_client);
        // The 7 is no object and is skipped without failing the list, so one provider is left of
        // two entries.
        _tools->providers = QJsonArray{QJsonObject{{"id", "p1"}, {"display_name", "Source"}}, 7};
        QCOMPARE(awaitTask(api.providers()).size(), 1);
        _tools->hits = QJsonArray{QJsonObject{{"id", "h1"}, {"title", "Song"}, {"artist", "A"},
                                              {"payload", QJsonObject{{"provider_plugin_id", 12}}},
                                              {"qualities", QJsonArray{QJsonObject{{"id", "flac"}, {"label", "FLAC"}}}}},
                                  QJsonObject{{"id", "h2"}, {"title", "Other"}}};
        const QList<MusicDownloadTrack> hits = awaitTask(api.search(QStringLiteral("song"), QStringLiteral("p1")));
        QCOMPARE(hits.size(), 2);
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/download/search?q=song&provider=p1"));
        // Without a provider the parameter is left out of the query altogether, and the blank goes
        // out as %20, not as a plus sign.
        awaitTask(api.search(QStringLiteral("a b")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/download/search?q=a%20b"));

        // The hit as read from the search is sent back whole as "track". Its plugin id comes from
        // the payload, where the number 12 had already become text, so the server gets "12".
        awaitTask(api.enqueue(hits.at(0), hits.at(0).qualities.first()));
        const QJsonObject sent = _server->lastRequest().jsonObject();
        QCOMPARE(sent.value("plugin_id").toString(), QStringLiteral("12"));
        QCOMPARE(sent.value("quality").toString(), QStringLiteral("flac"));
        QCOMPARE(sent.value("track").toObject().value("qualities").toArray().first().toObject().value("label").toString(),
                 QStringLiteral("FLAC"));
        // The members go out in their order (not sorted).
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"plugin_id":"12","track":{"id":"h1","title":"Song","artist":"A","album":"","cover_url":"",)"
                            R"("source":"","payload":{"provider_plugin_id":"12"},"qualities":[{"id":"flac","label":"FLAC"}]},)"
                            R"("quality":"flac"})"));
        // The second hit has no payload. The key is still sent, with null as its value: a missing
        // key would read as undefined, and isNull() would be false.
        awaitTask(api.enqueue(hits.at(1), MusicDownloadQuality{QStringLiteral("128"), QStringLiteral("128")}));
        QVERIFY(_server->lastRequest().jsonObject().value("plugin_id").isNull());

        // Both jobs queued above are listed in the order they were queued, so first() is "Song"
        // and last() is "Other".
        QList<MusicDownloadJob> jobs = awaitTask(api.jobs());
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.first().title, QStringLiteral("Song"));
        QCOMPARE(jobs.first().status, QStringLiteral("queued"));
        // Ids with a blank (or a slash) stay one path segment.
        awaitTask(api.cancel(jobs.first().id));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/download/jobs/job%201/cancel"));
        // The cancelled job stays in the list and the removed one leaves it, so the one job left
        // is the first, now marked cancelled.
        awaitTask(api.remove(jobs.last().id));
        jobs = awaitTask(api.jobs());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().status, QStringLiteral("cancelled"));
        // A refused call is the HTTP client's own failure.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, awaitTask(api.remove(QStringLiteral("nope"))));
        // An array where an object is expected is a reading error, not a failed call, hence the
        // other exception type than above.
        _server->route("GET", QStringLiteral("/api/v1/download/jobs"), HttpResponse::json(QJsonArray{}));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, awaitTask(api.jobs()));
    }

    // ---- duplicates ------------------------------------------------------------------

    void duplicates() {
        const DuplicateScanResult empty = DuplicateScanResult::fromJson(object("{'groups':[]}"));
        QCOMPARE(empty.strategy, QString());
        QCOMPARE(empty.totalGroups, 0);
        const DuplicateGroup bare = DuplicateGroup::fromJson(object("{'title':'T'}"));
        QCOMPARE(bare.keepTrack.title, QStringLiteral("Untitled track"));
        // Stricter than the download lists: a total that is not whole, a group that is no object
        // and a keep_track of the wrong type each fail the reading instead of being skipped.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, DuplicateScanResult::fromJson(object("{'total_groups':2.5}")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, DuplicateScanResult::fromJson(object("{'groups':[1]}")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, DuplicateGroup::fromJson(object("{'keep_track':[]}")));

        _tools->duplicateGroups = {object("{'title':'Song','artist':'A','keep_track':{'id':'1','title':'Song'},"
                                          "'duplicate_tracks':[{'id':'2','title':'Song'},{'id':'3','title':'Song'}]}")};
        DeduplicationApi api(_client);
        const DuplicateScanResult result = awaitTask(api.scanDuplicates(QStringLiteral("max_bitrate")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/duplicates?strategy=max_bitrate"));
        QCOMPARE(result.strategy, QStringLiteral("max_bitrate"));
        // The track to keep is not counted: of the three tracks in this group, two are duplicates.
        QCOMPARE(result.totalDuplicateTracks, 2);
        QCOMPARE(result.groups.first().keepTrack.id, QStringLiteral("1"));
        QCOMPARE(result.groups.first().duplicateTracks.last().id, QStringLiteral("3"));
        // The ids go out in the order given, not sorted, and the result is the number the server
        // reports.
        QCOMPARE(awaitTask(api.batchHideDuplicates({QStringLiteral("3"), QStringLiteral("2")})), 2);
        QCOMPARE(_server->lastRequest().jsonObject(), object("{'track_ids':['3','2']}"));
        QCOMPARE(_tools->hidden, (QStringList{"3", "2"}));
    }

    // The bodies are raw bytes because the spelling of the number is what is tested. In the
    // refused rows the groups column is not read.
    void wholeNumbersAsWritten_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<qint64>("groups");
        QTest::newRow("integer") << QByteArray(R"({"total_groups": 2, "groups": []})") << false << qint64(2);
        QTest::newRow("written 2.0") << QByteArray(R"({"total_groups": 2.0, "groups": []})") << true << qint64(0);
        QTest::newRow("written with an exponent") << QByteArray(R"({"total_groups":2e0})") << true << qint64(0);
        // Fractions elsewhere in the reply do no harm; the check concerns the total alone.
        QTest::newRow("other key has a fraction")
            << QByteArray(R"({"strategy":"x","total_groups":3,"score":1.5})") << false << qint64(3);
        // A plain search of the text for the key would trip here: it also stands, with 2.0, inside
        // a string with escaped quotes and inside a nested group. The one at the top level is 4,
        // and that one counts.
        QTest::newRow("fraction inside a string or a group")
            << QByteArray("{\"strategy\":\"\\\"total_groups\\\": 2.0\",\"groups\":[{\"total_groups\":2.0}],\"total_groups\":4}")
            << false << qint64(4);
    }
    void wholeNumbersAsWritten() {
        // Qt reads 2.0 as the integer 2: the reply's text tells them apart.
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QFETCH(qint64, groups);
        _server->route("GET", QStringLiteral("/api/v1/tracks/duplicates"), HttpResponse::bytes(body, "application/json"));
        DeduplicationApi api(_client);
        if (refused) {
            // The macro passes without leaving the function, so the return is needed: the call
            // below would throw for this row.
            QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, awaitTask(api.scanDuplicates(QStringLiteral("max_size"))));
            return;
        }
        QCOMPARE(awaitTask(api.scanDuplicates(QStringLiteral("max_size"))).totalGroups, groups);
    }

    void hideCount_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<qint64>("count");
        QTest::newRow("hidden_count") << "{'hidden_count':3}" << qint64(3);
        // With both keys present "count" wins: 2, not 3. With neither, the result is 0.
        QTest::newRow("count first") << "{'count':2,'hidden_count':3}" << qint64(2);
        QTest::newRow("nothing") << "{}" << qint64(0);
    }
    // The spelling rule for the duplicate totals holds for this count too: 2.0 is refused although
    // its value is whole.
    void hideCountWrittenWithAFraction() {
        _server->route("POST", QStringLiteral("/api/v1/tracks/duplicates/hide"),
                       HttpResponse::bytes(R"({"count": 2.0})", "application/json"));
        DeduplicationApi api(_client);
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, awaitTask(api.batchHideDuplicates({QStringLiteral("1")})));
    }
    void hideCount() {
        QFETCH(QString, reply);
        QFETCH(qint64, count);
        _server->route("POST", QStringLiteral("/api/v1/tracks/duplicates/hide"), HttpResponse::json(object(reply.toUtf8().constData())));
        DeduplicationApi api(_client);
        // An empty list is still sent, as an empty array, and the count is taken from the reply:
        // no ids go out, yet the first row gives 3.
        QCOMPARE(awaitTask(api.batchHideDuplicates({})), count);
        QCOMPARE(_server->lastRequest().jsonObject(), object("{'track_ids':[]}"));
    }

    // ---- encrypted files ---------------------------------------------------------------

    void safelyDeletable_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("drm");
        QTest::addColumn<bool>("deletable");
        // The format is compared without outer blanks and without regard to case. A known format
        // may go when it is untested or proved broken; a probe that found it playable, or could
        // not decide, keeps it.
        QTest::newRow("known format, untested") << " QQ_mflac " << "" << true << true;
        QTest::newRow("known format, broken") << "kugou_kgm" << "broken" << true << true;
        QTest::newRow("known format, plays") << "netease_ncm" << "decodable" << true << false;
        QTest::newRow("known format, undecided") << "kuwo_kwm" << "unknown" << true << false;
        // For a damaged file the rule turns round: with no probe it stays, and it takes a "broken"
        // result to release it. Formats that are missing or not known stay as well.
        QTest::newRow("damaged, untested") << "corrupted_unknown" << "" << false << false;
        QTest::newRow("damaged, broken") << "corrupted_unknown" << "broken" << false << true;
        QTest::newRow("only reported") << "" << "" << false << false;
        QTest::newRow("another container") << "mp4_renamed" << "" << false << false;
    }
    void safelyDeletable() {
        QFETCH(QString, format);
        QFETCH(QString, probe);
        QJsonObject json{{"id", 5}, {"detected_format", format}};
        // An empty column stands for a track that was not probed, so the key is left out instead
        // of being sent as empty text.
        if (!probe.isEmpty()) json.insert("probe_verified", probe);
        const EncryptedTrack track = EncryptedTrack::fromJson(json);
        QCOMPARE(track.id, QStringLiteral("5"));
        QTEST(track.isDrmCertain(), "drm");
        QTEST(track.safelyDeletable(), "deletable");
    }

    void cleaner() {
        // 1.9e3 is the whole number 1900 and is accepted; null reads like a missing size. The
        // failure 'x' is no object and is dropped, while a total as text or tracks as an object
        // throw.
        QCOMPARE(EncryptedTrack::fromJson(object("{'size_bytes':1.9e3}")).sizeBytes, 1900);
        QCOMPARE(EncryptedTrack::fromJson(object("{'size_bytes':null}")).sizeBytes, 0);
        QVERIFY(EncryptedTrackPruneResult::fromJson(object("{'failures':['x']}")).failures.isEmpty());
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, EncryptedTrackScanResult::fromJson(object("{'total_count':'3'}")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, EncryptedTrackScanResult::fromJson(object("{'tracks':{}}")));

        // One track for each outcome of the prune below: "a" has a known format and no probe, "b"
        // is playable, and "c" was probed without a verdict.
        _tools->encrypted = {object("{'id':'a','detected_format':'qq_mflac','size_bytes':100}"),
                             object("{'id':'b','detected_format':'netease_ncm','probe_verified':'decodable'}"),
                             object("{'id':'c','reported_count':3,'probe_verified':'unknown'}")};
        EncryptedCleanerApi api(_client);
        // The filter is trimmed first. Blanks alone mean no filter, so no parameter is sent; " lib
        // 1 " becomes "lib 1", and its inner blank is encoded.
        awaitTask(api.scanEncryptedTracks(QStringLiteral("  ")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/encrypted"));
        const EncryptedTrackScanResult scan = awaitTask(api.scanEncryptedTracks(QStringLiteral(" lib 1 ")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/encrypted?library_id=lib%201"));
        QCOMPARE(scan.totalCount, 3);
        QCOMPARE(scan.tracks.at(2).reportedCount, 3);

        const EncryptedTrackPruneResult pruned =
            awaitTask(api.pruneEncryptedTracks({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true));
        QCOMPARE(_server->lastRequest().jsonObject(), object("{'track_ids':['a','b','c'],'delete_physical_files':true}"));
        // All three ids were sent, but they come back in three separate lists: "a" removed, "b"
        // skipped, "c" unconfirmed. One file was deleted, as many as tracks were removed. A caller
        // must not take the sent ids for the removed ones.
        QCOMPARE(pruned.prunedIds, QStringList{"a"});
        QCOMPARE(pruned.skippedIds, QStringList{"b"});
        QCOMPARE(pruned.unconfirmedIds, QStringList{"c"});
        QCOMPARE(pruned.deletedFilesCount, 1);
        QVERIFY(pruned.failures.isEmpty());
        // Replaces the route for the rest of this test, so it has to come after the successful
        // prune.
        _server->route("POST", QStringLiteral("/api/v1/tracks/encrypted/prune"), HttpResponse::error(500, QStringLiteral("boom")));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, awaitTask(api.pruneEncryptedTracks({QStringLiteral("a")}, false)));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated meta-object code is included below.
// Without it the program would not link.
MORAVINE_TEST_MAIN(PluginToolsTest)
#include "tst_plugin_tools.moc"

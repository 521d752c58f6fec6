// The listener's place in an audiobook on the fake server: which position
// reports are saved, which save counts as the last one (only one the
// server took), which remote progress is older than it, and the place of
// the last book that restore opens.

#include "features/audiobooks/application/audiobook_progress_keeper.h"

#include "core/network/http_client.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

// Exercises the keeper end to end: its saves and restores travel through a real HTTP client to a
// fake server inside the test process. init builds a new server, book backend and API object
// before each test, and the checks look at both ends, at what the keeper answers and at what
// _books stored or _server counted. The bucket test needs no server at all. The save test gives
// the keeper a clock that reads _now, so its comparisons with remote times do not depend on when
// the test runs.
class AudiobookProgressKeeperTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<AudiobookApi> _api;
    std::chrono::system_clock::time_point _now;

    int saves() const { return int(_server->requestsTo("PUT", "/api/v1/me/books/ab-two/progress").size()); }

    std::optional<AudiobookOpenTarget> lastPlace(std::function<bool()> stillWanted = [] { return true; }) {
        auto finding = AudiobookProgressKeeper::lastPlace(_api, std::move(stillWanted));
        return awaitTask(std::move(finding));
    }

private slots:
    void init() {
        _server = std::make_unique<test::FakeMoravineServer>();
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server, std::make_shared<test::FakeAudiobookBackend>());
        // Each book gets tracks of 60000 ms, one for ab-one and three for ab-two. The tests rely
        // on the ids ab-two-t1 to ab-two-t3, numbered from 1, while chapter indexes count from 0,
        // so ab-two-t3 is chapter 2.
        _books->addBook("ab-one", "一", 1, 60000);
        _books->addBook("ab-two", "二", 3, 60000);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
        _now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225600000));  // 2026-01-01
    }

    void cleanup() {
        _api.reset();
        _server.reset();
    }

    void onePositionReportOfEachFiveSecondsIsSaved() {
        AudiobookProgressKeeper keeper;
        // With five-second buckets 12000 lies in 10000 to 14999, so 14999 is still the saved
        // bucket and 15000 opens the next one.
        keeper.placedAt(12000);  // a restored place counts as saved
        QVERIFY(!keeper.entersNewBucket(14999));
        QVERIFY(keeper.entersNewBucket(15000));
        QVERIFY(!keeper.entersNewBucket(19999));
        // Any change of bucket counts, not only a move forward: 4000 is in the first bucket. A
        // position of -300 must then land there too; rounding down would give it a bucket of its
        // own and one save too many.
        QVERIFY(keeper.entersNewBucket(4000));  // back
        QVERIFY(!keeper.entersNewBucket(-300));  // before the start: the first bucket
        keeper.placedAt(std::nullopt);  // a new stream: its first report is saved
        QVERIFY(keeper.entersNewBucket(4000));
        keeper.forget();
        QVERIFY(keeper.entersNewBucket(4000));
    }

    void onlyASaveTheServerTookCounts_data() {
        QTest::addColumn<int>("status");  // 0: the connection drops; -1: no server
        QTest::addColumn<bool>("counts");
        QTest::newRow("taken") << 200 << true;
        QTest::newRow("refused") << 500 << false;
        QTest::newRow("dropped") << 0 << false;
        QTest::newRow("signed out") << -1 << false;
    }
    void onlyASaveTheServerTookCounts() {
        QFETCH(int, status);
        QFETCH(bool, counts);
        // The other two statuses need no route of their own: 200 is answered by the registered
        // audiobook routes, and -1 passes a null API, so no request leaves the keeper.
        if (status == 0 || status == 500)
            _server->route("PUT", "/api/v1/me/books/:id/progress", [status](const test::RecordedRequest &) {
                return status ? test::HttpResponse::error(status, "refused") : test::HttpResponse::drop();
            });
        AudiobookProgressKeeper keeper([this] { return _now; });
        auto saving = keeper.save(status < 0 ? nullptr : _api, {"ab-two", "ab-two-t2", 42000, 60000});
        awaitTask(std::move(saving));
        // A refused or dropped save has still reached the server and is counted. Only the row
        // without an API must show no request.
        QCOMPARE(saves() > 0, status >= 0);
        if (status == 200) {
            const QJsonObject stored = _books->progress.value("ab-two");
            QCOMPARE(stored.value("current_track_id").toString(), QString("ab-two-t2"));
            QCOMPARE(qint64(stored.value("position_ms").toDouble()), 42000);
        }
        QCOMPARE(keeper.lastSavedAt().has_value(), counts);
        // One minute before and one minute after _now, the time the keeper gives a save that
        // counts. The earlier one is older only if there is a save to compare with, which is why
        // the expected value is the row's counts.
        const QDateTime before = QDateTime(QDate(2025, 12, 31), QTime(23, 59), Qt::UTC);
        const QDateTime after = QDateTime(QDate(2026, 1, 1), QTime(0, 1), Qt::UTC);
        QCOMPARE(keeper.isOlderThanLastSave(before), counts);
        QVERIFY(!keeper.isOlderThanLastSave(after));
        QVERIFY(!keeper.isOlderThanLastSave(std::nullopt));
        keeper.forget();
        QVERIFY(!keeper.isOlderThanLastSave(before));
    }

    void theLastPlaceListenedTo_data() {
        QTest::addColumn<QString>("track");  // empty: no progress
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("chapter");  // -1: none
        QTest::addColumn<qint64>("placed");
        QTest::newRow("in a chapter") << "ab-two-t2" << qint64(30000) << 1 << qint64(30000);
        // 90000 lies beyond the 60000 ms chapter, so the place is pulled back to 250 ms before its
        // end, 59750.
        QTest::newRow("past the chapter's end") << "ab-two-t3" << qint64(90000) << 2 << qint64(59750);
        QTest::newRow("a track of no chapter") << "elsewhere" << qint64(1000) << -1 << qint64(0);
        QTest::newRow("no progress") << "" << qint64(0) << -1 << qint64(0);
    }
    void theLastPlaceListenedTo() {
        QFETCH(QString, track);
        QFETCH(qint64, position);
        QFETCH(int, chapter);
        QFETCH(qint64, placed);
        if (!track.isEmpty())
            _books->progress.insert("ab-two", QJsonObject{{"current_track_id", track},
                                                          {"position_ms", position},
                                                          {"duration_ms", 60000},
                                                          {"updated_at", "2026-01-01T00:00:00Z"}});
        const std::optional<AudiobookOpenTarget> place = lastPlace();
        QCOMPARE(place.has_value(), chapter >= 0);
        if (!place) return;
        QCOMPARE(place->detail.book.id, QString("ab-two"));
        QCOMPARE(place->chapterIndex, chapter);
        QCOMPARE(place->absolutePositionMs, std::optional<qint64>(placed));
    }

    void aRestoreNoLongerWantedStopsAfterItsFirstAnswer() {
        // No duration and no update time are stored here; the track and the position alone are
        // enough for a restore.
        _books->progress.insert("ab-one", QJsonObject{{"current_track_id", "ab-one-t1"}, {"position_ms", 1000}});
        QVERIFY(lastPlace());
        // The first restore fetched the book's detail once. The unwanted one must leave that
        // number as it is, which shows that it gave up before asking for the detail.
        const int fetched = _server->requestCount("/api/v1/books/ab-one");
        QCOMPARE(fetched, 1);
        QVERIFY(!lastPlace([] { return false; }));
        QCOMPARE(_server->requestCount("/api/v1/books/ab-one"), fetched);
        auto withoutServer = AudiobookProgressKeeper::lastPlace(nullptr, [] { return true; });
        QVERIFY(!awaitTask(std::move(withoutServer)));
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookProgressKeeperTest)
#include "tst_audiobook_progress_keeper.moc"

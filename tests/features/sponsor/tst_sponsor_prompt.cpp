// The support prompt: the 30-day rule on a fake clock, the stored state over
// a real preference store, the usage baseline from the fake music server,
// the statistics event to a local HTTPS service, and the prompt's steps
// (record the showing, store the answer, send one accepted event).

#include "features/sponsor/application/sponsor_prompt.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_sponsor_routes.h"
#include "support/fake_update_service.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Every time in these cases is counted from this fixed instant, so limits can be hit to the
// second. It is in UTC, which makes addDays(30) exactly 30 times 24 hours and lets the stored text
// be compared with a literal ending in Z.
const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());

// The product is worked out in double and cast afterwards: 30 days are 2,592,000,000 ms, more than
// a 32-bit int holds. Fractions of a day work too, 0.5 giving 43,200,000 ms.
QDateTime daysAgo(double days) { return kNow.addMSecs(-qint64(days * 24 * 3600 * 1000)); }

// A data column holds a plain QDateTime, so the tables mark a missing time with an invalid one and
// this turns it into the empty optional that the rule expects.
std::optional<QDateTime> optionalTime(const QDateTime &time) {
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// A store whose clock the test moves.
struct StoreFixture {
    // Declared first, so the directory exists before the preference file's path is built from it,
    // and is removed after the two stores that use it are gone.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<PreferenceStore>(dir.path() + QStringLiteral("/preferences.json"));
    QDateTime now = kNow;
    // The clock captures this and reads now at each call, so assigning f.now moves the store's
    // time at once. The fixture has to stay at one address while the store lives.
    std::shared_ptr<StoredSponsorStateStore> store =
        std::make_shared<StoredSponsorStateStore>(preferences, [this] { return now; });
};

// Stands in for the dialog. The choice is taken by value and so lives in the coroutine's own
// frame. The lambdas that call it are ordinary functions without captures, so nothing is left
// pointing at them.
QCoro::Task<std::optional<SponsorDialogChoice>> answer(std::optional<SponsorDialogChoice> choice) { co_return choice; }

}  // namespace

class TestSponsorPrompt : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(_service.start());
        _service.trustInThisProcess();
        // The handler reads _eventStatus when a request arrives, not when the route is registered.
        // A case can therefore change the answer, even between two prompts, without touching the
        // route.
        _service.route(QStringLiteral("/api/sponsor/event"), [this](const FakeUpdateService::Request &) {
            return FakeUpdateService::json("{}", _eventStatus);
        });
        QVERIFY(_server.listen());
    }

    // Qt Test runs this before each case and each data row, so a 503 or 500 left behind by one
    // case doesn't turn into the answer for the next.
    void init() { _eventStatus = 200; }

    // ---- the rule --------------------------------------------------------------

    void thirtyDayRule_data() {
        QTest::addColumn<QDateTime>("firstLaunch");
        QTest::addColumn<QDateTime>("baselineStart");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QDateTime>("lastShown");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("expected");
        // Default-constructed and therefore invalid: the mark for "no such time" that
        // optionalTime() recognises.
        const QDateTime none;
        QTest::newRow("new installation") << kNow << none << "" << none << false << false;
        // The limit is inclusive, and the next row shows that it is measured in elapsed time, not
        // in calendar dates: 29 days, 23:59:59 is still too early.
        QTest::newRow("exactly 30 days") << daysAgo(30) << none << "" << none << false << true;
        QTest::newRow("a second short of 30 days") << daysAgo(30).addSecs(1) << none << "" << none << false << false;
        // The earlier of the two starts counts. Used here for one day, but known to the server for
        // 40, so the prompt is due.
        QTest::newRow("baseline moves the start earlier") << daysAgo(1) << daysAgo(40) << "" << none << false << true;
        QTest::newRow("later baseline does not") << daysAgo(10) << daysAgo(5) << "" << none << false << false;
        // An unknown start means not yet, rather than long ago.
        QTest::newRow("no start at all") << none << none << "" << none << false << false;
        QTest::newRow("baseline alone") << none << daysAgo(31) << "" << none << false << true;
        // A claim is final: 400 days of use don't bring the prompt back.
        QTest::newRow("claimed") << daysAgo(400) << none << "claimed" << none << false << false;
        // Unlike a claim, a dismissal runs out. The 30 days are then counted from the last
        // showing, again with the limit included: 29 days are too few, 30 are enough.
        QTest::newRow("dismissed 29 days ago") << daysAgo(400) << none << "dismissed" << daysAgo(29) << false << false;
        QTest::newRow("dismissed 30 days ago") << daysAgo(400) << none << "dismissed" << daysAgo(30) << false << true;
        // The last showing holds the prompt back by itself, although the 400 days of use are long
        // past the limit.
        QTest::newRow("shown yesterday") << daysAgo(400) << none << "" << daysAgo(1) << false << false;
        QTest::newRow("muted") << daysAgo(400) << none << "" << none << true << false;
    }
    void thirtyDayRule() {
        QFETCH(QDateTime, firstLaunch);
        QFETCH(QDateTime, baselineStart);
        QFETCH(QString, decision);
        QFETCH(QDateTime, lastShown);
        QFETCH(bool, muted);
        QFETCH(bool, expected);
        SponsorState state;
        state.firstLaunchAt = optionalTime(firstLaunch);
        state.decision = sponsorDecisionFromName(decision);
        state.lastShownAt = optionalTime(lastShown);
        state.muted = muted;
        // The current time is an argument of the rule, so this table needs neither a store nor a
        // moving clock.
        QCOMPARE(shouldShowSponsorPrompt(state, optionalTime(baselineStart), kNow), expected);
    }

    void baselineEffectiveStart() {
        // Of 90 and 40 days ago the result is 40, the later time. This is the reverse of the rule
        // itself, which takes the earlier of the first launch and this result. With one time
        // present that one is used, and with none there is no start.
        QCOMPARE(SponsorBaseline({daysAgo(90), daysAgo(40)}).effectiveStart(), std::optional(daysAgo(40)));
        QCOMPARE(SponsorBaseline({std::nullopt, daysAgo(10)}).effectiveStart(), std::optional(daysAgo(10)));
        QCOMPARE(SponsorBaseline({daysAgo(3), std::nullopt}).effectiveStart(), std::optional(daysAgo(3)));
        QVERIFY(!SponsorBaseline().effectiveStart());
    }

    // ---- the stored state ------------------------------------------------------

    void firstLoadWritesStartAndRandomId() {
        StoreFixture f;
        // Loading is more than reading: on an empty store it also writes the start time and a new
        // id, which is why the preference file is looked at directly below.
        const SponsorState first = awaitTask(f.store->load());
        QCOMPARE(first.firstLaunchAt, std::optional(kNow));
        QCOMPARE(f.preferences->getString(SponsorKeys::firstLaunchAt), std::optional(QStringLiteral("2026-06-01T12:00:00.000Z")));
        // fromString() gives a null QUuid for malformed text, so this checks the form of the id as
        // well as its presence.
        QVERIFY(!QUuid::fromString(first.installId).isNull());
        QVERIFY(!first.decision && !first.lastShownAt && !first.muted && !first.reported);
        // No prompt on a new installation; 30 days later there is.
        QVERIFY(!shouldShowSponsorPrompt(first, std::nullopt, f.now));
        // If the second load wrote a new start, the elapsed time would be zero and the prompt
        // wouldn't be due. Exactly 30 days are enough only because the first start is kept.
        f.now = kNow.addDays(30);
        const SponsorState later = awaitTask(f.store->load());
        QCOMPARE(later.firstLaunchAt, first.firstLaunchAt);
        QCOMPARE(later.installId, first.installId);
        QVERIFY(shouldShowSponsorPrompt(later, std::nullopt, f.now));

        // The second fixture has its own directory and the same clock, so an id derived from the
        // time would come out equal here.
        StoreFixture other;
        QVERIFY(awaitTask(other.store->load()).installId != first.installId);
    }

    void storedTextsAreReadStrictly() {
        StoreFixture f;
        // These values go straight into the preferences, past the store, to imitate a file that
        // something else has written.
        f.preferences->set(SponsorKeys::firstLaunchAt, PreferenceValue("not a time"));
        // Names of decisions are case-sensitive: this one reads as no decision.
        f.preferences->set(SponsorKeys::decision, PreferenceValue("CLAIMED"));
        // An offset is accepted and converted: 10:00 at +02:00 is 08:00 UTC, the value compared
        // below.
        f.preferences->set(SponsorKeys::lastShownAt, PreferenceValue("2026-05-01T10:00:00+02:00"));
        const SponsorState state = awaitTask(f.store->load());
        QVERIFY(!state.firstLaunchAt);
        // The unreadable text stays in place. Replacing it with the current time would silently
        // start a new 30 days.
        QCOMPARE(f.preferences->getString(SponsorKeys::firstLaunchAt), std::optional(QStringLiteral("not a time")));
        QVERIFY(!state.decision);
        QCOMPARE(state.lastShownAt, std::optional(QDateTime(QDate(2026, 5, 1), QTime(8, 0), QTimeZone::utc())));
        // With no baseline the prompt never shows on its own.
        QVERIFY(!shouldShowSponsorPrompt(state, std::nullopt, kNow.addYears(3)));
    }

    void recordsDecisionAndShowing() {
        StoreFixture f;
        // One call writes both the decision and the time of showing, the latter from the argument.
        awaitTask(f.store->recordDecision(SponsorDecision::dismissed, kNow));
        QCOMPARE(f.preferences->getString(SponsorKeys::decision), std::optional(QStringLiteral("dismissed")));
        QCOMPARE(f.preferences->getString(SponsorKeys::lastShownAt), std::optional(QStringLiteral("2026-06-01T12:00:00.000Z")));
        // The reported mark and the mute switch are written on their own and must leave the
        // decision in place, which the load below confirms.
        awaitTask(f.store->markReported());
        awaitTask(f.store->setMuted(true));
        const SponsorState state = awaitTask(f.store->load());
        QCOMPARE(state.decision, std::optional(SponsorDecision::dismissed));
        QVERIFY(state.reported);
        QVERIFY(state.muted);
    }

    // ---- the baseline ----------------------------------------------------------

    void baselineFromServer() {
        installSponsorBaseline(_server, QStringLiteral("2026-03-03T00:00:00Z"), std::nullopt);
        // The shared pointer returned by baselineApi() is a temporary that lives to the end of
        // this full expression. awaitTask() finishes inside it, so the API object outlives its
        // coroutine.
        const auto baseline = awaitTask(baselineApi()->fetch());
        QVERIFY(baseline);
        QCOMPARE(baseline->instanceFirstSeenAt, std::optional(QDateTime(QDate(2026, 3, 3), QTime(0, 0), QTimeZone::utc())));
        QVERIFY(!baseline->userCreatedAt);
        // The server is shared by all cases, so the request of this one is the last in the list.
        QCOMPARE(_server.requestsTo(QStringLiteral("/api/v1/sponsor/baseline")).last().method, QByteArray("GET"));
    }

    void baselineAnswersWithoutOne_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("warned");
        // No row gives a baseline; they differ in whether a log entry is left. A 404 and an empty
        // 200 are ordinary answers and stay quiet, while a 500 or a body of the wrong shape is
        // logged.
        QTest::newRow("older server") << 404 << QByteArray(R"({"error":"no"})") << false;
        QTest::newRow("empty 200") << 200 << QByteArray() << false;
        QTest::newRow("server error") << 500 << QByteArray("{}") << true;
        QTest::newRow("not an object") << 200 << QByteArray("[1]") << true;
        QTest::newRow("field of another type") << 200 << QByteArray(R"({"user_created_at": 5})") << true;
    }
    void baselineAnswersWithoutOne() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, warned);
        installSponsorBaselineResponse(_server, HttpResponse::bytes(body, "application/json", status));
        // Earlier rows may have left the same entry in the log, so the growth is compared and not
        // the total: a row that warns must add exactly one.
        const int before = int(DiagLog::exportText().count(QStringLiteral("action=baseline_failed")));
        QVERIFY(!awaitTask(baselineApi()->fetch()));
        QCOMPARE(int(DiagLog::exportText().count(QStringLiteral("action=baseline_failed"))) - before, warned ? 1 : 0);
    }

    // ---- the statistics event --------------------------------------------------

    void reportSendsTheEvent() {
        SponsorReportApi api(_service.url(QStringLiteral("/api/sponsor/event")));
        QVERIFY(awaitTask(api.report(QStringLiteral("claimed"), QStringLiteral("id-1"))));
        const auto &request = _service.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        // The event carries the installation's id but no sign-in.
        QVERIFY(!request.headers.contains("authorization"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value("event").toString(), QStringLiteral("claimed"));
        QCOMPARE(body.value("install_id").toString(), QStringLiteral("id-1"));
        // Version and platform are written out here, so they have to agree with what the tested
        // build reports.
        QCOMPARE(body.value("app_version").toString(), QStringLiteral("0.3.0"));
        QCOMPARE(body.value("platform").toString(), QStringLiteral("linux"));
        // Counting the fields makes an added one fail here, so nothing further is sent without
        // this case being changed.
        QCOMPARE(body.size(), 4);
    }

    void reportAcceptedOnlyWith200_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("warned");
        // Of the success codes tried, only 200 counts as accepted; a 204 doesn't. A 400 is refused
        // quietly, whereas a 503 also leaves a log entry.
        QTest::newRow("200") << 200 << true << false;
        QTest::newRow("204") << 204 << false << false;
        QTest::newRow("400") << 400 << false << false;
        QTest::newRow("503") << 503 << false << true;
    }
    void reportAcceptedOnlyWith200() {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        QFETCH(bool, warned);
        _eventStatus = status;
        SponsorReportApi api(_service.url(QStringLiteral("/api/sponsor/event")));
        const int before = int(DiagLog::exportText().count(QStringLiteral("action=report_failed")));
        QCOMPARE(awaitTask(api.report(QStringLiteral("dismissed"), QStringLiteral("x"))), accepted);
        QCOMPARE(int(DiagLog::exportText().count(QStringLiteral("action=report_failed"))) - before, warned ? 1 : 0);
    }

    void reportRefusesPlainHttp() {
        // Same port and path as the service's own address but with the http scheme. The result is
        // false, not an exception, and the service's request list must not grow.
        SponsorReportApi api(QUrl(QStringLiteral("http://127.0.0.1:%1/api/sponsor/event").arg(_service.serverPort())));
        const qsizetype before = _service.requests().size();
        QVERIFY(!awaitTask(api.report(QStringLiteral("claimed"), QStringLiteral("x"))));
        QCOMPARE(_service.requests().size(), before);
    }

    // ---- the prompt's steps ----------------------------------------------------

    void claimedIsStoredAndReportedOnce() {
        StoreFixture f;
        auto reporter = std::make_shared<SponsorReportApi>(_service.url(QStringLiteral("/api/sponsor/event")));
        // The service keeps counting across cases, so the cases below compare with a count taken
        // beforehand.
        const int before = _service.count(QStringLiteral("/api/sponsor/event"));
        const auto decision = awaitTask(runSponsorPrompt(f.store, reporter, [] {
            // The first field is the decision, the second the mute switch.
            return answer(SponsorDialogChoice{SponsorDecision::claimed, false});
        }, [&] { return f.now; }));
        QCOMPARE(decision, std::optional(SponsorDecision::claimed));
        const SponsorState state = awaitTask(f.store->load());
        QCOMPARE(state.decision, std::optional(SponsorDecision::claimed));
        QVERIFY(state.reported);
        QCOMPARE(_service.count(QStringLiteral("/api/sponsor/event")), before + 1);
        const QJsonObject body = QJsonDocument::fromJson(_service.requests().last().body).object();
        // The id sent is the one the store holds, which ties the event to this installation.
        QCOMPARE(body.value("install_id").toString(), state.installId);

        // Reported already: a later choice is stored but not sent.
        awaitTask(runSponsorPrompt(f.store, reporter, [] {
            // No clock is passed this time, so the default applies; nothing after this compares
            // times.
            return answer(SponsorDialogChoice{SponsorDecision::dismissed, false});
        }));
        // The first run set the reported mark, and that alone stops the second event: the count
        // stays put although the decision changes from claimed to dismissed.
        QCOMPARE(_service.count(QStringLiteral("/api/sponsor/event")), before + 1);
        QCOMPARE(awaitTask(f.store->load()).decision, std::optional(SponsorDecision::dismissed));
    }

    void closedWithoutAnswerCountsAsShown() {
        StoreFixture f;
        auto reporter = std::make_shared<SponsorReportApi>(_service.url(QStringLiteral("/api/sponsor/event")));
        const int before = _service.count(QStringLiteral("/api/sponsor/event"));
        const auto decision = awaitTask(runSponsorPrompt(f.store, reporter, [] {
            return answer(SponsorDialogChoice{});
        }, [&] { return f.now; }));
        // An empty choice still counts as a showing. The time is stored, but there is no decision,
        // and without a decision there is no event.
        QVERIFY(!decision);
        const SponsorState state = awaitTask(f.store->load());
        QCOMPARE(state.lastShownAt, std::optional(kNow));
        QVERIFY(!state.decision && !state.reported);
        QCOMPARE(_service.count(QStringLiteral("/api/sponsor/event")), before);
        // The baseline supplies 400 days of use, so what holds the prompt back is the showing 29
        // days earlier.
        QVERIFY(!shouldShowSponsorPrompt(state, daysAgo(400), kNow.addDays(29)));
    }

    void refusedEventIsTriedAgainNextTime() {
        StoreFixture f;
        auto reporter = std::make_shared<SponsorReportApi>(_service.url(QStringLiteral("/api/sponsor/event")));
        // A refused event leaves the reported mark unset while the decision is stored. That
        // missing mark is what makes the next prompt send again.
        _eventStatus = 500;
        awaitTask(runSponsorPrompt(f.store, reporter, [] {
            return answer(SponsorDialogChoice{SponsorDecision::dismissed, false});
        }));
        QVERIFY(!awaitTask(f.store->load()).reported);
        _eventStatus = 200;
        // Counted after the refused attempt, so the one extra request is the retry.
        const int before = _service.count(QStringLiteral("/api/sponsor/event"));
        awaitTask(runSponsorPrompt(f.store, reporter, [] {
            return answer(SponsorDialogChoice{SponsorDecision::claimed, false});
        }));
        QCOMPARE(_service.count(QStringLiteral("/api/sponsor/event")), before + 1);
        QVERIFY(awaitTask(f.store->load()).reported);
    }

    void muteStoresTheSwitch() {
        StoreFixture f;
        auto reporter = std::make_shared<SponsorReportApi>(_service.url(QStringLiteral("/api/sponsor/event")));
        const int before = _service.count(QStringLiteral("/api/sponsor/event"));
        // Muting isn't a decision: the prompt returns none and sends nothing, yet the switch is
        // stored.
        QVERIFY(!awaitTask(runSponsorPrompt(f.store, reporter, [] { return answer(SponsorDialogChoice{std::nullopt, true}); })));
        const SponsorState state = awaitTask(f.store->load());
        QVERIFY(state.muted);
        QVERIFY(!state.decision);
        QCOMPARE(_service.count(QStringLiteral("/api/sponsor/event")), before);
        // With a baseline this old the prompt would have enough days of use; the mute switch
        // overrides that.
        QVERIFY(!shouldShowSponsorPrompt(state, daysAgo(400), kNow.addYears(1)));
    }

private:
    // Each call builds its own client for the fake server, so no client state passes from one data
    // row to the next.
    std::shared_ptr<SponsorBaselineApi> baselineApi() {
        HttpClientOptions options;
        options.baseUrl = _server.url(QString()).toString();
        return std::make_shared<SponsorBaselineApi>(std::make_shared<HttpClient>(options));
    }

    // Both servers live as long as the test object and gather the requests of all cases, hence the
    // counts by difference and the use of last().
    FakeUpdateService _service;
    FakeMoravineServer _server;
    int _eventStatus = 200;
};

// The class with Q_OBJECT is defined in this .cpp, so its moc file has to be included here, after
// the class.
MORAVINE_TEST_CORE_MAIN(TestSponsorPrompt)
#include "tst_sponsor_prompt.moc"

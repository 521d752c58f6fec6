// The yearly listening report: lenient reading of the reply (counters under
// their keys, the two duration paths, strict dates, ranking rows), the
// duration text, the heatmap cells and the metric columns, the API's year
// check and failures, and the /report page in the signed-in shell (kept as
// screenshots) with Retry after a failure.

#include "core/network/api_error.h"
#include "l10n/app_localizations.h"
#include "core/network/http_client.h"
#include "features/reports/application/listening_report_providers.h"
#include "features/reports/data/listening_report_api.h"
#include "features/reports/domain/listening_report.h"
#include "features/reports/domain/report_layout.h"
#include "features/reports/presentation/listening_report_page_model.h"
#include "support/await_task.h"
#include "support/fake_discovery_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Feeds JSON replies to the report parser and checks the numbers, dates and rows that come out,
// then checks the layout functions on fixed values. The later slots follow the same data further:
// through the API class against a local fake server, and finally through a signed-in window. There
// the reply is set on the backend object before the page is opened, since opening the page
// triggers the request. Later changes to that object, such as its status or delay, shape the
// replies that follow.
QJsonValue parse(const char *json) {
    // Wrapped in a list so that a bare text, number or null can be a fixture too. Malformed JSON
    // yields an undefined value here, not an error.
    return QJsonDocument::fromJson("[" + QByteArray(json) + "]").array().at(0);
}

// Accepts null because the retrying comparisons call it while the item may not exist yet; empty
// text then simply fails that attempt.
QString textOf(QQuickItem *item) { return item ? QQmlProperty::read(item, "text").toString() : QString(); }

}  // namespace

class ListeningReportTest : public QObject {
    Q_OBJECT

private slots:
    void readsCounters_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("totalSeconds");
        QTest::addColumn<int>("plays");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("songs");
        QTest::addColumn<int>("albums");
        QTest::addColumn<QString>("hero");
        // The values are streamed by position, so their order must match the addColumn calls
        // above. Most rows give 2026, the fallback year handed to fromJson.
        const auto row = [](const char *name, const char *json, int year, int total, int plays, int days, int songs,
                            int albums, const char *hero) {
            QTest::newRow(name) << parse(json) << year << total << plays << days << songs << albums
                                << QString::fromLatin1(hero);
        };
        // 1999 ms is one whole second; it isn't rounded to 2. The counters may sit under "data"
        // or, as in the next rows, at the top level.
        row("milliseconds in data, rounded down", R"({"data":{"total_listened_ms":1999}})", 2026, 1, 0, 0, 0, 0, "0:01");
        // A millisecond value that can't be read counts as missing, so the seconds keys are tried:
        // 90 gives 1:30.
        row("unreadable ms falls through", R"({"total_listened_ms":"lots","total_seconds":90})", 2026, 90, 0, 0, 0, 0, "1:30");
        // The seconds keys behave differently: the first one present is final, so the unreadable
        // "x" gives 0 although total_seconds holds 90.
        row("first present seconds key decides", R"({"total_listening_seconds":"x","total_seconds":90})", 2026, 0, 0, 0, 0, 0, "0:00");
        row("ms as text", R"({"total_listened_ms":"61000"})", 2026, 61, 0, 0, 0, 0, "1:01");
        // A fractional number is cut, 12.9 to 12, and whole numbers may come as text. 3661 seconds
        // are 1 hour, 1 minute and 1 second.
        row("alternative keys", R"({"year":"2024","total_plays":12.9,"listening_days":"3","unique_tracks":7,"unique_albums":2,"duration_seconds":3661})",
            2024, 3661, 12, 3, 7, 2, "1:01:01");
        // A number may have a fraction but text may not, so "12.5" reads as 0. As play_count is
        // present, plays isn't consulted, and true isn't taken as 1.
        row("fractional text is unreadable", R"({"play_count":"12.5","plays":4,"song_count":true})", 2026, 0, 0, 0, 0, 0, "0:00");
        // Counters given as text are decimal: hexadecimal text reads as none.
        row("hexadecimal text is unreadable", R"({"year":"0x7E8","play_count":"0x10","active_days":"0x3"})", 2026, 0, 0, 0, 0, 0,
            "0:00");
        // A body that isn't an object gives an all-zero report for the requested year instead of
        // an error. The page test relies on this for its empty state.
        row("body a list", R"([1,2])", 2026, 0, 0, 0, 0, 0, "0:00");
        row("body a text", R"("report")", 2026, 0, 0, 0, 0, 0, "0:00");
        row("body null", R"(null)", 2026, 0, 0, 0, 0, 0, "0:00");
    }
    void readsCounters() {
        QFETCH(QJsonValue, body);
        const ListeningReport report = ListeningReport::fromJson(body, 2026);
        QTEST(report.year, "year");
        QTEST(report.totalSeconds, "totalSeconds");
        QTEST(report.playCount, "plays");
        QTEST(report.activeDays, "days");
        QTEST(report.songCount, "songs");
        QTEST(report.albumCount, "albums");
        QTEST(formatReportDuration(report.totalSeconds), "hero");
    }

    void readsHeatmapDaysStrictly_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QStringList>("days");  // "date=count"
        const auto row = [](const char *name, const char *json, QStringList days) {
            QTest::newRow(name) << parse(json) << days;
        };
        // In the map form the keys are the dates; a key that isn't a date drops its entry.
        row("map with a bad key", R"({"heatmap":{"2026-03-04":4,"yesterday":9}})", {"2026-03-04=4"});
        // A bad count doesn't drop the day: the date is kept with 0.
        row("map value unreadable", R"({"heatmap":{"2026-03-04":"many"}})", {"2026-03-04=0"});
        // The list form accepts several key names and trims the date text. Entries stay in reply
        // order, here 2 January before 1 January.
        row("list keys and order", R"({"daily_activity":[{"day":"2026-01-02","plays":3},{"date":" 2026-01-01 ","value":"5"}]})",
            {"2026-01-02=3", "2026-01-01=5"});
        // The timestamp isn't cut down to 2026-01-02; its entry yields no day at all.
        row("time of day dropped", R"({"heatmap":[{"listened_at":"2026-01-02T10:00:00Z","count":1},{"date":"2026-01-03","count":2}]})",
            {"2026-01-03=2"});
        // 2023 has no 29 February and there is no month 13, while 2024 is a leap year. Invalid
        // dates are dropped, not moved to a nearby day.
        row("impossible dates dropped", R"({"calendar":[{"date":"2023-02-29","count":1},{"date":"2024-13-01","count":1},{"date":"2024-02-29","count":1}]})",
            {"2024-02-29=1"});
        row("non-text and non-map members", R"({"heatmap":[5,{"date":20260101,"count":1},{"count":3}]})", {});
        // A key with an unusable value still ends the search, so daily_listening is ignored. In
        // the next row the value is null, which counts as absent, and the search goes on.
        row("first present key even when not a list", R"({"heatmap":"none","daily_listening":[{"date":"2026-01-01"}]})", {});
        row("null key skipped", R"({"heatmap":null,"daily_listening":[{"date":"2026-01-01"}]})", {"2026-01-01=0"});
    }
    void readsHeatmapDaysStrictly() {
        QFETCH(QJsonValue, body);
        QStringList days;
        // The loop keeps the temporary report alive because it binds directly to the member
        // heatmap. Calling a function that returns a reference in its place would leave the loop
        // reading a destroyed object.
        for (const ListeningHeatmapEntry &entry : ListeningReport::fromJson(body, 2026).heatmap)
            days.append(entry.date.toString(Qt::ISODate) + QLatin1Char('=') + QString::number(entry.count));
        QTEST(days, "days");
    }

    void readsRankingRows_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QStringList>("rows");  // "id:title=plays"
        const auto row = [](const char *name, const char *json, QStringList rows) {
            QTest::newRow(name) << parse(json) << rows;
        };
        // A numeric id is turned into text, and a play count given as text is read as a number.
        row("id from track_id, plays as text", R"({"top_tracks":[{"track_id":42,"plays":"7","title":"Rain"}]})", {"42:Rain=7"});
        // Track details come from the nested object; since that has no id, the row's own id is
        // used.
        row("nested track, row id fallback", R"({"hot_tracks":[{"id":"r1","track":{"title":"N"},"count":2}]})", {"r1:N=2"});
        row("nested track_id fallback", R"({"popular_tracks":[{"track":{"track_id":"t9","title":"T"},"times":3}]})", {"t9:T=3"});
        // A row needs a usable id: the text "null", blanks, a missing id and members that aren't
        // objects are dropped. A missing play count is no reason to drop a row and reads as 0.
        row("null and blank ids dropped", R"({"top_tracks":[{"id":"null"},{"id":"   "},{"title":"none"},"x",{"id":"ok","title":"K"}]})",
            {"ok:K=0"});
        // Rows aren't sorted by plays: the track with 1 play stays ahead of the one with 9.
        row("server order kept", R"({"top_tracks":[{"id":"a","title":"A","play_count":1},{"id":"b","title":"B","play_count":9}]})",
            {"a:A=1", "b:B=9"});
        row("not a list", R"({"top_tracks":{"id":"a"}})", {});
    }
    void readsRankingRows() {
        QFETCH(QJsonValue, body);
        QStringList rows;
        for (const RankedTrack &row : ListeningReport::fromJson(body, 2026).topTracks)
            rows.append(row.track.id + QLatin1Char(':') + row.track.title + QLatin1Char('=') + QString::number(row.playCount));
        QTEST(rows, "rows");
    }

    void listeningHistory() {
        QVERIFY(!ListeningReport::fromJson(QJsonObject{}, 2026).hasListeningHistory());
        // One dated day is enough, even with a count of 0; so is a single second of listening
        // below.
        QVERIFY(ListeningReport::fromJson(parse(R"({"heatmap":[{"date":"2026-01-01","count":0}]})"), 2026)
                    .hasListeningHistory());
        QVERIFY(ListeningReport::fromJson(parse(R"({"total_seconds":1})"), 2026).hasListeningHistory());
    }

    void durationText_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << "0:00";
        QTest::newRow("59 s") << qint64(59) << "0:59";
        QTest::newRow("61 s") << qint64(61) << "1:01";
        QTest::newRow("one hour") << qint64(3600) << "1:00:00";
        // 23 × 3600 + 59 × 60 + 59 = 86399, the last value before hours reach 24.
        QTest::newRow("one day less a second") << qint64(86399) << "23:59:59";
        // Hours keep growing past a day: 360000 / 3600 = 100, with no separate day part.
        QTest::newRow("hundred hours") << qint64(360000) << "100:00:00";
        QTest::newRow("clamped") << qint64(1) << "0:01";
        // The expected text comes from the function itself, so this row checks just that very
        // large values stop at a ceiling: 2^40 seconds must read the same as 2^31.
        QTest::newRow("beyond 2^31") << (qint64(1) << 40) << formatReportDuration(qint64(1) << 31);
    }
    void durationText() {
        QFETCH(qint64, seconds);
        QTEST(formatReportDuration(seconds), "text");
    }

    void metricColumns() {
        QCOMPARE(reportMetricColumns(759), 2);
        QCOMPARE(reportMetricColumns(760), 4);
        // Four cards with three gaps of 10 fill the width: (760 - 30) / 4 = 182.5. With two
        // columns there is one gap: (410 - 10) / 2 = 200.
        QCOMPARE(reportMetricCardWidth(760), 182.5);
        QCOMPARE(reportMetricCardWidth(410), 200.0);
    }

    void heatmapCells() {
        // A fixed date keeps the result independent of the clock. It lies before the year's end,
        // yet the grid below still covers all 365 days.
        const QDate today(2026, 12, 16);
        // No points: this year, every day neutral.
        ReportHeatmap empty = reportHeatmap({}, today);
        QCOMPARE(empty.year, 2026);
        QCOMPARE(empty.cells.size(), 365);
        QVERIFY(std::all_of(empty.cells.begin(), empty.cells.end(), [](const ReportHeatCell &c) { return c.strength == 0; }));

        // The first point's year is drawn (a leap year); the same day twice
        // keeps the later count; another year's count still sets the maximum.
        const ReportHeatmap map = reportHeatmap({{QDate(2024, 3, 1), 5},
                                                 {QDate(2024, 3, 1), 10},
                                                 {QDate(2024, 1, 2), 1},
                                                 {QDate(2025, 6, 1), 40},
                                                 {QDate(2024, 12, 31), 20}},
                                                today);
        QCOMPARE(map.year, 2024);
        QCOMPARE(map.cells.size(), 366);
        QCOMPARE(map.cells.first().date, QDate(2024, 1, 1));
        QCOMPARE(map.cells.last().date, QDate(2024, 12, 31));
        // Cells run day by day from 1 January, so the distance in days is the index: 31 + 29 = 60
        // for 1 March in a leap year.
        const ReportHeatCell march = map.cells.at(QDate(2024, 1, 1).daysTo(QDate(2024, 3, 1)));
        QCOMPARE(march.count, qint64(10));
        // The maximum is 40, from the 2025 point that isn't drawn, so 10 / 40 = 0.25.
        QCOMPARE(march.strength, 0.25);
        QCOMPARE(map.cells.at(1).strength, 0.15);  // 1/40, raised to the lightest tint
        QCOMPARE(map.cells.last().strength, 0.5);
        // A day without plays stays at exactly 0; the minimum tint applies to days that have a
        // count.
        QCOMPARE(map.cells.at(0).strength, 0.0);
    }

    void apiChecksTheYearAndReportsFailures() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto backend = registerDiscoveryRoutes(server);
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        ListeningReportApi api(std::make_shared<HttpClient>(options));

        // The nearest values on either side of the four-digit range.
        for (const int year : {999, 10000}) {
            try {
                // The failure must reach the caller as an exception from the awaited task; a
                // normal return runs into QFAIL.
                awaitTask(api.fetchReport(year));
                QFAIL("no failure");
            } catch (const ReportYearError &) {
                QCOMPARE(ReportYearError::message(), QStringLiteral("Must be a four-digit year."));
            }
        }
        // The year is checked before anything is sent, so the server has seen no request.
        QCOMPARE(server.requestsTo("GET", QStringLiteral("/api/v1/listening/report")).size(), 0);

        backend->reportBody = parse(R"({"play_count":3})");
        const ListeningReport report = awaitTask(api.fetchReport(2025));
        // The reply names no year, so the report takes the requested one.
        QCOMPARE(report.year, 2025);
        QCOMPARE(report.playCount, 3);
        QCOMPARE(server.lastRequest().queryValue(QStringLiteral("year")), QStringLiteral("2025"));

        backend->reportStatus = 500;
        try {
            awaitTask(api.fetchReport(2025));
            QFAIL("no failure");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(500));
        }
    }

    // In a narrow window the heatmap shows whole columns only, and dragging
    // it sideways brings the last days of the year into view, whole.
    void heatmapInANarrowWindow() {
        RouterScene scene;
        auto backend = registerDiscoveryRoutes(scene.server());
        const int year = QDate::currentDate().year();
        QJsonArray heatmap;
        // One point for each day of the year, leap or not, with counts from 1 to 5, so no day is
        // neutral.
        for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
            heatmap.append(QJsonObject{{"date", day.toString(Qt::ISODate)}, {"count", 1 + day.dayOfYear() % 5}});
        backend->reportBody = QJsonObject{{"data", QJsonObject{{"play_count", 9}, {"heatmap", heatmap}}}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(620, 900));
        scene.router().go(QStringLiteral("/report"));
        QQuickItem *grid = nullptr;
        // Waits until the grid is filled; measuring earlier would find too few cells.
        QTRY_VERIFY_WITH_TIMEOUT((grid = scene.findVisible(QStringLiteral("listening-report-heat-grid"))) &&
                                     grid->childItems().size() > 365,
                                 20000);
        scene.settle(300);
        // The grid isn't a direct child of the scrolling item, so the parents are climbed until a
        // Flickable turns up.
        QQuickItem *viewport = grid->parentItem();
        while (viewport && !viewport->inherits("QQuickFlickable")) viewport = viewport->parentItem();
        QVERIFY(viewport);
        QQuickItem *card = scene.findVisible(QStringLiteral("listening-report-heatmap"));
        QVERIFY(card);
        const auto boxOf = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const QRectF cardBox = boxOf(card);
        // Taken once, because scrolling moves the content and not the viewport. The boxes of the
        // cells are measured again on each cutDays() call.
        const QRectF shownBox = boxOf(viewport);
        QVERIFY2(cardBox.contains(shownBox), "the heatmap stays inside its card");
        // No day is cut at an edge of the shown part.
        const auto cutDays = [&] {
            QStringList cut;
            for (QQuickItem *cell : grid->childItems()) {
                // A width of 11 picks out the day cells; other children of the grid are skipped.
                // Changing the cell size means changing this number and the one in the search
                // below.
                if (cell->width() != 11) continue;
                const QRectF box = boxOf(cell);
                // A cell is cut if it overlaps the shown part without lying fully inside it. Cells
                // completely out of view are fine.
                if (box.intersects(shownBox) && !shownBox.contains(box))
                    cut << QStringLiteral("(%1, %2)").arg(box.x()).arg(box.y());
            }
            return cut;
        };
        QVERIFY2(cutDays().isEmpty(), qPrintable(cutDays().join(u',')));

        // Dragged to the left, the grid ends with 31 December in view.
        QQuickItem *last = nullptr;
        // Columns run left to right and days downwards, so the last day is the lowest cell of the
        // rightmost column.
        for (QQuickItem *cell : grid->childItems())
            if (cell->width() == 11 && (!last || cell->x() > last->x() || (cell->x() == last->x() && cell->y() > last->y())))
                last = cell;
        QVERIFY(last);
        // A precondition for the drag: if the last day were already in view, scrolling would prove
        // nothing.
        QVERIFY2(!shownBox.contains(boxOf(last)), "the window is narrow enough to hide the year's end");
        const QPoint from = shownBox.center().toPoint();
        QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, from);
        // Moves in steps of 10 because a Flickable starts to scroll only once the pointer has
        // passed a drag threshold. The drag covers 600 pixels in total.
        for (int dx = 10; dx <= 600; dx += 10) QTest::mouseMove(&scene.window(), from - QPoint(dx, 0));
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, from - QPoint(600, 0));
        // The content can go on gliding or spring back after the release, so positions are read
        // once it has come to rest.
        QTRY_VERIFY_WITH_TIMEOUT(!viewport->property("moving").toBool(), 10000);
        QVERIFY2(shownBox.contains(boxOf(last)), qPrintable(QString::number(boxOf(last).right()) + QStringLiteral(" > ") +
                                                              QString::number(shownBox.right())));
        // The resting position must again line up with whole columns, not just the starting one.
        QVERIFY2(cutDays().isEmpty(), qPrintable(cutDays().join(u',')));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/listening_report_narrow.png")));
    }

    void pageShowsTheReport() {
        RouterScene scene;
        auto backend = registerDiscoveryRoutes(scene.server());
        const int year = QDate::currentDate().year();
        QJsonArray heatmap;
        // Every third day gives 100 points, in line with the active_days value below.
        for (int i = 0; i < 300; i += 3)
            heatmap.append(QJsonObject{{"date", QDate(year, 1, 1).addDays(i).toString(Qt::ISODate)}, {"count", 1 + i % 9}});
        // The two tracks use different reply forms on purpose: a nested track with play_count, and
        // a flat row with track_id and plays.
        backend->reportBody = QJsonObject{
            {"data", QJsonObject{{"total_listened_ms", 1999}, {"play_count", 128}, {"active_days", 100},
                                 {"song_count", 64}, {"album_count", 12}, {"heatmap", heatmap},
                                 {"top_tracks", QJsonArray{QJsonObject{{"track", QJsonObject{{"id", "t1"}, {"title", "Harbour"}, {"artist", "Lake"}}}, {"play_count", 12}},
                                                           QJsonObject{{"track_id", "t2"}, {"title", "Tide"}, {"plays", 1}}}}}}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1000, 1000));
        scene.router().go(QStringLiteral("/report"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("listening-report-page")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene.findVisible(QStringLiteral("listening-report-hero-value"))),
                                  QStringLiteral("0:01"), 20000);
        // The model is a child object of the page, so this pointer is usable only as long as the
        // page exists.
        auto *model = scene.find(QStringLiteral("listening-report-page"))->findChild<ListeningReportPageModel *>();
        QVERIFY(model);
        QCOMPARE(model->metrics().at(0).toMap().value("value").toString(), QStringLiteral("128"));
        const QVariantList items = model->rankSections().at(0).toMap().value("items").toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap().value("trailing").toString(), QStringLiteral("12 plays"));
        QCOMPARE(items.at(1).toMap().value("trailing").toString(), QStringLiteral("1 plays"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("listening-report-rank-row-1")), 10000);
        QVERIFY(!scene.findVisible(QStringLiteral("listening-report-empty")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/listening_report_page.png")));

        // A refresh keeps the report on screen while it runs.
        backend->delayMs = 800;
        // Created before refresh() so that the signal can't be missed.
        QSignalSpy finished(model, &ListeningReportPageModel::refreshFinished);
        model->refresh();
        // Read right after the call: the status stays "data" and doesn't go back to a loading
        // state.
        QCOMPARE(model->status(), QStringLiteral("data"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        backend->delayMs = 0;

        // A failure says so above Retry; Retry asks again.
        backend->reportStatus = 500;
        model->retry();
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("listening-report-retry")), 20000);
        QVERIFY(!scene.findVisible(QStringLiteral("listening-report-view")));
        // The expected text comes from the same translations as the page, so it doesn't depend on
        // the language in use.
        QCOMPARE(textOf(scene.findVisible(QStringLiteral("listening-report-error"))),
                 AppLocalizations::of().text(QStringLiteral("report.loadFailed")));
        backend->reportStatus = 200;
        // A plain text is still a successful reply. It reads as a report full of zeros, so the
        // page shows its empty state rather than the error.
        backend->reportBody = QJsonValue(QStringLiteral("not a report"));
        const int before = scene.server().requestsTo("GET", QStringLiteral("/api/v1/listening/report")).size();
        // Emits the button's signal directly, so no pointer position is involved.
        QMetaObject::invokeMethod(scene.findVisible(QStringLiteral("listening-report-retry")), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("listening-report-empty")), 20000);
        // One press leads to exactly one more request.
        QCOMPARE(scene.server().requestsTo("GET", QStringLiteral("/api/v1/listening/report")).size(), before + 1);
        QCOMPARE(textOf(scene.findVisible(QStringLiteral("listening-report-hero-value"))), QStringLiteral("0:00"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/listening_report_page_empty.png")));
    }
};

// Unlike the two preference suites, this one opens windows and uses a different entry macro from
// theirs.
MORAVINE_TEST_MAIN(ListeningReportTest)
#include "tst_listening_report.moc"

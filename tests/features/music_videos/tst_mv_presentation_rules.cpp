// The music-video screens' rules: cover URLs and times, the hand-off plan,
// the player's gesture scales and first-move rule, the lyrics preview, the
// library grid's columns, the library filter's query and the manage
// sheet's lines.

#include "l10n/app_localizations.h"
#include "core/network/media_access_token.h"
#include "features/music_videos/presentation/mv_presentation_rules.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;

// Calls the rules directly with fixed input and compares the results, with no window or server
// involved. Where a test has a twin ending in _data, Qt Test runs the twin first to build a table,
// then runs the test once per row, and QFETCH reads that row's columns by name. Two settings
// outlive a single call, the media token and the active locale, so the tests put both back. Most
// rules are plain functions, but the gesture tracker keeps state and has to be driven in order:
// start, then updates, then end.
class MvPresentationRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every data row, not just after each test function. The cover rows
    // with an empty token never clear it themselves, so without this the token of one row would
    // show up in the URL of the next.
    void cleanup() { MediaAccessToken::clear(); }

    void coverUrls_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("mvId");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("url");
        // All three trailing slashes of the base go, so the path joins with exactly one. With no
        // token set, the access_token parameter is left out altogether rather than sent empty.
        QTest::newRow("slashes, no token") << "http://nas:8080///" << "mv-1" << 512 << ""
                                           << "http://nas:8080/api/v1/mv/mv-1/cover?size=512";
        // The id is percent-encoded as one path segment: the space becomes %20 and the slash %2F.
        // A bare slash would split the id into two segments and address a different route.
        QTest::newRow("encoded id, token") << "http://nas:8080" << "a b/c" << 1024 << "tok"
                                           << "http://nas:8080/api/v1/mv/a%20b%2Fc/cover?size=1024&access_token=tok";
        // An empty base still gives a usable path that starts at the root, not an empty string.
        QTest::newRow("no base: relative") << "" << "mv-1" << 512 << ""
                                           << "/api/v1/mv/mv-1/cover?size=512";
    }
    void coverUrls() {
        QFETCH(QString, base);
        QFETCH(QString, mvId);
        QFETCH(int, size);
        QFETCH(QString, token);
        QFETCH(QString, url);
        // The URL function takes no token argument and picks the token up from MediaAccessToken,
        // so it must be set before the call.
        if (!token.isEmpty()) MediaAccessToken::setMediaToken(token);
        QCOMPARE(musicVideoCoverUrl(base, mvId, size), url);
    }

    void durations_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // The qint64 casts matter: QtTest checks the type of a streamed value against its column,
        // and a plain 5000 would be an int.
        QTest::newRow("5 s") << qint64(5000) << "0:05";
        QTest::newRow("245 s") << qint64(245000) << "4:05";
        QTest::newRow("10 min") << qint64(600000) << "10:00";
        // Hours appear from 3600 s on, and the minutes are then padded to two digits. Below that
        // the minutes stand unpadded, as in 4:05.
        QTest::newRow("1 h") << qint64(3600000) << "1:00:00";
        // 3725 s is 1 h (3600), 2 min (120) and 5 s, which gives 1:02:05.
        QTest::newRow("3725 s") << qint64(3725000) << "1:02:05";
        // 59999 ms is cut to 59 s. Rounding would show 1:00 before the minute is over.
        QTest::newRow("fraction cut") << qint64(59999) << "0:59";
    }
    void durations() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatMvDuration(std::chrono::milliseconds(ms)), text);
    }

    // The song resumes only when it was playing; the sync offset never
    // moves where the video starts.
    void handoffPlans_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("resume");
        QTest::newRow("paused at 1:30") << false << qint64(90000) << qint64(0) << false;
        QTest::newRow("playing at 0:45") << true << qint64(45000) << qint64(0) << true;
        QTest::newRow("offset 1500 changes nothing") << true << qint64(45000) << qint64(1500) << true;
    }
    void handoffPlans() {
        QFETCH(bool, playing);
        QFETCH(qint64, positionMs);
        QFETCH(qint64, offsetMs);
        QFETCH(bool, resume);
        // The position must come back unchanged even with an offset of 1500: 45000 stays 45000,
        // not 46500 or 43500.
        const MvHandoffPlan plan = planMvHandoff(playing, std::chrono::milliseconds(positionMs), offsetMs);
        QCOMPARE(plan.position.count(), positionMs);
        // The music is paused in all rows, also when it was not playing. What differs between rows
        // is whether it resumes afterwards.
        QVERIFY(plan.pauseMusic);
        QCOMPARE(plan.resumeMusic, resume);
    }

    // Moves of one drag from (start) on a stage, and what the last one asks.
    void gestures_data() {
        QTest::addColumn<QSizeF>("stage");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("dim");
        // Mode and kind travel as int columns, so the rows and the comparisons cast the enums.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        using K = MvGestureTracker::Action::Kind;
        using M = MvGestureTracker::Mode;
        const QSizeF stage(1200, 800);
        // On this 1200 wide stage 10 pixels are one second, so 100 pixels give 10 s.
        QTest::newRow("100 right on 1200 seeks 10 s") << stage << QPointF(600, 400) << QList<QPointF>{{700, 400}}
                                                      << 1.0 << 0.0 << int(M::horizontalSeek) << int(K::seekRelative) << 10.0;
        // The mode and the action are separate results: 5 pixels are enough to settle on seeking,
        // but the 0.5 s they stand for is too little to ask for a seek.
        QTest::newRow("5 right (0.5 s) does nothing") << stage << QPointF(600, 400) << QList<QPointF>{{605, 400}}
                                                      << 1.0 << 0.0 << int(M::horizontalSeek) << int(K::none) << 0.0;
        // The larger direction wins: 4 across against 3 down settles on a seek. The 0.4 s is again
        // too small to act on, so the kind stays none.
        QTest::newRow("3 down 4 right is a seek") << stage << QPointF(600, 400) << QList<QPointF>{{604, 403}}
                                                  << 1.0 << 0.0 << int(M::horizontalSeek) << int(K::none) << 0.0;
        // A vertical drag needs more travel than a horizontal one before it is decided: 6 down is
        // not enough here, while 4 across was in the row above.
        QTest::newRow("6 down 1 right stays undecided") << stage << QPointF(100, 400) << QList<QPointF>{{101, 406}}
                                                        << 1.0 << 0.0 << int(M::undecided) << int(K::none) << 0.0;
        // Once decided, the whole 9 pixels from the start count, not just those past the
        // threshold. A change of 1.0 takes 0.85 of the height, here 680 pixels, so the volume is
        // 0.5 - 9 / 680, about 0.487.
        QTest::newRow("then past 8 down: volume on the left")
            << stage << QPointF(100, 400) << QList<QPointF>{{101, 406}, {101, 409}} << 0.5 << 0.0
            << int(M::verticalVolume) << int(K::volume) << 0.5 - 9.0 / (0.85 * 800);
        // 0.425 * 800 is 340 pixels, half of the 680 for the full range, so going up adds 0.5 and
        // reaches exactly 1.0.
        QTest::newRow("0.425 h up from 0.5 is full volume")
            << stage << QPointF(100, 600) << QList<QPointF>{{100, 560}, {100, 600 - 0.425 * 800}} << 0.5 << 0.0
            << int(M::verticalVolume) << int(K::volume) << 1.0;
        QTest::newRow("0.425 h down from 0.5 is silence")
            << stage << QPointF(100, 100) << QList<QPointF>{{100, 140}, {100, 100 + 0.425 * 800}} << 0.5 << 0.0
            << int(M::verticalVolume) << int(K::volume) << 0.0;
        // The start at x 900 lies in the right half, so the drag dims. 680 pixels down would add a
        // full 1.0, but the dim is capped at 0.92, which keeps the picture from going black.
        QTest::newRow("0.85 h down on the right dims to 0.92")
            << stage << QPointF(900, 50) << QList<QPointF>{{900, 80}, {900, 50 + 0.85 * 800}} << 1.0 << 0.0
            << int(M::verticalDim) << int(K::dim) << 0.92;
        // The volume rises to about 0.447, falls to about 0.153 and returns to 0.3 when the finger
        // is back at its start, so the moves between leave no trace.
        QTest::newRow("back at the start: the volume at the start")
            << stage << QPointF(100, 400) << QList<QPointF>{{100, 300}, {100, 500}, {100, 400}} << 0.3 << 0.0
            << int(M::verticalVolume) << int(K::volume) << 0.3;
        // After 40 pixels right the drag goes 300 down, far more than it went across. It stays a
        // seek, and its value still comes from the 40 pixels alone: 4 s.
        QTest::newRow("a drag that turns keeps its first mode")
            << stage << QPointF(600, 400) << QList<QPointF>{{640, 400}, {640, 700}} << 1.0 << 0.0
            << int(M::horizontalSeek) << int(K::seekRelative) << 4.0;
        // A stage without a size has no scale to measure a drag against, so even 100 pixels across
        // decide nothing.
        QTest::newRow("no size: ignored") << QSizeF(0, 0) << QPointF(0, 0) << QList<QPointF>{{100, 0}} << 1.0 << 0.0
                                          << int(M::undecided) << int(K::none) << 0.0;
    }
    void gestures() {
        QFETCH(QSizeF, stage);
        QFETCH(QPointF, start);
        QFETCH(QList<QPointF>, moves);
        QFETCH(double, volume);
        QFETCH(double, dim);
        QFETCH(int, mode);
        QFETCH(int, kind);
        QFETCH(double, value);
        MvGestureTracker tracker;
        tracker.start(stage, start, volume, dim, 30000);
        MvGestureTracker::Action last;
        // The tracker sees every move in order, because an early one can fix the mode. Only the
        // action of the last one is compared.
        for (const QPointF &point : moves) last = tracker.update(point);
        QCOMPARE(int(tracker.mode()), mode);
        QCOMPARE(int(last.kind), kind);
        QVERIFY2(std::abs(last.value - value) < 1e-9, qPrintable(QString::number(last.value)));
        // Ending a drag must clear the mode, or the next drag would inherit it.
        tracker.end();
        QCOMPARE(tracker.mode(), MvGestureTracker::Mode::undecided);
    }

    void hints() {
        QCOMPARE(mvVolumeHint(1.0), QStringLiteral("Volume 100%"));
        QCOMPARE(mvVolumeHint(0.0), QStringLiteral("Volume 0%"));
        // The stored value is the dimming, but the hint shows what remains: 1 - 0.92 is 8%.
        QCOMPARE(mvDimHint(0.92), QStringLiteral("Brightness 8%"));
        QCOMPARE(mvDimHint(0.0), QStringLiteral("Brightness 100%"));
        QCOMPARE(mvSeekHint(30000, 40000), QStringLiteral("Forward 10s"));
        // Clamped at zero: the hint shows what was actually moved back.
        QCOMPARE(mvSeekHint(3000, 0), QStringLiteral("Back 3s"));
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // A failing QCOMPARE returns from the function at once, so a guard puts English back on
        // that path too. It needs a name: an unnamed guard would run immediately.
        const auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); });
        QCOMPARE(mvVolumeHint(0.5), QStringLiteral("音量 50%"));
        QCOMPARE(mvDimHint(0.92), QStringLiteral("亮度 8%"));
        QCOMPARE(mvSeekHint(30000, 40000), QStringLiteral("快进 10s"));
        QCOMPARE(mvSeekHint(3000, 0), QStringLiteral("快退 3s"));
    }

    void lyricsPreview_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // Cue numbers and time lines are dropped, the text is trimmed, and the preview stops after
        // two lines, so "Third" is left out.
        QTest::newRow("srt") << "1\n00:00:00,500 --> 00:00:03,000\nHello\n\n2\n00:00:03,500 --> 00:00:05,000\n  World  \nThird\n"
                             << "Hello\nWorld";
        QTest::newRow("lrc shows nothing") << "[00:01.00]Hello\n[00:02.00]World\n" << "";
        QTest::newRow("blank") << "  \n " << "";
        QTest::newRow("one line") << "Only\n" << "Only";
    }
    void lyricsPreview() {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(mvLyricsPreview(text), preview);
        QCOMPARE(mvLyricsPreview(std::nullopt), QString());
    }

    void gridColumns_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileWidth");
        QTest::addColumn<double>("tileHeight");
        // 32 of the width goes to margins, leaving 968. Four gaps of 12 leave 920 for five tiles
        // of 184. The height starts from 968 / 5 = 193.6 with the gaps not taken off: 193.6 * 9 /
        // 16 + 62 = 170.9.
        QTest::newRow("1000") << 1000.0 << 5 << 184.0 << 968.0 / 5 * 9 / 16 + 62;
        QTest::newRow("200") << 200.0 << 1 << 168.0 << 168.0 * 9 / 16 + 62;
        QTest::newRow("2000 caps at 6") << 2000.0 << 6 << (1968.0 - 60) / 6 << 1968.0 / 6 * 9 / 16 + 62;
        // Only 8 remain after the margins, yet there is still one column, so code dividing by the
        // count never meets zero.
        QTest::newRow("tiny still 1") << 40.0 << 1 << 8.0 << 8.0 * 9 / 16 + 62;
    }
    void gridColumns() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tileWidth);
        QFETCH(double, tileHeight);
        const MvGridLayout layout = mvGridLayout(width);
        QCOMPARE(layout.columns, columns);
        QVERIFY(std::abs(layout.tileWidth - tileWidth) < 1e-9);
        QVERIFY(std::abs(layout.tileHeight - tileHeight) < 1e-9);
    }

    void filterQuery() {
        MvLibraryFilter filter;
        filter.ktvOnly = true;
        const MusicVideoQuery query = filter.toQuery(QStringLiteral("7"), QStringLiteral("rain"));
        QCOMPARE(query.libraryId, std::optional<QString>(QStringLiteral("7")));
        QCOMPARE(query.query, std::optional<QString>(QStringLiteral("rain")));
        QVERIFY(query.ktvOnly);
        QVERIFY(!query.unlinkedOnly);
        // The filter sets no sort itself, so this pins the default order.
        QCOMPARE(query.sort, QStringLiteral("added_desc"));
        QVERIFY(!query.artist && !query.album);
    }

    void cardFacts() {
        MusicVideo video;
        video.mvId = QStringLiteral("x");
        video.artist = QStringLiteral("  ");
        video.versionTag = QStringLiteral("  Live  ");
        video.durationMs = 0;
        const QVariantMap card = mvCardData(video, QStringLiteral("http://nas"));
        // A missing title and a blank artist get fallback texts, while a duration of 0 gives an
        // empty text instead of 0:00.
        QCOMPARE(card.value("title").toString(), QStringLiteral("Music video"));
        QCOMPARE(card.value("artist").toString(), QStringLiteral("Unknown artist"));
        QCOMPARE(card.value("versionTag").toString(), QStringLiteral("Live"));
        QCOMPARE(card.value("durationText").toString(), QString());
        QCOMPARE(card.value("portrait").toBool(), false);
        video.width = 1080;
        video.height = 1920;
        QVERIFY(mvIsPortrait(video));
        video.width = 1000;
        video.height = 1000;
        // A square counts as landscape: portrait needs the height to be larger than the width.
        QVERIFY(!mvIsPortrait(video));
        // Without dimensions: no resolution badge in the player's line.
        video.width.reset();
        video.height.reset();
        // The blank artist is skipped here, without the "Unknown artist" the card shows and
        // without a stray separator.
        QCOMPARE(mvPlayerSubtitleLine(video), QStringLiteral("Live"));
        video.artist = QStringLiteral("  Aster  ");
        QCOMPARE(mvPlayerSubtitleLine(video), QStringLiteral("Aster · Live"));
    }

    void roleStreams() {
        MusicVideoAudioStream original, backing, unknown;
        original.streamIndex = 1;
        original.role = QStringLiteral("original");
        backing.streamIndex = 2;
        backing.role = QStringLiteral("accompaniment");
        unknown.streamIndex = 3;
        // A stream with no role set is left out, so three streams give two.
        QCOMPARE(mvRoleStreams({original, backing, unknown}).size(), 2);
        QCOMPARE(mvRoleStreams({original, unknown}).size(), 1);
    }

    void manageLines() {
        MvCandidate candidate;
        candidate.provider = QStringLiteral("P");
        candidate.confidence = 0.856;
        candidate.artist = QStringLiteral("A");
        // The confidence is rounded, not cut: 0.856 shows as 86%.
        QCOMPARE(mvCandidateSourceLine(candidate), QStringLiteral("P · 86%"));
        QCOMPARE(mvCandidateDetailLine(candidate), QStringLiteral("A"));
        candidate.year = 1999;
        candidate.album = QStringLiteral("B");
        // Parts are joined in the order artist, album, year, whatever order they were set in. A
        // missing part takes its separator with it, as the line above with the artist alone shows.
        QCOMPARE(mvCandidateDetailLine(candidate), QStringLiteral("A · B · 1999"));

        MvLinkedTrack link;
        link.isPrimary = true;
        link.matchSource = QStringLiteral("manual");
        QCOMPARE(mvLinkDetailLine(link), QStringLiteral("Default · Linked manually"));

        // Spaces around the number are accepted. Text that is no number and a null string both
        // give no value instead of 0.
        QCOMPARE(mvParseYear(QStringLiteral("1999 ")), std::optional<int>(1999));
        QCOMPARE(mvParseYear(QStringLiteral("abc")), std::nullopt);
        QCOMPARE(mvParseYear(QString()), std::nullopt);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file; its
// meta-object code has to be compiled in here.
MORAVINE_TEST_MAIN(MvPresentationRulesTest)
#include "tst_mv_presentation_rules.moc"

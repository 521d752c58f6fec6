// The player page's arithmetic: the layout a space gets, the portrait
// stage's swipe and dismiss thresholds, the time and size texts, and which
// artwork URLs may carry the listener's media token.

#include "core/network/media_access_token.h"
#include "features/player/presentation/page/player_page_rules.h"

#include <QTest>
#include <QUrlQuery>

using namespace moravine;
using namespace std::chrono_literals;

// Checks PlayerPageRules through static calls with plain numbers and strings, so no window, player
// or server is involved. Most slots compare results with exact edge values, which pins the
// breakpoints, clamps and rounding. Where a slot has a _data partner, Qt Test runs that first and
// then calls the slot once per row, fetching columns by name. Only the artwork request tests share
// state: they fill MediaAccessToken, which is cleared again after each run.
class PlayerPageRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, even a failed one, so
    // tokens set by one case cannot decide the outcome of the next.
    void cleanup() { MediaAccessToken::clear(); }

    void layoutChoice_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("driving");
        QTest::addColumn<QString>("layout");
        // The desktop breakpoint is inclusive: 960 qualifies, while 959.9 falls through to the
        // comparison of width with height.
        QTest::newRow("960 is desktop") << 960.0 << 700.0 << false << "desktop";
        QTest::newRow("959.9 wide is landscape") << 959.9 << 700.0 << false << "landscape";
        QTest::newRow("959.9 tall is portrait") << 959.9 << 1200.0 << false << "portrait";
        // Landscape needs width strictly greater than height, so the tie at 700 by 700 goes to
        // portrait.
        QTest::newRow("square is portrait") << 700.0 << 700.0 << false << "portrait";
        QTest::newRow("phone") << 390.0 << 844.0 << false << "portrait";
        // The driving flag is expected to override the size at both extremes, a desktop width here
        // and a phone below.
        QTest::newRow("driving wins on 1400") << 1400.0 << 900.0 << true << "driving";
        QTest::newRow("driving wins on a phone") << 390.0 << 844.0 << true << "driving";
    }
    void layoutChoice() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, driving);
        QFETCH(QString, layout);
        QCOMPARE(PlayerPageRules::layoutFor(width, height, driving), layout);
    }

    void swipe_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<int>("target");
        // A 390-wide stage: threshold 70.2.
        QTest::newRow("100 left moves right") << 2 << -100.0 << 0.0 << 3;
        // 60 is under the 70.2 distance threshold, so only the speed can turn the page here; the
        // next row keeps the distance and drops the speed to 100, and the page stays.
        QTest::newRow("60 left with a fling of 500") << 2 << -60.0 << -500.0 << 3;
        QTest::newRow("60 left released slowly") << 2 << -60.0 << -100.0 << 2;
        QTest::newRow("70 left is short") << 2 << -70.0 << 0.0 << 2;
        // The finger ended 40 to the right, but the release speed points left, so the sign of the
        // velocity picks the direction and page 2 goes to 3.
        QTest::newRow("fling against a short drag wins") << 2 << 40.0 << -420.0 << 3;
        QTest::newRow("right goes to the page on the left") << 2 << 100.0 << 0.0 << 1;
        // The target is held within pages 0 to 3, however long the swipe.
        QTest::newRow("last page stays") << 3 << -200.0 << 0.0 << 3;
        QTest::newRow("first page stays") << 0 << 200.0 << 0.0 << 0;
    }
    void swipe() {
        QFETCH(int, start);
        QFETCH(double, dx);
        QFETCH(double, velocity);
        QFETCH(int, target);
        QCOMPARE(PlayerPageRules::swipeTarget(start, dx, velocity, 390), target);
    }

    void swipeThresholdIsClamped() {
        // All three widths fit 18% of the width held between 48 and 88: 390 gives 70.2, 200 would
        // give 36 and is raised to 48, 1000 would give 180 and is lowered to 88.
        QCOMPARE(PlayerPageRules::swipeDistanceThreshold(390), 70.2);
        QCOMPARE(PlayerPageRules::swipeDistanceThreshold(200), 48.0);
        QCOMPARE(PlayerPageRules::swipeDistanceThreshold(1000), 88.0);
    }

    void dragDismiss_data() {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("closes");
        // An 844-high screen: dismiss distance 151.92.
        QTest::newRow("150 points close") << 150.0 << 0.0 << true;
        QTest::newRow("100 points spring back") << 100.0 << 0.0 << false;
        // At 20 points the progress is only about 0.08, so this row and the next isolate the speed
        // limit, which is inclusive at 700.
        QTest::newRow("a short flick of 700 closes") << 20.0 << 700.0 << true;
        QTest::newRow("699 does not") << 20.0 << 699.0 << false;
    }
    void dragDismiss() {
        QFETCH(double, distance);
        QFETCH(double, velocity);
        QFETCH(bool, closes);
        // The progress is derived from the same distance and height that go into the decision, so
        // the two arguments agree as they would in one drag.
        const double progress = PlayerPageRules::dragDismissProgress(distance, 844);
        QCOMPARE(PlayerPageRules::dragDismissCloses(velocity, distance, progress, 844), closes);
    }

    void dismissProgressValues() {
        QCOMPARE(PlayerPageRules::dismissDistance(844), 151.92);
        // 18% of 400 is 72, below the minimum of 90.
        QCOMPARE(PlayerPageRules::dismissDistance(400), 90.0);
        // A drag is damped by 0.62: 150 / 151.92 * 0.62 is about 0.612. The tolerance allows for
        // the rounded expected value.
        QVERIFY(qAbs(PlayerPageRules::dragDismissProgress(150, 844) - 0.612) < 0.001);
        QVERIFY(qAbs(PlayerPageRules::dragDismissProgress(100, 844) - 0.408) < 0.001);
        // Progress is capped at 0.72 for a huge drag and floored at 0 for an upward one.
        QCOMPARE(PlayerPageRules::dragDismissProgress(10000, 844), 0.72);
        QCOMPARE(PlayerPageRules::dragDismissProgress(-50, 844), 0.0);
        // A list pulled by half the distance: 0.5 (no 0.62 factor).
        QCOMPARE(PlayerPageRules::scrollDismissProgress(151.92 / 2, 844), 0.5);
        // The shell: eased to 1 at 0.72, the tail beyond it.
        QCOMPARE(PlayerPageRules::dismissEase(0), 0.0);
        QCOMPARE(PlayerPageRules::dismissEase(0.72), 1.0);
        QCOMPARE(PlayerPageRules::dismissTail(0.72), 0.0);
        QCOMPARE(PlayerPageRules::dismissTail(1), 1.0);
    }

    void desktopArtworkSide() {
        // The smallest side depends on the second argument: 180 below 420, 240 from 420 on. The
        // last two cases show the 510 ceiling and a value between the limits passing through.
        QCOMPARE(PlayerPageRules::desktopArtworkSide(100, 419), 180.0);
        QCOMPARE(PlayerPageRules::desktopArtworkSide(100, 420), 240.0);
        QCOMPARE(PlayerPageRules::desktopArtworkSide(3000, 2000), 510.0);
        QCOMPARE(PlayerPageRules::desktopArtworkSide(400, 600), 400.0);
    }

    void texts() {
        // 1536 bytes are 1.5 KB, shown rounded to a whole number.
        QCOMPARE(PlayerPageRules::formatBytes(1536), QStringLiteral("2 KB"));
        QCOMPARE(PlayerPageRules::formatBytes(5452595), QStringLiteral("5.2 MB"));
        // The unit is chosen from the byte count before rounding, so one byte short of a megabyte
        // reads 1024 KB rather than 1.0 MB.
        QCOMPARE(PlayerPageRules::formatBytes(1048575), QStringLiteral("1024 KB"));
        QCOMPARE(PlayerPageRules::formatBytes(1048576), QStringLiteral("1.0 MB"));
        QCOMPARE(PlayerPageRules::formatBytes(0), QString());
        QCOMPARE(PlayerPageRules::formatLabel(QStringLiteral("  flac ")), std::optional<QString>(QStringLiteral("FLAC")));
        QCOMPARE(PlayerPageRules::formatLabel(QStringLiteral("  ")), std::nullopt);
        QCOMPARE(PlayerPageRules::formatLabel(std::nullopt), std::nullopt);
        QCOMPARE(PlayerPageRules::formatPlaybackTime(0ms), QStringLiteral("0:00"));
        // Part seconds are cut off, not rounded: 59.9 seconds stays at 0:59.
        QCOMPARE(PlayerPageRules::formatPlaybackTime(59900ms), QStringLiteral("0:59"));
        QCOMPARE(PlayerPageRules::formatPlaybackTime(65s), QStringLiteral("1:05"));
        QCOMPARE(PlayerPageRules::formatPlaybackTime(3599s), QStringLiteral("59:59"));
        QCOMPARE(PlayerPageRules::formatPlaybackTime(3600s), QStringLiteral("1:00:00"));
        QCOMPARE(PlayerPageRules::formatPlaybackTime(3725s), QStringLiteral("1:02:05"));
        QCOMPARE(PlayerPageRules::formatPlaybackTime(36000s), QStringLiteral("10:00:00"));
        QCOMPARE(PlayerPageRules::artworkInitial(QStringLiteral("  abc")), QStringLiteral("A"));
        QCOMPARE(PlayerPageRules::artworkInitial(QStringLiteral("  ")), QStringLiteral("♪"));
        // The code of "a" is 97. The next check uses the character 360 codes higher and expects
        // the same hue, since hues wrap at 360.
        QCOMPARE(PlayerPageRules::artworkAccentHue(QStringLiteral("a")), 97);
        QCOMPARE(PlayerPageRules::artworkAccentHue(QStringLiteral("a")),
                 PlayerPageRules::artworkAccentHue(QString(QChar(97 + 360))));
    }

    // The listener's token goes to the active server only: another host, or
    // the same host on another port or scheme, never receives it.
    void mediaTokenOnlyForTheActiveEndpoint_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("token");
        QTest::newRow("server artwork") << "http://127.0.0.1:4533/api/v1/tracks/t1/artwork" << true;
        // This URL already has an access_token, and the current media token must still appear in
        // the result.
        QTest::newRow("server, other path") << "http://127.0.0.1:4533/covers/t1.jpg?access_token=old" << true;
        QTest::newRow("other host, media path") << "http://scraper.example/api/v1/tracks/t1/artwork" << false;
        QTest::newRow("other port") << "http://127.0.0.1:9999/api/v1/tracks/t1/artwork" << false;
        QTest::newRow("other scheme") << "https://127.0.0.1:4533/api/v1/tracks/t1/artwork" << false;
        QTest::newRow("host case") << "http://LOCALHOST/api/v1/tracks/t1/artwork" << false;
    }
    void mediaTokenOnlyForTheActiveEndpoint() {
        QFETCH(QString, url);
        QFETCH(bool, token);
        MediaAccessToken::useSession(QStringLiteral("http://127.0.0.1:4533"), QStringLiteral("session-secret"));
        MediaAccessToken::setMediaToken(QStringLiteral("media-secret"));
        // The endpoint ends in a slash here while the session's does not; the rows that expect a
        // token need both spellings to count as the same server.
        const QString request = PlayerPageRules::artworkRequestUrl(url, 1024, QStringLiteral("http://127.0.0.1:4533/"));
        const QUrlQuery query{QUrl(request)};
        QCOMPARE(query.queryItemValue(QStringLiteral("size")), QStringLiteral("1024"));
        // Searching the whole string catches the token wherever it lands, not just in one query
        // parameter.
        QCOMPARE(request.contains(QStringLiteral("media-secret")), token);
        // The session token must stay out of every request, including those to the active server.
        QVERIFY(!request.contains(QStringLiteral("session-secret")));
    }

    void defaultPortsMatch() {
        // An explicit 443 equals the https default, so both URLs name one endpoint. With an empty
        // endpoint nothing matches and the token is refused.
        QVERIFY(PlayerPageRules::mediaTokenAllowedFor(QStringLiteral("https://music.example:443/a"),
                                                      QStringLiteral("https://music.example")));
        QVERIFY(!PlayerPageRules::mediaTokenAllowedFor(QStringLiteral("not a url"), QStringLiteral("https://music.example")));
        QVERIFY(!PlayerPageRules::mediaTokenAllowedFor(QStringLiteral("https://music.example/a"), QString()));
    }

    void fileUrlsAreShownAsTheyAre() {
        MediaAccessToken::useSession(QStringLiteral("http://127.0.0.1:4533"), QStringLiteral("session-secret"));
        const QString file = QStringLiteral("file:///tmp/cover.jpg");
        // A local file gets neither a size nor a token, even with a session active; a blank URL
        // gives an empty string.
        QCOMPARE(PlayerPageRules::artworkRequestUrl(file, 1024, QStringLiteral("http://127.0.0.1:4533")), file);
        QCOMPARE(PlayerPageRules::artworkRequestUrl(QStringLiteral("  "), 1024, QStringLiteral("http://127.0.0.1:4533")),
                 QString());
    }
};

QTEST_GUILESS_MAIN(PlayerPageRulesTest)
#include "tst_player_page_rules.moc"

// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the information chips
// centred, the driving play button filled corner to corner, the padded
// visualizer panel and the lyric colours of the light theme.

#include "core/media/media_engine.h"
#include "core/widgets/liquid_glass_scope.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/track_route_extra.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_stream_routes.h"
#include "support/player_page_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QWheelEvent>
#include <QWindow>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// The gaps left and right of the first row of chips in `chips` (its chip
// holder is its first child), or {-1, -1} while there is none.
std::pair<double, double> firstRowGaps(QQuickItem *chips) {
    if (!chips || chips->childItems().isEmpty()) return {-1, -1};
    double left = 1e9, right = -1e9;
    for (QQuickItem *chip : chips->childItems().first()->childItems()) {
        if (!chip->isVisible() || chip->width() <= 0 || chip->y() > 0.5) continue;
        left = std::min(left, chip->x());
        right = std::max(right, chip->x() + chip->width());
    }
    if (right < 0) return {-1, -1};
    return {left, chips->width() - right};
}

}  // namespace

class PlayerPagePanelsTest : public PlayerPageTest {
    Q_OBJECT

private slots:
    // The information chips under the controls stand centred in their
    // width; the driving layout's play button is filled corner to corner
    // (light at the top left, deep at the bottom right) and its glow falls
    // below it.
    void chipsCentredAndPlayButtonFilledCornerToCorner() {
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *controls = nullptr;
        QTRY_VERIFY((controls = visible(QStringLiteral("playback-controls"))));
        QQuickItem *chips = nullptr;
        QTRY_VERIFY((chips = findShown(controls, QStringLiteral("player-quality-chip"))));
        // The row is laid out again when a chip's text arrives (the stream's
        // format after it opens): what counts is where it comes to rest.
        const auto centred = [chips] {
            const auto [left, right] = firstRowGaps(chips);
            return left > 10 && std::abs(left - right) <= 1;
        };
        QTRY_VERIFY2(centred(), qPrintable(QStringLiteral("left %1, right %2")
                                               .arg(firstRowGaps(chips).first)
                                               .arg(firstRowGaps(chips).second)));

        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        QQuickItem *play = nullptr;
        QTRY_VERIFY((play = visible(QStringLiteral("driving-play-pause"))));
        _scene->settle(600);
        const QImage shot = _scene->grab();
        save(QStringLiteral("player_page_driving_play_button.png"));
        const QRectF box = play->mapRectToScene(QRectF(0, 0, play->width(), play->height()));
        const auto at = [&](double fx, double fy) {
            return shot.pixelColor((QPointF(box.left() + box.width() * fx, box.top() + box.height() * fy) *
                                    shot.devicePixelRatio()).toPoint());
        };
        const QColor topLeft = at(0.22, 0.22), bottomRight = at(0.78, 0.78);
        const QColor topRight = at(0.78, 0.22), bottomLeft = at(0.22, 0.78);
        QVERIFY2(colourDistance(topLeft, bottomRight) > 40,
                 qPrintable(topLeft.name() + QLatin1Char(' ') + bottomRight.name()));
        QVERIFY2(colourDistance(topRight, bottomLeft) < 20,
                 qPrintable(topRight.name() + QLatin1Char(' ') + bottomLeft.name()));
        // 6 below the button the glow is nearer the button's deep colour
        // than 6 above it.
        const QColor below = at(0.5, 1 + 6 / box.height()), above = at(0.5, -6 / box.height());
        QVERIFY2(colourDistance(below, bottomRight) + 10 < colourDistance(above, bottomRight),
                 qPrintable(below.name() + QLatin1Char(' ') + above.name()));
    }

    // The visualizer panel stands padded: on the desktop in a box 18 across
    // and 12 down, drawn as a card for the carded styles and bare
    // otherwise; in the landscape layout 12 across and 8 down, bare.
    void visualizerPanelSitsPadded_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("across");
        QTest::addColumn<double>("down");
        QTest::addColumn<bool>("card");
        QTest::newRow("desktop glass") << 1400 << 800 << "desktop-visualizer-card" << int(PlayerLayoutStyle::glass)
                                       << 18.0 << 12.0 << true;
        QTest::newRow("desktop borderless") << 1400 << 800 << "desktop-visualizer-card"
                                            << int(PlayerLayoutStyle::borderless) << 18.0 << 12.0 << false;
        QTest::newRow("landscape glass") << 1100 << 700 << "landscape-visualizer-card" << int(PlayerLayoutStyle::glass)
                                         << 12.0 << 8.0 << false;
        // The portrait overview's visualizer is 96 high inside the preview,
        // whose card pads it 14 across and 8 down (2 across without a card).
        QTest::newRow("portrait glass") << 390 << 844 << "mobile-compact-lyrics-slot" << int(PlayerLayoutStyle::glass)
                                        << 14.0 << 8.0 << false;
        QTest::newRow("portrait borderless") << 390 << 844 << "mobile-compact-lyrics-slot"
                                             << int(PlayerLayoutStyle::borderless) << 2.0 << 0.0 << false;
    }
    void visualizerPanelSitsPadded() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, panel);
        QFETCH(int, style);
        QFETCH(double, across);
        QFETCH(double, down);
        QFETCH(bool, card);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle(style)));
        const bool portrait = width < height;
        if (portrait) awaitTask(prefs->setPlayerSecondScreen(PlayerSecondScreen::visualizer));
        openPlayer(width, height);
        if (!portrait) QVERIFY(click(visible(QStringLiteral("side-panel-visualizer"))));
        QQuickItem *visualizer = nullptr;
        QTRY_VERIFY((visualizer = visible(panel)));
        QQuickItem *side = nullptr;
        QTRY_VERIFY((side = portrait ? visible(QStringLiteral("mobile-compact-lyrics-content"))
                                     : visualizer->parentItem()));
        // Where the panel comes to rest once its layout has run (a panel
        // just shown is placed at the next frame's layout pass).
        const auto box = [&] {
            return visualizer->mapRectToItem(side, QRectF(0, 0, visualizer->width(), visualizer->height()));
        };
        const auto padded = [&] { return QRectF(across, down, side->width() - 2 * across, side->height() - 2 * down); };
        QTRY_COMPARE(box(), padded());
        if (portrait) {
            QCOMPARE(box().height(), 96.0);
            QTRY_VERIFY(findShown(visualizer, QStringLiteral("lyric-position-visualizer")) != nullptr);
        }
        QTRY_COMPARE(findShown(side, QStringLiteral("desktop-visualizer-box")) != nullptr, card);
        _scene->settle(300);
        save(QStringLiteral("player_page_visualizer_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    }

    // In the light theme an opaque white lyric colour would vanish on the
    // light page: every lyric view of the player draws it in the theme's
    // on-surface colour instead (the other lines in that colour, faded).
    void lightThemeLyricsReadOnTheSurface_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("driving");
        QTest::addColumn<QString>("area");
        QTest::addColumn<double>("otherAlpha");
        QTest::newRow("desktop lyrics card") << 1400 << 800 << false << "desktop-lyrics-card" << 0.46;
        QTest::newRow("landscape preview") << 1100 << 700 << false << "landscape-lyrics-card" << 0.46;
        QTest::newRow("portrait preview") << 390 << 844 << false << "mobile-player-overview" << 0.46;
        QTest::newRow("driving") << 1400 << 800 << true << "driving-lyrics" << 0.4;
    }
    void lightThemeLyricsReadOnTheSurface() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, driving);
        QFETCH(QString, area);
        QFETCH(double, otherAlpha);
        auto lyricRoutes = registerLyricRoutes(_scene->server(), 8);
        lyricRoutes->contents.insert(_queue.at(1), QStringLiteral("[00:00.00]Morning\n[03:00.00]Noon\n[03:30.00]Evening\n"));
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setThemeMode(ThemeMode::light));
        // White chosen for the lyrics while the light theme is on.
        awaitTask(prefs->setInAppLyricsColorArgb(0xFFFFFFFF));
        awaitTask(prefs->setInAppLyricsLineCount(2));
        QCOMPARE(quint32(prefs->preferences().inAppLyricsColorArgb), 0xFFFFFFFFu);
        if (driving) awaitTask(prefs->setDrivingModeEnabled(true));
        openPlayer(width, height);
        QQuickItem *lyrics = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((lyrics = visible(area)), 20000);
        const QColor onSurface = themeColour("onSurface");
        QVERIFY(onSurface.isValid() && onSurface != QColor(Qt::white));

        // The sung line: a row of the full list, or the compact current line.
        QQuickItem *sung = nullptr;
        QQuickItem *other = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sung = findShown(lyrics, QStringLiteral("lyric-words-0")))
                                     || (sung = findShown(lyrics, QStringLiteral("compact-lyric-horizontal-scroll"))),
                                 20000);
        QTRY_VERIFY((other = findShown(lyrics, QStringLiteral("lyric-words-1")))
                    || (other = findShown(findShown(lyrics, QStringLiteral("compact-lyric-1")), QStringLiteral("compact-lyric-text"))));
        _scene->settle(400);
        save(QStringLiteral("player_page_light_lyrics_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
        QCOMPARE(QQmlProperty::read(sung, "color").value<QColor>(), onSurface);
        const QColor faded = QQmlProperty::read(other, "color").value<QColor>();
        QCOMPARE(faded.rgb(), onSurface.rgb());
        // The alpha as drawn: the text's own, faded with the items around it
        // (the full list fades a row's text by opacity).
        double alpha = faded.alphaF();
        for (QQuickItem *up = other; up && up != lyrics; up = up->parentItem()) alpha *= up->opacity();
        QVERIFY2(std::abs(alpha - otherAlpha) < 0.01, qPrintable(QString::number(alpha)));
    }
};

MORAVINE_TEST_MAIN(PlayerPagePanelsTest)
#include "tst_player_page_panels.moc"

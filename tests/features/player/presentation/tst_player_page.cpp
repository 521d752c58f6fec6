// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the layout each size
// gets (screenshots of each kept as artefacts), the portrait stage's swipes
// and drag-to-dismiss, the seek slider seeking once at release, the sheets
// the transport dock opens, the collections sheet playing favourites, the
// desktop queue column (its header actions, handle drags, reopening at the
// current row), closing back one page and the dismiss shadow.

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
#include "support/player_scene_test.h"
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

// The blurred frames (filter layers) shown at or below `item`.
void collectBlurs(QQuickItem *item, QList<QQuickItem *> &blurs) {
    if (!RouterScene::effectivelyVisible(item)) return;
    if (item->metaObject()->indexOfProperty("capturedItem") >= 0) blurs << item;
    for (QQuickItem *child : item->childItems()) collectBlurs(child, blurs);
}

// What `blur` captures to blur, when it lies under the whole of it.
QQuickItem *capturedUnder(QQuickItem *blur) {
    auto *captured = QQmlProperty::read(blur, "capturedItem").value<QQuickItem *>();
    if (!captured || captured->width() <= 0 || captured->height() <= 0) return nullptr;
    const QRectF under = blur->mapRectToItem(captured, QRectF(0, 0, blur->width(), blur->height()));
    if (under.isEmpty() || !QRectF(0, 0, captured->width(), captured->height()).contains(under)) return nullptr;
    return captured;
}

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

// The regions Qt Quick's software renderer repaints, one per frame, as the
// renderer itself reports them on its debug category while a recorder
// lives. Other messages go on to the handler before it.
class RepaintRecorder {
public:
    RepaintRecorder() {
        s_current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=true"));
        _previous = qInstallMessageHandler(&RepaintRecorder::handle);
    }
    ~RepaintRecorder() {
        qInstallMessageHandler(_previous);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=false"));
        s_current = nullptr;
    }
    RepaintRecorder(const RepaintRecorder &) = delete;
    RepaintRecorder &operator=(const RepaintRecorder &) = delete;

    // Each frame's repainted rectangles so far.
    QList<QList<QRect>> frames() const {
        QMutexLocker lock(&_mutex);
        return _frames;
    }

    static qint64 area(const QList<QRect> &rects) {
        qint64 sum = 0;
        for (const QRect &r : rects) sum += qint64(r.width()) * r.height();
        return sum;
    }

private:
    static inline RepaintRecorder *s_current = nullptr;
    QtMessageHandler _previous = nullptr;
    mutable QMutex _mutex;
    QList<QList<QRect>> _frames;

    // "render QRegion(x,y wxh) ..." or "render QRegion(size=n, bounds=(...)
    // - [(x,y wxh), ...]) ...".
    static QList<QRect> rectsOf(const QString &message) {
        const qsizetype bracket = message.indexOf(QLatin1String(" - ["));
        const QString list = bracket >= 0 ? message.mid(bracket) : message;
        QList<QRect> rects;
        static const QRegularExpression rect(QStringLiteral("(-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
        for (auto it = rect.globalMatch(list); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            rects << QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
            if (bracket < 0) break;
        }
        return rects;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (s_current && type == QtDebugMsg && context.category &&
            qstrcmp(context.category, "qt.scenegraph.softwarecontext.renderer") == 0) {
            if (message.startsWith(QLatin1String("render QRegion(")) && !message.contains(QLatin1String("QRegion(null)")) &&
                !message.contains(QLatin1String("QRegion(empty)"))) {
                QMutexLocker lock(&s_current->_mutex);
                s_current->_frames << rectsOf(message);
            }
            return;
        }
        if (s_current && s_current->_previous) s_current->_previous(type, context, message);
    }
};

// The desktop lyric panel as the page sees it: counts the status requests.
class CountingLyricsSwitch : public DesktopLyricsSwitch {
public:
    int refreshes = 0;
    bool isEnabled() const override { return false; }
    QCoro::Task<void> enable() override { co_return; }
    QCoro::Task<void> disable() override { co_return; }
    QCoro::Task<void> refreshStatus() override {
        ++refreshes;
        co_return;
    }
    void onStateChanged(QObject *, std::function<void()>) override {}
};

}  // namespace

class PlayerPageTest : public PlayerSceneTest {
    Q_OBJECT

    std::shared_ptr<FakeCollectionsBackend> _collections;

    // A colour of the app's theme as it stands now.
    QColor themeColour(const char *name) {
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData(QByteArray("import QtQuick\nimport Moravine\nQtObject { property color value: Theme.") + name + " }",
                          QUrl());
        std::unique_ptr<QObject> probe(component.create(qmlContext(_scene->root())));
        return probe ? probe->property("value").value<QColor>() : QColor();
    }

    // A drag in steps of 10 units, `stepMs` apart (slow: well under any
    // fling speed).
    void drag(QPointF from, QPointF by, int stepMs = 30, const std::function<void()> &afterStep = {}) {
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from.toPoint());
        const int steps = int(std::max(std::abs(by.x()), std::abs(by.y())) / 10);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(&_scene->window(), (from + by * (double(i) / steps)).toPoint(), stepMs);
            if (afterStep) afterStep();
        }
        QTest::qWait(stepMs * 4);  // rest before letting go, so the release is slow
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (from + by).toPoint(), stepMs);
    }

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void init() {
        prepareScene(5);
        _collections = registerCollectionRoutes(_scene->server());
        _collections->of().favorites = {DemoLibrary::trackId(6), DemoLibrary::trackId(7)};
        _collections->of().playlists = {{QStringLiteral("pl-1"), QStringLiteral("Evening"), {DemoLibrary::trackId(5)}},
                                        {QStringLiteral("pl-2"), QStringLiteral("Empty"), {}}};
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() {
        if (auto p = _scene->container().read(sleepTimerControllerProvider)) p->cancel();
        _scene.reset();
    }

    // Every view of the page loads (a fault in one leaves the route blank).
    void everyViewLoads() {
        QVERIFY(_scene->show(400, 400));
        QDirIterator it(QStringLiteral(":/qt/qml/Moravine/features/player/presentation/page"), {QStringLiteral("*.qml")});
        int count = 0;
        while (it.hasNext()) {
            const QString file = it.next();
            QQmlComponent component(qmlEngine(_scene->root()), QUrl(QStringLiteral("qrc") + file));
            QVERIFY2(!component.isError(), qPrintable(component.errorString().replace(QLatin1Char('\n'), QLatin1String(" / "))));
            ++count;
        }
        QVERIFY(count > 20);
    }

    // The download button's messages (a failed download, a folder that
    // cannot be used) show in the page's message bar instead of being lost.
    void downloadButtonMessagesShow() {
        openPlayer(1280, 800);
        QQuickItem *slot = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slot = visible(QStringLiteral("player-current-track-download"))), 20000);
        QQuickItem *button = findShown(slot, QStringLiteral("offline-download-button"));
        QVERIFY(button);
        // The glyph shows the button's own state (a track not downloaded yet).
        QQuickItem *glyph = nullptr;
        QTRY_VERIFY((glyph = findShown(button, QStringLiteral("offline-download-glyph"))));
        QCOMPARE(glyph->property("name").toString(), QStringLiteral("download"));
        QVERIFY(!visible(QStringLiteral("player-page-message")));
        const QString message = QStringLiteral("离线下载操作失败：disk full");
        QVERIFY(QMetaObject::invokeMethod(button, "messageRequested", Q_ARG(QString, message)));
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-page-message-text"))), message);
    }

    // Copying the file path in the information panel says so on the page.
    void copiedPathIsSaidOnThePage() {
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(click(visible(QStringLiteral("side-panel-info"))));
        QQuickItem *copy = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((copy = visible(QStringLiteral("player-info-copy-path"))), 20000);
        QVERIFY(click(copy));
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-page-message-text"))), QStringLiteral("Path copied"));
    }

    // Each size of the page's own space gets its layout (the shell's rail
    // takes its part of the window); the page plays for real (the position
    // advances) and the desktop queue column's state survives switches.
    void layoutsFollowTheSpace() {
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *page = visible(QStringLiteral("player-page"));
        QVERIFY(page->width() >= 960);
        QVERIFY(visible(QStringLiteral("desktop-side-panel-segments")));
        QVERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QVERIFY(!visible(QStringLiteral("player-bar")));
        QTRY_COMPARE(textOf(visible(QStringLiteral("desktop-player-title"))), player()->state().currentTrack->title);
        // Playing for real: the position read-out moves on.
        const QString before = textOf(visible(QStringLiteral("player-position")));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(visible(QStringLiteral("player-position"))) != before, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position > 1500ms, 30000);
        _scene->settle(600);
        save(QStringLiteral("player_page_desktop_1400.png"));

        // Hide the queue column, go landscape and come back: still hidden.
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        _scene->resize(1100, 700);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("landscape-player-layout")));
        QVERIFY(page->width() < 960 && page->width() > page->height());
        QVERIFY(!visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(visible(QStringLiteral("landscape-side-panel-segments")));
        QVERIFY(visible(QStringLiteral("landscape-track-artwork")));
        // Below 960 the page lies on the immersive backdrop too.
        QVERIFY(visible(QStringLiteral("immersive-backdrop")));
        _scene->settle(600);
        save(QStringLiteral("player_page_landscape_1100.png"));
        _scene->resize(1400, 800);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(!visible(QStringLiteral("desktop-queue-panel")));

        // The side panel chosen in one layout is the other's.
        QVERIFY(click(visible(QStringLiteral("side-panel-info"))));
        QTRY_COMPARE(QQmlProperty::read(pageModel(), "sidePanel").toString(), QStringLiteral("info"));
        QTRY_VERIFY(visible(QStringLiteral("desktop-info-panel")));

        // A square space is portrait.
        _scene->resize(700, 700);
        _scene->settle();
        _scene->resize(700, 700 + int(page->width() - page->height()));
        _scene->settle();
        QCOMPARE(page->width(), page->height());
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-layout")));
        _scene->resize(390, 844);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-overview")));
        QVERIFY(visible(QStringLiteral("portrait-dock-glass")) || visible(QStringLiteral("portrait-dock-borderless")));
        QVERIFY(visible(QStringLiteral("immersive-backdrop")));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(visible(QStringLiteral("dock-position"))) != QLatin1String("0:00"), 20000);
        save(QStringLiteral("player_page_portrait_390.png"));

        // Driving mode wins at any size.
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        _scene->resize(1400, 900);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("driving-player-card")) || visible(QStringLiteral("driving-player-hud")));
        QVERIFY(!visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(!visible(QStringLiteral("player-dismiss-translate")));
        QVERIFY(visible(QStringLiteral("driving-transport-actions")));
        // The lyric lines in large type: the active one H / 1.5 within 18..46,
        // the others 0.62 of it.
        {
            QQuickItem *area = visible(QStringLiteral("driving-lyrics"));
            QVERIFY(area);
            const double expected = std::clamp(area->height() / 1.5, 18.0, 46.0);
            QQuickItem *lyrics = nullptr;
            QTRY_VERIFY((lyrics = findShown(area, QStringLiteral("now-playing-lyrics"))));
            QTRY_COMPARE(QQmlProperty::read(lyrics, "activePixelSize").toDouble(), expected);
            QCOMPARE(QQmlProperty::read(lyrics, "inactivePixelSize").toDouble(), expected * 0.62);
        }
        save(QStringLiteral("player_page_driving_1400.png"));
        _scene->resize(390, 844);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("driving-player-card")) || visible(QStringLiteral("driving-player-hud")));
        save(QStringLiteral("player_page_driving_390.png"));

        // The driving play button pauses.
        QVERIFY(click(visible(QStringLiteral("driving-play-pause"))));
        QTRY_COMPARE(player()->state().status, PlaybackStatus::paused);
    }

    // The cover of the playing track shows on the wide stage and in the
    // driving layout; driving mode shows where the track is (position, a
    // seek slider, the length) and its lyric line inside the window; a tap
    // on the driving cover opens the details of that track, carried along.
    void coversAndDrivingShowTheTrack() {
        auto lyricRoutes = registerLyricRoutes(_scene->server(), 8);
        lyricRoutes->contents.insert(_queue.at(1), QStringLiteral("[00:00.00]When the morning comes around again and the river "
                                                              "carries every name we gave it\n[01:00.00]Second line"));
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        const QString current = player()->state().currentTrack->id;
        QQuickItem *stageArt = nullptr;
        QTRY_VERIFY((stageArt = visible(QStringLiteral("desktop-track-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), stageArt, coverHue(current)) > 0.8, 15000);
        save(QStringLiteral("player_page_cover_1400.png"));

        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("driving-transport-actions")));
        _scene->settle(600);
        save(QStringLiteral("player_page_driving_cover_1400.png"));
        QQuickItem *art = nullptr;
        QTRY_VERIFY((art = visible(QStringLiteral("driving-track-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), art, coverHue(current), 0.3) > 0.8, 15000);
        // No time row: the lyrics have its height.
        for (const char *name : {"driving-progress", "driving-position", "driving-duration", "driving-seek-slider"})
            QVERIFY2(!visible(QString::fromLatin1(name)), name);
        // The lyric area lies inside the window; its long line keeps to one
        // row that slides sideways as it is sung, clipped to the area.
        QQuickItem *lyrics = visible(QStringLiteral("driving-lyrics"));
        QVERIFY(lyrics);
        QQuickItem *line = nullptr;
        QTRY_VERIFY((line = findShown(lyrics, QStringLiteral("compact-lyric-horizontal-scroll"))));
        const double pixels = QQmlProperty::read(line, "font").value<QFont>().pixelSize();
        QVERIFY2(line->height() < pixels * 1.5, qPrintable(QStringLiteral("%1 high at %2 px").arg(line->height()).arg(pixels)));
        QCOMPARE(QQmlProperty::read(line, "lineHeight").toDouble(), 1.25);
        QTRY_VERIFY(QQmlProperty::read(QQmlProperty::read(line, "driver").value<QObject *>(), "maxExtent").toDouble() > 0);
        const QRectF lineBox = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        const QRectF lyricsBox = lyrics->mapRectToScene(QRectF(0, 0, lyrics->width(), lyrics->height()));
        QVERIFY(lineBox.left() >= lyricsBox.left() - 0.5 && lineBox.right() <= lyricsBox.right() + 0.5);
        QVERIFY2(lyricsBox.left() >= 0 && lyricsBox.right() <= _scene->window().width(),
                 qPrintable(QStringLiteral("%1..%2").arg(lyricsBox.left()).arg(lyricsBox.right())));

        // The cover opens the track's details, with the track.
        QVERIFY(click(art));
        QTRY_COMPARE(_scene->router().location(), QStringLiteral("/tracks/") + current + QStringLiteral("/details"));
        const std::optional<Track> carried = TrackRouteExtra::unwrap(_scene->router().current().extra);
        QVERIFY(carried);
        QCOMPARE(carried->id, current);
    }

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
        QTRY_VERIFY(firstRowGaps(chips).first > 10);
        const auto [left, right] = firstRowGaps(chips);
        QVERIFY2(std::abs(left - right) <= 1, qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));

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
        QQuickItem *side = portrait ? visible(QStringLiteral("mobile-compact-lyrics-content")) : visualizer->parentItem();
        QVERIFY(side);
        const QRectF box = visualizer->mapRectToItem(side, QRectF(0, 0, visualizer->width(), visualizer->height()));
        QCOMPARE(box.x(), across);
        QCOMPARE(box.y(), down);
        QCOMPARE(box.width(), side->width() - 2 * across);
        QCOMPARE(box.height(), side->height() - 2 * down);
        if (portrait) {
            QCOMPARE(box.height(), 96.0);
            QTRY_VERIFY(findShown(visualizer, QStringLiteral("lyric-position-visualizer")) != nullptr);
        }
        QCOMPARE(findShown(side, QStringLiteral("desktop-visualizer-box")) != nullptr, card);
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

    // The driving layout's frame: for the carded styles a card inset
    // 12 / 8 / 12 (glass while the glass effect is on, else a faint box)
    // with the content 18 / 8 / 14 inside it; otherwise bare insets of
    // 16 / 8 / 12.
    void drivingFrame_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("glass");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QRectF>("insets");  // left, top, right, bottom
        QTest::newRow("glass card") << int(PlayerLayoutStyle::glass) << true << "driving-player-card"
                                    << "driving-player-glass" << QRectF(30, 16, 30, 26);
        QTest::newRow("plain card") << int(PlayerLayoutStyle::vinylCard) << false << "driving-player-card"
                                    << "driving-player-plain-card" << QRectF(30, 16, 30, 26);
        QTest::newRow("bare") << int(PlayerLayoutStyle::borderless) << true << "driving-player-hud" << QString()
                              << QRectF(16, 8, 16, 12);
    }
    void drivingFrame() {
        QFETCH(int, style);
        QFETCH(bool, glass);
        QFETCH(QString, frame);
        QFETCH(QString, card);
        QFETCH(QRectF, insets);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle(style)));
        awaitTask(prefs->setDrivingModeEnabled(true));
        openPlayer(900, 700);
        auto *scope = qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(_scene->root(), true));
        QVERIFY(scope);
        scope->setEnabled(glass);
        QQuickItem *layout = nullptr;
        QTRY_VERIFY((layout = visible(frame)));
        QQuickItem *content = findShown(layout, QStringLiteral("driving-content"));
        QVERIFY(content);
        const QRectF box = content->mapRectToItem(layout, QRectF(0, 0, content->width(), content->height()));
        QCOMPARE(box.left(), insets.left());
        QCOMPARE(box.top(), insets.top());
        QCOMPARE(layout->width() - box.right(), insets.width());
        QCOMPARE(layout->height() - box.bottom(), insets.height());
        for (const char *name : {"driving-player-glass", "driving-player-plain-card"})
            QCOMPARE(findShown(layout, QString::fromLatin1(name)) != nullptr, card == QLatin1String(name));
        _scene->settle(300);
        save(QStringLiteral("player_page_driving_frame_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    }

    // The driving layout by the space its content has: side by side from 560
    // wide, stacked below; the cover only above 220 high when side by side,
    // and in the stack only when its side would exceed 60. Every control
    // stays inside the content, and the transport and action rows stand
    // spread evenly (equal space before, between and after their buttons).
    void drivingArrangementFollowsTheSpace_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("side");  // 0: no cover
        QTest::newRow("560 wide") << 560 << 600 << true << 0.18 * 560;
        QTest::newRow("559 narrow") << 559 << 800 << false << 0.62 * 559;
        QTest::newRow("wide, 220 high") << 800 << 220 << true << 0.0;
        QTest::newRow("wide, 221 high") << 800 << 221 << true << 0.48 * 221;
        QTest::newRow("wide, tall") << 880 << 800 << true << 0.18 * 880;
        QTest::newRow("narrow, 390 high") << 400 << 390 << false << 0.0;
        QTest::newRow("narrow, 391 high") << 400 << 391 << false << 61.0;
    }
    void drivingArrangementFollowsTheSpace() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, wide);
        QFETCH(double, side);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle::borderless));
        awaitTask(prefs->setDrivingModeEnabled(true));
        openPlayer(900, 700);
        QQuickItem *content = nullptr;
        QTRY_VERIFY((content = visible(QStringLiteral("driving-content"))));
        const int dx = _scene->window().width() - int(content->width());
        const int dy = _scene->window().height() - int(content->height());
        _scene->resize(w + dx, h + dy);
        _scene->settle();
        QTRY_COMPARE(content->width(), double(w));
        QTRY_COMPARE(content->height(), double(h));
        const QString shownForm = QString::fromLatin1(wide ? "driving-wide-arrangement" : "driving-narrow-arrangement");
        const QString otherForm = QString::fromLatin1(wide ? "driving-narrow-arrangement" : "driving-wide-arrangement");
        QTRY_VERIFY(visible(shownForm));
        QVERIFY(!visible(otherForm));
        QQuickItem *art = visible(QStringLiteral("driving-track-artwork"));
        if (side > 0) {
            QVERIFY(art);
            QVERIFY2(std::abs(art->width() - side) < 0.01, qPrintable(QString::number(art->width())));
        } else {
            QVERIFY2(!art || art->width() <= 0, "no cover");
        }
        _scene->settle(300);
        save(QStringLiteral("player_page_driving_%1x%2.png").arg(w).arg(h));

        const auto sceneBox = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF inside = sceneBox(content).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QStringList controls{"driving-previous", "driving-play-pause", "driving-next", "driving-favorite-toggle",
                                   "driving-mode-toggle", "driving-view-lyrics", "sleep-timer-button",
                                   "driving-track-title", "player-close", "player-queue"};
        for (const QString &name : controls) {
            QQuickItem *control = findShown(content, name);
            QVERIFY2(control, qPrintable(name));
            QVERIFY2(inside.contains(sceneBox(control)),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(sceneBox(control).x())
                                    .arg(sceneBox(control).y()).arg(sceneBox(control).width()).arg(sceneBox(control).height())));
        }
        const QList<QStringList> rows{{"driving-previous", "driving-play-pause", "driving-next"},
                                      {"driving-favorite-toggle", "driving-mode-toggle", "driving-view-lyrics",
                                       "sleep-timer-button"}};
        const QStringList rowNames{"driving-transport-actions", "driving-small-actions"};
        for (int r = 0; r < rows.size(); ++r) {
            const QRectF row = sceneBox(findShown(content, rowNames.at(r)));
            QList<double> gaps;
            double edge = row.left();
            for (const QString &name : rows.at(r)) {
                const QRectF box = sceneBox(findShown(content, name));
                gaps << box.left() - edge;
                edge = box.right();
            }
            gaps << row.right() - edge;
            QString shown;
            for (double gap : gaps) shown += QString::number(gap) + QLatin1Char(' ');
            for (double gap : gaps)
                QVERIFY2(std::abs(gap - gaps.first()) < 1 && gap >= -0.5, qPrintable(rowNames.at(r) + QStringLiteral(": gaps ") + shown));
        }
        // The favourite is one of the small actions, the same size as the others.
        const QSizeF favourite = sceneBox(findShown(content, QStringLiteral("driving-favorite-toggle"))).size();
        for (const char *name : {"driving-mode-toggle", "driving-view-lyrics"})
            QCOMPARE(favourite, sceneBox(findShown(content, QString::fromLatin1(name))).size());
    }

    // A renderer with shaders blurs a captured picture of what lies beneath
    // a panel; without one the panel's frame is a bare veil over the page.
    // Every blurred frame on the wide page (the queue column, shown again
    // by its toggle, and the carded controls) captures the page's backdrop
    // art, which lies under the whole panel.
    void panelsBlurThePageBeneath_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("glass") << int(PlayerLayoutStyle::glass);
        QTest::newRow("borderless") << int(PlayerLayoutStyle::borderless);
    }
    void panelsBlurThePageBeneath() {
        QFETCH(int, style);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle(style)));
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QQuickItem *queue = nullptr;
        QTRY_VERIFY((queue = visible(QStringLiteral("desktop-queue-panel"))));
        QTRY_VERIFY(findShown(queue, QStringLiteral("queue-panel-frame")));
        _scene->settle(300);

        QList<QQuickItem *> blurs;
        collectBlurs(visible(QStringLiteral("player-page")), blurs);
        QQuickItem *queueBlur = nullptr;
        for (QQuickItem *blur : blurs)
            if (queue->isAncestorOf(blur)) queueBlur = blur;
        QVERIFY(queueBlur);
        QCOMPARE(queueBlur->size(), queue->size());
        for (QQuickItem *blur : blurs) {
            QQuickItem *captured = capturedUnder(blur);
            QVERIFY2(captured, qPrintable(blur->parentItem()->objectName()));
            QCOMPARE(captured->objectName(), QStringLiteral("immersive-backdrop-art"));
        }
        save(QStringLiteral("player_page_desktop_queue_%1.png").arg(QTest::currentDataTag()));
    }

    // When the window comes back to the foreground (another window had the
    // focus), the open player asks the desktop lyric panel for its status
    // again; once the page is closed it no longer does.
    void foregroundAsksTheDesktopLyricsStatus() {
        auto panel = std::make_shared<CountingLyricsSwitch>();
        _scene->container().overrideWithValue<DesktopLyricsSwitch>(desktopLyricsSwitchProvider, panel);
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        // The offscreen platform keeps the application active whatever has
        // the focus: the test says what the platform would report when the
        // user leaves for another program and comes back.
        const auto leaveAndReturn = [] {
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        };
        const int before = panel->refreshes;
        leaveAndReturn();
        QTRY_COMPARE(panel->refreshes, before + 1);

        QVERIFY(_scene->router().pop());
        _scene->settle();
        QTRY_VERIFY(!visible(QStringLiteral("player-page")));
        leaveAndReturn();
        QTest::qWait(200);
        QCOMPARE(panel->refreshes, before + 1);
    }

    // A downloaded track's cover comes from its file in the downloads, so
    // the stage shows it even when the server gives no cover any more.
    void downloadedTrackShowsItsCoverFile() {
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        const QString current = player()->state().currentTrack->id;
        // The download button downloads the track, with its cover.
        QQuickItem *slot = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slot = visible(QStringLiteral("player-current-track-download"))), 20000);
        QQuickItem *button = findShown(slot, QStringLiteral("offline-download-button"));
        QVERIFY(button && button->width() >= 30 && button->height() >= 30);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 20000);
        QVERIFY(click(button));
        // The click is answered on the page: the download has started.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(visible(QStringLiteral("player-page-message-text")))
                                     .contains(player()->state().currentTrack->title),
                                 20000);
        const auto downloads = _scene->container().read(offlineDownloadsControllerProvider);
        const auto status = [&] {
            const OfflineDownloadTask *task = downloads->state() ? downloads->state()->task(current) : nullptr;
            return task ? int(task->status) : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(OfflineDownloadStatus::completed), 60000);

        QVERIFY(_scene->router().pop());
        _scene->settle();
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), HttpResponse::empty(404));
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        QQuickItem *stageArt = nullptr;
        QTRY_VERIFY((stageArt = visible(QStringLiteral("desktop-track-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(stageArt, "url").toString().startsWith(QLatin1String("file:")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), stageArt, coverHue(current)) > 0.8, 15000);
        save(QStringLiteral("player_page_downloaded_cover.png"));
        // The downloads outlive the scene: later cases must stream the track.
        awaitTask(downloads->deleteDownload(current));
        QTRY_COMPARE_WITH_TIMEOUT(status(), -1, 20000);
    }

    // A server with no cover for the track: the stage keeps its skeleton
    // once the lookup has come back empty; the generated fallback is for
    // blank URLs, failed lookups and pictures that do not decode.
    void stageWithoutAServerCoverKeepsItsSkeleton() {
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), HttpResponse::empty(404));
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        const QString current = player()->state().currentTrack->id;
        QQuickItem *stageArt = nullptr;
        QTRY_VERIFY((stageArt = visible(QStringLiteral("desktop-track-artwork"))));
        QTRY_COMPARE(QQmlProperty::read(stageArt, "trackId").toString(), current);
        QTRY_VERIFY_WITH_TIMEOUT(
            _scene->server().requestCount(QStringLiteral("/api/v1/tracks/%1/artwork").arg(current)) > 0, 15000);
        // The cover's image has reported that there is nothing to show.
        const auto imageFailed = [&] {
            const auto images = stageArt->findChildren<QQuickItem *>();
            return std::any_of(images.begin(), images.end(), [](QQuickItem *item) {
                return QByteArray(item->metaObject()->className()).startsWith("QQuickImage") &&
                       item->property("status").toInt() == 3;  // Image.Error
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(imageFailed(), 15000);
        _scene->settle(600);
        QCOMPARE(QQmlProperty::read(stageArt, "shown").toString(), QStringLiteral("skeleton"));
        auto *skeleton = stageArt->findChild<QQuickItem *>(QStringLiteral("player-artwork-skeleton"));
        auto *fallback = stageArt->findChild<QQuickItem *>(QStringLiteral("player-artwork-fallback"));
        QVERIFY(skeleton && fallback);
        QVERIFY(RouterScene::effectivelyVisible(skeleton));
        QCOMPARE(skeleton->opacity(), 1.0);
        QVERIFY(!RouterScene::effectivelyVisible(fallback));
        save(QStringLiteral("player_page_no_server_cover.png"));
    }

    // Skipping on while the next cover is slow to come: the stage keeps the
    // cover it shows (no skeleton, no blank) until the next one is there.
    void stageKeepsItsCoverWhileTheNextLoads() {
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        const QString first = player()->state().currentTrack->id;
        QQuickItem *stageArt = nullptr;
        QTRY_VERIFY((stageArt = visible(QStringLiteral("desktop-track-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), stageArt, coverHue(first)) > 0.8, 15000);

        // The same covers as before, each an answer 1.5 s late.
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [](const RecordedRequest &request) {
            QImage image(64, 64, QImage::Format_RGB32);
            const int hue = int(qHash(request.param(QStringLiteral("id"))) % 360);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor::fromHsv(hue, 150, 120 + x + y / 2));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png").withDelay(1500);
        });
        awaitTask(player()->next());
        QTRY_VERIFY(player()->state().currentTrack->id != first);
        const QString second = player()->state().currentTrack->id;
        QTRY_COMPARE(QQmlProperty::read(stageArt, "trackId").toString(), second);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(QQmlProperty::read(stageArt, "shown").toString(), QStringLiteral("image"));
            QVERIFY2(coverShare(_scene->grab(), stageArt, coverHue(first)) > 0.8, "the cover before stays");
            QTest::qWait(150);
        }
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), stageArt, coverHue(second)) > 0.8, 15000);
    }

    // The seek slider moves only its thumb while dragged and seeks once, at
    // release, to where it was let go.
    void seekOnceOnRelease() {
        _streams->toneDurationMs = 200000;
        openPlayer(1400, 800);
        QQuickItem *slider = nullptr;
        QTRY_VERIFY((slider = visible(QStringLiteral("player-progress-slider"))));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().duration > 0ms, 20000);
        QTRY_VERIFY(QQmlProperty::read(pageModel(), "seekable").toBool());
        QObject *model = pageModel();
        const QPointF left = slider->mapToScene(QPointF(8, slider->height() / 2));
        const double span = slider->width() - 16;
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, (left + QPointF(span * 0.2, 0)).toPoint());
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(&_scene->window(), (left + QPointF(span * (0.2 + 0.05 * i), 0)).toPoint(), 20);
        _scene->settle(200);
        QCOMPARE(QQmlProperty::read(model, "seekCount").toInt(), 0);
        QVERIFY(QQmlProperty::read(slider, "dragging").toBool());
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (left + QPointF(span * 0.7, 0)).toPoint());
        QTRY_COMPARE(QQmlProperty::read(model, "seekCount").toInt(), 1);
        // Released at 70 % of the length: playback goes on from there.
        const auto duration = player()->state().duration;
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position >= duration * 65 / 100, 20000);
        QVERIFY(player()->state().position < duration * 80 / 100);
        _scene->settle(300);
        QCOMPARE(QQmlProperty::read(model, "seekCount").toInt(), 1);
    }

    // A position report moves the position group alone: the track and
    // playback groups stay silent, the position follows every report (the
    // engine's rate), and its read-out changes once a second at most. The
    // played part moves in whole pixels.
    void positionReportsTouchOnlyThePosition() {
        _streams->toneDurationMs = 200000;
        openPlayer(1400, 800);
        QObject *model = pageModel();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().duration > 0ms && player()->state().position > 300ms, 20000);
        QTRY_VERIFY(QQmlProperty::read(model, "seekable").toBool());
        _scene->settle(300);

        QSignalSpy track(model, SIGNAL(trackChanged()));
        QSignalSpy playback(model, SIGNAL(playbackChanged()));
        QSignalSpy position(model, SIGNAL(positionChanged()));
        QSignalSpy positionText(model, SIGNAL(positionTextChanged()));
        QList<qint64> reported;
        const QMetaObject::Connection reports = connect(player().get(), &PlayerController::stateChanged, this, [&]() {
            const qint64 at = player()->state().position.count();
            if (reported.isEmpty() || reported.last() != at) reported << at;
        });
        const qint64 start = player()->state().position.count();
        QTRY_VERIFY_WITH_TIMEOUT(reported.size() >= 8 && player()->state().position.count() > start + 2200, 20000);
        disconnect(reports);

        QCOMPARE(track.count(), 0);
        QCOMPARE(playback.count(), 0);
        QVERIFY(position.count() >= reported.size());
        // One change of the read-out per second passed.
        QCOMPARE(positionText.count(), int(reported.last() / 1000 - start / 1000));
        QCOMPARE(QQmlProperty::read(model, "positionText").toString(),
                 QStringLiteral("%1:%2").arg(reported.last() / 60000).arg(reported.last() / 1000 % 60, 2, 10, QLatin1Char('0')));
        QCOMPARE(QQmlProperty::read(model, "positionMs").toDouble(), double(reported.last()));

        QQuickItem *played = visible(QStringLiteral("player-progress-played"));
        QVERIFY(played);
        QVERIFY(played->width() > 0);
        QCOMPARE(played->width(), std::round(played->width()));
    }

    // Paused, the page on screen draws not a single frame, whatever lyrics
    // the track has (word-timed, line-timed, untimed): nothing on it moves.
    void pausedPageDrawsNoFrame_data() {
        QTest::addColumn<QString>("lyrics");
        QString words, lines;
        for (int i = 0; i < 60; ++i) {
            const QString at = QStringLiteral("%1:00.00").arg(i, 2, 10, QLatin1Char('0'));
            words += QStringLiteral("[%1]<%1>Under <%2:00.60>the <%2:01.20>rain\n")
                         .arg(at)
                         .arg(i, 2, 10, QLatin1Char('0'));
            lines += QStringLiteral("[%1]Line %2\n").arg(at).arg(i + 1);
        }
        QTest::newRow("word-timed") << words;
        QTest::newRow("line-timed") << lines;
        QTest::newRow("untimed") << QStringLiteral("Under the rain\nWe sing\n");
    }

    void pausedPageDrawsNoFrame() {
        QFETCH(QString, lyrics);
        auto routes = registerLyricRoutes(_scene->server(), 8);
        for (int i = 0; i < 5; ++i) routes->contents.insert(DemoLibrary::trackId(i), lyrics);
        _streams->toneDurationMs = 200000;
        openPlayer(1400, 800);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position > 500ms, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("now-playing-lyrics-body")), 20000);
        QVERIFY(click(visible(QStringLiteral("player-play-pause"))));
        QTRY_COMPARE(player()->state().status, PlaybackStatus::paused);
        // The button's press feedback and the last position report settle.
        _scene->settle(1500);
        int frames = 0;
        connect(&_scene->window(), &QQuickWindow::frameSwapped, &_scene->window(), [&frames] { ++frames; });
        QTest::qWait(1000);
        QCOMPARE(frames, 0);
        // Playing again, it draws again.
        QVERIFY(click(visible(QStringLiteral("player-play-pause"))));
        QTRY_COMPARE(player()->state().status, PlaybackStatus::playing);
        QTRY_VERIFY(frames > 0);
    }

    // Playing a long track (a second of it is under a pixel of the slider)
    // with line-timed lyrics whose next line is a minute away, or with none,
    // the page draws only when what it shows changes: the read-out once a
    // second and now and then a pixel of the played part, a handful of
    // frames in two seconds and not one per position report.
    void playingPageDrawsOnlyWhatChanges_data() {
        QTest::addColumn<QString>("lyrics");
        QString lines;
        for (int i = 0; i < 25; ++i)
            lines += QStringLiteral("[%1:00.00]Line %2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1);
        QTest::newRow("line-timed") << lines;
        QTest::newRow("no lyrics") << QString();
    }

    void playingPageDrawsOnlyWhatChanges() {
        QFETCH(QString, lyrics);
        auto routes = registerLyricRoutes(_scene->server(), 8);
        for (int i = 0; i < 5; ++i)
            routes->contents.insert(DemoLibrary::trackId(i),
                                    lyrics.isEmpty() ? std::nullopt : std::optional<QString>(lyrics));
        // 800 s: a second is under a pixel of the 1400-wide page's slider.
        for (int i = 0; i < 5; ++i) _streams->library->setTrackField(i, QStringLiteral("duration"), 800);
        _streams->sampleRate = 8000;
        _streams->toneDurationMs = 800000;
        openPlayer(1400, 800);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().duration > 0ms && player()->state().position > 500ms, 20000);
        QQuickItem *slider = nullptr;
        QTRY_VERIFY((slider = visible(QStringLiteral("player-progress-slider"))));
        const double pixelsPerSecond = (slider->width() - 16) * 1000.0 / double(player()->state().duration.count());
        QVERIFY2(pixelsPerSecond < 1.0, qPrintable(QString::number(pixelsPerSecond)));
        if (!lyrics.isEmpty()) QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("now-playing-lyrics-body")), 20000);
        _scene->settle(1500);

        int frames = 0;
        connect(&_scene->window(), &QQuickWindow::frameSwapped, &_scene->window(), [&frames] { ++frames; });
        const auto start = player()->state().position;
        QTest::qWait(2000);
        QVERIFY2(frames <= 6, qPrintable(QStringLiteral("%1 frames in 2 s").arg(frames)));
        // Still playing, and the slider followed it.
        QCOMPARE(player()->state().status, PlaybackStatus::playing);
        QVERIFY(player()->state().position >= start + 1500ms);
        QVERIFY(QQmlProperty::read(slider, "value").toDouble() >= double((start + 1500ms).count()));
    }

    // Playing word-timed lyrics on the wide page, a frame repaints what
    // changed on it (the sung line, the read-out, the slider's pixel) and
    // not the page beneath them: each frame a small part of the window.
    void playingWordLyricsRepaintOnlyWhatChanges() {
        // A line every 40 s, its words 3 s apart: the sung line moves on
        // for half a minute without the list scrolling to the next one.
        QString words;
        for (int i = 0; i < 20; ++i) {
            const int at = i * 40;
            const auto stamp = [](int s) {
                return QStringLiteral("%1:%2.00").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
            };
            words += QStringLiteral("[%1]").arg(stamp(at));
            int w = 0;
            for (const char *word : {"Under", "the", "slow", "and", "silver", "rain", "we", "sing"})
                words += QStringLiteral("<%1>%2 ").arg(stamp(at + 3 * w++), QString::fromLatin1(word));
            words += QLatin1Char('\n');
        }
        auto routes = registerLyricRoutes(_scene->server(), 8);
        for (int i = 0; i < 5; ++i) routes->contents.insert(DemoLibrary::trackId(i), words);
        _streams->toneDurationMs = 200000;
        openPlayer(1400, 800);
        QVERIFY(_scene->window().rendererInterface());
        if (_scene->window().rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the software renderer reports what it repaints");
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position > 500ms, 20000);
        QQuickItem *sung = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sung = visible(QStringLiteral("lyric-words-0"))) &&
                                     QQmlProperty::read(sung, "ticking").toBool(),
                                 20000);
        _scene->settle(1500);
        QVERIFY2(player()->state().position < 30s, "still on the first line");

        // The box of the word under way, in window pixels: the part of the
        // line drawn again at each step of the effect.
        const auto sungBox = [this, sung]() {
            for (QQuickItem *child : sung->childItems())
                if (child->isVisible()) {
                    const qreal ratio = _scene->window().effectiveDevicePixelRatio();
                    const QRectF r = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
                    return QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect();
                }
            return QRect();
        };
        std::optional<RepaintRecorder> recorder(std::in_place);
        const double sungBefore = QQmlProperty::read(sung, "sungFraction").toDouble();
        const QRect boxBefore = sungBox();
        QTest::qWait(2000);
        const QList<QList<QRect>> frames = recorder->frames();
        recorder.reset();
        const QRect boxes = boxBefore.united(sungBox());
        QVERIFY(!boxes.isEmpty());
        // The word's steps reach the screen: frame after frame repaints it.
        const auto repaintsWord = [&boxes](const QList<QRect> &frame) {
            return std::any_of(frame.cbegin(), frame.cend(), [&boxes](const QRect &r) { return r.intersects(boxes); });
        };
        const auto wordFrames = std::count_if(frames.cbegin(), frames.cend(), repaintsWord);
        QVERIFY2(wordFrames >= 10, qPrintable(QStringLiteral("%1 of %2 frames repaint the sung word").arg(wordFrames).arg(frames.size())));

        QCOMPARE(player()->state().status, PlaybackStatus::playing);
        QVERIFY(QQmlProperty::read(sung, "sungFraction").toDouble() > sungBefore);
        // The word effect moved: frames were drawn.
        QVERIFY2(frames.size() >= 5, qPrintable(QStringLiteral("%1 frames").arg(frames.size())));
        const qint64 window = qint64(_scene->window().width()) * _scene->window().height();
        for (const QList<QRect> &frame : frames) {
            QString rects;
            for (const QRect &r : frame) rects += QStringLiteral(" %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            QVERIFY2(RepaintRecorder::area(frame) * 20 <= window, qPrintable(QStringLiteral("repainted:") + rects));
        }
    }

    // Portrait stage: swipes between the four pages and drag-to-dismiss.
    void portraitStageGestures() {
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        QCOMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);
        const QPointF middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() * 0.3));

        // 100 to the left: the lyrics page; a slow 60 back: stays there.
        drag(middle, QPointF(-100, 0));
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
        drag(middle, QPointF(60, 0), 60);
        _scene->settle(400);
        QCOMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
        QVERIFY(visible(QStringLiteral("mobile-full-lyrics-card")));
        save(QStringLiteral("player_page_portrait_lyrics_page.png"));
        drag(middle, QPointF(100, 0));
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);
        // A new track brings the stage back to the overview.
        drag(middle, QPointF(-100, 0));
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
        awaitTask(player()->next());
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);

        // A slow 100-point drag down, after the swipes, drives the dismiss
        // (progress 0.408 of 151.92) and springs back; the page stays.
        QQuickItem *page = visible(QStringLiteral("player-page"));
        QVERIFY(page);
        QObject *progress = QQmlProperty::read(page, "dismiss").value<QObject *>();
        QVERIFY(progress);
        double pulled = 0;
        drag(middle, QPointF(0, 100), 40,
             [&] { pulled = std::max(pulled, QQmlProperty::read(progress, "progress").toDouble()); });
        QVERIFY2(std::abs(pulled - 0.408) < 0.03, qPrintable(QString::number(pulled)));
        QTRY_COMPARE(QQmlProperty::read(progress, "progress").toDouble(), 0.0);
        _scene->settle(300);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        // A drag starting more than 0.6 of the screen height below the
        // stage's top does nothing.
        QVERIFY(stage->height() > 0.6 * 844 + 30);
        drag(stage->mapToScene(QPointF(stage->width() / 2, 0.6 * 844 + 20)), QPointF(0, 160), 40);
        _scene->settle(400);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        QCOMPARE(QQmlProperty::read(progress, "progress").toDouble(), 0.0);

        // 150 points down closes the player back to the library.
        drag(middle, QPointF(0, 150), 40);
        QTRY_COMPARE_WITH_TIMEOUT(_scene->router().current().path, QStringLiteral("/tracks"), 5000);
    }

    // One heart shape on every page: the album page's rows, the player
    // page's desktop identity and control block, the portrait heading and
    // the driving layout all draw the same FavoriteHeart, each at its own
    // size and in its own colours; a favourite's heart is drawn filled in
    // its colour.
    void oneHeartShapeWithEachPlacesColours() {
        const auto heartIn = [this](const QString &name) -> QQuickItem * {
            QQuickItem *button = nullptr;
            if (!QTest::qWaitFor([&] { return (button = visible(name)) != nullptr; }, 20000)) return nullptr;
            return findShown(button, QStringLiteral("favorite-heart"));
        };
        int drawnChecked = 0;
        // Each place: its size, and the fill of a favourite or the outline's
        // alpha (over the on-surface colour) otherwise.
        const auto check = [&](const QString &name, double size, const QColor &filled, double outlineAlpha) {
            QQuickItem *heart = heartIn(name);
            QVERIFY2(heart, qPrintable(name));
            QCOMPARE(heart->width(), size);
            const bool favorite = QQmlProperty::read(heart, "favorite").toBool();
            const QColor color = QQmlProperty::read(heart, "color").value<QColor>();
            if (favorite) {
                QVERIFY2(filled.isValid(), qPrintable(name));
                QCOMPARE(color.name(QColor::HexArgb), filled.name(QColor::HexArgb));
                // Drawn (where the window shows it): the middle of the heart is its fill.
                _scene->settle();
                const QImage shot = _scene->grab();
                const QPointF middle = heart->mapToScene(QPointF(size / 2, size / 2));
                if (_scene->window().contentItem()->contains(middle)) {
                    const QColor drawn = shot.pixelColor((middle * shot.devicePixelRatio()).toPoint());
                    QVERIFY2(colourDistance(drawn, filled) < 12, qPrintable(name + QLatin1Char(' ') + drawn.name()));
                    ++drawnChecked;
                }
            } else {
                QVERIFY2(outlineAlpha > 0, qPrintable(name));
                QVERIFY2(std::abs(color.alphaF() - outlineAlpha) < 0.01, qPrintable(name + QLatin1Char(' ') + QString::number(color.alphaF())));
            }
        };
        const QColor pink(0xFF, 0x91, 0xB6), deepPink(0xFF, 0x6B, 0x9A);

        // The album page: a favourite row (track 6).
        QVERIFY(_scene->show(1400, 800));
        const QString album = DemoLibrary(8).track(6).value(QStringLiteral("album")).toString();
        _scene->router().go(QStringLiteral("/albums/") + QString::fromUtf8(QUrl::toPercentEncoding(album)));
        const QString favouriteRow = QStringLiteral("favorite-toggle-") + DemoLibrary::trackId(6);
        QVERIFY(heartIn(favouriteRow));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(heartIn(favouriteRow), "favorite").toBool(), 20000);
        check(favouriteRow, 22, pink, 0);

        // The player page, playing track 1 (not a favourite), in each layout.
        openPlayer(1400, 800);
        check(QStringLiteral("desktop-favorite-toggle"), 22, pink, 0.72);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        _scene->resize(390, 844);
        _scene->settle();
        check(QStringLiteral("portrait-heading-favorite"), 20, deepPink, 0.62);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        // Made a favourite there: filled, each heart in its own colour.
        QVERIFY(click(visible(QStringLiteral("portrait-heading-favorite"))));
        QTRY_VERIFY(QQmlProperty::read(heartIn(QStringLiteral("portrait-heading-favorite")), "favorite").toBool());
        check(QStringLiteral("portrait-heading-favorite"), 20, deepPink, 0.62);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        save(QStringLiteral("player_page_portrait_favourite.png"));
        _scene->resize(1400, 800);
        _scene->settle();
        check(QStringLiteral("desktop-favorite-toggle"), 22, pink, 0.72);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        _scene->resize(1400, 900);
        _scene->settle();
        check(QStringLiteral("driving-favorite-toggle"), 20, pink, 0.62);
        save(QStringLiteral("player_page_driving_favourite.png"));
        QVERIFY(drawnChecked >= 4);
    }

    // A page's list pulled down past its top drives the dismiss through the
    // list (also from the lower part of the stage, where a drag of the stage
    // itself does nothing); inside a scrolled list the same drag scrolls it,
    // and one drag that reaches the top and goes on closes the player.
    void listPullDismisses() {
        auto lyrics = registerLyricRoutes(_scene->server(), 8);
        QString lines;
        // One line a minute: the first stays active while the test runs, so the
        // list does not move on by itself.
        for (int i = 0; i < 60; ++i) lines += QStringLiteral("[%1:00.00]Line %2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1);
        for (int i = 0; i < 5; ++i) lyrics->contents.insert(DemoLibrary::trackId(i), lines);
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        QObject *progress = QQmlProperty::read(visible(QStringLiteral("player-page")), "dismiss").value<QObject *>();
        QVERIFY(progress);
        const auto progressNow = [progress] { return QQmlProperty::read(progress, "progress").toDouble(); };

        // The information page: its list at the top, pulled down from below
        // 0.6 of the screen height by 70 units. The list gives way past its
        // top less than the finger moves; the progress is how far it gave way
        // over the dismiss distance (151.92), and released short of 0.5 it
        // springs back.
        QVERIFY(QMetaObject::invokeMethod(stage, "settlePage", Q_ARG(QVariant, 1)));
        QQuickItem *info = nullptr;
        QTRY_VERIFY((info = visible(QStringLiteral("player-info-scroller"))));
        // The page has come to rest, and its list is the stage's.
        QTRY_COMPARE(QQmlProperty::read(stage, "offset").toDouble(), stage->width());
        QTRY_VERIFY(QQmlProperty::read(stage, "_lists").value<QJSValue>().property("length").toInt() >= 1);
        _scene->settle(200);
        const QPointF low = info->mapToScene(QPointF(info->width() / 2, 0));
        const double startY = std::max(low.y() + 20, 0.6 * 844 + 20);
        QVERIFY2(startY + 10 < info->mapToScene(QPointF(0, info->height())).y(), "the list reaches below 0.6 of the screen");
        const QPointF lowPoint(low.x(), startY);
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, lowPoint.toPoint());
        for (int i = 1; i <= 7; ++i) QTest::mouseMove(&_scene->window(), (lowPoint + QPointF(0, 10 * i)).toPoint(), 30);
        QTRY_VERIFY(progressNow() > 0.05);
        QVERIFY(progressNow() < 0.5);
        QCOMPARE(QQmlProperty::read(stage, "scrollPull").toDouble(), -QQmlProperty::read(info, "verticalOvershoot").toDouble());
        QTest::qWait(120);
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (lowPoint + QPointF(0, 70)).toPoint(), 30);
        QTRY_COMPARE(progressNow(), 0.0);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        // The lyrics page: scrolled up first, a drag down of 100 scrolls the
        // list back without touching the player.
        QVERIFY(QMetaObject::invokeMethod(stage, "settlePage", Q_ARG(QVariant, 3)));
        QTRY_COMPARE(QQmlProperty::read(stage, "offset").toDouble(), 3 * stage->width());
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = visible(QStringLiteral("mobile-full-lyrics-card"))));
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = findShown(card, QStringLiteral("now-playing-lyrics-body"))), 20000);
        _scene->settle(600);
        const auto offset = [list] {
            return QQmlProperty::read(list, "contentY").toDouble() - (QQmlProperty::read(list, "originY").toDouble() -
                                                                      QQmlProperty::read(list, "topMargin").toDouble());
        };
        const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() * 0.5));
        drag(middle + QPointF(0, 150), QPointF(0, -300), 20);
        _scene->settle(600);
        QVERIFY2(offset() > 200, qPrintable(QString::number(offset())));
        const double scrolled = offset();
        drag(middle - QPointF(0, 100), QPointF(0, 100), 20);
        _scene->settle(600);
        QVERIFY(offset() < scrolled - 60);
        QVERIFY(offset() > 0);
        QCOMPARE(progressNow(), 0.0);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        save(QStringLiteral("player_page_portrait_lyrics_scrolled.png"));

        // One drag that scrolls the rest of the way up and goes on past the
        // top by far closes the player.
        const double rest = offset();
        const QPointF top = list->mapToScene(QPointF(list->width() / 2, 40));
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, top.toPoint());
        const int steps = int((rest + 340) / 10);
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(&_scene->window(), (top + QPointF(0, 10 * i)).toPoint(), 20);
        QTRY_VERIFY(progressNow() >= 0.5);
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (top + QPointF(0, 10 * steps)).toPoint(), 60);
        QTRY_COMPARE_WITH_TIMEOUT(_scene->router().current().path, QStringLiteral("/tracks"), 5000);
    }

    // The transport dock gives the queue, sleep timer and quality sheets a
    // button each; the collections sheet plays the favourites.
    void dockOpensTheSheets() {
        openPlayer(390, 844);
        QTRY_VERIFY(visible(QStringLiteral("android-portrait-player-actions")));
        QVERIFY(visible(QStringLiteral("android-portrait-auxiliary-actions")));
        // With the glass effect off the carded dock wears the card style's
        // decoration.
        QQuickItem *dock = visible(QStringLiteral("portrait-dock-glass"));
        QVERIFY(dock);
        QVERIFY(findShown(dock, QStringLiteral("portrait-dock-card")));
        QVERIFY(!findShown(dock, QStringLiteral("portrait-dock-glass-card")));

        QVERIFY(click(visible(QStringLiteral("player-quality-chip"))));
        QTRY_VERIFY(visible(QStringLiteral("playback-quality-sheet")));
        save(QStringLiteral("player_page_quality_sheet.png"));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("playback-quality-sheet")));

        QVERIFY(click(visible(QStringLiteral("sleep-timer-button"))));
        QTRY_VERIFY(visible(QStringLiteral("sleep-timer-setup")));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("sleep-timer-setup")));

        QVERIFY(click(visible(QStringLiteral("player-queue-action"))));
        QQuickItem *queue = nullptr;
        QTRY_VERIFY((queue = visible(QStringLiteral("desktop-queue-panel"))));
        // The sheet lends the panel no surface: the panel draws its own
        // blurred frame (the glass effect is off here).
        QTRY_VERIFY(findShown(queue, QStringLiteral("queue-panel-frame")));
        // The sheet lies in the window's overlay: its frame blurs the page.
        {
            QList<QQuickItem *> blurs;
            collectBlurs(queue, blurs);
            QCOMPARE(blurs.size(), 1);
            QQuickItem *captured = capturedUnder(blurs.first());
            QVERIFY(captured);
            QCOMPARE(captured->objectName(), QStringLiteral("player-page"));
        }
        QVERIFY(!visible(QStringLiteral("player-bottom-sheet-surface")) ||
                QQmlProperty::read(visible(QStringLiteral("player-bottom-sheet-surface")), "color").value<QColor>().alpha() == 0);
        save(QStringLiteral("player_page_queue_sheet.png"));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));

        // The mode toggle cycles the player's mode.
        const PlaybackMode mode = player()->state().playbackMode;
        QVERIFY(click(visible(QStringLiteral("player-playback-mode-toggle"))));
        QTRY_VERIFY(player()->state().playbackMode != mode);

        // Collections: the favourites replace the queue; the sheet closes.
        QVERIFY(click(visible(QStringLiteral("player-collections"))));
        QTRY_VERIFY(visible(QStringLiteral("collections-favorites-card")));
        QTRY_VERIFY(visible(QStringLiteral("collections-playlist-pl-1")));
        save(QStringLiteral("player_page_collections_sheet.png"));
        QVERIFY(click(visible(QStringLiteral("collections-favorites-card"))));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().effectiveQueueTrackIds(),
                                  QStringList({DemoLibrary::trackId(6), DemoLibrary::trackId(7)}), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, DemoLibrary::trackId(6), 20000);
        QTRY_VERIFY(!visible(QStringLiteral("collections-favorites-card")));
    }

    // The queue's add button opens the add sheet with the library's tracks
    // not queued yet; a tap appends one and closes the sheet. Once every
    // track is queued the sheet shows the empty-queue view, whatever is
    // typed into its search field.
    void addSheetAppendsAndEmptiesWhenAllQueued() {
        openPlayer(390, 844);
        QVERIFY(click(visible(QStringLiteral("player-queue-action"))));
        QTRY_VERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QVERIFY(click(visible(QStringLiteral("queue-add-tracks"))));
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = visible(QStringLiteral("queue-add-sheet-body"))));
        QTRY_VERIFY(findShown(sheet, QStringLiteral("queue-add-") + DemoLibrary::trackId(5)));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-add-") + DemoLibrary::trackId(0)));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-empty")));
        QVERIFY(click(findShown(sheet, QStringLiteral("queue-add-") + DemoLibrary::trackId(5))));
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), QStringList(_queue) << DemoLibrary::trackId(5));
        QTRY_VERIFY(!visible(QStringLiteral("queue-add-sheet-body")));

        QStringList all;
        for (int i = 0; i < 8; ++i) all << DemoLibrary::trackId(i);
        awaitTask(player()->setQueueTrackIds(all, _queue.at(1)));
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), all);
        QVERIFY(click(visible(QStringLiteral("queue-add-tracks"))));
        QTRY_VERIFY((sheet = visible(QStringLiteral("queue-add-sheet-body"))));
        QQuickItem *empty = nullptr;
        QTRY_VERIFY((empty = findShown(sheet, QStringLiteral("queue-empty"))));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-add-no-matches")));
        QVERIFY(click(findShown(sheet, QStringLiteral("queue-add-search-field"))));
        for (int i = 0; i < 3; ++i) QTest::keyClick(&_scene->window(), Qt::Key_Z);
        _scene->settle(200);
        QVERIFY(findShown(sheet, QStringLiteral("queue-empty")));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-add-no-matches")));
        save(QStringLiteral("player_page_queue_add_all_queued.png"));
    }

private:
    // The desktop player with eight tracks queued, the last one current.
    QStringList openDesktopQueue(int height = 560) {
        QStringList all;
        for (int i = 0; i < 8; ++i) all << DemoLibrary::trackId(i);
        if (!_scene->show(1400, height)) return {};
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        awaitTask(player()->setQueueTrackIds(all, all.at(7)));
        if (!QTest::qWaitFor([&] { return player()->state().status == PlaybackStatus::playing; }, 30000)) return {};
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        if (!QTest::qWaitFor([&] { return visible(QStringLiteral("queue-list")) != nullptr; }, 10000)) return {};
        return all;
    }
    QQuickItem *queueList() { return visible(QStringLiteral("queue-list")); }
    qreal contentY() { return QQmlProperty::read(queueList(), "contentY").toReal(); }
    // Row `position` stands wholly inside the list's viewport.
    bool rowShown(const QString &id, int position) {
        QQuickItem *list = queueList();
        QQuickItem *row = findShown(list, QStringLiteral("queue-%1-%2").arg(id).arg(position));
        if (!row) return false;
        const qreal top = row->mapToItem(list, QPointF(0, 0)).y();
        return top >= -0.5 && top + row->height() <= list->height() + 0.5;
    }
    // The ids in the order the rows stand on screen, top to bottom.
    QStringList shownOrder(const QStringList &ids) {
        QQuickItem *list = queueList();
        QList<std::pair<qreal, QString>> rows;
        for (int i = 0; i < ids.size(); ++i)
            for (const QString &id : ids)
                if (QQuickItem *row = findShown(list, QStringLiteral("queue-%1-%2").arg(id).arg(i)))
                    rows.append({row->mapToScene(QPointF(0, 0)).y(), id});
        std::sort(rows.begin(), rows.end());
        QStringList order;
        for (const auto &[y, id] : rows) order << id;
        return order;
    }
    void scrollQueueToTop() {
        QQuickItem *list = queueList();
        for (int i = 0; i < 3 && contentY() > 0; ++i) {
            drag(list->mapToScene(QPointF(list->width() / 3, 40)), QPointF(0, 300), 20);
            _scene->settle(300);
        }
    }

private slots:
    // The desktop queue column jumps to the current row when it opens, and
    // again each time it is opened after being closed, not when hidden.
    void desktopQueueRevealsTheCurrentRow() {
        const QStringList all = openDesktopQueue();
        QVERIFY(!all.isEmpty());
        QQuickItem *list = queueList();
        const auto maxY = [&] { return QQmlProperty::read(list, "contentHeight").toReal() - list->height(); };
        // The last row is current: the list stands at its end.
        QTRY_VERIFY2(maxY() > 40 && std::abs(contentY() - maxY()) < 0.5,
                     qPrintable(QStringLiteral("%1 of %2").arg(contentY()).arg(maxY())));
        QVERIFY(rowShown(all.at(7), 7));

        scrollQueueToTop();
        QCOMPARE(contentY(), 0.0);
        QVERIFY(!rowShown(all.at(7), 7));
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        // A current track chosen while the column is closed is where it
        // opens.
        awaitTask(player()->selectQueueIndex(6));
        QTRY_COMPARE(player()->state().currentTrack->id, all.at(6));
        _scene->settle(300);
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QTRY_VERIFY(queueList());
        QTRY_VERIFY(rowShown(all.at(6), 6));
        QVERIFY(contentY() > 40);
        save(QStringLiteral("player_page_desktop_queue_reopened.png"));
    }

    // The header: "Now playing" scrolls back to the current row, "Add to
    // queue" opens the add sheet, the delete action empties the queue at
    // once, leaving only "Now playing" (disabled) and "Add to queue".
    void queueHeaderActions() {
        const QStringList all = openDesktopQueue();
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QCOMPARE(contentY(), 0.0);
        QQuickItem *locate = visible(QStringLiteral("queue-locate-current"));
        QVERIFY(locate && locate->isEnabled());
        QVERIFY(click(locate));
        QTRY_VERIFY(rowShown(all.at(7), 7));
        QVERIFY(contentY() > 40);

        QVERIFY(click(visible(QStringLiteral("queue-add-tracks"))));
        QTRY_VERIFY(visible(QStringLiteral("queue-add-sheet-body")));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("queue-add-sheet-body")));
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        QVERIFY(visible(QStringLiteral("queue-cast-devices")));
        QVERIFY(click(visible(QStringLiteral("queue-clear"))));
        QTRY_VERIFY(player()->state().effectiveQueueTrackIds().isEmpty());
        QTRY_VERIFY(visible(QStringLiteral("queue-empty")));
        QVERIFY(!queueList());
        QTRY_VERIFY(textOf(visible(QStringLiteral("queue-summary"))).startsWith(QLatin1Char('0')));
        QVERIFY(!visible(QStringLiteral("queue-clear")));
        QVERIFY(!visible(QStringLiteral("queue-cast-devices")));
        QVERIFY(!visible(QStringLiteral("queue-locate-current"))->isEnabled());
        QVERIFY(visible(QStringLiteral("queue-add-tracks"))->isEnabled());
        save(QStringLiteral("player_page_desktop_queue_cleared.png"));
    }

    // A row dragged by its handle moves where it is let go; a drag let go
    // where it started, outside the list, after Escape or after the press
    // was taken away moves nothing.
    void queueHandleDrag_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("moves");
        QTest::newRow("let go two rows down") << "drop" << true;
        QTest::newRow("brought back") << "back" << false;
        QTest::newRow("let go outside the list") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("press taken away") << "ungrab" << false;
    }
    void queueHandleDrag() {
        QFETCH(QString, ending);
        QFETCH(bool, moves);
        const QStringList all = openDesktopQueue(760);
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QVERIFY(rowShown(all.at(1), 1) && rowShown(all.at(4), 4));
        QCOMPARE(shownOrder(all), all);

        QQuickItem *handle = visible(QStringLiteral("queue-drag-1"));
        QVERIFY(handle);
        QWindow *window = &_scene->window();
        const QPoint from = centreOf(handle).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Two rows (124) down, in steps.
        QPoint at = from;
        for (int i = 1; i <= 13; ++i) QTest::mouseMove(window, at = from + QPoint(0, 10 * i), 20);
        QTRY_VERIFY(visible(QStringLiteral("queue-drag-proxy")));
        if (ending == QLatin1String("back")) {
            for (int i = 12; i >= 0; --i) QTest::mouseMove(window, at = from + QPoint(0, 10 * i), 20);
        } else if (ending == QLatin1String("outside")) {
            // Over the stage, left of the column.
            QQuickItem *list = queueList();
            const int left = int(list->mapToScene(QPointF(0, 0)).x());
            for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, at = QPoint(from.x() - (from.x() - left + 60) * i / 10, at.y()), 20);
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!visible(QStringLiteral("queue-drag-proxy")));
            QTest::mouseMove(window, at += QPoint(0, 20), 20);
        } else if (ending == QLatin1String("ungrab")) {
            QQuickItem *grabber = _scene->window().mouseGrabberItem();
            QVERIFY(grabber);
            grabber->ungrabMouse();
            QTRY_VERIFY(!visible(QStringLiteral("queue-drag-proxy")));
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at, 20);
        _scene->settle(300);
        QVERIFY(!visible(QStringLiteral("queue-drag-proxy")));
        // The page is still open (Escape took back the drag only).
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        QStringList expected = all;
        if (moves) expected.move(1, 3);
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), expected);
        QTRY_COMPARE(shownOrder(all), expected);
        // The current track stayed current and marked.
        QCOMPARE(player()->state().currentTrack->id, all.at(7));
        QVERIFY(findShown(queueList(), QStringLiteral("queue-%1-7").arg(all.at(7))));
    }

    // Resting on a row's remove button shows its tooltip above the button,
    // clear of the button's hover disc.
    void queueRemoveTooltipStandsAboveTheButton() {
        const QStringList all = openDesktopQueue(760);
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QQuickItem *remove = visible(QStringLiteral("queue-remove-2"));
        QVERIFY(remove);
        const QPointF centre = centreOf(remove);
        QWindow *window = &_scene->window();
        QTest::mouseMove(window, centre.toPoint() + QPoint(-20, 0), 20);
        QTest::mouseMove(window, centre.toPoint(), 20);
        // The tooltip's box, as it shows in the window's overlay.
        const QString text = QStringLiteral("Remove from queue");
        const auto tipBox = [&]() -> std::optional<QRectF> {
            std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
                if (!item->isVisible()) return nullptr;
                if (QQmlProperty::read(item, "text").toString() == text) return item;
                for (QQuickItem *child : item->childItems())
                    if (QQuickItem *hit = find(child)) return hit;
                return nullptr;
            };
            QQuickItem *label = find(_scene->window().contentItem());
            for (QQuickItem *up = label; up; up = up->parentItem())
                if (QByteArray(up->metaObject()->className()).startsWith("QQuickPopupItem"))
                    return up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
            return std::nullopt;
        };
        QTRY_VERIFY(tipBox().has_value());
        _scene->settle(300);
        const QRectF tip = *tipBox();
        save(QStringLiteral("player_page_queue_remove_tooltip.png"));
        // The button's round zone is 37 across around its glyph.
        const qreal buttonTop = centre.y() - 37 / 2.0;
        QVERIFY2(tip.bottom() <= buttonTop + 0.5,
                 qPrintable(QStringLiteral("tooltip bottom %1, button top %2").arg(tip.bottom()).arg(buttonTop)));
    }

    // The pointer resting on the drag handles shows the drag cursor, and
    // still does after the wheel scrolls other rows under it.
    void queueHandleCursorAfterTheWheel() {
        const QStringList all = openDesktopQueue();
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QQuickItem *handle = visible(QStringLiteral("queue-drag-1"));
        QVERIFY(handle);
        QWindow *window = &_scene->window();
        const QPoint at = centreOf(handle).toPoint();
        QTest::mouseMove(window, at + QPoint(0, -10), 20);
        QTest::mouseMove(window, at, 20);
        QTRY_COMPARE(window->cursor().shape(), Qt::SizeVerCursor);
        const qreal before = contentY();
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &wheel);
            // Apart in time, as a hand turns the wheel: the list takes no
            // step from events that come in the same instant.
            QTest::qWait(40);
        }
        QTRY_VERIFY2(contentY() > before + 40, qPrintable(QStringLiteral("%1 from %2").arg(contentY()).arg(before)));
        _scene->settle(400);
        QCOMPARE(window->cursor().shape(), Qt::SizeVerCursor);
        // Over a row's body it is the pointing hand.
        QTest::mouseMove(window, at + QPoint(-200, 0), 20);
        QTRY_COMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    }

    // The player opened as the first route closes to "/", which lands on
    // "/discover"; above other pages each way back (Escape, Alt+Left, the
    // mouse's back button, the close button) goes back exactly one page.
    void closingGoesBackOnePage_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("overLibrary");
        for (const char *way : {"escape", "alt-left", "mouse-back", "close-button"}) {
            QTest::addRow("%s, opened first", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, over a library page", way) << QString::fromLatin1(way) << true;
        }
    }
    void closingGoesBackOnePage() {
        QFETCH(QString, way);
        QFETCH(bool, overLibrary);
        QVERIFY(_scene->show(390, 844));
        if (overLibrary) {
            _scene->router().go(QStringLiteral("/tracks"));
            _scene->router().push(QStringLiteral("/albums"));
            _scene->router().push(QStringLiteral("/player"));
        } else {
            _scene->router().go(QStringLiteral("/player"));
        }
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-layout")));
        QTRY_VERIFY(visible(QStringLiteral("player-close")));
        QCOMPARE(_scene->router().canPop(), overLibrary);

        QWindow *window = &_scene->window();
        if (way == QLatin1String("escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (way == QLatin1String("alt-left")) {
            QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        } else if (way == QLatin1String("mouse-back")) {
            QTest::mouseClick(window, Qt::BackButton, {}, centreOf(visible(QStringLiteral("mobile-player-layout"))).toPoint());
        } else {
            QVERIFY(click(visible(QStringLiteral("player-close"))));
        }

        const QString expected = overLibrary ? QStringLiteral("/albums") : QStringLiteral("/discover");
        QTRY_COMPARE(_scene->router().current().path, expected);
        _scene->settle(600);
        QCOMPARE(_scene->router().current().path, expected);
        if (overLibrary) QCOMPARE(int(_scene->router().stack().size()), 2);
    }

    // While the portrait page is pulled down it shrinks away from the sides
    // and casts a shadow beside its edges that darkens with the pull: faint
    // at the start, clearly darker further down; at rest there is none.
    void dismissShadowFollowsThePull() {
        // On the light theme, where a shadow shows against the open window.
        awaitTask(_scene->container().read(playerPreferencesProvider)->setThemeMode(ThemeMode::light));
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        _scene->settle(600);
        QObject *progress = QQmlProperty::read(visible(QStringLiteral("player-page")), "dismiss").value<QObject *>();
        QVERIFY(progress);
        QQuickItem *page = visible(QStringLiteral("player-dismiss-scale"));
        QVERIFY(page);
        QVERIFY(!visible(QStringLiteral("player-dismiss-shadow")));

        // How much darker than the open background above the page the strip
        // just left of the page's edge is, in grey levels.
        const auto edgeDarkening = [&](const QString &shotName) {
            const QImage shot = _scene->grab();
            shot.save(test::artifactsDir() + QLatin1Char('/') + shotName);
            const QRectF box = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
            const double dpr = shot.devicePixelRatio();
            const auto grey = [&](QPointF at) { return qGray(shot.pixel((at * dpr).toPoint())); };
            const double y = std::min(box.top() + 120, 800.0);
            const double open = grey(QPointF(box.left() - 3, std::max(2.0, box.top() - 60)));
            return open - grey(QPointF(box.left() - 2, y));
        };

        // The progress as the stage's drag writes it.
        QVERIFY(progress->setProperty("progress", 0.08));
        _scene->settle(200);
        QVERIFY(visible(QStringLiteral("player-dismiss-shadow")));
        const double small = edgeDarkening(QStringLiteral("player_page_dismiss_small_pull.png"));
        QVERIFY(progress->setProperty("progress", 0.6));
        _scene->settle(200);
        const double large = edgeDarkening(QStringLiteral("player_page_dismiss_long_pull.png"));
        QVERIFY(progress->setProperty("progress", 0.0));
        _scene->settle(200);
        QVERIFY(!visible(QStringLiteral("player-dismiss-shadow")));
        QVERIFY2(large >= 6, qPrintable(QString::number(large)));
        QVERIFY2(small < large * 0.6, qPrintable(QStringLiteral("%1 against %2").arg(small).arg(large)));
    }
};

MORAVINE_TEST_MAIN(PlayerPageTest)
#include "tst_player_page.moc"

// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the frames it draws,
// none while paused, only what changes while playing, the small part of
// the window a frame of word-timed lyrics repaints, and the backdrop such a
// frame repaints from (one picture with the software renderer).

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

}  // namespace

class PlayerPageFramesTest : public PlayerPageTest {
    Q_OBJECT

private slots:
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

    // With the software renderer the page's backdrop (gradient, stretched
    // cover, glows) lies under the sung word and the slider as one opaque
    // picture of the size it is drawn at: a frame copies its pixels instead
    // of painting and blending each layer again. The picture looks as the
    // layers do, and is taken again when the window's size or the theme
    // changes (a picture of the size before, or of the other theme, would
    // show stretched or in the wrong colours).
    void backdropIsOnePictureOfItsDrawnSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("resized");
        QTest::newRow("wide") << QSize(1400, 800) << QSize(1250, 850);
        QTest::newRow("small") << QSize(800, 600) << QSize(760, 580);
    }
    void backdropIsOnePictureOfItsDrawnSize() {
        QFETCH(QSize, size);
        QFETCH(QSize, resized);
        _streams->toneDurationMs = 200000;
        openPlayer(size.width(), size.height());
        if (_scene->window().rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the picture is the software renderer's");
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position > 500ms, 20000);
        QQuickItem *cover = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cover = visible(QStringLiteral("backdrop-artwork-image"))) &&
                                     QQmlProperty::read(cover, "status").toInt() == 1,
                                 20000);
        QQuickItem *art = visible(QStringLiteral("immersive-backdrop-art"));
        QVERIFY(art);
        const auto snapshot = [this]() { return _scene->find(QStringLiteral("immersive-backdrop-snapshot")); };
        QTRY_VERIFY(snapshot() && QQmlProperty::read(snapshot(), "ready").toBool() && snapshot()->isVisible());
        // The picture over the art, in the art's place.
        QCOMPARE(snapshot()->parentItem(), art->parentItem());
        QVERIFY(snapshot()->z() >= art->z());
        QCOMPARE(snapshot()->mapRectToScene(snapshot()->boundingRect()), art->mapRectToScene(art->boundingRect()));
        // What it pictures, beside the cover, is out of the scene meanwhile.
        QQuickItem *gradient = _scene->find(QStringLiteral("immersive-backdrop-gradient"));
        QVERIFY(gradient && !gradient->isVisible());
        // The glows were painted before the picture was taken (hidden, they
        // are not painted at all).
        QQuickItem *glow = _scene->find(QStringLiteral("immersive-backdrop-glow"));
        QVERIFY(glow && !glow->isVisible() && QQmlProperty::read(glow, "drawn").toBool());

        // The page with the picture and with the layers drawn instead: the
        // same to the eye (a channel off by at most 2 here and there).
        const auto sameAsTheLayers = [&](const char *when) {
            _scene->settle(600);
            QQuickItem *shot = snapshot();
            QVERIFY2(shot && QQmlProperty::read(shot, "ready").toBool() && shot->isVisible(), when);
            QCOMPARE(player()->state().status, PlaybackStatus::playing);
            QVERIFY(click(visible(QStringLiteral("player-play-pause"))));
            QTRY_COMPARE(player()->state().status, PlaybackStatus::paused);
            _scene->settle(800);
            const QImage withPicture = _scene->window().grabWindow();
            // Taken again: until then the layers show.
            const int before = QQmlProperty::read(shot, "taken").toInt();
            QVERIFY(QMetaObject::invokeMethod(shot, "refresh"));
            QVERIFY(!QQmlProperty::read(shot, "ready").toBool());
            const QImage withLayers = _scene->window().grabWindow();
            QTRY_VERIFY(QQmlProperty::read(shot, "taken").toInt() > before && QQmlProperty::read(shot, "ready").toBool());
            QCOMPARE(withPicture.size(), withLayers.size());
            int worst = 0;
            qint64 off = 0;
            for (int y = 0; y < withPicture.height(); ++y)
                for (int x = 0; x < withPicture.width(); ++x) {
                    const QRgb a = withPicture.pixel(x, y), b = withLayers.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    worst = std::max(worst, d);
                    if (d > 2) ++off;
                }
            QVERIFY2(off * 1000 <= qint64(withPicture.width()) * withPicture.height(),
                     qPrintable(QStringLiteral("%1: %2 pixels differ by more than 2 (worst %3)").arg(QLatin1String(when)).arg(off).arg(worst)));
            QVERIFY(click(visible(QStringLiteral("player-play-pause"))));
            QTRY_COMPARE(player()->state().status, PlaybackStatus::playing);
        };
        sameAsTheLayers("at first");

        const int taken = QQmlProperty::read(snapshot(), "taken").toInt();
        const QSizeF artSize = art->size();
        _scene->resize(resized.width(), resized.height());
        QTRY_VERIFY2(art->size() != artSize && QQmlProperty::read(snapshot(), "taken").toInt() > taken &&
                         QQmlProperty::read(snapshot(), "ready").toBool(),
                     qPrintable(QStringLiteral("art %1 wide, %2 pictures, ready %3")
                                    .arg(art->width())
                                    .arg(QQmlProperty::read(snapshot(), "taken").toInt())
                                    .arg(QQmlProperty::read(snapshot(), "ready").toBool())));
        sameAsTheLayers("after a resize");

        const int takenBefore = QQmlProperty::read(snapshot(), "taken").toInt();
        // (The key ends in the theme's darkness and the glass.)
        const QStringList key = QQmlProperty::read(snapshot(), "key").toString().split(QLatin1Char('|'));
        const bool dark = key.value(key.size() - 2) == QLatin1String("true");
        awaitTask(_scene->container().read(playerPreferencesProvider)->setThemeMode(dark ? ThemeMode::light : ThemeMode::dark));
        QTRY_VERIFY(QQmlProperty::read(snapshot(), "taken").toInt() > takenBefore &&
                    QQmlProperty::read(snapshot(), "ready").toBool());
        sameAsTheLayers("in the other theme");
    }
};

MORAVINE_TEST_MAIN(PlayerPageFramesTest)
#include "tst_player_page_frames.moc"

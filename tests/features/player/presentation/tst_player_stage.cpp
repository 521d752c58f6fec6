// The pieces of the player page's stage in the signed-in app, shown
// offscreen against the fake server with real playback (libmpv, ao=null):
// the track artwork's fallback, its cross-fade with the loading skeleton and
// its settle scale; the control block's two action layouts, its sizes on a
// short screen, the mode toggle and the busy state; the heading's spacing,
// the side-panel switcher on glass, the seek slider's touch halo and the
// empty stage. Screenshots are kept as artefacts.

#include "core/media/media_engine.h"
#include "core/widgets/liquid_glass_scope.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

QColor pixelAt(const QImage &shot, QQuickItem *item, QPointF local) {
    const QPointF at = item->mapToScene(local) * shot.devicePixelRatio();
    return shot.pixelColor(at.toPoint());
}

// The cover's solid colour, on the hosts' dark grey.
const QColor coverColour(40, 200, 120);

}  // namespace

class PlayerStageTest : public PlayerSceneTest {
    Q_OBJECT

    QList<QObject *> _made;
    QTemporaryDir _files;

    // A view from QML text on an opaque dark host filling the window, above
    // the pages; `properties` are given to the view (the host's only child).
    QQuickItem *make(const QByteArray &qml, const QVariantMap &properties = {}) {
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData("import QtQuick\nimport Moravine\n" + qml, QUrl());
        QObject *object = component.createWithInitialProperties(properties, qmlContext(_scene->root()));
        if (!object) qWarning() << component.errorString();
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) return nullptr;
        auto *host = new QQuickItem;
        host->setFlag(QQuickItem::ItemHasContents, false);
        _made.append(host);
        QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
        host->setParentItem(_scene->window().contentItem());
        host->setZ(100);
        host->setSize(_scene->window().size());
        item->setParentItem(host);
        item->setParent(host);
        return item;
    }

    // The opaque ground under a made view.
    QQuickItem *ground() {
        return make("Rectangle { color: \"#202020\"; width: 4000; height: 4000 }");
    }

    QString serverUrl(const QString &path) { return _scene->server().url(path).toString(); }
    static QString freshId() { return QStringLiteral("stage-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // The run of pixels of the cover's colour along the middle row of `item`.
    double coverExtent(QQuickItem *item) {
        const QImage shot = _scene->grab();
        const double dpr = shot.devicePixelRatio();
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const int y = int((box.top() + box.height() / 2) * dpr);
        int first = -1, last = -1;
        for (int x = std::max(0, int((box.left() - 20) * dpr)); x < std::min(shot.width(), int((box.right() + 20) * dpr)); ++x)
            if (colourDistance(shot.pixelColor(x, y), coverColour) < 30) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? 0 : (last - first + 1) / dpr;
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
        QVERIFY(_files.isValid());
    }

    void init() {
        prepareScene(4);
        _scene->server().route("GET", QStringLiteral("/covers/solid"),
                               [](const RecordedRequest &) { return HttpResponse::bytes(solidPng(coverColour), "image/png"); });
        _scene->server().route("GET", QStringLiteral("/covers/slow"), [](const RecordedRequest &) {
            return HttpResponse::bytes(solidPng(coverColour), "image/png").withDelay(1200);
        });
        _scene->server().route("GET", QStringLiteral("/covers/broken"), [](const RecordedRequest &) {
            return HttpResponse::bytes(QByteArrayLiteral("this is not a picture"), "image/png");
        });
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() {
        qDeleteAll(_made);
        _made.clear();
        _scene.reset();
    }

    // No picture to show: a blank URL (at once, never the skeleton), a local
    // file that is not there, a local file or a server picture that does not
    // decode. Each shows the generated fallback, starting in the track's
    // accent colour at its top left.
    void artworkFallsBackWithoutAPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("blank") << QStringLiteral("blank");
        QTest::newRow("only spaces") << QStringLiteral("spaces");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("undecodable file") << QStringLiteral("garbage");
        QTest::newRow("undecodable server picture") << QStringLiteral("broken");
    }
    void artworkFallsBackWithoutAPicture() {
        QFETCH(QString, kind);
        QVERIFY(_scene->show(600, 500));
        _scene->settle();
        QString url;
        if (kind == QLatin1String("spaces")) url = QStringLiteral("   ");
        if (kind == QLatin1String("missing")) url = QUrl::fromLocalFile(_files.filePath(QStringLiteral("none.png"))).toString();
        if (kind == QLatin1String("garbage")) {
            const QString path = _files.filePath(QStringLiteral("garbage.png"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture either");
            file.close();
            url = QUrl::fromLocalFile(path).toString();
        }
        if (kind == QLatin1String("broken")) url = serverUrl(QStringLiteral("/covers/broken"));
        const bool blank = url.trimmed().isEmpty();

        QVERIFY(ground());
        QQuickItem *art = make("PlayerTrackArtwork { x: 40; y: 40; width: 240; height: 240; pixelSize: 256 }",
                               {{QStringLiteral("url"), url},
                                {QStringLiteral("trackId"), freshId()},
                                {QStringLiteral("title"), QStringLiteral("river")}});
        QVERIFY(art);
        auto *skeleton = art->findChild<QQuickItem *>(QStringLiteral("player-artwork-skeleton"));
        auto *fallback = art->findChild<QQuickItem *>(QStringLiteral("player-artwork-fallback"));
        QVERIFY(skeleton && fallback);
        if (blank) {
            // From the first frame on, and never the skeleton in between.
            QCOMPARE(QQmlProperty::read(art, "shown").toString(), QStringLiteral("fallback"));
            for (int i = 0; i < 10; ++i) {
                QVERIFY(!RouterScene::effectivelyVisible(skeleton));
                QTest::qWait(30);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(RouterScene::effectivelyVisible(fallback), 10000);
        QTRY_VERIFY(!RouterScene::effectivelyVisible(skeleton));
        _scene->settle(500);
        const QImage shot = _scene->grab();
        const QColor accent = QQmlProperty::read(art, "accent").value<QColor>();
        const QColor corner = pixelAt(shot, art, QPointF(8, 8));
        QVERIFY2(colourDistance(corner, accent) < 45, qPrintable(corner.name() + QLatin1String(" vs ") + accent.name()));
        // The album glyph's outer circle (74 across) is drawn in the middle,
        // and the initial stands at the bottom left (white strokes).
        const auto light = [](const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
        const auto lightIn = [&](QQuickItem *item, const QRectF &area) {
            int count = 0;
            for (double x = area.left(); x < area.right(); x += 1)
                for (double y = area.top(); y < area.bottom(); y += 1)
                    if (light(pixelAt(shot, item, QPointF(x, y)))) ++count;
            return count;
        };
        const QColor ring = pixelAt(shot, art, QPointF(120, 120 - 27.75));
        const QColor inside = pixelAt(shot, art, QPointF(120, 120 - 20));
        QVERIFY2(colourDistance(ring, inside) > 90, qPrintable(ring.name() + QLatin1String(" vs ") + inside.name()));
        QVERIFY2(lightIn(art, QRectF(22, 240 - 18 - 36, 30, 36)) > 40, "no initial");
        save(QStringLiteral("player_stage_fallback_%1.png").arg(kind));
        if (kind != QLatin1String("blank")) return;

        // In an oval (the cover in flight at the mini player's size) the
        // glyph and the initial are cut by the oval too: nothing shows
        // outside it.
        QQuickItem *oval = make("PlayerTrackArtwork { x: 320; y: 40; width: 56; height: 56; cornerRadius: 28 }",
                                {{QStringLiteral("url"), QString()},
                                 {QStringLiteral("trackId"), freshId()},
                                 {QStringLiteral("title"), QStringLiteral("Wide")}});
        QVERIFY(oval);
        _scene->settle(500);
        const QImage small = _scene->grab();
        const QColor host = pixelAt(small, oval, QPointF(-6, -6));
        int outside = 0, lit = 0;
        QString where;
        for (double x = 0.5; x < 56; x += 1)
            for (double y = 0.5; y < 56; y += 1) {
                const QColor c = pixelAt(small, oval, QPointF(x, y));
                // Past the oval's soft edge (3 beyond its radius).
                if (std::hypot(x - 28, y - 28) > 31) {
                    if (colourDistance(c, host) > 12) {
                        ++outside;
                        where += QStringLiteral("%1,%2 %3; ").arg(x).arg(y).arg(c.name());
                    }
                } else if (light(c)) {
                    ++lit;
                }
            }
        QVERIFY2(lit > 10, "the glyph and the initial show inside the oval");
        QVERIFY2(outside == 0, qPrintable(where));
        save(QStringLiteral("player_stage_fallback_oval.png"));
    }

    // Between the skeleton and a picture the two cross-fade over each
    // other: whichever comes in eases out and whichever goes eases in, so
    // the two together never let the ground show through, going to the
    // skeleton (a cover still loading) and coming back from it (the cover
    // has come).
    void crossFadeNeverShowsTheGround() {
        QVERIFY(_scene->show(600, 500));
        _scene->settle();
        QVERIFY(ground());
        QQuickItem *art = make("PlayerTrackArtwork { x: 40; y: 40; width: 240; height: 240; pixelSize: 256 }",
                               {{QStringLiteral("trackId"), freshId()}, {QStringLiteral("title"), QStringLiteral("tide")}});
        QVERIFY(art);
        auto *skeleton = art->findChild<QQuickItem *>(QStringLiteral("player-artwork-skeleton"));
        auto *fallback = art->findChild<QQuickItem *>(QStringLiteral("player-artwork-fallback"));
        QVERIFY(skeleton && fallback);
        QQuickItem *content = fallback->parentItem();
        _scene->settle(400);
        QCOMPARE(content->opacity(), 1.0);
        QCOMPARE(skeleton->opacity(), 0.0);

        struct Sample {
            double incoming, outgoing;
        };
        // Samples the fade until it ends: the incoming view's opacity and
        // the outgoing one's, while both are on screen.
        const auto watch = [](QQuickItem *incoming, QQuickItem *outgoing) {
            QList<Sample> samples;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 3000 && !(incoming->opacity() == 1.0 && outgoing->opacity() == 0.0)) {
                if (incoming->opacity() > 0 && incoming->opacity() < 1) samples.append({incoming->opacity(), outgoing->opacity()});
                QTest::qWait(5);
            }
            return samples;
        };
        const auto check = [](const QList<Sample> &samples, const char *way) {
            QVERIFY2(samples.size() >= 3, way);
            bool middle = false;
            for (const Sample &s : samples) {
                QVERIFY2(s.incoming + s.outgoing >= 0.99,
                         qPrintable(QStringLiteral("%1: %2 + %3").arg(QLatin1String(way)).arg(s.incoming).arg(s.outgoing)));
                if (s.incoming > 0.2 && s.incoming < 0.8) {
                    middle = true;
                    QVERIFY2(s.incoming + s.outgoing > 1.1, way);
                }
            }
            QVERIFY2(middle, way);
        };

        // To the skeleton: a cover that takes its time.
        art->setProperty("url", serverUrl(QStringLiteral("/covers/slow")));
        QTRY_COMPARE(QQmlProperty::read(art, "shown").toString(), QStringLiteral("skeleton"));
        check(watch(skeleton, content), "to the skeleton");
        // Back from it once the cover is there.
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(art, "shown").toString(), QStringLiteral("image"), 10000);
        check(watch(content, skeleton), "from the skeleton");
        _scene->settle(300);
        QVERIFY(colourDistance(pixelAt(_scene->grab(), art, QPointF(120, 120)), coverColour) < 30);
    }

    // The main stage's cover fills its square while playing and rests at
    // 0.98 when paused, easing there over about 380 ms; a small cover stays
    // at 0.98 whatever the playback does.
    void stageSettlesWithPlayback() {
        QVERIFY(_scene->show(600, 500));
        _scene->settle();
        QVERIFY(ground());
        QQuickItem *art = make("PlayerTrackArtwork { x: 50; y: 50; width: 300; height: 300; pixelSize: 512; prominent: true; isPlaying: true }",
                               {{QStringLiteral("url"), serverUrl(QStringLiteral("/covers/solid"))},
                                {QStringLiteral("trackId"), freshId()},
                                {QStringLiteral("title"), QStringLiteral("dune")}});
        QVERIFY(art);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(art, "shown").toString(), QStringLiteral("image"), 10000);
        _scene->settle(600);
        QVERIFY2(std::abs(coverExtent(art) - 300) <= 1.5, qPrintable(QString::number(coverExtent(art))));

        auto *body = art->findChild<QQuickItem *>(QStringLiteral("player-artwork-body"));
        QVERIFY(body);
        art->setProperty("isPlaying", false);
        QList<double> scales;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 800) {
            scales << body->scale();
            QTest::qWait(10);
        }
        // It eases down rather than jumping, and ends at 0.98.
        QVERIFY(std::any_of(scales.begin(), scales.end(), [](double s) { return s > 0.983 && s < 0.997; }));
        QVERIFY(std::is_sorted(scales.rbegin(), scales.rend()));
        QVERIFY2(std::abs(coverExtent(art) - 294) <= 1.5, qPrintable(QString::number(coverExtent(art))));

        // A small cover: 0.98 playing or not.
        art->setProperty("prominent", false);
        art->setProperty("isPlaying", true);
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(60);
            QCOMPARE(body->scale(), 0.98);
        }
        QVERIFY2(std::abs(coverExtent(art) - 294) <= 1.5, qPrintable(QString::number(coverExtent(art))));
    }

    // The landscape control block narrower than 448 puts all its small
    // actions on a centred line of their own above the transport; from 448
    // on, one row holds them with the transport, the sleep timer between the
    // mode toggle and the previous button.
    void compactActionsWrapCentredBelow448_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoLines");
        QTest::newRow("447") << 447 << true;
        QTest::newRow("448") << 448 << false;
    }
    void compactActionsWrapCentredBelow448() {
        QFETCH(int, width);
        QFETCH(bool, twoLines);
        openPlayer(1400, 900);
        QObject *model = pageModel();
        QVERIFY(model);
        QVERIFY(ground());
        QQuickItem *controls = make("PlaybackControls { x: 30; y: 60; compact: true; showDesktopLyricsToggle: true }",
                                    {{QStringLiteral("model"), QVariant::fromValue(model)}});
        QVERIFY(controls);
        controls->setWidth(width);
        _scene->settle();
        QQuickItem *actions = findShown(controls, QStringLiteral("mobile-player-actions"));
        QQuickItem *mode = findShown(controls, QStringLiteral("player-playback-mode-toggle"));
        QQuickItem *queue = findShown(controls, QStringLiteral("player-queue-action"));
        QQuickItem *previous = findShown(controls, QStringLiteral("player-previous"));
        QQuickItem *next = findShown(controls, QStringLiteral("player-next"));
        QQuickItem *sleep = findShown(controls, QStringLiteral("sleep-timer-button"));
        QVERIFY(actions && mode && queue && previous && next);
        const QRectF modeBox = mode->mapRectToScene(QRectF(0, 0, mode->width(), mode->height()));
        const QRectF queueBox = queue->mapRectToScene(QRectF(0, 0, queue->width(), queue->height()));
        const QRectF previousBox = previous->mapRectToScene(QRectF(0, 0, previous->width(), previous->height()));
        const QRectF nextBox = next->mapRectToScene(QRectF(0, 0, next->width(), next->height()));
        const QRectF block = actions->mapRectToScene(QRectF(0, 0, actions->width(), actions->height()));
        if (twoLines) {
            // The actions on one line, centred; the transport below them.
            QCOMPARE(modeBox.center().y(), queueBox.center().y());
            const double left = modeBox.left() - block.left(), right = block.right() - queueBox.right();
            QVERIFY2(left > 20 && std::abs(left - right) <= 1.5, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
            QVERIFY(previousBox.top() >= modeBox.bottom() + 6 - 0.5);
            // Previous, play and next spread evenly over the width.
            const double before = previousBox.left() - block.left(), after = block.right() - nextBox.right();
            QVERIFY2(std::abs(before - after) <= 1.5, qPrintable(QStringLiteral("%1 / %2").arg(before).arg(after)));
        } else {
            QVERIFY(std::abs(modeBox.center().y() - previousBox.center().y()) <= 1);
            QVERIFY(sleep);
            const QRectF sleepBox = sleep->mapRectToScene(QRectF(0, 0, sleep->width(), sleep->height()));
            QVERIFY(modeBox.right() <= sleepBox.left() && sleepBox.right() <= previousBox.left());
            QVERIFY(nextBox.right() <= queueBox.left());
        }
        save(QStringLiteral("player_stage_compact_actions_%1.png").arg(width));
    }

    // A window 759 high makes the desktop control block dense (previous and
    // next 42, play 64 across); at 760 they are 46 and 70.
    void shortScreenMakesTheBlockDense_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("skip");
        QTest::addColumn<double>("play");
        QTest::addColumn<double>("radius");
        QTest::newRow("759") << 759 << 42.0 << 64.0 << 24.0;
        QTest::newRow("760") << 760 << 46.0 << 70.0 << 28.0;
    }
    // The dense block's glass card also takes the dense card corners.
    void shortScreenMakesTheBlockDense() {
        QFETCH(int, height);
        QFETCH(double, skip);
        QFETCH(double, play);
        QFETCH(double, radius);
        awaitTask(_scene->container().read(playerPreferencesProvider)->setLayoutStyle(PlayerLayoutStyle::glass));
        openPlayer(1400, height);
        auto *scope = qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(_scene->root(), true));
        QVERIFY(scope);
        scope->setEnabled(true);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *previous = nullptr;
        QTRY_VERIFY((previous = visible(QStringLiteral("player-previous"))));
        QQuickItem *playButton = visible(QStringLiteral("player-play-pause"));
        QVERIFY(playButton);
        QCOMPARE(previous->width(), skip);
        QCOMPARE(playButton->width(), play);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = visible(QStringLiteral("playback-controls-glass-card"))));
        QQuickItem *surface = nullptr;
        QTRY_VERIFY((surface = findShown(card, QStringLiteral("liquid-glass-card"))));
        QCOMPARE(QQmlProperty::read(surface, "borderRadius").toDouble(), radius);
    }

    // In sequential mode the mode toggle is plain; one tap makes it repeat
    // the queue, highlighted, with the repeat icon and "Repeat queue".
    void modeToggleFromSequential() {
        openPlayer(1400, 900);
        player()->setPlaybackMode(PlaybackMode::sequential);
        QQuickItem *toggle = nullptr;
        QTRY_VERIFY((toggle = visible(QStringLiteral("player-playback-mode-toggle"))));
        QTRY_VERIFY(!QQmlProperty::read(toggle, "active").toBool());
        QVERIFY(click(toggle));
        QTRY_COMPARE(player()->state().playbackMode, PlaybackMode::repeatAll);
        QTRY_VERIFY(QQmlProperty::read(toggle, "active").toBool());
        QCOMPARE(QQmlProperty::read(toggle, "icon").toString(), QStringLiteral("repeat"));
        QCOMPARE(QQmlProperty::read(toggle, "tooltip").toString(), QStringLiteral("Repeat queue"));
    }

    // While the next track is still loading, previous, play and next do
    // nothing, a spinner stands where the length was and the slider does
    // not seek.
    void busyBlockIsInert() {
        openPlayer(1400, 900);
        QQuickItem *duration = nullptr;
        QTRY_VERIFY((duration = visible(QStringLiteral("player-duration"))));
        // Streams from now on answer late.
        auto streams = _streams;
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/stream"), [streams](const RecordedRequest &request) {
            return streams->answer(request).withDelay(4000);
        });
        _scene->server().route("HEAD", QStringLiteral("/api/v1/tracks/:id/stream"), [streams](const RecordedRequest &request) {
            return streams->answer(request).withDelay(4000);
        });
        const QString before = player()->state().currentTrack->id;
        QVERIFY(click(visible(QStringLiteral("player-next"))));
        QTRY_VERIFY(QQmlProperty::read(pageModel(), "busy").toBool());
        const QString loading = player()->state().currentTrack->id;
        QVERIFY(loading != before);
        QVERIFY(!visible(QStringLiteral("player-duration")));
        for (const char *name : {"player-previous", "player-play-pause", "player-next"}) {
            QQuickItem *button = visible(QString::fromLatin1(name));
            QVERIFY2(button && !QQmlProperty::read(button, "actionEnabled").toBool(), name);
        }
        QVERIFY(click(visible(QStringLiteral("player-next"))));
        QVERIFY(click(visible(QStringLiteral("player-previous"))));
        QQuickItem *slider = visible(QStringLiteral("player-progress-slider"));
        QVERIFY(slider && !QQmlProperty::read(slider, "seekEnabled").toBool());
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, slider->mapToScene(QPointF(slider->width() * 0.8, slider->height() / 2)).toPoint());
        QCOMPARE(QQmlProperty::read(pageModel(), "seekCount").toInt(), 0);
        QCOMPARE(player()->state().currentTrack->id, loading);
        save(QStringLiteral("player_stage_busy.png"));
        // Once loaded, the length is back.
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY(visible(QStringLiteral("player-duration")));
        QCOMPARE(player()->state().currentTrack->id, loading);
    }

    // The portrait heading: the texts end 6 before the trailing slot (the
    // song's music videos) and the slot 8 before the favourite button; the
    // favourite is a 40-unit round button holding a heart of 20.
    void headingSpacing() {
        openPlayer(390, 844);
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = visible(QStringLiteral("mobile-track-title"))));
        QQuickItem *favourite = visible(QStringLiteral("portrait-heading-favorite"));
        QVERIFY(favourite);
        _scene->settle();
        QCOMPARE(favourite->width(), 40.0);
        QCOMPARE(favourite->height(), 40.0);
        QQuickItem *texts = title->parentItem();
        QQuickItem *heading = texts->parentItem();
        QVERIFY(heading && heading == favourite->parentItem() && heading->childItems().size() >= 3);
        // Between them, the trailing slot (as wide as what it holds, maybe nothing).
        QQuickItem *trailing = heading->childItems().at(1);
        QVERIFY(trailing != texts && trailing != favourite);
        const auto box = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), 1)); };
        QCOMPARE(box(trailing).left() - box(texts).right(), 6.0);
        QCOMPARE(box(favourite).left() - box(trailing).right(), 8.0);
        QQuickItem *heart = findShown(favourite, QStringLiteral("favorite-heart"));
        QVERIFY(heart);
        QCOMPARE(heart->width(), 20.0);
        save(QStringLiteral("player_stage_heading.png"));

        // A press spreads a ripple from the centre of the round button,
        // lighting its ground beside the heart; let go, it fades away.
        QQuickItem *ripple = findShown(favourite, QStringLiteral("favorite-ripple"));
        QVERIFY(!ripple);
        const QPointF centre = centreOf(favourite);
        const QPointF beside = centre - QPointF(14, 0);
        const auto shade = [&]() {
            const QImage shot = _scene->grab();
            return shot.pixelColor((beside * shot.devicePixelRatio()).toPoint());
        };
        // Hovered first, so only the press differs.
        QTest::mouseMove(&_scene->window(), centre.toPoint());
        _scene->settle(200);
        const QColor atRest = shade();
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY((ripple = findShown(favourite, QStringLiteral("favorite-ripple"))));
        QTRY_VERIFY(ripple->width() > 30);
        QVERIFY(ripple->width() <= favourite->width());
        const QPointF rippleCentre = ripple->mapToItem(favourite, QPointF(ripple->width() / 2, ripple->height() / 2));
        QVERIFY(std::abs(rippleCentre.x() - favourite->width() / 2) <= 0.5);
        QVERIFY(std::abs(rippleCentre.y() - favourite->height() / 2) <= 0.5);
        const QColor pressed = shade();
        QVERIFY2(colourDistance(pressed, atRest) > 12,
                 qPrintable(atRest.name() + QLatin1String(" -> ") + pressed.name()));
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(!findShown(favourite, QStringLiteral("favorite-ripple")));
        QTRY_VERIFY(colourDistance(shade(), atRest) < 8);
    }

    // The side-panel switcher: a glass capsule 38 high with its buttons 3
    // inside while the glass effect is on, else a faint pill; a tap on a
    // button chooses its panel.
    void switcherOnGlassAndPlain_data() {
        QTest::addColumn<bool>("glass");
        QTest::newRow("glass") << true;
        QTest::newRow("plain") << false;
    }
    void switcherOnGlassAndPlain() {
        QFETCH(bool, glass);
        QVERIFY(_scene->show(600, 400));
        _scene->settle();
        QVERIFY(ground());
        QQuickItem *scope = make("Item {\n"
                                 "property string chosen\n"
                                 "property bool glassOn: false\n"
                                 "width: 600; height: 400\n"
                                 "LiquidGlassScope.enabled: glassOn\n"
                                 "LiquidGlassScope.backdrop: wall\n"
                                 "Rectangle {\n"
                                 "id: wall\n"
                                 "anchors.fill: parent\n"
                                 "gradient: Gradient {\n"
                                 "orientation: Gradient.Horizontal\n"
                                 "GradientStop { position: 0; color: \"#ff5f6d\" }\n"
                                 "GradientStop { position: 1; color: \"#2193b0\" }\n"
                                 "}\n"
                                 "}\n"
                                 "PlayerSidePanelSwitcher {\n"
                                 "objectName: \"switcher\"\n"
                                 "x: 100; y: 100\n"
                                 "onSelected: panel => parent.chosen = panel\n"
                                 "}\n"
                                 "}\n", {{QStringLiteral("glassOn"), glass}});
        QVERIFY(scope);
        _scene->settle();
        QQuickItem *switcher = findShown(scope, QStringLiteral("switcher"));
        QVERIFY(switcher);
        // The glass capsule is 38 high; the pill is its buttons (29) padded 3.
        QCOMPARE(switcher->height(), glass ? 38.0 : 35.0);
        QCOMPARE(bool(findShown(switcher, QStringLiteral("liquid-glass-capsule"))), glass);
        QCOMPARE(bool(findShown(switcher, QStringLiteral("side-panel-switcher-pill"))), !glass);
        QQuickItem *first = findShown(switcher, QStringLiteral("side-panel-lyrics"));
        QQuickItem *last = findShown(switcher, QStringLiteral("side-panel-info"));
        QVERIFY(first && last);
        QCOMPARE(first->mapToItem(switcher, QPointF(0, 0)).x(), 3.0);
        QCOMPARE(switcher->width() - last->mapToItem(switcher, QPointF(last->width(), 0)).x(), 3.0);
        QVERIFY(click(findShown(switcher, QStringLiteral("side-panel-spectrum"))));
        QCOMPARE(scope->property("chosen").toString(), QStringLiteral("spectrum"));
        save(QStringLiteral("player_stage_switcher_%1.png").arg(glass ? QLatin1String("glass") : QLatin1String("plain")));
    }

    // Nothing playing: the page shows "Nothing playing" under a play-circle
    // glyph, and the side-panel switcher still stores the choice.
    void emptyStageShowsThePlayCircle() {
        QVERIFY(_scene->show(1400, 900));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        _scene->router().push(QStringLiteral("/player"));
        QQuickItem *empty = nullptr;
        QTRY_VERIFY((empty = visible(QStringLiteral("empty-player-stage"))));
        QCOMPARE(QQmlProperty::read(findShown(empty, QStringLiteral("empty-state-title")), "text").toString(),
                 QStringLiteral("Nothing playing"));
        QQuickItem *glyph = nullptr;
        const auto items = empty->findChildren<QQuickItem *>();
        for (QQuickItem *item : items)
            if (QByteArray(item->metaObject()->className()).startsWith("NavigationIcon")) glyph = item;
        QVERIFY(glyph);
        _scene->settle();
        const QImage shot = _scene->grab();
        const double unit = glyph->width() / 24;
        const QColor ink = QQmlProperty::read(glyph, "color").value<QColor>();
        const QColor below = pixelAt(shot, glyph, QPointF(0.5 * unit, 0.5 * unit));
        // The circle's top passes through the glyph's top middle; the
        // triangle's tip points right of its centre.
        for (const QPointF at : {QPointF(12, 2.5), QPointF(12, 21.5), QPointF(2.5, 12)}) {
            const QColor drawn = pixelAt(shot, glyph, at * unit);
            QVERIFY2(colourDistance(drawn, ink) < colourDistance(drawn, below),
                     qPrintable(QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(drawn.name())));
        }
        save(QStringLiteral("player_stage_empty.png"));

        QQuickItem *spectrum = nullptr;
        QTRY_VERIFY((spectrum = visible(QStringLiteral("side-panel-spectrum"))));
        QVERIFY(click(spectrum));
        QTRY_COMPARE(QQmlProperty::read(pageModel(), "sidePanel").toString(), QStringLiteral("spectrum"));
    }

    // Held, the seek slider's thumb wears a halo in the primary colour; let
    // go, it is gone.
    void seekSliderHaloWhileHeld() {
        _streams->toneDurationMs = 200000;
        openPlayer(1400, 900);
        QQuickItem *slider = nullptr;
        QTRY_VERIFY((slider = visible(QStringLiteral("player-progress-slider"))));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(pageModel(), "seekable").toBool(), 20000);
        QVERIFY(!visible(QStringLiteral("player-progress-overlay")));
        const QPoint at = slider->mapToScene(QPointF(8 + (slider->width() - 16) * 0.4, slider->height() / 2)).toPoint();
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, at);
        _scene->settle(100);
        QQuickItem *halo = visible(QStringLiteral("player-progress-overlay"));
        QQuickItem *thumb = visible(QStringLiteral("player-progress-thumb"));
        QVERIFY(halo && thumb);
        QVERIFY(std::abs(centreOf(halo).x() - centreOf(thumb).x()) <= 0.5);
        QVERIFY(halo->width() > thumb->width());
        const QColor fill = QQmlProperty::read(halo, "color").value<QColor>();
        QVERIFY(std::abs(fill.alphaF() - 0.27) < 0.01);
        // Beside the thumb, inside the halo, the ground is tinted.
        const QImage held = _scene->grab();
        const QPointF aside = halo->mapToScene(QPointF(halo->width() / 2, 3)) * held.devicePixelRatio();
        const QColor tinted = held.pixelColor(aside.toPoint());
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, at);
        _scene->settle(200);
        QVERIFY(!visible(QStringLiteral("player-progress-overlay")));
        const QImage released = _scene->grab();
        QVERIFY(colourDistance(tinted, released.pixelColor(aside.toPoint())) > 6);
    }

    // The stage's badge reads "format · delivery" 10 from the cover's right
    // and bottom edges, only when the format is known.
    void stageBadgeOnlyWithAFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("delivery");
        QTest::newRow("format") << QStringLiteral("FLAC") << QStringLiteral("Direct play");
        QTest::newRow("no format") << QString() << QStringLiteral("Direct play");
        QTest::newRow("nothing") << QString() << QString();
    }
    void stageBadgeOnlyWithAFormat() {
        QFETCH(QString, format);
        QFETCH(QString, delivery);
        QVERIFY(_scene->show(600, 500));
        _scene->settle();
        QVERIFY(ground());
        QQuickItem *stage = make("PlayerArtworkStage { x: 40; y: 40; size: 300 }",
                                 {{QStringLiteral("artworkUrl"), serverUrl(QStringLiteral("/covers/solid"))},
                                  {QStringLiteral("trackId"), freshId()},
                                  {QStringLiteral("title"), QStringLiteral("Reed")},
                                  {QStringLiteral("formatLabel"), format},
                                  {QStringLiteral("deliveryLabel"), delivery}});
        QVERIFY(stage);
        _scene->settle();
        QQuickItem *badge = findShown(stage, QStringLiteral("portrait-artwork-badge"));
        QCOMPARE(badge != nullptr, !format.isEmpty());
        if (!badge) return;
        const QRectF box = badge->mapRectToItem(stage, QRectF(0, 0, badge->width(), badge->height()));
        QCOMPARE(stage->width() - box.right(), 10.0);
        QCOMPARE(stage->height() - box.bottom(), 10.0);
        QQuickItem *text = badge->childItems().value(0);
        QVERIFY(text);
        QCOMPARE(QQmlProperty::read(text, "text").toString(), format + QStringLiteral(" · ") + delivery);
        // Padded 9 across and 4 down.
        QCOMPARE(badge->width(), text->width() + 18);
        QCOMPARE(badge->height(), text->height() + 8);
    }
};

MORAVINE_TEST_MAIN(PlayerStageTest)
#include "tst_player_stage.moc"

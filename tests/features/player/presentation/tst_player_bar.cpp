// The player bar in the signed-in shell, rendered offscreen, playing a real
// track from the fake server (libmpv, ao=null): shown under the primary and
// pushed pages, hidden on the player route and its lyrics,
// compact below 620 units, the spinner and disabled skips while a stalled
// stream buffers; the
// queue panel removes a row; the sleep timer sheet starts a preset timer,
// shows it running and cancels it. Screenshots go to the artefacts folder.

#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "core/artwork/artwork_image_provider.h"
#include "core/media/media_engine.h"
#include "support/demo_library.h"
#include "support/fake_stream_routes.h"
#include "support/await_task.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QWindow>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>

#include <cmath>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class PlayerBarTest : public PlayerSceneTest {
    Q_OBJECT

    // Stream replies a test keeps open (ended before the scene goes).
    std::shared_ptr<QList<HttpResponder>> _held = std::make_shared<QList<HttpResponder>>();

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void init() {
        prepareScene();
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() {
        for (HttpResponder &responder : *_held)
            if (responder.isConnected()) responder.hasAnswered() ? responder.endStream() : responder.drop();
        _held->clear();
        if (auto p = _scene->container().read(sleepTimerControllerProvider)) p->cancel();
        _scene.reset();
    }

    void barFollowsTheRouteAndTheWidth() {
        QVERIFY(_scene->show(1100, 700));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        // Nothing current: no bar.
        QVERIFY(!visible(QStringLiteral("player-bar")));

        QStringList queue;
        for (int i = 0; i < 5; ++i) queue << DemoLibrary::trackId(i);
        awaitTask(player()->setQueueTrackIds(queue, queue.at(1)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY(visible(QStringLiteral("player-bar")));
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-bar-title"))), player()->state().currentTrack->title);
        QVERIFY(visible(QStringLiteral("player-bar-previous")));
        QVERIFY(visible(QStringLiteral("player-bar-next")));
        QVERIFY(visible(QStringLiteral("desktop-volume-control")));
        QVERIFY(visible(QStringLiteral("mini-play-button")));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(visible(QStringLiteral("player-bar-progress")), "value").toDouble() > 0,
                                 20000);
        save(QStringLiteral("player_bar_tracks_1100.png"));
        // The cover comes through the artwork cache, keyed by the track and
        // asked for at the size drawn, not as the server's full image.
        {
            const QString source = QQmlProperty::read(visible(QStringLiteral("player-bar-artwork")), "source").toString();
            const QString prefix = QStringLiteral("image://artwork/");
            QVERIFY2(source.startsWith(prefix), qPrintable(source));
            const std::optional<ArtworkCacheRequest> request = artworkRequestFromImageId(source.mid(prefix.size()));
            QVERIFY(request);
            QCOMPARE(request->source, player()->state().currentTrack->id);
            QCOMPARE(request->size, 128);
            QVERIFY2(request->url.contains(QStringLiteral("size=128")), qPrintable(request->url));
        }
        // The cover shows in the bar (not the note placeholder).
        {
            QQuickItem *art = visible(QStringLiteral("player-bar-artwork"));
            const int hue = coverHue(player()->state().currentTrack->id);
            QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), art, hue) > 0.8, 10000);
        }
        // The volume control sits inside the bar, after the next button.
        QQuickItem *volume = visible(QStringLiteral("desktop-volume-control"));
        QQuickItem *frame = visible(QStringLiteral("player-bar-frame"));
        QQuickItem *next = visible(QStringLiteral("player-bar-next"));
        const QRectF volumeBox = volume->mapRectToScene(QRectF(0, 0, volume->width(), volume->height()));
        QVERIFY(volumeBox.left() >= next->mapToScene(QPointF(next->width(), 0)).x());
        QVERIFY(volumeBox.right() <= frame->mapToScene(QPointF(frame->width(), 0)).x());
        QVERIFY(volume->width() >= 90);

        // The play button pauses.
        QVERIFY(click(visible(QStringLiteral("mini-play-button"))));
        QTRY_COMPARE(player()->state().status, PlaybackStatus::paused);

        // Hidden on the player itself, shown over a pushed page.
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        QVERIFY(!visible(QStringLiteral("player-bar")));
        QVERIFY(_scene->router().pop());
        _scene->router().push(QStringLiteral("/albums"));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("detail-player-bar")));
        QVERIFY(visible(QStringLiteral("player-bar")));
        save(QStringLiteral("player_bar_detail_page.png"));
        QVERIFY(_scene->router().pop());

        // Compact below 620 (on a pushed page: narrow primary pages show the
        // glass disc instead): only the play button.
        _scene->resize(619, 700);
        _scene->router().push(QStringLiteral("/albums"));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("player-bar")));
        QVERIFY(!visible(QStringLiteral("player-bar-previous")));
        QVERIFY(!visible(QStringLiteral("player-bar-next")));
        QVERIFY(!visible(QStringLiteral("desktop-volume-control")));
        QVERIFY(visible(QStringLiteral("mini-play-button")));
        save(QStringLiteral("player_bar_compact_619.png"));
    }

    // The bar hides itself on the player (/player) and under
    // /player/lyrics/, and shows on the other pages.
    void barHidesOnlyOnThePlayerAndItsLyrics() {
        QVERIFY(_scene->show(1100, 700));
        _scene->router().go(QStringLiteral("/tracks"));
        awaitTask(player()->setQueueTrackIds({DemoLibrary::trackId(0), DemoLibrary::trackId(1)}, DemoLibrary::trackId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        // A bar of its own over the routed pages, as the frames place it.
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData("import QtQuick\nimport Moravine\nPlayerBar { objectName: \"own-player-bar\"; width: 900 }\n",
                          QUrl(QStringLiteral("qrc:/test/OwnBar.qml")));
        std::unique_ptr<QObject> created(component.createWithInitialProperties({}, qmlContext(_scene->root())));
        QVERIFY2(created, qPrintable(component.errorString()));
        auto *own = qobject_cast<QQuickItem *>(created.get());
        own->setParentItem(_scene->window().contentItem());
        own->setZ(100);
        const auto barShown = [&] { return own->isVisible() && own->height() > 0; };
        QTRY_VERIFY(barShown());

        const QString lyrics = QStringLiteral("/player/lyrics/") + DemoLibrary::trackId(0);
        const QList<std::pair<QString, bool>> paths = {
            {lyrics, false}, {QStringLiteral("/albums"), true}, {QStringLiteral("/player"), false},
            {QStringLiteral("/artists"), true}};
        for (const auto &[path, shown] : paths) {
            _scene->router().push(path);
            _scene->settle(200);
            QTRY_COMPARE(_scene->router().location(), path);
            QTRY_VERIFY2(barShown() == shown, qPrintable(path));
            QVERIFY(_scene->router().pop());
            _scene->settle(200);
        }
    }

    // While the stream stalls during playback the play button gives way to
    // the spinner, previous and next are disabled (clicking them changes
    // nothing) and the strip sweeps.
    void bufferingShowsTheSpinnerAndStopsTheSkips() {
        const QString stalled = DemoLibrary::trackId(1);
        const QByteArray wav = _streams->wavFor(stalled);
        auto streams = _streams;
        auto held = _held;
        _scene->server().routeDeferred(
            "GET", QStringLiteral("/api/v1/tracks/:id/stream"),
            [streams, held, stalled, wav](const RecordedRequest &request, HttpResponder responder) {
                if (request.param(QStringLiteral("id")) != stalled) {
                    responder.reply(streams->answer(request));
                    return;
                }
                streams->answer(request);
                // The first two seconds of the tone, then nothing more (the
                // connection stays open); later requests get no answer.
                if (held->isEmpty()) {
                    responder.beginSizedStream(wav.size(), 200, "audio/wav", {{"Accept-Ranges", "bytes"}});
                    responder.writeChunk(wav.left(44 + 2 * 44100));
                }
                held->append(responder);
            });
        QVERIFY(_scene->show(1100, 700));
        _scene->router().go(QStringLiteral("/tracks"));
        const QStringList queue{DemoLibrary::trackId(0), stalled, DemoLibrary::trackId(2)};
        awaitTask(player()->setQueueTrackIds(queue, stalled));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        QVERIFY(player()->state().canSkipPrevious());
        QVERIFY(player()->state().canSkipNext());
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().isBuffering || player()->state().status == PlaybackStatus::loading,
                                 30000);

        QTRY_VERIFY(visible(QStringLiteral("player-bar-busy")));
        QVERIFY(!visible(QStringLiteral("mini-play-button")));
        QQuickItem *previous = visible(QStringLiteral("player-bar-previous"));
        QQuickItem *next = visible(QStringLiteral("player-bar-next"));
        QVERIFY(previous && next);
        QVERIFY(!previous->isEnabled());
        QVERIFY(!next->isEnabled());
        QVERIFY(QQmlProperty::read(visible(QStringLiteral("player-bar-progress")), "indeterminate").toBool());
        save(QStringLiteral("player_bar_buffering.png"));

        // Looked up again: the bar may have rebuilt its row since.
        const qsizetype requestsBefore = _streams->requests.size();
        QVERIFY(click(visible(QStringLiteral("player-bar-previous"))));
        QVERIFY(click(visible(QStringLiteral("player-bar-next"))));
        _scene->settle(300);
        // A dimmed button swallows the click: the bar does not open the player.
        QCOMPARE(_scene->router().location(), QStringLiteral("/tracks"));
        QCOMPARE(player()->state().currentTrack->id, stalled);
        for (qsizetype i = requestsBefore; i < _streams->requests.size(); ++i)
            QCOMPARE(_streams->requests.at(i).trackId, stalled);

        // The player page's dimmed skips, too, change nothing: the page
        // stays open on the stalled track.
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("player-page")));
        for (const QString &name : {QStringLiteral("player-previous"), QStringLiteral("player-next")}) {
            QQuickItem *skip = nullptr;
            QTRY_VERIFY((skip = visible(name)));
            QVERIFY2(!skip->isEnabled(), qPrintable(name));
            QVERIFY(click(skip));
        }
        _scene->settle(300);
        QCOMPARE(_scene->router().location(), QStringLiteral("/player"));
        QCOMPARE(int(_scene->router().stack().size()), 2);
        QCOMPARE(player()->state().currentTrack->id, stalled);
        for (qsizetype i = requestsBefore; i < _streams->requests.size(); ++i)
            QCOMPARE(_streams->requests.at(i).trackId, stalled);
    }

    void glassDiscOnNarrowPrimaryPages() {
        QVERIFY(_scene->show(600, 900));
        _scene->router().go(QStringLiteral("/tracks"));
        awaitTask(player()->setQueueTrackIds({DemoLibrary::trackId(0), DemoLibrary::trackId(1)}, DemoLibrary::trackId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        _scene->settle();
        // Portrait: the round disc, no bar under the pages.
        QTRY_VERIFY(visible(QStringLiteral("glass-mini-player-disc")));
        QVERIFY(!visible(QStringLiteral("player-bar")));
        QVERIFY(!visible(QStringLiteral("glass-mini-player-lyric")));
        save(QStringLiteral("glass_disc_portrait.png"));
        // Its button pauses.
        QVERIFY(click(visible(QStringLiteral("glass-mini-player-toggle-btn"))));
        QTRY_COMPARE(player()->state().status, PlaybackStatus::paused);
        // Landscape: the capsule with the lyric line.
        _scene->resize(900, 600);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("glass-mini-player-capsule")));
        QVERIFY(visible(QStringLiteral("glass-mini-player-lyric")));
        save(QStringLiteral("glass_disc_landscape.png"));
    }

    // Without the glass effect the navigation capsule is a translucent
    // surface over a blur of what lies beneath, and casts a soft shadow
    // under its lower edge.
    void plainCapsuleBlursAndCastsAShadow() {
        QVERIFY(_scene->show(600, 900));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *clip = nullptr;
        QTRY_VERIFY((clip = visible(QStringLiteral("glass-navigation-clip"))));
        QVERIFY(visible(QStringLiteral("glass-navigation-blur")));
        QVERIFY(visible(QStringLiteral("glass-navigation-shadow")));
        _scene->settle(300);
        const QImage shot = _scene->grab();
        save(QStringLiteral("glass_navigation_plain.png"));
        const QRectF box = clip->mapRectToScene(QRectF(0, 0, clip->width(), clip->height()));
        const auto value = [&shot](QPointF at) { return shot.pixelColor((at * shot.devicePixelRatio()).toPoint()).value(); };
        // Just below the capsule, the same spot with and without its shadow:
        // whatever the page shows there, the shadow darkens it.
        const QPointF below(box.center().x(), box.bottom() + 3);
        const int under = value(below);
        QQuickItem *shadow = visible(QStringLiteral("glass-navigation-shadow"));
        QVERIFY(shadow);
        shadow->setOpacity(0);
        _scene->settle(100);
        const QImage bare = _scene->grab();
        const int without = bare.pixelColor((below * bare.devicePixelRatio()).toPoint()).value();
        shadow->setOpacity(1);
        QVERIFY2(without - under >= 2, qPrintable(QStringLiteral("with the shadow %1, without %2").arg(under).arg(without)));
    }

    // Opening the player from the round disc flies the cover from the disc
    // onto the page's cover, growing as it goes; closing the player flies it
    // back into the disc. Each page's cover shows again once the copy lands.
    void coverFliesBetweenTheDiscAndThePlayer() {
        QVERIFY(_scene->show(600, 900));
        _scene->router().go(QStringLiteral("/tracks"));
        awaitTask(player()->setQueueTrackIds({DemoLibrary::trackId(0), DemoLibrary::trackId(1)}, DemoLibrary::trackId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        _scene->settle();
        QQuickItem *disc = nullptr;
        QTRY_VERIFY((disc = visible(QStringLiteral("glass-mini-player-disc"))));
        QQuickItem *discArt = visible(QStringLiteral("glass-mini-player-artwork"));
        QVERIFY(discArt);
        const QString current = player()->state().currentTrack->id;
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), discArt, coverHue(current)) > 0.5, 15000);

        // Watches one flight: the copy's sizes until it lands.
        const auto flight = [this]() {
            QList<double> sizes;
            const bool landed = QTest::qWaitFor([&] {
                if (QQuickItem *shuttle = visible(QStringLiteral("artwork-flight-shuttle"))) sizes << shuttle->width();
                return !sizes.isEmpty() && !visible(QStringLiteral("artwork-flight-shuttle"));
            }, 5000);
            // A copy that never lands is no flight.
            if (!landed) sizes.clear();
            return sizes;
        };
        // A tap on the disc beside its play button opens the player.
        const QPointF beside = disc->mapToScene(QPointF(7, disc->height() / 2));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, beside.toPoint());
        const QList<double> opening = flight();
        QVERIFY2(opening.size() >= 2, qPrintable(QString::number(opening.size())));
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-track-artwork"))));
        QVERIFY2(opening.first() < stage->width() / 2, qPrintable(QStringLiteral("%1 of %2").arg(opening.first()).arg(stage->width())));
        QVERIFY(opening.last() > opening.first());
        QCOMPARE(stage->opacity(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), stage, coverHue(current)) > 0.8, 15000);
        save(QStringLiteral("artwork_flight_landed.png"));

        // The page's close button: the copy shrinks back into the disc.
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, visible(QStringLiteral("player-close"))
                                                                     ->mapToScene(QPointF(10, 10)).toPoint());
        const QList<double> closing = flight();
        QVERIFY2(closing.size() >= 2, qPrintable(QString::number(closing.size())));
        QVERIFY(closing.last() < closing.first());
        QTRY_VERIFY(!visible(QStringLiteral("player-page")));
        QTRY_VERIFY((discArt = visible(QStringLiteral("glass-mini-player-artwork"))));
        QCOMPARE(discArt->opacity(), 1.0);
    }

    // The disc sits in the capsule row every time it comes back (after the
    // settings page, after a move across 960 pixels), never leaving an empty
    // gap, and the pages run down to the window's foot, under the capsule.
    void glassDiscReturnsIntoTheCapsuleAndPagesRunUnderIt() {
        QVERIFY(_scene->show(800, 600));
        _scene->router().go(QStringLiteral("/tracks"));
        awaitTask(player()->setQueueTrackIds({DemoLibrary::trackId(0), DemoLibrary::trackId(1)}, DemoLibrary::trackId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        const auto discInCapsuleRow = [this]() {
            // The drawn disc: round in portrait, a capsule in landscape.
            QQuickItem *disc = visible(QStringLiteral("glass-mini-player-disc"));
            if (!disc) disc = visible(QStringLiteral("glass-mini-player-capsule"));
            QQuickItem *clip = visible(QStringLiteral("glass-navigation-clip"));
            if (!disc || !clip) return false;
            const QRectF d = disc->mapRectToScene(QRectF(0, 0, disc->width(), disc->height()));
            const QRectF c = clip->mapRectToScene(QRectF(0, 0, clip->width(), clip->height()));
            // Left of the capsule, on its line, and at the edge of its slot.
            return d.width() > 0 && d.right() <= c.left() + 1 && qAbs(d.center().y() - c.center().y()) < 30 &&
                   c.left() - d.right() < 40;
        };
        const auto pagesRunUnderCapsule = [this]() {
            QQuickItem *pages = visible(QStringLiteral("primary-navigation-pages"));
            QQuickItem *clip = visible(QStringLiteral("glass-navigation-clip"));
            if (!pages || !clip) return false;
            const QRectF p = pages->mapRectToScene(QRectF(0, 0, pages->width(), pages->height()));
            const QRectF c = clip->mapRectToScene(QRectF(0, 0, clip->width(), clip->height()));
            return p.bottom() == _scene->window().height() && p.bottom() > c.bottom();
        };
        QTRY_VERIFY(discInCapsuleRow());
        QVERIFY(pagesRunUnderCapsule());
        save(QStringLiteral("glass_disc_800.png"));

        _scene->router().push(QStringLiteral("/settings"));
        _scene->settle();
        QVERIFY(_scene->router().pop());
        _scene->settle();
        QTRY_VERIFY2(discInCapsuleRow(), "after the settings page");

        _scene->resize(1100, 700);
        _scene->settle();
        _scene->resize(800, 600);
        _scene->settle();
        QTRY_VERIFY2(discInCapsuleRow(), "after crossing 960 pixels");
        QVERIFY(pagesRunUnderCapsule());
        save(QStringLiteral("glass_disc_800_again.png"));
    }

    void queuePanelAndSleepTimerSheet() {
        QVERIFY(_scene->show(1100, 760));
        _scene->router().go(QStringLiteral("/tracks"));
        QStringList queue;
        for (int i = 0; i < 5; ++i) queue << DemoLibrary::trackId(i);
        awaitTask(player()->setQueueTrackIds(queue, queue.at(2)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY(visible(QStringLiteral("player-bar")));
        QQuickItem *bar = visible(QStringLiteral("player-bar"));

        // ---- the queue panel ----
        QMetaObject::invokeMethod(bar, "openQueuePanel");
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QTRY_VERIFY(visible(QStringLiteral("queue-%1-2").arg(queue.at(2))));
        QCOMPARE(textOf(visible(QStringLiteral("queue-summary"))), QStringLiteral("5 tracks · drag to reorder"));
        // The playing track's cover shows in its row as in the bar (the
        // picture the bar loaded is reused at once), and so do the others.
        {
            QQuickItem *row = visible(QStringLiteral("queue-%1-2").arg(queue.at(2)));
            QQuickItem *rowArt = findShown(row, QStringLiteral("queue-row-artwork"));
            QVERIFY(rowArt);
            // Wait for the picture before grabbing: a grab every few
            // milliseconds keeps a slow build from ever decoding it.
            QTRY_VERIFY_WITH_TIMEOUT(rowArt->property("ready").toBool(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), rowArt, coverHue(queue.at(2))) > 0.8, 10000);
            QQuickItem *other = findShown(visible(QStringLiteral("queue-%1-3").arg(queue.at(3))),
                                       QStringLiteral("queue-row-artwork"));
            QVERIFY(other);
            QTRY_VERIFY_WITH_TIMEOUT(other->property("ready").toBool(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), other, coverHue(queue.at(3))) > 0.8, 10000);
        }
        save(QStringLiteral("queue_panel.png"));

        // Remove the first row: the current track plays on.
        // The list may still be settling on the current row: click once the
        // button stands still.
        {
            QPointer<QQuickItem> remove(visible(QStringLiteral("queue-remove-0")));
            QVERIFY(remove);
            QPointF last = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2));
            for (int still = 0, i = 0; i < 100 && still < 3 && remove; ++i) {
                QTest::qWait(50);
                const QPointF now = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2));
                still = now == last ? still + 1 : 0;
                last = now;
            }
            QVERIFY(remove);
            QVERIFY(click(remove));
        }
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), queue.mid(1));
        QCOMPARE(player()->state().currentTrack->id, queue.at(2));
        QTRY_VERIFY(visible(QStringLiteral("queue-%1-1").arg(queue.at(2))));
        QCOMPARE(textOf(visible(QStringLiteral("queue-summary"))), QStringLiteral("4 tracks · drag to reorder"));
        QCOMPARE(player()->state().status, PlaybackStatus::playing);

        // One pointer area serves a row's body, its remove button and its
        // handle: a tap on the handle selects and removes nothing, nor does
        // a press begun on the remove button and let go on the body.
        {
            QVERIFY(click(visible(QStringLiteral("queue-drag-3"))));
            QWindow *window = &_scene->window();
            QQuickItem *row = visible(QStringLiteral("queue-%1-2").arg(queue.at(3)));
            QQuickItem *remove = visible(QStringLiteral("queue-remove-2"));
            QVERIFY(row && remove);
            const QPoint body = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
            const QPoint button = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, button);
            for (int i = 1; i <= 5; ++i) QTest::mouseMove(window, button + (body - button) * i / 5, 20);
            QTest::mouseRelease(window, Qt::LeftButton, {}, body, 20);
            _scene->settle(300);
            QCOMPARE(player()->state().effectiveQueueTrackIds(), queue.mid(1));
            QCOMPARE(player()->state().currentTrack->id, queue.at(2));
        }

        // Tap another row: it becomes current.
        QVERIFY(click(visible(QStringLiteral("queue-%1-3").arg(queue.at(4)))));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, queue.at(4), 20000);
        save(QStringLiteral("queue_panel_after_edits.png"));
        QVERIFY(click(visible(QStringLiteral("queue-close"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));

        // ---- the sleep timer sheet ----
        auto timer = _scene->container().read(sleepTimerControllerProvider);
        QMetaObject::invokeMethod(bar, "openSleepTimer");
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("sleep-timer-setup")));
        QVERIFY(visible(QStringLiteral("sleep-timer-duration-input")));
        QCOMPARE(textOf(visible(QStringLiteral("sleep-timer-duration-input"))), QStringLiteral("30"));
        save(QStringLiteral("sleep_timer_setup.png"));
        QVERIFY(click(visible(QStringLiteral("sleep-timer-preset-15"))));
        QVERIFY(!visible(QStringLiteral("sleep-timer-duration-input")));
        QVERIFY(click(visible(QStringLiteral("sleep-timer-start"))));
        QTRY_VERIFY(timer->state().endAt.has_value());
        const qint64 lead = QDateTime::currentDateTime().secsTo(*timer->state().endAt);
        QVERIFY2(lead > 14 * 60 && lead <= 15 * 60, qPrintable(QString::number(lead)));
        QTRY_VERIFY(!visible(QStringLiteral("sleep-timer-setup")));

        // Opened again: the running view, then back to the form after cancel.
        QMetaObject::invokeMethod(bar, "openSleepTimer");
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("sleep-timer-active")));
        QVERIFY(textOf(visible(QStringLiteral("sleep-timer-remaining"))).endsWith(QLatin1String(" remaining")));
        save(QStringLiteral("sleep_timer_active.png"));
        QVERIFY(click(visible(QStringLiteral("sleep-timer-cancel"))));
        QTRY_VERIFY(!timer->state().endAt);
        QTRY_VERIFY(visible(QStringLiteral("sleep-timer-setup")));

        // An empty custom field is refused with the message bar, the sheet stays.
        QQuickItem *field = visible(QStringLiteral("sleep-timer-duration-input"));
        QVERIFY(field);
        QQmlProperty::write(field, "text", QString());
        QMetaObject::invokeMethod(field, "textEdited");
        QVERIFY(click(visible(QStringLiteral("sleep-timer-start"))));
        QObject *sheet = visible(QStringLiteral("sleep-timer-setup"));
        QVERIFY(sheet);
        QTRY_VERIFY(visible(QStringLiteral("sleep-timer-message")));
        QCOMPARE(QQmlProperty::read(visible(QStringLiteral("sleep-timer-message")), "message").toString(),
                 QStringLiteral("Enter a duration greater than zero."));
        QVERIFY(!timer->state().endAt);
        save(QStringLiteral("sleep_timer_error.png"));
    }

    // Removing or moving a row of a long queue leaves the list where the
    // listener scrolled it: only the rows change.
    void queueEditsKeepTheScrollPosition_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("a row dragged two rows down") << "drag";
        QTest::newRow("a row removed") << "remove";
    }
    void queueEditsKeepTheScrollPosition() {
        QFETCH(QString, edit);
        QVERIFY(_scene->show(1100, 760));
        _scene->router().go(QStringLiteral("/tracks"));
        QStringList queue;
        for (int i = 0; i < 16; ++i) queue << DemoLibrary::trackId(i);
        awaitTask(player()->setQueueTrackIds(queue, queue.at(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY(visible(QStringLiteral("player-bar")));
        QMetaObject::invokeMethod(visible(QStringLiteral("player-bar")), "openQueuePanel");
        QTRY_VERIFY(visible(QStringLiteral("queue-list")));
        _scene->settle(600);
        QQuickItem *list = visible(QStringLiteral("queue-list"));
        const auto contentY = [list] { return QQmlProperty::read(list, "contentY").toReal(); };
        QCOMPARE(contentY(), 0.0);

        // Scroll about five rows down by dragging the list, slowly.
        QWindow *window = &_scene->window();
        const QPoint from = list->mapToScene(QPointF(list->width() / 3, list->height() - 40)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QPoint at = from;
        for (int i = 1; i <= 32; ++i) QTest::mouseMove(window, at = from - QPoint(0, 10 * i), 30);
        QTest::qWait(150);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at, 30);
        _scene->settle(600);
        const qreal scrolled = contentY();
        QVERIFY2(scrolled > 150, qPrintable(QString::number(scrolled)));
        // A row wholly shown near the top of the viewport.
        const int row = int(std::ceil(scrolled / 62)) + 1;
        QStringList expected = queue;
        if (edit == QLatin1String("drag")) {
            QQuickItem *handle = visible(QStringLiteral("queue-drag-%1").arg(row));
            QVERIFY(handle);
            const QPoint grip = centreOf(handle).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, grip);
            for (int i = 1; i <= 13; ++i) QTest::mouseMove(window, at = grip + QPoint(0, 10 * i), 20);
            QTRY_VERIFY(visible(QStringLiteral("queue-drag-proxy")));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at, 20);
            expected.move(row, row + 2);
        } else {
            QVERIFY(click(visible(QStringLiteral("queue-remove-%1").arg(row))));
            expected.removeAt(row);
        }
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), expected);
        _scene->settle(600);
        QCOMPARE(contentY(), scrolled);
        // The rows show the new order where they stood.
        QTRY_VERIFY(visible(QStringLiteral("queue-%1-%2").arg(expected.at(row)).arg(row)));
        QCOMPARE(player()->state().currentTrack->id, queue.at(0));
        save(QStringLiteral("queue_panel_edit_keeps_scroll_%1.png").arg(edit));
    }

    // A sheet opened on the player page closes with Escape, and the next
    // Escape goes back from the page, as it did before the sheet opened.
    void escapeGoesBackAfterASheetCloses_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("sleep timer") << "sleep-timer-button" << "sleep-timer-setup";
        QTest::newRow("queue") << "player-queue" << "desktop-queue-panel";
    }
    void escapeGoesBackAfterASheetCloses() {
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        openPlayer(390, 844);
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-layout")));
        _scene->settle(600);
        QVERIFY(click(visible(button)));
        QTRY_VERIFY(visible(sheet));
        _scene->settle(400);
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(sheet));
        _scene->settle(400);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_COMPARE(_scene->router().current().path, QStringLiteral("/tracks"));
    }
};

MORAVINE_TEST_MAIN(PlayerBarTest)
#include "tst_player_bar.moc"

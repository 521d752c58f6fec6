// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the desktop lyric
// panel's status asked again in the foreground, the stage's cover (from a
// downloaded file, kept while the next one loads, a skeleton where the
// server has none), the seek slider seeking once at release and the
// position reports touching only the position.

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

class PlayerPageStageTest : public PlayerPageTest {
    Q_OBJECT

private slots:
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

    // While the window cannot be seen (minimised, covered, hidden), position
    // reports leave the slider and the times alone: no binding of theirs
    // runs for a picture nobody sees. Shown again, they catch up at once.
    void anUnseenWindowHoldsThePositionStill() {
        _streams->toneDurationMs = 200000;
        openPlayer(1400, 800);
        QObject *model = pageModel();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().duration > 0ms && player()->state().position > 300ms, 20000);
        _scene->settle(300);

        _scene->window().hide();
        QTRY_VERIFY(!_scene->window().isExposed());
        QSignalSpy position(model, SIGNAL(positionChanged()));
        QSignalSpy positionText(model, SIGNAL(positionTextChanged()));
        const qint64 start = player()->state().position.count();
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position.count() > start + 2200, 20000);
        QCOMPARE(position.count(), 0);
        QCOMPARE(positionText.count(), 0);

        _scene->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&_scene->window()));
        QTRY_VERIFY(position.count() > 0);
        QTRY_VERIFY(positionText.count() > 0);
        const qint64 shown = QQmlProperty::read(model, "positionMs").toLongLong();
        QVERIFY2(std::abs(shown - player()->state().position.count()) <= 400,
                 qPrintable(QStringLiteral("shows %1 ms, plays at %2 ms").arg(shown).arg(player()->state().position.count())));
    }
};

MORAVINE_TEST_MAIN(PlayerPageStageTest)
#include "tst_player_page_stage.moc"

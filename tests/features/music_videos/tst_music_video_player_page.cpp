// The music-video player page and its sheets in the signed-in shell,
// rendered offscreen and used with the mouse and keyboard, with real libmpv
// (ao=null) playing a short video that the fake server serves: the audio
// role chips, autoplay at the end of a video (and what it leaves on
// screen), subtitles kept clear of the controls, the default version from a
// song's hand-off, the version sheet for a song with two videos, link and
// play from the bind sheet, the artist strip, the manage sheet (labels,
// candidates, the video it names) and the cast sheet against a scripted
// renderer on loopback.

#include "core/media/media_engine.h"
#include "core/providers/provider_container.h"
#include "core/theme/theme_preferences.h"
#include "core/widgets/box_decoration.h"
#include "core/widgets/player_card_style.h"
#include "features/casting/application/cast_controller.h"
#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/player/application/player_controller.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "l10n/app_localizations.h"
#include "mv_test_scene.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_stream_routes.h"
#include "support/playing_scene.h"
#include "support/raw_http_responder.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QtTest>

#include <functional>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kVideoSeconds = 3;
constexpr int kWait = 30000;

QQuickItem *findIn(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    if (item->objectName() == name && RouterScene::effectivelyVisible(item)) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findIn(child, name)) return found;
    return nullptr;
}

// An open popup (sheet, dialog) of that name under `item`: a popup belongs to
// the item it was declared or created in.
QObject *openPopupUnder(QQuickItem *item, const QString &name) {
    for (QObject *child : item->children())
        if (!qobject_cast<QQuickItem *>(child) && child->objectName() == name && child->property("visible").toBool())
            return child;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = openPopupUnder(child, name)) return found;
    return nullptr;
}

QByteArray soapAnswer(const QByteArray &action) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
           action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"></u:" + action +
           "Response></s:Body></s:Envelope>";
}

// A television on loopback that accepts whatever it is told to play.
struct LoopbackTelevision {
    RawHttpResponder http;
    QByteArrayList actions;
    LoopbackTelevision() {
        http.setHandler([this](const RawHttpRequest &request) -> QByteArray {
            if (request.path == "/description.xml")
                return RawHttpResponder::answer(
                    200,
                    "<?xml version=\"1.0\"?><root><device><friendlyName>Loopback TV</friendlyName>"
                    "<UDN>uuid:loopback-tv</UDN><serviceList><service><serviceType>"
                    "urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/avt</controlURL></service>"
                    "</serviceList></device></root>",
                    {{"Content-Type", "text/xml"}});
            QByteArray action = request.header("SOAPACTION");
            action.replace('"', "");
            action = action.mid(action.indexOf('#') + 1);
            actions << action;
            if (action == "GetTransportInfo")
                return RawHttpResponder::answer(
                    200, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<s:Body><u:GetTransportInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
                         "<CurrentTransportState>PLAYING</CurrentTransportState></u:GetTransportInfoResponse>"
                         "</s:Body></s:Envelope>");
            return RawHttpResponder::answer(200, soapAnswer(action));
        });
        if (!http.listen()) qFatal("the television cannot listen");
    }
};

}  // namespace

class MusicVideoPlayerPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir _files;
    QString _videoPath;
    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<FakeStreamBackend> _streams;
    std::shared_ptr<FakeVideoBackend> _videos;
    QStringList _queue;

    QQuickItem *visible(const QString &name) { return findIn(_scene->window().contentItem(), name); }
    std::shared_ptr<PlayerController> player() { return _scene->container().read(playerControllerProvider); }
    QObject *playerPage() { return _scene->window().contentItem()->findChild<QObject *>(QStringLiteral("mv-player-page")); }
    QObject *pageModel() {
        QObject *page = playerPage();
        return page ? QQmlProperty::read(page, "model").value<QObject *>() : nullptr;
    }
    MoravineVideoPlayerController *video() {
        QObject *model = pageModel();
        return model ? QQmlProperty::read(model, "controller").value<MoravineVideoPlayerController *>() : nullptr;
    }
    // Whether any shown item of the window shows exactly `text`.
    bool showsAnywhere(const QString &text) {
        std::function<bool(QQuickItem *)> shows = [&](QQuickItem *item) {
            if (!item->isVisible() || item->opacity() <= 0) return false;
            if (item->property("text").toString() == text) return true;
            for (QQuickItem *child : item->childItems())
                if (shows(child)) return true;
            return false;
        };
        return shows(_scene->window().contentItem());
    }
    bool sheetOpen(const QString &name) { return openPopupUnder(_scene->window().contentItem(), name) != nullptr; }
    QString textOf(const QString &name) {
        QQuickItem *item = visible(name);
        return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }

    QPointF centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    void click(QQuickItem *item) {
        QVERIFY(item);
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centreOf(item).toPoint());
    }
    void clickNamed(const QString &name) {
        QQuickItem *item = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((item = visible(name)), qPrintable(name), kWait);
        click(item);
    }

    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : _scene->server().requests())
            if (request.method == method && request.path == path) found.append(request);
        return found;
    }

    // The window shown, the library page on its music-video section.
    void openVideoSection(int width = 1000, int height = 700) {
        QVERIFY(_scene->show(width, height));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = visible(QStringLiteral("tracks-page"))));
        QObject *sections = QQmlProperty::read(page, "controller").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(sections, "selectSection", Q_ARG(QString, QStringLiteral("musicVideos"))));
    }

    // The music-video grid of the library page, then the card of `mvId`.
    void openFromGrid(const QString &mvId, int width = 1000, int height = 700) {
        openVideoSection(width, height);
        if (QTest::currentTestFailed()) return;
        clickNamed(QStringLiteral("mv-card-") + mvId);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
    }

    // The song at queue index 1 plays; then its player page.
    void openSongPage() {
        QVERIFY(_scene->show(960, 700));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        awaitTask(player()->setQueueTrackIds(_queue, _queue.at(1)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, kWait);
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("player-page")));
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        MediaEngine::ensureInitialized();
        QVERIFY(_files.isValid());
        QString error;
        _videoPath = makeTestVideo(_files.path(), kVideoSeconds, &error);
        if (_videoPath.isEmpty()) QSKIP(qPrintable(QStringLiteral("no test video: ") + error));
    }

    void init() {
        _scene = std::make_unique<RouterScene>();
        _streams = preparePlayingScene(*_scene);
        _scene->container().overrideWithValue(mvEngineOptionsProvider,
                                              std::make_shared<MvEngineOptions>(MvEngineOptions{{{"ao", "null"}}}));
        _videos = registerVideoRoutes(_scene->server());
        _videos->videoFilePath = _videoPath;
        for (FakeVideo &entry : _videos->videos) entry.video.insert("duration_ms", kVideoSeconds * 1000);
        _queue.clear();
        for (int i = 0; i < 5; ++i) _queue << DemoLibrary::trackId(i);
        _videos->links = {FakeVideoLink{_queue.at(1), QStringLiteral("mv-1"), true, QStringLiteral("auto"), 0}};
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() {
        if (auto cast = _scene->container().read(castControllerProvider)) cast->dispose();
        _scene.reset();
    }

    // Two chips for an original and a backing track, none chosen while the
    // file plays as stored; a click plays the backing track from where the
    // video was.
    void roleChipsSwitchTheAudio() {
        openFromGrid(QStringLiteral("mv-1"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-role-2")), kWait);
        const QVariantList chips = QQmlProperty::read(pageModel(), "roleChips").toList();
        QCOMPARE(chips.size(), 2);
        for (const QVariant &chip : chips) QVERIFY(!chip.toMap().value("selected").toBool());
        QCOMPARE(chips.at(1).toMap().value("label").toString(), QStringLiteral("伴奏"));
        video()->pause();
        const int before = int(requestsTo("GET", QStringLiteral("/api/v1/mv/mv-1/stream")).size());
        clickNamed(QStringLiteral("mv-role-2"));
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("GET", QStringLiteral("/api/v1/mv/mv-1/stream")).size() > before, kWait);
        const RecordedRequest stream = requestsTo("GET", QStringLiteral("/api/v1/mv/mv-1/stream")).last();
        QCOMPARE(stream.queryValue(QStringLiteral("audio_stream")), QStringLiteral("2"));
        QCOMPARE(stream.queryValue(QStringLiteral("mode")), QStringLiteral("remux"));
        QTRY_VERIFY(QQmlProperty::read(pageModel(), "roleChips").toList().at(1).toMap().value("selected").toBool());
        QVERIFY(!QQmlProperty::read(pageModel(), "roleChips").toList().at(0).toMap().value("selected").toBool());
        QCOMPARE(video()->audioStreamIndexOrMinusOne(), 2);
    }

    // The role chips sit in the middle under the transport buttons, in a wide
    // window and in a narrow one.
    void roleChipsSitMidway_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1000;
        QTest::newRow("narrow") << 560;
    }
    void roleChipsSitMidway() {
        QFETCH(int, width);
        openFromGrid(QStringLiteral("mv-1"), width, 700);
        QQuickItem *first = nullptr;
        QQuickItem *last = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((first = visible(QStringLiteral("mv-role-1"))) && (last = visible(QStringLiteral("mv-role-2"))),
                                 kWait);
        QQuickItem *flow = visible(QStringLiteral("mv-role-chips"));
        QVERIFY(flow);
        _scene->settle();
        const qreal left = first->mapToScene(QPointF(0, 0)).x();
        const qreal right = last->mapToScene(QPointF(last->width(), 0)).x();
        QCOMPARE(first->mapToScene(QPointF(0, 0)).y(), last->mapToScene(QPointF(0, 0)).y());
        const qreal flowMiddle = flow->mapToScene(QPointF(flow->width() / 2, 0)).x();
        QVERIFY2(qAbs((left + right) / 2 - flowMiddle) <= 1.0,
                 qPrintable(QStringLiteral("chips from %1 to %2, the deck's middle at %3").arg(left).arg(right).arg(flowMiddle)));
        // The deck spans the window, so its middle is the window's.
        QVERIFY(qAbs(flowMiddle - width / 2.0) <= 1.0);
    }

    // From the last of three videos, the end of the video plays the first;
    // with autoplay off the page stays where it ended. What the previous
    // video showed (its lyric preview, its subtitle) does not stay.
    void autoplayAtTheEnd() {
        openFromGrid(QStringLiteral("mv-1"), 700, 900);  // portrait: the lyric preview shows
        QObject *model = pageModel();
        QCOMPARE(model->property("index").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-lyrics-preview")), QStringLiteral("Neon rain is falling"), kWait);
        // The first video ends; the second (no subtitle text) follows.
        QTRY_COMPARE_WITH_TIMEOUT(model->property("index").toInt(), 1, kWait);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-2"));
        QVERIFY(!visible(QStringLiteral("mv-lyrics-preview")));
        QTRY_VERIFY_WITH_TIMEOUT(video()->isReady(), kWait);
        if (video()->positionMs() < 400) QCOMPARE(video()->shownSubtitle(), QString());
        // On to the third, whose end wraps round to the first.
        QTRY_COMPARE_WITH_TIMEOUT(model->property("index").toInt(), 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model->property("index").toInt(), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(video()->isReady(), kWait);

        // Autoplay off: the page stays on the video that ended.
        QQuickItem *autoplay = visible(QStringLiteral("mv-player-autoplay"));
        QVERIFY(autoplay && autoplay->isEnabled());
        click(autoplay);
        QTRY_VERIFY(!model->property("autoplayNext").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(video()->positionMs() >= kVideoSeconds * 1000 - 400 || !video()->isPlaying(), kWait);
        _scene->settle(1500);
        QCOMPARE(model->property("index").toInt(), 0);
        QVERIFY(playerPage());
    }

    // Each video shows its own subtitles, in the picture and in the lyric
    // preview, and the next video's replace them: nothing of the one
    // before stays.
    void eachVideoShowsItsOwnSubtitles() {
        const QStringList ids = {QStringLiteral("mv-1"), QStringLiteral("mv-2")};
        QHash<QString, QString> lineOf;
        for (const QString &id : ids) {
            const QString line = QStringLiteral("Only in %1").arg(id);
            QString error;
            const QString path = makeTestVideo(_files.path(), kVideoSeconds, &error, QSize(320, 240), {line});
            QVERIFY2(!path.isEmpty(), qPrintable(error));
            _videos->videoFilePaths.insert(id, path);
            _videos->video(id)->subtitleText = testSubtitleText({line});
            lineOf.insert(id, line);
        }
        openFromGrid(QStringLiteral("mv-1"), 700, 900);  // portrait: the lyric preview shows
        QObject *model = pageModel();
        QVERIFY(QMetaObject::invokeMethod(model, "toggleAutoplay"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-lyrics-preview")), lineOf.value("mv-1"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(video()->shownSubtitle(), lineOf.value("mv-1"), kWait);

        click(visible(QStringLiteral("mv-player-next")));
        QTRY_COMPARE(video()->mvId(), QStringLiteral("mv-2"));
        QTRY_VERIFY_WITH_TIMEOUT(video()->isReady(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-lyrics-preview")), lineOf.value("mv-2"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(video()->shownSubtitle(), lineOf.value("mv-2"), kWait);
        QVERIFY(!showsAnywhere(lineOf.value("mv-1")));
    }

    // The title and the artist in the top bar read over the brightest
    // picture: the bar's scrim keeps what lies behind both lines dark.
    void titleAndArtistReadOverABrightPicture() {
        _videos->videoFilePath.clear();  // no picture: the white cover stays under the bar
        _scene->server().route("GET", QStringLiteral("/api/v1/mv/:id/cover"), [](const RecordedRequest &) {
            QImage white(1000, 700, QImage::Format_RGB32);
            white.fill(Qt::white);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            white.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png");
        });
        openVideoSection(1000, 700);
        clickNamed(QStringLiteral("mv-card-mv-1"));
        QQuickItem *cover = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cover = visible(QStringLiteral("mv-player-cover"))), kWait);
        _scene->settle(500);
        const QImage shot = _scene->grab();
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/mv_player_title_scrim.png")));
        // Under the cover the picture is white.
        const qreal scale = qreal(shot.width()) / _scene->window().width();
        QCOMPARE(qGray(shot.pixel(int(500 * scale), int(350 * scale))), 255);
        for (const QString &name : {QStringLiteral("mv-player-title"), QStringLiteral("mv-player-subtitle")}) {
            QQuickItem *line = visible(name);
            QVERIFY2(line, qPrintable(name));
            QVERIFY(!line->property("text").toString().isEmpty());
            // Beside the painted text, along the line's middle.
            const qreal painted = line->property("paintedWidth").toReal();
            int brightest = 0;
            for (qreal x = painted + 12; x < line->width() - 4; x += 4) {
                const QPointF at = line->mapToScene(QPointF(x, line->height() / 2));
                brightest = std::max(brightest, qGray(shot.pixel(int(at.x() * scale), int(at.y() * scale))));
            }
            QVERIFY2(brightest <= 100, qPrintable(QStringLiteral("%1 lies on grey %2").arg(name).arg(brightest)));
        }
    }

    // While the controls show, subtitles sit above the bottom panel; with
    // the controls hidden they go back to their usual place.
    void subtitlesStayClearOfTheControls() {
        openFromGrid(QStringLiteral("mv-3"));
        QQuickItem *play = visible(QStringLiteral("mv-player-play-pause"));
        QVERIFY(play);
        QQuickItem *surface = nullptr;
        QTRY_VERIFY((surface = visible(QStringLiteral("mv-player-surface"))));
        const double playTop = play->mapToItem(surface, QPointF(0, 0)).y() / surface->height();
        QTRY_VERIFY(video()->subtitlePosition() > 0 && video()->subtitlePosition() < 100);
        // The subtitles' baseline lies above the transport row.
        QVERIFY2(video()->subtitlePosition() / 100.0 <= playTop,
                 qPrintable(QStringLiteral("%1 / %2").arg(video()->subtitlePosition()).arg(playTop)));
        // One tap on the picture hides the controls.
        QQuickItem *stage = visible(QStringLiteral("mv-gesture-stage"));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 3)).toPoint());
        QTRY_VERIFY(!pageModel()->property("controlsVisible").toBool());
        QTRY_COMPARE(video()->subtitlePosition(), 100);
    }

    // From a song's hand-off the star makes the video the song's default.
    void setAsDefaultFromTheSong() {
        openSongPage();
        QQuickItem *button = visible(QStringLiteral("player-mv-action"));
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->property("linked").toBool(), kWait);
        click(button);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        _scene->server().clearRequests();
        clickNamed(QStringLiteral("mv-player-set-primary"));
        const QString path = QStringLiteral("/api/v1/tracks/%1/mvs/link/mv-1").arg(_queue.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("PATCH", path).size(), 1, kWait);
        QCOMPARE(requestsTo("PATCH", path).first().jsonObject().value("is_primary").toBool(), true);
        QTRY_COMPARE(textOf(QStringLiteral("mv-player-message")), QStringLiteral("默认"));
    }

    // A song with two videos asks which; the chosen one plays.
    void versionSheetForTwoVideos() {
        _videos->links = {FakeVideoLink{_queue.at(1), QStringLiteral("mv-1"), true, QStringLiteral("auto"), 0},
                          FakeVideoLink{_queue.at(1), QStringLiteral("mv-2"), false, QStringLiteral("manual"), 0}};
        openSongPage();
        QQuickItem *button = visible(QStringLiteral("player-mv-action"));
        QTRY_VERIFY_WITH_TIMEOUT(button->property("linked").toBool(), kWait);
        click(button);
        QTRY_VERIFY_WITH_TIMEOUT(sheetOpen(QStringLiteral("mv-version-sheet")), kWait);
        QVERIFY(visible(QStringLiteral("mv-version-mv-1")));
        QVERIFY(visible(QStringLiteral("mv-version-mv-2")));
        QVERIFY(!playerPage());
        clickNamed(QStringLiteral("mv-version-mv-2"));
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-2"));
    }

    // A song without a video: search in the bind sheet, pick a card, and the
    // video is linked to the song and plays.
    void linkAndPlayFromTheBindSheet() {
        _videos->links.clear();
        openSongPage();
        QQuickItem *button = visible(QStringLiteral("player-mv-action"));
        _scene->settle(800);
        QVERIFY(!button->property("linked").toBool());
        click(button);
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = visible(QStringLiteral("mv-bind-search-field"))), kWait);
        // The sheet slides in: the field takes the click once it stands.
        clickWhenStill(*_scene, field);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWait);
        QTest::keyClick(&_scene->window(), Qt::Key_A, Qt::ControlModifier);
        typeInOneBurst(*_scene, QStringLiteral("Harbour"));
        QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("Harbour"), kWait);
        QTest::keyClick(&_scene->window(), Qt::Key_Return);
        clickNamed(QStringLiteral("mv-card-mv-3"));
        const QString path = QStringLiteral("/api/v1/tracks/%1/mvs/link").arg(_queue.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("POST", path).size(), 1, kWait);
        QCOMPARE(requestsTo("POST", path).first().jsonObject().value("mv_id").toString(), QStringLiteral("mv-3"));
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-3"));
    }

    // A paused video draws no frame: the window is drawn again only when
    // the engine has a new picture or something on the page changes.
    void pausedVideoDrawsNoFrame() {
        openFromGrid(QStringLiteral("mv-2"));
        QTRY_VERIFY_WITH_TIMEOUT(video()->positionMs() > 300, kWait);
        QTest::keyClick(&_scene->window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!video()->isPlaying(), kWait);
        _scene->settle(800);
        int frames = 0;
        const QMetaObject::Connection counting =
            connect(&_scene->window(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
        const auto stopCounting = qScopeGuard([counting] { disconnect(counting); });
        QTest::qWait(1500);
        QCOMPARE(frames, 0);
        // Playing again draws the new pictures.
        QTest::keyClick(&_scene->window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(video()->isPlaying(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frames > 10, kWait);
    }

    // The shell under the open page is not drawn (the page covers all of
    // it); closing the page shows it again.
    void theShellUnderThePageIsNotDrawn() {
        openFromGrid(QStringLiteral("mv-2"));
        QVERIFY(visible(QStringLiteral("mv-player-close")));
        QVERIFY(!visible(QStringLiteral("tracks-page")));
        clickNamed(QStringLiteral("mv-player-close"));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("mv-player-close")), kWait);
        QTRY_VERIFY(visible(QStringLiteral("tracks-page")));
        QVERIFY(visible(QStringLiteral("mv-card-mv-2")));
    }

    // The artist page's strip: its heading with the count, one card per
    // video; a tap, or Return on the card the keyboard rings (Tab to the
    // row, Right), plays that card with the strip's list.
    void artistStripOpensThePlayer_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("click") << false;
        QTest::newRow("keyboard") << true;
    }
    void artistStripOpensThePlayer() {
        QFETCH(bool, keyboard);
        for (FakeVideo &entry : _videos->videos)
            if (entry.video.value("artist").toString() == QLatin1String("Aster Vale")) entry.video.insert("artist", "Aurora Vale");
        QVERIFY(_scene->show(1100, 800));
        // An artist of the library (one without tracks shows an empty page).
        _scene->router().go(QStringLiteral("/artists/Aurora%20Vale"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-strip-row")), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-strip-heading")), QStringLiteral("TA 的 MV"));
        QCOMPARE(textOf(QStringLiteral("mv-strip-count")), QStringLiteral("2"));
        const QList<RecordedRequest> asked = requestsTo("GET", QStringLiteral("/api/v1/mv/list"));
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.last().queryValue(QStringLiteral("artist")), QStringLiteral("Aurora Vale"));
        QCOMPARE(asked.last().queryValue(QStringLiteral("sort")), QStringLiteral("added_desc"));
        if (keyboard) {
            QQuickItem *row = visible(QStringLiteral("mv-strip-row"));
            for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
            QVERIFY(row->hasActiveFocus());
            QVERIFY(ShortcutHost::arrowKeyTaken(&_scene->window(), Qt::Key_Right));
            const auto ringed = [&](const QString &id) {
                QQuickItem *card = visible(QStringLiteral("mv-card-") + id);
                auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
                return ring && RouterScene::effectivelyVisible(ring);
            };
            QTRY_VERIFY(ringed(QStringLiteral("mv-1")));
            QTest::keyClick(&_scene->window(), Qt::Key_Right);
            QTRY_VERIFY(ringed(QStringLiteral("mv-2")));
            QVERIFY(!ringed(QStringLiteral("mv-1")));
            QTest::keyClick(&_scene->window(), Qt::Key_Return);
        } else {
            clickNamed(QStringLiteral("mv-card-mv-2"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(pageModel()->property("index").toInt(), 1);
        QCOMPARE(pageModel()->property("count").toInt(), 2);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-2"));
    }

    // An album's or an artist's page in a window too short for its strip:
    // Tab to the strip's row scrolls the page until the ringed card is in
    // full sight, the arrows keep the next one there, and Return plays it.
    void theStripComesIntoViewFromTheKeyboard_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("album") << QStringLiteral("album");
        QTest::newRow("artist") << QStringLiteral("artist");
    }
    void theStripComesIntoViewFromTheKeyboard() {
        QFETCH(QString, kind);
        const QJsonObject first = DemoLibrary(8).track(0);
        const QString group = first.value(kind).toString();
        for (FakeVideo &entry : _videos->videos) entry.video.insert(kind, group);
        QVERIFY(_scene->show(1000, 480));
        _scene->router().go((kind == QLatin1String("album") ? QStringLiteral("/albums/") : QStringLiteral("/artists/")) +
                            QString::fromLatin1(QUrl::toPercentEncoding(group)));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = visible(QStringLiteral("mv-strip-row"))) && row->property("count").toInt() == 3, kWait);
        QQuickItem *page = visible(QStringLiteral("track-group-track-list"));
        QVERIFY(page);
        _scene->settle(300);
        const QVariantList cards = QQmlProperty::read(row, "model").toList();
        const auto idAt = [&](int index) { return cards.at(index).toMap().value("mvId").toString(); };
        const auto inSight = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
            return box.top() >= -1 && box.bottom() <= page->height() + 1;
        };
        const auto ringed = [&](int index) {
            QQuickItem *card = visible(QStringLiteral("mv-card-") + idAt(index));
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // Below the fold at first.
        QVERIFY(!inSight(row));
        for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        QVERIFY(row->hasActiveFocus());
        QTRY_VERIFY(ringed(0));
        QTRY_VERIFY(inSight(visible(QStringLiteral("mv-card-") + idAt(0))));
        QTest::keyClick(&_scene->window(), Qt::Key_Right);
        QTRY_VERIFY(ringed(1));
        QVERIFY(inSight(visible(QStringLiteral("mv-card-") + idAt(1))));
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_%1_strip_keyboard.png").arg(kind)));
        QTest::keyClick(&_scene->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(pageModel()->property("index").toInt(), 1);
        QCOMPARE(video()->mvId(), idAt(1));
    }

    // The filter chips without the mouse: Tab rings one, Space or Return
    // toggles it as a click does (the grid is asked again with the filter
    // and drops the videos it leaves out), and once more turns it off.
    void filterChipsAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("dropped");
        // mv-2 has no KTV dual track; mv-1 is linked to a song.
        QTest::newRow("KTV only, Space") << QStringLiteral("mv-filter-ktv") << int(Qt::Key_Space)
                                         << QStringLiteral("ktv_only") << QStringLiteral("mv-2");
        QTest::newRow("standalone only, Return") << QStringLiteral("mv-filter-unlinked") << int(Qt::Key_Return)
                                                 << QStringLiteral("unlinked_only") << QStringLiteral("mv-1");
    }
    void filterChipsAnswerTheKeyboard() {
        QFETCH(QString, chip);
        QFETCH(int, key);
        QFETCH(QString, flag);
        QFETCH(QString, dropped);
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        for (const char *id : {"mv-1", "mv-2", "mv-3"})
            QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-") + QLatin1String(id)), kWait);
        _scene->settle(300);
        QQuickItem *target = visible(chip);
        QVERIFY(target);
        const auto ringed = [&](const QString &name) {
            QQuickItem *item = visible(name);
            auto *ring = item ? item->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        for (int i = 0; i < 20 && !target->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        QVERIFY(target->hasActiveFocus());
        QVERIFY(ringed(chip));
        QVERIFY(!ringed(chip == QLatin1String("mv-filter-ktv") ? QStringLiteral("mv-filter-unlinked") : QStringLiteral("mv-filter-ktv")));
        QVERIFY(ShortcutHost::activationKeyTaken(&_scene->window(), key));
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_filter_keyboard_%1.png").arg(flag)));

        _scene->server().clearRequests();
        QTest::keyClick(&_scene->window(), Qt::Key(key));
        // The grid is read again: the video the filter keeps comes back, the other does not.
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-mv-3")) && !visible(QStringLiteral("mv-card-") + dropped), kWait);
        QVERIFY(QQmlProperty::read(target, "selected").toBool());
        bool asked = false;
        for (const RecordedRequest &request : requestsTo("GET", QStringLiteral("/api/v1/mv/list")))
            asked = asked || request.queryValue(flag) == QLatin1String("true");
        QVERIFY(asked);
        QVERIFY(target->hasActiveFocus());
        QTest::keyClick(&_scene->window(), Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-") + dropped), kWait);
        QVERIFY(!QQmlProperty::read(target, "selected").toBool());
    }

    // Without the mouse: Tab goes on from the filter chips to the library
    // grid's cards, the arrows move the ring (Down far enough that the grid
    // scrolls, the ringed card staying in sight) and Return opens the
    // ringed video with the grid's list, as a click does.
    void libraryGridAnswersTheKeyboard() {
        const FakeVideo harbour = _videos->videos.last();
        for (int i = 4; i <= 20; ++i) {
            FakeVideo copy = harbour;
            copy.video.insert("id", QStringLiteral("mv-%1").arg(i));
            copy.video.insert("title", QStringLiteral("Harbour Lights %1").arg(i));
            _videos->videos.append(copy);
        }
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        QQuickItem *grid = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((grid = visible(QStringLiteral("mv-library-grid"))), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(grid, "count").toInt() == 20, kWait);
        _scene->settle(300);
        const QVariantList cards = QQmlProperty::read(grid, "model").toList();
        const auto idAt = [&](int index) { return cards.at(index).toMap().value("mvId").toString(); };
        const auto ringed = [&](int index) {
            QQuickItem *card = visible(QStringLiteral("mv-card-") + idAt(index));
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        for (int i = 0; i < 20 && !grid->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        QVERIFY(grid->hasActiveFocus());
        // The window's shortcuts leave all four arrows to the grid.
        QVERIFY(ShortcutHost::arrowKeyTaken(&_scene->window(), Qt::Key_Down));
        QVERIFY(ShortcutHost::arrowKeyTaken(&_scene->window(), Qt::Key_Right));
        QTRY_VERIFY(ringed(0));
        QTest::keyClick(&_scene->window(), Qt::Key_Right);
        QTRY_VERIFY(ringed(1));
        QVERIFY(!ringed(0));
        const int columns = QQmlProperty::read(grid, "layout").toMap().value("columns").toInt();
        QVERIFY(columns >= 2);
        int at = 1;
        for (int step = 0; step < 4; ++step) {
            QTest::keyClick(&_scene->window(), Qt::Key_Down);
            at += columns;
            QTRY_VERIFY2(ringed(at), qPrintable(idAt(at)));
            QQuickItem *card = visible(QStringLiteral("mv-card-") + idAt(at));
            const QRectF box = card->mapRectToItem(grid, QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= grid->height() + 1, qPrintable(idAt(at)));
        }
        QVERIFY(grid->property("contentY").toReal() - grid->property("originY").toReal() > 0);
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_library_keyboard.png")));
        QTest::keyClick(&_scene->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(pageModel()->property("index").toInt(), at);
        QCOMPARE(pageModel()->property("count").toInt(), 20);
        QCOMPARE(video()->mvId(), idAt(at));
    }

    // The manage sheet names the video on screen, labels every field while
    // it is filled, offers candidates to apply (nothing reads as applied
    // before it is), names the bound song by its own title and artist, and
    // stays open for its video when the page moves on to another one, until
    // the user closes it.
    void manageSheet() {
        openFromGrid(QStringLiteral("mv-3"), 1000, 1300);
        click(visible(QStringLiteral("mv-player-next")));
        QTRY_COMPARE(video()->mvId(), QStringLiteral("mv-1"));
        video()->pause();
        clickNamed(QStringLiteral("mv-player-manage"));
        QTRY_VERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        QCOMPARE(textOf(QStringLiteral("mv-manage-heading")), QStringLiteral("Neon Rain"));
        QCOMPARE(textOf(QStringLiteral("mv-player-title")), QStringLiteral("Neon Rain"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-version")), QStringLiteral("Official"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-title-label")), QStringLiteral("标题"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-version-label")), QStringLiteral("版本标签"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-year-label")), QStringLiteral("年份"));

        clickNamed(QStringLiteral("mv-manage-search"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-manage-apply-1")), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-manage-apply-0")), QStringLiteral("应用候选"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-apply-1")), QStringLiteral("应用候选"));
        QVERIFY(!visible(QStringLiteral("mv-manage-notice")));
        clickNamed(QStringLiteral("mv-manage-apply-1"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-manage-notice")), QStringLiteral("已应用候选"), kWait);
        QCOMPARE(requestsTo("POST", QStringLiteral("/api/v1/mv/mv-1/scrape/apply")).size(), 1);
        QCOMPARE(textOf(QStringLiteral("mv-manage-title")), QStringLiteral("Neon Rain (Remix)"));
        QVERIFY(!visible(QStringLiteral("mv-manage-apply-0")));

        // "Change binding": the song bound to the video, by its title and
        // its own artist.
        const QJsonObject song = DemoLibrary(8).track(1);
        const QString bound = _queue.at(1);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-manage-link-title-") + bound), song.value("title").toString(), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-manage-link-detail-") + bound),
                 song.value("artist").toString() + QStringLiteral(" · 默认"));

        // The page moves on (the video ends with autoplay on): the sheet
        // stays open on the video it was opened for, and its candidates can
        // still be searched and applied.
        video()->play();
        QTRY_COMPARE_WITH_TIMEOUT(video()->mvId(), QStringLiteral("mv-2"), kWait);
        _scene->settle(400);
        QVERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        QCOMPARE(textOf(QStringLiteral("mv-manage-heading")), QStringLiteral("Neon Rain"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-version")), QStringLiteral("Official"));
        clickNamed(QStringLiteral("mv-manage-search"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-manage-apply-0")), kWait);
        clickNamed(QStringLiteral("mv-manage-apply-0"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("POST", QStringLiteral("/api/v1/mv/mv-1/scrape/apply")).size(), 2, kWait);
        QVERIFY(requestsTo("POST", QStringLiteral("/api/v1/mv/mv-2/scrape/apply")).isEmpty());
        QVERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        // The user closes it.
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen(QStringLiteral("mv-manage-sheet")));
        QVERIFY(playerPage());
    }

    // At 800 × 600 the manage sheet is taller than its room: the mouse
    // wheel over it brings its lower sections into view (the sheet is a
    // popup over the player's own popup).
    void theManageSheetScrollsWithTheWheelAt800x600() {
        openFromGrid(QStringLiteral("mv-1"), 800, 600);
        video()->pause();
        clickNamed(QStringLiteral("mv-player-manage"));
        QTRY_VERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        QQuickItem *search = visible(QStringLiteral("mv-manage-search"));
        QVERIFY(search);
        const auto bottomOf = [&](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
        QVERIFY2(bottomOf(search) > _scene->window().height(), "the sheet fits: nothing to scroll at this size");
        QQuickItem *heading = visible(QStringLiteral("mv-manage-heading"));
        QVERIFY(heading);
        for (int i = 0; i < 8 && bottomOf(search) > _scene->window().height(); ++i) {
            const QPointF at = heading->mapToScene(QPointF(heading->width() / 2, heading->height() / 2));
            QWheelEvent event(at, _scene->window().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&_scene->window(), &event);
            _scene->settle(150);
        }
        QVERIFY2(bottomOf(search) <= _scene->window().height(),
                 qPrintable(QStringLiteral("the search button stays below the edge at %1").arg(bottomOf(search))));
        click(search);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-manage-apply-0")), kWait);
    }

    // The cast sheet lists DLNA renderers only and casts the video on screen.
    void castSheetCastsToATelevision() {
        LoopbackTelevision tv;
        const auto cast = _scene->container().read(castControllerProvider);
        QVERIFY(cast);
        QVERIFY(awaitTask(cast->addManualDevice(QStringLiteral("127.0.0.1:%1/description.xml").arg(tv.http.port()))));
        openFromGrid(QStringLiteral("mv-2"));
        video()->pause();
        clickNamed(QStringLiteral("mv-player-cast"));
        QTRY_VERIFY(sheetOpen(QStringLiteral("mv-cast-sheet")));
        QCOMPARE(textOf(QStringLiteral("mv-cast-title")), QStringLiteral("Neon Rain"));
        QVERIFY(!cast->state().castDevices().isEmpty());
        const QString id = cast->state().castDevices().first().compositeId();
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-cast-button-") + id), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-cast-button-") + id), QStringLiteral("投屏"));
        clickNamed(QStringLiteral("mv-cast-button-") + id);
        QTRY_VERIFY_WITH_TIMEOUT(tv.actions.contains("SetAVTransportURI"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(QStringLiteral("mv-cast-sheet")), kWait);
        QTRY_COMPARE(textOf(QStringLiteral("mv-player-message")), QStringLiteral("已投送《Neon Rain》到 Loopback TV"));
    }

    // A portrait video's card frame is 3:4 whatever the tile's height; a
    // landscape one 16:9.
    void cardFrames() {
        _videos->video(QStringLiteral("mv-2"))->video.insert("width", 1080);
        _videos->video(QStringLiteral("mv-2"))->video.insert("height", 1920);
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        QQuickItem *portrait = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((portrait = visible(QStringLiteral("mv-card-mv-2"))), kWait);
        QQuickItem *landscape = visible(QStringLiteral("mv-card-mv-1"));
        QVERIFY(landscape);
        _scene->settle();
        QQuickItem *tall = findIn(portrait, QStringLiteral("mv-card-frame"));
        QQuickItem *wide = findIn(landscape, QStringLiteral("mv-card-frame"));
        QVERIFY(tall && wide);
        QVERIFY2(std::abs(tall->width() / tall->height() - 0.75) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(tall->width()).arg(tall->height())));
        QVERIFY(std::abs(wide->width() / wide->height() - 16.0 / 9.0) < 0.01);
        // Inside its card, centred.
        QVERIFY(tall->width() <= portrait->width());
        QVERIFY(std::abs(tall->x() + tall->width() / 2 - portrait->width() / 2) < 1);
    }

    // With the glass effect the card is the glass card (gradient, hairline,
    // shadow behind it); without it a plain surface with no shadow.
    void cardSurfaceFollowsTheGlassEffect_data() {
        QTest::addColumn<bool>("glass");
        QTest::newRow("glass") << true;
        QTest::newRow("plain") << false;
    }
    void cardSurfaceFollowsTheGlassEffect() {
        QFETCH(bool, glass);
        ThemePreferences theme;
        theme.themeMode = QStringLiteral("dark");
        theme.glass = glass;
        _scene->container().overrideWithValue(themePreferencesProvider, std::make_shared<ThemePreferences>(theme));
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = visible(QStringLiteral("mv-card-mv-1"))), kWait);
        QQuickItem *decoration = nullptr;
        if (!glass) {
            _scene->settle(300);
            QVERIFY(!findIn(card, QStringLiteral("mv-card-glass-shadow")));
            return;
        }
        QTRY_VERIFY((decoration = findIn(card, QStringLiteral("mv-card-glass-shadow"))));
        const BoxDecoration box = decoration->property("decoration").value<BoxDecoration>();
        QCOMPARE(box, liquidGlassCardDecoration(true, true));
        QVERIFY(!box.gradientColors.isEmpty());
        QVERIFY(box.shadowExtent() > 0);
    }

    // The English page shows no Chinese: the cast tooltip, the orientation
    // tooltip and the gesture hints come from the catalogue.
    void englishTexts() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        const auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); });
        openFromGrid(QStringLiteral("mv-3"));
        QCOMPARE(visible(QStringLiteral("mv-player-cast"))->property("tip").toString(), QStringLiteral("Cast"));
        QCOMPARE(visible(QStringLiteral("mv-player-orientation"))->property("tip").toString(), QStringLiteral("Play in landscape"));
        QCOMPARE(visible(QStringLiteral("mv-player-close"))->property("tip").toString(), QStringLiteral("Close"));
        QQuickItem *stage = visible(QStringLiteral("mv-gesture-stage"));
        const QPointF from = stage->mapToScene(QPointF(stage->width() * 0.25, stage->height() * 0.3));
        const QPointF by(0, stage->height() * 0.85 * 0.4);
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 12; ++i) QTest::mouseMove(&_scene->window(), (from + by * (i / 12.0)).toPoint(), 15);
        QCOMPARE(textOf(QStringLiteral("mv-gesture-hint")), QStringLiteral("Volume 60%"));
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (from + by).toPoint(), 15);
    }
};

MORAVINE_TEST_MAIN(MusicVideoPlayerPageTest)
#include "tst_music_video_player_page.moc"

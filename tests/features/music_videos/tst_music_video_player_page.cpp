// The music-video player page in the signed-in shell, rendered offscreen
// and used with the mouse and keyboard, with real libmpv (ao=null) playing a
// short video that the fake server serves: the audio role chips, autoplay at
// the end of a video (and what it leaves on screen), subtitles kept clear of
// the controls, the default version from a song's hand-off, the version
// sheet for a song with two videos, link and play from the bind sheet, the
// frames a paused video draws, and the page's English texts.

#include "features/casting/application/cast_controller.h"
#include "mv_shell_test.h"
#include "support/shell_items.h"

#include <QScopeGuard>

using namespace moravine;
using namespace moravine::test;

class MusicVideoPlayerPageTest : public MvShellTest {
    Q_OBJECT

private slots:
    void initTestCase() { prepareVideo(3); }

    void init() {
        startShell({FakeVideoLink{{}, QStringLiteral("mv-1"), true, QStringLiteral("auto"), 0}});
        signIn();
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
        QTRY_VERIFY_WITH_TIMEOUT(video()->positionMs() >= _videoSeconds * 1000 - 400 || !video()->isPlaying(), kWait);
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
            const QString path = makeTestVideo(_files.path(), _videoSeconds, &error, QSize(320, 240), {line});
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

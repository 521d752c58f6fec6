// The music-video screens in the signed-in shell, rendered offscreen, with
// the song playing for real (libmpv, ao=null) and a video made with ffmpeg
// that the fake server serves: the song-to-video hand-off from the player
// page's video button (the video starts where the song was; closed with its
// close button the song continues at the video's position, closed any other
// way it stays where it was; it plays again only when it was playing), a
// seek by dragging the progress slider, and the library section's grid at
// two widths (screenshots kept as artefacts).

#include "features/music_videos/presentation/mv_handoff.h"
#include "features/music_videos/presentation/mv_presentation_rules.h"
#include "mv_shell_test.h"

#include <QBuffer>

#include <algorithm>

using namespace moravine;
using namespace moravine::test;

class MusicVideoScreensTest : public MvShellTest {
    Q_OBJECT

private slots:
    void initTestCase() { prepareVideo(30); }

    void init() {
        // The playing song has exactly one video.
        startShell({FakeVideoLink{{}, QStringLiteral("mv-1"), true, QStringLiteral("auto"), 1500}});
        // Covers: a gradient frame per video.
        _scene->server().route("GET", QStringLiteral("/api/v1/mv/:id/cover"), [](const RecordedRequest &request) {
            QImage image(320, 180, QImage::Format_RGB32);
            const int hue = int(qHash(request.param(QStringLiteral("id"))) % 360);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixelColor(x, y, QColor::fromHsv(hue, 160, 90 + x / 3 + y / 3));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png");
        });
        signIn();
    }

    void cleanup() { _scene.reset(); }

    // Playing or paused song × closed by the close button or by Escape.
    void handOff_data() {
        QTest::addColumn<bool>("songPlaying");
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("playing, close button (seek by drag)") << true << true;
        QTest::newRow("playing, Escape") << true << false;
        QTest::newRow("paused, close button") << false << true;
        QTest::newRow("paused, Escape") << false << false;
    }
    void handOff() {
        QFETCH(bool, songPlaying);
        QFETCH(bool, closeButton);
        openSongPage(songPlaying, 1500);

        QQuickItem *button = visible(QStringLiteral("player-mv-action"));
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->property("linked").toBool(), 10000);
        const qint64 songAt = songMs();
        click(button);

        // The song pauses and the video opens full-window where the song was.
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), 30000);
        QTRY_VERIFY(visible(QStringLiteral("mv-player-surface")));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().status != PlaybackStatus::playing, 10000);
        const qint64 pausedAt = songMs();
        QVERIFY2(std::abs(pausedAt - songAt) < 1500, qPrintable(QStringLiteral("%1 %2").arg(pausedAt).arg(songAt)));
        QTRY_VERIFY_WITH_TIMEOUT(video()->positionMs() >= pausedAt - 1000, 20000);
        QVERIFY(video()->positionMs() < pausedAt + 8000);

        // Somewhere else in the video: by dragging the slider, or by a seek.
        if (closeButton && songPlaying) {
            QQuickItem *slider = visible(QStringLiteral("mv-player-progress"));
            QVERIFY(slider);
            const QPointF from = slider->mapToScene(QPointF(slider->width() * 0.15, slider->height() / 2));
            const QPointF to = slider->mapToScene(QPointF(slider->width() * 0.70, slider->height() / 2));
            QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from.toPoint());
            for (int i = 1; i <= 10; ++i)
                QTest::mouseMove(&_scene->window(), (from + (to - from) * (i / 10.0)).toPoint(), 20);
            // Not sought while dragging: the time label follows the drag only.
            QVERIFY(video()->positionMs() < _videoSeconds * 1000 * 0.5);
            QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, to.toPoint(), 20);
        } else {
            video()->seek(20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(video()->positionMs() > 19000, 20000);
        QVERIFY(video()->positionMs() < 26000);

        if (closeButton && songPlaying)
            QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_player_page.png")));
        const qint64 videoAt = video()->positionMs();
        if (closeButton)
            click(visible(QStringLiteral("mv-player-close")));
        else
            QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!playerPage(), 10000);

        const qint64 expected = closeButton ? videoAt : pausedAt;
        if (songPlaying) {
            QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 10000);
            QVERIFY2(songMs() >= expected - 1000 && songMs() < expected + 4000,
                     qPrintable(QStringLiteral("song at %1, expected %2").arg(songMs()).arg(expected)));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(songMs() - expected) < 1000, 10000);
            _scene->settle(600);
            QCOMPARE(player()->state().status, PlaybackStatus::paused);
        }
    }

    // The version sheet belongs to the song it was opened for: when the
    // queue moves on to the next song it closes, and nothing plays.
    void versionSheetClosesWhenTheSongMovesOn() {
        _videos->links = {FakeVideoLink{_queue.at(1), QStringLiteral("mv-1"), true, QStringLiteral("auto"), 0},
                          FakeVideoLink{_queue.at(1), QStringLiteral("mv-2"), false, QStringLiteral("manual"), 0}};
        openSongPage(true, 1500);
        QQuickItem *button = visible(QStringLiteral("player-mv-action"));
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->property("linked").toBool(), 10000);
        click(button);
        QTRY_VERIFY_WITH_TIMEOUT(openPopupUnder(_scene->window().contentItem(), QStringLiteral("mv-version-sheet")), 10000);
        QVERIFY(visible(QStringLiteral("mv-version-mv-1")));

        awaitTask(player()->next());
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, _queue.at(2), 10000);
        QTRY_VERIFY(!openPopupUnder(_scene->window().contentItem(), QStringLiteral("mv-version-sheet")));
        QVERIFY(!visible(QStringLiteral("mv-version-mv-1")));
        _scene->settle(300);
        QVERIFY(!playerPage());
        QCOMPARE(player()->state().status, PlaybackStatus::playing);
    }

    // A hand-off asked for a song the player has left (a choice made in a
    // sheet of that song): the video starts at its beginning, and closing
    // it with its close button does not move the song now playing.
    void handOffForALeftSongMovesNoPosition() {
        openSongPage(true, 1500);
        awaitTask(player()->next());
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, _queue.at(2), 10000);
        awaitTask(player()->seek(std::chrono::milliseconds(12000)));
        QTRY_VERIFY_WITH_TIMEOUT(songMs() >= 12000, 10000);
        QQuickItem *button = visible(QStringLiteral("player-mv-action"));
        QVERIFY(button);

        auto handOff = openMusicVideoForCurrentTrack(button, {}, QStringLiteral("mv-1"), _queue.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), 30000);
        QVERIFY2(video()->positionMs() < 6000, qPrintable(QString::number(video()->positionMs())));
        video()->seek(20000);
        QTRY_VERIFY_WITH_TIMEOUT(video()->positionMs() > 19000, 20000);
        click(visible(QStringLiteral("mv-player-close")));
        QTRY_VERIFY_WITH_TIMEOUT(!playerPage(), 10000);
        awaitTask(std::move(handOff));

        // The song that was playing goes on from where it was paused.
        QCOMPARE(player()->state().currentTrack->id, _queue.at(2));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 10000);
        QVERIFY2(songMs() >= 11000 && songMs() < 18000, qPrintable(QString::number(songMs())));
    }

    void librarySection_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // The section is the window less the navigation rail.
        QTest::newRow("800") << 800 << 3 << 4;
        QTest::newRow("1600") << 1600 << 6 << 6;
    }
    void librarySection() {
        QFETCH(int, width);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QVERIFY(_scene->show(width, 760));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = visible(QStringLiteral("tracks-page"))));
        // The section chips scroll sideways on a narrow window: chosen
        // through the page's controller.
        QObject *sections = QQmlProperty::read(page, "controller").value<QObject *>();
        QVERIFY(sections);
        QVERIFY(QMetaObject::invokeMethod(sections, "selectSection", Q_ARG(QString, QStringLiteral("musicVideos"))));
        QQuickItem *grid = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((grid = visible(QStringLiteral("mv-library-grid"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-mv-3")), 10000);
        QVERIFY(visible(QStringLiteral("mv-filter-ktv")));
        QVERIFY(visible(QStringLiteral("mv-filter-unlinked")));
        // One video library: no picker.
        QVERIFY(!visible(QStringLiteral("mv-library-switcher")));
        const QVariantMap layout = QQmlProperty::read(grid, "layout").toMap();
        const int columns = layout.value("columns").toInt();
        QVERIFY2(columns >= fewest && columns <= most, qPrintable(QString::number(columns)));
        // Covers load (or show their placeholder) before the picture is kept.
        _scene->settle(800);
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_library_%1.png").arg(width)));

        // The KTV chip asks for the KTV videos only.
        _scene->server().clearRequests();
        click(visible(QStringLiteral("mv-filter-ktv")));
        // mv-2 has no KTV dual track.
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-mv-3")) && !visible(QStringLiteral("mv-card-mv-2")), 10000);
        QVERIFY(visible(QStringLiteral("mv-card-mv-1")));
        bool askedKtv = false;
        for (const RecordedRequest &request : _scene->server().requests())
            askedKtv = askedKtv || (request.path == QLatin1String("/api/v1/mv/list") &&
                                    request.queryValue("ktv_only") == QLatin1String("true"));
        QVERIFY(askedKtv);
        click(visible(QStringLiteral("mv-filter-ktv")));
    }
    // A list the server cannot give shows the error view in the user's
    // words (never the server's own text); an empty library the empty state.
    void libraryErrorAndEmptyViews_data() {
        QTest::addColumn<int>("status");  // 0: an empty list
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("detail");
        QTest::newRow("server problem") << 500 << "mv-library-error" << "服务器出现问题（HTTP 状态码 500），请稍后重试。";
        QTest::newRow("no video feature") << 404 << "mv-library-error" << "此服务器不提供该功能（可能需要更新服务端版本）。";
        QTest::newRow("empty") << 0 << "mv-library-empty" << "还没有音乐视频";
    }
    void libraryErrorAndEmptyViews() {
        QFETCH(int, status);
        QFETCH(QString, view);
        QFETCH(QString, detail);
        if (status == 0)
            _videos->videos.clear();
        else
            _scene->server().route("GET", "/api/v1/mv/list", HttpResponse::error(status, QStringLiteral("index db locked")));
        QVERIFY(_scene->show(1000, 760));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = visible(QStringLiteral("tracks-page"))));
        QObject *sections = QQmlProperty::read(page, "controller").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(sections, "selectSection", Q_ARG(QString, QStringLiteral("musicVideos"))));
        QQuickItem *shown = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((shown = visible(view)), 10000);
        QVERIFY(!visible(QStringLiteral("mv-library-grid")));
        QVERIFY2(showsText(shown, detail), qPrintable(detail));
        QVERIFY(!showsText(shown, QStringLiteral("index db locked")));
    }

    // A cover the card has to fetch fades in (the 180 ms rise is seen on
    // the way); a second card of the same video, whose cover the image cache
    // holds by then, shows it at once.
    void coverFadesInOnlyWhenItArrivesLater() {
        QVERIFY(_scene->show(900, 600));
        _scene->settle();
        _scene->server().route("GET", QStringLiteral("/api/v1/mv/:id/cover"), [](const RecordedRequest &) {
            QImage image(320, 180, QImage::Format_RGB32);
            image.fill(QColor(200, 120, 40));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png").withDelay(150);
        });
        MusicVideo video = videoNamed(QStringLiteral("mv-1"));
        const QVariantMap card = mvCardData(video, _scene->server().baseUrl().toString());
        const auto placeCard = [&](int x) -> QQuickItem * {
            QQuickItem *item = _scene->place(QByteArrayLiteral("MusicVideoCard { width: 240; height: 200 }"));
            if (!item) return nullptr;
            item->setX(x);
            item->setProperty("card", card);
            return item;
        };
        // Every opacity the cover takes while it comes in.
        const auto follow = [this](QQuickItem *card, QList<qreal> *seen) -> QQuickItem * {
            auto *cover = card->findChild<QQuickItem *>(QStringLiteral("mv-card-cover"));
            if (cover) connect(cover, &QQuickItem::opacityChanged, this, [cover, seen] { seen->append(cover->opacity()); });
            return cover;
        };

        QQuickItem *first = placeCard(0);
        QVERIFY(first);
        QList<qreal> firstSeen;
        QQuickItem *firstCover = follow(first, &firstSeen);
        QVERIFY(firstCover);
        QTRY_COMPARE_WITH_TIMEOUT(firstCover->property("status").toInt(), 1 /* Image.Ready */, 10000);
        QTRY_COMPARE(firstCover->opacity(), 1.0);
        QVERIFY2(std::any_of(firstSeen.begin(), firstSeen.end(), [](qreal o) { return o > 0.02 && o < 0.98; }),
                 qPrintable(QStringLiteral("opacities seen: %1").arg(firstSeen.size())));

        // The cover is Ready the moment the second card exists.
        QList<qreal> secondSeen;
        QQuickItem *second = placeCard(260);
        QVERIFY(second);
        auto *secondCover = second->findChild<QQuickItem *>(QStringLiteral("mv-card-cover"));
        QVERIFY(secondCover);
        QCOMPARE(secondCover->property("status").toInt(), 1);
        connect(secondCover, &QQuickItem::opacityChanged, this, [secondCover, &secondSeen] { secondSeen.append(secondCover->opacity()); });
        QCOMPARE(secondCover->opacity(), 1.0);
        _scene->settle(300);
        QVERIFY(secondSeen.isEmpty());
        QCOMPARE(secondCover->opacity(), 1.0);
    }

    // A cover on screen stays on screen while the window is resized (its
    // shape is decoded anew now and then): at no frame does the card show
    // its placeholder or a fading cover instead of a picture.
    void aShownCoverStaysThroughAWindowResize() {
        QVERIFY(_scene->show(1000, 760));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = visible(QStringLiteral("tracks-page"))));
        QObject *sections = QQmlProperty::read(page, "controller").value<QObject *>();
        QVERIFY(sections);
        QVERIFY(QMetaObject::invokeMethod(sections, "selectSection", Q_ARG(QString, QStringLiteral("musicVideos"))));
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = visible(QStringLiteral("mv-card-mv-1"))), 10000);
        auto *cover = card->findChild<QQuickItem *>(QStringLiteral("mv-card-cover"));
        QVERIFY(cover);
        QTRY_COMPARE_WITH_TIMEOUT(cover->property("status").toInt(), 1 /* Image.Ready */, 10000);
        QTRY_COMPARE(cover->opacity(), 1.0);
        _scene->settle(300);

        // A picture is shown: the cover at full opacity, or the one kept
        // for it while its new shape decodes.
        const auto pictureShown = [cover, card] {
            if (cover->property("status").toInt() == 1 && cover->opacity() >= 0.99) return true;
            auto *held = card->findChild<QQuickItem *>(QStringLiteral("mv-card-held-cover"));
            return held && held->isVisible() && held->property("status").toInt() == 1;
        };
        QStringList gaps;
        QList<qreal> opacities;
        connect(cover, &QQuickItem::opacityChanged, this, [cover, &opacities] { opacities.append(cover->opacity()); });
        const auto frames = connect(&_scene->window(), &QQuickWindow::afterRendering, this, [&] {
            if (!pictureShown()) gaps << QStringLiteral("opacity %1 status %2").arg(cover->opacity()).arg(cover->property("status").toInt());
        });
        const QString before = cover->property("source").toString();
        // Wider in steps, as a dragged window edge goes.
        for (int width = 1000; width <= 1240; width += 24) {
            _scene->resize(width, 760);
            QTest::qWait(30);
        }
        _scene->settle(600);
        QTRY_COMPARE_WITH_TIMEOUT(cover->property("status").toInt(), 1, 10000);
        disconnect(frames);
        QVERIFY2(cover->property("source").toString() != before, "the resize gave the cover a new shape");
        QVERIFY2(gaps.isEmpty(), qPrintable(gaps.mid(0, 5).join(QStringLiteral("; "))));
        QVERIFY2(std::none_of(opacities.begin(), opacities.end(), [](qreal o) { return o > 0.02 && o < 0.98; }),
                 "the shown cover faded in again");
        QCOMPARE(cover->opacity(), 1.0);
    }

    // The card is rounded all round, its cover included: the cover's top
    // corners are cut like the card's, and the shade that a press lays
    // over the card stays inside the rounded shape.
    void theCardClipsToItsRoundedShape() {
        QVERIFY(_scene->show(900, 600));
        _scene->settle();
        _scene->server().route("GET", QStringLiteral("/api/v1/mv/:id/cover"), [](const RecordedRequest &) {
            QImage image(400, 300, QImage::Format_RGB32);  // not the frame's shape: it is cropped
            image.fill(QColor(230, 120, 20));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png");
        });
        QQuickItem *card = _scene->place(QByteArrayLiteral("MusicVideoCard { x: 40; y: 40; width: 240; height: 200 }"));
        QVERIFY(card);
        card->setProperty("card", mvCardData(videoNamed(QStringLiteral("mv-1")), _scene->server().baseUrl().toString()));
        auto *cover = card->findChild<QQuickItem *>(QStringLiteral("mv-card-cover"));
        QVERIFY(cover);
        QTRY_COMPARE_WITH_TIMEOUT(cover->property("status").toInt(), 1 /* Image.Ready */, 10000);
        QTRY_COMPARE(cover->opacity(), 1.0);
        _scene->settle(200);
        const auto at = [&](const QImage &image, QPointF inCard) {
            return image.pixelColor(card->mapToScene(inCard).toPoint());
        };
        const auto orange = [](const QColor &c) { return c.red() > 200 && c.green() > 90 && c.green() < 150 && c.blue() < 60; };
        const QImage still = _scene->grab();
        QVERIFY2(orange(at(still, QPointF(card->width() / 2, 20))), "the cover is drawn");
        for (const QPointF corner : {QPointF(2, 2), QPointF(card->width() - 3, 2)}) {
            const QColor c = at(still, corner);
            QVERIFY2(!orange(c), qPrintable(QStringLiteral("cover in the corner at %1,%2: %3").arg(corner.x()).arg(corner.y()).arg(c.name())));
        }
        // Pressed: the shade darkens the card but not its corners.
        const QPoint middle = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QTest::mouseMove(&_scene->window(), middle);
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, middle);
        _scene->settle(100);
        const QImage pressed = _scene->grab();
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, middle);
        QVERIFY2(at(pressed, QPointF(card->width() / 2, card->height() - 6)) != at(still, QPointF(card->width() / 2, card->height() - 6)),
                 "the press shade is drawn");
        for (const QPointF corner : {QPointF(2, 2), QPointF(card->width() - 3, 2), QPointF(2, card->height() - 3),
                                     QPointF(card->width() - 3, card->height() - 3)}) {
            QCOMPARE(at(pressed, corner), at(still, corner));
        }
    }

    // From the grid: the player keeps the whole list (next wraps round), a
    // vertical drag on the left half sets the volume with its hint, and the
    // page's volume stays the player's volume on the next video.
    void gridListGesturesAndVolume() {
        QVERIFY(_scene->show(1000, 700));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = visible(QStringLiteral("tracks-page"))));
        QObject *sections = QQmlProperty::read(page, "controller").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(sections, "selectSection", Q_ARG(QString, QStringLiteral("musicVideos"))));
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = visible(QStringLiteral("mv-card-mv-2"))), 10000);
        click(card);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), 30000);
        QObject *model = pageModel();
        QCOMPARE(model->property("index").toInt(), 1);
        QCOMPARE(model->property("count").toInt(), 3);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-2"));
        // Not from a song: no default-version button.
        QVERIFY(!visible(QStringLiteral("mv-player-set-primary")));

        QQuickItem *stage = visible(QStringLiteral("mv-gesture-stage"));
        QVERIFY(stage);
        const QPointF from = stage->mapToScene(QPointF(stage->width() * 0.25, stage->height() * 0.3));
        const QPointF by(0, stage->height() * 0.85 * 0.4);  // 40 % of the volume's range down
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 12; ++i) QTest::mouseMove(&_scene->window(), (from + by * (i / 12.0)).toPoint(), 15);
        QQuickItem *hint = visible(QStringLiteral("mv-gesture-hint"));
        QVERIFY(hint);
        QCOMPARE(hint->property("text").toString(), QStringLiteral("音量 60%"));
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (from + by).toPoint(), 15);
        QTRY_VERIFY(!visible(QStringLiteral("mv-gesture-hint")));
        QVERIFY(std::abs(model->property("volume").toDouble() - 0.6) < 0.02);
        QVERIFY(std::abs(video()->volume() - 60) < 2);

        click(visible(QStringLiteral("mv-player-next")));
        QTRY_COMPARE(video()->mvId(), QStringLiteral("mv-3"));
        QTRY_VERIFY_WITH_TIMEOUT(video()->isReady(), 30000);
        QVERIFY(std::abs(video()->volume() - model->property("volume").toDouble() * 100) < 0.01);
        click(visible(QStringLiteral("mv-player-next")));
        QTRY_COMPARE(model->property("index").toInt(), 0);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-1"));
        QVERIFY(std::abs(video()->volume() - 60) < 2);

        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!playerPage(), 10000);
    }
};

MORAVINE_TEST_MAIN(MusicVideoScreensTest)
#include "tst_music_video_screens.moc"

// The glass mini player disc: its lyric line (the first line of the cue
// active at the position, trimmed, or none), the progress ring drawn for
// the edges of its range, and, in the signed-in shell with libmpv playing a
// track of the fake server (ao=null), the landscape capsule's line
// cross-fading from one lyric line to the next and leaving with the turn to
// portrait.

#include "core/media/media_engine.h"
#include "features/lyrics/domain/parsed_lyrics.h"
#include "features/lyrics/presentation/mini_lyric_line_model.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/local_music/local_audio_fixtures.h"
#include "features/player/application/player_controller.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/glass_scene.h"
#include "support/playing_scene.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QByteArray ringScene(const QString &progress) {
    return QStringLiteral(R"(
import QtQuick
import Moravine
Rectangle {
    width: 80
    height: 80
    color: "black"
    MiniPlayerRing {
        objectName: "ring"
        x: 12
        y: 12
        width: 56
        height: 56
        progress: %1
        trackColor: "#0000ff"
        progressColor: "#ff0000"
    }
}
)").arg(progress).toUtf8();
}

// The colour on the ring's centre line at `degrees` clockwise from the top.
QColor ringAt(const QImage &shot, double degrees) {
    const double r = 28 - 1.4 - 1.5;
    const double a = (degrees - 90) * M_PI / 180;
    const QPointF at(12 + 28 + r * std::cos(a), 12 + 28 + r * std::sin(a));
    return shot.pixelColor(at.toPoint());
}

bool reddish(QColor c) { return c.red() > 140 && c.blue() < 90; }
bool bluish(QColor c) { return c.blue() > 140 && c.red() < 90; }

// The lyric lines the capsule shows (one, or two while they cross-fade).
QList<QQuickItem *> lyricTexts(RouterScene &scene) {
    QList<QQuickItem *> texts;
    QQuickItem *line = shown(scene, QStringLiteral("glass-mini-player-lyric"));
    if (!line) return texts;
    for (QQuickItem *child : line->childItems())
        if (child->objectName() == u"glass-mini-player-lyric-text" && child->isVisible()) texts << child;
    return texts;
}

// The shell's own disc again, over a flat stage that covers the window.
QByteArray flatStageQml() {
    return R"(
import QtQuick
import Moravine
Rectangle {
    id: stage
    width: 200
    height: 200
    color: "#d8dce4"
    LiquidGlassScope.backdrop: stage
    GlassMiniPlayerDisc { x: 60; y: 60 }
}
)";
}

// A local track in a folder of its own, scanned by a local music controller
// bound into the scene; with `coverColour` valid, a cover.png of that colour
// lies beside the file.
std::optional<Track> scanLocalTrack(RouterScene &scene, std::shared_ptr<LocalMusicController> &local, const QString &folder,
                     const QColor &coverColour) {
    LocalMusicEnvironment environment;
    environment.prefs = std::shared_ptr<PreferenceStore>(&scene.preferences(), [](PreferenceStore *) {});
    environment.container = &scene.container();
    environment.standardDirectories = [] { return QStringList(); };
    local = std::make_shared<LocalMusicController>(std::move(environment));
    local->init();
    scene.container().overrideWithValue(localMusicControllerProvider, local);
    writeFixture(folder, QStringLiteral("Artist A - Alpha.wav"), wavFile(176400 * 40));
    if (coverColour.isValid()) {
        QImage cover(64, 64, QImage::Format_RGB32);
        cover.fill(coverColour);
        cover.save(QDir(folder).filePath(QStringLiteral("cover.png")));
    }
    awaitTask(local->addDirectory(folder));
    if (!QTest::qWaitFor([&] { return !local->state().isScanning; }, 30000) || local->state().tracks.size() != 1)
        return std::nullopt;
    return local->state().tracks.at(0);
}

}  // namespace

class MiniPlayerDiscTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void lineOfTheActiveCue_data() {
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<std::optional<QString>>("line");
        const QString timed = QStringLiteral("[00:02.00]  First line  \n[00:04.00]Second line\n[00:06.00]Third line");
        QTest::newRow("before the first stamp: the first timed cue") << timed << 500 << std::optional<QString>("First line");
        QTest::newRow("inside a cue, trimmed") << timed << 2500 << std::optional<QString>("First line");
        QTest::newRow("the last cue that has started") << timed << 4000 << std::optional<QString>("Second line");
        QTest::newRow("after the last stamp") << timed << 60000 << std::optional<QString>("Third line");
        QTest::newRow("nothing timed") << QStringLiteral("Just words\nMore words") << 3000 << std::optional<QString>();
        QTest::newRow("two lines at one stamp: the first")
            << QStringLiteral("[00:01.00]Original\n[00:01.00]Translation") << 1500 << std::optional<QString>("Original");
        QTest::newRow("empty document") << QString() << 0 << std::optional<QString>();
    }

    void lineOfTheActiveCue() {
        QFETCH(QString, lyrics);
        QFETCH(int, positionMs);
        QFETCH(std::optional<QString>, line);
        QCOMPARE(MiniLyricLineModel::lineAt(ParsedLyrics::parse(lyrics), std::chrono::milliseconds(positionMs)), line);
    }

    // A cue whose first line is only blanks gives no line, not its second.
    void blankFirstLineGivesNoLine() {
        const LyricLine blank{QStringLiteral("   "), 1000ms, std::nullopt};
        const LyricLine second{QStringLiteral("Translation"), 1000ms, std::nullopt};
        const ParsedLyrics lyrics({blank, second}, {LyricCue{{blank, second}, 1000ms}});
        QCOMPARE(MiniLyricLineModel::lineAt(lyrics, 1500ms), std::optional<QString>());
    }

    // No arc at 0 (or below); a quarter from the top clockwise at 0.25; the
    // whole ring at 1, and the same whole ring, never more, beyond 1.
    void ringDrawsThePlayedPart_data() {
        QTest::addColumn<QString>("progress");
        QTest::addColumn<double>("playedUpTo");  // degrees from the top, clockwise
        QTest::newRow("nothing") << "0" << 0.0;
        QTest::newRow("below zero") << "-0.4" << 0.0;
        QTest::newRow("a quarter") << "0.25" << 90.0;
        QTest::newRow("all") << "1" << 360.0;
        QTest::newRow("beyond the end") << "1.8" << 360.0;
    }

    void ringDrawsThePlayedPart() {
        QFETCH(QString, progress);
        QFETCH(double, playedUpTo);
        QmlWindow w(ringScene(progress));
        QVERIFY(w.ready());
        const QImage shot = w.grab();
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/mini_ring_%1.png").arg(progress)));
        for (double deg = 15; deg < 360; deg += 15) {
            // Away from the arc's round ends.
            if (playedUpTo > 0 && playedUpTo < 360 && std::abs(deg - playedUpTo) < 8) continue;
            const QColor c = ringAt(shot, deg);
            const bool played = deg < playedUpTo;
            QVERIFY2(played ? reddish(c) : bluish(c),
                     qPrintable(QStringLiteral("%1° is %2").arg(deg).arg(c.name())));
        }
        // Nothing red anywhere without progress, and no arc drawn off the ring.
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (reddish(c)) ++red;
                const double d = std::hypot(x + 0.5 - 40, y + 0.5 - 40);
                if (c.red() > 60) QVERIFY2(d > 28 - 1.4 - 1.5 - 3 && d < 28 - 1.5 + 2, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        if (playedUpTo == 0) QCOMPARE(red, 0);
    }


    // Without the glass effect the disc is a round surface with a round
    // soft shadow: nothing square is drawn behind it. Just outside the
    // circle, in the corners of its square, the picture is the background
    // with the shadow alone, as it is at the same distance from the
    // shadow's centre beside the square.
    void discSurroundIsRound() {
        RouterScene scene;
        auto streams = preparePlayingScene(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(600, 900));
        scene.router().go(QStringLiteral("/tracks"));
        auto player = scene.container().read(playerControllerProvider);
        awaitTask(player->setQueueTrackIds({DemoLibrary::trackId(0)}, DemoLibrary::trackId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY(shown(scene, QStringLiteral("glass-mini-player-disc")));

        QQmlComponent component(qmlEngine(scene.root()));
        component.setData(flatStageQml(), QUrl(QStringLiteral("qrc:/test/FlatStage.qml")));
        std::unique_ptr<QQuickItem> stage(qobject_cast<QQuickItem *>(component.create(qmlContext(scene.root()))));
        QVERIFY2(stage, qPrintable(component.errorString()));
        stage->setParentItem(scene.window().contentItem());
        stage->setZ(1000);
        QQuickItem *disc = nullptr;
        QTRY_VERIFY((disc = findShown(stage.get(), QStringLiteral("glass-mini-player-disc"))));
        QTRY_COMPARE(QQmlProperty::read(findShown(disc, QStringLiteral("glass-mini-player-artwork")), "shown").toString(),
                     QStringLiteral("image"));
        scene.settle(600);
        const QImage shot = scene.grab().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/mini_disc_plain_surround.png")));

        const QRectF box = disc->mapRectToScene(QRectF(0, 0, disc->width(), disc->height()));
        QCOMPARE(box.size(), QSizeF(56, 56));
        const QPointF centre = box.center();
        const QPointF shadowCentre = centre + QPointF(0, 6);
        const auto at = [&](QPointF p) { return shot.pixelColor(int(std::floor(p.x())), int(std::floor(p.y()))); };
        for (double offset : {24.5, 25.5, 26.5}) {
            for (int sx : {-1, 1}) {
                for (int sy : {-1, 1}) {
                    const QPointF corner = centre + QPointF(sx * offset, sy * offset);
                    QVERIFY(box.contains(corner));
                    QVERIFY(QLineF(corner, centre).length() > 28 + 2);
                    const double reach = QLineF(corner, shadowCentre).length();
                    const QPointF beside = shadowCentre + QPointF(sx * reach, 0);
                    QVERIFY(!box.adjusted(-1, -1, 1, 1).contains(beside));
                    const QColor inside = at(corner), outside = at(beside);
                    const int worst = std::max({std::abs(inside.red() - outside.red()),
                                                std::abs(inside.green() - outside.green()),
                                                std::abs(inside.blue() - outside.blue())});
                    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("corner (%1,%2) is %3, beside the square %4")
                                                        .arg(corner.x())
                                                        .arg(corner.y())
                                                        .arg(inside.name(), outside.name())));
                }
            }
        }
        // The stage's own colour where no shadow reaches.
        QCOMPARE(shot.pixelColor(int(box.left()) - 50, int(box.top()) - 50), QColor(QStringLiteral("#d8dce4")));
    }

    // A local file has no server cover: the mini players (the disc of
    // narrow windows, the bar of wide ones) show what the player page shows
    // for it, the made-up cover without a picture beside the file and that
    // picture with one, never the loading glyph.
    void localTrackShowsThePagesCover_data() {
        QTest::addColumn<QColor>("cover");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("artworkName");
        const QSize narrow(600, 900), wide(1100, 760);
        const QString disc = QStringLiteral("glass-mini-player-artwork"), bar = QStringLiteral("player-bar-artwork");
        QTest::newRow("disc, nothing beside the file: the made-up cover") << QColor() << narrow << disc;
        QTest::newRow("disc, a cover beside the file") << QColor(QStringLiteral("#2a9d4b")) << narrow << disc;
        QTest::newRow("bar, nothing beside the file: the made-up cover") << QColor() << wide << bar;
        QTest::newRow("bar, a cover beside the file") << QColor(QStringLiteral("#2a9d4b")) << wide << bar;
    }

    void localTrackShowsThePagesCover() {
        QFETCH(QColor, cover);
        QFETCH(QSize, window);
        QFETCH(QString, artworkName);
        RouterScene scene;
        auto player = bindScriptedPlayer(scene, QueueLoading::StreamsOnly);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QTemporaryDir music;
        std::shared_ptr<LocalMusicController> local;
        const std::optional<Track> scanned = scanLocalTrack(scene, local, music.filePath(QStringLiteral("Music")), cover);
        QVERIFY(scanned && scanned->id.startsWith(u"local:"));
        const Track track = *scanned;
        QVERIFY(scene.show(window.width(), window.height()));
        scene.router().go(QStringLiteral("/tracks"));
        awaitTask(player->playNow(track, QList<Track>{track}));

        QQuickItem *artwork = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((artwork = shown(scene, artworkName)), 20000);
        const QString expected = cover.isValid() ? QStringLiteral("image") : QStringLiteral("fallback");
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(artwork, "shown").toString(), expected, 20000);
        QTRY_VERIFY(findShown(artwork, QStringLiteral("player-artwork-") + expected));
        scene.settle(600);
        const QString discUrl = QQmlProperty::read(artwork, "url").toString();
        const QImage shot = scene.grab().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/%1_local_%2.png").arg(artworkName, expected)));
        // Beside the disc's toggle, inside its circle (and inside the bar's cover).
        const QRectF box = artwork->mapRectToScene(QRectF(0, 0, artwork->width(), artwork->height()));
        const QColor seen = shot.pixelColor((box.center() + QPointF(17, 0)).toPoint());
        if (cover.isValid()) {
            QVERIFY2(std::abs(seen.red() - cover.red()) <= 3 && std::abs(seen.green() - cover.green()) <= 3 &&
                         std::abs(seen.blue() - cover.blue()) <= 3,
                     qPrintable(seen.name()));
        } else {
            // The made-up cover runs from the track's accent colour through
            // deep violet: a saturated colour, not a placeholder's grey.
            QVERIFY2(seen.hsvSaturation() > 60, qPrintable(seen.name()));
        }

        // The player page shows the same cover.
        scene.router().push(QStringLiteral("/player"));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shown(scene, QStringLiteral("player-page"))), 20000);
        auto *model = QQmlProperty::read(page, "model").value<QObject *>();
        QVERIFY(model);
        QTRY_COMPARE_WITH_TIMEOUT(model->property("artworkUrl").toString(), discUrl, 20000);
        if (cover.isValid()) QCOMPARE(QUrl(discUrl).fileName(), QStringLiteral("cover.png"));
        player->dispose();
    }

    // In landscape the capsule shows the active lyric line; when the next
    // line starts, it fades in while the previous one fades out, then only
    // the new line is left. Turned to portrait, the line goes and the round
    // disc stays.
    void landscapeLineCrossFades() {
        RouterScene scene;
        auto streams = preparePlayingScene(scene);
        auto lyrics = registerLyricRoutes(scene.server(), 8);
        const QString track = DemoLibrary::trackId(0);
        lyrics->contents.insert(track, QStringLiteral("[00:00.00]First line\n[00:08.00]Second line\n[00:50.00]Third line"));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(900, 600));
        scene.router().go(QStringLiteral("/tracks"));
        auto player = scene.container().read(playerControllerProvider);
        awaitTask(player->setQueueTrackIds({track}, track));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY(shown(scene, QStringLiteral("glass-mini-player-capsule")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("glass-mini-player-lyric")), QStringLiteral("First line"), 20000);

        // Both lines on screen at once, partly faded, while the second comes in.
        bool crossed = false;
        const bool settled = QTest::qWaitFor([&] {
            const auto texts = lyricTexts(scene);
            QStringList seen;
            bool partial = true;
            for (QQuickItem *t : texts) {
                seen << textOf(t);
                partial = partial && t->opacity() > 0.02 && t->opacity() < 0.98;
            }
            seen.sort();
            if (texts.size() == 2 && partial && seen == QStringList{"First line", "Second line"}) crossed = true;
            return texts.size() == 1 && textOf(texts.first()) == u"Second line" && texts.first()->opacity() == 1.0;
        }, 30000);
        QVERIFY(settled);
        QVERIFY2(crossed, "the two lines never showed together");
        QVERIFY(scene.grab().save(test::artifactsDir() + QStringLiteral("/mini_lyric_second_line.png")));

        scene.resize(600, 900);
        scene.settle();
        QTRY_VERIFY(shown(scene, QStringLiteral("glass-mini-player-disc")));
        QVERIFY(!shown(scene, QStringLiteral("glass-mini-player-capsule")));
        QVERIFY(!shown(scene, QStringLiteral("glass-mini-player-lyric")));
    }
};

MORAVINE_TEST_MAIN(MiniPlayerDiscTest)
#include "tst_mini_player_disc.moc"

// The player's side panels in the signed-in app, rendered offscreen against
// the fake server with real playback (libmpv, ao=null): the spectrum panel
// asking for its width bucket and reading a failure reason, the information
// panel copying the storage path and playing a same-album track, the ribbon
// visualizer painting only while playing, and the lyric list's bounded
// search for a row it has not built. Screenshots are kept as artefacts.

#include "core/media/media_engine.h"
#include "l10n/app_localizations.h"
#include "library/presentation/library_presentation.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_spectrogram_routes.h"
#include "support/fake_stream_routes.h"
#include "support/fake_visualizer_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QAccessible>
#include <QPointer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Calls `onChange` whenever the named property of `item` changes, as long
// as both live.
class PropertyWatch : public QObject {
    Q_OBJECT
public:
    PropertyWatch(QObject *item, const char *property, std::function<void()> onChange)
        : _onChange(std::move(onChange)) {
        QQmlProperty(item, QString::fromLatin1(property)).connectNotifySignal(this, SLOT(changed()));
    }
public Q_SLOTS:
    void changed() { _onChange(); }

private:
    std::function<void()> _onChange;
};

}  // namespace


class PlayerSidePanelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<FakeSpectrogramBackend> _spectrogram;

    std::shared_ptr<PlayerController> player() { return _scene->container().read(playerControllerProvider); }

    // A view from QML text, placed in the window.
    QQuickItem *make(const QByteArray &qml) { return _scene->place(qml); }

    static QQuickItem *findIn(QQuickItem *item, const QString &name) {
        if (!item) return nullptr;
        if (item->objectName() == name && RouterScene::effectivelyVisible(item)) return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name)) return found;
        return nullptr;
    }

    void play(int index) {
        const QString id = DemoLibrary::trackId(index);
        awaitTask(player()->setQueueTrackIds({id}, id));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
    }

    void save(const QString &name) { QVERIFY(_scene->grab().save(artifactsDir() + QLatin1Char('/') + name)); }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    void init() {
        _scene = std::make_unique<RouterScene>();
        _scene->container().overrideWithValue(
            playerEngineOptionsProvider, std::make_shared<MpvAudioPlayerBackend::Options>(
                                             MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        _library = registerDemoLibraryRoutes(_scene->server(), 12);
        registerStreamRoutes(_scene->server(), _library)->toneDurationMs = 60000;
        registerVisualizerRoutes(_scene->server(), _library);
        _spectrogram = registerSpectrogramRoutes(_scene->server());
        registerDiscoveryDemoRoutes(_scene->server(), _library);
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [](const RecordedRequest &) {
            QImage image(32, 32, QImage::Format_RGB32);
            image.fill(QColor(90, 120, 200));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png");
        });
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(_scene->show(900, 700));
    }

    void cleanup() {
        _scene.reset();
    }

    // 640 points of area ask the server for the 900-pixel picture, through
    // the artwork cache; the verdict follows the visualizer data. A track
    // whose picture fails shows the server's reason.
    void spectrumPanelPictureAndVerdict() {
        const QString id = DemoLibrary::trackId(2);
        QQuickItem *panel = make("PlayerSpectrumPanel { width: 640; height: 380; trackId: \"" + id.toUtf8() + "\" }");
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(_spectrogram->widths.contains(900), 20000);
        QCOMPARE(_spectrogram->widths, QList<int>{900});
        QObject *model = QQmlProperty::read(panel, "model").value<QObject *>();
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(model, "imageStatus").toString(), QStringLiteral("file"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(model, "visualizerStatus").toString(), QStringLiteral("data"), 20000);
        QQuickItem *verdict = findIn(panel, QStringLiteral("spectrum-verdict-text"));
        QVERIFY(verdict);
        QTRY_VERIFY(!QQmlProperty::read(verdict, "text").toString().isEmpty());
        QVERIFY(findIn(panel, QStringLiteral("spectrum-frequency-axis")));
        _scene->settle(300);
        save(QStringLiteral("player_spectrum_panel_640.png"));

        // A failing picture: the reason from the reply's "error" member, or its text.
        const QString failing = DemoLibrary::trackId(3);
        const QString plain = DemoLibrary::trackId(4);
        _spectrogram->errors.insert(failing, {422, QStringLiteral(R"({"error": "audio missing"})")});
        _spectrogram->errors.insert(plain, {404, QStringLiteral("no such track")});
        QQuickItem *failed = make("PlayerSpectrumPanel { y: 390; width: 640; height: 300; trackId: \"" +
                                  failing.toUtf8() + "\" }");
        QQuickItem *failedPlain = make("PlayerSpectrumPanel { width: 300; height: 100; trackId: \"" + plain.toUtf8() + "\" }");
        QVERIFY(failed && failedPlain);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(findIn(failed, QStringLiteral("spectrum-placeholder")), "text").toString(),
                                  QStringLiteral("Spectrum unavailable: audio missing"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            QQmlProperty::read(findIn(failedPlain, QStringLiteral("spectrum-placeholder")), "text").toString(),
            QStringLiteral("Spectrum unavailable: no such track"), 20000);
        // Under 110 points of height there is no frequency axis.
        QVERIFY(!findIn(failedPlain, QStringLiteral("spectrum-frequency-axis")));
        QVERIFY(_spectrogram->widths.contains(600));
    }

    // The storage path goes to the clipboard and the nearest message host
    // says so; the same-album list plays with the current track first.
    void infoPanelCopiesAndPlays() {
        play(0);
        const Track current = *player()->state().currentTrack;
        QVERIFY(current.path.has_value());
        QQuickItem *host = make(R"(
            Item {
                width: 420; height: 680
                property string message
                property int shown: 0
                function showMessage(text, ms) { message = text; shown += 1 }
                PlayerInfoPanel { objectName: "panel"; anchors.fill: parent; carded: true; trackId: Player.trackId }
            })");
        QVERIFY(host);
        QQuickItem *copy = nullptr;
        QTRY_VERIFY((copy = findIn(host, QStringLiteral("player-info-copy-path"))));
        QGuiApplication::clipboard()->clear();
        const QPointF centre = copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2));
        // At the right end of its row, well clear of the label on the left.
        const QRectF copyRect = copy->mapRectToScene(copy->boundingRect());
        QVERIFY2(copyRect.left() > 280 && copyRect.right() > host->mapToScene(QPointF(host->width(), 0)).x() - 40,
                 qPrintable(QStringLiteral("%1..%2").arg(copyRect.left()).arg(copyRect.right())));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE(QQmlProperty::read(host, "shown").toInt(), 1);
        QCOMPARE(QQmlProperty::read(host, "message").toString(), QStringLiteral("Path copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), current.path->trimmed());
        // A second copy (not a double click) shows the message again.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QVERIFY((copy = findIn(host, QStringLiteral("player-info-copy-path"))));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {},
                          copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
        QTRY_COMPARE(QQmlProperty::read(host, "shown").toInt(), 2);

        // The demo library puts several tracks on one album.
        QQuickItem *first = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((first = findIn(host, QStringLiteral("player-info-same-group-0"))), 20000);
        QCOMPARE(QQmlProperty::read(findIn(host, QStringLiteral("player-info-same-group-title")), "text").toString(),
                 QStringLiteral("Same album"));
        _scene->settle(300);
        save(QStringLiteral("player_info_panel.png"));
        QObject *info = QQmlProperty::read(findIn(host, QStringLiteral("panel")), "model").value<QObject *>();
        QVERIFY(info);
        // Recommendations from the discovery lists: at most six, never the current track.
        QTRY_VERIFY_WITH_TIMEOUT(findIn(host, QStringLiteral("player-info-recommendation-0")), 20000);
        const QVariantList recommended = QQmlProperty::read(info, "recommendations").toList();
        QVERIFY(!recommended.isEmpty() && recommended.size() <= 6);
        for (const QVariant &row : recommended) QVERIFY(row.toMap().value(QStringLiteral("id")).toString() != current.id);
        const QString chosen =
            QQmlProperty::read(info, "sameGroup").toList().value(0).toMap().value(QStringLiteral("id")).toString();
        QVERIFY(!chosen.isEmpty() && chosen != current.id);
        // Scroll the panel's list so the row is in view, then tap it.
        QQuickItem *flick = first->parentItem();
        while (flick && !flick->inherits("QQuickFlickable")) flick = flick->parentItem();
        QVERIFY(flick);
        QQuickItem *content = QQmlProperty::read(flick, "contentItem").value<QQuickItem *>();
        QQmlProperty::write(flick, "contentY", first->mapToItem(content, QPointF(0, 0)).y());
        _scene->settle(200);
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, first->mapToScene(QPointF(20, first->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, chosen, 20000);
        const QStringList queue = player()->state().effectiveQueueTrackIds();
        QCOMPARE(queue.first(), current.id);
        QVERIFY(queue.contains(chosen));
    }

    // The recommendation and same-album rows draw a track's cover like
    // the library's rows: without artwork, the album's letter on the
    // album's colours, in a square rounded at 0.24 of its side.
    void infoPanelRowsShowTheLibrarysPlaceholder() {
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                               [](const RecordedRequest &) { return HttpResponse::error(404, QStringLiteral("no artwork")); });
        play(0);
        QQuickItem *host = make(R"(
            Item {
                width: 420; height: 680
                PlayerInfoPanel { objectName: "panel"; anchors.fill: parent; carded: true; trackId: Player.trackId }
            })");
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(findIn(host, QStringLiteral("player-info-recommendation-0")) &&
                                     findIn(host, QStringLiteral("player-info-same-group-0")), 20000);
        _scene->settle(400);
        QObject *info = QQmlProperty::read(findIn(host, QStringLiteral("panel")), "model").value<QObject *>();
        QVERIFY(info);
        struct Case { QString row; QString list; double size; };
        for (const Case &each : {Case{QStringLiteral("player-info-recommendation-0"), QStringLiteral("recommendations"), 38},
                                 Case{QStringLiteral("player-info-same-group-0"), QStringLiteral("sameGroup"), 32}}) {
            QQuickItem *row = findIn(host, each.row);
            QVERIFY2(row, qPrintable(each.row));
            QQuickItem *art = findIn(row, QStringLiteral("player-info-row-artwork"));
            QVERIFY2(art, qPrintable(each.row));
            QTRY_VERIFY(findIn(art, QStringLiteral("library-artwork-placeholder")));
            const QString id = QQmlProperty::read(info, each.list.toUtf8()).toList().value(0).toMap().value(QStringLiteral("id")).toString();
            const auto index = _library->indexOf(id);
            QVERIFY(index);
            const QString album = _library->track(*index).value(QLatin1String("album")).toString().trimmed();
            QVERIFY(!album.isEmpty());
            QCOMPARE(QQmlProperty::read(art, "letter").toString(), QString(album.at(0).toUpper()));
            QCOMPARE(QQmlProperty::read(art, "pair").toInt(), artworkPlaceholderPair(album));
            QCOMPARE(art->width(), each.size);
            QCOMPARE(QQmlProperty::read(art, "cornerRadius").toReal(), each.size * 0.24);
            // The panel's list scrolled so that the row is in view.
            QQuickItem *flick = row->parentItem();
            while (flick && !flick->inherits("QQuickFlickable")) flick = flick->parentItem();
            QVERIFY(flick);
            QQuickItem *content = QQmlProperty::read(flick, "contentItem").value<QQuickItem *>();
            QQmlProperty::write(flick, "contentY", std::floor(row->mapToItem(content, QPointF(0, 0)).y()) - 20);
            _scene->settle(200);
            const QImage image = _scene->grab();
            // Drawn: the album's colour inside, not in the cut corners.
            const QRgb container = QQmlProperty::read(art, "containerColor").value<QColor>().rgba();
            const QColor fill = image.pixelColor(art->mapToScene(QPointF(4, each.size / 2)).toPoint());
            QCOMPARE(fill.rgba(), container);
            for (const QPointF corner : {QPointF(1.5, 1.5), QPointF(each.size - 1.5, 1.5), QPointF(1.5, each.size - 1.5)})
                QVERIFY2(image.pixelColor(art->mapToScene(corner).toPoint()).rgba() != container,
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(each.row).arg(corner.x()).arg(corner.y())));
        }
    }

    // A long storage path breaks at its spaces (every word whole on one
    // line) with lines spaced at 1.45 times the font's.
    void infoPanelPathWrapsAtSpaces() {
        const QString path = QStringLiteral("/Music Library/Quiet Evenings Collection/Disc Number One/"
                                            "Seventeen Minutes Of Ambient Rain Recorded Outdoors Beside The River.flac");
        _library->setTrackField(0, QStringLiteral("path"), path);
        play(0);
        QQuickItem *host = make(R"(
            Item {
                width: 420; height: 680
                function showMessage(text, ms) {}
                PlayerInfoPanel { anchors.fill: parent; carded: true; trackId: Player.trackId }
            })");
        QVERIFY(host);
        QQuickItem *edit = nullptr;
        QTRY_VERIFY((edit = findIn(host, QStringLiteral("player-info-main-path"))));
        QTRY_COMPARE(QQmlProperty::read(edit, "text").toString(), path);
        _scene->settle(100);
        auto lineOf = [&](int position) {
            QRectF rect;
            QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
            return rect.y();
        };
        QSet<qreal> lines;
        qsizetype start = 0;
        // A word: a run between spaces and slashes (a path may break after a slash).
        while (start < path.size()) {
            qsizetype end = start;
            while (end < path.size() && path.at(end) != QLatin1Char(' ') && path.at(end) != QLatin1Char('/')) ++end;
            if (end == start) {
                ++start;
                continue;
            }
            QVERIFY2(lineOf(int(start)) == lineOf(int(end - 1)), qPrintable(QStringLiteral("split: ") + path.mid(start, end - start)));
            lines.insert(lineOf(int(start)));
            start = end + 1;
        }
        QVERIFY2(lines.size() >= 2, "the path should need several lines here");
        const QFontMetricsF metrics(QQmlProperty::read(edit, "font").value<QFont>());
        const qreal perLine = QQmlProperty::read(edit, "contentHeight").toReal() / lines.size();
        QVERIFY2(perLine >= 1.35 * metrics.height() && perLine <= 1.6 * metrics.height(),
                 qPrintable(QStringLiteral("%1 per line, font %2").arg(perLine).arg(metrics.height())));
    }

    // The storage block in each state of the two paths (white space counts
    // as none): neither shows the plain notice at 45 % (no path to select)
    // and no copy button; a CUE path alone is the main line, without the
    // CUE block or the copy button; both show the storage path, the copy
    // button and the CUE block with the CUE path.
    void infoPanelPathStates_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cue");
        QTest::newRow("neither") << QStringLiteral("   ") << QString();
        QTest::newRow("cue only") << QString() << QStringLiteral(" /Music/Evening/Evening.cue ");
        QTest::newRow("both") << QStringLiteral("/Music/Evening/03 Rain.flac") << QStringLiteral("/Music/Evening/Evening.cue");
    }
    void infoPanelPathStates() {
        QFETCH(QString, path);
        QFETCH(QString, cue);
        _library->setTrackField(0, QStringLiteral("path"), path);
        if (!cue.isNull()) _library->setTrackField(0, QStringLiteral("parent_path"), cue);
        play(0);
        QQuickItem *host = make(R"(
            Item {
                width: 420; height: 680
                function showMessage(text, ms) {}
                PlayerInfoPanel { anchors.fill: parent; carded: true; trackId: Player.trackId }
            })");
        QVERIFY(host);
        QQuickItem *block = nullptr;
        QTRY_VERIFY((block = findIn(host, QStringLiteral("player-info-storage-path"))));
        _scene->settle(200);
        const bool hasPath = !path.trimmed().isEmpty(), hasCue = !cue.trimmed().isEmpty();
        QCOMPARE(findIn(block, QStringLiteral("player-info-copy-path")) != nullptr, hasPath);
        QCOMPARE(findIn(block, QStringLiteral("player-info-cue-block")) != nullptr, hasPath && hasCue);
        QQuickItem *main = findIn(block, QStringLiteral("player-info-main-path"));
        QQuickItem *notice = findIn(block, QStringLiteral("player-info-no-path"));
        if (!hasPath && !hasCue) {
            QVERIFY(!main);
            QVERIFY(notice);
            QVERIFY2(notice->inherits("QQuickText") && !notice->inherits("QQuickTextEdit"), notice->metaObject()->className());
            QCOMPARE(QQmlProperty::read(notice, "text").toString(),
                     AppLocalizations::of().text(QStringLiteral("playerPage.infoNoPath")));
            QCOMPARE(QQmlProperty::read(notice, "font").value<QFont>().pixelSize(), 12);
            QVERIFY(std::abs(QQmlProperty::read(notice, "color").value<QColor>().alphaF() - 0.45) < 0.01);
            // One plain line, not spaced as a path.
            const QFontMetricsF metrics(QQmlProperty::read(notice, "font").value<QFont>());
            QVERIFY2(notice->height() < 1.2 * metrics.height(), qPrintable(QString::number(notice->height())));
            return;
        }
        QVERIFY(!notice);
        QVERIFY(main);
        QCOMPARE(QQmlProperty::read(main, "text").toString(), hasPath ? path.trimmed() : cue.trimmed());
        QVERIFY(QQmlProperty::read(main, "selectByMouse").toBool());
        QVERIFY(std::abs(QQmlProperty::read(main, "color").value<QColor>().alphaF() - 0.82) < 0.01);
        if (hasPath && hasCue) {
            QQuickItem *cuePath = findIn(block, QStringLiteral("player-info-cue-path"));
            QVERIFY(cuePath);
            QCOMPARE(QQmlProperty::read(cuePath, "text").toString(), cue.trimmed());
        }
    }

    // An info panel out of view (a page of the narrow player not swiped
    // to) leaves the whole library alone; brought into view its same-album
    // list fills from it.
    void infoPanelOutOfViewLeavesTheLibrary() {
        play(0);
        QQuickItem *host = make(R"(
            Item {
                width: 420; height: 680
                property bool inView: false
                PlayerInfoPanel { objectName: "panel"; anchors.fill: parent; shown: parent.inView; trackId: Player.trackId }
            })");
        QVERIFY(host);
        QTRY_VERIFY(findIn(host, QStringLiteral("player-info-copy-path")));
        _scene->settle(800);
        QVERIFY(!findIn(host, QStringLiteral("player-info-same-group-0")));

        QQmlProperty::write(host, "inView", true);
        QTRY_VERIFY_WITH_TIMEOUT(findIn(host, QStringLiteral("player-info-same-group-0")), 20000);
    }

    // The ribbon repaints every frame while playing and not at all while
    // paused (drawn dimmed, still).
    void ribbonPaintsOnlyWhilePlaying() {
        play(1);
        QQuickItem *view = make("LyricPositionVisualizer { width: 600; height: 200; trackId: Player.trackId; color: \"#4FC3F7\" }");
        QVERIFY(view);
        QQuickItem *ribbon = findIn(view, QStringLiteral("lyric-visualizer-ribbon"));
        QTRY_VERIFY_WITH_TIMEOUT((ribbon = findIn(view, QStringLiteral("lyric-visualizer-ribbon"))), 20000);
        const auto paints = [ribbon]() {
            int count = 0;
            QMetaObject::invokeMethod(ribbon, "paintCount", Q_RETURN_ARG(int, count));
            return count;
        };
        QTRY_VERIFY(QQmlProperty::read(ribbon, "ticking").toBool());
        const int before = paints();
        QTRY_VERIFY_WITH_TIMEOUT(paints() > before + 5, 20000);
        save(QStringLiteral("player_ribbon_playing.png"));

        awaitTask(player()->pause());
        QTRY_VERIFY(!QQmlProperty::read(ribbon, "ticking").toBool());
        _scene->settle(300);
        const int paused = paints();
        QTest::qWait(600);
        QCOMPARE(paints(), paused);
        save(QStringLiteral("player_ribbon_paused.png"));
    }

    // Playing in a window nobody can see, the ribbon's ticker rests; shown
    // again it moves on from where the playback is by then.
    void ribbonRestsWhileItsWindowIsUnseen() {
        play(1);
        QQuickItem *view = make("LyricPositionVisualizer { width: 600; height: 200; trackId: Player.trackId; color: \"#4FC3F7\" }");
        QVERIFY(view);
        QQuickItem *ribbon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ribbon = findIn(view, QStringLiteral("lyric-visualizer-ribbon"))), 20000);
        QTRY_VERIFY(QQmlProperty::read(ribbon, "ticking").toBool());

        _scene->window().hide();
        QTRY_VERIFY(!QQmlProperty::read(ribbon, "ticking").toBool());
        const double hidden = QQmlProperty::read(ribbon, "positionMs").toDouble();
        QTest::qWait(500);
        QVERIFY(!QQmlProperty::read(ribbon, "ticking").toBool());

        _scene->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&_scene->window()));
        QTRY_VERIFY(QQmlProperty::read(ribbon, "ticking").toBool());
        QTRY_VERIFY(QQmlProperty::read(ribbon, "positionMs").toDouble() >= hidden + 450);
    }

    // The compact form shows the active cue with its neighbours by the
    // line-count preference; a long active line gets its sideways scroller.
    void compactLinesAroundTheActiveCue() {
        awaitTask(_scene->container().read(playerPreferencesProvider)->setInAppLyricsLineCount(3));
        const QString content = QStringLiteral(
            "[00:01.00]A very long first line of the song that cannot fit into the narrow row at all\n"
            "[00:05.00]second\n[00:09.00]third\n[00:13.00]fourth\n");
        QQuickItem *compact = make("CompactLyrics { width: 220; height: 160 }");
        QVERIFY(compact);
        QQmlProperty::write(compact, "content", content);
        QTRY_COMPARE(QQmlProperty::read(compact, "shown").toList(), (QVariantList{0, 1, 2}));
        QQuickItem *current = nullptr;
        QTRY_VERIFY((current = findIn(compact, QStringLiteral("compact-current-lyric"))));
        QQuickItem *scroller = nullptr;
        QTRY_VERIFY((scroller = findIn(current, QStringLiteral("compact-lyric-horizontal-scroll"))));
        QObject *driver = QQmlProperty::read(scroller, "driver").value<QObject *>();
        QTRY_VERIFY(QQmlProperty::read(driver, "maxExtent").toDouble() > 50);
        QCOMPARE(QQmlProperty::read(driver, "offset").toDouble(), 0.0);
        QVERIFY(findIn(compact, QStringLiteral("compact-lyric-1")));
        QVERIFY(findIn(compact, QStringLiteral("compact-lyric-2")));

        // Two lines: the active cue and the next; the old block fades out.
        awaitTask(_scene->container().read(playerPreferencesProvider)->setInAppLyricsLineCount(2));
        QTRY_COMPARE(QQmlProperty::read(compact, "shown").toList(), (QVariantList{0, 1}));
        QTRY_VERIFY(!findIn(compact, QStringLiteral("compact-lyrics-leaving")));
        QVERIFY(!findIn(compact, QStringLiteral("compact-lyric-2")));
    }

    // A change of block is taken in steps of one timer, the leaving and the
    // rising block moving in the same steps: no more steps than the step
    // interval allows in 280 ms, however fast the window could draw.
    void compactBlockChangeMovesInSteps() {
        awaitTask(_scene->container().read(playerPreferencesProvider)->setInAppLyricsLineCount(3));
        QQuickItem *compact = make("CompactLyrics { width: 260; height: 160 }");
        QVERIFY(compact);
        QQmlProperty::write(compact, "content", QStringLiteral("[00:00.00]one\n[04:00.00]two\n[04:30.00]three\n"));
        QTRY_COMPARE(QQmlProperty::read(compact, "currentBlock").value<QObject *>()->property("opacity").toDouble(), 1.0);
        QObject *old = QQmlProperty::read(compact, "currentBlock").value<QObject *>();
        QObject *stepper = compact->findChild<QObject *>(QStringLiteral("compact-block-stepper"));
        QVERIFY(stepper);
        const int stepMs = stepper->property("interval").toInt();
        QVERIFY(stepMs >= 16);

        awaitTask(_scene->container().read(playerPreferencesProvider)->setInAppLyricsLineCount(2));
        QTRY_VERIFY(QQmlProperty::read(compact, "currentBlock").value<QObject *>() != old);
        QPointer<QObject> leaving = old;
        QObject *rising = QQmlProperty::read(compact, "currentBlock").value<QObject *>();
        double lastRising = rising->property("opacity").toDouble();
        double lastLeaving = leaving->property("opacity").toDouble();
        int steps = 0, apart = 0;
        QElapsedTimer since;
        since.start();
        while (leaving && since.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!leaving) break;
            const double r = rising->property("opacity").toDouble();
            const double l = leaving->property("opacity").toDouble();
            if (r != lastRising || l != lastLeaving) {
                ++steps;
                if ((r != lastRising) != (l != lastLeaving)) ++apart;
            }
            lastRising = r;
            lastLeaving = l;
        }
        QVERIFY(!leaving);
        QCOMPARE(rising->property("opacity").toDouble(), 1.0);
        QVERIFY2(steps >= 3 && steps <= 280 / stepMs + 2, qPrintable(QStringLiteral("%1 steps of %2 ms").arg(steps).arg(stepMs)));
        QCOMPARE(apart, 0);
    }

    // A line whose text changes under a standing block (the same cue stays
    // active) is replaced by itself: it fades in from nothing while the
    // block stays.
    void compactLineReplacedWhenItsTextChanges() {
        QQuickItem *compact = make("CompactLyrics { width: 260; height: 120 }");
        QVERIFY(compact);
        QQmlProperty::write(compact, "content", QStringLiteral("[00:00.00]before\n[05:00.00]later\n"));
        QQuickItem *current = nullptr;
        QTRY_VERIFY((current = findIn(compact, QStringLiteral("compact-current-lyric"))));
        QTRY_COMPARE(QQmlProperty::read(compact, "currentBlock").value<QObject *>()->property("opacity").toDouble(), 1.0);
        QObject *block = QQmlProperty::read(compact, "currentBlock").value<QObject *>();
        QCOMPARE(current->opacity(), 1.0);

        QQmlProperty::write(compact, "content", QStringLiteral("[00:00.00]after\n[05:00.00]later\n"));
        QCOMPARE(current->opacity(), 0.0);
        QCOMPARE(QQmlProperty::read(compact, "currentBlock").value<QObject *>(), block);
        QTRY_COMPARE(current->opacity(), 1.0);
        QCOMPARE(QQmlProperty::read(current, "rise").toDouble(), 0.0);
        QCOMPARE(QQmlProperty::read(current, "cue").toMap().value(QStringLiteral("firstText")).toString(),
                 QStringLiteral("after"));
        QVERIFY(!findIn(compact, QStringLiteral("compact-lyrics-leaving")));
    }

    // While the song plays on, the lyric views tell a screen reader the
    // newly active cue: their accessible name follows the active lines.
    void lyricViewsAnnounceTheActiveCue_data() {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QString>("second");
        QTest::newRow("compact lines") << QByteArray("CompactLyrics { width: 300; height: 120 }") << "two";
        QTest::newRow("full list") << QByteArray("NowPlayingLyrics { width: 300; height: 300 }") << "two";
    }
    void lyricViewsAnnounceTheActiveCue() {
        QFETCH(QByteArray, view);
        QFETCH(QString, second);
        // One compact line: the name is the active cue alone.
        awaitTask(_scene->container().read(playerPreferencesProvider)->setInAppLyricsLineCount(1));
        auto lyrics = registerLyricRoutes(_scene->server(), 12);
        const QString content = QStringLiteral("[00:00.00]one\n[00:02.00]two\n[00:04.00]three\n[05:00.00]four\n");
        lyrics->contents.insert(DemoLibrary::trackId(3), content);
        QQuickItem *item = make(view);
        QVERIFY(item);
        QObject *speaker = item;
        if (view.startsWith("NowPlaying")) {
            QQmlProperty::write(item, "trackId", DemoLibrary::trackId(3));
            QQuickItem *body = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((body = findIn(item, QStringLiteral("now-playing-lyrics-body"))), 20000);
            speaker = body;
        } else {
            QQmlProperty::write(item, "content", content);
        }
        // What a screen reader reads from the view as the song plays on.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(speaker);
        QVERIFY(face);
        QTRY_COMPARE(face->text(QAccessible::Name), QStringLiteral("one"));
        play(3);
        QTRY_COMPARE_WITH_TIMEOUT(face->text(QAccessible::Name), second, 20000);
        QCOMPARE(QAccessible::queryAccessibleInterface(speaker)->role(), QAccessible::StaticText);
    }

    // The full list leaves room above its first line so that line can sit
    // in the middle, and a pull past the top overshoots and springs back.
    void fullLyricsStartInTheMiddleAndBounce() {
        auto lyrics = registerLyricRoutes(_scene->server(), 12);
        lyrics->contents.insert(DemoLibrary::trackId(4),
                                QStringLiteral("[00:00.00]first\n[04:00.00]second\n[04:30.00]third\n"));
        QQuickItem *view = make("NowPlayingLyrics { x: 100; y: 100; width: 400; height: 320 }");
        QVERIFY(view);
        QQmlProperty::write(view, "trackId", DemoLibrary::trackId(4));
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = findIn(view, QStringLiteral("now-playing-lyrics-body"))), 20000);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findIn(list, QStringLiteral("lyric-row-0"))));
        QTRY_VERIFY2(qAbs(row->mapToItem(list, QPointF(0, row->height() / 2)).y() - 160) < 3,
                     qPrintable(QString::number(row->mapToItem(list, QPointF(0, row->height() / 2)).y())));

        // A slow pull down from the middle of the list, held.
        const QPoint from = list->mapToScene(QPointF(200, 100)).toPoint();
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i) QTest::mouseMove(&_scene->window(), from + QPoint(0, i * 10), 20);
        QTRY_VERIFY(QQmlProperty::read(list, "verticalOvershoot").toDouble() < -10);
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, from + QPoint(0, 120), 20);
        QTRY_COMPARE(QQmlProperty::read(list, "verticalOvershoot").toDouble(), 0.0);
    }

    // Opened while the song is well under way, the full list brings the sung
    // line to the middle with a scroll, not a jump. A tap on a later line
    // ripples and seeks there; that line grows into the sung line's size
    // through the sizes between, and the list scrolls on to it.
    void fullListScrollsToTheSungLineAndGrowsIt() {
        auto lyrics = registerLyricRoutes(_scene->server(), 12);
        QString content;
        for (int i = 0; i < 10; ++i) content += QStringLiteral("[00:%1.00]line %2\n").arg(i * 5, 2, 10, QChar('0')).arg(i);
        lyrics->contents.insert(DemoLibrary::trackId(4), content);
        play(4);
        awaitTask(player()->seek(31s));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position >= 31s, 20000);
        QQuickItem *view = make("NowPlayingLyrics { x: 100; y: 100; width: 400; height: 320 }");
        QVERIFY(view);
        // Every offset the list takes, from the moment it is made.
        QList<double> offsets;
        QList<double> sizes;
        QPointer<QQuickItem> list;
        std::unique_ptr<PropertyWatch> offsetWatch, sizeWatch;
        const auto bodyWatch = std::make_unique<PropertyWatch>(view, "body", [&] {
            offsetWatch.reset();
            offsets.clear();
            list = QQmlProperty::read(view, "body").value<QQuickItem *>();
            if (!list) return;
            offsets << list->property("contentY").toDouble();
            offsetWatch = std::make_unique<PropertyWatch>(list, "contentY", [&] { offsets << list->property("contentY").toDouble(); });
        });
        QQmlProperty::write(view, "trackId", DemoLibrary::trackId(4));
        QTRY_VERIFY_WITH_TIMEOUT(list && list->objectName() == QLatin1String("now-playing-lyrics-body"), 20000);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findIn(list, QStringLiteral("lyric-row-6"))) && row->property("isActive").toBool());
        QTRY_VERIFY2(qAbs(row->mapToItem(list, QPointF(0, row->height() / 2)).y() - 160) < 3,
                     qPrintable(QString::number(row->mapToItem(list, QPointF(0, row->height() / 2)).y())));
        QSet<double> distinct(offsets.begin(), offsets.end());
        QVERIFY2(distinct.size() >= 4, qPrintable(QStringLiteral("%1 offsets on the way").arg(distinct.size())));

        // A tap on line 8 seeks to its time; it grows into the sung size.
        QQuickItem *target = findIn(list, QStringLiteral("lyric-row-8"));
        QVERIFY(target);
        QQuickItem *words = findIn(target, QStringLiteral("lyric-words-8"));
        QVERIFY(words);
        // The size as drawn: the text's own, scaled.
        const auto drawnSize = [words] {
            return double(QQmlProperty::read(words, "font").value<QFont>().pixelSize()) * words->scale();
        };
        const int from = QQmlProperty::read(words, "font").value<QFont>().pixelSize();
        sizeWatch = std::make_unique<PropertyWatch>(words, "scale", [&] { sizes << drawnSize(); });
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // Under the pointer the line is tinted; away from it, its surface
        // draws nothing.
        auto *surface = target->findChild<QQuickItem *>(QStringLiteral("lyric-surface-8"));
        QVERIFY(surface);
        QVERIFY(!surface->isVisible());
        QTest::mouseMove(&_scene->window(), at.toPoint());
        QTRY_VERIFY(surface->isVisible());
        QVERIFY(QQmlProperty::read(surface, "color").value<QColor>().alpha() > 0);
        // Held down, the line shows a ripple spreading from the finger; let
        // go, it fades.
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, at.toPoint());
        QQuickItem *ripple = nullptr;
        QTRY_VERIFY((ripple = findIn(target, QStringLiteral("lyric-ripple-8"))));
        QTRY_VERIFY(ripple->isVisible());
        QTRY_VERIFY(ripple->width() > target->width());
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, at.toPoint(), 20);
        QTRY_VERIFY(!ripple->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position >= 40s, 20000);
        QTRY_VERIFY(target->property("isActive").toBool());
        // The sung line is 4 above the others.
        const int to = from + 4;
        QTRY_COMPARE(QQmlProperty::read(words, "font").value<QFont>().pixelSize(), to);
        QTRY_COMPARE(drawnSize(), double(to));
        QVERIFY2(std::any_of(sizes.begin(), sizes.end(), [&](double size) { return size > from + 0.2 && size < to - 0.2; }),
                 qPrintable(QStringLiteral("%1 to %2 without a size between").arg(from).arg(to)));
        QTRY_VERIFY(qAbs(target->mapToItem(list, QPointF(0, target->height() / 2)).y() - 160) < 3);
    }

    // Lyrics without any time: the first line is the active one in the full
    // list (highlighted and announced as selected), the others are not.
    void untimedLyricsMarkTheFirstLine() {
        auto lyrics = registerLyricRoutes(_scene->server(), 12);
        lyrics->contents.insert(DemoLibrary::trackId(4), QStringLiteral("first\nsecond\nthird\n"));
        QQuickItem *view = make("NowPlayingLyrics { x: 100; y: 100; width: 400; height: 320 }");
        QVERIFY(view);
        QQmlProperty::write(view, "trackId", DemoLibrary::trackId(4));
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = findIn(view, QStringLiteral("now-playing-lyrics-body"))), 20000);
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = findIn(list, QStringLiteral("lyric-row-0"))));
        QQuickItem *second = findIn(list, QStringLiteral("lyric-row-1"));
        QVERIFY(second);
        QTRY_VERIFY(first->property("isActive").toBool());
        QVERIFY(!second->property("isActive").toBool());
        QVERIFY(findIn(first, QStringLiteral("lyric-words-0"))->property("active").toBool());
        QVERIFY(!findIn(second, QStringLiteral("lyric-words-1"))->property("active").toBool());
    }

    // A long translation under a sung line stops after two lines, cut with
    // an ellipsis.
    void longTranslationStopsAfterTwoLines() {
        auto lyrics = registerLyricRoutes(_scene->server(), 12);
        lyrics->contents.insert(
            DemoLibrary::trackId(4),
            QStringLiteral("[00:00.00]first\n[00:00.00]a translation that runs on and on about the road, the rain, "
                           "the night and the morning after them, far longer than two lines of a narrow list\n"
                           "[04:00.00]second\n"));
        QQuickItem *view = make("NowPlayingLyrics { x: 100; y: 100; width: 240; height: 320 }");
        QVERIFY(view);
        QQmlProperty::write(view, "trackId", DemoLibrary::trackId(4));
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = findIn(view, QStringLiteral("now-playing-lyrics-body"))), 20000);
        QQuickItem *translation = nullptr;
        QTRY_VERIFY((translation = findIn(list, QStringLiteral("lyric-translation-0"))));
        QTRY_VERIFY(translation->property("truncated").toBool());
        QCOMPARE(translation->property("lineCount").toInt(), 2);
    }

    // Long lines wrap inside the lyric list of an 800 x 600 window (the
    // lyrics page and the player's lyric card): every line's painted text
    // stays between the list's left and right edges.
    void longLinesStayInsideTheList_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("lyrics list") << "TimedLyricsList { anchors.fill: parent }";
        QTest::newRow("lyrics card") << "LyricsCard { anchors.fill: parent }";
    }
    void longLinesStayInsideTheList() {
        QFETCH(QString, view);
        auto lyrics = registerLyricRoutes(_scene->server(), 12);
        _scene->resize(800, 600);
        _scene->settle(200);
        const QString content = QStringLiteral(
            "[00:00.50]short\n"
            "[00:01.00]A very long line of the song that goes on and on about the road, the rain, the night and the "
            "morning that comes after all of them, far wider than any window\n"
            "[00:04.00]\u8fd9\u662f\u4e00\u53e5\u975e\u5e38\u975e\u5e38\u957f\u7684\u6b4c\u8bcd"
            "\u6ca1\u6709\u4efb\u4f55\u7a7a\u683c\u4e00\u76f4\u5ef6\u4f38\u5230\u7a97\u53e3\u7684"
            "\u8fb9\u7f18\u4e4b\u5916\u8fd8\u5728\u7ee7\u7eed\u5199\u4e0b\u53bb\u76f4\u5230\u5c4f"
            "\u5e55\u88c5\u4e0d\u4e0b\u4e3a\u6b62\u518d\u591a\u5199\u51e0\u4e2a\u5b57\u5427\n"
            "[00:08.00]end\n");
        lyrics->contents.insert(DemoLibrary::trackId(3), content);
        QQuickItem *holder = make("Item { width: 800; height: 600 }");
        QVERIFY(holder);
        QQuickItem *item = _scene->place(view.toUtf8(), holder);
        QVERIFY(item);
        QQuickItem *list = item->objectName() == QLatin1String("timed-lyrics-list") ? item : nullptr;
        if (!list) {
            // The card shows a track's lyrics as the server has them.
            QQmlProperty::write(item, "trackId", DemoLibrary::trackId(3));
            QTRY_VERIFY_WITH_TIMEOUT((list = findIn(item, QStringLiteral("now-playing-lyrics-body"))), 20000);
        } else {
            QQmlProperty::write(list, "content", content);
        }
        _scene->settle(300);
        const double left = list->mapToScene(QPointF(0, 0)).x();
        const double right = list->mapToScene(QPointF(list->width(), 0)).x();
        int checked = 0;
        for (int row = 0; row < 4; ++row) {
            QQuickItem *words = findIn(list, QStringLiteral("lyric-words-%1").arg(row));
            if (!words) continue;
            ++checked;
            const double painted = QQmlProperty::read(words, "implicitWidth").toDouble();
            QVERIFY2(painted <= words->width() + 1,
                     qPrintable(QStringLiteral("row %1: %2 wide in %3").arg(row).arg(painted).arg(words->width())));
            const double from = words->mapToScene(QPointF(0, 0)).x();
            const double to = words->mapToScene(QPointF(words->width(), 0)).x();
            QVERIFY2(from >= left - 0.5 && to <= right + 0.5,
                     qPrintable(QStringLiteral("row %1 spans %2..%3 in %4..%5").arg(row).arg(from).arg(to).arg(left).arg(right)));
        }
        QVERIFY(checked >= 3);
        // The long lines take more than one row of text.
        QQuickItem *longLine = findIn(list, QStringLiteral("lyric-words-1"));
        QQuickItem *shortLine = findIn(list, QStringLiteral("lyric-words-0"));
        QVERIFY(longLine && shortLine);
        const double pixels = QQmlProperty::read(longLine, "font").value<QFont>().pixelSize();
        QVERIFY2(longLine->height() >= 2 * pixels, qPrintable(QStringLiteral("%1 high at %2 px").arg(longLine->height()).arg(pixels)));
        QVERIFY(shortLine->height() < 2 * QQmlProperty::read(shortLine, "font").value<QFont>().pixelSize());
        save(QStringLiteral("lyrics_long_lines_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    }

    // A row far beyond the built part of a long list is reached by the
    // bounded search, then sits at the centre.
    void lyricListFindsAnUnbuiltRow() {
        QString content;
        for (int i = 0; i < 400; ++i)
            content += QStringLiteral("[%1:%2.00]line number %3\n").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')).arg(i);
        QQuickItem *list = make("TimedLyricsList { width: 400; height: 300 }");
        QVERIFY(list);
        QQmlProperty::write(list, "content", content);
        _scene->settle(200);
        QCOMPARE(QQmlProperty::read(list, "count").toInt(), 400);
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 350));
        QVERIFY(!row);
        QVariant reached;
        QMetaObject::invokeMethod(list, "centerOn", Q_RETURN_ARG(QVariant, reached), Q_ARG(QVariant, 350), Q_ARG(QVariant, false));
        QVERIFY(reached.toBool());
        const int jumps = QQmlProperty::read(list, "lastCenteringJumps").toInt();
        QVERIFY2(jumps >= 1 && jumps <= 16, qPrintable(QString::number(jumps)));
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 350));
        QVERIFY(row);
        const double centre = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
        QVERIFY2(qAbs(centre - 150) < 2, qPrintable(QString::number(centre)));
        // Back up to an early row: found again, and centred as far as the list allows.
        QMetaObject::invokeMethod(list, "centerOn", Q_RETURN_ARG(QVariant, reached), Q_ARG(QVariant, 20), Q_ARG(QVariant, false));
        QVERIFY(reached.toBool());
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 20));
        QVERIFY(row);
        QVERIFY(qAbs(row->mapToItem(list, QPointF(0, row->height() / 2)).y() - 150) < 2);
    }
};

MORAVINE_TEST_MAIN(PlayerSidePanelsTest)
#include "tst_player_side_panels.moc"

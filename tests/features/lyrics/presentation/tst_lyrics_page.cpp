// The lyrics page in the signed-in shell, rendered offscreen, with the fake
// server's lyrics and lyric gateway and a player on a scripted engine whose
// position the test moves: the timed list centres the active row and fills
// its words as the position advances, ticks only while the active line
// plays, keeps a user scroll until the next row, and seeks on a tap with the
// offset applied; the offset sheet steps by half a second; the online
// search applies lyrics and the page reloads them; the empty and untimed
// states; the lyrics card; and the screen wake lock against a stand-in
// ScreenSaver service on the private session bus. Screenshots go to the
// artefacts folder.

#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/lyrics/presentation/lyrics_page_model.h"
#include "features/lyrics/presentation/remote_lyrics_sheet_model.h"
#include "features/lyrics/presentation/word_by_word_lyrics_text.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "core/network/http_client_provider.h"
#include "l10n/app_localizations.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/router_scene.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFont>
#include <QQmlComponent>
#include <QPointer>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

const QString kTimed = DemoLibrary::trackId(0);
const QString kNone = DemoLibrary::trackId(8);
const QString kUntimed = DemoLibrary::trackId(7);

// Forty lines, one every two seconds from 0.5 s.
QString fortyLines() {
    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        const int ms = 500 + i * 2000;
        lines << QStringLiteral("[%1:%2.%3]Line number %4 of the song")
                     .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                     .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                     .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'))
                     .arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

// The desktop's screen saver, as the page reaches it over the session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    uint nextCookie = 41;
    QSet<uint> held;

public slots:
    uint Inhibit(const QString &application, const QString &reason) {
        Q_UNUSED(reason);
        calls << QStringLiteral("Inhibit:") + application;
        held.insert(++nextCookie);
        return nextCookie;
    }
    void UnInhibit(uint cookie) {
        calls << QStringLiteral("UnInhibit:%1").arg(cookie);
        held.remove(cookie);
    }
};

QQuickItem *findIn(QQuickItem *item, const QString &name, bool visibleOnly) {
    if (!item) return nullptr;
    if (item->objectName() == name && (!visibleOnly || RouterScene::effectivelyVisible(item))) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findIn(child, name, visibleOnly)) return found;
    return nullptr;
}

QString textOf(QObject *item) { return item ? QQmlProperty::read(item, "text").toString() : QString(); }

}  // namespace

class TstLyricsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<FakeLyricsBackend> _lyrics;
    std::shared_ptr<FakeRemoteLyricsBackend> _remote;
    std::shared_ptr<ScriptedAudioBackend> _engine;
    std::shared_ptr<PlayerController> _player;

    ProviderContainer &container() { return _scene->container(); }
    // Anywhere in the window, popups included.
    QQuickItem *shown(const QString &name) { return findIn(_scene->window().contentItem(), name, true); }
    QQuickItem *anywhere(const QString &name) { return findIn(_scene->window().contentItem(), name, false); }

    bool click(QQuickItem *item) {
        if (!item) return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centre.toPoint());
        _scene->settle(150);
        return true;
    }

    void save(const QString &name) { QVERIFY(_scene->grab().save(artifactsDir() + QLatin1Char('/') + name)); }

    void play(const QString &trackId) {
        awaitTask(_player->playNow(Track(trackId, QStringLiteral("Song ") + trackId)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), trackId, 20000);
        Q_EMIT _engine->durationChanged(200000ms);
        Q_EMIT _engine->playingChanged(false);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::paused);
    }

    void moveTo(std::chrono::milliseconds position) {
        Q_EMIT _engine->positionChanged(position);
        QTRY_COMPARE(_player->state().position, position);
    }

    void openPage(const QString &location) {
        _scene->router().push(location);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyrics-page")), 20000);
    }

    LyricsPageModel *pageModel() {
        return qobject_cast<LyricsPageModel *>(QQmlProperty::read(shown(QStringLiteral("lyrics-page")), "model").value<QObject *>());
    }

    // The vertical centre of a row against the list's visible centre.
    double offCentre(QQuickItem *list, QQuickItem *row) {
        const double rowCentre = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
        return rowCentre - list->height() / 2;
    }

    // The timed track at 30.6 s (row 15), paused, with the page open on it:
    // rows 15 and 16 built, row 15 centred. The list, or null.
    QQuickItem *openCentredOnRow15() {
        play(kTimed);
        moveTo(30600ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        if (!QTest::qWaitFor([this] { return shown(QStringLiteral("lyric-row-15")) && shown(QStringLiteral("lyric-row-16")); }, 20000))
            return nullptr;
        QQuickItem *list = shown(QStringLiteral("timed-lyrics-list"));
        if (!list || !QTest::qWaitFor([&] { return std::abs(offCentre(list, shown(QStringLiteral("lyric-row-15")))) < 2; }, 10000))
            return nullptr;
        return list;
    }

    bool *_changed = nullptr;

public slots:
    void markChanged() {
        if (_changed) *_changed = true;
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void init() {
        // The label table needs no scene.
        if (QTest::currentTestFunction() == QLatin1String("offsetLabels")) return;
        _scene = std::make_unique<RouterScene>();
        registerDemoLibraryRoutes(_scene->server(), 20);
        _lyrics = registerLyricRoutes(_scene->server(), 20);
        _lyrics->contents.insert(kTimed, fortyLines());
        _remote = registerRemoteLyricRoutes(_scene->server(), _lyrics);
        container().overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
            return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
        });
        PlayerControllerDependencies deps;
        const QString base = _scene->server().baseUrl().toString();
        deps.readServerBaseUrl = [base]() { return base; };
        _engine = std::make_shared<ScriptedAudioBackend>();
        _player = std::make_shared<PlayerController>(_engine, std::move(deps));
        container().overrideWithValue(playerControllerProvider, _player);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(_scene->show(1000, 720));
    }

    void cleanup() {
        if (!_scene) return;
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle(100);
        if (_player) _player->dispose();
        _player.reset();
        _scene.reset();
    }

    void offsetLabels_data() {
        QTest::addColumn<int>("offsetMs");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("zero") << 0 << "0.0 s · in sync" << "0.0 秒 · 同步";
        QTest::newRow("-500") << -500 << "-0.5 s · lyrics delayed" << "-0.5 秒 · 歌词延后";
        QTest::newRow("+1500") << 1500 << "+1.5 s · lyrics earlier" << "+1.5 秒 · 歌词提前";
        QTest::newRow("+40") << 40 << "+0.0 s · lyrics earlier" << "+0.0 秒 · 歌词提前";
    }
    void offsetLabels() {
        QFETCH(int, offsetMs);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QCOMPARE(LyricsPageModel::offsetLabelFor(std::chrono::milliseconds(offsetMs)), english);
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QCOMPARE(LyricsPageModel::offsetLabelFor(std::chrono::milliseconds(offsetMs)), chinese);
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The active row is centred (at once on opening, animated afterwards),
    // its words fill as the position advances, only it ticks and only while
    // playing, a user scroll stays until the next row, and a tap seeks with
    // the offset.
    void timedListFollowsThePlayer() {
        play(kTimed);
        moveTo(0ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("timed-lyrics-list")), 20000);
        QQuickItem *list = shown(QStringLiteral("timed-lyrics-list"));
        QTRY_VERIFY(shown(QStringLiteral("lyric-row-0")));
        // The first row comes as near the centre as the space above it lets
        // it (a third of the window's height): the list stands at its top.
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QVERIFY(offCentre(list, shown(QStringLiteral("lyric-row-0"))) < 0);
        save(QStringLiteral("lyrics_page_open.png"));

        // Far ahead: row 15 (30.5 s) is built and centred.
        moveTo(30600ms);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyric-row-15")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(offCentre(list, shown(QStringLiteral("lyric-row-15")))) < 2, 10000);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        QVERIFY(words);
        QCOMPARE(QQmlProperty::read(words, "active").toBool(), true);
        QCOMPARE(QQmlProperty::read(words, "effect").toString(), QStringLiteral("fade"));
        // Paused: no ticker anywhere, the effect drawn at the position.
        QCOMPARE(QQmlProperty::read(words, "ticking").toBool(), false);
        QCOMPARE(QQmlProperty::read(words, "displayedPositionMs").toDouble(), 30600.0);
        const double early = QQmlProperty::read(words, "sungFraction").toDouble();
        moveTo(31800ms);
        const double later = QQmlProperty::read(words, "sungFraction").toDouble();
        QVERIFY2(later > early, qPrintable(QStringLiteral("%1 -> %2").arg(early).arg(later)));
        QCOMPARE(QQmlProperty::read(shown(QStringLiteral("lyric-words-14")), "effect").toString(), QStringLiteral("plain"));
        save(QStringLiteral("lyrics_page_row15_filled.png"));

        // Playing: only the active line ticks; pausing stops it.
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        QCOMPARE(QQmlProperty::read(shown(QStringLiteral("lyric-words-14")), "ticking").toBool(), false);
        QCOMPARE(QQmlProperty::read(shown(QStringLiteral("lyric-words-16")), "ticking").toBool(), false);
        QTRY_VERIFY(QQmlProperty::read(words, "displayedPositionMs").toDouble() > 31800.0);
        Q_EMIT _engine->playingChanged(false);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), false);

        // A user scroll stays while the active row stays; the next row brings it back.
        const double centred = list->property("contentY").toDouble();
        list->setProperty("contentY", centred - 300);
        moveTo(32000ms);
        _scene->settle(400);
        QCOMPARE(list->property("contentY").toDouble(), centred - 300);
        moveTo(32600ms);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyric-row-16")) &&
                                     std::abs(offCentre(list, shown(QStringLiteral("lyric-row-16")))) < 2, 10000);

        // Offset +1.0 s through the sheet, then a tap on row 20 (40.5 s)
        // seeks to 39.5 s.
        QVERIFY(click(shown(QStringLiteral("open-lyrics-offset-controls"))));
        QTRY_VERIFY(shown(QStringLiteral("lyrics-offset-controls")));
        QTRY_COMPARE(textOf(shown(QStringLiteral("lyrics-offset-value"))), QStringLiteral("0.0 s · in sync"));
        QVERIFY(click(shown(QStringLiteral("increase-lyrics-offset"))));
        QVERIFY(click(shown(QStringLiteral("increase-lyrics-offset"))));
        QVERIFY(click(shown(QStringLiteral("increase-lyrics-offset"))));
        QVERIFY(click(shown(QStringLiteral("decrease-lyrics-offset"))));
        QTRY_COMPARE(textOf(shown(QStringLiteral("lyrics-offset-value"))), QStringLiteral("+1.0 s · lyrics earlier"));
        save(QStringLiteral("lyrics_offset_sheet.png"));
        auto offset = container().read(lyricsOffsetProvider(kTimed));
        QCOMPARE(offset->offset(), std::optional(1000ms));
        QVERIFY(click(shown(QStringLiteral("close-lyrics-offset-controls"))));
        QTRY_VERIFY(!shown(QStringLiteral("lyrics-offset-controls")));
        // The offset moves the active row: 32.6 s + 1 s is row 16 still; 33.6 s + 1 s is row 17.
        moveTo(33600ms);
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(shown(QStringLiteral("lyric-words-17")), "active").toBool(), 10000);

        QQuickItem *target = nullptr;
        list->setProperty("contentY", list->property("contentY").toDouble() + 150);
        QTRY_VERIFY((target = shown(QStringLiteral("lyric-row-19"))));
        QVERIFY(click(target));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().position, 37500ms, 10000);
        QVERIFY(_engine->commands.contains(QStringLiteral("seek:37500")));
    }

    // A report while the effect moves is drawn at once, in the frame that
    // moves the progress bar too, and the frames after it go on from the
    // report with the time since it, never back to an older report's clock.
    void reportWhileMovingIsDrawnAtOnce() {
        play(kTimed);
        moveTo(30600ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyric-words-15")), 20000);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        for (int round = 0; round < 3; ++round) {
            QTest::qWait(130);
            const double shownBefore = QQmlProperty::read(words, "displayedPositionMs").toDouble();
            // Behind the picture, as a late report is: the effect steps back to it.
            const auto report = std::chrono::milliseconds(qint64(shownBefore) - 60);
            Q_EMIT _engine->positionChanged(report);
            QCOMPARE(_player->state().position, report);
            QCOMPARE(QQmlProperty::read(words, "displayedPositionMs").toDouble(), double(report.count()));
            QElapsedTimer since;
            since.start();
            QTest::qWait(100);
            const double after = QQmlProperty::read(words, "displayedPositionMs").toDouble();
            QVERIFY2(after > double(report.count()) && after <= double(report.count()) + double(since.elapsed()) + 1,
                     qPrintable(QStringLiteral("%1 ms %2 ms after a report of %3 ms").arg(after).arg(since.elapsed()).arg(report.count())));
        }
    }

    // The word effect moves at every frame the window draws: consecutive
    // frames show the fill further on, and they come at the window's frame
    // rate, not at the pace of a slower clock of the line's own.
    void wordEffectMovesAtEveryFrame_data() {
        QTest::addColumn<QString>("effect");
        QTest::newRow("fade") << QStringLiteral("fade");
        QTest::newRow("fill") << QStringLiteral("fill");
    }
    void wordEffectMovesAtEveryFrame() {
        QFETCH(QString, effect);
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setWordByWordRenderMode(effect == QLatin1String("fill")
                                                           ? WordByWordRenderMode::leftToRightFill
                                                           : WordByWordRenderMode::colorFade));
        const auto restore = qScopeGuard([preferences] {
            awaitTask(preferences->setWordByWordRenderMode(WordByWordRenderMode::colorFade));
        });
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        QTRY_COMPARE(QQmlProperty::read(words, "effect").toString(), effect);
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        _scene->settle(300);

        QList<double> shownAt, frameMs;
        QElapsedTimer clock;
        clock.start();
        const QMetaObject::Connection recording = connect(&_scene->window(), &QQuickWindow::frameSwapped, this, [&] {
            shownAt << QQmlProperty::read(words, "displayedPositionMs").toDouble();
            frameMs << double(clock.nsecsElapsed()) / 1e6;
        });
        QTest::qWait(500);
        disconnect(recording);
        QVERIFY2(shownAt.size() >= 12, qPrintable(QStringLiteral("%1 frames in 500 ms").arg(shownAt.size())));
        QList<double> gaps;
        for (qsizetype i = 1; i < shownAt.size(); ++i) {
            QVERIFY2(shownAt[i] > shownAt[i - 1],
                     qPrintable(QStringLiteral("frame %1 at %2 ms, the one before at %3 ms").arg(i).arg(shownAt[i]).arg(shownAt[i - 1])));
            gaps << frameMs[i] - frameMs[i - 1];
        }
        std::sort(gaps.begin(), gaps.end());
        QVERIFY2(gaps[gaps.size() / 2] < 30, qPrintable(QStringLiteral("median frame gap %1 ms").arg(gaps[gaps.size() / 2])));
    }

    // No frame is asked for while the line cannot move: paused, past the
    // line's end while playing, or the line not visible; the window then
    // draws nothing at all while it rests.
    void noFramesWhileTheWordCannotMove_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("paused") << QStringLiteral("paused");
        QTest::newRow("past the end") << QStringLiteral("past the end");
        QTest::newRow("line not visible") << QStringLiteral("line not visible");
    }
    void noFramesWhileTheWordCannotMove() {
        QFETCH(QString, state);
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        if (state == QLatin1String("paused")) {
            Q_EMIT _engine->playingChanged(false);
            QTRY_COMPARE(_player->state().status, PlaybackStatus::paused);
        } else if (state == QLatin1String("past the end")) {
            // Row 15 ends where row 16 starts, at 32.5 s; the report comes
            // just before it and the effect runs on to the end and stops.
            const double lineEnd = QQmlProperty::read(words, "lineEndMs").toDouble();
            QVERIFY(lineEnd > 30600);
            Q_EMIT _engine->positionChanged(std::chrono::milliseconds(qint64(lineEnd) - 30));
            QTRY_COMPARE(QQmlProperty::read(words, "displayedPositionMs").toDouble(), lineEnd);
            QCOMPARE(QQmlProperty::read(words, "active").toBool(), true);
        } else {
            words->setVisible(false);
        }
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), false);
        _scene->settle(400);
        int frames = 0;
        const QMetaObject::Connection counting =
            connect(&_scene->window(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        QTest::qWait(400);
        disconnect(counting);
        QCOMPARE(frames, 0);
        if (state == QLatin1String("line not visible")) {
            words->setVisible(true);
            QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        }
    }

    // The list opened and resting (paused, centred): no frame is drawn, and
    // only the rows in view are built. A current item of the list's own
    // would keep its row built far from the view and ease an empty
    // highlight to its size for seconds, each step a frame with nothing new
    // on screen.
    void aRestingListDrawsNoFrames() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QCOMPARE(anywhere(QStringLiteral("lyric-row-0")), nullptr);
        QCOMPARE(list->property("currentItem").value<QQuickItem *>(), nullptr);
        // Also after the rows change size (the window made wider): once the
        // rows are laid out again nothing moves.
        for (const int width : {1000, 1400}) {
            _scene->resize(width, 720);
            _scene->settle(200);
            int frames = 0;
            const QMetaObject::Connection counting =
                connect(&_scene->window(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
            QTest::qWait(600);
            disconnect(counting);
            QVERIFY2(frames == 0, qPrintable(QStringLiteral("%1 frames at width %2").arg(frames).arg(width)));
        }
    }

    // The pointer resting on the list while it scrolls to the next row: the
    // tint moves from the row that leaves the pointer to the one that comes
    // under it in the frames of the scroll itself. A frame swapped with
    // nothing changed since the one before (the list, its rows' looks, the
    // tints) put nothing new on screen.
    void theTintFollowsTheRowsUnderARestingPointer() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *row15 = shown(QStringLiteral("lyric-row-15"));
        const QPointF centre = row15->mapToScene(QPointF(row15->width() / 2, row15->height() / 2));
        QTest::mouseMove(&_scene->window(), centre.toPoint());
        QTRY_VERIFY(shown(QStringLiteral("lyric-surface-15")));
        _scene->settle(200);

        bool changed = true;
        int frames = 0, empty = 0;
        const auto mark = [&changed] { changed = true; };
        QList<QMetaObject::Connection> watching;
        const auto stopWatching = qScopeGuard([&] {
            for (const QMetaObject::Connection &connection : watching) disconnect(connection);
            _changed = nullptr;
        });
        _changed = &changed;
        QQuickItem *rows = list->property("contentItem").value<QQuickItem *>();
        QVERIFY(rows);
        watching << QObject::connect(rows, &QQuickItem::childrenChanged, this, mark);
        for (const char *property : {"contentY", "_emphasisStep", "_rowActiveIndex"}) {
            const QMetaProperty meta = list->metaObject()->property(list->metaObject()->indexOfProperty(property));
            QVERIFY2(meta.hasNotifySignal(), property);
            watching << QObject::connect(list, meta.notifySignal(), this,
                                         metaObject()->method(metaObject()->indexOfSlot("markChanged()")));
        }
        for (int i = 13; i <= 18; ++i) {
            QQuickItem *row = anywhere(QStringLiteral("lyric-row-%1").arg(i));
            if (row) {
                watching << QObject::connect(row, &QQuickItem::yChanged, this, mark);
                watching << QObject::connect(row, &QQuickItem::heightChanged, this, mark);
            }
            QQuickItem *surface = anywhere(QStringLiteral("lyric-surface-%1").arg(i));
            if (!surface) continue;
            watching << connect(surface, SIGNAL(colorChanged()), this, SLOT(markChanged()));
            QVERIFY(watching.last());
            watching << QObject::connect(surface, &QQuickItem::visibleChanged, this, mark);
        }
        QStringList log;
        QElapsedTimer clock;
        clock.start();
        watching << QObject::connect(&_scene->window(), &QQuickWindow::frameSwapped, this, [&] {
            ++frames;
            if (!changed) ++empty;
            log << QStringLiteral("%1%2").arg(changed ? "" : "EMPTY@").arg(clock.elapsed());
            changed = false;
        });
        moveTo(32600ms);
        QTRY_VERIFY(shown(QStringLiteral("lyric-surface-16")));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(offCentre(list, shown(QStringLiteral("lyric-row-16")))) < 2, 5000);
        // (No settle: it asks for frames of its own.)
        QTest::qWait(300);
        QVERIFY(!shown(QStringLiteral("lyric-surface-15")));
        QVERIFY2(frames > 0, "no frame drawn");
        QVERIFY2(empty == 0, qPrintable(QStringLiteral("%1 of %2 frames drew nothing new (frames at ms: %3)")
                                            .arg(empty).arg(frames).arg(log.join(QLatin1Char(' ')))));
    }

    // The page at the desktop's sizes in both themes: the sung row centred
    // and whole inside the list, the rows above and below it built. The
    // pictures go to the artefacts folder.
    void pageAtEachSizeAndTheme_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("dark");
        QTest::newRow("1400x900 light") << 1400 << 900 << false;
        QTest::newRow("1400x900 dark") << 1400 << 900 << true;
        QTest::newRow("800x600 light") << 800 << 600 << false;
        QTest::newRow("800x600 dark") << 800 << 600 << true;
    }
    void pageAtEachSizeAndTheme() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, dark);
        awaitTask(container().read(playerPreferencesProvider)->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        _scene->resize(width, height);
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *row = shown(QStringLiteral("lyric-row-15"));
        const QRectF inList = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        QVERIFY2(inList.top() >= 0 && inList.bottom() <= list->height(), qPrintable(QStringLiteral("%1..%2 of %3")
                                                                                        .arg(inList.top()).arg(inList.bottom()).arg(list->height())));
        QVERIFY(shown(QStringLiteral("lyric-row-14")) && shown(QStringLiteral("lyric-row-16")));
        save(QStringLiteral("lyrics_page_%1x%2_%3.png").arg(width).arg(height).arg(dark ? "dark" : "light"));
    }

    // A track without lyrics playing, the lyrics page over the player page:
    // the hidden page's slider and times stand still at each position
    // report (each change would make the window draw a frame that puts
    // nothing on screen), and show the position again once it is back.
    void theHiddenPlayerPageStandsStill() {
        // The desktop layout: rail, stage, controls and queue column.
        _scene->window().resize(1400, 900);
        play(kNone);
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        moveTo(1000ms);
        _scene->router().go(QStringLiteral("/player"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("player-progress-slider")), 20000);
        QTRY_COMPARE(textOf(shown(QStringLiteral("player-position"))), QStringLiteral("0:01"));
        openPage(QStringLiteral("/player/lyrics/") + kNone);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyrics-empty")), 20000);
        QTRY_VERIFY(!shown(QStringLiteral("player-page")));
        _scene->settle(300);
        // The player page beneath, hidden (and out of the window: found
        // among the navigator's objects).
        QQuickItem *page = _scene->root()->findChild<QQuickItem *>(QStringLiteral("player-page"));
        QVERIFY(page);
        QCOMPARE(page->window(), nullptr);
        const QPointer<QQuickItem> played = findIn(page, QStringLiteral("player-progress-played"), false);
        const QPointer<QQuickItem> time = findIn(page, QStringLiteral("player-position"), false);
        QVERIFY(played && time);
        QVERIFY(!played->isVisible());
        const double widthBefore = played->width();
        // Twelve reports a quarter of a second apart: the played part would
        // grow by whole pixels and the time by three seconds.
        int changes = 0;
        const auto count = [&changes] { ++changes; };
        connect(played.data(), &QQuickItem::widthChanged, this, count);
        for (int i = 1; i <= 12; ++i) {
            moveTo(std::chrono::milliseconds(1000 + i * 250));
            QTest::qWait(30);
        }
        _scene->settle(200);
        QVERIFY(played && time);
        QCOMPARE(changes, 0);
        QCOMPARE(played->width(), widthBefore);
        QCOMPARE(textOf(time), QStringLiteral("0:01"));
        QVERIFY(_scene->router().pop());
        QTRY_VERIFY(shown(QStringLiteral("player-page")));
        QTRY_COMPARE(textOf(shown(QStringLiteral("player-position"))), QStringLiteral("0:04"));
        QTRY_VERIFY(shown(QStringLiteral("player-progress-played"))->width() > widthBefore);
    }

    // While the list scrolls to the next row, the row's word effect steps
    // with the list's steps, not on a clock of its own a few milliseconds
    // from them (each would be a frame of the window).
    void wordStepsRideOnTheListsSteps() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *next = shown(QStringLiteral("lyric-words-16"));
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);

        moveTo(32600ms);
        QTRY_COMPARE(QQmlProperty::read(next, "ticking").toBool(), true);
        // Sampled at every turn of the event loop until the list rests.
        double lastY = list->property("contentY").toDouble();
        double lastShown = QQmlProperty::read(next, "displayedPositionMs").toDouble();
        int listSteps = 0, wordSteps = 0, wordStepsAlone = 0;
        QElapsedTimer still;
        still.start();
        while (still.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const double y = list->property("contentY").toDouble();
            const double shownNow = QQmlProperty::read(next, "displayedPositionMs").toDouble();
            const bool listMoved = y != lastY;
            if (listMoved) {
                ++listSteps;
                still.restart();
            }
            if (shownNow != lastShown) {
                ++wordSteps;
                if (!listMoved && listSteps > 0 && still.elapsed() < 30) ++wordStepsAlone;
            }
            lastY = y;
            lastShown = shownNow;
        }
        QVERIFY2(listSteps >= 4, qPrintable(QString::number(listSteps)));
        QVERIFY2(wordSteps >= listSteps - 1, qPrintable(QStringLiteral("%1 word steps, %2 list steps").arg(wordSteps).arg(listSteps)));
        QCOMPARE(wordStepsAlone, 0);
    }

    // While the window cannot be seen nothing that only draws runs: the
    // active line's ticker stops (its fill moves on with the clock all the
    // same and stands where the clock says once shown again), the list
    // jumps to the next active row and the row takes its active size at
    // once instead of animating.
    void unseenListDrawsNothingBetweenReports() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        const int activeSize = QQmlProperty::read(words, "font").value<QFont>().pixelSize();
        QVERIFY(activeSize > QQmlProperty::read(shown(QStringLiteral("lyric-words-16")), "font").value<QFont>().pixelSize());
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        QElapsedTimer sinceReport;
        sinceReport.start();

        _scene->window().hide();
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), false);
        const double hidden = QQmlProperty::read(words, "displayedPositionMs").toDouble();
        QTest::qWait(600);
        QCOMPARE(QQmlProperty::read(words, "displayedPositionMs").toDouble(), hidden);

        _scene->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&_scene->window()));
        QCOMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        // Where the clock stands, not where the last report was.
        const double resumed = QQmlProperty::read(words, "displayedPositionMs").toDouble();
        QVERIFY2(resumed >= 30600.0 + double(sinceReport.elapsed()) - 150.0 && resumed <= 32500.0,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(resumed).arg(sinceReport.elapsed())));

        // Unseen, the next row is centred and sized at once.
        _scene->window().hide();
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), false);
        QQuickItem *next = shown(QStringLiteral("lyric-row-16"));
        QQuickItem *nextWords = shown(QStringLiteral("lyric-words-16"));
        QVERIFY(next && nextWords);
        moveTo(32600ms);
        QTRY_COMPARE(QQmlProperty::read(nextWords, "active").toBool(), true);
        QVERIFY2(std::abs(offCentre(list, next)) < 2, qPrintable(QString::number(offCentre(list, next))));
        QCOMPARE(QQmlProperty::read(nextWords, "font").value<QFont>().pixelSize(), activeSize);
        QCOMPARE(QQmlProperty::read(nextWords, "ticking").toBool(), false);
        _scene->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&_scene->window()));
        QTRY_COMPARE(QQmlProperty::read(nextWords, "ticking").toBool(), true);
    }

    // A change of the active row: the sung line of the new row is laid out
    // and drawn at the active size from the first frame on, the row before
    // at the other size, and the new row comes to the centre.
    void lineChangeTakesTheActiveSizeAtOnce() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        const auto size = [this](const char *name) {
            return QQmlProperty::read(shown(QString::fromLatin1(name)), "font").value<QFont>().pixelSize();
        };
        const int active = size("lyric-words-15");
        const int other = size("lyric-words-16");
        QVERIFY(active > other + 1);

        // The size as drawn: the text's own, scaled with it and its column.
        const auto drawn = [&](const char *name) {
            QQuickItem *words = shown(QString::fromLatin1(name));
            return double(size(name)) * words->scale() * words->parentItem()->scale();
        };
        moveTo(32600ms);
        QList<double> sizes;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 500) {
            sizes << drawn("lyric-words-16");
            QTest::qWait(5);
        }
        QStringList seen;
        for (double s : sizes) seen << QString::number(s, 'f', 2);
        QVERIFY2(std::all_of(sizes.cbegin(), sizes.cend(), [&](double s) { return s == double(active); }),
                 qPrintable(seen.join(QLatin1Char(' '))));
        QCOMPARE(size("lyric-words-16"), active);
        QCOMPARE(size("lyric-words-15"), other);
        QCOMPARE(drawn("lyric-words-15"), double(other));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(offCentre(list, shown(QStringLiteral("lyric-row-16")))) < 2, 5000);
    }

    // Paused halfway through a line, the colour fade and the fill draw the
    // sung characters in the word colour where their text lies, at the start
    // of the line, and the characters still to come in other colours after
    // them; the lines around it draw their text too. What a step of the
    // effect repaints is the word under way, not the whole line.
    void wordEffectDrawsTheSungTextWhereItLies_data() {
        QTest::addColumn<QString>("effect");
        QTest::newRow("fade") << QStringLiteral("fade");
        QTest::newRow("fill") << QStringLiteral("fill");
    }

    void wordEffectDrawsTheSungTextWhereItLies() {
        QFETCH(QString, effect);
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setWordByWordRenderMode(effect == QLatin1String("fill")
                                                           ? WordByWordRenderMode::leftToRightFill
                                                           : WordByWordRenderMode::colorFade));
        const auto restore = qScopeGuard([preferences] {
            awaitTask(preferences->setWordByWordRenderMode(WordByWordRenderMode::colorFade));
        });
        play(kTimed);
        moveTo(0ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyric-row-0")), 20000);
        moveTo(30600ms);
        QQuickItem *words = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((words = shown(QStringLiteral("lyric-words-15"))) &&
                                     QQmlProperty::read(words, "effect").toString() == effect,
                                 10000);
        // Somewhere inside the line's words (synthesised from its text), in
        // the middle of one.
        const auto sungPart = [words]() -> QQuickItem * {
            for (QQuickItem *child : words->childItems())
                if (child->isVisible()) return child;
            return nullptr;
        };
        double fraction = 0;
        for (int ms = 30600; ms < 32500 && (fraction < 0.35 || fraction > 0.65 || !sungPart()); ms += 37) {
            moveTo(std::chrono::milliseconds(ms));
            fraction = QQmlProperty::read(words, "sungFraction").toDouble();
        }
        QVERIFY2(fraction >= 0.35 && fraction <= 0.65, qPrintable(QString::number(fraction)));
        QVERIFY(sungPart());
        QQuickItem *list = shown(QStringLiteral("timed-lyrics-list"));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(offCentre(list, shown(QStringLiteral("lyric-row-15")))) < 2, 10000);
        _scene->settle(400);

        const QImage image = _scene->grab();
        const qreal ratio = image.devicePixelRatio();
        const auto rectOf = [ratio](QQuickItem *item) {
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)),
                         QPoint(int(r.right() * ratio) - 1, int(r.bottom() * ratio) - 1));
        };
        const QColor word = QQmlProperty::read(words, "preferences").value<LyricsDisplayPreferences *>()->wordColor();
        const auto near = [](QRgb p, const QColor &c) {
            return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue()) < 60;
        };
        // Ink: pixels that differ from the row's own background at its left edge.
        const auto inkColumns = [&](QRect r, auto &&wanted) {
            int first = -1, last = -1, count = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (wanted(image.pixel(x, y), image.pixel(r.left(), y))) {
                        if (first < 0 || x < first) first = x;
                        last = std::max(last, x);
                        ++count;
                    }
            return std::tuple(first, last, count);
        };
        const QRect line = rectOf(words).intersected(image.rect());
        QVERIFY(!line.isEmpty());
        const auto [sungFirst, sungLast, sung] =
            inkColumns(line, [&](QRgb p, QRgb) { return near(p, word); });
        const auto [inkFirst, inkLast, ink] = inkColumns(line, [&](QRgb p, QRgb background) {
            return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                       std::abs(qBlue(p) - qBlue(background)) > 60;
        });
        QVERIFY2(sung > 20, qPrintable(QStringLiteral("%1 pixels in the word colour").arg(sung)));
        QVERIFY2(ink > sung, qPrintable(QStringLiteral("ink %1, sung %2").arg(ink).arg(sung)));
        const int inkWidth = inkLast - inkFirst + 1;
        // The sung part starts the line and ends well before its end.
        QVERIFY2(sungFirst - inkFirst <= inkWidth / 10,
                 qPrintable(QStringLiteral("sung from %1, text from %2").arg(sungFirst).arg(inkFirst)));
        QVERIFY2(sungLast < inkFirst + inkWidth * (fraction + 0.25),
                 qPrintable(QStringLiteral("sung to %1 of %2..%3 at %4").arg(sungLast).arg(inkFirst).arg(inkLast).arg(fraction)));
        QVERIFY2(sungLast > inkFirst + inkWidth * (fraction - 0.25),
                 qPrintable(QStringLiteral("sung to %1 of %2..%3 at %4").arg(sungLast).arg(inkFirst).arg(inkLast).arg(fraction)));
        // The part drawn again at each step lies where the sung text ends,
        // a word wide.
        const QRect part = rectOf(sungPart());
        QVERIFY2(part.left() - part.height() <= sungLast && sungLast <= part.right() && part.width() < inkWidth / 2,
                 qPrintable(QStringLiteral("part %1..%2, sung to %3, text %4 wide")
                                .arg(part.left()).arg(part.right()).arg(sungLast).arg(inkWidth)));
        // A plain line around it draws its text inside its own box.
        const auto [plainFirst, plainLast, plain] =
            inkColumns(rectOf(shown(QStringLiteral("lyric-words-16"))).intersected(image.rect()), [&](QRgb p, QRgb background) {
                return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                           std::abs(qBlue(p) - qBlue(background)) > 60;
            });
        QVERIFY2(plain > 20 && plainLast > plainFirst, qPrintable(QStringLiteral("%1 pixels of text").arg(plain)));
    }

    // Apply from the online search: the sheet says "Lyrics applied", the
    // page "Lyrics updated" and shows the new lyrics without reopening.
    void remoteApplyReloadsThePage() {
        play(kTimed);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("timed-lyrics-list")), 20000);
        QVERIFY(click(shown(QStringLiteral("search-online-lyrics"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("remote-lyrics-candidate-0")), 20000);
        QCOMPARE(textOf(shown(QStringLiteral("remote-lyrics-header"))), QStringLiteral("Song ") + kTimed + QStringLiteral(" · "));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("remote-lyrics-preview")), 20000);
        QTRY_VERIFY(QQmlProperty::read(shown(QStringLiteral("remote-lyrics-apply")), "enabled").toBool());
        save(QStringLiteral("remote_lyrics_sheet.png"));
        // The instrumental candidate cannot be applied.
        QVERIFY(click(shown(QStringLiteral("remote-lyrics-candidate-2"))));
        QTRY_VERIFY(!QQmlProperty::read(shown(QStringLiteral("remote-lyrics-apply")), "enabled").toBool());
        QVERIFY(click(shown(QStringLiteral("remote-lyrics-candidate-0"))));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(shown(QStringLiteral("remote-lyrics-apply")), "enabled").toBool(), 20000);

        QVERIFY(click(shown(QStringLiteral("remote-lyrics-apply"))));
        QTRY_COMPARE_WITH_TIMEOUT(_remote->applyRequests, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(anywhere(QStringLiteral("remote-lyrics-toast"))), QStringLiteral("Lyrics applied"), 20000);
        QTRY_COMPARE(textOf(anywhere(QStringLiteral("lyrics-page-toast"))), QStringLiteral("Lyrics updated"));
        QTRY_COMPARE(textOf(shown(QStringLiteral("remote-lyrics-applied-subtitle"))),
                     QStringLiteral("netlyric · ") + kTimed + QStringLiteral("-net"));
        QCOMPARE(_remote->applyRequests, 1);
        save(QStringLiteral("remote_lyrics_applied.png"));
        QTRY_VERIFY_WITH_TIMEOUT(pageModel()->content().startsWith(QStringLiteral("[00:00.50]Online first line")), 20000);
        QCOMPARE(pageModel()->reloadCount(), 1);

        // Remove: back to the track's own lyrics.
        QVERIFY(click(shown(QStringLiteral("remote-lyrics-remove"))));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(anywhere(QStringLiteral("remote-lyrics-toast"))), QStringLiteral("External lyrics removed"), 20000);
        QTRY_VERIFY(!shown(QStringLiteral("remote-lyrics-applied")));
        QTRY_COMPARE_WITH_TIMEOUT(pageModel()->content(), fortyLines(), 20000);
        QCOMPARE(pageModel()->reloadCount(), 2);
    }

    // Lyrics the server fails to give: the page says what went wrong in
    // the user's words, never the server's raw reply.
    void loadFailuresInTheUsersWords_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server fault") << 500 << "The server ran into a problem (HTTP 500). Try again later.";
        QTest::newRow("not allowed") << 403 << "You are not allowed to do this. Ask an administrator of the server.";
        QTest::newRow("busy") << 503 << "The server is busy or this part of it is not running. Try again later.";
    }
    void loadFailuresInTheUsersWords() {
        QFETCH(int, status);
        QFETCH(QString, expected);
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"),
                               HttpResponse::error(status, QStringLiteral("database exploded at row 7"),
                                                   QStringLiteral("internal")));
        openPage(QStringLiteral("/library-lyrics/") + kTimed);
        QQuickItem *text = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((text = shown(QStringLiteral("async-error-message"))), 20000);
        QCOMPARE(textOf(text), expected);
        QCOMPARE(QQmlProperty::read(text, "textFormat").toInt(), int(Qt::PlainText));
        // The shared failure view: a cloud-off icon above the title and the
        // message, the whole block centred in the body.
        QQuickItem *title = shown(QStringLiteral("async-error-title"));
        QVERIFY(title);
        QCOMPARE(textOf(title), QStringLiteral("Request failed"));
        QQuickItem *block = title->parentItem();
        const auto icon = std::find_if(block->childItems().cbegin(), block->childItems().cend(), [](QQuickItem *child) {
            return QQmlProperty::read(child, "name").toString() == QLatin1String("cloudOff") && child->isVisible();
        });
        QVERIFY2(icon != block->childItems().cend(), "no cloud-off icon");
        QVERIFY((*icon)->mapToScene(QPointF(0, 0)).y() < title->mapToScene(QPointF(0, 0)).y());
        QQuickItem *body = shown(QStringLiteral("lyrics-body"));
        QVERIFY(body);
        const QRectF bodyRect = body->mapRectToScene(body->boundingRect());
        const QRectF blockRect = block->mapRectToScene(block->boundingRect());
        QVERIFY2(std::abs(blockRect.center().y() - bodyRect.center().y()) < 4,
                 qPrintable(QStringLiteral("block at %1, body centre %2").arg(blockRect.center().y()).arg(bodyRect.center().y())));
    }

    // A failed preview shows what went wrong, in the user's words, in its
    // place.
    void previewFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not found") << 404 << "No lyrics returned, or the candidate expired.";
        QTest::newRow("server fault") << 500 << "The server ran into a problem (HTTP 500). Try again later.";
    }
    void previewFailures() {
        QFETCH(int, status);
        QFETCH(QString, expected);
        auto missing = FakeRemoteCandidate::make(QStringLiteral("gone"), 0.9, QStringLiteral("[00:01.00]x"));
        missing.previewStatus = status;
        _remote->candidates.insert(kNone, {missing});
        openPage(QStringLiteral("/library-lyrics/") + kNone);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyrics-empty")), 20000);
        if (status == 404) save(QStringLiteral("lyrics_page_empty.png"));
        QVERIFY(click(shown(QStringLiteral("search-online-lyrics-empty"))));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(shown(QStringLiteral("remote-lyrics-preview-error"))), expected, 20000);
        // Not playing: the track id stands in for the title, no artist.
        QCOMPARE(textOf(shown(QStringLiteral("remote-lyrics-header"))), kNone + QStringLiteral(" · "));
    }

    void untimedLyricsAsText() {
        openPage(QStringLiteral("/library-lyrics/") + kUntimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyrics-untimed")), 20000);
        const QString text = textOf(shown(QStringLiteral("lyrics-untimed-text")));
        QVERIFY(text.contains(QLatin1Char('\n')));
        QCOMPARE(text.split(QLatin1Char('\n')).size(), 4);
        save(QStringLiteral("lyrics_page_untimed.png"));
    }

    // With the preference on, the page holds the screen awake and lets go
    // when the preference turns off and when the page goes.
    void keepsTheScreenAwake() {
        FakeScreenSaver saver;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) QSKIP("no session bus");
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        auto cleanupBus = qScopeGuard([&bus]() {
            bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
            bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        });
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setLyricsScreenKeepAwake(true));

        openPage(QStringLiteral("/library-lyrics/") + kTimed);
        QTRY_COMPARE_WITH_TIMEOUT(saver.held.size(), 1, 20000);
        QCOMPARE(saver.calls.first(), QStringLiteral("Inhibit:Moravine"));
        awaitTask(preferences->setLyricsScreenKeepAwake(false));
        QTRY_COMPARE_WITH_TIMEOUT(saver.held.size(), 0, 20000);
        awaitTask(preferences->setLyricsScreenKeepAwake(true));
        QTRY_COMPARE_WITH_TIMEOUT(saver.held.size(), 1, 20000);
        QVERIFY(_scene->router().pop());
        QTRY_COMPARE_WITH_TIMEOUT(saver.held.size(), 0, 20000);
        QCOMPARE(saver.calls.size(), 4);
    }

    // The lyrics card: "—" while loading, then the list; applying lyrics
    // online gives it a new body.
    void lyricsCard() {
        play(kTimed);
        moveTo(10600ms);
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData("import QtQuick\nimport Moravine\nLyricsCard { width: 420; height: 640 }", QUrl());
        QScopedPointer<QObject> object(component.beginCreate(qmlContext(_scene->root())));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *card = qobject_cast<QQuickItem *>(object.data());
        card->setParentItem(_scene->window().contentItem());
        card->setZ(1000);
        card->setProperty("trackId", kTimed);
        component.completeCreate();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("now-playing-lyrics-body")), 20000);
        QQuickItem *body = shown(QStringLiteral("now-playing-lyrics-body"));
        QTRY_VERIFY(QQmlProperty::read(shown(QStringLiteral("lyric-words-5")), "active").toBool());
        save(QStringLiteral("lyrics_card.png"));
        // A new offset keeps the body.
        awaitTask(container().read(lyricsOffsetProvider(kTimed))->setOffset(2000ms));
        QTRY_VERIFY(QQmlProperty::read(shown(QStringLiteral("lyric-words-6")), "active").toBool());
        QCOMPARE(shown(QStringLiteral("now-playing-lyrics-body")), body);
        // New lyrics (applied online) replace it.
        _lyrics->contents.insert(kTimed, QStringLiteral("[00:01.00]Fresh words"));
        container().invalidate(lyricsProvider(kTimed));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("now-playing-lyrics-body")) &&
                                     shown(QStringLiteral("now-playing-lyrics-body")) != body, 20000);
        QTRY_COMPARE(QQmlProperty::read(shown(QStringLiteral("lyric-words-0")), "line").value<LyricLineValue>().text(),
                     QStringLiteral("Fresh words"));
    }

    // The sizes and line heights of the sung line and the others, from the
    // in-app font size F: in the lyrics card F + 6 (weight 800, 1.25) and F
    // (1.45); in the full list without a caller's style F + 4 and F, both
    // at 1.35.
    void lineSizesOfTheLyricViews_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<double>("fontSize");      // 0: the default
        QTest::addColumn<double>("activeExtra");
        QTest::addColumn<double>("activeHeight");
        QTest::addColumn<double>("otherHeight");
        QTest::newRow("lyrics card") << QStringLiteral("LyricsCard { width: 420; height: 640 }") << 0.0 << 6.0 << 1.25
                                     << 1.45;
        QTest::newRow("lyrics card, larger type") << QStringLiteral("LyricsCard { width: 420; height: 640 }") << 30.0
                                                  << 6.0 << 1.25 << 1.45;
        QTest::newRow("full list") << QStringLiteral("NowPlayingLyrics { width: 420; height: 640 }") << 0.0 << 4.0
                                   << 1.35 << 1.35;
        QTest::newRow("full list, larger type") << QStringLiteral("NowPlayingLyrics { width: 420; height: 640 }") << 36.0
                                                << 4.0 << 1.35 << 1.35;
    }
    void lineSizesOfTheLyricViews() {
        QFETCH(QString, view);
        QFETCH(double, fontSize);
        QFETCH(double, activeExtra);
        QFETCH(double, activeHeight);
        QFETCH(double, otherHeight);
        if (fontSize > 0) awaitTask(container().read(playerPreferencesProvider)->setInAppLyricsFontSize(fontSize));
        play(kTimed);
        moveTo(10600ms);
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData(QStringLiteral("import QtQuick\nimport Moravine\n%1").arg(view).toUtf8(), QUrl());
        QScopedPointer<QObject> object(component.beginCreate(qmlContext(_scene->root())));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(object.data());
        item->setParentItem(_scene->window().contentItem());
        item->setZ(1000);
        item->setProperty("trackId", kTimed);
        component.completeCreate();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("now-playing-lyrics-body")), 20000);
        QQuickItem *body = shown(QStringLiteral("now-playing-lyrics-body"));
        const double f = QQmlProperty::read(QQmlProperty::read(body, "preferences").value<QObject *>(), "fontSize").toDouble();
        if (fontSize > 0) QTRY_COMPARE(QQmlProperty::read(QQmlProperty::read(body, "preferences").value<QObject *>(), "fontSize").toDouble(), fontSize);
        const double size = fontSize > 0 ? fontSize : f;
        QVERIFY(size > 0);
        QQuickItem *active = nullptr;
        QTRY_VERIFY((active = shown(QStringLiteral("lyric-words-5"))) && QQmlProperty::read(active, "active").toBool());
        QQuickItem *other = shown(QStringLiteral("lyric-words-4"));
        QVERIFY(other);
        _scene->settle(300);
        QCOMPARE(QQmlProperty::read(active, "font").value<QFont>().pixelSize(), int(size + activeExtra));
        QCOMPARE(QQmlProperty::read(active, "lineHeight").toDouble(), activeHeight);
        QCOMPARE(QQmlProperty::read(other, "font").value<QFont>().pixelSize(), int(size));
        QCOMPARE(QQmlProperty::read(other, "lineHeight").toDouble(), otherHeight);
    }

    // The card's "View lyrics" action: an icon below a 480-wide window or
    // beside a header narrower than 240, else a text button; either opens
    // the lyrics.
    void lyricsCardActionByWidth_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<bool>("withText");
        QTest::newRow("479 window") << 479 << 420 << false;
        QTest::newRow("480 window") << 480 << 420 << true;
        QTest::newRow("header under 240") << 1000 << 307 << false;
        QTest::newRow("header of 240") << 1000 << 308 << true;
    }
    void lyricsCardActionByWidth() {
        QFETCH(int, windowWidth);
        QFETCH(int, cardWidth);
        QFETCH(bool, withText);
        _scene->resize(windowWidth, 720);
        _scene->settle(200);
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData(QStringLiteral("import QtQuick\nimport Moravine\nLyricsCard { width: %1; height: 500 }")
                              .arg(cardWidth).toUtf8(), QUrl());
        QScopedPointer<QObject> object(component.create(qmlContext(_scene->root())));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *card = qobject_cast<QQuickItem *>(object.data());
        card->setParentItem(_scene->window().contentItem());
        card->setZ(1000);
        QQuickItem *open = nullptr;
        QTRY_VERIFY((open = shown(QStringLiteral("lyrics-card-open"))));
        const QString text = QQmlProperty::read(open, "text").toString();
        QCOMPARE(text == QLatin1String("View lyrics"), withText);
        if (!withText) QCOMPARE(QQmlProperty::read(open, "tooltip").toString(), QStringLiteral("View lyrics"));
        QVERIFY(open->mapToScene(QPointF(open->width(), 0)).x() <= card->mapToScene(QPointF(card->width(), 0)).x());
        QSignalSpy opened(card, SIGNAL(openLyrics()));
        QVERIFY(click(open));
        QCOMPARE(opened.count(), 1);
    }

    // Lyrics that load but hold no line (only tag lines) show the dash, in
    // the full list and in the compact lines, never a blank.
    void lyricsWithoutCuesShowTheDash_data() {
        QTest::addColumn<bool>("fullList");
        QTest::newRow("full list") << true;
        QTest::newRow("compact") << false;
    }
    void lyricsWithoutCuesShowTheDash() {
        QFETCH(bool, fullList);
        _lyrics->contents.insert(kTimed, QStringLiteral("[ar:Someone]\n[ti:Nothing here]\n\n"));
        play(kTimed);
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData("import QtQuick\nimport Moravine\nNowPlayingLyrics { width: 420; height: 300 }", QUrl());
        QScopedPointer<QObject> object(component.beginCreate(qmlContext(_scene->root())));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *lyrics = qobject_cast<QQuickItem *>(object.data());
        lyrics->setParentItem(_scene->window().contentItem());
        lyrics->setZ(1000);
        lyrics->setProperty("fullList", fullList);
        lyrics->setProperty("trackId", kTimed);
        component.completeCreate();
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(lyrics, "lyrics.status").toString(), QStringLiteral("data"), 20000);
        QTRY_VERIFY(shown(QStringLiteral("now-playing-lyrics-placeholder")));
        QCOMPARE(textOf(shown(QStringLiteral("now-playing-lyrics-placeholder"))), QStringLiteral("—"));
    }
};

MORAVINE_TEST_MAIN(TstLyricsPage)
#include "tst_lyrics_page.moc"

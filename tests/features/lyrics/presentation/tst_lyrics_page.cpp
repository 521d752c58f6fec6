// The lyrics page in the signed-in shell, rendered offscreen (see
// support/lyrics_page_test.h): the offset labels; the resting list, which
// draws no frames, its rows holding no hidden items, and the tint under a
// resting pointer; the page at each
// size and theme and the hidden player page beneath it; the online search
// applies lyrics and the page reloads them; the load and preview failures,
// the untimed state; the lyrics card and the line sizes of the lyric views;
// and the screen wake lock against a stand-in ScreenSaver service on the
// private session bus. Screenshots go to the artefacts folder.

#include "support/lyrics_page_test.h"
#include "support/shown_items.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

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

}  // namespace

class TstLyricsPage : public LyricsPageTest {
    Q_OBJECT

    bool *_changed = nullptr;

public slots:
    void markChanged() {
        if (_changed) *_changed = true;
    }

private slots:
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

    // The list's rows keep in the window only what they draw: the sung
    // line's fitting texts, an untinted surface and empty lines under a
    // cue are out of it (a hidden item is walked in every frame all the
    // same); a row under the pointer takes its tint in.
    void theRowsHoldNoHiddenItems() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        QQuickItem *page = shown(QStringLiteral("lyrics-page"));
        QVERIFY(page);
        const int hidden = countHiddenItems(page);
        QVERIFY2(hidden <= 8, qPrintable(QStringLiteral("%1 hidden items:\n%2").arg(hidden).arg(describeHiddenItems(page, 1))));
        QQuickItem *row = shown(QStringLiteral("lyric-row-16"));
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseMove(&_scene->window(), centre.toPoint());
        QTRY_VERIFY(shown(QStringLiteral("lyric-surface-16")));
        QTest::mouseMove(&_scene->window(), QPoint(2, 2));
        QTRY_VERIFY(!anywhere(QStringLiteral("lyric-surface-16")));
    }

    // A row is its words and nothing else while it is neither tinted nor
    // pressed: the taps, the tint and the pointer's shape are the list's,
    // with no item per row that only takes input. A click on a row still
    // seeks to it, with its ripple.
    void aRowIsOnlyWhatItDraws() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        const auto descendants = [](QQuickItem *item) {
            QStringList found;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
                for (QQuickItem *child : at->childItems()) {
                    if (!child->isVisible()) continue;
                    found << QString::fromLatin1(child->metaObject()->className());
                    // The words' own parts (the sung word) are theirs.
                    if (!child->objectName().startsWith(QLatin1String("lyric-words-"))) walk(child);
                }
            };
            walk(item);
            return found;
        };
        int rows = 0;
        for (int i = 10; i <= 20; ++i) {
            QQuickItem *row = shown(QStringLiteral("lyric-row-%1").arg(i));
            if (!row) continue;
            ++rows;
            const QStringList items = descendants(row);
            QVERIFY2(items.size() == 1, qPrintable(QStringLiteral("row %1: %2").arg(i).arg(items.join(QStringLiteral(", ")))));
        }
        QVERIFY(rows >= 3);
        QQuickItem *row = shown(QStringLiteral("lyric-row-16"));
        const QPoint at = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(shown(QStringLiteral("lyric-ripple-16")));
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, at, 20);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().position, 32500ms, 10000);
        QTRY_VERIFY(!shown(QStringLiteral("lyric-ripple-16")));
        // A press in the gap between two rows seeks nowhere.
        QQuickItem *after = shown(QStringLiteral("lyric-row-17"));
        QVERIFY(after);
        const QPoint gap = after->mapToScene(QPointF(after->width() / 2, 3)).toPoint();
        const qsizetype seeks = _engine->commands.filter(QStringLiteral("seek:")).size();
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, gap);
        _scene->settle(300);
        QCOMPARE(_engine->commands.filter(QStringLiteral("seek:")).size(), seeks);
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
            if (!row) continue;
            watching << QObject::connect(row, &QQuickItem::yChanged, this, mark);
            watching << QObject::connect(row, &QQuickItem::heightChanged, this, mark);
            // A tint coming or going takes the surface into the row or out.
            watching << QObject::connect(row, &QQuickItem::childrenChanged, this, mark);
            QQuickItem *surface = row->findChild<QQuickItem *>(QStringLiteral("lyric-surface-%1").arg(i));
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

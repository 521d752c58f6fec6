// How many items the scene graph's renderer walks in every frame of the
// player page and of the full lyrics page, playing a track with a cover and
// densely word-timed lyrics: every shown item costs the software renderer a
// visit in each frame, drawn or not, so closed sheets and panels, covered
// pages and rows far outside the lyric list must not count. The count and
// where it comes from is printed, and the test fails when it climbs past a
// bound a little above what the pages need today. Hidden items cost a walk
// too while they stay in the window: the player page covered by the lyrics
// page leaves the window, and comes back as the user left it; and so do
// the parts of the player page that come and go (a hover disc, the empty
// queue's text), which are in the window only while they show.

#include "core/media/media_engine.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/shown_items.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Enhanced LRC for the minute-long demo tone: a line every 2.4 s, eight
// words each, a word every 300 ms.
QString denseWordLyrics() {
    const auto stamp = [](int ms) {
        return QStringLiteral("%1:%2.%3")
            .arg(ms / 60000, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'));
    };
    QStringList lines;
    for (int at = 0; at < 60000; at += 2400) {
        QString line = QStringLiteral("[%1]").arg(stamp(at));
        int word = 0;
        for (const char *text : {"Under", "the", "slow", "and", "silver", "rain", "we", "sing"})
            line += QStringLiteral("<%1>%2 ").arg(stamp(at + 300 * word++), QString::fromLatin1(text));
        lines << line.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class PlayerShownItemsTest : public PlayerSceneTest {
    Q_OBJECT

    ShownItems countNow(const char *what) {
        // Let transitions and loaders finish first.
        _scene->settle(1500);
        const ShownItems items = countShownItems(_scene->window().contentItem());
        qInfo().noquote() << what << items.describe(2);
        QStringList panels;
        for (const char *panel : {"player-side-navigation", "immersive-backdrop-art", "desktop-stage",
                                  "desktop-lyrics-card", "landscape-lyrics-card", "playback-controls",
                                  "desktop-queue-column", "landscape-player-layout", "timed-lyrics-list"})
            if (const int n = items.under(QString::fromLatin1(panel)))
                panels << QStringLiteral("%1 %2").arg(QString::fromLatin1(panel)).arg(n);
        qInfo().noquote() << what << "per panel:" << panels.join(QStringLiteral(", "));
        qInfo().noquote() << what << countHiddenItems(_scene->window().contentItem()) << "hidden items\n"
                          << describeHiddenItems(_scene->window().contentItem(), 1);
        // MORAVINE_SHOWN_TREE=1: every shown item, to see what a part is made of.
        if (qEnvironmentVariableIntValue("MORAVINE_SHOWN_TREE"))
            qInfo().noquote() << shownTree(_scene->window().contentItem());
        return items;
    }

    // The page's layout, its lyrics showing and the cover drawn.
    void openPlayingPage(int width, int height) {
        openPlayer(width, height);
        // The desktop side panel lists the lines; the landscape one shows
        // the sung line alone.
        QTRY_VERIFY_WITH_TIMEOUT(visible(width >= 960 ? QStringLiteral("lyric-words-1")
                                                      : QStringLiteral("compact-current-lyric")),
                                 15000);
        QQuickItem *art = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((art = visible(width >= 960 ? QStringLiteral("desktop-track-artwork")
                                                             : QStringLiteral("landscape-track-artwork"))),
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), art, coverHue(_queue.at(1))) > 0.8, 15000);
    }

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void init() {
        prepareScene(5);
        auto lyrics = registerLyricRoutes(_scene->server(), 8);
        for (int i = 0; i < 8; ++i) lyrics->contents.insert(DemoLibrary::trackId(i), denseWordLyrics());
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }
    void cleanup() { _scene.reset(); }

    void pagesWalkFewItems_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("playerBound");
        QTest::addColumn<int>("lyricsBound");
        QTest::addColumn<int>("playerHiddenBound");
        QTest::newRow("desktop 1400x900") << 1400 << 900 << 330 << 68 << 60;
        QTest::newRow("landscape 800x600") << 800 << 600 << 208 << 60 << 45;
    }
    void pagesWalkFewItems() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, playerBound);
        QFETCH(int, lyricsBound);
        QFETCH(int, playerHiddenBound);
        openPlayingPage(width, height);
        if (QTest::currentTestFailed()) return;
        const ShownItems player = countNow("player page:");
        save(QStringLiteral("shown_items_player_%1x%2.png").arg(width).arg(height));
        QVERIFY2(player.total <= playerBound, qPrintable(player.describe()));
        // Hidden items are walked too while they stay in the window: closed
        // surfaces, spinners, glows and placeholders are out of it.
        const int hidden = countHiddenItems(_scene->window().contentItem());
        QVERIFY2(hidden <= playerHiddenBound,
                 qPrintable(QStringLiteral("%1 hidden items:\n%2")
                                .arg(hidden)
                                .arg(describeHiddenItems(_scene->window().contentItem(), 1))));

        QObject *model = pageModel();
        QVERIFY(model);
        _scene->router().push(QQmlProperty::read(model, "lyricsRoute").toString());
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("lyrics-page")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(findShown(visible(QStringLiteral("lyrics-page")), QStringLiteral("lyric-words-1")), 15000);
        const ShownItems lyrics = countNow("lyrics page:");
        save(QStringLiteral("shown_items_lyrics_%1x%2.png").arg(width).arg(height));
        QVERIFY2(lyrics.total <= lyricsBound, qPrintable(lyrics.describe()));
    }

    // The player page under the lyrics page is out of the window (none of
    // its items walked), and shows again as it was: the queue column the
    // user closed stays closed, the cover shows, the keys are the page's.
    void coveredPlayerPageLeavesTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("hiddenBound");
        QTest::newRow("desktop 1400x900") << 1400 << 900 << 80;
        QTest::newRow("landscape 800x600") << 800 << 600 << 80;
    }
    void coveredPlayerPageLeavesTheWindow() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, hiddenBound);
        openPlayingPage(width, height);
        if (QTest::currentTestFailed()) return;
        QQuickItem *page = visible(QStringLiteral("player-page"));
        QVERIFY(page);
        const bool desktop = width >= 960;
        if (desktop) {
            QVERIFY(visible(QStringLiteral("desktop-queue-panel")));
            QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
            QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        }
        const QString lyricsRoute = QQmlProperty::read(pageModel(), "lyricsRoute").toString();
        const QString layout = QQmlProperty::read(page, "layoutName").toString();

        _scene->router().push(lyricsRoute);
        QTRY_VERIFY_WITH_TIMEOUT(findShown(visible(QStringLiteral("lyrics-page")), QStringLiteral("lyric-words-1")), 15000);
        _scene->settle(1500);
        QCOMPARE(page->window(), nullptr);
        const int hidden = countHiddenItems(_scene->window().contentItem());
        qInfo() << "hidden items in the window under the lyrics page:" << hidden;
        QVERIFY2(hidden <= hiddenBound,
                 qPrintable(QStringLiteral("%1 hidden items:\n%2")
                                .arg(hidden)
                                .arg(describeHiddenItems(_scene->window().contentItem()))));

        // Back, as the user goes back.
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("player-page")) == page, 5000);
        QCOMPARE(page->window(), &_scene->window());
        QTRY_VERIFY(!visible(QStringLiteral("lyrics-page")));
        QCOMPARE(QQmlProperty::read(page, "layoutName").toString(), layout);
        if (desktop) {
            _scene->settle(500);
            QVERIFY(!visible(QStringLiteral("desktop-queue-panel")));
            QCOMPARE(QQmlProperty::read(page, "showDesktopQueue").toBool(), false);
        }
        QTRY_VERIFY(page->hasActiveFocus());
        QQuickItem *art = visible(desktop ? QStringLiteral("desktop-track-artwork") : QStringLiteral("landscape-track-artwork"));
        QVERIFY(art);
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), art, coverHue(_queue.at(1))) > 0.8, 5000);
        save(QStringLiteral("player_page_back_%1x%2.png").arg(width).arg(height));
        // The keys are the page's again: Escape closes it to the library.
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("player-page")), 5000);
    }

    // A queue row at rest is a handful of items: its position, title and
    // artist are one item drawn by one node, the row its own pointer area.
    // And it still draws its texts and acts as a user works it: the texts
    // show in the window, a press on the handle drags it to another place,
    // a click on its body plays it, and a right click (rows have no menu)
    // does nothing.
    void queueRowIsFewItemsAndActsAsBefore() {
        openPlayingPage(1400, 900);
        if (QTest::currentTestFailed()) return;
        _scene->settle(1500);
        const QStringList queue = player()->state().effectiveQueueTrackIds();
        QVERIFY(queue.size() == 5);
        const auto rowAt = [&](int position) {
            return visible(QStringLiteral("queue-%1-%2").arg(queue.at(position)).arg(position));
        };
        QQuickItem *row = rowAt(3);
        QVERIFY(row);
        const ShownItems items = countShownItems(row);
        QVERIFY2(items.total <= 6, qPrintable(items.describe(1)));
        QQuickItem *texts = findShown(row, QStringLiteral("queue-row-texts"));
        QVERIFY(texts);
        const QVariantMap track = QQmlProperty::read(row, "modelData").toMap();
        const QStringList shown = QQmlProperty::read(texts, "shownTexts").toStringList();
        QCOMPARE(shown, (QStringList{QStringLiteral("4"), track.value(QStringLiteral("title")).toString(),
                                     track.value(QStringLiteral("artist")).toString()}));
        QVERIFY(!shown.at(1).isEmpty());
        // The title's ink is in the window: between the artwork and the
        // remove button, the upper half of the row holds pixels far from
        // the row's background.
        {
            const QImage shot = _scene->grab();
            QQuickItem *art = findShown(row, QStringLiteral("queue-row-artwork"));
            QQuickItem *remove = findShown(row, QStringLiteral("queue-remove-3"));
            QVERIFY(art && remove);
            const QRectF box = row->mapRectToScene(QRectF(art->x() + art->width() + 10, 8,
                                                          remove->x() - art->x() - art->width() - 20, row->height() / 2 - 8));
            const qreal ratio = shot.devicePixelRatio();
            const QColor ground = shot.pixelColor((box.topLeft() * ratio).toPoint() - QPoint(4, 0));
            int ink = 0;
            for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y)
                for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x)
                    ink += colourDistance(shot.pixelColor(x, y), ground) > 150 ? 1 : 0;
            QVERIFY2(ink >= 20, qPrintable(QStringLiteral("%1 inked pixels in the title's box").arg(ink)));
        }
        QWindow *window = &_scene->window();
        const QString current = player()->state().currentTrack->id;

        // A right click on the body: nothing is selected, nothing opens.
        QTest::mouseClick(window, Qt::RightButton, {}, centreOf(row).toPoint());
        _scene->settle(300);
        QCOMPARE(player()->state().currentTrack->id, current);
        QCOMPARE(player()->state().effectiveQueueTrackIds(), queue);

        // The handle of row 0 dragged two rows down.
        {
            QQuickItem *handle = visible(QStringLiteral("queue-drag-0"));
            QVERIFY(handle);
            const QPoint from = centreOf(handle).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            QPoint at = from;
            for (int i = 1; i <= 13; ++i) QTest::mouseMove(window, at = from + QPoint(0, 10 * i), 20);
            QTRY_VERIFY(visible(QStringLiteral("queue-drag-proxy")));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at, 20);
            _scene->settle(300);
            QStringList expected = queue;
            expected.move(0, 2);
            QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), expected);
            QCOMPARE(player()->state().currentTrack->id, current);
        }

        // A click on a row's body plays it; the row then shows the playing
        // glyph instead of its position, and its title in the current style.
        const QStringList moved = player()->state().effectiveQueueTrackIds();
        QQuickItem *last = visible(QStringLiteral("queue-%1-4").arg(moved.at(4)));
        QVERIFY(last);
        QVERIFY(click(last));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, moved.at(4), 20000);
        QQuickItem *nowCurrent = visible(QStringLiteral("queue-%1-4").arg(moved.at(4)));
        QVERIFY(nowCurrent);
        QTRY_COMPARE(QQmlProperty::read(findShown(nowCurrent, QStringLiteral("queue-row-texts")), "shownTexts")
                         .toStringList()
                         .value(0),
                     QString());
        save(QStringLiteral("shown_items_queue_row_played.png"));
    }

    // The page's own controls are a few items each: the side rail's
    // entries, the side-panel switcher's choices, the control block's
    // buttons and chips and the queue's header are each their own pointer
    // area, with the glyph and the label placed in them directly. And they
    // act as they look: the pointer on one tints it, a press darkens it, a
    // click does what it says, and each names itself to assistive tools.
    void controlsAreFewItemsAndActAsTheyLook() {
        openPlayingPage(1400, 900);
        if (QTest::currentTestFailed()) return;
        const ShownItems items = countNow("player page:");
        const auto bounded = [&](const char *part, int bound) {
            const int n = items.under(QString::fromLatin1(part));
            qInfo().noquote() << part << n << "shown items";
            QVERIFY2(n > 0 && n <= bound, qPrintable(QStringLiteral("%1: %2 shown items (at most %3)\n%4")
                                                         .arg(QString::fromLatin1(part)).arg(n).arg(bound)
                                                         .arg(shownTree(visible(QString::fromLatin1(part))))));
        };
        bounded("player-side-navigation", 32);
        bounded("desktop-side-panel-segments", 13);
        bounded("player-actions", 33);
        bounded("player-quality-chip", 13);
        {
            const int header = items.under(QStringLiteral("desktop-queue-column")) - items.under(QStringLiteral("queue-list"));
            qInfo().noquote() << "queue column without its list:" << header << "shown items";
            QVERIFY2(header <= 38, qPrintable(QStringLiteral("queue column without its list: %1").arg(header)));
        }
        QWindow *window = &_scene->window();
        const auto shownChildren = [](QQuickItem *item) {
            int n = 0;
            for (QQuickItem *child : item->childItems()) n += child->isVisible() ? 1 : 0;
            return n;
        };
        const auto tint = [](QQuickItem *item) -> QQuickItem * {
            for (QQuickItem *child : item->childItems())
                if (child->isVisible() && child->z() < 0 && qAbs(child->width() - item->width()) < 0.5) return child;
            return nullptr;
        };
        const auto named = [](QQuickItem *item) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
            return face && face->role() == QAccessible::Button ? face->text(QAccessible::Name) : QString();
        };
        const QPoint away = centreOf(visible(QStringLiteral("desktop-stage"))).toPoint();

        // A rail entry: tinted under the pointer, named by its label.
        QQuickItem *entry = visible(QStringLiteral("player-navigation-discover"));
        QVERIFY(entry);
        QVERIFY(!QQmlProperty::read(entry, "selected").toBool());
        QCOMPARE(named(entry), QQmlProperty::read(entry, "label").toString());
        QVERIFY(!named(entry).isEmpty());
        QVERIFY(!tint(entry));
        QTest::mouseMove(window, centreOf(entry).toPoint() + QPoint(0, -30), 20);
        QTest::mouseMove(window, centreOf(entry).toPoint(), 20);
        QTRY_VERIFY(tint(entry));
        QTest::mouseMove(window, away, 20);
        QTRY_VERIFY(!tint(entry));

        // The switcher: a click moves the current choice's tint to it.
        QQuickItem *lyrics = visible(QStringLiteral("side-panel-lyrics"));
        QQuickItem *spectrum = visible(QStringLiteral("side-panel-spectrum"));
        QVERIFY(lyrics && spectrum);
        QVERIFY(tint(lyrics));
        QVERIFY(!tint(spectrum));
        const int spectrumAtRest = shownChildren(spectrum);
        QVERIFY(click(spectrum));
        QTRY_COMPARE(QQmlProperty::read(pageModel(), "sidePanel").toString(), QStringLiteral("spectrum"));
        QTRY_VERIFY(tint(spectrum));
        QCOMPARE(shownChildren(spectrum), spectrumAtRest + 1);
        QVERIFY(!tint(lyrics));
        QVERIFY(click(lyrics));
        QTRY_COMPARE(QQmlProperty::read(pageModel(), "sidePanel").toString(), QStringLiteral("lyrics"));
        QTRY_VERIFY(!tint(spectrum));

        // An icon button of the control block: its disc under the pointer,
        // darker while pressed, gone once the pointer leaves; a click cycles
        // the playback mode; its name is its tooltip.
        QQuickItem *mode = visible(QStringLiteral("player-playback-mode-toggle"));
        QVERIFY(mode);
        QCOMPARE(named(mode), QQmlProperty::read(mode, "tooltip").toString());
        QVERIFY(!named(mode).isEmpty());
        const QString modeBefore = QQmlProperty::read(pageModel(), "playbackMode").toString();
        const QPoint modeAt = centreOf(mode).toPoint();
        QTest::mouseMove(window, modeAt + QPoint(0, -40), 20);
        QTest::mouseMove(window, modeAt, 20);
        QQuickItem *disc = nullptr;
        QTRY_VERIFY((disc = tint(mode)));
        const double hoverAlpha = QQmlProperty::read(disc, "color").value<QColor>().alphaF();
        QTest::mousePress(window, Qt::LeftButton, {}, modeAt, 20);
        QTRY_VERIFY(QQmlProperty::read(disc, "color").value<QColor>().alphaF() > hoverAlpha + 0.03);
        QTest::mouseRelease(window, Qt::LeftButton, {}, modeAt, 20);
        QTRY_VERIFY(QQmlProperty::read(pageModel(), "playbackMode").toString() != modeBefore);
        QTest::mouseMove(window, away, 20);
        QTRY_VERIFY(!tint(mode));

        // The transport: next plays the following track of the queue.
        QQuickItem *next = visible(QStringLiteral("player-next"));
        QVERIFY(next);
        QCOMPARE(named(next), QQmlProperty::read(next, "tooltip").toString());
        const QString playing = player()->state().currentTrack->id;
        QVERIFY(click(next));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().currentTrack && player()->state().currentTrack->id != playing, 20000);

        // The favourite button: a click marks the track, and it says so.
        QQuickItem *favorite = visible(QStringLiteral("player-favorite-toggle"));
        QVERIFY(favorite);
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(pageModel(), "hasTrack").toBool(), 20000);
        const bool wasFavorite = QQmlProperty::read(favorite, "favorite").toBool();
        const QString tipBefore = named(favorite);
        QVERIFY(!tipBefore.isEmpty());
        QVERIFY(click(favorite));
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(favorite, "favorite").toBool(), !wasFavorite, 10000);
        QTRY_VERIFY(named(favorite) != tipBefore);

        // The queue's header: the title over the summary, beside the tile
        // and left of the close button.
        QQuickItem *summary = visible(QStringLiteral("queue-summary"));
        QQuickItem *close = visible(QStringLiteral("queue-close"));
        QVERIFY(summary && close);
        QCOMPARE(textOf(summary), QStringLiteral("5 tracks · drag to reorder"));
        const QRectF summaryBox = summary->mapRectToScene(QRectF(0, 0, summary->width(), summary->height()));
        const QRectF closeBox = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
        QVERIFY2(summaryBox.right() <= closeBox.left() + 0.5 && summaryBox.bottom() <= closeBox.bottom() + 8 &&
                     summaryBox.top() >= closeBox.top() - 8,
                 qPrintable(QStringLiteral("summary at %1,%2 %3x%4").arg(summaryBox.x()).arg(summaryBox.y())
                                .arg(summaryBox.width()).arg(summaryBox.height())));
        QCOMPARE(named(close), QQmlProperty::read(close, "tooltip").toString());

        // Last, the rail entry chosen: the page gives way to it.
        const QString before = _scene->router().location();
        QVERIFY(click(entry));
        QTRY_VERIFY(_scene->router().location() != before);
        QVERIFY(!visible(QStringLiteral("desktop-player-layout")));
    }

    // What comes and goes on the player page is in the window only while it
    // shows, and shows again when asked: the hover disc of a queue row's
    // remove button under the pointer, the empty queue's text once the
    // queue is cleared.
    void partsThatComeAndGoShowWhenAsked() {
        openPlayingPage(1400, 900);
        if (QTest::currentTestFailed()) return;
        _scene->settle(1500);
        QQuickItem *panel = visible(QStringLiteral("desktop-queue-panel"));
        QVERIFY(panel);
        const int hiddenBefore = countHiddenItems(panel);
        QQuickItem *remove = visible(QStringLiteral("queue-remove-2"));
        QVERIFY(remove);
        QQuickItem *row = remove->parentItem();
        QVERIFY(row);
        const auto shownChildren = [row] {
            int n = 0;
            for (QQuickItem *child : row->childItems()) n += child->isVisible() ? 1 : 0;
            return n;
        };
        const int resting = shownChildren();
        QCOMPARE(int(row->childItems().size()), resting);

        // The pointer on the remove button: its disc shows under the glyph.
        QWindow *window = &_scene->window();
        const QPoint at = centreOf(remove).toPoint();
        QTest::mouseMove(window, at + QPoint(-20, 0), 20);
        QTest::mouseMove(window, at, 20);
        QTRY_COMPARE(shownChildren(), resting + 1);
        QQuickItem *disc = nullptr;
        for (QQuickItem *child : row->childItems())
            if (child->z() < remove->z() && qAbs(child->width() - 37) < 0.5) disc = child;
        QVERIFY2(disc, "no hover disc below the remove glyph");
        QVERIFY(disc->isVisible());
        QCOMPARE(disc->window(), window);
        save(QStringLiteral("shown_items_remove_hover.png"));
        // Away from the row: the disc leaves the window again.
        QTest::mouseMove(window, at + QPoint(-600, 0), 20);
        QTRY_COMPARE(int(row->childItems().size()), resting);
        QCOMPARE(disc->window(), nullptr);
        _scene->settle(500);
        QCOMPARE(countHiddenItems(panel), hiddenBefore);

        // The queue cleared: the empty queue's text shows in the panel.
        QVERIFY(!visible(QStringLiteral("queue-empty")));
        QVERIFY(click(visible(QStringLiteral("queue-clear"))));
        QQuickItem *empty = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((empty = visible(QStringLiteral("queue-empty"))), 5000);
        const QRectF box = empty->mapRectToItem(panel, QRectF(0, 0, empty->width(), empty->height()));
        QVERIFY2(box.width() > 200 && box.height() > 200 && box.top() > 80,
                 qPrintable(QStringLiteral("empty view at %1,%2 %3x%4")
                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        save(QStringLiteral("shown_items_queue_empty.png"));
    }
};

QTEST_MAIN(PlayerShownItemsTest)
#include "tst_player_shown_items.moc"

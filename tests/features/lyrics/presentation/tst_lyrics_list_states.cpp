// The lyrics page and its timed list in the signed-in shell, rendered in a
// shown offscreen window against the fake server's lyrics, with a player on
// a scripted engine whose position the test moves: the list's space above
// and below, lyrics replaced by the same cues (rows and the user's scroll
// kept), lyrics without any time (no active row, taps do nothing), the
// active row's first line taking its look at once while the lines under it
// ease, the untimed page's line height, and an offset that failed to load
// (its steps disabled), other cues standing centred at once, and the
// shared loading and empty views. In the player's lyric card a long sung line shrinks
// to show whole; the compact lines cross-fade without two blocks drawn
// strongly over each other.

#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/data/lyrics_offset_repository.h"
#include "core/network/http_client_provider.h"
#include "l10n/app_localizations.h"

#include "support/await_task.h"
#include "support/lyrics_page_test.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/router_scene.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QWheelEvent>
#include <QQmlProperty>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Twenty cues, one every two seconds from 0.5 s; with `translated` each
// has a second line under it.
QString twentyCues(bool translated = false) {
    QStringList lines;
    for (int i = 0; i < 20; ++i) {
        const int ms = 500 + i * 2000;
        const QString stamp = QStringLiteral("[%1:%2.%3]")
                                  .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                                  .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
        lines << stamp + QStringLiteral("Line number %1 of the song").arg(i);
        if (translated) lines << stamp + QStringLiteral("Translation %1").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

// A store whose offsets cannot be read.
class UnreadableOffsets : public LyricsOffsetRepository {
public:
    QCoro::Task<std::chrono::milliseconds> load(QString) override {
        throw std::runtime_error("the offsets cannot be read");
        co_return std::chrono::milliseconds(0);
    }
    QCoro::Task<void> save(QString, std::chrono::milliseconds) override { co_return; }
};

}  // namespace

class LyricsListStatesTest : public LyricsPageTest {
    Q_OBJECT

    QString timedLyrics() const override { return twentyCues(); }
    void prepare() override {
        if (QByteArray(QTest::currentTestFunction()) == "failedOffsetDisablesTheSteps")
            container().overrideWithValue<LyricsOffsetRepository>(lyricsOffsetRepositoryProvider,
                                                                  std::make_shared<UnreadableOffsets>());
    }

    // A timed list placed in the window, filling an 800 x 600 box.
    QQuickItem *placeList(const QString &content) {
        QQuickItem *list = _scene->place(QByteArray("TimedLyricsList { width: 800; height: 600; trackId: \"") +
                                         kTimed.toUtf8() + "\" }");
        if (list) QQmlProperty::write(list, "content", content);
        return list;
    }

private slots:
    // The lyrics page's list has 0.35 of the window's height above its first
    // row and below its last, whatever its own height; the first row, when
    // active, stands in the list's centre.
    void listPaddingFollowsTheWindow_data() {
        QTest::addColumn<int>("height");
        QTest::newRow("720") << 720;
        QTest::newRow("900") << 900;
    }
    void listPaddingFollowsTheWindow() {
        QFETCH(int, height);
        _scene->resize(1000, height);
        play(kTimed);
        moveTo(0ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = shown(QStringLiteral("timed-lyrics-list"))), 20000);
        auto *header = QQmlProperty::read(list, "headerItem").value<QQuickItem *>();
        auto *footer = QQmlProperty::read(list, "footerItem").value<QQuickItem *>();
        QVERIFY(header && footer);
        QTRY_COMPARE(header->height(), 0.35 * height);
        QCOMPARE(footer->height(), 0.35 * height);
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = shown(QStringLiteral("lyric-row-0"))));
        QCOMPARE(first->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y(),
                 header->y() + header->height());
    }

    // The user scrolled the list with the wheel; lyrics come again with the
    // same cues (a tag more): the rows stay the same rows and the list
    // stays where the user left it.
    void sameCuesKeepTheRowsAndTheScroll() {
        play(kTimed);
        moveTo(10600ms);  // row 5
        QQuickItem *list = placeList(twentyCues());
        QVERIFY(list);
        QPointer<QQuickItem> row5;
        QTRY_VERIFY_WITH_TIMEOUT((row5 = findIn(list, QStringLiteral("lyric-row-5"))), 10000);
        QTRY_COMPARE(QQmlProperty::read(list, "centeredIndex").toInt(), 5);
        _scene->settle(400);
        const double centred = list->property("contentY").toDouble();
        const QPointF inside = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QWheelEvent wheel(inside, inside, QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&_scene->window(), &wheel);
        QTRY_VERIFY(!list->property("moving").toBool());
        const double scrolled = list->property("contentY").toDouble();
        QVERIFY2(std::abs(scrolled - centred) > 20, "the wheel moved the list");
        QVERIFY(row5);

        QQmlProperty::write(list, "content", QStringLiteral("[ar:Someone]\n") + twentyCues());
        _scene->settle(600);
        QVERIFY2(row5, "the row was made anew");
        QCOMPARE(findIn(list, QStringLiteral("lyric-row-5")), row5.data());
        QVERIFY2(std::abs(list->property("contentY").toDouble() - scrolled) < 1,
                 qPrintable(QStringLiteral("%1, was %2").arg(list->property("contentY").toDouble()).arg(scrolled)));
        QCOMPARE(QQmlProperty::read(row5, "isActive").toBool(), true);

        // Other cues do replace the rows.
        QQmlProperty::write(list, "content", twentyCues(true));
        _scene->settle(300);
        QTRY_VERIFY(!row5);
    }

    // Other cues replace the shown ones while the list is live: the active
    // row stands centred from the first frame on, in its active look, with
    // no scroll to it and no easing in.
    void otherCuesStandCentredAtOnce() {
        play(kTimed);
        moveTo(10600ms);  // row 5
        QQuickItem *list = placeList(twentyCues());
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(list, "centeredIndex").toInt(), 5, 10000);
        _scene->settle(400);

        QQmlProperty::write(list, "content", twentyCues(true));
        QList<double> offCentre, translation;
        double finalSize = -1;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400) {
            QTest::qWait(5);
            QQuickItem *row = findIn(list, QStringLiteral("lyric-row-5"));
            QQuickItem *under = findIn(list, QStringLiteral("lyric-translation-5"));
            QVERIFY2(row && under, "the new active row is built at once");
            QVERIFY(QQmlProperty::read(row, "isActive").toBool());
            const QPointF centre = row->mapToItem(list, QPointF(row->width() / 2, row->height() / 2));
            offCentre << std::abs(centre.y() - list->height() / 2);
            translation << QQmlProperty::read(under, "font").value<QFont>().pixelSize() * under->scale();
            finalSize = QQmlProperty::read(under, "font").value<QFont>().pixelSize();
        }
        for (double d : offCentre) QVERIFY2(d < 1, qPrintable(QStringLiteral("%1 from the centre").arg(d)));
        for (double size : translation)
            QVERIFY2(std::abs(size - finalSize) < 0.01, qPrintable(QStringLiteral("%1, drawn at %2").arg(size).arg(finalSize)));
        QCOMPARE(QQmlProperty::read(list, "centeredIndex").toInt(), 5);
    }

    // While the lyrics load the page shows the shared loading view, a
    // centred indicator over "Loading..." in the listener's language; the
    // server then sends lyrics with nothing to show: the shared empty view,
    // centred in the body (a 56-point icon, the button 18 under the
    // message).
    void loadingAndEmptyViewsAreTheSharedOnes_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("loading");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Loading...") << QStringLiteral("No lyrics");
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("加载中...") << QStringLiteral("暂无歌词");
    }
    void loadingAndEmptyViewsAreTheSharedOnes() {
        QFETCH(QString, locale);
        QFETCH(QString, loading);
        QFETCH(QString, title);
        AppLocalizations::setActiveLocaleName(locale);
        const QString held = DemoLibrary::trackId(9);
        auto waiting = std::make_shared<QList<HttpResponder>>();
        _scene->server().removeRoute("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"));
        _scene->server().routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"),
                                       [waiting](const RecordedRequest &, HttpResponder responder) { waiting->append(responder); });
        openPage(QStringLiteral("/library-lyrics/") + held);
        QQuickItem *body = shown(QStringLiteral("lyrics-body"));
        QVERIFY(body);
        QQuickItem *spinner = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((spinner = shown(QStringLiteral("lyrics-loading"))), 10000);
        QTRY_VERIFY(!waiting->isEmpty());
        QQuickItem *label = nullptr;
        std::function<QQuickItem *(QQuickItem *)> labelIn = [&](QQuickItem *item) -> QQuickItem * {
            if (textOf(item) == loading && RouterScene::effectivelyVisible(item)) return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = labelIn(child)) return found;
            return nullptr;
        };
        QVERIFY2((label = labelIn(spinner)), "the loading view says so");
        const QPointF labelCentre = label->mapToItem(body, QPointF(label->width() / 2, 0));
        QVERIFY(std::abs(labelCentre.x() - body->width() / 2) < 1);
        QVERIFY(labelCentre.y() > body->height() / 2 - 60 && labelCentre.y() < body->height() / 2 + 60);

        waiting->first().reply(HttpResponse::json(QJsonObject{{QStringLiteral("track_id"), held},
                                                              {QStringLiteral("content"), QStringLiteral("[ar:Someone]\n[ti:Song]\n")},
                                                              {QStringLiteral("path"), QStringLiteral("/music/a.lrc")},
                                                              {QStringLiteral("encoding"), QStringLiteral("utf-8")}}));
        QQuickItem *empty = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((empty = shown(QStringLiteral("lyrics-empty"))), 10000);
        _scene->settle(100);
        const QPointF centre = empty->mapToItem(body, QPointF(empty->width() / 2, empty->height() / 2));
        QVERIFY2(std::abs(centre.x() - body->width() / 2) < 1 && std::abs(centre.y() - body->height() / 2) < 1,
                 qPrintable(QStringLiteral("centred at %1,%2 in %3x%4").arg(centre.x()).arg(centre.y()).arg(body->width()).arg(body->height())));
        QQuickItem *titleText = findIn(empty, QStringLiteral("empty-state-title"));
        QQuickItem *message = findIn(empty, QStringLiteral("empty-state-message"));
        QQuickItem *button = findIn(empty, QStringLiteral("search-online-lyrics-empty"));
        QVERIFY(titleText && message && button);
        QCOMPARE(textOf(titleText), title);
        QQuickItem *icon = titleText->parentItem()->childItems().first();
        QCOMPARE(icon->height(), 56.0);
        const double messageBottom = message->mapToItem(body, QPointF(0, message->height())).y();
        QCOMPARE(button->mapToItem(body, QPointF(0, 0)).y() - messageBottom, 18.0);
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // Lyrics without any time: no row is active, nothing is centred and a
    // tap seeks nowhere.
    void untimedCuesHaveNoActiveRow() {
        play(kTimed);
        moveTo(5000ms);
        QQuickItem *list = placeList(QStringLiteral("first line\nsecond line\nthird line\n"));
        QVERIFY(list);
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = findIn(list, QStringLiteral("lyric-row-1"))), 10000);
        _scene->settle(300);
        for (int i = 0; i < 3; ++i) {
            QQuickItem *each = findIn(list, QStringLiteral("lyric-row-%1").arg(i));
            QVERIFY(each);
            QVERIFY2(!QQmlProperty::read(each, "isActive").toBool(), qPrintable(QString::number(i)));
        }
        QCOMPARE(QQmlProperty::read(list, "centeredIndex").toInt(), -1);
        const int commands = int(_engine->commands.size());
        QVERIFY(click(row));
        _scene->settle(300);
        QVERIFY(std::none_of(_engine->commands.begin() + commands, _engine->commands.end(),
                             [](const QString &c) { return c.startsWith(QLatin1String("seek")); }));
        QCOMPARE(_player->state().position, 5000ms);
    }

    // A new active row: its first line is drawn at its new size and colour
    // from the first frame on; the translation under it eases there.
    void firstLineSwitchesAtOnceTheRestEases() {
        play(kTimed);
        moveTo(10600ms);  // row 5
        QQuickItem *list = placeList(twentyCues(true));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(findIn(list, QStringLiteral("lyric-words-6")), 10000);
        QTRY_COMPARE(QQmlProperty::read(list, "centeredIndex").toInt(), 5);
        const auto drawn = [&](const QString &name) {
            QQuickItem *item = findIn(list, name);
            return item ? QQmlProperty::read(item, "font").value<QFont>().pixelSize() * item->scale() : -1.0;
        };
        const double active = drawn(QStringLiteral("lyric-words-5"));
        const double other = drawn(QStringLiteral("lyric-words-6"));
        QVERIFY(active > other + 1);
        const QColor activeColour = QQmlProperty::read(findIn(list, QStringLiteral("lyric-words-5")), "color").value<QColor>();

        moveTo(12600ms);  // row 6
        QList<double> first, translation;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400) {
            first << drawn(QStringLiteral("lyric-words-6"));
            translation << drawn(QStringLiteral("lyric-translation-6"));
            QCOMPARE(QQmlProperty::read(findIn(list, QStringLiteral("lyric-words-6")), "color").value<QColor>(), activeColour);
            QTest::qWait(5);
        }
        for (double size : first) QCOMPARE(size, active);
        QQuickItem *under = findIn(list, QStringLiteral("lyric-translation-6"));
        QVERIFY(under);
        const double final = QQmlProperty::read(under, "font").value<QFont>().pixelSize();
        QVERIFY2(std::any_of(translation.cbegin(), translation.cend(),
                             [&](double s) { return s > other + 0.2 && s < final - 0.2; }),
                 "the translation eases to its size");
        QTRY_COMPARE(under->scale(), 1.0);
    }

    // Untimed lyrics on the page: the text runs with a line height of 1.7.
    void untimedTextLineHeight() {
        openPage(QStringLiteral("/library-lyrics/") + kUntimed);
        QQuickItem *text = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((text = shown(QStringLiteral("lyrics-untimed-text"))), 20000);
        _scene->settle(200);
        const QString content = textOf(text);
        const int second = int(content.indexOf(QLatin1Char('\n'))) + 1;
        QVERIFY(second > 0);
        QRectF top, next;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, top), Q_ARG(int, 0));
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, next), Q_ARG(int, second));
        const QFontMetricsF metrics(QQmlProperty::read(text, "font").value<QFont>());
        const double step = next.top() - top.top();
        QVERIFY2(std::abs(step - 1.7 * metrics.height()) < 2,
                 qPrintable(QStringLiteral("lines %1 apart at a font %2 high").arg(step).arg(metrics.height())));
    }

    // The offset could not be read: the sheet reads "0.0 s · in sync" and
    // both steps are disabled; a click on them changes nothing.
    void failedOffsetDisablesTheSteps() {
        play(kTimed);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("timed-lyrics-list")), 20000);
        auto offset = container().read(lyricsOffsetProvider(kTimed));
        QTRY_VERIFY(offset->loadFailed());
        QVERIFY(click(shown(QStringLiteral("open-lyrics-offset-controls"))));
        QTRY_VERIFY(shown(QStringLiteral("lyrics-offset-controls")));
        QCOMPARE(textOf(shown(QStringLiteral("lyrics-offset-value"))), QStringLiteral("0.0 s · in sync"));
        for (const char *name : {"increase-lyrics-offset", "decrease-lyrics-offset"}) {
            QQuickItem *button = shown(QString::fromLatin1(name));
            QVERIFY(button);
            QVERIFY2(!button->isEnabled(), name);
            QVERIFY(click(button));
        }
        QCOMPARE(textOf(shown(QStringLiteral("lyrics-offset-value"))), QStringLiteral("0.0 s · in sync"));
        QCOMPARE(offset->offset(), std::nullopt);
    }

    // The player's lyric card as wide as at 1400 x 900: a sung line too long
    // for two rows at the sung size is drawn smaller and shows whole, not
    // cut with an ellipsis; a short one keeps the sung size.
    void longSungLineShowsWholeInTheCard() {
        const QString id = DemoLibrary::trackId(3);
        _lyrics->contents.insert(id, QStringLiteral("[00:00.00]Hold the fire through the night and carry every name "
                                                    "we gave the river down to the sea\n[00:10.00]Short one\n"
                                                    "[00:20.00]And when the morning comes around again we will be walking "
                                                    "across the garden where the trees lean over the water\n"));
        play(id);
        moveTo(1000ms);
        QQuickItem *card = _scene->place(QByteArray("LyricsCard { width: 350; height: 600; trackId: \"") + id.toUtf8() + "\" }");
        QVERIFY(card);
        QQuickItem *words = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((words = findIn(card, QStringLiteral("lyric-words-0"))) &&
                                     QQmlProperty::read(words, "active").toBool(), 20000);
        _scene->settle(400);
        const QFont font = QQmlProperty::read(words, "font").value<QFont>();
        const double needed = QFontMetricsF(font).horizontalAdvance(QQmlProperty::read(words, "text").toString());
        QVERIFY2(needed <= 2 * words->width(),
                 qPrintable(QStringLiteral("%1 of text for two rows of %2 at %3 px").arg(needed).arg(words->width()).arg(font.pixelSize())));
        QQuickItem *list = findIn(card, QStringLiteral("now-playing-lyrics-body"));
        QVERIFY(list);
        const double sungSize = QQmlProperty::read(list, "activeFontSize").toDouble();
        QVERIFY(font.pixelSize() < sungSize);
        QVERIFY(font.pixelSize() >= QQmlProperty::read(list, "fontSize").toDouble() - 0.5);
        // A line too long for two rows even at the others' size wraps on.
        moveTo(20500ms);
        QQuickItem *longest = nullptr;
        QTRY_VERIFY((longest = findIn(card, QStringLiteral("lyric-words-2"))) && QQmlProperty::read(longest, "active").toBool());
        _scene->settle(400);
        const QFont longestFont = QQmlProperty::read(longest, "font").value<QFont>();
        const double rowHeight = longestFont.pixelSize() * QQmlProperty::read(longest, "lineHeight").toDouble();
        const int rows = int(std::lround(longest->implicitHeight() / rowHeight));
        const double longestNeeds =
            QFontMetricsF(longestFont).horizontalAdvance(QQmlProperty::read(longest, "text").toString());
        QVERIFY2(rows > 2 && longestNeeds <= rows * longest->width(),
                 qPrintable(QStringLiteral("%1 of text in %2 rows of %3").arg(longestNeeds).arg(rows).arg(longest->width())));

        // The short line, once sung, has the sung size.
        moveTo(10500ms);
        QQuickItem *shortLine = nullptr;
        QTRY_VERIFY((shortLine = findIn(card, QStringLiteral("lyric-words-1"))) && QQmlProperty::read(shortLine, "active").toBool());
        QTRY_COMPARE(double(QQmlProperty::read(shortLine, "font").value<QFont>().pixelSize()), std::floor(sungSize));
    }

    // A cue whose translation wraps to many rows: the lyrics page shows it
    // whole; the player's lyric card cuts it after two rows.
    void linesUnderTheFirstAreWholeOnThePage() {
        const QString id = DemoLibrary::trackId(4);
        QStringList words;
        for (int i = 0; i < 60; ++i) words << QStringLiteral("translation words that go on");
        const QString under = words.join(QLatin1Char(' '));
        _lyrics->contents.insert(id, QStringLiteral("[00:00.50]Sung line\n[00:00.50]") + under +
                                         QStringLiteral("\n[00:10.00]Next line\n"));
        play(id);
        moveTo(1000ms);
        openPage(QStringLiteral("/player/lyrics/") + id);
        QQuickItem *shownUnder = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((shownUnder = shown(QStringLiteral("lyric-translation-0"))), 20000);
        _scene->settle(300);
        QCOMPARE(textOf(shownUnder), under);
        QVERIFY2(QQmlProperty::read(shownUnder, "lineCount").toInt() > 2,
                 qPrintable(QString::number(QQmlProperty::read(shownUnder, "lineCount").toInt())));
        QVERIFY(!QQmlProperty::read(shownUnder, "truncated").toBool());

        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle(200);
        QQuickItem *card = _scene->place(QByteArray("LyricsCard { width: 350; height: 600; trackId: \"") + id.toUtf8() + "\" }");
        QVERIFY(card);
        QQuickItem *cut = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cut = findIn(card, QStringLiteral("lyric-translation-0"))), 20000);
        _scene->settle(300);
        QCOMPARE(QQmlProperty::read(cut, "lineCount").toInt(), 2);
        QVERIFY(QQmlProperty::read(cut, "truncated").toBool());
    }

    // A change of the compact lines: while the old block fades and the new
    // one rises, their opacities never add up to more than one.
    void compactLinesCrossFade() {
        play(kTimed);
        moveTo(10600ms);
        QQuickItem *compact = _scene->place(QByteArray("CompactLyrics { width: 600; height: 200; trackId: \"") +
                                            kTimed.toUtf8() + "\" }");
        QVERIFY(compact);
        QQmlProperty::write(compact, "content", twentyCues());
        QTRY_VERIFY_WITH_TIMEOUT(findIn(compact, QStringLiteral("compact-current-lyric")), 10000);
        _scene->settle(400);
        moveTo(12600ms);
        QElapsedTimer clock;
        clock.start();
        int both = 0;
        while (clock.elapsed() < 400) {
            auto *current = QQmlProperty::read(compact, "currentBlock").value<QQuickItem *>();
            QQuickItem *leaving = nullptr;
            for (QQuickItem *child : compact->childItems())
                if (child->objectName() == QLatin1String("compact-lyrics-leaving")) leaving = child;
            if (current && leaving && leaving->isVisible()) {
                ++both;
                QVERIFY2(current->opacity() + leaving->opacity() <= 1.02,
                         qPrintable(QStringLiteral("%1 over %2").arg(current->opacity()).arg(leaving->opacity())));
            }
            QTest::qWait(4);
        }
        QVERIFY(both > 0);
    }
};

MORAVINE_TEST_MAIN(LyricsListStatesTest)
#include "tst_lyrics_list_states.moc"

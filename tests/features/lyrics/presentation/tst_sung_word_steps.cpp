// The word under way on the lyrics page, step by step (see
// support/lyrics_page_test.h): a step draws again only the ink of the
// word's glyphs, not a box with room around them; and what the steps
// through a word draw at given times is what the word drawn anew at those
// times shows; on the software renderer they are drawn straight into the
// window, without an image of the word.

#include "support/lyrics_page_test.h"

#include <QSGRendererInterface>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class TstSungWordSteps : public LyricsPageTest {
    Q_OBJECT

    void useEffect(const QString &effect) {
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setWordByWordRenderMode(effect == QLatin1String("fill")
                                                           ? WordByWordRenderMode::leftToRightFill
                                                           : WordByWordRenderMode::colorFade));
    }
    void restoreEffect() {
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->setWordByWordRenderMode(WordByWordRenderMode::colorFade));
    }
    // The line's sung part (the word under way), or null.
    static QQuickItem *sungPart(QQuickItem *words) {
        for (QQuickItem *child : words->childItems())
            if (child->isVisible()) return child;
        return nullptr;
    }
    // The box in the window's pixels.
    QRect pixelsOf(QQuickItem *item, QRectF box, qreal ratio) {
        const QRectF r = item->mapRectToScene(box);
        return QRect(QPoint(int(std::floor(r.left() * ratio)), int(std::floor(r.top() * ratio))),
                     QPoint(int(std::ceil(r.right() * ratio)) - 1, int(std::ceil(r.bottom() * ratio)) - 1));
    }
    // The player moved to `ms`, and the word under way there drawn: its box
    // is known once its picture is made, in a frame after the move (on a
    // slow build, a while after).
    void moveAndDraw(QQuickItem *words, int ms) {
        moveTo(std::chrono::milliseconds(ms));
        // (A word whose box stays unknown shows as a failed comparison below.)
        (void)QTest::qWaitFor([&] {
            const QRectF box = QQmlProperty::read(words, "sungBox").toRectF();
            return box.width() > 0 || box == QRectF();
        }, 5000);
    }
    // Both effects of a word under way.
    static void effectRows() {
        QTest::addColumn<QString>("effect");
        QTest::newRow("fade") << QStringLiteral("fade");
        QTest::newRow("fill") << QStringLiteral("fill");
    }
    // Row 15 of the timed track, paused in the middle of a word under way:
    // its line, and the time.
    QQuickItem *pausedInAWord(const QString &effect, int &at) {
        if (!openCentredOnRow15()) return nullptr;
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        if (!words || !QTest::qWaitFor([&] { return QQmlProperty::read(words, "effect").toString() == effect; }, 10000))
            return nullptr;
        double fraction = 0;
        for (at = 30600; at < 32500 && (fraction < 0.35 || fraction > 0.65 || !sungPart(words)); at += 37) {
            moveAndDraw(words, at);
            fraction = QQmlProperty::read(words, "sungFraction").toDouble();
        }
        return sungPart(words) ? words : nullptr;
    }

private slots:
    // Hiding the sung part takes away exactly what its steps draw: the
    // box a step dirties holds all of it and is no larger than its ink
    // (the fade's word: the ink of all its glyphs; the fill's: the part
    // filled so far, inside the word's ink).
    void stepDrawsTheWordsInkOnly_data() { effectRows(); }
    void stepDrawsTheWordsInkOnly() {
        QFETCH(QString, effect);
        useEffect(effect);
        const auto restore = qScopeGuard([this] { restoreEffect(); });
        int at = 0;
        QQuickItem *words = pausedInAWord(effect, at);
        QVERIFY(words);
        QQuickItem *part = sungPart(words);
        _scene->settle(300);
        const QImage drawn = _scene->grab();
        const qreal ratio = drawn.devicePixelRatio();
        const QRectF sungBox = QQmlProperty::read(words, "sungBox").toRectF();
        QVERIFY(!sungBox.isEmpty());
        part->setVisible(false);
        const auto show = qScopeGuard([part] { part->setVisible(true); });
        _scene->settle(300);
        const QImage without = _scene->grab();
        QCOMPARE(without.size(), drawn.size());
        QRect changed;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != without.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        QVERIFY2(!changed.isEmpty(), "the sung part drew nothing");
        const QRect box = pixelsOf(words, sungBox, ratio);
        const QRect partBox = pixelsOf(part, QRectF(0, 0, part->width(), part->height()), ratio);
        const QString seen = QStringLiteral("drawn %1,%2 %3x%4; step box %5,%6 %7x%8; part %9x%10")
                                 .arg(changed.x()).arg(changed.y()).arg(changed.width()).arg(changed.height())
                                 .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                 .arg(partBox.width()).arg(partBox.height());
        QVERIFY2(box.contains(changed), qPrintable(seen));
        // The faintest edge of the ink may leave a pixel as it was.
        QVERIFY2(box.height() <= changed.height() + 2, qPrintable(seen));
        if (effect == QLatin1String("fade")) QVERIFY2(box.width() <= changed.width() + 2, qPrintable(seen));
        QVERIFY2(box.width() * box.height() < partBox.width() * partBox.height() * 3 / 4, qPrintable(seen));
    }

    // The pixels of the word at given times, reached by the steps through
    // the word, are those of the word drawn anew at those times (reached
    // from the word before, so that its picture is made again).
    void stepsDrawWhatAWordDrawnAnewShows_data() { effectRows(); }
    void stepsDrawWhatAWordDrawnAnewShows() {
        QFETCH(QString, effect);
        useEffect(effect);
        const auto restore = qScopeGuard([this] { restoreEffect(); });
        int at = 0;
        QQuickItem *words = pausedInAWord(effect, at);
        QVERIFY(words);
        // The word's first time, and a time in the word before it.
        const QRectF word = QQmlProperty::read(words, "sungBox").toRectF();
        int first = at, before = -1;
        for (int ms = at - 5; ms > 30000; ms -= 5) {
            moveAndDraw(words, ms);
            const QRectF box = QQmlProperty::read(words, "sungBox").toRectF();
            if (box == word) { first = ms; continue; }
            if (!box.isEmpty()) { before = ms; break; }
        }
        QVERIFY(before > 0);
        const QRect area = pixelsOf(words, QRectF(0, 0, words->width(), words->height()), 1).intersected(
            QRect(QPoint(0, 0), _scene->window().size()));
        QList<int> times;
        for (int ms = first; ms < first + 400 && times.size() < 6; ms += 23) times << ms;
        QList<QImage> stepped;
        for (const int ms : times) {
            moveTo(std::chrono::milliseconds(ms));
            _scene->settle(60);
            stepped << _scene->grab().copy(area);
        }
        for (qsizetype i = 0; i < times.size(); ++i) {
            moveTo(std::chrono::milliseconds(before));
            _scene->settle(60);
            moveTo(std::chrono::milliseconds(times[i]));
            _scene->settle(60);
            QVERIFY2(_scene->grab().copy(area) == stepped[i],
                     qPrintable(QStringLiteral("the word at %1 ms drawn by steps differs from it drawn anew").arg(times[i])));
        }
        // The steps moved the word on.
        QVERIFY(stepped.first() != stepped.last());
    }

    // On the software renderer the steps through a word, and the next
    // word, are drawn straight into the window: no image is made for them,
    // and the word still moves on.
    void stepsMakeNoImageOnTheSoftwareRenderer_data() { effectRows(); }
    void stepsMakeNoImageOnTheSoftwareRenderer() {
        QFETCH(QString, effect);
        const QSGRendererInterface *renderer = _scene->window().rendererInterface();
        if (!renderer || renderer->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the window is not drawn by the software renderer");
        useEffect(effect);
        const auto restore = qScopeGuard([this] { restoreEffect(); });
        int at = 0;
        QQuickItem *words = pausedInAWord(effect, at);
        QVERIFY(words);
        const QRect area = pixelsOf(words, QRectF(0, 0, words->width(), words->height()), 1).intersected(
            QRect(QPoint(0, 0), _scene->window().size()));
        const QImage first = _scene->grab().copy(area);
        const int before = QQmlProperty::read(words, "sungImagesMade").toInt();
        const QRectF word = QQmlProperty::read(words, "sungBox").toRectF();
        bool nextWord = false;
        for (int ms = at + 17; ms < at + 1500 && !nextWord; ms += 17) {
            moveAndDraw(words, ms);
            _scene->settle(20);
            const QRectF box = QQmlProperty::read(words, "sungBox").toRectF();
            nextWord = !box.isEmpty() && box != word;
        }
        QVERIFY2(nextWord, "no next word under way");
        QVERIFY(_scene->grab().copy(area) != first);
        QCOMPARE(QQmlProperty::read(words, "sungImagesMade").toInt() - before, 0);
    }
};

MORAVINE_TEST_MAIN(TstSungWordSteps)
#include "tst_sung_word_steps.moc"

// The lyrics page's timed list as the player plays (see
// support/lyrics_page_test.h): it centres the active row and fills its
// words as the position advances, ticks only while the active line plays,
// keeps a user scroll until the next row and seeks on a tap with the offset
// applied; a position report is drawn by the next frame, with none of its
// own; the word effect moves at every frame (without a new image per
// frame), also drawn through a layer, and asks for none while it cannot
// move, steps with the list's scroll, rests while the window is unseen, and
// draws the sung text where it lies; a new active row takes its size at
// once.

#include "support/lyrics_page_test.h"

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class TstLyricsPagePlaying : public LyricsPageTest {
    Q_OBJECT

private slots:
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

    // A report while the effect moves only sets the effect's clock: it is
    // drawn by the next frame the window draws anyway, not at once (which
    // would be a frame of its own a few milliseconds from that step's), and
    // that frame goes on from it with the time since it, never from an older
    // report's clock (a late report steps the effect back to it). Whether
    // the window then draws more often is the render bench's to measure:
    // this window's render loop paces its frames by itself.
    void reportIsDrawnByTheNextFrame() {
        play(kTimed);
        moveTo(30600ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyric-words-15")), 20000);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        _scene->settle(200);

        QElapsedTimer clock;
        clock.start();
        QList<double> frameMs;
        // The report last sent and when.
        double reportMs = -1, reportAt = 0;
        QStringList wrong;
        const QMetaObject::Connection recording = connect(&_scene->window(), &QQuickWindow::frameSwapped, this, [&] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            frameMs << now;
            // A frame already on its way when the report came shows the
            // step before it; the first one a whole step after it must
            // show the report's clock.
            if (reportMs < 0 || now - reportAt < 17) return;
            const double drawn = QQmlProperty::read(words, "displayedPositionMs").toDouble();
            if (drawn < reportMs || drawn > reportMs + (now - reportAt) + 1)
                wrong << QStringLiteral("%1 ms drawn %2 ms after a report of %3 ms").arg(drawn).arg(now - reportAt).arg(reportMs);
            reportMs = -1;
        });
        constexpr int kReports = 12;
        constexpr int kIntervalMs = 45;

        // Reports a few milliseconds after a frame, where a report drawn at
        // once would be a frame of its own before the next one.
        int reports = 0;
        QTimer reporter;
        reporter.setInterval(kIntervalMs);
        connect(&reporter, &QTimer::timeout, this, [&] {
            if (reports == kReports) return;
            const double shownNow = QQmlProperty::read(words, "displayedPositionMs").toDouble();
            // Behind the picture every other time, as a late report is.
            reportMs = std::floor(shownNow) - (reports % 2 ? 60 : 0);
            reportAt = double(clock.nsecsElapsed()) / 1e6;
            ++reports;
            Q_EMIT _engine->positionChanged(std::chrono::milliseconds(qint64(reportMs)));
            // Nothing drawn for the report itself: the effect stands where
            // the last step put it until the next one.
            const double after = QQmlProperty::read(words, "displayedPositionMs").toDouble();
            if (after != shownNow)
                wrong << QStringLiteral("a report of %1 ms drawn at once (%2 ms before it)").arg(reportMs).arg(shownNow);
        });
        reporter.start();
        QTRY_COMPARE_WITH_TIMEOUT(reports, kReports, 5000);
        QTest::qWait(kIntervalMs);
        reporter.stop();
        disconnect(recording);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        QVERIFY2(frameMs.size() >= 20, qPrintable(QStringLiteral("%1 frames").arg(frameMs.size())));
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
        const int imagesBefore = QQmlProperty::read(words, "sungImagesMade").toInt();
        QTest::qWait(500);
        disconnect(recording);
        QVERIFY2(shownAt.size() >= 12, qPrintable(QStringLiteral("%1 frames in 500 ms").arg(shownAt.size())));
        // The word under way is drawn again in the pixels it has: a new
        // image per word (two or three in half a second), not per frame.
        const int images = QQmlProperty::read(words, "sungImagesMade").toInt() - imagesBefore;
        QVERIFY2(images <= 4, qPrintable(QStringLiteral("%1 images for %2 frames").arg(images).arg(shownAt.size())));
        QList<double> gaps;
        for (qsizetype i = 1; i < shownAt.size(); ++i) {
            QVERIFY2(shownAt[i] > shownAt[i - 1],
                     qPrintable(QStringLiteral("frame %1 at %2 ms, the one before at %3 ms").arg(i).arg(shownAt[i]).arg(shownAt[i - 1])));
            gaps << frameMs[i] - frameMs[i - 1];
        }
        std::sort(gaps.begin(), gaps.end());
        QVERIFY2(gaps[gaps.size() / 2] < 30, qPrintable(QStringLiteral("median frame gap %1 ms").arg(gaps[gaps.size() / 2])));
    }

    // The list drawn through a layer (as a page is while it is dragged
    // away): the sung word looks as it does drawn straight into the window,
    // and moves on inside the layer as the song plays.
    void sungWordDrawsInsideALayer() {
        QQuickItem *list = openCentredOnRow15();
        QVERIFY(list);
        moveTo(31020ms);
        QQuickItem *words = shown(QStringLiteral("lyric-words-15"));
        QTRY_VERIFY(std::any_of(words->childItems().cbegin(), words->childItems().cend(),
                                [](QQuickItem *child) { return child->isVisible(); }));
        _scene->settle(300);
        const QRect area = words->mapRectToScene(QRectF(0, 0, words->width(), words->height())).toAlignedRect();
        const QImage direct = _scene->grab().copy(area);
        QVERIFY(QQmlProperty::write(list, QStringLiteral("layer.enabled"), true));
        const auto restore = qScopeGuard([list] { QQmlProperty::write(list, QStringLiteral("layer.enabled"), false); });
        _scene->settle(300);
        const QImage layered = _scene->grab().copy(area);
        QCOMPARE(layered.size(), direct.size());
        // A layer draws text a shade differently everywhere; the sung
        // characters are in the word colour in both, as many of them.
        const QColor word = QQmlProperty::read(words, "preferences").value<LyricsDisplayPreferences *>()->wordColor();
        const auto sungPixels = [&word](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (std::abs(qRed(p) - word.red()) + std::abs(qGreen(p) - word.green()) + std::abs(qBlue(p) - word.blue()) < 40) ++n;
                }
            return n;
        };
        const int sungDirect = sungPixels(direct), sungLayered = sungPixels(layered);
        QVERIFY2(sungDirect > 20 && std::abs(sungLayered - sungDirect) <= sungDirect / 10,
                 qPrintable(QStringLiteral("%1 pixels in the word colour inside the layer, %2 without").arg(sungLayered).arg(sungDirect)));

        Q_EMIT _engine->playingChanged(true);
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), true);
        const QImage first = _scene->grab().copy(area);
        QTest::qWait(300);
        QVERIFY2(_scene->grab().copy(area) != first, "the sung word stood still inside the layer");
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

        // Unseen, the list stands still through several line changes: no
        // row takes the active look or lays its words out again, the list
        // does not scroll, the words do not follow the reports. Shown again,
        // the row of the position is active, sized and centred at once, in
        // the frame that shows it, and its words go on from the position.
        _scene->window().hide();
        QTRY_COMPARE(QQmlProperty::read(words, "ticking").toBool(), false);
        const double standing = list->property("contentY").toDouble();
        const double drawnAt = QQmlProperty::read(words, "displayedPositionMs").toDouble();
        QQuickItem *between = shown(QStringLiteral("lyric-words-16"));
        QVERIFY(between);
        QSignalSpy restyled(words, SIGNAL(styleChanged()));
        QSignalSpy betweenRestyled(between, SIGNAL(styleChanged()));
        QSignalSpy scrolled(list, SIGNAL(contentYChanged()));
        for (const auto at : {32600ms, 33600ms, 34600ms, 34800ms}) moveTo(at);
        _scene->settle(100);
        QCOMPARE(QQmlProperty::read(words, "active").toBool(), true);
        QCOMPARE(QQmlProperty::read(between, "active").toBool(), false);
        QCOMPARE(QQmlProperty::read(words, "displayedPositionMs").toDouble(), drawnAt);
        QCOMPARE(restyled.count(), 0);
        QCOMPARE(betweenRestyled.count(), 0);
        QCOMPARE(scrolled.count(), 0);
        QCOMPARE(list->property("contentY").toDouble(), standing);
        _scene->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&_scene->window()));
        QQuickItem *next = shown(QStringLiteral("lyric-row-17"));
        QQuickItem *nextWords = shown(QStringLiteral("lyric-words-17"));
        QVERIFY(next && nextWords);
        QCOMPARE(QQmlProperty::read(nextWords, "active").toBool(), true);
        QCOMPARE(QQmlProperty::read(words, "active").toBool(), false);
        QVERIFY2(std::abs(offCentre(list, next)) < 2, qPrintable(QString::number(offCentre(list, next))));
        QCOMPARE(QQmlProperty::read(nextWords, "font").value<QFont>().pixelSize(), activeSize);
        QCOMPARE(QQmlProperty::read(nextWords, "ticking").toBool(), true);
        QVERIFY(QQmlProperty::read(nextWords, "displayedPositionMs").toDouble() >= 34800.0);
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
};

MORAVINE_TEST_MAIN(TstLyricsPagePlaying)
#include "tst_lyrics_page_playing.moc"

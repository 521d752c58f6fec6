// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the portrait stage's
// swipes and drag-to-dismiss, a list pulled down past its top dismissing,
// closing back one page and the dismiss shadow.

#include "core/media/media_engine.h"
#include "core/widgets/liquid_glass_scope.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/track_route_extra.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_stream_routes.h"
#include "support/player_page_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QWheelEvent>
#include <QWindow>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class PlayerPageGesturesTest : public PlayerPageTest {
    Q_OBJECT

private slots:
    // Portrait stage: swipes between the four pages and drag-to-dismiss.
    void portraitStageGestures() {
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        QCOMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);
        const QPointF middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() * 0.3));

        // 100 to the left: the lyrics page; a slow 60 back: stays there.
        drag(middle, QPointF(-100, 0));
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
        drag(middle, QPointF(60, 0), 60);
        _scene->settle(400);
        QCOMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
        QVERIFY(visible(QStringLiteral("mobile-full-lyrics-card")));
        save(QStringLiteral("player_page_portrait_lyrics_page.png"));
        drag(middle, QPointF(100, 0));
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);
        // A new track brings the stage back to the overview.
        drag(middle, QPointF(-100, 0));
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
        awaitTask(player()->next());
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);

        // A slow 100-point drag down, after the swipes, drives the dismiss
        // (progress 0.408 of 151.92) and springs back; the page stays.
        QQuickItem *page = visible(QStringLiteral("player-page"));
        QVERIFY(page);
        QObject *progress = QQmlProperty::read(page, "dismiss").value<QObject *>();
        QVERIFY(progress);
        double pulled = 0;
        drag(middle, QPointF(0, 100), 40,
             [&] { pulled = std::max(pulled, QQmlProperty::read(progress, "progress").toDouble()); });
        QVERIFY2(std::abs(pulled - 0.408) < 0.03, qPrintable(QString::number(pulled)));
        QTRY_COMPARE(QQmlProperty::read(progress, "progress").toDouble(), 0.0);
        _scene->settle(300);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        // A drag starting more than 0.6 of the screen height below the
        // stage's top does nothing.
        QVERIFY(stage->height() > 0.6 * 844 + 30);
        drag(stage->mapToScene(QPointF(stage->width() / 2, 0.6 * 844 + 20)), QPointF(0, 160), 40);
        _scene->settle(400);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        QCOMPARE(QQmlProperty::read(progress, "progress").toDouble(), 0.0);

        // 150 points down closes the player back to the library.
        drag(middle, QPointF(0, 150), 40);
        QTRY_COMPARE_WITH_TIMEOUT(_scene->router().current().path, QStringLiteral("/tracks"), 5000);
    }

    // A page's list pulled down past its top drives the dismiss through the
    // list (also from the lower part of the stage, where a drag of the stage
    // itself does nothing); inside a scrolled list the same drag scrolls it,
    // and one drag that reaches the top and goes on closes the player.
    void listPullDismisses() {
        auto lyrics = registerLyricRoutes(_scene->server(), 8);
        QString lines;
        // One line a minute: the first stays active while the test runs, so the
        // list does not move on by itself.
        for (int i = 0; i < 60; ++i) lines += QStringLiteral("[%1:00.00]Line %2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1);
        for (int i = 0; i < 5; ++i) lyrics->contents.insert(DemoLibrary::trackId(i), lines);
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        QObject *progress = QQmlProperty::read(visible(QStringLiteral("player-page")), "dismiss").value<QObject *>();
        QVERIFY(progress);
        const auto progressNow = [progress] { return QQmlProperty::read(progress, "progress").toDouble(); };

        // The information page: its list at the top, pulled down from below
        // 0.6 of the screen height by 70 units. The list gives way past its
        // top less than the finger moves; the progress is how far it gave way
        // over the dismiss distance (151.92), and released short of 0.5 it
        // springs back.
        QVERIFY(QMetaObject::invokeMethod(stage, "settlePage", Q_ARG(QVariant, 1)));
        QQuickItem *info = nullptr;
        QTRY_VERIFY((info = visible(QStringLiteral("player-info-scroller"))));
        // The page has come to rest, and its list is the stage's.
        QTRY_COMPARE(QQmlProperty::read(stage, "offset").toDouble(), stage->width());
        QTRY_VERIFY(QQmlProperty::read(stage, "_lists").value<QJSValue>().property("length").toInt() >= 1);
        _scene->settle(200);
        const QPointF low = info->mapToScene(QPointF(info->width() / 2, 0));
        const double startY = std::max(low.y() + 20, 0.6 * 844 + 20);
        QVERIFY2(startY + 10 < info->mapToScene(QPointF(0, info->height())).y(), "the list reaches below 0.6 of the screen");
        const QPointF lowPoint(low.x(), startY);
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, lowPoint.toPoint());
        for (int i = 1; i <= 7; ++i) QTest::mouseMove(&_scene->window(), (lowPoint + QPointF(0, 10 * i)).toPoint(), 30);
        QTRY_VERIFY(progressNow() > 0.05);
        QVERIFY(progressNow() < 0.5);
        QCOMPARE(QQmlProperty::read(stage, "scrollPull").toDouble(), -QQmlProperty::read(info, "verticalOvershoot").toDouble());
        QTest::qWait(120);
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (lowPoint + QPointF(0, 70)).toPoint(), 30);
        QTRY_COMPARE(progressNow(), 0.0);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        // The lyrics page: scrolled up first, a drag down of 100 scrolls the
        // list back without touching the player.
        QVERIFY(QMetaObject::invokeMethod(stage, "settlePage", Q_ARG(QVariant, 3)));
        QTRY_COMPARE(QQmlProperty::read(stage, "offset").toDouble(), 3 * stage->width());
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = visible(QStringLiteral("mobile-full-lyrics-card"))));
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = findShown(card, QStringLiteral("now-playing-lyrics-body"))), 20000);
        _scene->settle(600);
        const auto offset = [list] {
            return QQmlProperty::read(list, "contentY").toDouble() - (QQmlProperty::read(list, "originY").toDouble() -
                                                                      QQmlProperty::read(list, "topMargin").toDouble());
        };
        const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() * 0.5));
        drag(middle + QPointF(0, 150), QPointF(0, -300), 20);
        _scene->settle(600);
        QVERIFY2(offset() > 200, qPrintable(QString::number(offset())));
        const double scrolled = offset();
        drag(middle - QPointF(0, 100), QPointF(0, 100), 20);
        _scene->settle(600);
        QVERIFY(offset() < scrolled - 60);
        QVERIFY(offset() > 0);
        QCOMPARE(progressNow(), 0.0);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        save(QStringLiteral("player_page_portrait_lyrics_scrolled.png"));

        // One drag that scrolls the rest of the way up and goes on past the
        // top by far closes the player.
        const double rest = offset();
        const QPointF top = list->mapToScene(QPointF(list->width() / 2, 40));
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, top.toPoint());
        const int steps = int((rest + 340) / 10);
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(&_scene->window(), (top + QPointF(0, 10 * i)).toPoint(), 20);
        QTRY_VERIFY(progressNow() >= 0.5);
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (top + QPointF(0, 10 * steps)).toPoint(), 60);
        QTRY_COMPARE_WITH_TIMEOUT(_scene->router().current().path, QStringLiteral("/tracks"), 5000);
    }

    // The player opened as the first route closes to "/", which lands on
    // "/discover"; above other pages each way back (Escape, Alt+Left, the
    // mouse's back button, the close button) goes back exactly one page.
    void closingGoesBackOnePage_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("overLibrary");
        for (const char *way : {"escape", "alt-left", "mouse-back", "close-button"}) {
            QTest::addRow("%s, opened first", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, over a library page", way) << QString::fromLatin1(way) << true;
        }
    }
    void closingGoesBackOnePage() {
        QFETCH(QString, way);
        QFETCH(bool, overLibrary);
        QVERIFY(_scene->show(390, 844));
        if (overLibrary) {
            _scene->router().go(QStringLiteral("/tracks"));
            _scene->router().push(QStringLiteral("/albums"));
            _scene->router().push(QStringLiteral("/player"));
        } else {
            _scene->router().go(QStringLiteral("/player"));
        }
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-layout")));
        QTRY_VERIFY(visible(QStringLiteral("player-close")));
        QCOMPARE(_scene->router().canPop(), overLibrary);

        QWindow *window = &_scene->window();
        if (way == QLatin1String("escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (way == QLatin1String("alt-left")) {
            QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        } else if (way == QLatin1String("mouse-back")) {
            QTest::mouseClick(window, Qt::BackButton, {}, centreOf(visible(QStringLiteral("mobile-player-layout"))).toPoint());
        } else {
            QVERIFY(click(visible(QStringLiteral("player-close"))));
        }

        const QString expected = overLibrary ? QStringLiteral("/albums") : QStringLiteral("/discover");
        QTRY_COMPARE(_scene->router().current().path, expected);
        _scene->settle(600);
        QCOMPARE(_scene->router().current().path, expected);
        if (overLibrary) QCOMPARE(int(_scene->router().stack().size()), 2);
    }

    // While the portrait page is pulled down it shrinks away from the sides
    // and casts a shadow beside its edges that darkens with the pull: faint
    // at the start, clearly darker further down; at rest there is none.
    void dismissShadowFollowsThePull() {
        // On the light theme, where a shadow shows against the open window.
        awaitTask(_scene->container().read(playerPreferencesProvider)->setThemeMode(ThemeMode::light));
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        _scene->settle(600);
        QObject *progress = QQmlProperty::read(visible(QStringLiteral("player-page")), "dismiss").value<QObject *>();
        QVERIFY(progress);
        QQuickItem *page = visible(QStringLiteral("player-dismiss-scale"));
        QVERIFY(page);
        QVERIFY(!visible(QStringLiteral("player-dismiss-shadow")));

        // How much darker than the open background above the page the strip
        // just left of the page's edge is, in grey levels.
        const auto edgeDarkening = [&](const QString &shotName) {
            const QImage shot = _scene->grab();
            shot.save(test::artifactsDir() + QLatin1Char('/') + shotName);
            const QRectF box = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
            const double dpr = shot.devicePixelRatio();
            const auto grey = [&](QPointF at) { return qGray(shot.pixel((at * dpr).toPoint())); };
            const double y = std::min(box.top() + 120, 800.0);
            const double open = grey(QPointF(box.left() - 3, std::max(2.0, box.top() - 60)));
            return open - grey(QPointF(box.left() - 2, y));
        };

        // The progress as the stage's drag writes it.
        QVERIFY(progress->setProperty("progress", 0.08));
        _scene->settle(200);
        QVERIFY(visible(QStringLiteral("player-dismiss-shadow")));
        const double small = edgeDarkening(QStringLiteral("player_page_dismiss_small_pull.png"));
        QVERIFY(progress->setProperty("progress", 0.6));
        _scene->settle(200);
        const double large = edgeDarkening(QStringLiteral("player_page_dismiss_long_pull.png"));
        QVERIFY(progress->setProperty("progress", 0.0));
        _scene->settle(200);
        QVERIFY(!visible(QStringLiteral("player-dismiss-shadow")));
        QVERIFY2(large >= 6, qPrintable(QString::number(large)));
        QVERIFY2(small < large * 0.6, qPrintable(QStringLiteral("%1 against %2").arg(small).arg(large)));
    }
};

MORAVINE_TEST_MAIN(PlayerPageGesturesTest)
#include "tst_player_page_gestures.moc"

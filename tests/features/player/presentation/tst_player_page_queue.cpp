// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the desktop queue column:
// reopening at the current row, its header actions, handle drags, the
// remove button's tooltip and the drag cursor.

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

class PlayerPageQueueTest : public PlayerPageTest {
    Q_OBJECT

private:
    // The desktop player with eight tracks queued, the last one current.
    QStringList openDesktopQueue(int height = 560) {
        QStringList all;
        for (int i = 0; i < 8; ++i) all << DemoLibrary::trackId(i);
        if (!_scene->show(1400, height)) return {};
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        awaitTask(player()->setQueueTrackIds(all, all.at(7)));
        if (!QTest::qWaitFor([&] { return player()->state().status == PlaybackStatus::playing; }, 30000)) return {};
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        if (!QTest::qWaitFor([&] { return visible(QStringLiteral("queue-list")) != nullptr; }, 10000)) return {};
        return all;
    }
    QQuickItem *queueList() { return visible(QStringLiteral("queue-list")); }
    qreal contentY() { return QQmlProperty::read(queueList(), "contentY").toReal(); }
    // Row `position` stands wholly inside the list's viewport.
    bool rowShown(const QString &id, int position) {
        QQuickItem *list = queueList();
        QQuickItem *row = findShown(list, QStringLiteral("queue-%1-%2").arg(id).arg(position));
        if (!row) return false;
        const qreal top = row->mapToItem(list, QPointF(0, 0)).y();
        return top >= -0.5 && top + row->height() <= list->height() + 0.5;
    }
    // The ids in the order the rows stand on screen, top to bottom.
    QStringList shownOrder(const QStringList &ids) {
        QQuickItem *list = queueList();
        QList<std::pair<qreal, QString>> rows;
        for (int i = 0; i < ids.size(); ++i)
            for (const QString &id : ids)
                if (QQuickItem *row = findShown(list, QStringLiteral("queue-%1-%2").arg(id).arg(i)))
                    rows.append({row->mapToScene(QPointF(0, 0)).y(), id});
        std::sort(rows.begin(), rows.end());
        QStringList order;
        for (const auto &[y, id] : rows) order << id;
        return order;
    }
    void scrollQueueToTop() {
        QQuickItem *list = queueList();
        for (int i = 0; i < 3 && contentY() > 0; ++i) {
            drag(list->mapToScene(QPointF(list->width() / 3, 40)), QPointF(0, 300), 20);
            _scene->settle(300);
        }
    }

private slots:
    // The desktop queue column jumps to the current row when it opens, and
    // again each time it is opened after being closed, not when hidden.
    void desktopQueueRevealsTheCurrentRow() {
        const QStringList all = openDesktopQueue();
        QVERIFY(!all.isEmpty());
        QQuickItem *list = queueList();
        const auto maxY = [&] { return QQmlProperty::read(list, "contentHeight").toReal() - list->height(); };
        // The last row is current: the list stands at its end.
        QTRY_VERIFY2(maxY() > 40 && std::abs(contentY() - maxY()) < 0.5,
                     qPrintable(QStringLiteral("%1 of %2").arg(contentY()).arg(maxY())));
        QVERIFY(rowShown(all.at(7), 7));

        scrollQueueToTop();
        QCOMPARE(contentY(), 0.0);
        QVERIFY(!rowShown(all.at(7), 7));
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        // A current track chosen while the column is closed is where it
        // opens.
        awaitTask(player()->selectQueueIndex(6));
        QTRY_COMPARE(player()->state().currentTrack->id, all.at(6));
        _scene->settle(300);
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QTRY_VERIFY(queueList());
        QTRY_VERIFY(rowShown(all.at(6), 6));
        QVERIFY(contentY() > 40);
        save(QStringLiteral("player_page_desktop_queue_reopened.png"));
    }

    // The header: "Now playing" scrolls back to the current row, "Add to
    // queue" opens the add sheet, the delete action empties the queue at
    // once, leaving only "Now playing" (disabled) and "Add to queue".
    void queueHeaderActions() {
        const QStringList all = openDesktopQueue();
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QCOMPARE(contentY(), 0.0);
        QQuickItem *locate = visible(QStringLiteral("queue-locate-current"));
        QVERIFY(locate && locate->isEnabled());
        QVERIFY(click(locate));
        QTRY_VERIFY(rowShown(all.at(7), 7));
        QVERIFY(contentY() > 40);

        QVERIFY(click(visible(QStringLiteral("queue-add-tracks"))));
        QTRY_VERIFY(visible(QStringLiteral("queue-add-sheet-body")));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("queue-add-sheet-body")));
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        QVERIFY(visible(QStringLiteral("queue-cast-devices")));
        QVERIFY(click(visible(QStringLiteral("queue-clear"))));
        QTRY_VERIFY(player()->state().effectiveQueueTrackIds().isEmpty());
        QTRY_VERIFY(visible(QStringLiteral("queue-empty")));
        QVERIFY(!queueList());
        QTRY_VERIFY(textOf(visible(QStringLiteral("queue-summary"))).startsWith(QLatin1Char('0')));
        QVERIFY(!visible(QStringLiteral("queue-clear")));
        QVERIFY(!visible(QStringLiteral("queue-cast-devices")));
        QVERIFY(!visible(QStringLiteral("queue-locate-current"))->isEnabled());
        QVERIFY(visible(QStringLiteral("queue-add-tracks"))->isEnabled());
        save(QStringLiteral("player_page_desktop_queue_cleared.png"));
    }

    // A row dragged by its handle moves where it is let go; a drag let go
    // where it started, outside the list, after Escape or after the press
    // was taken away moves nothing.
    void queueHandleDrag_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("moves");
        QTest::newRow("let go two rows down") << "drop" << true;
        QTest::newRow("brought back") << "back" << false;
        QTest::newRow("let go outside the list") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("press taken away") << "ungrab" << false;
    }
    void queueHandleDrag() {
        QFETCH(QString, ending);
        QFETCH(bool, moves);
        const QStringList all = openDesktopQueue(760);
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QVERIFY(rowShown(all.at(1), 1) && rowShown(all.at(4), 4));
        QCOMPARE(shownOrder(all), all);

        QQuickItem *handle = visible(QStringLiteral("queue-drag-1"));
        QVERIFY(handle);
        QWindow *window = &_scene->window();
        const QPoint from = centreOf(handle).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Two rows (124) down, in steps.
        QPoint at = from;
        for (int i = 1; i <= 13; ++i) QTest::mouseMove(window, at = from + QPoint(0, 10 * i), 20);
        QTRY_VERIFY(visible(QStringLiteral("queue-drag-proxy")));
        if (ending == QLatin1String("back")) {
            for (int i = 12; i >= 0; --i) QTest::mouseMove(window, at = from + QPoint(0, 10 * i), 20);
        } else if (ending == QLatin1String("outside")) {
            // Over the stage, left of the column.
            QQuickItem *list = queueList();
            const int left = int(list->mapToScene(QPointF(0, 0)).x());
            for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, at = QPoint(from.x() - (from.x() - left + 60) * i / 10, at.y()), 20);
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!visible(QStringLiteral("queue-drag-proxy")));
            QTest::mouseMove(window, at += QPoint(0, 20), 20);
        } else if (ending == QLatin1String("ungrab")) {
            QQuickItem *grabber = _scene->window().mouseGrabberItem();
            QVERIFY(grabber);
            grabber->ungrabMouse();
            QTRY_VERIFY(!visible(QStringLiteral("queue-drag-proxy")));
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at, 20);
        _scene->settle(300);
        QVERIFY(!visible(QStringLiteral("queue-drag-proxy")));
        // The page is still open (Escape took back the drag only).
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        QStringList expected = all;
        if (moves) expected.move(1, 3);
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), expected);
        QTRY_COMPARE(shownOrder(all), expected);
        // The current track stayed current and marked.
        QCOMPARE(player()->state().currentTrack->id, all.at(7));
        QVERIFY(findShown(queueList(), QStringLiteral("queue-%1-7").arg(all.at(7))));
    }

    // Resting on a row's remove button shows its tooltip above the button,
    // clear of the button's hover disc.
    void queueRemoveTooltipStandsAboveTheButton() {
        const QStringList all = openDesktopQueue(760);
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QQuickItem *remove = visible(QStringLiteral("queue-remove-2"));
        QVERIFY(remove);
        const QPointF centre = centreOf(remove);
        QWindow *window = &_scene->window();
        QTest::mouseMove(window, centre.toPoint() + QPoint(-20, 0), 20);
        QTest::mouseMove(window, centre.toPoint(), 20);
        // The tooltip's box, as it shows in the window's overlay.
        const QString text = QStringLiteral("Remove from queue");
        const auto tipBox = [&]() -> std::optional<QRectF> {
            std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
                if (!item->isVisible()) return nullptr;
                if (QQmlProperty::read(item, "text").toString() == text) return item;
                for (QQuickItem *child : item->childItems())
                    if (QQuickItem *hit = find(child)) return hit;
                return nullptr;
            };
            QQuickItem *label = find(_scene->window().contentItem());
            for (QQuickItem *up = label; up; up = up->parentItem())
                if (QByteArray(up->metaObject()->className()).startsWith("QQuickPopupItem"))
                    return up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
            return std::nullopt;
        };
        QTRY_VERIFY(tipBox().has_value());
        _scene->settle(300);
        const QRectF tip = *tipBox();
        save(QStringLiteral("player_page_queue_remove_tooltip.png"));
        // The button's round zone is 37 across around its glyph.
        const qreal buttonTop = centre.y() - 37 / 2.0;
        QVERIFY2(tip.bottom() <= buttonTop + 0.5,
                 qPrintable(QStringLiteral("tooltip bottom %1, button top %2").arg(tip.bottom()).arg(buttonTop)));
    }

    // The pointer resting on the drag handles shows the drag cursor, and
    // still does after the wheel scrolls other rows under it.
    void queueHandleCursorAfterTheWheel() {
        const QStringList all = openDesktopQueue();
        QVERIFY(!all.isEmpty());
        QTRY_VERIFY(rowShown(all.at(7), 7));
        scrollQueueToTop();
        QQuickItem *handle = visible(QStringLiteral("queue-drag-1"));
        QVERIFY(handle);
        QWindow *window = &_scene->window();
        const QPoint at = centreOf(handle).toPoint();
        QTest::mouseMove(window, at + QPoint(0, -10), 20);
        QTest::mouseMove(window, at, 20);
        QTRY_COMPARE(window->cursor().shape(), Qt::SizeVerCursor);
        const qreal before = contentY();
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &wheel);
            // Apart in time, as a hand turns the wheel: the list takes no
            // step from events that come in the same instant.
            QTest::qWait(40);
        }
        QTRY_VERIFY2(contentY() > before + 40, qPrintable(QStringLiteral("%1 from %2").arg(contentY()).arg(before)));
        _scene->settle(400);
        QCOMPARE(window->cursor().shape(), Qt::SizeVerCursor);
        // Over a row's body it is the pointing hand.
        QTest::mouseMove(window, at + QPoint(-200, 0), 20);
        QTRY_COMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    }
};

MORAVINE_TEST_MAIN(PlayerPageQueueTest)
#include "tst_player_page_queue.moc"

// A queue row of the player page is drawn by one item: its position or
// the now-playing glyph, its title and artist, and the glyphs of its remove
// button and drag handle, each where its control stands; the controls are
// places the row's pointer area knows, drawing nothing themselves. Every
// frame of the software scene graph walks every node of the window, so the
// row's nodes, and the page's at rest, are counted against a bound; and the
// row still looks and acts as the user knows it: the glyphs show, the
// pointer on the remove button lights its disc and a press darkens it, a
// click there removes the track, the handle drags the row, a click on the
// body plays it and its lead then shows the now-playing glyph.

#include "core/media/media_engine.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/scene_nodes.h"
#include "support/shell_items.h"

#include <QQmlProperty>
#include <QQuickWindow>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

class QueueRowFaceTest : public PlayerSceneTest {
    Q_OBJECT

    // The row at `position` of the queue as it stands.
    QQuickItem *rowAt(int position) const {
        const QStringList queue = player()->state().effectiveQueueTrackIds();
        if (position >= queue.size()) return nullptr;
        return visible(QStringLiteral("queue-%1-%2").arg(queue.at(position)).arg(position));
    }
    // The pixels of `box` (an item's, in the window) far from the colour at
    // its top left corner, in a shot of the window.
    static int inkIn(const QImage &shot, QQuickItem *item, QRectF box = {}) {
        if (box.isNull()) box = QRectF(0, 0, item->width(), item->height());
        const QRectF scene = item->mapRectToScene(box);
        const qreal ratio = shot.devicePixelRatio();
        const QRect pixels((scene.topLeft() * ratio).toPoint(), (scene.bottomRight() * ratio).toPoint());
        const QColor ground = shot.pixelColor(pixels.topLeft());
        int ink = 0;
        for (int y = pixels.top(); y < pixels.bottom(); ++y)
            for (int x = pixels.left(); x < pixels.right(); ++x)
                ink += colourDistance(shot.pixelColor(x, y), ground) > 120 ? 1 : 0;
        return ink;
    }
    static QColor colourAt(const QImage &shot, const QPointF &scenePoint) {
        return shot.pixelColor((scenePoint * shot.devicePixelRatio()).toPoint());
    }

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }
    void init() {
        prepareScene(5);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }
    void cleanup() { _scene.reset(); }

    void rowDrawsItsGlyphsWhereItsControlsStand() {
        openPlayer(1400, 900);
        if (QTest::currentTestFailed()) return;
        _scene->settle(1500);
        QWindow *window = &_scene->window();
        // The pointer away from the queue.
        QTest::mouseMove(window, QPoint(600, 450));
        _scene->settle(300);
        const QStringList queue = player()->state().effectiveQueueTrackIds();
        QCOMPARE(queue.size(), 5);
        const int playing = queue.indexOf(player()->state().currentTrack->id);
        QVERIFY(playing >= 0);
        const int other = playing == 3 ? 2 : 3;
        QQuickItem *current = rowAt(playing);
        QQuickItem *row = rowAt(other);
        QVERIFY(current && row);

        // A row is a handful of nodes: the pointer area, the artwork, the
        // one item of its ink and the two places of its controls.
        const SceneNodes nodes = countSceneNodes(_scene->window(), {row, current});
        qInfo() << "row nodes" << nodes.under << "window" << nodes.window;
        QVERIFY2(nodes.under.at(0) > 0 && nodes.under.at(0) <= 11, qPrintable(QString::number(nodes.under.at(0))));
        QVERIFY2(nodes.under.at(1) > 0 && nodes.under.at(1) <= 13, qPrintable(QString::number(nodes.under.at(1))));

        QQuickItem *remove = findShown(row, QStringLiteral("queue-remove-%1").arg(other));
        QQuickItem *handle = findShown(row, QStringLiteral("queue-drag-%1").arg(other));
        QQuickItem *texts = findShown(row, QStringLiteral("queue-row-texts"));
        QVERIFY(remove && handle && texts);
        const QVariantMap track = QQmlProperty::read(row, "modelData").toMap();
        QCOMPARE(QQmlProperty::read(texts, "shownTexts").toStringList(),
                 (QStringList{QString::number(other + 1), track.value(QStringLiteral("title")).toString(),
                              track.value(QStringLiteral("artist")).toString()}));
        // The glyphs' ink where the controls stand; the current row's lead
        // holds the now-playing glyph (its position not drawn), the other
        // row's its number.
        QImage shot = _scene->grab();
        QVERIFY2(inkIn(shot, remove) >= 15, qPrintable(QString::number(inkIn(shot, remove))));
        QVERIFY2(inkIn(shot, handle) >= 15, qPrintable(QString::number(inkIn(shot, handle))));
        const QRectF lead(8, (current->height() - 22) / 2, 22, 22);
        QVERIFY2(inkIn(shot, current, lead) >= 15, qPrintable(QString::number(inkIn(shot, current, lead))));
        QCOMPARE(QQmlProperty::read(findShown(current, QStringLiteral("queue-row-texts")), "shownTexts")
                     .toStringList()
                     .value(0),
                 QString());
        save(QStringLiteral("queue_row_face_rest.png"));

        // The pointer on the remove button lights its disc around the
        // glyph; a press darkens it.
        const QPointF discPoint = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2 + 16));
        const QColor atRest = colourAt(shot, discPoint);
        QTest::mouseMove(window, centreOf(remove).toPoint());
        _scene->settle(300);
        shot = _scene->grab();
        const QColor hovered = colourAt(shot, discPoint);
        QVERIFY2(colourDistance(hovered, atRest) >= 6,
                 qPrintable(QStringLiteral("%1 against %2").arg(hovered.name(), atRest.name())));
        QTest::mousePress(window, Qt::LeftButton, {}, centreOf(remove).toPoint());
        _scene->settle(200);
        const QColor pressed = colourAt(_scene->grab(), discPoint);
        QVERIFY2(colourDistance(pressed, atRest) > colourDistance(hovered, atRest),
                 qPrintable(QStringLiteral("%1, %2, %3").arg(atRest.name(), hovered.name(), pressed.name())));
        // Let go on it: the track leaves the queue.
        QTest::mouseRelease(window, Qt::LeftButton, {}, centreOf(remove).toPoint());
        QStringList expected = queue;
        expected.removeAt(other);
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), expected);
        _scene->settle(500);

        // The handle of the first row dragged two rows down.
        {
            QQuickItem *first = rowAt(0);
            QVERIFY(first);
            QQuickItem *drag = findShown(first, QStringLiteral("queue-drag-0"));
            QVERIFY(drag);
            QVERIFY(inkIn(_scene->grab(), drag) >= 15);
            const QPoint from = centreOf(drag).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            QPoint at = from;
            for (int i = 1; i <= 2 * int(first->height()) / 10 + 1; ++i)
                QTest::mouseMove(window, at = from + QPoint(0, 10 * i), 20);
            QTRY_VERIFY(visible(QStringLiteral("queue-drag-proxy")));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at, 20);
            expected.move(0, 2);
            QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), expected);
            _scene->settle(500);
        }

        // A click on the last row's body plays it; its lead then shows the
        // now-playing glyph.
        const int last = expected.size() - 1;
        QQuickItem *lastRow = rowAt(last);
        QVERIFY(lastRow);
        QTest::mouseClick(window, Qt::LeftButton, {}, lastRow->mapToScene(QPointF(lastRow->width() / 2, lastRow->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, expected.at(last), 20000);
        QQuickItem *nowCurrent = rowAt(last);
        QVERIFY(nowCurrent);
        QTRY_COMPARE(QQmlProperty::read(findShown(nowCurrent, QStringLiteral("queue-row-texts")), "shownTexts")
                         .toStringList()
                         .value(0),
                     QString());
        QTest::mouseMove(window, QPoint(600, 450));
        _scene->settle(500);
        QVERIFY2(inkIn(_scene->grab(), nowCurrent, lead) >= 15,
                 qPrintable(QString::number(inkIn(_scene->grab(), nowCurrent, lead))));
        save(QStringLiteral("queue_row_face_played.png"));
    }

    // The player page at rest, playing, its queue column open: the nodes
    // the renderer walks in every frame stay under a bound a little above
    // what the page needs today.
    void pageNodesAtRestStayFew() {
        openPlayer(1400, 900);
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("queue-list")), 10000);
        QTest::mouseMove(&_scene->window(), QPoint(600, 450));
        _scene->settle(1500);
        const SceneNodes nodes = countSceneNodes(_scene->window(), {visible(QStringLiteral("desktop-queue-column"))});
        qInfo() << "player page nodes" << nodes.window << "queue column" << nodes.under.value(0);
        QVERIFY2(nodes.window > 0 && nodes.window <= 525, qPrintable(QString::number(nodes.window)));
        QVERIFY2(nodes.under.value(0) > 0 && nodes.under.value(0) <= 150,
                 qPrintable(QString::number(nodes.under.value(0))));
    }
};

QTEST_MAIN(QueueRowFaceTest)
#include "tst_queue_row_face.moc"

// Text cursors stop blinking once nothing has been typed or clicked for the
// idle limit: the focused field keeps its cursor shown but the window stops
// drawing new frames; the next key starts the blinking (and the frames)
// again. Covers the single-line field and the multi-line area, which run
// separate blink timers in Qt Quick.

#include "core/input/cursor_blink_limiter.h"
#include "support/frame_counter.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// Long enough that a blinking cursor (2 frames a second) draws at least one
// new frame in it even on a loaded machine, short enough to keep the test quick.
constexpr int kQuietMs = 2500;

std::unique_ptr<QQuickView> showField(const QByteArray &type) {
    auto view = std::make_unique<QQuickView>();
    QQmlComponent component(view->engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nRectangle {\n width: 320; height: 200; color: 'black'\n " +
                          type + " { objectName: 'field'; anchors.fill: parent; anchors.margins: 20; focus: true }\n}\n",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) qWarning() << component.errorString();
    view->setContent(QUrl(), &component, root);
    view->show();
    view->requestActivate();
    return view;
}

}  // namespace

class CursorBlinkLimiterTest : public QObject {
    Q_OBJECT
private slots:
    void cursorStopsBlinkingWhenIdleAndResumesOnInput_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("text field") << QByteArray("TextField");
        QTest::newRow("text area") << QByteArray("TextArea");
    }

    void cursorStopsBlinkingWhenIdleAndResumesOnInput() {
        QFETCH(QByteArray, type);
        const int platformFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QVERIFY2(platformFlashTime >= 2, "the platform does not blink text cursors");

        auto limiter = std::make_unique<CursorBlinkLimiter>(1500ms);
        auto view = showField(type);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *field = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("field"));
        QVERIFY(field);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 10000);
        test::FrameCounter frames(view.get());

        // Idle: steady cursor, no blink timer, no frames.
        QTRY_VERIFY_WITH_TIMEOUT(!limiter->blinking(), 20000);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
        // A quiet stretch without a single frame (the frame that shows the
        // cursor steady may still come late on a loaded machine: a few tries;
        // a blinking cursor would draw in every one of them).
        bool quiet = false;
        for (int attempt = 0; attempt < 4 && !quiet; ++attempt) {
            frames.clear();
            QTest::qWait(kQuietMs);
            quiet = frames.isEmpty();
        }
        QVERIFY2(quiet, "the window kept drawing frames while the cursor was idle");
        QVERIFY(field->property("cursorVisible").toBool());

        // A key: it is typed, and the cursor blinks again.
        QTest::keyClick(view.get(), Qt::Key_A);
        QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("a"), 10000);
        QVERIFY(limiter->blinking());
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), platformFlashTime);

        // Going away puts the platform's flash time back.
        QTRY_VERIFY_WITH_TIMEOUT(!limiter->blinking(), 20000);
        limiter.reset();
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), platformFlashTime);
    }

    // A click counts as input as well; pointer moves alone do not.
    void clicksRestartTheBlinkingAndMovesDoNot() {
        auto limiter = std::make_unique<CursorBlinkLimiter>(300ms);
        auto view = showField("TextField");
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!limiter->blinking(), 20000);
        QTest::mouseMove(view.get(), QPoint(100, 100));
        QTest::mouseMove(view.get(), QPoint(120, 110));
        QVERIFY(!limiter->blinking());
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(limiter->blinking());
        QTRY_VERIFY_WITH_TIMEOUT(!limiter->blinking(), 20000);
    }
};

MORAVINE_TEST_MAIN(CursorBlinkLimiterTest)
#include "tst_cursor_blink_limiter.moc"

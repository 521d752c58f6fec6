// The sleep timer sheet's setup form in a shown window, in every look: the
// custom minutes field is a full-height field with its digits clear of the
// border; the two "when the timer ends" options show their rings, and a
// click on one chooses it for the timer that starts.

#include "core/media/media_engine.h"
#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/pixel_contrast.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace moravine;
using namespace moravine::test;

namespace {

// One scene per case: the providers, the QML engine and the window with the sheet. Members are
// destroyed in reverse order, so the window goes first, then the engine that runs its bindings,
// and the provider scope last. Keep the declarations in this order.
struct SheetScene {
    ProviderScope scope;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    SheetScene() {
        bindFeatureWiring(scope.container());
        // The timer pauses the real player; its sound goes nowhere.
        scope.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        // Has to be set before setData, which resolves the import of Moravine in the text below.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The window repeats the theme's state as properties of its own, which setLook reads with
        // property(). openSheet is there because C++ cannot reach the sheet by its QML id.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Moravine\n"
                          "Window { width: 900; height: 700; visible: true; color: Theme.surface\n"
                          "  readonly property bool dark: Theme.dark\n"
                          "  readonly property bool glass: Theme.glass\n"
                          "  readonly property bool animating: Theme.animating\n"
                          "  SleepTimerSheet { id: sheet; objectName: 'sheet' }\n"
                          "  function openSheet() { sheet.open() }\n"
                          "}",
                          QUrl(QStringLiteral("qrc:/test/SleepSheetScene.qml")));
        // The cast gives null when the component did not compile; the error is printed and each
        // case stops at its check of the window.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) qWarning().noquote() << component.errorString();
    }
    // An item counts as found only when it is effectively visible, its ancestors included, and has
    // a width. A wait on find is therefore a wait for the item to appear. Returns null when
    // nothing qualifies.
    QQuickItem *find(const QString &name) const {
        const auto items = window->findChildren<QQuickItem *>(name);
        for (QQuickItem *item : items)
            if (item->isVisible() && item->width() > 0) return item;
        return nullptr;
    }
    // Writes both preferences, then waits until the window shows the look asked for and its change
    // has finished, since a picture taken halfway would hold mixed colours. False when that does
    // not happen within qWaitFor's default time.
    bool setLook(bool dark, bool glass) {
        auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
        awaitTask(preferences->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        awaitTask(preferences->setLiquidGlassEnabled(glass));
        return QTest::qWaitFor([&] {
            return window->property("dark").toBool() == dark && window->property("glass").toBool() == glass
                && !window->property("animating").toBool();
        });
    }
    // Takes an item that exists, not null. Scene coordinates are the window's own, which
    // mouseClick expects: an item of 40 by 20 at (100, 50) is clicked at (120, 60).
    void clickOn(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
};

}  // namespace

class SleepTimerSheetFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }
    // Runs before every case and every data row. One case finds a button by its label, so the
    // language must be fixed.
    void init() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void fieldAndOptionsAreReadable_data() {
        // The rows must supply the bool columns dark and glass, which the case fetches by name.
        addLooks();
    }

    void fieldAndOptionsAreReadable() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        SheetScene s;
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QMetaObject::invokeMethod(s.window.get(), "openSheet");
        // openSheet only starts the opening; the option becoming visible tells that the form is
        // there.
        QTRY_VERIFY(s.find(QStringLiteral("sleep-timer-stop-after-current")));
        QTest::qWait(400);  // the sheet's rise

        QQuickItem *field = s.find(QStringLiteral("sleep-timer-duration-input"));
        QVERIFY(field);
        // The measured height is the message, so a failure tells how far off it was.
        QVERIFY2(field->height() >= 40, qPrintable(QString::number(field->height())));
        QCOMPARE(QQmlProperty::read(field, "text").toString(), QStringLiteral("30"));
        // The digits sit inside the border with room around them.
        const QRectF cursor = QQmlProperty::read(field, "cursorRectangle").toRectF();
        // The cursor's rectangle is in the field's own coordinates and spans the line of digits.
        // In a field 40 high it has to lie between 6 and 34.
        QVERIFY2(cursor.top() >= 6 && cursor.bottom() <= field->height() - 6,
                 qPrintable(QStringLiteral("%1..%2 of %3").arg(cursor.top()).arg(cursor.bottom()).arg(field->height())));
        QVERIFY2(cursor.left() >= 8, qPrintable(QString::number(cursor.left())));

        QQuickItem *now = s.find(QStringLiteral("sleep-timer-stop-immediately"));
        QQuickItem *later = s.find(QStringLiteral("sleep-timer-stop-after-current"));
        QVERIFY(now && later);
        // Stopping at once is the preset, so the later click on the other option is a real change.
        QVERIFY(QQmlProperty::read(now, "checked").toBool());
        const QImage shot = s.window->grabWindow();
        // Saved before the contrast checks, so a failing look leaves its picture behind. Each look
        // has a file name of its own, such as sleep_timer_form_dark_glass.png.
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/sleep_timer_form_%1%2.png")
                                               .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                               .arg(glass ? QStringLiteral("_glass") : QString())));
        // Both rings stand out from the sheet, the chosen one and the other.
        for (QQuickItem *option : {now, later}) {
            auto *ring = QQmlProperty::read(option, "indicator").value<QQuickItem *>();
            QVERIFY(ring);
            // The colour to compare with is taken in the same row, 4 in from the option's right
            // edge: for an option of 200 by 40 that is the point (196, 20).
            const QPointF beside = option->mapToScene(QPointF(option->width() - 4, option->height() / 2));
            const int contrast = contrastAgainst(shot, ring, beside);
            QVERIFY2(contrast >= 60, qPrintable(QStringLiteral("%1: %2").arg(option->objectName()).arg(contrast)));
        }

        // Choosing the other option: the timer started then waits for the song.
        s.clickOn(later);
        QTRY_VERIFY(QQmlProperty::read(later, "checked").toBool());
        QVERIFY(!QQmlProperty::read(now, "checked").toBool());
        auto timer = ProviderContainer::instance().read(sleepTimerControllerProvider);
        QVERIFY(timer);
        s.clickOn(s.find(QStringLiteral("sleep-timer-start")));
        // The end time is empty until the timer runs. Waiting for it first makes sure the stop
        // mode is read from the started timer.
        QTRY_VERIFY(timer->state().endAt.has_value());
        QCOMPARE(timer->state().stopMode, SleepTimerStopMode::afterCurrentTrack);
        timer->cancel();
    }

    // The end time is picked in the time picker over the sheet with clicks
    // and keys; its buttons are the themed ones, OK sets the time, and the
    // sheet stays open under the picker.
    void anEndTimeIsPickedInThePicker() {
        SheetScene s;
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Keys go to the focus item of an active window, so this case needs activation, where the
        // other one, using only the mouse, does not.
        s.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QVERIFY(s.setLook(true, false));
        QMetaObject::invokeMethod(s.window.get(), "openSheet");
        QTRY_VERIFY(s.find(QStringLiteral("sleep-timer-end-time-mode")));
        QTest::qWait(400);  // the sheet's rise
        s.clickOn(s.find(QStringLiteral("sleep-timer-end-time-mode")));
        QQuickItem *open = nullptr;
        // The assignment is repeated at each poll, so the pointer ends up on the item that finally
        // appeared.
        QTRY_VERIFY((open = s.find(QStringLiteral("sleep-timer-end-time-picker"))));
        s.clickOn(open);
        QQuickItem *hours = nullptr;
        QQuickItem *minutes = nullptr;
        QTRY_VERIFY((hours = s.find(QStringLiteral("sleep-timer-picker-hour"))) &&
                    (minutes = s.find(QStringLiteral("sleep-timer-picker-minute"))));
        QTest::qWait(300);  // the picker's opening
        // The hour: one step by its + button (by − at the day's last hour).
        const int startHour = hours->property("value").toInt();
        // The start hour is whatever the picker shows, so the direction follows it: 14 goes up to
        // 15, 23 goes down to 22.
        const bool up = startHour < 23;
        // The spin box's up and down are objects holding their own indicator, hence two reads, one
        // inside the other.
        auto *step = QQmlProperty::read(QQmlProperty::read(hours, up ? "up" : "down").value<QObject *>(), "indicator").value<QQuickItem *>();
        QVERIFY(step);
        s.clickOn(step);
        const int hour = startHour + (up ? 1 : -1);
        QTRY_COMPARE(hours->property("value").toInt(), hour);
        // The minute: typed, taken on Return, then one step down by key.
        auto *minuteField = QQmlProperty::read(minutes, "contentItem").value<QQuickItem *>();
        QVERIFY(minuteField);
        minuteField->forceActiveFocus();
        // With the old text selected the typed digits replace it; otherwise they would be added to
        // it.
        QMetaObject::invokeMethod(minuteField, "selectAll");
        QTest::keyClick(s.window.get(), Qt::Key_0);
        QTest::keyClick(s.window.get(), Qt::Key_6);
        QTest::keyClick(s.window.get(), Qt::Key_Return);
        QTRY_COMPARE(minutes->property("value").toInt(), 6);
        QTest::keyClick(s.window.get(), Qt::Key_Down);
        QTRY_COMPARE(minutes->property("value").toInt(), 5);

        QQuickItem *ok = nullptr;
        // Searches the visual tree depth first. It is a std::function because a lambda held by
        // auto cannot call itself by name.
        const std::function<QQuickItem *(QQuickItem *)> okOf = [&](QQuickItem *item) -> QQuickItem * {
            if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == QLatin1String("OK"))
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = okOf(child)) return found;
            return nullptr;
        };
        // Starting at the content item's parent, where there is one, brings in its siblings too,
        // as a popup need not lie under the content item.
        QTRY_VERIFY((ok = okOf(s.window->contentItem()->parentItem() ? s.window->contentItem()->parentItem() : s.window->contentItem())));
        // QML types get generated class names with a suffix, so the name is searched, not
        // compared. An instance that adds properties has a class of its own, and the type is then
        // its superclass.
        QVERIFY2(QByteArray(ok->metaObject()->superClass()->className()).contains("ThemedPushButton") ||
                     QByteArray(ok->metaObject()->className()).contains("ThemedPushButton"),
                 ok->metaObject()->className());
        s.clickOn(ok);
        // The hour is padded to two digits: 9 gives 09:05.
        const QString expected = QStringLiteral("%1:05").arg(hour, 2, 10, QLatin1Char('0'));
        QTRY_COMPARE(QQmlProperty::read(s.find(QStringLiteral("sleep-timer-end-time-picker")), "text").toString(), expected);
        // The sheet stayed open through the picking.
        QVERIFY(s.window->findChild<QObject *>(QStringLiteral("sheet"))->property("opened").toBool());
    }
};

MORAVINE_TEST_MAIN(SleepTimerSheetFormTest)
#include "tst_sleep_timer_sheet_form.moc"

// The shared controls pages are built from, in a shown window: the push
// button and the tool button keep a stock button's behaviour (a click, a
// dialog's accept role) while they are drawn in the theme's colours, light,
// dark and glass, with their labels as plain text; a card with a height of its own gives it to its
// children, and one without grows with them.

#include "core/providers/provider_container.h"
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

using namespace moravine;
using namespace moravine::test;

namespace {

struct Scene {
    ProviderScope scope;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    explicit Scene(const QByteArray &body) {
        bindFeatureWiring(scope.container());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Moravine\n"
                          "Window { width: 400; height: 300; visible: true\n"
                          "  readonly property color fill: Theme.secondaryContainer\n"
                          "  readonly property color ink: Theme.onSecondaryContainer\n"
                          "  readonly property color cardColor: Theme.cardColor\n"
                          "  readonly property color onSurface: Theme.onSurface\n"
                          "  readonly property bool dark: Theme.dark\n"
                          "  readonly property bool glass: Theme.glass\n"
                          "  readonly property bool animating: Theme.animating\n" +
                              body + "\n}",
                          QUrl(QStringLiteral("qrc:/test/Scene.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) qWarning().noquote() << component.errorString();
    }
    QQuickItem *find(const char *name) const { return window->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QVariant read(const char *property) const { return window->property(property); }

    bool setLook(bool dark, bool glass) {
        auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
        awaitTask(preferences->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        awaitTask(preferences->setLiquidGlassEnabled(glass));
        return QTest::qWaitFor([&] {
            return read("dark").toBool() == dark && read("glass").toBool() == glass && !read("animating").toBool();
        });
    }
    void clickOn(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
};

// A surface as the pages and sheets draw it, for controls to sit on.
const QByteArray kSurface = "  color: Theme.surface\n"
                            "  Rectangle { anchors.fill: parent; anchors.margins: 10; color: Theme.cardColor }\n";

// The row of an open drop-down's list that reads `text`.
QQuickItem *entryOf(QObject *popup, const QString &text) {
    auto *list = QQmlProperty::read(popup, "contentItem").value<QQuickItem *>();
    auto *rows = list ? QQmlProperty::read(list, "contentItem").value<QQuickItem *>() : nullptr;
    if (!rows) return nullptr;
    for (QQuickItem *row : rows->childItems())
        if (row->isVisible() && QQmlProperty::read(row, "text").toString() == text) return row;
    return nullptr;
}

QRectF sceneRectOf(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Colours as 32-bit ARGB: QML and C++ may hold the same colour in different specs.
QRgb colorOf(QObject *object, const char *property) { return QQmlProperty::read(object, property).value<QColor>().rgba(); }
QRgb colorOf(const QVariant &value) { return value.value<QColor>().rgba(); }

}  // namespace

class ThemedControlsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void pushButtonIsDrawnInTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("glass");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light glass") << false << true;
        QTest::newRow("dark glass") << true << true;
    }

    void pushButtonIsDrawnInTheTheme() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s("  property int clicks: 0\n"
                "  ThemedPushButton { objectName: 'save'; x: 20; y: 20; text: '<b>Save</b>'; onClicked: clicks++ }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *button = s.find("save");
        QVERIFY(button);
        auto *label = QQmlProperty::read(button, "contentItem").value<QQuickItem *>();
        auto *background = QQmlProperty::read(button, "background").value<QQuickItem *>();
        QVERIFY(label && background);

        QCOMPARE(colorOf(background, "color"), colorOf(s.read("fill")));
        QCOMPARE(colorOf(label, "color"), colorOf(s.read("ink")));
        // The label shows the words as they are, never as markup.
        QCOMPARE(QQmlProperty::read(label, "textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(QQmlProperty::read(label, "text").toString(), QStringLiteral("<b>Save</b>"));

        s.clickOn(button);
        QCOMPARE(s.read("clicks").toInt(), 1);
        // Disabled: faded, and a click does nothing.
        button->setEnabled(false);
        QVERIFY(colorOf(background, "color") != colorOf(s.read("fill")));
        s.clickOn(button);
        QCOMPARE(s.read("clicks").toInt(), 1);
    }

    void toolButtonIsDrawnInTheTheme_data() { pushButtonIsDrawnInTheTheme_data(); }

    void toolButtonIsDrawnInTheTheme() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s("  property int clicks: 0\n"
                "  ThemedToolButton { objectName: 'back'; x: 20; y: 20; text: '<i>←</i>'; onClicked: clicks++ }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *button = s.find("back");
        QVERIFY(button);
        auto *label = QQmlProperty::read(button, "contentItem").value<QQuickItem *>();
        auto *background = QQmlProperty::read(button, "background").value<QQuickItem *>();
        QVERIFY(label && background);

        QCOMPARE(colorOf(label, "color"), colorOf(s.read("onSurface")));
        QCOMPARE(QQmlProperty::read(label, "textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(QQmlProperty::read(label, "text").toString(), QStringLiteral("<i>←</i>"));
        // No frame at rest; a press lays a wash of the label's colour behind it.
        QCOMPARE(qAlpha(colorOf(background, "color")), 0);
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(s.window.get(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(qAlpha(colorOf(background, "color")) > 0);
        QCOMPARE(colorOf(background, "color") & 0xFFFFFF, colorOf(s.read("onSurface")) & 0xFFFFFF);
        QTest::mouseRelease(s.window.get(), Qt::LeftButton, {}, centre);
        QCOMPARE(s.read("clicks").toInt(), 1);
        // Disabled: faded, and a click does nothing.
        button->setEnabled(false);
        QVERIFY(colorOf(label, "color") != colorOf(s.read("onSurface")));
        s.clickOn(button);
        QCOMPARE(s.read("clicks").toInt(), 1);
    }

    // An unchosen option's ring stands out from its surface in every look;
    // a click chooses an option and clears the other one.
    void radioButtonsShowTheirRingsAndChooseOne_data() { addLooks(); }
    void radioButtonsShowTheirRingsAndChooseOne() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  Column { x: 20; y: 20; width: 300\n"
                "    ThemedRadioButton { objectName: 'first'; width: parent.width; text: '<i>Pause now</i>'; checked: true }\n"
                "    ThemedRadioButton { objectName: 'second'; width: parent.width; text: 'Pause later' } }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *first = s.find("first");
        QQuickItem *second = s.find("second");
        QVERIFY(first && second);
        auto *ring = QQmlProperty::read(second, "indicator").value<QQuickItem *>();
        auto *label = QQmlProperty::read(second, "contentItem").value<QQuickItem *>();
        QVERIFY(ring && label);
        QCOMPARE(QQmlProperty::read(s.find("first"), "contentItem").value<QQuickItem *>()->property("text").toString(),
                 QStringLiteral("<i>Pause now</i>"));
        QCOMPARE(QQmlProperty::read(label, "textFormat").toInt(), int(Qt::PlainText));
        const QImage shot = s.window->grabWindow();
        const int contrast = contrastAgainst(shot, ring, QPointF(360, 150));
        QVERIFY2(contrast >= 60, qPrintable(QString::number(contrast)));
        // The label begins after the ring.
        QVERIFY(label->mapToScene(QPointF(QQmlProperty::read(label, "leftPadding").toReal(), 0)).x()
                >= ring->mapToScene(QPointF(ring->width(), 0)).x());

        s.clickOn(second);
        QTRY_VERIFY(QQmlProperty::read(second, "checked").toBool());
        QVERIFY(!QQmlProperty::read(first, "checked").toBool());
    }

    // An off switch shows its track on every surface, the page's own
    // switch and the shared one alike.
    void offSwitchesShowTheirTrack_data() { addLooks(); }
    void offSwitchesShowTheirTrack() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  ThemedSwitch { objectName: 'shared'; x: 20; y: 20 }\n"
                "  SettingsSwitch { objectName: 'page'; x: 20; y: 80 }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        const QImage shot = s.window->grabWindow();
        for (const char *name : {"shared", "page"}) {
            QQuickItem *control = s.find(name);
            QVERIFY(control);
            QVERIFY(!QQmlProperty::read(control, "checked").toBool());
            auto *track = QQmlProperty::read(control, "indicator").value<QQuickItem *>();
            QVERIFY(track);
            const int contrast = contrastAgainst(shot, track, QPointF(360, 150));
            QVERIFY2(contrast >= 50, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(contrast)));
        }
    }

    // In a menu, a checkable row's label starts after the tick column; only
    // the checked row draws a tick, and no row draws a box.
    void menuItemsKeepTheirLabelsClear_data() { addLooks(); }
    void menuItemsKeepTheirLabelsClear() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  property string picked: ''\n"
                "  Menu { id: menu; objectName: 'menu'\n"
                "    ThemedMenuItem { objectName: 'slow'; text: 'Slow'; checkable: true; onTriggered: picked = 'slow' }\n"
                "    ThemedMenuItem { objectName: 'fast'; text: 'Fast'; checkable: true; checked: true }\n"
                "    ThemedMenuItem { objectName: 'plain'; text: 'Rename' } }\n"
                "  Component.onCompleted: menu.popup(20, 20)");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *slow = s.find("slow");
        QTRY_VERIFY(slow && slow->isVisible() && slow->width() > 0);
        QTest::qWait(300);
        // Press the unchecked row: its pressed look must not bring a box with it.
        const QPointF over = slow->mapToScene(QPointF(slow->width() / 2, slow->height() / 2));
        QTest::mousePress(s.window.get(), Qt::LeftButton, {}, over.toPoint());
        QTRY_VERIFY(QQmlProperty::read(slow, "down").toBool());
        const QImage shot = s.window->grabWindow();
        for (const char *name : {"slow", "fast", "plain"}) {
            QQuickItem *row = s.find(name);
            QVERIFY(row);
            auto *label = QQmlProperty::read(row, "contentItem").value<QQuickItem *>();
            auto *tick = QQmlProperty::read(row, "indicator").value<QQuickItem *>();
            QVERIFY(label && tick);
            QCOMPARE(QQmlProperty::read(label, "textFormat").toInt(), int(Qt::PlainText));
            QVERIFY2(label->mapToScene(QPointF(QQmlProperty::read(label, "leftPadding").toReal(), 0)).x()
                         >= tick->mapToScene(QPointF(tick->width(), 0)).x(), name);
            QCOMPARE(tick->isVisible(), qstrcmp(name, "fast") == 0);
        }
        // The tick column of the pressed, unchecked row is plain background.
        QQuickItem *tick = QQmlProperty::read(slow, "indicator").value<QQuickItem *>();
        const QRectF column = tick->mapRectToScene(QRectF(0, 0, tick->width(), tick->height()));
        const QPointF beside(column.left() - 4, column.center().y());
        QVERIFY(beside.x() > slow->mapToScene(QPointF(0, 0)).x());
        const QRgb highlight = shot.pixel((beside * shot.devicePixelRatio()).toPoint());
        for (qreal x = column.left(); x < column.right(); x += 2)
            QVERIFY2(std::abs(qGray(shot.pixel((QPointF(x, column.center().y()) * shot.devicePixelRatio()).toPoint())) - qGray(highlight)) < 24,
                     qPrintable(QString::number(x)));

        QTest::mouseRelease(s.window.get(), Qt::LeftButton, {}, over.toPoint());
        QTRY_COMPARE(s.read("picked").toString(), QStringLiteral("slow"));
    }

    // The drop-down shows its choice and its list as plain text that stands
    // out in every look; an entry is chosen with a click in the list, with
    // the arrow keys on the closed field, and with the keys in the open list.
    void comboBoxChoosesByMouseAndKeys_data() { addLooks(); }
    void comboBoxChoosesByMouseAndKeys() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  property int picked: -1\n"
                "  ThemedComboBox { objectName: 'combo'; x: 20; y: 20\n"
                "    model: ['<b>Loud</b>', 'Quiet', 'Off']; onActivated: (index) => picked = index }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *combo = s.find("combo");
        QVERIFY(combo);
        auto *shownText = QQmlProperty::read(combo, "contentItem").value<QQuickItem *>();
        QVERIFY(shownText);
        QCOMPARE(QQmlProperty::read(shownText, "textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(QQmlProperty::read(shownText, "text").toString(), QStringLiteral("<b>Loud</b>"));
        const int fieldContrast = contrastAgainst(s.window->grabWindow(), shownText, QPointF(360, 150));
        QVERIFY2(fieldContrast >= 90, qPrintable(QString::number(fieldContrast)));

        // By mouse: the list opens and shows every entry as it is.
        s.clickOn(combo);
        auto *popup = QQmlProperty::read(combo, "popup").value<QObject *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *loud = nullptr;
        QTRY_VERIFY((loud = entryOf(popup, QStringLiteral("<b>Loud</b>"))));
        auto *loudLabel = QQmlProperty::read(loud, "contentItem").value<QQuickItem *>();
        QVERIFY(loudLabel);
        QCOMPARE(QQmlProperty::read(loudLabel, "textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *quiet = entryOf(popup, QStringLiteral("Quiet"));
        QVERIFY(quiet);
        auto *quietLabel = QQmlProperty::read(quiet, "contentItem").value<QQuickItem *>();
        auto *sheet = QQmlProperty::read(popup, "background").value<QQuickItem *>();
        QVERIFY(quietLabel && sheet);
        // Each entry reads well on the list's own sheet.
        const QRectF sheetBox = sceneRectOf(sheet);
        const int listContrast = contrastAgainst(s.window->grabWindow(), quietLabel, QPointF(sheetBox.left() + 3, sheetBox.center().y()));
        QVERIFY2(listContrast >= 90, qPrintable(QString::number(listContrast)));
        s.clickOn(quiet);
        QTRY_COMPARE(s.read("picked").toInt(), 1);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(QQmlProperty::read(combo, "displayText").toString(), QStringLiteral("Quiet"));

        // By keys on the closed field: Down takes the next entry.
        combo->forceActiveFocus();
        QTest::keyClick(s.window.get(), Qt::Key_Down);
        QTRY_COMPARE(s.read("picked").toInt(), 2);
        QCOMPARE(QQmlProperty::read(combo, "displayText").toString(), QStringLiteral("Off"));
        // By keys in the list: Space opens it, Up moves, Return chooses.
        QTest::keyClick(s.window.get(), Qt::Key_Space);
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(s.window.get(), Qt::Key_Up);
        QTest::keyClick(s.window.get(), Qt::Key_Up);
        QTest::keyClick(s.window.get(), Qt::Key_Return);
        QTRY_COMPARE(s.read("picked").toInt(), 0);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(QQmlProperty::read(combo, "displayText").toString(), QStringLiteral("<b>Loud</b>"));
        // Disabled: neither a click nor a key opens it.
        combo->setEnabled(false);
        s.clickOn(combo);
        QTest::keyClick(s.window.get(), Qt::Key_Down);
        QTest::qWait(100);
        QVERIFY(!popup->property("visible").toBool());
        QCOMPARE(s.read("picked").toInt(), 0);
    }

    // Without a width of the page's, the field is as wide as its longest
    // entry, so each choice shows uncut; a page's narrower width cuts the
    // long entry with an ellipsis instead of widening.
    void comboBoxIsAsWideAsItsLongestEntry() {
        Scene s(kSurface + "  readonly property var entries: ['All', 'Every library on this server, twice over', 'Music']\n"
                "  ThemedComboBox { objectName: 'free'; x: 20; y: 20; model: entries }\n"
                "  ThemedComboBox { objectName: 'narrow'; x: 20; y: 80; width: 120; model: entries }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QQuickItem *free = s.find("free");
        QQuickItem *narrow = s.find("narrow");
        QVERIFY(free && narrow);
        const qreal freeWidth = free->width();
        for (int i = 0; i < 3; ++i) {
            for (QQuickItem *combo : {free, narrow}) QQmlProperty::write(combo, "currentIndex", i);
            auto *shownText = QQmlProperty::read(free, "contentItem").value<QQuickItem *>();
            QVERIFY(shownText);
            QTRY_COMPARE(QQmlProperty::read(shownText, "text").toString(), QQmlProperty::read(free, "displayText").toString());
            QVERIFY2(!QQmlProperty::read(shownText, "truncated").toBool(), qPrintable(QString::number(i)));
            QCOMPARE(free->width(), freeWidth);  // the field does not jump with the choice
        }
        QQmlProperty::write(narrow, "currentIndex", 1);
        auto *narrowText = QQmlProperty::read(narrow, "contentItem").value<QQuickItem *>();
        QVERIFY(narrowText);
        QCOMPARE(narrow->width(), 120.0);
        QTRY_VERIFY(QQmlProperty::read(narrowText, "truncated").toBool());
        QVERIFY(sceneRectOf(narrowText).right() <= sceneRectOf(narrow).right());
    }

    // The open list stays inside the window: below a field with room under
    // it, above one at the window's foot, and pulled in from the right edge.
    void comboBoxListStaysInsideTheWindow_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("side");
        QTest::newRow("room below") << 20 << 20 << QStringLiteral("below");
        QTest::newRow("at the foot") << 20 << 250 << QStringLiteral("above");
        QTest::newRow("at the right edge") << 300 << 20 << QStringLiteral("below");
    }
    void comboBoxListStaysInsideTheWindow() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, side);
        Scene s(kSurface + QStringLiteral("  ThemedComboBox { objectName: 'combo'; x: %1; y: %2; width: 90\n"
                                          "    model: ['One', 'Two', 'Three', 'A fourth entry, longer than the field'] }")
                               .arg(x).arg(y).toUtf8());
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QQuickItem *combo = s.find("combo");
        QVERIFY(combo);
        s.clickOn(combo);
        auto *popup = QQmlProperty::read(combo, "popup").value<QObject *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *sheet = QQmlProperty::read(popup, "background").value<QQuickItem *>();
        QVERIFY(sheet);
        const QRectF box = sceneRectOf(sheet);
        const QRectF window(0, 0, s.window->width(), s.window->height());
        QVERIFY2(window.contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        const QRectF field = sceneRectOf(combo);
        if (side == QLatin1String("below")) QVERIFY(box.top() >= field.bottom());
        else QVERIFY(box.bottom() <= field.top());
        // The long entry shows whole in the list, wider than the field.
        QQuickItem *longest = entryOf(popup, QStringLiteral("A fourth entry, longer than the field"));
        QVERIFY(longest);
        auto *label = QQmlProperty::read(longest, "contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QVERIFY(!QQmlProperty::read(label, "truncated").toBool());
        QVERIFY(box.width() > field.width());
    }

    // A tick box shows the state it is bound to: a click asks for the other
    // state, and the box follows what the state then is, a click after a
    // click included; its ring stands out when unticked, and it takes no
    // clicks beside it.
    void checkBoxFollowsItsStateAcrossClicks_data() { addLooks(); }
    void checkBoxFollowsItsStateAcrossClicks() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  property bool on: false\n"
                "  property int toggles: 0\n"
                "  property int besideClicks: 0\n"
                "  Row { x: 20; y: 20; spacing: 8\n"
                "    ThemedCheckBox { objectName: 'tick'; checked: on; onToggled: { toggles++; on = !on } }\n"
                "    Rectangle { objectName: 'beside'; width: 200; height: 40; color: 'transparent'\n"
                "      MouseArea { anchors.fill: parent; onClicked: besideClicks++ } } }\n"
                "  ThemedCheckBox { objectName: 'labelled'; x: 20; y: 100; text: '<b>Title</b>' }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *tick = s.find("tick");
        QQuickItem *beside = s.find("beside");
        QQuickItem *labelled = s.find("labelled");
        QVERIFY(tick && beside && labelled);
        auto *label = QQmlProperty::read(labelled, "contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(QQmlProperty::read(label, "textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(QQmlProperty::read(label, "text").toString(), QStringLiteral("<b>Title</b>"));
        auto *box = QQmlProperty::read(tick, "indicator").value<QQuickItem *>();
        QVERIFY(box);
        const int contrast = contrastAgainst(s.window->grabWindow(), box, QPointF(360, 150));
        QVERIFY2(contrast >= 60, qPrintable(QString::number(contrast)));
        // Without a label the box is no wider than its ring and padding.
        QVERIFY2(tick->width() <= box->width() + 16, qPrintable(QString::number(tick->width())));

        for (int round = 1; round <= 3; ++round) {
            s.clickOn(box);
            QTRY_COMPARE(s.read("toggles").toInt(), round);
            QCOMPARE(s.window->property("on").toBool(), round % 2 == 1);
            QCOMPARE(tick->property("checked").toBool(), round % 2 == 1);
        }
        // The state changed elsewhere: the box follows it.
        s.window->setProperty("on", false);
        QTRY_VERIFY(!tick->property("checked").toBool());
        s.window->setProperty("on", true);
        QTRY_VERIFY(tick->property("checked").toBool());
        // A click beside the box is the neighbour's.
        s.clickOn(beside);
        QTRY_COMPARE(s.read("besideClicks").toInt(), 1);
        QCOMPARE(s.read("toggles").toInt(), 3);
    }

    // A spin box shows its value as plain text that stands out in every
    // look; its − and + buttons, the arrow keys and a typed value change
    // it within its range.
    void spinBoxStepsByClicksAndKeys_data() { addLooks(); }
    void spinBoxStepsByClicksAndKeys() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  property int changes: 0\n"
                "  ThemedSpinBox { objectName: 'hour'; x: 20; y: 20; from: 0; to: 23; value: 22; editable: true\n"
                "    textFromValue: (v) => (v < 10 ? '0' : '') + v; onValueModified: changes++ }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *spin = s.find("hour");
        QVERIFY(spin);
        auto *field = QQmlProperty::read(spin, "contentItem").value<QQuickItem *>();
        auto *up = QQmlProperty::read(QQmlProperty::read(spin, "up").value<QObject *>(), "indicator").value<QQuickItem *>();
        auto *down = QQmlProperty::read(QQmlProperty::read(spin, "down").value<QObject *>(), "indicator").value<QQuickItem *>();
        QVERIFY(field && up && down);
        QCOMPARE(field->property("text").toString(), QStringLiteral("22"));
        const QImage shot = s.window->grabWindow();
        for (QQuickItem *part : {field, up, down}) {
            const int contrast = contrastAgainst(shot, part, QPointF(360, 150));
            QVERIFY2(contrast >= 90, qPrintable(QString::number(contrast)));
        }

        s.clickOn(up);
        QTRY_COMPARE(spin->property("value").toInt(), 23);
        s.clickOn(up);  // the top of the range
        QTest::qWait(50);
        QCOMPARE(spin->property("value").toInt(), 23);
        s.clickOn(down);
        QTRY_COMPARE(spin->property("value").toInt(), 22);
        QCOMPARE(s.read("changes").toInt(), 2);

        spin->forceActiveFocus();
        QTest::keyClick(s.window.get(), Qt::Key_Down);
        QTRY_COMPARE(spin->property("value").toInt(), 21);
        QCOMPARE(field->property("text").toString(), QStringLiteral("21"));
        QTest::keyClick(s.window.get(), Qt::Key_Up);
        QTRY_COMPARE(spin->property("value").toInt(), 22);
        QCOMPARE(field->property("text").toString(), QStringLiteral("22"));
        // A typed value is taken on Return.
        field->forceActiveFocus();
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(s.window.get(), Qt::Key_0);
        QTest::keyClick(s.window.get(), Qt::Key_7);
        QTest::keyClick(s.window.get(), Qt::Key_Return);
        QTRY_COMPARE(spin->property("value").toInt(), 7);
        QCOMPARE(field->property("text").toString(), QStringLiteral("07"));
        // A step after typing shows the stepped value, and it is the one kept.
        QTest::keyClick(s.window.get(), Qt::Key_Down);
        QTRY_COMPARE(spin->property("value").toInt(), 6);
        QCOMPARE(field->property("text").toString(), QStringLiteral("06"));
        spin->setFocus(false);
        s.clickOn(up);
        QTRY_COMPARE(spin->property("value").toInt(), 7);
    }

    // A text field takes a click and typed keys, is as tall as the buttons
    // (or as tall as the page asks), and draws its text, hint and focus border
    // in the theme's colours rather than the stock dark-on-white box.
    void textFieldTakesTypedTextInTheTheme_data() { addLooks(); }
    void textFieldTakesTypedTextInTheTheme() {
        QFETCH(bool, dark);
        QFETCH(bool, glass);
        Scene s(kSurface + "  readonly property color onSurfaceVariant: Theme.onSurfaceVariant\n"
                "  readonly property color primary: Theme.primary\n"
                "  readonly property color outlineVariant: Theme.outlineVariant\n"
                "  property string entered\n"
                "  ThemedTextField { objectName: 'name'; x: 20; y: 20; width: 240; placeholderText: 'Name'\n"
                "    onAccepted: entered = text }\n"
                "  ThemedTextField { objectName: 'short'; x: 20; y: 90; width: 240; height: 36 }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QVERIFY(s.setLook(dark, glass));
        QQuickItem *field = s.find("name");
        QQuickItem *shorter = s.find("short");
        QVERIFY(field && shorter);
        QCOMPARE(field->height(), 40.0);
        QCOMPARE(shorter->height(), 36.0);
        QCOMPARE(colorOf(field, "color"), colorOf(s.read("onSurface")));
        QCOMPARE(colorOf(field, "placeholderTextColor"), colorOf(s.read("onSurfaceVariant")));
        auto *box = QQmlProperty::read(field, "background").value<QQuickItem *>();
        QVERIFY(box);
        QCOMPARE(box->height(), field->height());
        QCOMPARE(colorOf(QQmlProperty::read(box, "border.color")), colorOf(s.read("outlineVariant")));

        s.clickOn(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(colorOf(QQmlProperty::read(box, "border.color")), colorOf(s.read("primary")));
        for (const char c : {'R', 'o', 'a', 'd'}) QTest::keyClick(s.window.get(), c);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("Road"));
        QTest::keyClick(s.window.get(), Qt::Key_Return);
        QTRY_COMPARE(s.read("entered").toString(), QStringLiteral("Road"));
        // The typed text stands out from the field's own fill.
        const QPointF fill = field->mapToScene(QPointF(field->width() - 20, field->height() / 2));
        const int contrast = contrastAgainst(s.window->grabWindow(), field, fill);
        QVERIFY2(contrast >= 90, qPrintable(QString::number(contrast)));

        // Focus moves on to the other field by a click; the first loses its border.
        s.clickOn(shorter);
        QTRY_VERIFY(shorter->hasActiveFocus());
        QCOMPARE(colorOf(QQmlProperty::read(box, "border.color")), colorOf(s.read("outlineVariant")));
    }

    void pushButtonFollowsAChangeOfTheme() {
        Scene s("  ThemedPushButton { objectName: 'save'; x: 20; y: 20; text: 'Save' }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        auto *background = QQmlProperty::read(s.find("save"), "background").value<QQuickItem *>();
        QVERIFY(background);
        QVERIFY(s.setLook(false, false));
        const QRgb light = colorOf(background, "color");
        QVERIFY(s.setLook(true, false));
        const QRgb dark = colorOf(background, "color");
        QVERIFY2(light != dark, qPrintable(QColor(light).name()));
        QCOMPARE(dark, colorOf(s.read("fill")));
    }

    // In a dialog's button box the button still takes the accept role.
    void pushButtonAcceptsItsDialog() {
        Scene s("  property bool wasAccepted: false\n"
                "  property bool wasOpened: false\n"
                "  Dialog { id: dialog; objectName: 'dialog'; width: 300; height: 200\n"
                "    onOpened: wasOpened = true; onAccepted: wasAccepted = true\n"
                "    footer: DialogButtonBox {\n"
                "      ThemedPushButton { objectName: 'ok'; text: 'OK'; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }\n"
                "    } }\n"
                "  Component.onCompleted: dialog.open()");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QTRY_VERIFY(s.read("wasOpened").toBool());
        QQuickItem *ok = s.find("ok");
        QVERIFY(ok && ok->isVisible());
        s.clickOn(ok);
        QTRY_VERIFY(s.read("wasAccepted").toBool());
    }

    // Tool tips show titles from the server: a title that looks like markup
    // is shown as the characters it is, not laid out as rich text.
    void toolTipsShowMarkupAsPlainText() {
        Scene s("  PlainTextToolTips {}\n"
                "  property bool tipShown: false\n"
                "  Rectangle { objectName: 'target'; width: 120; height: 40\n"
                "    ToolTip.text: '<b>Night</b> <img src=\"http://127.0.0.1:9/x.png\"> & Day'\n"
                "    ToolTip.visible: tipShown }\n"
                "  Text { objectName: 'plain'; textFormat: Text.PlainText\n"
                "    text: '<b>Night</b> <img src=\"http://127.0.0.1:9/x.png\"> & Day' }\n"
                "  Text { objectName: 'rich'; textFormat: Text.RichText; font: ToolTip.toolTip.font\n"
                "    text: '<b>Night</b> & Day' }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QQuickItem *target = s.find("target");
        QVERIFY(target);
        s.window->setProperty("tipShown", true);
        // The shared tool tip, reached the way pages reach it.
        QQmlComponent probe(&s.engine);
        probe.setData("import QtQuick\nimport QtQuick.Controls\nItem { readonly property var tip: ToolTip.toolTip }",
                      QUrl(QStringLiteral("qrc:/test/Probe.qml")));
        std::unique_ptr<QObject> holder(probe.create());
        QVERIFY2(holder, qPrintable(probe.errorString()));
        auto *tip = holder->property("tip").value<QObject *>();
        QVERIFY(tip);
        QTRY_VERIFY(tip->property("visible").toBool());
        auto *label = tip->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(label->property("textFormat").toInt(), 0);  // Text.PlainText
        QQuickItem *plain = s.find("plain");
        QVERIFY(plain);
        QCOMPARE(label->property("text").toString(), plain->property("text").toString());
        // Laid out as markup it would read "Night & Day"; as text it is far wider.
        QQuickItem *rich = s.find("rich");
        QVERIFY(rich);
        QVERIFY2(label->implicitWidth() > 2.5 * rich->implicitWidth(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(label->implicitWidth()).arg(rich->implicitWidth())));
    }

    void cardGivesItsHeightToItsChildren() {
        Scene s("  Column { width: 300\n"
                "    Card { objectName: 'sized'; height: 84; padding: 0\n"
                "      Item { objectName: 'fill'; anchors.fill: parent } }\n"
                "    Card { objectName: 'grown'; padding: 16\n"
                "      Item { objectName: 'child'; width: 10; height: 50 } } }");
        QVERIFY(s.window);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QQuickItem *sized = s.find("sized");
        QQuickItem *fill = s.find("fill");
        QQuickItem *grown = s.find("grown");
        QVERIFY(sized && fill && grown);
        QCOMPARE(fill->height(), 84.0);
        QCOMPARE(fill->width(), 300.0);
        QCOMPARE(grown->height(), 50.0 + 2 * 16);
        QCOMPARE(grown->width(), 300.0);
        QCOMPARE(colorOf(sized, "color"), colorOf(s.read("cardColor")));
    }
};

MORAVINE_TEST_MAIN(ThemedControlsTest)
#include "tst_themed_controls.moc"

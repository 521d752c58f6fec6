// The management page in the signed-in shell against the fake server,
// rendered offscreen: creating a library, adding two directories in one
// batch through the directory picker, a full scan and the "already
// scanning" message of a refused one; the picker's selection rules (roots
// only after expanding, occupied and leaf directories, an empty level);
// the scan buttons while the server scans; a user whose administrator
// right was withdrawn sees the server's refusal; a plain user never
// reaches the page; the scan, status and watcher messages by status; the
// watcher switch and its refused change; a library renamed in its dialog, one deleted
// after its question; the scan
// buttons as one row.

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/management/data/library_management_api.h"
#include "features/management/presentation/directory_picker_controller.h"
#include "features/management/presentation/library_catalog_controller.h"
#include "features/management/presentation/management_page_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/fake_library_admin_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QWheelEvent>
#include <QQmlProperty>
#include <QSignalSpy>

using namespace moravine;
using namespace moravine::test;

namespace {

// Upper limit in milliseconds for waits that depend on an answer from the fake server. The QTRY
// macros return as soon as their condition holds, so a passing test doesn't spend this time. Waits
// written without it use Qt Test's own default of five seconds.
constexpr int kWait = 20000;

// Reads the item's QML property "controller" and casts the object behind it to T. The result is
// null when the item is null, when it has no such property and when the object is of another
// class, so a caller has to check it before use.
template <typename T>
T *controllerOf(QQuickItem *item) {
    return item ? qobject_cast<T *>(QQmlProperty::read(item, "controller").value<QObject *>()) : nullptr;
}

// Gives the scene's server two authorised roots and no library. The returned backend is the
// server's live state: tests write to it, before or after the page opens, to change what the
// server answers. Its auth pointer is made with shared_ptr's aliasing constructor from an empty
// owner, so it neither deletes the scene's accounts nor keeps them alive, and the scene has to
// outlive the use of the routes.
std::shared_ptr<FakeLibraryAdminBackend> adminRoutes(RouterScene &scene) {
    auto admin = registerLibraryAdminRoutes(scene.server());
    // The scene owns the accounts; the routes only look them up.
    admin->auth = std::shared_ptr<FakeAuthBackend>(std::shared_ptr<void>(), &scene.auth());
    admin->directory = QStringLiteral("/music");
    admin->roots = {FakeLibraryRoot{QStringLiteral("r1"), QStringLiteral("Music")},
                    FakeLibraryRoot{QStringLiteral("r2"), QStringLiteral("Archive")}};
    // A nested path brings its parent along: the tests find "Jazz" under r1 although just
    // "Jazz/Live" is added here.
    admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Jazz/Live"));
    admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Rock"));
    admin->addTreePath(QStringLiteral("r2"), QStringLiteral("Pop"));
    return admin;
}

// The popup (dialog, sheet) an item is shown in: its item under the overlay.
QQuickItem *popupOf(QQuickItem *inside) {
    // Climbs until the parent is the overlay. An item that isn't in a popup ends at its topmost
    // ancestor instead, and null comes back as null.
    QQuickItem *item = inside;
    while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay")) item = item->parentItem();
    return item;
}

// isEnabled() takes the ancestors into account, so an item inside a disabled parent counts as off.
// A null item counts as off too, which is why a check for "disabled" needs the item to be known to
// be on screen.
bool enabledOf(QQuickItem *item) { return item && item->isEnabled(); }

// The shown entry of an open drop-down's list that reads `text`.
QQuickItem *listEntry(QQuickItem *root, const QString &text) {
    // isVisible() is false for an item under a hidden ancestor, so whole hidden branches are
    // skipped here and the entries of a closed list can't match.
    if (!root || !root->isVisible()) return nullptr;
    // Both the class and the text have to match. Without the class check, a label that shows the
    // same text, such as the one in the closed box, could be returned instead of the list entry.
    if (root->inherits("QQuickItemDelegate") && root->property("text").toString() == text) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = listEntry(child, text)) return found;
    return nullptr;
}

// Turns the mouse wheel over `item` (a notch is 120, negative: down).
void wheel(RouterScene &scene, QQuickItem *item, int notches) {
    // The event goes to the window, which delivers it by position, so the item's centre is turned
    // into scene coordinates. That point has to be inside the window and not covered by something
    // else.
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // One notch down is notches = -1, an angle delta of -120. The pixel delta is left empty, so
    // the receiver has to work from the angle, as with a plain mouse wheel. sendEvent delivers
    // synchronously and takes no ownership, so the event may live on the stack.
    QWheelEvent event(at, scene.window().mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&scene.window(), &event);
}

qreal contentYOf(QQuickItem *view) { return QQmlProperty::read(view, "contentY").toReal(); }

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name. Tests with a RouterScene click through the rendered page, while those with a
// ProviderScope drive a controller directly over a real HTTP client. Both kinds build their own
// fake server, so libraries, roots and recorded requests don't carry over from one test to the
// next.
class ManagementPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Many of them compare with English text, so they would fail under
    // another active locale.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // One long run whose stages build on each other: the library created first gets the two
    // folders, and the scan results are read on the same page. A stage can't be moved or dropped
    // without looking at the ones after it.
    void createAddTwoDirectoriesAndScan() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        // "demo" is an account with the administrator right; the plain user in these tests is
        // "listener".
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1400));
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-guide")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-catalog-empty")), kWait);
        QVERIFY(QQmlProperty::read(shown(scene, QStringLiteral("management-guide-step-1")), "done").toBool());
        // Step 2 is read again once the library exists. Together the two reads show that creating
        // the library is what completes it.
        QVERIFY(!QQmlProperty::read(shown(scene, QStringLiteral("management-guide-step-2")), "done").toBool());

        // Create.
        auto *catalog = controllerOf<LibraryCatalogController>(shown(scene, QStringLiteral("library-catalog-card")));
        QVERIFY(catalog);
        catalog->setNameText(QStringLiteral("   "));
        click(scene, shown(scene, QStringLiteral("library-create")));
        // That something does not happen can't be polled for, so a fixed pause gives a wrongly
        // sent request time to reach the server before the library list is checked.
        QTest::qWait(100);
        QVERIFY(admin->libraries.isEmpty());  // blanks only: nothing sent
        // The name field and the kind box line up with the button, as tall
        // as it; the name is typed into the field.
        QQuickItem *nameField = shown(scene, QStringLiteral("library-create-name"));
        QQuickItem *kindBox = shown(scene, QStringLiteral("library-create-kind"));
        QQuickItem *createButton = shown(scene, QStringLiteral("library-create"));
        QVERIFY(nameField && kindBox && createButton);
        // The three items may have different parents, so their edges can be compared only after
        // mapping to scene coordinates. One pixel of difference is allowed at the top and at the
        // bottom.
        const QRectF buttonBox = createButton->mapRectToScene(QRectF(0, 0, createButton->width(), createButton->height()));
        for (QQuickItem *item : {nameField, kindBox}) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(qAbs(box.top() - buttonBox.top()) <= 1 && qAbs(box.bottom() - buttonBox.bottom()) <= 1,
                     qPrintable(QStringLiteral("%1: %2..%3 beside the button's %4..%5")
                                    .arg(item->objectName()).arg(box.top()).arg(box.bottom())
                                    .arg(buttonBox.top()).arg(buttonBox.bottom())));
        }
        click(scene, nameField);
        QTRY_VERIFY(nameField->hasActiveFocus());
        // Ctrl+A selects the three blanks set above, so the first typed key replaces them. The
        // text becomes " Jazz ", with one blank on either side, and not the old blanks followed by
        // the name.
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);  // over the blanks typed before
        for (const char key : {' ', 'J', 'a', 'z', 'z', ' '}) QTest::keyClick(&scene.window(), key);
        // The controller keeps the text as typed, blanks included. Trimming happens on creating:
        // the server gets "Jazz", and the field is then emptied for the next library.
        QTRY_COMPARE(catalog->nameText(), QStringLiteral(" Jazz "));
        click(scene, createButton);
        // The fake server names its first library "lib-1". The object names used in the rest of
        // this test are built from that id.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-entry-lib-1")), kWait);
        QCOMPARE(admin->libraries.first().name, QStringLiteral("Jazz"));
        QCOMPARE(catalog->nameText(), QString());
        QTRY_VERIFY(QQmlProperty::read(shown(scene, QStringLiteral("management-guide-step-2")), "done").toBool());

        // Add two directories in one batch.
        click(scene, shown(scene, QStringLiteral("library-add-directories-lib-1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-picker-tree")), kWait);
        // Object names in the tree end in the root's id, a colon and the path within the root.
        // "r1:" is the root itself, with an empty path, and "r1:Jazz" is a directory in it.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-node-r1:")), kWait);
        QVERIFY(!enabledOf(shown(scene, QStringLiteral("directory-tick-r1:"))));  // not expanded yet
        click(scene, shown(scene, QStringLiteral("directory-expand-r1:")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-node-r1:Jazz")), kWait);
        QVERIFY(enabledOf(shown(scene, QStringLiteral("directory-tick-r1:"))));
        click(scene, shown(scene, QStringLiteral("directory-expand-r2:")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-node-r2:Pop")), kWait);
        // Ticked in the opposite order to the tree, r2 before r1, so that the request body below
        // can tell tick order from tree order.
        click(scene, shown(scene, QStringLiteral("directory-tick-r2:Pop")));
        click(scene, shown(scene, QStringLiteral("directory-tick-r1:Jazz")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("directory-picker-add-selected")), QStringLiteral("Add selected (2)"));
        QCOMPARE(textOf(scene, QStringLiteral("directory-picker-count")), QStringLiteral("2 folders selected"));
        // The picture is saved for a person to look at and is not compared with anything. This
        // line fails only if the file can't be written.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/management_directory_picker.png")));
        // The tree is just one part of the picker, so popupOf widens the search to the whole popup
        // with its title and buttons.
        QCOMPARE(stockControls(popupOf(shown(scene, QStringLiteral("directory-picker-tree")))), QStringList());
        click(scene, shown(scene, QStringLiteral("directory-picker-add-selected")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("directory-picker-tree")), kWait);
        const QList<RecordedRequest> batches =
            scene.server().requestsTo(QStringLiteral("/api/v1/admin/libraries/lib-1/directories/batch"));
        // Both folders have to travel in one request; one request per folder would give two
        // entries or use another path.
        QCOMPARE(batches.size(), 1);
        // The raw bytes are compared, so the order of the keys, the order of the entries and the
        // absence of blanks are all fixed by this line. Entries follow the order of the ticks.
        QCOMPARE(batches.first().body,
                 QByteArray(R"({"directories":[{"root":"r2","path":"Pop"},{"root":"r1","path":"Jazz"}]})"));
        QTRY_COMPARE(QQmlProperty::read(scene.find(QStringLiteral("management-snack")), "text").toString(),
                     QStringLiteral("2 folders added to the library"));
        // The guide goes away once the library has folders, which also moves the cards below it.
        // The clicks that follow rely on this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("management-guide")), kWait);
        QTRY_VERIFY(QQmlProperty::read(shown(scene, QStringLiteral("library-entry-lib-1-subtitle")), "text")
                        .toString()
                        .contains(QStringLiteral("2 folders")));

        // A full scan.
        admin->libraries.first().trackCount = 17;
        // The 17 tracks set on the backend just before this click have to show up in three places:
        // the scan result, the message at the bottom and the status card. The status card gets its
        // number from a status read, hence the longer wait for it.
        click(scene, shown(scene, QStringLiteral("scan_full")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-scan-result")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("management-result-total-value")), QStringLiteral("17"));
        // The same item held the message about the two added folders a moment ago, so its text is
        // polled until the new one has replaced it.
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(scene.find(QStringLiteral("management-snack")), "text").toString(),
                                  QStringLiteral("Library scan completed with 17 tracks."), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("management-status-tracks-value")), QStringLiteral("17"), kWait);

        // Refused while the server scans: the "already scanning" message.
        admin->scanReplies.append(HttpResponse::error(409, QStringLiteral("A library scan is already running")));
        // Counted before the click. The later check for a higher number shows that a refused scan
        // makes the page read the status again by itself.
        const int statusReads = scene.server().requestCount(QStringLiteral("/api/v1/library/status"));
        click(scene, shown(scene, QStringLiteral("scan_incremental")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-scan-error")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("management-scan-error-message")),
                 QStringLiteral("The server is already scanning the music library. Refresh the status and try again later."));
        QTRY_VERIFY(scene.server().requestCount(QStringLiteral("/api/v1/library/status")) > statusReads);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/management_page.png")));
        QCOMPARE(stockControls(scene.find(QStringLiteral("management-page"))), QStringList());
    }

    // The new library's name field is drawn like the kind box beside it:
    // the typed name starts as far in as the kind's text (not against the
    // border), and its box has the same rounded corners, so the card shows
    // through at the very corner. Checked in both themes.
    void theNameFieldMatchesTheKindBoxBesideIt_data() {
        // One row per theme. The row name appears in the test's output when that theme fails.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theNameFieldMatchesTheKindBoxBesideIt() {
        QFETCH(bool, dark);
        RouterScene scene;
        auto admin = adminRoutes(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        auto prefs = scene.container().read(playerPreferencesProvider);
        {
            // The returned object lives only to the end of this small block. Whether the change
            // has arrived is decided by the wait on the preferences below, before the page is
            // opened, so the page is first drawn in the theme under test.
            auto set = prefs->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        }
        QTRY_COMPARE(prefs->preferences().themeMode, dark ? ThemeMode::dark : ThemeMode::light);
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-catalog-empty")), kWait);
        auto *catalog = controllerOf<LibraryCatalogController>(shown(scene, QStringLiteral("library-catalog-card")));
        QQuickItem *nameField = shown(scene, QStringLiteral("library-create-name"));
        QQuickItem *kindText = shown(scene, QStringLiteral("library-create-kind-text"));
        QQuickItem *kindBox = shown(scene, QStringLiteral("library-create-kind"));
        QVERIFY(catalog && nameField && kindText && kindBox);
        click(scene, nameField);
        QTRY_VERIFY(nameField->hasActiveFocus());
        // Typed key by key and not set on the controller, so the text measured in the picture is
        // what the field itself draws.
        for (const char key : {'J', 'a', 'z', 'z'}) QTest::keyClick(&scene.window(), key);
        QTRY_COMPARE(catalog->nameText(), QStringLiteral("Jazz"));
        QCOMPARE(textOf(nameField), QStringLiteral("Jazz"));
        // Where the typed text begins: the field's left edge to its first
        // painted glyph column, measured in the window's picture.
        const QImage picture = scene.grab();
        // These boxes are in scene units, not in pixels of the picture; the px helper below does
        // the conversion.
        const QRectF field = nameField->mapRectToScene(QRectF(0, 0, nameField->width(), nameField->height()));
        const QRectF kind = kindBox->mapRectToScene(QRectF(0, 0, kindBox->width(), kindBox->height()));
        const qreal dpr = picture.devicePixelRatio();
        // A grabbed picture can hold more pixels than the window has units. With a ratio of 2, the
        // scene point x = 100.5 is read from pixel column 201. Without the factor the samples
        // would land in the wrong part of the picture.
        const auto px = [&](qreal x, qreal y) { return picture.pixelColor(int(x * dpr), int(y * dpr)); };
        // Scans column by column from the left and returns how far in the first pixel close to the
        // text colour lies. It starts 3 units in and stays 6 away from the top and bottom, so the
        // box's border isn't taken for text. With the box at 100 and the first hit at 112, the
        // result is 12.
        const auto firstInk = [&](const QRectF &box, const QColor &text) {
            for (qreal x = box.left() + 3; x < box.right(); x += 1)
                for (qreal y = box.top() + 6; y < box.bottom() - 6; y += 1) {
                    const QColor c = px(x, y);
                    // The distances of the three channels are added up, and less than 120 counts
                    // as text, since the edges of glyphs are blended with the background. For text
                    // at 230, 230, 230 a pixel at 200, 200, 200 counts (90), and one at 180, 180,
                    // 180 doesn't (150).
                    if (qAbs(c.red() - text.red()) + qAbs(c.green() - text.green()) + qAbs(c.blue() - text.blue()) < 120)
                        return x - box.left();
                }
            // No text found. The value is below the minimum of 10 required later, so an empty or
            // wrongly coloured box fails there. It is written as -1.0 because both returns of the
            // lambda must have the same type.
            return -1.0;
        };
        // The field's colour is used for both boxes, so the kind's text has to be drawn in nearly
        // the same colour to be found at all.
        const QColor ink = QQmlProperty::read(nameField, "color").value<QColor>();
        const qreal nameInset = firstInk(field, ink);
        const qreal kindInset = firstInk(kind, ink);
        // Two demands: neither text sits against its border, and both start at about the same
        // place. Insets of 12 and 14 pass, while 8 and 9 fail although they are nearly equal. The
        // 3 units of slack allow for first letters that have different space on their left side.
        QVERIFY2(nameInset >= 10 && kindInset >= 10 && qAbs(nameInset - kindInset) <= 3,
                 qPrintable(QStringLiteral("name text %1 in, kind text %2 in").arg(nameInset).arg(kindInset)));
        // The very corner of the field shows the card, as the kind box's does.
        const QColor card = px(field.left() - 4, field.center().y());
        for (const QRectF &box : {field, kind}) {
            // One unit in from the top left lies outside the arc of a rounded corner, so the
            // card's colour shows there. A square corner would put the border or the fill at this
            // point. The card's colour itself is sampled 4 units to the left of the field.
            const QColor corner = px(box.left() + 1, box.top() + 1);
            QVERIFY2(qAbs(corner.red() - card.red()) + qAbs(corner.green() - card.green()) +
                             qAbs(corner.blue() - card.blue()) <= 12,
                     qPrintable(QStringLiteral("corner %1, card %2").arg(corner.name(), card.name())));
        }
        // The theme is part of the file name, so the second row doesn't overwrite the picture of
        // the first.
        QVERIFY(picture.save(artifactsDir() + QStringLiteral("/management_create_row_%1.png")
                                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        (void)admin;
    }

    // A library is renamed in its dialog: the field holds the old name and
    // the focus, the typed name is the one the server gets. The field is the
    // themed one, as tall as the buttons: on the dark theme its fill stays
    // close to the dialog's (not the stock white box) and the text stands out.
    void aLibraryIsRenamedInItsDialog_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void aLibraryIsRenamedInItsDialog() {
        QFETCH(bool, dark);
        RouterScene scene;
        auto admin = adminRoutes(scene);
        // Put on the backend before the page opens, so the page's first load finds it and the
        // create form isn't needed.
        admin->libraries = {FakeLibrary{QStringLiteral("lib-1"), QStringLiteral("Jazz")}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        auto prefs = scene.container().read(playerPreferencesProvider);
        {
            auto set = prefs->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        }
        QTRY_COMPARE(prefs->preferences().themeMode, dark ? ThemeMode::dark : ThemeMode::light);
        scene.router().go(QStringLiteral("/management"));
        QQuickItem *renameButton = nullptr;
        // The assignment inside the condition is repeated with each poll, and the pointer is left
        // holding the item that ended the wait. The inner parentheses mark it as an intended
        // assignment.
        QTRY_VERIFY_WITH_TIMEOUT((renameButton = shown(scene, QStringLiteral("library-rename-lib-1"))), kWait);
        scene.settle();
        click(scene, renameButton);
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = shown(scene, QStringLiteral("library-rename-field"))));
        // Focus is waited for and not set by the test: the dialog has to give it to the field by
        // itself, or the keys below would go elsewhere.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(textOf(field), QStringLiteral("Jazz"));
        QCOMPARE(field->height(), 40.0);
        // Selects the old name so that typing replaces it. Without this the field would hold both
        // names.
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        for (const char key : {'B', 'l', 'u', 'e', 's'}) QTest::keyClick(&scene.window(), key);
        QTRY_COMPARE(textOf(field), QStringLiteral("Blues"));
        scene.settle(300);

        const QImage picture = scene.grab();
        const QRectF box = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        const qreal dpr = picture.devicePixelRatio();
        // qGray turns a pixel into one brightness value from 0 to 255, so the checks below work
        // for light and dark themes without naming a colour.
        const auto grey = [&](qreal x, qreal y) { return qGray(picture.pixel(int(x * dpr), int(y * dpr))); };
        const int around = grey(box.left() - 3, box.center().y());
        // Sampled 20 units from the right edge, far from the five letters at the left, so that the
        // plain fill is measured and not a glyph. The dialog's own brightness is taken 3 units
        // outside the left edge.
        const int fill = grey(box.right() - 20, box.center().y());
        int ink = 0;
        // Finds the largest brightness difference from the fill in the stretch where the typed
        // name stands. The absolute value makes it hold both for dark text on a light fill and for
        // light text on a dark one.
        for (qreal x = box.left() + 4; x < box.left() + 60; x += 1)
            for (qreal y = box.top() + 6; y < box.bottom() - 6; y += 1) ink = qMax(ink, qAbs(grey(x, y) - fill));
        // On a dark dialog of brightness 40, a white box of 255 differs by 215 and fails, and a
        // themed fill of 60 differs by 20 and passes.
        QVERIFY2(qAbs(fill - around) <= 40, qPrintable(QStringLiteral("fill %1, dialog %2").arg(fill).arg(around)));
        QVERIFY2(ink >= 90, qPrintable(QStringLiteral("text stands out by %1").arg(ink)));

        // Return in the field saves the name, without the save button. That button is used for
        // renaming in openedEntriesStayOpenAcrossReloads.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(admin->libraries.first().name, QStringLiteral("Blues"), kWait);
        // Exactly one request: Return must not be handled once by the field and a second time by
        // the dialog.
        QCOMPARE(scene.server().requestsTo(QByteArray("PUT"), QStringLiteral("/api/v1/admin/libraries/lib-1")).size(), 1);
    }

    // The kind of a new library is chosen in its drop-down, by a click in
    // the list or by the arrow keys on the field; the server is asked for
    // a library of that kind.
    void theNewLibrarysKindIsChosenInItsDropDown() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1400));
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-catalog-empty")), kWait);
        auto *catalog = controllerOf<LibraryCatalogController>(shown(scene, QStringLiteral("library-catalog-card")));
        QQuickItem *kind = shown(scene, QStringLiteral("library-create-kind"));
        QVERIFY(catalog && kind);
        // The expected labels are looked up by key in the active locale, so this test doesn't
        // depend on their wording.
        const auto text = [](const char *key) { return AppLocalizations::of().text(QLatin1String(key)); };
        QCOMPARE(QQmlProperty::read(kind, "displayText").toString(), text("management.catalog.kindMusic"));

        click(scene, kind);
        QQuickItem *entry = nullptr;
        // The search starts at the window's content item because an open list is placed under the
        // window's overlay and not under the kind box.
        QTRY_VERIFY((entry = listEntry(scene.window().contentItem(), text("management.catalog.kindAudiobook"))));
        scene.settle(300);
        click(scene, entry);
        QTRY_COMPARE(QQmlProperty::read(kind, "displayText").toString(), text("management.catalog.kindAudiobook"));
        catalog->setNameText(QStringLiteral("Stories"));
        click(scene, shown(scene, QStringLiteral("library-create")));
        QTRY_COMPARE_WITH_TIMEOUT(admin->libraries.size(), 1, kWait);
        // The server is sent a fixed name for the kind, not the label that the user sees in the
        // list.
        QCOMPARE(admin->libraries.last().kind, QStringLiteral("audiobook"));

        // A disabled item can't take the active focus, so the box has to be usable again after the
        // creation before it is focused for the arrow key.
        QTRY_VERIFY(kind->isEnabled());
        kind->forceActiveFocus();
        QTRY_VERIFY(kind->hasActiveFocus());
        // The key goes to the focused box itself; the test doesn't open the list this time. One
        // press has to arrive at the music video kind.
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTRY_COMPARE(QQmlProperty::read(kind, "displayText").toString(), text("management.catalog.kindMusicVideo"));
        catalog->setNameText(QStringLiteral("Clips"));
        click(scene, shown(scene, QStringLiteral("library-create")));
        QTRY_COMPARE_WITH_TIMEOUT(admin->libraries.size(), 2, kWait);
        QCOMPARE(admin->libraries.last().kind, QStringLiteral("music_video"));
    }

    // A library is deleted after its question: the question's lines start
    // where its title does, and the red button sends the deletion.
    void aLibraryIsDeletedAfterItsQuestion() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        admin->libraries = {FakeLibrary{QStringLiteral("lib-1"), QStringLiteral("Jazz")}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/management"));
        QQuickItem *remove = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((remove = shown(scene, QStringLiteral("library-delete-lib-1"))), kWait);
        scene.settle();
        click(scene, remove);
        QQuickItem *title = nullptr;
        QQuickItem *text = nullptr;
        // Both items are looked up again on each poll, and the text only once the title is there.
        // When the wait ends, both pointers are set.
        QTRY_VERIFY((title = shown(scene, QStringLiteral("library-confirm-title"))) &&
                    (text = shown(scene, QStringLiteral("library-confirm-text"))));
        scene.settle(300);
        // The title's text begins after its left padding, so the padding is added before mapping.
        // A title at 400 with a padding of 24 starts its text at 424, and the question's lines
        // have to start there as well.
        const qreal titleStart = title->mapToScene(QPointF(title->property("leftPadding").toReal(), 0)).x();
        const qreal textStart = text->mapToScene(QPointF(0, 0)).x();
        QCOMPARE(textStart, titleStart);
        // The question has to begin at or below the title's lower edge, so the two don't overlap.
        QVERIFY(text->mapToScene(QPointF(0, 0)).y() >= title->mapToScene(QPointF(0, title->height())).y());

        click(scene, shown(scene, QStringLiteral("library-confirm-yes")));
        QTRY_VERIFY_WITH_TIMEOUT(admin->libraries.isEmpty(), kWait);
        // One confirmed question sends one deletion.
        QCOMPARE(scene.server().requestsTo(QByteArray("DELETE"), QStringLiteral("/api/v1/admin/libraries/lib-1")).size(), 1);
    }

    // The page's column stands in the middle of a wide window and fills a
    // narrow one but for its margins.
    void theColumnIsCentredInAWideWindow_data() {
        // Both widths go through the same check of equal side margins.
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 640;
    }
    void theColumnIsCentredInAWideWindow() {
        QFETCH(int, width);
        RouterScene scene;
        auto admin = adminRoutes(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(width, 900));
        scene.router().go(QStringLiteral("/management"));
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shown(scene, QStringLiteral("library-catalog-card"))), kWait);
        QQuickItem *content = shown(scene, QStringLiteral("management-content"));
        QVERIFY(content);
        scene.settle();
        const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        // The margins are measured against the page's content area and not the window, so whatever
        // the shell places beside the page doesn't count.
        const QRectF area = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
        const qreal left = box.left() - area.left();
        const qreal right = area.right() - box.right();
        // A content area from 200 to 1400 with the card from 400 to 1200 gives 200 on either side
        // and passes. The minimum of 16 matters in the narrow window, where a card that touched
        // both edges would otherwise pass as centred.
        QVERIFY2(qAbs(left - right) <= 1 && left >= 16,
                 qPrintable(QStringLiteral("%1 px on the left, %2 px on the right").arg(left).arg(right)));
        (void)admin;
    }

    // The two scan buttons stand in one row, as tall as each other, and a
    // click on the secondary one asks the server for a scan of the changes.
    void theScanButtonsAreOneRowOfEqualButtons() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1400));
        scene.router().go(QStringLiteral("/management"));
        QQuickItem *full = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((full = shown(scene, QStringLiteral("scan_full"))), kWait);
        QQuickItem *changes = shown(scene, QStringLiteral("scan_incremental"));
        QVERIFY(changes);
        scene.settle();
        const QRectF a = full->mapRectToScene(QRectF(0, 0, full->width(), full->height()));
        const QRectF b = changes->mapRectToScene(QRectF(0, 0, changes->width(), changes->height()));
        // Same height and same top put the buttons in one row. The comparison after that asks for
        // a gap between them, with the full scan on the left.
        QCOMPARE(b.height(), a.height());
        QCOMPARE(b.top(), a.top());
        QVERIFY(b.left() > a.right());

        click(scene, changes);
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QByteArray("POST"), QStringLiteral("/api/v1/library/scan/incremental")).size(),
                                  1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-scan-result")), kWait);
        // Path and method are both part of this count: the incremental scan was posted to a longer
        // path and isn't included, so zero means that no full scan was asked for.
        QCOMPARE(scene.server().requestsTo(QByteArray("POST"), QStringLiteral("/api/v1/library/scan")).size(), 0);
        (void)admin;
    }

    // With a scan already running on the server, both buttons have to be off and say so, and they
    // have to come back once a later status read reports the end of the scan.
    void scanButtonsWhileTheServerScans() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        // Set before the page opens, so the first status read already reports a running scan.
        admin->scanning = true;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-status-details")), kWait);
        QTRY_COMPARE(textOf(scene, QStringLiteral("scan_full")), QStringLiteral("Scanning library..."));
        QCOMPARE(textOf(scene, QStringLiteral("scan_incremental")), QStringLiteral("Scanning library..."));
        QVERIFY(!enabledOf(shown(scene, QStringLiteral("scan_full"))));
        QVERIFY(!enabledOf(shown(scene, QStringLiteral("scan_incremental"))));
        // The label alone tells about the scan. No spinner turns on either button, since this page
        // didn't start the scan.
        QVERIFY(!shown(scene, QStringLiteral("scan_full-spinner")));
        QVERIFY(!shown(scene, QStringLiteral("scan_incremental-spinner")));
        QCOMPARE(textOf(scene, QStringLiteral("management-status-scanner-value")), QStringLiteral("Scanning"));
        // No directory row without libraries and without a directory.
        admin->directory.clear();
        // Changing the backend doesn't reach the page by itself. The page learns of it through the
        // next status read, which the refresh button below starts.
        admin->scanning = false;
        // The button is off while a status read is under way; a click then is a no-op.
        QTRY_VERIFY_WITH_TIMEOUT(enabledOf(shown(scene, QStringLiteral("management-status-refresh"))), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("management-status-refresh")));
        // The label changes when the new status has arrived. Checking for the directory row before
        // this point would look at the old status.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("scan_full")), QStringLiteral("⟳ Full scan"), kWait);
        QVERIFY(!shown(scene, QStringLiteral("management-status-directory")));
    }

    // The roles are changed after signing in, so the route still opens for the session's
    // administrator while the server refuses the requests. The page has to show the refusal in
    // three separate places: the watcher, the catalogue and the scan.
    void theServerRefusesAWithdrawnAdministrator() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        // The session still says administrator; the server no longer does.
        for (FakeAuthUser &user : scene.auth().users) user.role = QStringLiteral("user");
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-watch-error")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("management-watch-error-message")),
                 QStringLiteral("Could not load automatic update status: Administrator access required (HTTP 403)"));
        // The catalogue shows the server's message with the HTTP status and nothing in front of
        // it, unlike the watcher and scan messages, which begin with what could not be done.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("library-catalog-load-error")),
                                  QStringLiteral("Administrator access required (HTTP 403)"), kWait);
        click(scene, shown(scene, QStringLiteral("scan_full")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-scan-error")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("management-scan-error-message")),
                 QStringLiteral("Could not scan the library: Administrator access required (HTTP 403)"));
        // No time of a last scan on the backend means that the refused scan did not run.
        QVERIFY(!admin->lastScannedAt);
    }

    void aPlainUserNeverReachesThePage() {
        RouterScene scene;
        adminRoutes(scene);
        QVERIFY(scene.signIn(QStringLiteral("listener"), QStringLiteral("listen-pw")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("management-access-denied")), kWait);
        QVERIFY(!scene.find(QStringLiteral("management-page")));
        // The refusal has to come before the page loads anything: the server has seen no request
        // for the list of libraries.
        QVERIFY(scene.server().requestsTo(QStringLiteral("/api/v1/admin/libraries")).isEmpty());
    }

    // ---- the page's messages and the watcher switch, on its controller ---------------

    void serverMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("scanError");
        QTest::addColumn<QString>("statusError");
        QTest::addColumn<QString>("watchError");
        // 404 and 405 both read as a server without the endpoint. 409 has a message of its own for
        // the scan alone; for status and watcher it falls back to the general form with the
        // server's text and the HTTP status.
        QTest::newRow("404") << 404 << "This server does not provide the library scan endpoint yet."
                             << "This server does not provide the library status endpoint yet."
                             << "This server does not provide automatic library updates yet.";
        QTest::newRow("405") << 405 << "This server does not provide the library scan endpoint yet."
                             << "This server does not provide the library status endpoint yet."
                             << "This server does not provide automatic library updates yet.";
        QTest::newRow("409") << 409
                             << "The server is already scanning the music library. Refresh the status and try again later."
                             << "Could not load library status: boom (HTTP 409)"
                             << "Could not load automatic update status: boom (HTTP 409)";
        QTest::newRow("500") << 500 << "Could not scan the library: boom (HTTP 500)"
                             << "Could not load library status: boom (HTTP 500)"
                             << "Could not load automatic update status: boom (HTTP 500)";
    }

    // No window is involved. The container is given the real HTTP API pointed at the fake server,
    // and this has to happen before the controller is created, because the controller starts its
    // reads without being asked.
    void serverMessages() {
        QFETCH(int, status);
        ProviderScope scope;
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto admin = registerLibraryAdminRoutes(server);
        // These two routes are registered after the administration routes and answer in their
        // place for the same method and path. The scan's error goes through the backend's queue of
        // scan replies instead.
        server.route("GET", QStringLiteral("/api/v1/library/status"), HttpResponse::error(status, QStringLiteral("boom")));
        server.route("GET", QStringLiteral("/api/v1/library/watch"), HttpResponse::error(status, QStringLiteral("boom")));
        admin->scanReplies.append(HttpResponse::error(status, QStringLiteral("boom")));
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        scope.container().overrideWithValue<LibraryManagementApi>(
            libraryManagementApiProvider, std::make_shared<HttpLibraryManagementApi>(std::make_shared<HttpClient>(options)));
        ManagementPageController page;
        // Nothing was called on the controller yet; both errors come from the reads it starts
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(!page.statusError().isEmpty() && !page.watchError().isEmpty(), kWait);
        QTEST(page.statusError(), "statusError");
        QTEST(page.watchError(), "watchError");
        page.scan(QStringLiteral("full"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanError().isEmpty(), kWait);
        QTEST(page.scanError(), "scanError");
        // A failed scan has to end the scanning state too, or the page would go on showing it as
        // running.
        QVERIFY(!page.scanning());
    }

    // The switch is changed through the controller, first with a server that accepts and then with
    // one that refuses.
    void watcherSwitch() {
        ProviderScope scope;
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto admin = registerLibraryAdminRoutes(server);
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        scope.container().overrideWithValue<LibraryManagementApi>(
            libraryManagementApiProvider, std::make_shared<HttpLibraryManagementApi>(std::make_shared<HttpClient>(options)));
        ManagementPageController page;
        QTRY_VERIFY_WITH_TIMEOUT(page.hasWatch(), kWait);
        QVERIFY(!page.watchEnabled());
        page.setWatchEnabled(true);
        // True right after the call, before the event loop has run, so a view bound to it shows
        // the pending change without delay.
        QVERIFY(page.watchUpdating());
        QTRY_VERIFY_WITH_TIMEOUT(!page.watchUpdating(), kWait);
        // The change is checked on both sides: the server holds the new value, and the page
        // reports the same one.
        QVERIFY(admin->watchEnabled);
        QVERIFY(page.watchEnabled());
        QVERIFY(page.watchUpdateError().isEmpty());

        // A refused change: the switch shows what the server last said.
        server.route("PUT", QStringLiteral("/api/v1/library/watch"), HttpResponse::error(500, QStringLiteral("boom")));
        // The PUT answers with an error from here on. The page has to keep showing the switch as
        // on, which is also what the backend still holds.
        page.setWatchEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(!page.watchUpdating(), kWait);
        QCOMPARE(page.watchUpdateError(), QStringLiteral("Could not load automatic update status: boom (HTTP 500)"));
        QVERIFY(page.watchEnabled());
        QVERIFY(admin->watchEnabled);
    }

    // An entry the user opened stays open while its list reloads: in the
    // catalogue after a folder is removed, folders are added and the library
    // is renamed; in the status card after each reload (the status reloads
    // after every library event during a scan).
    void openedEntriesStayOpenAcrossReloads() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        FakeLibrary jazz{QStringLiteral("lib-1"), QStringLiteral("Jazz")};
        // The directory ids 11 and 12 become part of the object names of the remove buttons:
        // "library-lib-1-remove-12" belongs to "Rock".
        jazz.directories = {FakeLibraryDirectory{11, QStringLiteral("r1"), QStringLiteral("Jazz")},
                            FakeLibraryDirectory{12, QStringLiteral("r1"), QStringLiteral("Rock")}};
        admin->libraries = {jazz, FakeLibrary{QStringLiteral("lib-2"), QStringLiteral("Pop")}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1400));
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-entry-lib-1-header")), kWait);
        // This pointer is compared again after each reload. The same item means that the list
        // updated it in place; a rebuilt one would have lost its opened state.
        QQuickItem *entry = shown(scene, QStringLiteral("library-entry-lib-1"));
        QVERIFY(!QQmlProperty::read(entry, "expanded").toBool());
        // The cards above it finish loading first, so the header is where the click lands.
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("library-entry-lib-1-header")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-lib-1-remove-12")), kWait);

        // Remove a folder: the list reloads, the entry stays open.
        click(scene, shown(scene, QStringLiteral("library-lib-1-remove-12")));
        QTRY_VERIFY(shown(scene, QStringLiteral("library-confirm-yes")));
        click(scene, shown(scene, QStringLiteral("library-confirm-yes")));
        // The button for folder 12 disappears with the reloaded list, so from here on the entry is
        // checked in its new state. Folder 11 has to be still there.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("library-lib-1-remove-12")), kWait);
        scene.settle(200);
        QVERIFY(shown(scene, QStringLiteral("library-lib-1-remove-11")));
        QCOMPARE(shown(scene, QStringLiteral("library-entry-lib-1")), entry);
        QVERIFY(QQmlProperty::read(entry, "expanded").toBool());

        // Rename it: the new name shows on the same, still open entry.
        click(scene, shown(scene, QStringLiteral("library-rename-lib-1")));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = shown(scene, QStringLiteral("library-rename-field"))));
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        for (const char key : {'B', 'l', 'u', 'e', 's'}) QTest::keyClick(&scene.window(), key);
        click(scene, shown(scene, QStringLiteral("library-rename-save")));
        // The title may hold more than the name, so only its beginning is compared.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(scene, QStringLiteral("library-entry-lib-1-title")).startsWith(QStringLiteral("Blues")), kWait);
        QCOMPARE(shown(scene, QStringLiteral("library-entry-lib-1")), entry);
        QVERIFY(QQmlProperty::read(entry, "expanded").toBool());
        QVERIFY(shown(scene, QStringLiteral("library-lib-1-remove-11")));

        // The status card: open a library there, reload the status twice.
        QQuickItem *status = nullptr;
        // The status card has its own entry for the library, with its own opened state, apart from
        // the one in the catalogue.
        QTRY_VERIFY_WITH_TIMEOUT((status = shown(scene, QStringLiteral("management-status-library-lib-1"))), kWait);
        click(scene, shown(scene, QStringLiteral("management-status-library-lib-1-header")));
        QTRY_VERIFY(QQmlProperty::read(status, "expanded").toBool());
        const int before = scene.server().requestsTo(QStringLiteral("/api/v1/library/status")).size();
        for (int reload = 1; reload <= 2; ++reload) {
            QTRY_VERIFY(enabledOf(shown(scene, QStringLiteral("management-status-refresh"))));
            click(scene, shown(scene, QStringLiteral("management-status-refresh")));
            // The count rises when the request reaches the server, which is before the page has
            // the answer, so the wait for the button to be enabled again follows. The comparison
            // is >= because the page may read the status for other reasons too. With 3 reads
            // before, the rounds need 4 and 5.
            QTRY_VERIFY_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/library/status")).size() >= before + reload, kWait);
            QTRY_VERIFY(enabledOf(shown(scene, QStringLiteral("management-status-refresh"))));
        }
        scene.settle(200);
        QCOMPARE(shown(scene, QStringLiteral("management-status-library-lib-1")), status);
        QVERIFY(QQmlProperty::read(status, "expanded").toBool());
    }

    // Deep in a long tree, ticking folders and opening one keeps the view
    // where the user scrolled it: the rows change in place, and the level
    // that loads shows under its folder.
    void thePickerStaysWhereTheUserScrolled() {
        RouterScene scene;
        auto admin = adminRoutes(scene);
        // The number is padded to two digits, so n = 7 gives "Folder 07". Sorted as text, the
        // names are then also in the order of their numbers.
        for (int n = 1; n <= 40; ++n) admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Folder %1").arg(n, 2, 10, QLatin1Char('0')));
        // Gives "Folder 30" a level to load when it is opened further down.
        admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Folder 30/Deep"));
        admin->libraries.append(FakeLibrary{QStringLiteral("lib-1"), QStringLiteral("Jazz")});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/management"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-add-directories-lib-1")), kWait);
        click(scene, shown(scene, QStringLiteral("library-add-directories-lib-1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-node-r1:")), kWait);
        click(scene, shown(scene, QStringLiteral("directory-expand-r1:")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-node-r1:Folder 01")), kWait);
        QQuickItem *tree = shown(scene, QStringLiteral("directory-picker-tree"));
        QVERIFY(tree);

        // Down the list with the wheel until "Folder 30" shows with two rows below it.
        const auto onScreen = [&](const QString &name) {
            // Tells whether a row is completely inside the visible part of the tree. Mapped to the
            // tree, y = 0 is its upper visible edge, so a row cut off at the top has a negative y
            // and one cut off at the bottom ends beyond the tree's height.
            QQuickItem *item = shown(scene, name);
            if (!item) return false;
            const QPointF top = item->mapToItem(tree, QPointF(0, 0));
            return top.y() >= 0 && top.y() + item->height() <= tree->height();
        };
        // Scrolls one notch at a time and waits for the movement to end before looking again. The
        // limit of 60 turns ends the loop if the row doesn't come into view, and the checks below
        // then fail.
        for (int turn = 0; turn < 60 && !onScreen(QStringLiteral("directory-node-r1:Folder 32")); ++turn) {
            wheel(scene, tree, -1);
            QTRY_VERIFY(!QQmlProperty::read(tree, "moving").toBool());
        }
        QVERIFY(onScreen(QStringLiteral("directory-node-r1:Folder 30")));
        // Both rows that get ticked have to be fully visible already, so that clicking them needs
        // no scrolling.
        QVERIFY(onScreen(QStringLiteral("directory-node-r1:Folder 29")));
        const qreal scrolled = contentYOf(tree);
        // Makes sure the view is far from the top. At position 0, a view that jumped back to the
        // start would pass the later comparisons unnoticed.
        QVERIFY2(scrolled > 800, qPrintable(QString::number(scrolled)));
        // The item and its place in the view are both kept. The position alone could stay the same
        // while the list threw its rows away and built new ones.
        QQuickItem *row = shown(scene, QStringLiteral("directory-node-r1:Folder 30"));
        const qreal rowY = row->mapToItem(tree, QPointF(0, 0)).y();

        // Two ticks: the view stays, the row is the same row.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/management_directory_picker_scrolled.png")));
        click(scene, shown(scene, QStringLiteral("directory-tick-r1:Folder 30")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("directory-picker-count")), QStringLiteral("1 folder selected"));
        click(scene, shown(scene, QStringLiteral("directory-tick-r1:Folder 29")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("directory-picker-count")), QStringLiteral("2 folders selected"));
        scene.settle(100);
        // Two ticks later the scroll position, the item and its place are compared with the values
        // taken before.
        QCOMPARE(contentYOf(tree), scrolled);
        QCOMPARE(shown(scene, QStringLiteral("directory-node-r1:Folder 30")), row);
        QCOMPARE(row->mapToItem(tree, QPointF(0, 0)).y(), rowY);
        QVERIFY(QQmlProperty::read(shown(scene, QStringLiteral("directory-tick-r1:Folder 30")), "checked").toBool());

        // Opening the folder loads its level under it, in view.
        click(scene, shown(scene, QStringLiteral("directory-expand-r1:Folder 30")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("directory-node-r1:Folder 30/Deep")), kWait);
        scene.settle(100);
        // The new level is inserted below the opened folder, so the scroll position has no reason
        // to change. The space of the two rows kept free below "Folder 30" is where "Deep" becomes
        // visible.
        QCOMPARE(contentYOf(tree), scrolled);
        QVERIFY(onScreen(QStringLiteral("directory-node-r1:Folder 30/Deep")));
        QCOMPARE(shown(scene, QStringLiteral("directory-node-r1:Folder 30")), row);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/management_directory_picker_deep.png")));

        // Closing the folder again keeps the view too.
        click(scene, shown(scene, QStringLiteral("directory-expand-r1:Folder 30")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("directory-node-r1:Folder 30/Deep")));
        scene.settle(100);
        // Closing removes rows below the folder, and the part above it has to stay where it was.
        QCOMPARE(contentYOf(tree), scrolled);
    }

    // ---- the picker's rules, on its controller ------------------------------------

    void pickerRules() {
        // The controller is driven without a view, so rows, selection and requests can be checked
        // exactly. The steps share one picker: the levels opened and the ticks set early on are
        // used by the later ones.
        ProviderScope scope;
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto admin = registerLibraryAdminRoutes(server);
        admin->roots = {FakeLibraryRoot{QStringLiteral("r1"), QStringLiteral("Music")},
                        FakeLibraryRoot{QStringLiteral("r2"), QStringLiteral("Taken")},
                        FakeLibraryRoot{QStringLiteral("r3"), QStringLiteral("Empty")}};
        admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Jazz/Live"));
        admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Rock"));
        // Library "a" holds the root r2 itself, given as an empty path, which makes that root
        // occupied. Library "b" has no folders and is the one the picker adds to.
        admin->libraries = {FakeLibrary{QStringLiteral("a"), QStringLiteral("Old"), QStringLiteral("music"), 0,
                                        {FakeLibraryDirectory{1, QStringLiteral("r2"), QString(), false}}},
                            FakeLibrary{QStringLiteral("b"), QStringLiteral("New"), QStringLiteral("music"), 0, {}}};
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        scope.container().overrideWithValue<LibraryManagementApi>(
            libraryManagementApiProvider, std::make_shared<HttpLibraryManagementApi>(std::make_shared<HttpClient>(options)));

        DirectoryPickerController picker;
        // The caller hands over the roots, so their rows exist at once, without a request.
        picker.open(QStringLiteral("b"), QStringLiteral("New"),
                    QList<LibraryRoot>{{QStringLiteral("r1"), QStringLiteral("Music")},
                                       {QStringLiteral("r2"), QStringLiteral("Taken")},
                                       {QStringLiteral("r3"), QStringLiteral("Empty")}});
        // Looks the row up afresh on each call, since the rows change with loading and ticking. An
        // unknown key gives an empty map, and isEmpty() on it is how the test waits for a row to
        // appear.
        const auto row = [&](const QString &key) {
            for (const QVariant &row : picker.rows())
                if (row.toMap().value(QStringLiteral("key")).toString() == key) return row.toMap();
            return QVariantMap();
        };
        const QString r1 = DirectoryPickerController::keyOf(QStringLiteral("r1"), QString());
        const QString r2 = DirectoryPickerController::keyOf(QStringLiteral("r2"), QString());
        const QString r3 = DirectoryPickerController::keyOf(QStringLiteral("r3"), QString());
        // The root can't be ticked before it has been expanded. The status text already describes
        // it as selectable, so that text can't stand in for this flag.
        QVERIFY(!row(r1).value(QStringLiteral("chooseable")).toBool());
        QCOMPARE(row(r1).value(QStringLiteral("status")).toString(), QStringLiteral("Selectable · expandable"));

        // An occupied root: named, and never chooseable.
        picker.toggle(r2);
        // Expanding starts a request, and the owner of the root is known to the row after the
        // answer, hence the polling.
        QTRY_VERIFY(row(r2).value(QStringLiteral("occupied")).toBool());
        QCOMPARE(row(r2).value(QStringLiteral("status")).toString(), QStringLiteral("Used by the library Old"));
        QVERIFY(!row(r2).value(QStringLiteral("chooseable")).toBool());

        // A level without subdirectories.
        picker.toggle(r3);
        // An empty level is shown by a row of its own with the type "empty". Its key is the
        // parent's key with a suffix that starts with a control character.
        QTRY_VERIFY(row(r3 + QStringLiteral("\u0001empty")).value(QStringLiteral("type")) == QStringLiteral("empty"));

        // A leaf: a dash, no expanding, "Selectable".
        picker.toggle(r1);
        const QString rock = DirectoryPickerController::keyOf(QStringLiteral("r1"), QStringLiteral("Rock"));
        const QString jazz = DirectoryPickerController::keyOf(QStringLiteral("r1"), QStringLiteral("Jazz"));
        // An empty map means that the row isn't there yet, so this waits until the level under r1
        // has loaded.
        QTRY_VERIFY(!row(rock).isEmpty());
        QVERIFY(!row(rock).value(QStringLiteral("expandEnabled")).toBool());
        QCOMPARE(row(rock).value(QStringLiteral("status")).toString(), QStringLiteral("Selectable"));
        QVERIFY(row(jazz).value(QStringLiteral("expandEnabled")).toBool());

        // A directory and its subdirectory together, sent in tick order.
        picker.toggle(jazz);
        const QString live = DirectoryPickerController::keyOf(QStringLiteral("r1"), QStringLiteral("Jazz/Live"));
        QTRY_VERIFY(!row(live).isEmpty());
        // Ticks the innermost directory first, then its parent, then the root. Being nested in one
        // another does not stop any of them from being selected.
        picker.toggleSelection(live);
        picker.toggleSelection(jazz);
        picker.toggleSelection(r1);
        picker.toggle(jazz);  // collapsed: still selected
        QCOMPARE(picker.selectedCount(), 3);
        // The answer is held back for 300 ms, so that the state while adding can be seen before it
        // ends.
        server.route("POST", QStringLiteral("/api/v1/admin/libraries/b/directories/batch"),
                     HttpResponse::json(QJsonObject{{"directories", QJsonArray{}}}).withDelay(300));
        // The spies are attached before the call, so a signal sent early isn't missed.
        QSignalSpy closed(&picker, &DirectoryPickerController::closeRequested);
        QSignalSpy messages(&picker, &DirectoryPickerController::messageRequested);
        picker.assignSelected();
        QVERIFY(picker.adding());
        QVERIFY(!row(rock).value(QStringLiteral("chooseable")).toBool());  // locked while adding
        // A tick while adding is ignored, so the count stays at 3 and the selection matches what
        // was sent.
        picker.toggleSelection(rock);
        QCOMPARE(picker.selectedCount(), 3);
        QTRY_COMPARE(closed.count(), 1);
        // Read as soon as the close request is in, so the message has to be sent no later than
        // that.
        QCOMPARE(messages.first().first().toString(), QStringLiteral("3 folders added to the library"));
        // The order is that of the ticks, not of the tree, and the root itself is sent with an
        // empty path.
        QCOMPARE(server.lastRequest().body,
                 QByteArray(R"({"directories":[{"root":"r1","path":"Jazz/Live"},{"root":"r1","path":"Jazz"},{"root":"r1","path":""}]})"));

        // Adding a root itself sends an empty path.
        server.removeRoute("POST", QStringLiteral("/api/v1/admin/libraries/b/directories/batch"));
        // This spy is emptied, so first() below is the new message. The one for closing is not,
        // which is why its count goes on to 2.
        messages.clear();
        picker.assign(r3);
        QTRY_COMPARE(closed.count(), 2);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Authorised root added to the library"));
        // A single folder is sent as one plain object and not as a list with one entry.
        QCOMPARE(server.lastRequest().body, QByteArray(R"({"root":"r3","path":""})"));

        // A failed load leaves the node without a listing until it is
        // collapsed and expanded again.
        DirectoryPickerController again;
        // The fake server has no root with this id, so loading its level fails.
        again.open(QStringLiteral("b"), QStringLiteral("New"), QList<LibraryRoot>{{QStringLiteral("gone"), QStringLiteral("Gone")}});
        const QString gone = DirectoryPickerController::keyOf(QStringLiteral("gone"), QString());
        again.toggle(gone);
        QTRY_VERIFY(!again.errorText().isEmpty());
        // The failed load leaves the root's row alone: the progress line is gone and no "empty"
        // row has taken its place. The root still can't be ticked, since its content is unknown.
        QCOMPARE(again.rows().size(), 1);
        QVERIFY(!again.rows().first().toMap().value(QStringLiteral("chooseable")).toBool());
    }

    // An answer can arrive after the user has closed the picker and opened it again. The same
    // controller is reused for both openings, so it has to tell the late answer from one that
    // belongs to the current opening.
    void pickerDropsWhatEndsAfterClosing() {
        ProviderScope scope;
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto admin = registerLibraryAdminRoutes(server);
        admin->roots = {FakeLibraryRoot{QStringLiteral("r1"), QStringLiteral("Music")}};
        admin->addTreePath(QStringLiteral("r1"), QStringLiteral("Jazz"));
        admin->libraries = {FakeLibrary{QStringLiteral("b"), QStringLiteral("New"), QStringLiteral("music"), 0, {}}};
        // The delay keeps the load under way while the picker is closed and opened again.
        admin->browseDelayMs = 300;
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        scope.container().overrideWithValue<LibraryManagementApi>(
            libraryManagementApiProvider, std::make_shared<HttpLibraryManagementApi>(std::make_shared<HttpClient>(options)));
        const QList<LibraryRoot> roots{{QStringLiteral("r1"), QStringLiteral("Music")}};
        const QString r1 = DirectoryPickerController::keyOf(QStringLiteral("r1"), QString());
        DirectoryPickerController picker;
        QSignalSpy closed(&picker, &DirectoryPickerController::closeRequested);
        QSignalSpy messages(&picker, &DirectoryPickerController::messageRequested);

        // A load that ends after "close" and a new opening: the new opening
        // starts with nothing loaded.
        picker.open(QStringLiteral("b"), QStringLiteral("New"), roots);
        picker.toggle(r1);
        // Checked straight after the call: the progress line is there before any answer.
        QCOMPARE(picker.rows().size(), 2);  // the root and its progress line
        picker.dismissed();
        picker.open(QStringLiteral("b"), QStringLiteral("New"), roots);
        // Twice the delay of the answer, so the late one has surely had its chance to do harm.
        // Polling would end at once here, as the rows are already as expected.
        QTest::qWait(600);
        QCOMPARE(picker.rows().size(), 1);
        // The root is back to its unopened state: not to be ticked, but ready to be expanded
        // again.
        QVERIFY(!picker.rows().first().toMap().value(QStringLiteral("chooseable")).toBool());
        QVERIFY(picker.rows().first().toMap().value(QStringLiteral("expandEnabled")).toBool());
        QVERIFY(picker.errorText().isEmpty());

        // An add that ends after "close": no message, no close of the next opening.
        admin->browseDelayMs = 0;
        picker.toggle(r1);
        QTRY_COMPARE(picker.rows().size(), 2);  // the root and "Jazz"
        // The add fails late. Had the picker not dropped the answer, it would show up as an error
        // text in the new opening.
        server.route("POST", QStringLiteral("/api/v1/admin/libraries/b/directories"),
                     HttpResponse::error(500, QStringLiteral("late")).withDelay(300));
        picker.assign(DirectoryPickerController::keyOf(QStringLiteral("r1"), QStringLiteral("Jazz")));
        picker.dismissed();
        picker.open(QStringLiteral("b"), QStringLiteral("New"), roots);
        QTest::qWait(600);
        QVERIFY(picker.errorText().isEmpty());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(messages.count(), 0);
        // The request did reach the server, so the missing message and the missing close come from
        // dropping the answer and not from an add that wasn't sent.
        QCOMPARE(server.requestsTo("POST", QStringLiteral("/api/v1/admin/libraries/b/directories")).size(), 1);
    }

    // The rows cover the singular, which is used for exactly one, and the plural, which also
    // serves for zero. The two nouns are counted separately.
    void librarySubtitleCountsEachNoun_data() {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("folders");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one of each") << 1 << 1 << QStringLiteral("1 track · 1 folder");
        QTest::newRow("none") << 0 << 0 << QStringLiteral("0 tracks · 0 folders");
        QTest::newRow("several") << 12 << 2 << QStringLiteral("12 tracks · 2 folders");
    }

    void librarySubtitleCountsEachNoun() {
        QFETCH(int, tracks);
        QFETCH(int, folders);
        QFETCH(QString, expected);
        RouterScene scene;
        auto admin = adminRoutes(scene);
        FakeLibrary library{QStringLiteral("lib-1"), QStringLiteral("Jazz"), QStringLiteral("music"), tracks, {}};
        // Makes as many folders as the row asks for, with ids from 1. The first is "Jazz" and
        // later ones are "Rock", so the paths are distinct up to two folders, the largest number
        // in the rows.
        for (int i = 0; i < folders; ++i)
            library.directories.append(
                FakeLibraryDirectory{i + 1, QStringLiteral("r1"), i == 0 ? QStringLiteral("Jazz") : QStringLiteral("Rock")});
        admin->libraries = {library};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1400));
        scene.router().go(QStringLiteral("/management"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("library-entry-lib-1-subtitle")), expected, kWait);
    }

    // The backend is registered directly and not through adminRoutes, so the server has a library
    // but no authorised root.
    void catalogWithoutRoots() {
        ProviderScope scope;
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto admin = registerLibraryAdminRoutes(server);
        admin->libraries = {FakeLibrary{QStringLiteral("v"), QStringLiteral("Clips"), QStringLiteral("Music_Video"), 3, {}}};
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        scope.container().overrideWithValue<LibraryManagementApi>(
            libraryManagementApiProvider, std::make_shared<HttpLibraryManagementApi>(std::make_shared<HttpClient>(options)));
        LibraryCatalogController catalog;
        QTRY_COMPARE(catalog.libraries().size(), 1);
        // The card compares the kind exactly: "Music_Video" is a music library.
        const QVariantMap clips = catalog.libraries().first().toMap();
        // The flag, the tag and the subtitle all come from the controller's map for the library,
        // so they can be checked without drawing the card.
        QVERIFY(!clips.value(QStringLiteral("isVideo")).toBool());
        QCOMPARE(clips.value(QStringLiteral("tag")).toString(), QStringLiteral("Music"));
        QCOMPARE(clips.value(QStringLiteral("subtitle")).toString(), QStringLiteral("3 tracks · 0 folders"));
        QSignalSpy picker(&catalog, &LibraryCatalogController::pickerRequested);
        QSignalSpy messages(&catalog, &LibraryCatalogController::messageRequested);
        catalog.addDirectories(QStringLiteral("v"), QStringLiteral("Clips"));
        // With no root to show, asking for folders has to end in a message and not in an empty
        // picker. The same text stays on the catalogue as its error, and the count of picker
        // requests remains 0.
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(catalog.errorText(), QStringLiteral("There is no authorised root. Authorise a music folder on the server first."));
        QCOMPARE(messages.first().first().toString(), catalog.errorText());
        QCOMPARE(picker.count(), 0);
        // Renaming to the same name still asks the server.
        catalog.rename(QStringLiteral("v"), QStringLiteral("Clips"));
        // The name is unchanged, yet the request is expected: the catalogue doesn't compare the
        // names itself.
        QTRY_COMPARE(server.requestsTo("PUT", QStringLiteral("/api/v1/admin/libraries/v")).size(), 1);
    }
};

// The class is declared in a source file and uses Q_OBJECT, so the code that moc generates for it
// is included below, after the full definition.
MORAVINE_TEST_MAIN(ManagementPageTest)
#include "tst_management_page.moc"

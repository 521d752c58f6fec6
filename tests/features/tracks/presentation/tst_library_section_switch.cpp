// Moving between the library page's sections that other features draw
// (albums, artists, local, playlists): each one shows its content (or its
// loading or empty state) at once, never an empty page; the section chips
// are reached and used from the keyboard too.

#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>

#include <algorithm>

using namespace moravine;
using namespace moravine::test;

namespace {

// The first effectively visible item of some size whose name starts with
// `prefix` ("|" separates alternatives).
QQuickItem *shownWithPrefix(QQuickItem *item, const QString &prefix) {
    // An item that is not effectively visible ends the search for its whole subtree, so cards kept
    // alive inside a hidden section never count as shown.
    if (!item || !RouterScene::effectivelyVisible(item)) return nullptr;
    // "track-group-card-|track-group-grid-card-" splits into two prefixes and either one is
    // enough; a name without a bar gives a list of one.
    const QStringList prefixes = prefix.split(QLatin1Char('|'));
    const bool named = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                   [item](const QString &p) { return item->objectName().startsWith(p); });
    // A matching item without width or height is not returned, but its children are still
    // searched, since an empty container may carry the name too.
    if (named && item->width() > 0 && item->height() > 0) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownWithPrefix(child, prefix)) return found;
    return nullptr;
}

}  // namespace

// Each test builds its own scene as a local and keeps the player and the library in these members,
// so that cleanup() can release them however the test ended.
class LibrarySectionSwitchTest : public QObject {
    Q_OBJECT
    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<DemoLibrary> _library;

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    // Runs after each test, also when a failed QVERIFY left it early. The scene is a local of the
    // test and is gone by then; the player is still null if the test stopped before binding one,
    // hence the check.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }

    // Without the mouse: from the search field Shift+Tab goes back to the
    // section chips (the last one, music videos, ringed apart from the
    // others), once more to playlists, and Return opens it.
    void theSectionChipsAnswerTheKeyboard() {
        RouterScene scene;
        _library = registerDemoLibraryRoutes(scene.server(), 40);
        _player = bindScriptedPlayer(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("library-search-field")), 20000);
        // The property hands the controller over as a plain QObject; the cast gives null for any
        // other type, which the check below turns into a failure instead of a crash.
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(scene.findVisible(QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        QQuickItem *field = scene.findVisible(QStringLiteral("library-search-field"));
        // The click takes window coordinates, so the middle of the field is mapped out of the
        // field's own ones.
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                          field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
        // Backtab starts from whatever item holds the focus, so the keys must wait until the field
        // has it.
        QTRY_VERIFY(field->hasActiveFocus());
        // No item may have the focus for a moment; an empty name then lets QTRY_COMPARE go on
        // polling instead of reading through null.
        const auto focusedName = [&scene] {
            QQuickItem *item = scene.window().activeFocusItem();
            return item ? item->objectName() : QString();
        };
        QTest::keyClick(&scene.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedName(), QStringLiteral("library-section-chip-musicVideos"));
        QQuickItem *chip = scene.findVisible(QStringLiteral("library-section-chip-musicVideos"));
        // The focused chip is ringed apart from the others.
        QQuickItem *other = scene.findVisible(QStringLiteral("library-section-chip-albums"));
        QVERIFY(chip && other);
        QCOMPARE(QQmlProperty::read(chip, "border.width").toReal(), 2.0);
        QCOMPARE(QQmlProperty::read(other, "border.width").toReal(), 1.0);
        QVERIFY(QQmlProperty::read(chip, "border.color").value<QColor>() !=
                QQmlProperty::read(other, "border.color").value<QColor>());
        QTest::keyClick(&scene.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedName(), QStringLiteral("library-section-chip-playlists"));
        // The ring follows the focus: the chip left behind is back at the width of 1 that the
        // albums chip had above.
        QCOMPARE(QQmlProperty::read(chip, "border.width").toReal(), 1.0);
        // Reaching a chip does not select it. This has to be checked before Return, which changes
        // the section.
        QCOMPARE(controller->selectedSection(), QStringLiteral("all"));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE(controller->selectedSection(), QStringLiteral("playlists"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-library-new")), 10000);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/section_chips_keyboard.png")));
    }

    void albumsAndArtistsShowTheirCardsAfterEverySwitch() {
        RouterScene scene;
        _library = registerDemoLibraryRoutes(scene.server(), 80);
        _player = bindScriptedPlayer(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("tracks-page")), 20000);
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(scene.findVisible(QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);

        // The order matters: albums is opened a second time after artists, and artists a second
        // time after the plain track list, so views that were left and come back are covered as
        // well as first visits.
        const QList<std::pair<QString, QString>> steps = {
            {QStringLiteral("albums"), QStringLiteral("track-group-card-|track-group-grid-card-")},
            {QStringLiteral("artists"), QStringLiteral("track-group-card-|track-group-grid-card-")},
            {QStringLiteral("albums"), QStringLiteral("track-group-card-|track-group-grid-card-")},
            {QStringLiteral("all"), QStringLiteral("all-tracks-list")},
            {QStringLiteral("artists"), QStringLiteral("track-group-card-|track-group-grid-card-")},
        };
        for (const auto &[section, content] : steps) {
            // The section is set on the controller directly; the chips have their own test above.
            controller->selectSection(section);
            // Albums and artists share the same card names, so cards alone could not tell which of
            // the two is on screen; the name of the view does. For "all" there is no separate view
            // name, and both waits below look for the list.
            const QString view = section == QLatin1String("albums")    ? QStringLiteral("album-library-view")
                                 : section == QLatin1String("artists") ? QStringLiteral("artist-library-view")
                                                                       : content;
            // The view fills the content area at once ...
            QTRY_VERIFY2_WITH_TIMEOUT(shownWithPrefix(scene.window().contentItem(), view),
                                      qPrintable(section + QStringLiteral(": no visible ") + view), 3000);
            // ... and its cards follow.
            QTRY_VERIFY2_WITH_TIMEOUT(shownWithPrefix(scene.window().contentItem(), content),
                                      qPrintable(section + QStringLiteral(": no ") + content), 10000);
            // The picture is named after the section, so a second visit replaces the first: five
            // steps leave three files.
            QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/section_switch_") + section + ".png"));
        }
    }
};

// Q_OBJECT stands in a .cpp here, so the .moc file included below has to follow the class; without
// it the class has no meta-object code and the test does not link.
MORAVINE_TEST_MAIN(LibrarySectionSwitchTest)
#include "tst_library_section_switch.moc"

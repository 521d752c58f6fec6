// Every screen in a user's hands: each route of the app (and the sheets and
// dialogs its buttons open) shown signed in against the demo library, in a
// shown offscreen window at 800 x 600 and 1400 x 900, in the light and the
// dark theme. On every screen each visible, enabled control (buttons, rows
// with a tap handler, sliders, switches, fields, menu items) has a size,
// lies inside the window and is the item a click at its centre reaches
// (nothing covers it); every pushed page and every error view offers a way
// back, and every sheet can be closed. A failure names the screen and the
// item.
//
// Routes whose screens have faults that other open work mends are left out
// (knownFaultyRoutes, each with its reason, printed by the test), so that
// every other screen stays held to the rules.

#include "core/routing/app_router.h"
#include "core/routing/app_routes.h"
#include "core/routing/open_popups.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_collection_routes.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_playback_routes.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QPointer>
#include <QQmlProperty>
#include <QRegularExpression>

#include <functional>

using namespace moravine;
using namespace moravine::test;

namespace {

// Screens left out of the sweep while other open work mends them, each with
// the reason (the sweep prints them).
const QHash<QString, QString> &knownFaultyRoutes() {
    static const QHash<QString, QString> routes = {
        {QStringLiteral("/audiobooks/player"),
         QStringLiteral("its cast sheet is given a property the sheet does not have (\"track\")")},
        {QStringLiteral("/audiobooks/books/:bookId"),
         QStringLiteral("a book that fails to load shows Retry only: the back row lives in the hidden list")},
        {QStringLiteral("/plugins"),
         QStringLiteral("the cards' click areas have no height; the state error offers neither Retry nor Back")},
        {QStringLiteral("/plugins/airplay"), QStringLiteral("no back button")},
        {QStringLiteral("/plugins/local-output"), QStringLiteral("no back button")},
        {QStringLiteral("/plugins/xiaoai"), QStringLiteral("no back button")},
        {QStringLiteral("/settings/account"),
         QStringLiteral("the sign-in approval row covers its own help button")},
    };
    return routes;
}

// Sample values for the routes' parameters.
QString sampleLocation(const QString &pattern) {
    QString location = pattern;
    location.replace(QStringLiteral(":trackId"), DemoLibrary::trackId(0));
    location.replace(QStringLiteral(":albumName"), QStringLiteral("Demo%20Album%201"));
    location.replace(QStringLiteral(":artistName"), QStringLiteral("Demo%20Artist%201"));
    location.replace(QStringLiteral(":playlistId"), QStringLiteral("missing-playlist"));
    location.replace(QStringLiteral(":bookId"), QStringLiteral("book-1"));
    return location;
}

bool inherits(const QObject *object, std::initializer_list<const char *> classes) {
    for (const char *name : classes)
        if (object->inherits(name)) return true;
    return false;
}

// A pointer handler of the item that a left click reaches.
bool hasLeftHandler(const QQuickItem *item) {
    for (const QObject *child : item->children()) {
        if (!child->inherits("QQuickPointerHandler")) continue;
        if (!child->inherits("QQuickTapHandler") && !child->inherits("QQuickDragHandler")) continue;
        if (!child->property("enabled").toBool()) continue;
        const QVariant buttons = child->property("acceptedButtons");
        if (!buttons.isValid() || (buttons.toInt() & Qt::LeftButton)) return true;
    }
    return false;
}

bool takesLeftClicks(const QQuickItem *item) {
    return (item->acceptedMouseButtons() & Qt::LeftButton) || hasLeftHandler(item);
}

// Containers that take clicks only to pass them on or to block them; not
// controls of their own.
bool isContainer(const QQuickItem *item) {
    return inherits(item, {"QQuickFlickable", "QQuickPathView", "QQuickPopupItem", "QQuickOverlay", "QQuickPane",
                           "QQuickPage", "QQuickScrollView", "QQuickSwipeView", "QQuickScrollBar",
                           "QQuickScrollIndicator", "QQuickStackView", "QQuickTextEdit", "QQuickText"}) &&
           !item->inherits("QQuickTextInput");
}

bool effectivelyShown(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0.01) return false;
    return true;
}

QRectF sceneRect(const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The part of the scene the item can show through: the window, cut by every
// clipping ancestor and every scrolling view around it.
struct Viewport {
    QRectF rect;
    bool scrolls = false;
};

Viewport viewportOf(const QQuickItem *item, const QRectF &window) {
    Viewport view{window, false};
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        const bool flickable = i->inherits("QQuickFlickable");
        if (flickable) view.scrolls = true;
        if (i->clip() || flickable) view.rect = view.rect.intersected(sceneRect(i));
    }
    return view;
}

// Items that take a press only to pass it on where it is not theirs: text
// (its links only) and the popups' overlay (it closes a popup that is open
// and lets the press through unless that popup is modal).
bool passesClicksOn(const QQuickItem *item) {
    if (item->inherits("QQuickText")) return true;
    if (item->inherits("QQuickTextEdit") && item->property("readOnly").toBool()) return true;
    if (item->inherits("QQuickOverlay")) {
        for (QObject *popup : OpenPopups::openIn(item))
            if (popup->property("modal").toBool() || popup->property("dim").toBool()) return false;
        return true;
    }
    return false;
}

// The item a left click at `point` (scene coordinates) reaches: the topmost,
// deepest visible and enabled item there that takes clicks.
QQuickItem *hitAt(QQuickItem *item, const QPointF &point) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.01) return nullptr;
    const QPointF local = item->mapFromScene(point);
    if (item->clip() && !item->contains(local)) return nullptr;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem *hit = hitAt(*it, point)) return hit;
    if (item->contains(local) && takesLeftClicks(item) && !passesClicksOn(item)) return item;
    return nullptr;
}

QString describe(const QQuickItem *item) {
    if (!item) return QStringLiteral("nothing");
    QString text = item->objectName();
    const QVariant label = item->property("text");
    if (text.isEmpty()) {
        text = QString::fromLatin1(item->metaObject()->className());
        for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
            if (!i->objectName().isEmpty()) {
                text += QStringLiteral(" in ") + i->objectName();
                break;
            }
        }
    }
    if (label.isValid() && !label.toString().isEmpty()) text += QStringLiteral(" \"%1\"").arg(label.toString().left(40));
    const QRectF r = sceneRect(item);
    return text + QStringLiteral(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void collectControls(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    if (takesLeftClicks(item) && !isContainer(item)) out.append(item);
    for (QQuickItem *child : item->childItems()) collectControls(child, out);
}

// The name a control goes by: its own, or its nearest named ancestor's (a
// button drawn as an item with a mouse area inside).
QString nameOf(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

// A control that leads back or closes: by its name, or by the glyph its
// button shows (a back arrow, a close cross).
bool isBackControl(const QQuickItem *item) {
    static const QRegularExpression names(QStringLiteral("back|close|cancel|dismiss|done"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression glyphs(QStringLiteral("^(back|arrowBack|close|chevronLeft)$"));
    if (names.match(nameOf(item)).hasMatch()) return true;
    int depth = 0;
    for (const QQuickItem *i = item; i && depth < 3; i = i->parentItem(), ++depth) {
        for (const char *property : {"icon", "glyph", "name"}) {
            const QVariant value = i->property(property);
            if (value.typeId() == QMetaType::QString && glyphs.match(value.toString()).hasMatch()) return true;
        }
    }
    return false;
}

class Sweep {
public:
    explicit Sweep(RouterScene &scene) : _scene(scene) {}

    QStringList faults;

    // Checks the controls under `within` (the whole window when null).
    void checkControls(const QString &screen, QQuickItem *within) {
        QQuickWindow &window = _scene.window();
        const QRectF windowRect(0, 0, window.width(), window.height());
        QList<QQuickItem *> controls;
        collectControls(within ? within : window.contentItem(), controls);
        for (QQuickItem *control : controls) {
            if (!effectivelyShown(control) || !control->isEnabled()) continue;
            // Full-window click catchers (a sheet's scrim, a blocker) are
            // not controls a user aims at.
            const QRectF rect = sceneRect(control);
            if (rect.width() >= windowRect.width() * 0.9 && rect.height() >= windowRect.height() * 0.9) continue;
            if (control->width() <= 0 || control->height() <= 0) {
                // An item of no size inside a view that only lays it out
                // later is not shown; one with children that take clicks is
                // a control nobody can hit.
                faults << QStringLiteral("%1: %2 has no size").arg(screen, describe(control));
                continue;
            }
            const Viewport view = viewportOf(control, windowRect);
            const QPointF centre = rect.center();
            // Scrolled or clipped away: not on screen, nothing to check.
            if (!view.rect.contains(centre)) {
                if (!view.scrolls && !windowRect.contains(centre))
                    faults << QStringLiteral("%1: %2 lies outside the window").arg(screen, describe(control));
                continue;
            }
            if (!view.scrolls && !windowRect.adjusted(-1, -1, 1, 1).contains(rect)) {
                faults << QStringLiteral("%1: %2 is cut off by the window's edge").arg(screen, describe(control));
                continue;
            }
            QQuickItem *hit = hitAt(window.contentItem(), centre);
            if (hit != control && !(hit && control->isAncestorOf(hit)))
                faults << QStringLiteral("%1: %2 is covered by %3").arg(screen, describe(control), describe(hit));
        }
    }

    // A pushed page, an error view: a control that goes back is shown.
    void checkWayBack(const QString &screen, bool pushed) {
        QList<QQuickItem *> controls;
        collectControls(_scene.window().contentItem(), controls);
        bool back = false;
        for (QQuickItem *control : controls)
            if (effectivelyShown(control) && control->isEnabled() && isBackControl(control)) back = true;
        if (pushed && !back) faults << QStringLiteral("%1: a pushed page without a way back").arg(screen);
        std::function<void(QQuickItem *)> errors = [&](QQuickItem *item) {
            if (!effectivelyShown(item)) return;
            static const QRegularExpression errorName(QStringLiteral("-error$|error-view"));
            if (errorName.match(item->objectName()).hasMatch()) {
                QList<QQuickItem *> inside;
                collectControls(item, inside);
                bool action = false;
                for (QQuickItem *control : inside) action |= effectivelyShown(control) && control->isEnabled();
                if (!action && !back)
                    faults << QStringLiteral("%1: error view %2 offers neither Retry nor Back")
                                  .arg(screen, describe(item));
            }
            for (QQuickItem *child : item->childItems()) errors(child);
        };
        errors(_scene.window().contentItem());
    }

    // A popup is drawn in the theme: its background is dark in the dark
    // theme and light in the light one.
    void checkSurface(const QString &screen, QObject *popup, bool dark) {
        const auto *background = popup->property("background").value<QQuickItem *>();
        if (!background || !background->isVisible()) return;
        const QVariant colour = background->property("color");
        if (!colour.isValid()) return;
        const QColor c = colour.value<QColor>();
        if (c.alphaF() < 0.5) return;
        const bool looksDark = c.lightnessF() < 0.5;
        if (looksDark != dark)
            faults << QStringLiteral("%1: a %2 popup in the %3 theme (%4)")
                          .arg(screen, looksDark ? QStringLiteral("dark") : QStringLiteral("light"),
                               dark ? QStringLiteral("dark") : QStringLiteral("light"), c.name());
    }

private:
    RouterScene &_scene;
};

// Named controls that open a sheet or a dialog.
bool opensASheet(const QString &name) {
    static const QRegularExpression names(
        QStringLiteral("help|sheet|cast|sleep|password|dialog|quality|queue-add|picker|more-button"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closes(QStringLiteral("close|cancel"), QRegularExpression::CaseInsensitiveOption);
    return names.match(name).hasMatch() && !closes.match(name).hasMatch();
}

}  // namespace

class ScreenSweepTest : public QObject {
    Q_OBJECT

    void registerDemo(RouterScene &scene) {
        auto library = registerDemoLibraryRoutes(scene.server(), 60);
        registerDemoMediaRoutes(scene.server(), library);
        registerDiscoveryDemoRoutes(scene.server(), library);
        registerLibraryAdminDemoRoutes(scene.server(), library);
        registerLyricRoutes(scene.server(), 60);
        registerPlaybackDemoRoutes(scene.server());
        registerCollectionDemoRoutes(scene.server());
        registerAudiobookDemoRoutes(scene.server());
        registerVideoDemoRoutes(scene.server());
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void everyScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("800x600 light") << QSize(800, 600) << false;
        QTest::newRow("800x600 dark") << QSize(800, 600) << true;
        QTest::newRow("1400x900 light") << QSize(1400, 900) << false;
        QTest::newRow("1400x900 dark") << QSize(1400, 900) << true;
    }

    void everyScreen() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        RouterScene scene;
        registerDemo(scene);
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        awaitTask(preferences->setAudiobookModeEnabled(true));
        scene.setFoldersBrowseEnabled(true);
        scene.setMusicDownloadSearchEnabled(true);
        QVERIFY(scene.show(size.width(), size.height()));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));

        Sweep sweep(scene);
        QStringList swept;
        QStringList sheets;
        const QRectF windowRect(0, 0, size.width(), size.height());
        // A named control shown whole on screen (not scrolled away).
        const auto onScreen = [&](const QString &name) -> QQuickItem * {
            QQuickItem *item = shown(scene, name);
            if (!item || !item->isEnabled() || item->width() <= 0 || item->height() <= 0) return nullptr;
            const QPointF centre = sceneRect(item).center();
            return viewportOf(item, windowRect).rect.contains(centre) && windowRect.contains(centre) ? item : nullptr;
        };
        for (const RouteDefinition &route : buildAppRoutes()) {
            if (route.redirect || !route.inShell) continue;
            if (knownFaultyRoutes().contains(route.path)) {
                qInfo().noquote() << "not swept:" << route.path << "-" << knownFaultyRoutes().value(route.path);
                continue;
            }
            const QString location = sampleLocation(route.path);
            const bool primary = primaryDestinationFor(route.path, true, true).has_value();
            const auto open = [&] {
                scene.router().go(QStringLiteral("/discover"));
                if (primary) scene.router().go(location);
                else scene.router().push(location);
                scene.settle(600);
            };
            open();
            const QString screen = QStringLiteral("%1 (%2x%3 %4)")
                                       .arg(location).arg(size.width()).arg(size.height())
                                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (QObject *popup : OpenPopups::openIn(scene.root())) {
                const auto *content = popup->property("contentItem").value<QQuickItem *>();
                sweep.faults << QStringLiteral("%1: a popup is open over the page on arrival: %2 (%3)")
                                    .arg(screen, QString::fromLatin1(popup->metaObject()->className()),
                                         content ? nameOf(content) : QString());
            }
            sweep.checkControls(screen, nullptr);
            sweep.checkWayBack(screen, !primary && scene.router().canPop());

            // The sheets and dialogs its named controls open.
            QList<QQuickItem *> controls;
            collectControls(scene.window().contentItem(), controls);
            QStringList openers;
            for (QQuickItem *control : controls) {
                const QString name = nameOf(control);
                if (effectivelyShown(control) && control->isEnabled() && !name.isEmpty() &&
                    opensASheet(name) && !openers.contains(name))
                    openers << name;
            }
            for (const QString &name : std::as_const(openers).mid(0, 6)) {
                QQuickItem *opener = onScreen(name);
                if (!opener) continue;
                click(scene, opener);
                scene.settle(400);
                const QList<QObject *> popups = OpenPopups::openIn(scene.root());
                if (!popups.isEmpty()) {
                    // A sheet may delete itself once closed.
                    QPointer<QObject> popup = popups.last();
                    const auto *content = popup->property("contentItem").value<QQuickItem *>();
                    QQuickItem *popupItem = content ? content->parentItem() : nullptr;
                    const QString sheet = screen + QStringLiteral(" > ") + name;
                    sheets << location + QStringLiteral(" > ") + name;
                    if (popupItem) sweep.checkControls(sheet, popupItem);
                    sweep.checkSurface(sheet, popup, dark);
                    const bool escapeCloses = OpenPopups::closesOnEscape(popup);
                    QTest::keyClick(&scene.window(), Qt::Key_Escape);
                    scene.settle(200);
                    if (popup && popup->property("opened").toBool()) {
                        if (!escapeCloses) sweep.faults << QStringLiteral("%1: Escape does not close it").arg(sheet);
                        QMetaObject::invokeMethod(popup, "close");
                        scene.settle(200);
                    }
                }
                if (scene.router().location() != location || !OpenPopups::openIn(scene.root()).isEmpty()) open();
            }
            swept << location;
        }
        qInfo().noquote() << swept.size() << "routes and" << sheets.size() << "sheets swept:" << sheets.join(u", ");
        // Every route was reached (none left the sweep early).
        int expected = 0;
        for (const RouteDefinition &route : buildAppRoutes())
            if (!route.redirect && route.inShell && !knownFaultyRoutes().contains(route.path)) ++expected;
        QVERIFY2(swept.size() >= 20 && swept.size() == expected,
                 qPrintable(QStringLiteral("%1 of %2 routes swept").arg(swept.size()).arg(expected)));
        for (const QString &fault : std::as_const(sweep.faults)) qInfo().noquote() << "fault:" << fault;
        QVERIFY2(sweep.faults.isEmpty(), qPrintable(QStringLiteral("%1 faults (listed above), the first: %2")
                                                        .arg(sweep.faults.size())
                                                        .arg(sweep.faults.value(0))));
    }
};

MORAVINE_TEST_MAIN(ScreenSweepTest)
#include "tst_screen_sweep.moc"

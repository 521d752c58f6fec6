#pragma once
// A walk over every screen of the signed-in shell, as a user reaches it: each
// route of the app (parameters filled from the demo data), and on each route
// the sheets and dialogs that its named controls open (a click on the
// control, then Escape). The screen tests run their checks on every stop.
//
//   ScreenWalk walk(scene);
//   walk.run([](int index, const RouteDefinition &) { return true; },
//            [&](const ScreenWalk::Stop &stop) { check(stop.screen); });
//
// Shared by the sweep of the controls, the language scan and the demo tour.

#include "core/routing/app_router.h"
#include "core/routing/app_routes.h"
#include "core/routing/open_popups.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/demo_server.h"
#include "support/fake_feature_demo_routes.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_collection_routes.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/fake_playback_routes.h"
#include "support/fake_preference_routes.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"

#include <QPointer>
#include <QSet>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <initializer_list>

namespace moravine::test::walk {

// The demo library and the features' demo routes on the scene's server.
struct Demo {
    std::shared_ptr<DemoLibrary> library;
    std::shared_ptr<FakeAudiobookBackend> books;
    std::shared_ptr<FakeVideoBackend> videos;
    std::shared_ptr<FakeLyricsBackend> lyrics;
    DemoServer features;  // what the features' demo routes keep
};

inline Demo registerDemo(RouterScene &scene) {
    Demo demo;
    demo.library = registerDemoLibraryRoutes(scene.server(), 60);
    registerDemoMediaRoutes(scene.server(), demo.library);
    registerDiscoveryDemoRoutes(scene.server(), demo.library);
    registerLibraryAdminDemoRoutes(scene.server(), demo.library);
    demo.lyrics = registerLyricRoutes(scene.server(), 60);
    demo.features.held->push_back(registerRemoteLyricRoutes(scene.server(), demo.lyrics));
    registerPlaybackDemoRoutes(scene.server());
    auto collections = registerCollectionDemoRoutes(scene.server());
    demo.books = registerAudiobookRoutes(scene.server());
    demo.videos = registerVideoDemoRoutes(scene.server());
    // The other features' demo data, as the demo server serves it.
    demo.features.library = demo.library;
    demo.features.collections = collections;
    demo.features.audiobooks = demo.books;
    registerFeatureDemoRoutes(scene.server(), demo.features);
    return demo;
}

// Signs the demo user in with every feature the walk visits turned on
// (audiobook mode, folders, music download), in the given theme.
inline bool signInForWalk(RouterScene &scene, bool dark) {
    scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
    if (!scene.signIn(QString::fromLatin1(kDemoUsername), QString::fromLatin1(kDemoPassword))) return false;
    auto preferences = scene.container().read(playerPreferencesProvider);
    awaitTask(preferences->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
    awaitTask(preferences->setAudiobookModeEnabled(true));
    scene.setFoldersBrowseEnabled(true);
    scene.setMusicDownloadSearchEnabled(true);
    return true;
}

// Sample values for the routes' parameters.
inline QString sampleLocation(const QString &pattern) {
    QString location = pattern;
    location.replace(QStringLiteral(":trackId"), DemoLibrary::trackId(0));
    location.replace(QStringLiteral(":albumName"), QStringLiteral("Demo%20Album%201"));
    location.replace(QStringLiteral(":artistName"), QStringLiteral("Demo%20Artist%201"));
    location.replace(QStringLiteral(":playlistId"), QStringLiteral("missing-playlist"));
    location.replace(QStringLiteral(":bookId"), QStringLiteral("ab-long"));
    return location;
}

inline bool inherits(const QObject *object, std::initializer_list<const char *> classes) {
    for (const char *name : classes)
        if (object->inherits(name)) return true;
    return false;
}

// A pointer handler of the item that a left click reaches.
inline bool hasLeftHandler(const QQuickItem *item) {
    for (const QObject *child : item->children()) {
        if (!child->inherits("QQuickPointerHandler")) continue;
        if (!child->inherits("QQuickTapHandler") && !child->inherits("QQuickDragHandler")) continue;
        if (!child->property("enabled").toBool()) continue;
        const QVariant buttons = child->property("acceptedButtons");
        if (!buttons.isValid() || (buttons.toInt() & Qt::LeftButton)) return true;
    }
    return false;
}

inline bool takesLeftClicks(const QQuickItem *item) {
    return (item->acceptedMouseButtons() & Qt::LeftButton) || hasLeftHandler(item);
}

// Containers that take clicks only to pass them on or to block them; not
// controls of their own.
inline bool isContainer(const QQuickItem *item) {
    return inherits(item, {"QQuickFlickable", "QQuickPathView", "QQuickPopupItem", "QQuickOverlay", "QQuickPane",
                           "QQuickPage", "QQuickScrollView", "QQuickSwipeView", "QQuickScrollBar",
                           "QQuickScrollIndicator", "QQuickStackView", "QQuickTextEdit", "QQuickText"}) &&
           !item->inherits("QQuickTextInput");
}

inline bool effectivelyShown(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0.01) return false;
    return true;
}

inline QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of the scene the item can show through: the window, cut by every
// clipping ancestor and every scrolling view around it.
struct Viewport {
    QRectF rect;
    bool scrolls = false;
};

inline Viewport viewportOf(const QQuickItem *item, const QRectF &window) {
    Viewport view{window, false};
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        const bool flickable = i->inherits("QQuickFlickable");
        if (flickable) view.scrolls = true;
        if (i->clip() || flickable) view.rect = view.rect.intersected(sceneRect(i));
    }
    return view;
}

inline void collectControls(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    if (takesLeftClicks(item) && !isContainer(item)) out.append(item);
    for (QQuickItem *child : item->childItems()) collectControls(child, out);
}

// The name a control goes by: its own, or its nearest named ancestor's (a
// button drawn as an item with a mouse area inside).
inline QString nameOf(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

// Named controls that open a sheet or a dialog.
inline bool opensASheet(const QString &name) {
    static const QRegularExpression names(
        QStringLiteral("help|sheet|cast|sleep|password|dialog|quality|queue-add|picker|more-button"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closes(QStringLiteral("close|cancel"), QRegularExpression::CaseInsensitiveOption);
    return names.match(name).hasMatch() && !closes.match(name).hasMatch();
}

class ScreenWalk {
public:
    // One screen on the way: a route's page, or a sheet or dialog opened
    // over it (popup set).
    struct Stop {
        QString location;      // the route's location
        QString screen;        // the location, with " > <control>" for a sheet
        bool primary = false;  // a destination of the navigation (not pushed)
        QObject *popup = nullptr;
        QQuickItem *popupItem = nullptr;
        bool tooltip = false;  // popupItem is a shown tooltip's (popup unset)
    };

    explicit ScreenWalk(RouterScene &scene) : _scene(scene) {}

    int pageSettleMs = 600;
    int sheetSettleMs = 400;
    int sheetsPerRoute = 6;
    bool hoverOpeners = true;  // stop at the tooltip each opener shows on hover

    QStringList locations;  // the routes visited, in order
    QStringList sheets;     // "<location> > <control>" of every sheet opened
    QStringList tooltips;   // "<location> > tooltip of <control>" of every tooltip seen
    QStringList faults;     // sheets that Escape does not close

    // Visits every route of the shell that `include` accepts (its index in
    // buildAppRoutes() and its definition), calling `visit` on its page and
    // on every sheet it opens, while the sheet is open.
    void run(const std::function<bool(int, const RouteDefinition &)> &include,
             const std::function<void(const Stop &)> &visit) {
        QQuickWindow &window = _scene.window();
        const std::vector<RouteDefinition> routes = buildAppRoutes();
        for (int index = 0; index < int(routes.size()); ++index) {
            const RouteDefinition &route = routes.at(size_t(index));
            if (route.redirect || !route.inShell || !include(index, route)) continue;
            const QString location = sampleLocation(route.path);
            const bool primary = primaryDestinationFor(route.path, true, true).has_value();
            const auto open = [&] {
                _scene.router().go(QStringLiteral("/discover"));
                if (primary) _scene.router().go(location);
                else _scene.router().push(location);
                _scene.settle(pageSettleMs);
            };
            open();
            Stop page{location, location, primary, nullptr, nullptr};
            visit(page);

            QList<QQuickItem *> controls;
            collectControls(window.contentItem(), controls);
            QStringList openers;
            for (QQuickItem *control : controls) {
                const QString name = nameOf(control);
                if (effectivelyShown(control) && control->isEnabled() && !name.isEmpty() && opensASheet(name) &&
                    !openers.contains(name))
                    openers << name;
            }
            for (const QString &name : std::as_const(openers).mid(0, sheetsPerRoute)) {
                QQuickItem *opener = onScreen(name);
                if (!opener) continue;
                // Hovered first: its tooltip, when it has one, is a stop too.
                if (hoverOpeners) {
                    QTest::mouseMove(&window, centerOf(opener));
                    _scene.settle(sheetSettleMs);
                }
                for (QQuickItem *tipItem : hoverOpeners ? shownToolTips() : QList<QQuickItem *>()) {
                    Stop tip{location, location + QStringLiteral(" > tooltip of ") + name, primary, nullptr, tipItem};
                    tip.tooltip = true;
                    tooltips << tip.screen;
                    visit(tip);
                }
                click(_scene, opener);
                _scene.settle(sheetSettleMs);
                const QList<QObject *> popups = OpenPopups::openIn(_scene.root());
                if (!popups.isEmpty()) {
                    // A sheet may delete itself once closed.
                    QPointer<QObject> popup = popups.last();
                    const auto *content = popup->property("contentItem").value<QQuickItem *>();
                    Stop sheet{location, location + QStringLiteral(" > ") + name, primary, popup,
                               content ? content->parentItem() : nullptr};
                    sheets << sheet.screen;
                    visit(sheet);
                    const bool escapeCloses = OpenPopups::closesOnEscape(popup);
                    QTest::keyClick(&window, Qt::Key_Escape);
                    _scene.settle(200);
                    if (popup && popup->property("opened").toBool()) {
                        if (!escapeCloses) faults << QStringLiteral("%1: Escape does not close it").arg(sheet.screen);
                        QMetaObject::invokeMethod(popup, "close");
                        _scene.settle(200);
                    }
                }
                if (_scene.router().location() != location || !OpenPopups::openIn(_scene.root()).isEmpty()) open();
            }
            locations << location;
        }
    }

    // The items of the tooltips shown: the popup items in the overlay that
    // belong to no open popup of the scene (an attached tooltip's popup is
    // owned by no item) and show a text.
    QList<QQuickItem *> shownToolTips() {
        QSet<const QQuickItem *> known;
        for (QObject *popup : OpenPopups::openIn(_scene.root()))
            if (const auto *content = popup->property("contentItem").value<QQuickItem *>()) known << content->parentItem();
        QList<QQuickItem *> tips;
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->inherits("QQuickOverlay")) {
                for (QQuickItem *child : item->childItems()) {
                    if (!child->inherits("QQuickPopupItem") || !child->isVisible() || known.contains(child)) continue;
                    const auto *content = child->property("contentItem").value<QQuickItem *>();
                    if (content && content->inherits("QQuickText")) tips << child;
                }
                return;
            }
            for (QQuickItem *child : item->childItems()) find(child);
        };
        find(_scene.window().contentItem());
        return tips;
    }

private:
    // A named control shown whole on screen (not scrolled away).
    QQuickItem *onScreen(const QString &name) {
        const QRectF windowRect(0, 0, _scene.window().width(), _scene.window().height());
        QQuickItem *item = shown(_scene, name);
        if (!item || !item->isEnabled() || item->width() <= 0 || item->height() <= 0) return nullptr;
        const QPointF centre = sceneRect(item).center();
        return viewportOf(item, windowRect).rect.contains(centre) && windowRect.contains(centre) ? item : nullptr;
    }

    RouterScene &_scene;
};

}  // namespace moravine::test::walk

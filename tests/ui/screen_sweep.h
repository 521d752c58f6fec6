#pragma once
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
// One test program per size and theme (tst_screen_sweep_*), so that each
// stays short in the sanitizer build.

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
#include "ui/screen_walk.h"

#include <QPointer>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace moravine::test::sweep {

using namespace walk;

// Items that take a press only to pass it on where it is not theirs: text
// (its links only) and the popups' overlay (it closes a popup that is open
// and lets the press through unless that popup is modal).
inline bool passesClicksOn(const QQuickItem *item) {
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
inline QQuickItem *hitAt(QQuickItem *item, const QPointF &point) {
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

inline QString describe(const QQuickItem *item) {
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

// A control that leads back or closes: by its name, or by the glyph its
// button shows (a back arrow, a close cross).
inline bool isBackControl(const QQuickItem *item) {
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

// The narrow glass navigation's capsule, which floats over the pages.
inline bool floatsOverPages(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i->objectName() == QLatin1String("glass-bottom-navigation")) return true;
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
        // An outermost scroll area cut by the window's edge hides for good
        // what scrolls past that edge (a dialog taller than the window);
        // one inside another scrolls into sight with it.
        QSet<const QQuickItem *> cutAreas;
        for (QQuickItem *control : std::as_const(controls)) {
            if (!effectivelyShown(control) || !control->isEnabled()) continue;
            const QQuickItem *outermost = nullptr;
            for (const QQuickItem *i = control->parentItem(); i; i = i->parentItem())
                if (i->inherits("QQuickFlickable")) outermost = i;
            if (outermost && !cutAreas.contains(outermost) &&
                !windowRect.adjusted(-1, -1, 1, 1).contains(sceneRect(outermost))) {
                cutAreas.insert(outermost);
                faults << QStringLiteral("%1: the scroll area of %2 runs past the window's edge").arg(screen, describe(control));
            }
        }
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
            // Rows of a scrolling page run under the floating glass capsule
            // and scroll clear of it: the page leaves room after its last row.
            if (view.scrolls && floatsOverPages(hit)) continue;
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


// Sweeps every screen in one size and theme.
inline void sweepEveryScreen(QSize size, bool dark) {
    RouterScene scene;
    // Kept for the walk: the demo routes hold their data weakly.
    const Demo demo = registerDemo(scene);
    QVERIFY(signInForWalk(scene, dark));
    QVERIFY(scene.show(size.width(), size.height()));
    QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));

    Sweep sweep(scene);
    ScreenWalk walk(scene);
    walk.run([](int, const RouteDefinition &) { return true; }, [&](const ScreenWalk::Stop &stop) {
        const QString screen = QStringLiteral("%1 (%2x%3 %4)")
                                   .arg(stop.screen)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        if (stop.tooltip) {
            sweep.checkSurface(screen, stop.popupItem, dark);
            return;
        }
        if (stop.popup) {
            if (stop.popupItem) sweep.checkControls(screen, stop.popupItem);
            sweep.checkSurface(screen, stop.popup, dark);
            return;
        }
        for (QObject *popup : OpenPopups::openIn(scene.root())) {
            const auto *content = popup->property("contentItem").value<QQuickItem *>();
            sweep.faults << QStringLiteral("%1: a popup is open over the page on arrival: %2 (%3)")
                                .arg(screen, QString::fromLatin1(popup->metaObject()->className()),
                                     content ? nameOf(content) : QString());
        }
        sweep.checkControls(screen, nullptr);
        sweep.checkWayBack(screen, !stop.primary && scene.router().canPop());
    });
    sweep.faults << walk.faults;
    const QStringList &swept = walk.locations;
    const QStringList &sheets = walk.sheets;
    qInfo().noquote() << swept.size() << "routes," << sheets.size() << "sheets and" << walk.tooltips.size()
                      << "tooltips swept:" << sheets.join(u", ");
    // Every route was reached (none left the sweep early).
    int expected = 0;
    for (const RouteDefinition &route : buildAppRoutes())
        if (!route.redirect && route.inShell) ++expected;
    QVERIFY2(swept.size() >= 20 && swept.size() == expected,
             qPrintable(QStringLiteral("%1 of %2 routes swept").arg(swept.size()).arg(expected)));
    for (const QString &fault : std::as_const(sweep.faults)) qInfo().noquote() << "fault:" << fault;
    QVERIFY2(sweep.faults.isEmpty(), qPrintable(QStringLiteral("%1 faults (listed above), the first: %2")
                                                    .arg(sweep.faults.size())
                                                    .arg(sweep.faults.value(0))));
}

}  // namespace moravine::test::sweep

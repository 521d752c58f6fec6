/*
 * Gives QML access to the shared AppRouter and turns its stack entries into page items.
 * createPage() picks the page name by role through pageFor() and hands over to createNamedPage(),
 * which resolves the name to a URL, takes the component from a cache, writes the properties and
 * parents the item before completing it. The provider's router is held by shared pointer, and its
 * change signal is passed on as the notifier of the QML properties.
 */
#include "core/routing/router_bridge.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/routing/route_page_registry.h"
#include "core/routing/router_provider.h"
#include "l10n/app_localizations.h"
#include "l10n/text_catalog.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

namespace moravine {

namespace {
const QString kUnboundPage = QStringLiteral("UnboundRoutePage");
const QString kManagementPage = QStringLiteral("ManagementPage");
const QString kManagementDeniedPage = QStringLiteral("ManagementAccessDeniedPage");
}  // namespace

RouterBridge::RouterBridge(QObject *parent)
    : QObject(parent), _router(ProviderContainer::instance().read(routerProvider)) {
    connect(_router.get(), &AppRouter::currentChanged, this, &RouterBridge::currentChanged);
}

RouterBridge::~RouterBridge() = default;

// The key goes out as a double, the number type of QML's JavaScript, which holds integers exactly
// up to 2^53.
QVariantMap RouterBridge::toMap(const RouteMatch &m) {
    return {
        {QStringLiteral("location"), m.location},
        {QStringLiteral("path"), m.path},
        {QStringLiteral("page"), m.page},
        {QStringLiteral("pattern"), m.pattern},
        {QStringLiteral("params"), m.params},
        {QStringLiteral("query"), m.query},
        {QStringLiteral("extra"), m.extra},
        {QStringLiteral("inShell"), m.inShell},
        {QStringLiteral("found"), m.found},
        {QStringLiteral("key"), double(m.key)},
    };
}

QVariantList RouterBridge::stack() const {
    QVariantList list;
    for (const RouteMatch &m : _router->stack()) list.append(toMap(m));
    return list;
}

QString RouterBridge::pageFor(const QString &page) const {
    // The role is read at the moment of the call, so a page already created is not swapped when
    // the role changes later.
    if (page == kManagementPage && !canAccessManagement(currentSessionRole(ProviderContainer::instance())))
        return kManagementDeniedPage;
    return page;
}

QUrl RouterBridge::pageUrl(const QString &page) const { return RoutePageRegistry::instance().urlOf(page); }

QUrl RouterBridge::viewUrl(const QString &view) const {
    const QUrl url = RoutePageRegistry::instance().urlOf(view);
    if (url.isEmpty()) RoutePageRegistry::reportUnbound(view);
    return url;
}

QString RouterBridge::pageTitle(const QString &page) const {
    const QString key = QStringLiteral("navigation.page.") + page;
    // A page without a catalogue entry falls back to its own name: "LoginPage" is looked up as
    // "navigation.page.LoginPage" and shown as "LoginPage" when that key is absent.
    if (!TextCatalog::find(key)) return page;
    return AppLocalizations::of().text(key);
}

QQmlComponent *RouterBridge::componentFor(const QUrl &url, QObject *contextObject) {
    // Components are cached per URL and are children of the bridge, so they live as long as it
    // does. A component that failed to load is deleted and not cached, which means the next
    // request tries the file again.
    if (QQmlComponent *cached = _components.value(url)) return cached;
    QQmlEngine *engine = qmlEngine(contextObject);
    if (!engine) return nullptr;
    auto *component = new QQmlComponent(engine, url, QQmlComponent::PreferSynchronous, this);
    if (component->isError()) {
        DiagLog::error(QStringLiteral("router"), QStringLiteral("page_load_failed"),
                       {{QStringLiteral("url"), url.toString()}, {QStringLiteral("error"), component->errorString()}});
        delete component;
        return nullptr;
    }
    _components.insert(url, component);
    return component;
}

QQuickItem *RouterBridge::createPage(const QVariantMap &entry, QQuickItem *parent) {
    const QString page = pageFor(entry.value(QStringLiteral("page")).toString());
    QVariantMap properties{
        {QStringLiteral("routeParams"), entry.value(QStringLiteral("params"))},
        {QStringLiteral("routeQuery"), entry.value(QStringLiteral("query"))},
        {QStringLiteral("routeExtra"), entry.value(QStringLiteral("extra"))},
        {QStringLiteral("routeLocation"), entry.value(QStringLiteral("location"))},
        // A routed page is one the user came to: its own back control shows
        // (the kept-alive primary pages are made elsewhere, without one).
        {QStringLiteral("backButtonVisible"), true},
    };
    return createNamedPage(page, properties, parent);
}

QQuickItem *RouterBridge::createNamedPage(const QString &page, const QVariantMap &properties, QQuickItem *parent) {
    if (!parent) return nullptr;
    QVariantMap props = properties;
    QUrl url = pageUrl(page);
    // The unbound page stands in for the missing one; pageName and title still carry the requested
    // name, since only the URL is swapped.
    if (url.isEmpty()) {
        RoutePageRegistry::reportUnbound(page);
        url = pageUrl(kUnboundPage);
        props.insert(QStringLiteral("pageName"), page);
        props.insert(QStringLiteral("title"), pageTitle(page));
    }
    QQmlComponent *component = componentFor(url, parent);
    if (!component) return nullptr;
    QQmlContext *context = qmlContext(parent);
    // beginCreate() builds the object but holds back its completion, so Component.onCompleted
    // already sees the properties written below. Without a context on the parent, the engine's
    // root context serves.
    QObject *object = component->beginCreate(context ? context : component->engine()->rootContext());
    if (!object) {
        DiagLog::error(QStringLiteral("router"), QStringLiteral("page_create_failed"),
                       {{QStringLiteral("page"), page}, {QStringLiteral("error"), component->errorString()}});
        return nullptr;
    }
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        // A property that the page does not declare, or declares read-only, is skipped without a
        // message, so a page takes just the route values it needs.
        QQmlProperty property(object, it.key());
        if (property.isValid() && property.isWritable()) property.write(it.value());
    }
    auto *item = qobject_cast<QQuickItem *>(object);
    // A root object that is not an item cannot be shown. Its creation is still completed before
    // the delete, because each beginCreate() has to be paired with completeCreate().
    if (!item) {
        component->completeCreate();
        delete object;
        return nullptr;
    }
    // An object returned from an invokable could otherwise be claimed by the JavaScript garbage
    // collector. The QObject parent then settles its lifetime, while the visual parent puts it
    // into the scene; both are set before completion so that onCompleted can rely on them.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(parent);
    item->setParentItem(parent);
    component->completeCreate();
    return item;
}

void RouterBridge::destroyPage(QQuickItem *page) {
    if (!page) return;
    // Detaching and hiding take the page off the screen at once, while deleteLater() waits for the
    // event loop, so a handler of the page itself may still be running during this call.
    page->setParentItem(nullptr);
    page->setVisible(false);
    page->deleteLater();
}

}  // namespace moravine

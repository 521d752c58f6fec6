#include "main/app_entry.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/diagnostics/diagnostics_platform.h"
#include "core/input/cursor_blink_limiter.h"
#include "core/media/media_engine.h"
#include "core/network/fnos_relay_settings.h"
#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"
#include "core/routing/route_page_registry.h"
#include "core/theme/theme.h"
#include "core/widgets/liquid_glass_shader.h"
#include "embedding/binary_messenger.h"
#include "features/auth/presentation/auth_startup_hint.h"
#include "main/app_bindings.h"

#include <QDebug>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace moravine {

namespace {

// Loads the glass shader in the background and prints what the renderer
// offers once that is known. Never awaited.
QCoro::Task<void> preloadGlassShader() {
    try {
        co_await LiquidGlassShader::preload();
    } catch (...) {
        // The loader records its own failures; describeSupport() shows them.
    }
    qDebug().noquote() << QStringLiteral("Moravine liquid glass: ") + LiquidGlassShader::describeSupport();
}

// Without a stored session the login page is the first page, made as soon
// as the sign-in state is known: its types are read on the engine's loader
// thread from the start, ahead of the root view's. Only read, never created
// here; the engine keeps what it read, so the component goes once it is
// ready. With a session that may be stored the shell comes first, and
// nothing is read ahead.
void preloadFirstPage(QQmlEngine &engine) {
    if (AuthStartupHint::sessionExpectedNow()) return;
    const QUrl loginPage = RoutePageRegistry::instance().urlOf(QStringLiteral("LoginPage"));
    if (loginPage.isEmpty()) return;
    auto *component = new QQmlComponent(&engine, loginPage, QQmlComponent::Asynchronous, &engine);
    const auto release = [component] {
        if (!component->isLoading()) component->deleteLater();
    };
    QObject::connect(component, &QQmlComponent::statusChanged, component, release);
    release();
}

// Installs the log sink, then runs the root view with the entry's bindings.
QCoro::Task<void> startRootView(QPointer<QQuickView> view) {
    auto sink = installDiagnosticLogSink();
    co_await std::move(sink);
    if (!view) co_return;
    // Before anything can resolve or recognise a relay address.
    loadFnosRelaySettings();
    bindAppProviders(ProviderContainer::instance());
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Every server image a view shows goes through the artwork cache.
    view->engine()->addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    preloadFirstPage(*view->engine());
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/main/Main.qml")));
}
}  // namespace

bool mediaLibraryLoaded() { return MediaEngine::libmpvLoaded(); }

void runApp(QQuickView &view, BinaryMessenger &messenger) {
    // The window shows the themed page background from its first frame,
    // while the root view is still on its way (the theme is dark until the
    // preferences are read).
    view.setColor(Theme::initialPageBackground());
    ProviderContainer::instance().overrideWithValue(appMessengerProvider,
                                                    std::make_shared<AppMessenger>(AppMessenger{&messenger}));
    // The media engine's one-time set-up; libmpv itself is opened when the
    // first player is made.
    MediaEngine::ensureInitialized();
    // A focused field must not redraw the window twice a second for ever.
    CursorBlinkLimiter::install();
    preloadGlassShader();
    startRootView(QPointer<QQuickView>(&view));
}

}  // namespace moravine

#include "main/app_entry.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/diagnostics/diagnostics_platform.h"
#include "core/diagnostics/process_heap.h"
#include "core/diagnostics/redaction.h"
#include "core/diagnostics/terminal_output.h"
#include "core/input/cursor_blink_limiter.h"
#include "core/network/qml_network_access.h"
#include "core/media/media_engine.h"
#include "core/network/fnos_relay_settings.h"
#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"
#include "core/routing/route_page_registry.h"
#include "core/theme/theme.h"
#include "core/widgets/liquid_glass_shader.h"
#include "embedding/binary_messenger.h"
#include "features/auth/presentation/auth_startup_hint.h"
#include "features/updates/domain/update_models.h"
#include "l10n/app_localizations.h"
#include "main/app_bindings.h"
#include "main/window_occlusion_watch.h"

#include <QCoroTask>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QVariantAnimation>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickView>
#include <QThread>
#include <QUrl>

namespace moravine {

namespace {

// Loads the glass shader in the background and prints what the renderer
// offers once that is known. Never awaited.
QCoro::Task<void> preloadGlassShader() {
    try {
        auto preload = LiquidGlassShader::preload();
        co_await std::move(preload);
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

// The first page's text needs the font database (the system's font
// configuration read and its families listed: most often made by then, on
// the thread of StartPreparation), the application font's face
// opened for shaping, a font engine for each size and weight its texts are
// drawn at (each a match in the font configuration, the bold face's file
// opened for the first bold one) and the catalogue's index of the texts,
// built at the first text looked up: some ten milliseconds, which the first
// texts laid out, as the root view and the login page are made, would
// otherwise pay after the page's types are read. Done while the engine's
// loader thread reads them, the two overlap: between its steps this thread
// answers the loader (answerQmlLoader), which otherwise waits for all of them.
void prepareTextDrawing() {
    answerQmlLoader();
    QFont font = QGuiApplication::font();
    (void)QFontMetricsF(font).horizontalAdvance(QStringLiteral("Moravine"));
    answerQmlLoader();
    // The sizes and weights of the sign-in pages' texts (the login form, the
    // loading page, the banner over them).
    static constexpr struct {
        int pixels;
        QFont::Weight weight;
    } styles[] = {{12, QFont::Normal},   {13, QFont::Normal},   {14, QFont::Normal}, {15, QFont::Normal},
                  {13, QFont::DemiBold}, {15, QFont::DemiBold}, {24, QFont::DemiBold}};
    for (const auto &style : styles) {
        font.setPixelSize(style.pixels);
        font.setWeight(style.weight);
        (void)QFontMetricsF(font).height();
        answerQmlLoader();
    }
    (void)AppLocalizations::of().text(QStringLiteral("login.https"));
    answerQmlLoader();
}

// The root view's address.
const QUrl &rootViewUrl() {
    static const QUrl url(QStringLiteral("qrc:/qt/qml/Moravine/main/Main.qml"));
    return url;
}

// Holds the engine's asynchronous incubations while the root view is made
// without a window: the window's own controller takes them over when the
// root view is shown (an engine without a controller would incubate them
// synchronously, on the way to the first frame).
class HeldIncubation : public QObject, public QQmlIncubationController {
public:
    using QObject::QObject;
};
}  // namespace

bool mediaLibraryLoaded() { return MediaEngine::libmpvLoaded(); }

void answerQmlLoader() {
    // The loader posts its requests to an object of its own on this thread
    // as plain QEvent::User events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
}

void prepareProcessHeap() { settleProcessHeap(); }

void installLogOutput(bool verbose) {
    setTerminalVerbosity(verbose ? TerminalVerbosity::verbose : TerminalVerbosity::quiet);
    installRedactingMessageHandler();
}

QString appVersion() { return QString::fromLatin1(runningAppVersion); }

QString appText(const QString &key) { return AppLocalizations::of().text(key); }

StartPreparation::StartPreparation() {
    RoutePageRegistry::startScan();
    // The database is shared by all threads (behind its own lock); the font
    // engines the first texts need are made on the GUI thread, whose own
    // they are (prepareTextDrawing).
    _fonts.reset(QThread::create([] { (void)QFontDatabase::families(); }));
    _fonts->setObjectName(QStringLiteral("font database warm-up"));
    _fonts->start();
}

StartPreparation::~StartPreparation() { _fonts->wait(); }

void preloadStartModules() {
    // Beyond QtQuick itself (part of the Qt Quick library).
    static const char *const modules[] = {"QtQml/WorkerScript", "QtQuick/Layouts", "QtQuick/Templates"};
    // Kept for the whole run, never destroyed (a loader going would let the
    // engine's import load its plug-in again): the import finds each one
    // loaded and made.
    static auto *const loaders = new std::vector<std::unique_ptr<QPluginLoader>>();
    if (!loaders->empty()) return;
    const QString root = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    for (const char *module : modules) {
        const QString dir = root + QLatin1Char('/') + QLatin1String(module);
        QFile qmldir(dir + QStringLiteral("/qmldir"));
        if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        while (!qmldir.atEnd()) {
            const QList<QByteArray> words = qmldir.readLine().simplified().split(' ');
            qsizetype at = 0;
            if (words.value(at) == "optional") ++at;
            if (words.value(at) != "plugin" || words.size() <= at + 1) continue;
            auto loader = std::make_unique<QPluginLoader>(dir + QStringLiteral("/lib") +
                                                          QString::fromUtf8(words.at(at + 1)) + QStringLiteral(".so"));
            if (loader->instance()) loaders->push_back(std::move(loader));
            break;
        }
    }
    // This thread's animation timer.
    QVariantAnimation animation;
    animation.setDuration(1);
    animation.start();
    animation.stop();
}

PreparedRootView prepareApp(QQmlEngine &engine, BinaryMessenger &messenger) {
    // Whatever reaches the log output from here on carries no credentials.
    installRedactingMessageHandler();
    ProviderContainer::instance().overrideWithValue(appMessengerProvider,
                                                    std::make_shared<AppMessenger>(AppMessenger{&messenger}));
    // The media engine's one-time set-up; libmpv itself is opened when the
    // first player is made.
    MediaEngine::ensureInitialized();
    // A focused field must not redraw the window twice a second for ever.
    CursorBlinkLimiter::install();
    // The log sink first: this build's completes at once (see its header).
    QCoro::waitFor(installDiagnosticLogSink());
    // Before anything can resolve or recognise a relay address.
    loadFnosRelaySettings();
    bindAppProviders(ProviderContainer::instance());
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Every server image a view shows goes through the artwork cache.
    engine.addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
    // What a view could still fetch by itself reaches the active server only.
    installQmlNetworkAccess(engine, ProviderContainer::instance());
    if (!engine.incubationController()) engine.setIncubationController(new HeldIncubation(&engine));
    preloadFirstPage(engine);
    prepareTextDrawing();

    PreparedRootView prepared;
    prepared.component = new QQmlComponent(&engine, rootViewUrl(), QQmlComponent::PreferSynchronous, &engine);
    if (prepared.component->isReady()) {
        prepared.root = prepared.component->create();
    }
    if (!prepared.root) {
        qWarning().noquote() << QStringLiteral("Moravine: the root view failed to load:")
                             << prepared.component->errorString();
    }
    return prepared;
}

void showRootView(QQuickView &view, const PreparedRootView &prepared) {
    // The window shows the themed page background from its first frame
    // (the theme is dark until the preferences are read).
    view.setColor(Theme::initialPageBackground());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // The window's incubation controller takes over what was held.
    if (QQmlEngine *engine = view.engine()) engine->setIncubationController(view.incubationController());
    view.setContent(rootViewUrl(), prepared.component, prepared.root);
    // No drawing while another window covers this one completely.
    WindowOcclusionWatch::install(view);
    // Only now: whether the renderer can draw the glass is asked of the
    // window (without one it would be probed with a GL context of its own).
    preloadGlassShader();
}

}  // namespace moravine

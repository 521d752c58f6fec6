// The application's start-up: the first frame comes without libmpv in the
// process (it is opened on first use) and, on the login form, without Qt
// Quick Controls (the form has no stock control; the controls and their
// style's plug-ins would come on the way to the first frame), the C number
// locale is set, the glass shader's support line is printed once, the
// engine's loader thread reads a page in the background with nothing but its
// requests answered (no event loop run), and the entry's bindings hold: the
// runtime-detach hook waits for the player at most its limit and never fails,
// servers left behind are archived by the sign-in feature's profile store,
// and the lyrics API treats "not found" as empty lyrics.

#include "core/async/completer.h"
#include "core/config/server_profile_archive.h"
#include "core/media/media_engine.h"
#include "core/network/api_error.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/auth/data/server_profiles_store.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"
#include "host_window.h"
#include "main/app_entry.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/frame_counter.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <clocale>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

QStringList g_consoleLines;
QtMessageHandler g_previousHandler = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    g_consoleLines << message;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

bool libmpvMapped() { return test::libraryMapped("libmpv"); }
// The controls' QML plug-in, opened when a page imports them (their library
// itself may be linked into the program, as in the sanitizer build).
bool quickControlsMapped() { return test::libraryMapped("libqtquickcontrols2plugin"); }

// A player whose detach is controlled by the test.
class DetachingPlayer : public PlayerController {
public:
    DetachingPlayer() : PlayerController(std::make_shared<ScriptedAudioBackend>()) {}
    enum class Mode { finish, fail, hang };
    Mode mode = Mode::finish;
    int detachCalls = 0;
    Completer<void> never;

    QCoro::Task<void> detachSessionRuntime() override {
        ++detachCalls;
        if (mode == Mode::fail) throw std::runtime_error("backend gone");
        if (mode == Mode::hang) {
            auto wait = never.future();
            co_await wait;
        }
    }
};

}  // namespace

class AppStartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(captureMessages); }

    // Runs first: nothing before it may have opened libmpv.
    void firstFrameWithoutLibmpv() {
        QVERIFY(std::setlocale(LC_NUMERIC, "C.UTF-8") || std::setlocale(LC_NUMERIC, "C.utf8"));
        QVERIFY(!libmpvMapped());
        {
            MainHostWindow window;
            FrameCounter frames(&window);
            window.show();
            QVERIFY(frames.wait(10000));
            QVERIFY(window.rootObject());
            QVERIFY2(!libmpvMapped(), "libmpv was loaded on the way to the first frame");
            QVERIFY2(window.rootObject()->findChild<QObject *>(QStringLiteral("login-card")),
                     "the first page is not the login form");
            QVERIFY2(!quickControlsMapped(), "Qt Quick Controls were loaded on the way to the login form");
            QVERIFY(MediaEngine::initialized());
            QVERIFY(!MediaEngine::libmpvLoaded());
            QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
            // The shader's support line, once.
            QTRY_COMPARE(g_consoleLines.filter(QStringLiteral("Moravine liquid glass: ")).size(), 1);
        }

        // The first player opens the library.
        const LibmpvApi &mpv = MediaEngine::libmpv();
        QVERIFY(libmpvMapped());
        QCOMPARE(mpv.clientApiVersion() >> 16, 2ul);
        QCOMPARE(&MediaEngine::libmpv(), &mpv);
        mpv_handle *handle = mpv.create();
        QVERIFY(handle);
        QCOMPARE(mpv.setOptionString(handle, "ao", "null"), 0);
        QCOMPARE(mpv.initialize(handle), 0);
        mpv.terminateDestroy(handle);
    }

    // The engine's loader thread reads a page in the background while this
    // thread is busy (the start-up prepares the first texts meanwhile): the
    // loader waits for this thread to set up each QML plug-in the page
    // imports, and answerQmlLoader() is all that thread needs from this one,
    // with no event loop run. Nothing else queued here runs ahead.
    void qmlLoaderReadsAPageWithOnlyItsRequestsAnswered() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("Page.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport QtQuick.Layouts\nimport QtQuick.Templates as T\n"
                   "Item { ColumnLayout { T.Label { text: 'x' } } }\n");
        file.close();
        QQmlEngine engine;  // the plug-ins are set up for each engine anew
        QQmlComponent page(&engine);
        page.loadUrl(QUrl::fromLocalFile(file.fileName()), QQmlComponent::Asynchronous);
        bool queuedRan = false;
        QMetaObject::invokeMethod(this, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (page.isLoading() && waited.elapsed() < 20000) {
            answerQmlLoader();
            QThread::yieldCurrentThread();
        }
        QVERIFY2(page.isReady(), qPrintable(page.errorString()));
        QVERIFY(!queuedRan);
        QTRY_VERIFY(queuedRan);
    }

    void detachHookWaitsForThePlayerReadWhenCalled() {
        ProviderScope scope;
        bindAppProviders(scope.container());
        auto first = std::make_shared<DetachingPlayer>();
        scope.container().overrideWithValue<PlayerController>(playerControllerProvider, first);
        auto hook = scope.container().read(authRuntimeDetachProvider);
        awaitTask((*hook)());
        QCOMPARE(first->detachCalls, 1);

        // The player in place at the time of the call is the one detached.
        auto second = std::make_shared<DetachingPlayer>();
        scope.container().overrideWithValue<PlayerController>(playerControllerProvider, second);
        awaitTask((*hook)());
        QCOMPARE(first->detachCalls, 1);
        QCOMPARE(second->detachCalls, 1);

        // A failing detach is swallowed.
        second->mode = DetachingPlayer::Mode::fail;
        awaitTask((*hook)());
        QCOMPARE(second->detachCalls, 2);
    }

    void detachHookGivesUpAfterItsLimit() {
        ProviderScope scope;
        bindAppProviders(scope.container());
        auto player = std::make_shared<DetachingPlayer>();
        player->mode = DetachingPlayer::Mode::hang;
        scope.container().overrideWithValue<PlayerController>(playerControllerProvider, player);
        auto hook = scope.container().read(authRuntimeDetachProvider);
        // The bound hook: completes normally although the player never does.
        auto task = (*hook)();
        awaitTask(std::move(task), 20s);
        QCOMPARE(player->detachCalls, 1);
    }

    void serversLeftBehindAreArchivedInTheProfileStore() {
        QTemporaryDir dir;
        ProviderScope scope;
        auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")));
        auto secure = std::make_shared<MemorySecureStore>();
        scope.container().overrideWithValue(preferenceStoreProvider, prefs);
        scope.container().overrideWithValue<SecureStore>(secureStoreProvider, secure);
        bindAppProviders(scope.container());
        auto archive = scope.container().read(serverProfileArchiveProvider);
        QVERIFY(dynamic_cast<ServerProfilesStore *>(archive.get()));
        prefs->set(QStringLiteral("server_internal_base_url"), QStringLiteral("http://10.0.0.2:8080"));
        awaitTask(archive->snapshotActive());
        QVERIFY(secure->backendValues().contains(ServerProfilesStore::kProfilesKey));
    }

    void lyricsApiTreatsNotFoundAsEmpty() {
        ProviderScope scope;
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/api/v1/tracks/t 1/lyrics"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{{"track_id", "t 1"}, {"content", "[00:01.00]hello"}});
        });
        server.route("GET", QStringLiteral("/api/v1/tracks/missing/lyrics"),
                     [](const RecordedRequest &) { return HttpResponse::error(404, QStringLiteral("not found")); });
        server.route("GET", QStringLiteral("/api/v1/tracks/broken/lyrics"),
                     [](const RecordedRequest &) { return HttpResponse::error(500, QStringLiteral("boom")); });
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        scope.container().overrideProvider(httpClientProvider,
                                           [options](ProviderRef &) { return std::make_shared<HttpClient>(options); });
        bindAppProviders(scope.container());

        auto api = scope.container().read(lyricsApiProvider);
        QVERIFY(dynamic_cast<LyricsNotFoundFallbackApi *>(api.get()));
        const Lyrics found = awaitTask(api->fetchLyrics(QStringLiteral("t 1")));
        QCOMPARE(found.content, QStringLiteral("[00:01.00]hello"));
        QCOMPARE(found.trackId, QStringLiteral("t 1"));
        const Lyrics missing = awaitTask(api->fetchLyrics(QStringLiteral("missing")));
        QCOMPARE(missing.trackId, QStringLiteral("missing"));
        QVERIFY(missing.content.isEmpty());
        try {
            awaitTask(api->fetchLyrics(QStringLiteral("broken")));
            QFAIL("a server failure was hidden");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(500));
        }

        // Built again on a new shared client.
        scope.container().invalidate(httpClientProvider);
        QVERIFY(scope.container().read(lyricsApiProvider) != api);
    }

    // Without the entry's binding, a 404 is the caller's error.
    void plainLyricsApiReportsNotFound() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/api/v1/tracks/missing/lyrics"),
                     [](const RecordedRequest &) { return HttpResponse::error(404, QStringLiteral("not found")); });
        server.route("GET", QStringLiteral("/api/v1/tracks/odd/lyrics"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{{"content", "x"}, {"path", 5}});
        });
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        LyricsApi api(std::make_shared<HttpClient>(options));
        try {
            awaitTask(api.fetchLyrics(QStringLiteral("missing")));
            QFAIL("404 gave lyrics");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(404));
        }
        // A malformed reply is an error, not lyrics.
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(api.fetchLyrics(QStringLiteral("odd"))));
        // A local file's id never reaches the server.
        const int before = server.requestCount();
        QVERIFY(awaitTask(api.fetchLyrics(QStringLiteral("local:abc"))).content.isEmpty());
        QCOMPARE(server.requestCount(), before);
    }
};

MORAVINE_TEST_MAIN(AppStartupTest)
#include "tst_app_startup.moc"

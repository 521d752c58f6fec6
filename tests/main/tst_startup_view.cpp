// The start-up as a user sees it: with nobody signed in, the first frame on
// screen is already the themed login form (no empty window, no waiting
// page), and a start-up without a stored session leaves the secret service
// alone (on many desktops the first question starts a keyring daemon); with
// a stored session the first frame shows the shell's outline until the
// session is read. Neither the waiting page (while nothing can be stored)
// nor the question whether a tray can show the lyric is on the way to the
// signed-out first frame.
// Under X11 (Xvfb) the window is made as in the program: the root view
// while the GL set-up runs on a thread of its own (and, signed out, while
// the page index and the font database are made on threads of theirs).

#include "core/async/completer.h"
#include "core/config/server_config_storage.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/lyrics/application/lyrics_services.h"
#include "first_view_probe.h"
#include "host_window.h"
#include "main/app_entry.h"
#include "support/await_task.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QChildEvent>
#include <QQuickItem>

using namespace moravine;
using namespace moravine::test;

namespace {

QQuickItem *findVisible(QQuickItem *item, const QString &name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisible(child, name)) return found;
    return nullptr;
}

// A secret service that answers reads only once answer() is called.
class SlowSecureStore : public MemorySecureStore {
public:
    void answer() { _gate->complete(); }

protected:
    QCoro::Task<std::optional<QString>> readBackend(QString key) override {
        // Nothing of the store is used after the wait.
        const std::optional<QString> value =
            backendValues().contains(key) ? std::optional<QString>(backendValues().value(key)) : std::nullopt;
        const std::shared_ptr<Completer<void>> gate = _gate;
        auto wait = gate->future();
        co_await wait;
        co_return value;
    }

private:
    std::shared_ptr<Completer<void>> _gate = std::make_shared<Completer<void>>();
};

// Notes every object of the application given a parent under that object
// name (a routed page is, as it is made).
class MadeObjects : public QObject {
public:
    explicit MadeObjects(QString name) : _name(std::move(name)) { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return _count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child->objectName() == _name) ++_count;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString _name;
    int _count = 0;
};

}  // namespace

class StartupViewTest : public QObject {
    Q_OBJECT
private slots:
    void signedOutStartShowsTheLoginFormAtOnceWithoutTheSecretService_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("first start") << "first start";
        QTest::newRow("nothing stored, secrets of another program") << "foreign secrets";
    }

    void signedOutStartShowsTheLoginFormAtOnceWithoutTheSecretService() {
        QFETCH(QString, situation);
        SignInWorld world;
        if (situation == QLatin1String("foreign secrets"))
            world.secure->setBackendValue(QLatin1String(server_config_keys::fnosToken), QStringLiteral("tok"));

        const MadeObjects loadingPages(QStringLiteral("auth-loading-page"));
        // As in the program: the page index and the font database are made
        // on threads of their own while the window is.
        const StartPreparation preparation;
        MainHostWindow window;
        FirstViewProbe probe(window);
        // Whether the lyric's tray controller (which asks the desktop's
        // session bus whether a tray can show it) was up as the first frame
        // was prepared.
        std::optional<bool> trayControllerBeforeFirstFrame;
        connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
            if (!trayControllerBeforeFirstFrame)
                trayControllerBeforeFirstFrame = world.container().exists(taskbarLyricsControllerProvider);
        });
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(probe.firstFrameSeen(), 20000);
        QVERIFY2(probe.firstFrameComplete(), "the first frame did not show a finished page");
        QVERIFY(probe.completeFrameSeen());
        QVERIFY(findVisible(window.rootObject(), QStringLiteral("auth-server-field")));
        QVERIFY(findVisible(window.rootObject(), QStringLiteral("login-card")));
        QCOMPARE(loadingPages.count(), 0);
        QVERIFY(trayControllerBeforeFirstFrame.has_value());
        QVERIFY2(!*trayControllerBeforeFirstFrame, "the tray was asked about before the first frame");
        // It comes up once the first frame is shown.
        QTRY_VERIFY_WITH_TIMEOUT(world.container().exists(taskbarLyricsControllerProvider), 5000);

        const AuthState state = awaitTask(world.auth()->loadedState());
        QVERIFY(!state.session);
        QCoreApplication::processEvents();
        QCOMPARE(world.secure->backendReadCount(), 0);
    }

    // With a stored session the shell follows: while the secret service is
    // still answering, the first frame already shows the shell's outline
    // (no empty window, no lone progress indicator); then the shell itself.
    void storedSessionStartShowsTheShellOutlineThenTheShell() {
        SignInWorld first;
        QVERIFY(first.listening());
        first.accounts->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        first.configure(first.serverUrl());
        first.signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        const QString prefsFile = first.prefs->filePath();

        // The next start, on the same stores; the secret service answers
        // when the test says so.
        auto secure = std::make_shared<SlowSecureStore>();
        const auto secrets = first.secure->backendValues();
        for (auto it = secrets.begin(); it != secrets.end(); ++it) secure->setBackendValue(it.key(), it.value());
        SignInWorld next(secure);
        QFile::remove(next.prefs->filePath());
        QVERIFY(QFile::copy(prefsFile, next.prefs->filePath()));
        next.prefs = std::make_shared<PreferenceStore>(next.prefs->filePath());
        next.container().overrideWithValue(preferenceStoreProvider, next.prefs);

        MainHostWindow window;
        FirstViewProbe probe(window);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(probe.firstFrameSeen(), 20000);
        QVERIFY2(probe.firstFrameComplete(), "the first frame did not show the shell's outline");
        QVERIFY(findVisible(window.rootObject(), QStringLiteral("auth-loading-shell-outline")));
        // A wait that lasts shows the progress indicator (loaded only then).
        QObject *indicator = window.rootObject()->findChild<QObject *>(QStringLiteral("auth-loading-indicator"));
        QVERIFY(indicator);
        QVERIFY(!indicator->property("item").value<QObject *>());
        QTRY_VERIFY_WITH_TIMEOUT(indicator->property("item").value<QObject *>(), 5000);
        QCOMPARE(indicator->property("status").toInt(), 1);  // Loader.Ready

        secure->answer();
        const AuthState state = awaitTask(next.auth()->loadedState());
        QVERIFY(state.session);
        QTRY_VERIFY_WITH_TIMEOUT(findVisible(window.rootObject(), QStringLiteral("player-side-navigation")), 20000);
    }
};

MORAVINE_TEST_MAIN_XCB(StartupViewTest)
#include "tst_startup_view.moc"

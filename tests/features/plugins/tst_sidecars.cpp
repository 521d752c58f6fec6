// The server's official sidecars: reading the list strictly (a key of the
// wrong type fails it), the status labels, the guard that refuses other ids
// before anything is sent, ids and tokens as one encoded path segment each,
// and the list holder against the fake server: refreshed after actions,
// kept beside a later failure, and polled while a sidecar downloads or
// starts, whether or not a page shows it; a package streamed from its file
// without the whole-call deadline.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "features/plugins/application/sidecar_snapshot_controller.h"
#include "features/plugins/data/sidecar_api.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_sidecar_routes.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// JSON written with single quotes.
QJsonObject object(const char *json) {
    // Anything that fails to parse ends as an empty object, which the reader below takes for a
    // sidecar that is not installed.
    QByteArray text(json);
    text.replace('\'', '"');
    return QJsonDocument::fromJson(text).object();
}

// The smallest entry the tests need: the id doubles as the name, and the keys left out get the
// reader's defaults.
QJsonObject sidecar(const QString &id, const QString &status) {
    return QJsonObject{{"id", id}, {"display_name", id}, {"status", status}};
}

}  // namespace

// Each test function and each data row starts with a fresh server, backend and client. Tests of
// the list holder create it themselves, after filling the backend, because it loads as soon as it
// exists.
class SidecarsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // Works both ways: a test sets the sidecars, the logs and the statuses to answer with, and
    // reads back how often the list was asked for and which actions arrived.
    std::shared_ptr<FakeSidecarBackend> _backend;
    // The client has no member of its own; this object keeps it alive. It is shared because the
    // list holder takes it too.
    std::shared_ptr<SidecarApi> _api;

private slots:
    // The labels checked here are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // listen() comes first, as the base address read further down is that of the listening server.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = registerSidecarRoutes(*_server);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<SidecarApi>(std::make_shared<HttpClient>(options));
    }

    // The API, and the client with it, goes before the server it is connected to.
    void cleanup() {
        _api.reset();
        _backend.reset();
        _server.reset();
    }

    // ---- reading -----------------------------------------------------------------

    void reading() {
        // Fractions are cut, not rounded: 10.7 bytes give 10 and 42.9 percent gives 42. In the log
        // tail the entries that are not text, 3 and null, are dropped, which leaves "a" and "b".
        const SidecarState full = SidecarState::fromJson(object(
            "{'id':'airplay_bridge','display_name':'AirPlay','summary':'s','status':'running','version':'1.2',"
            "'downloaded_bytes':10.7,'total_bytes':20,'percent':42.9,'port':8090,'base_url':'http://x',"
            "'error':'e','log_tail':['a',3,null,'b'],'has_panel':true,'installed_by':'upload',"
            "'latest_version':'1.3','update_available':true,'preferred_port':9000,'pid':77,'checked_at':'t'}"));
        QCOMPARE(full.status, SidecarStatus::running);
        QCOMPARE(full.downloadedBytes, 10);
        QCOMPARE(full.percent, 42);
        QCOMPARE(full.port, std::optional(8090));
        QCOMPARE(full.logTail, (QStringList{"a", "b"}));
        QVERIFY(full.hasPanel && full.updateAvailable);
        QCOMPARE(full.preferredPort, 9000);

        // An unknown status is no error but reads as uninstalled, and a null port equals a missing
        // one. A percent of -1 means unknown, which keeps it apart from a real 0. The port is an
        // optional, while the preferred port uses 0 for "none given".
        const SidecarState bare = SidecarState::fromJson(object("{'status':'sleeping','port':null}"));
        QCOMPARE(bare.status, SidecarStatus::uninstalled);
        QCOMPARE(bare.percent, -1);
        QVERIFY(!bare.port && !bare.version && bare.logTail.isEmpty() && !bare.hasPanel);
        QCOMPARE(bare.preferredPort, 0);
    }

    // One wrong key per row, among them a number, a flag and a list given as text. A wrong type
    // does not fall back to the default a missing key would get.
    void wrongTypesFailTheList_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("port as text") << "{'id':'local_output','port':'8090'}";
        QTest::newRow("name as number") << "{'id':'local_output','display_name':3}";
        QTest::newRow("flag as text") << "{'id':'local_output','has_panel':'yes'}";
        QTest::newRow("log tail as text") << "{'id':'local_output','log_tail':'line'}";
        QTest::newRow("pid as text") << "{'id':'local_output','pid':'77'}";
    }
    void wrongTypesFailTheList() {
        QFETCH(QString, json);
        QByteArray text = json.toUtf8();
        text.replace('\'', '"');
        // The first entry is well formed: a single bad entry fails the whole list, and the good
        // one is not returned on its own.
        _backend->sidecars = {sidecar(QStringLiteral("xiaoai_bridge"), QStringLiteral("running")),
                              QJsonDocument::fromJson(text).object()};
        try {
            // The reading error arrives as an ApiError with a message, so callers need not handle
            // a JSON exception of its own kind. Another type would escape the catch below and fail
            // the test.
            awaitTask(_api->list());
            QFAIL("the list should fail");
        } catch (const ApiError &error) {
            QVERIFY(!error.message().isEmpty());
        }
    }

    void statusLabels_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        // The labels are built from what fromJson() read, defaults included: {} has no status and
        // so shows as not installed. The percent, the version and the port are added when known;
        // the -1 of an unknown percent is not shown.
        QTest::newRow("not installed") << "{}" << "未安装";
        QTest::newRow("downloading, unknown percent") << "{'status':'downloading'}" << "下载中";
        QTest::newRow("downloading 42") << "{'status':'downloading','percent':42}" << "下载中 42%";
        QTest::newRow("installed") << "{'status':'installed'}" << "已下载";
        QTest::newRow("installed with version") << "{'status':'installed','version':'1.0'}" << "已下载 1.0";
        QTest::newRow("starting") << "{'status':'starting'}" << "正在启动";
        QTest::newRow("running") << "{'status':'running'}" << "已运行";
        QTest::newRow("running on a port") << "{'status':'running','port':8090}" << "已运行（端口 8090）";
        QTest::newRow("failed") << "{'status':'failed'}" << "运行失败";
    }
    void statusLabels() {
        QFETCH(QString, json);
        QTEST(SidecarState::fromJson(object(json.toUtf8().constData())).statusLabel(), "label");
    }

    // ---- the client ------------------------------------------------------------------

    void otherIdsAreRefusedBeforeAnyRequest_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        // Three wordings: the two calls that fetch a binary share one, the upload has its own, and
        // the remaining calls share the plain one.
        QTest::newRow("download") << "download" << "x/y 不是官方插件，不提供二进制下载";
        QTest::newRow("upgrade") << "upgrade" << "x/y 不是官方插件，不提供二进制下载";
        QTest::newRow("upload") << "upload" << "x/y 不是官方插件，不接受上传";
        QTest::newRow("start") << "start" << "x/y 不是官方插件";
        QTest::newRow("stop") << "stop" << "x/y 不是官方插件";
        QTest::newRow("uninstall") << "uninstall" << "x/y 不是官方插件";
        QTest::newRow("port") << "port" << "x/y 不是官方插件";
        QTest::newRow("logs") << "logs" << "x/y 不是官方插件";
    }
    void otherIdsAreRefusedBeforeAnyRequest() {
        QFETCH(QString, call);
        QFETCH(QString, message);
        const QString id = QStringLiteral("x/y");
        // Picks the call by the row's name and returns its task, so that one try block covers all
        // eight.
        const auto run = [&]() -> QCoro::Task<void> {
            if (call == u"download") return _api->download(id);
            if (call == u"upgrade") return _api->upgrade(id);
            // No such package exists, so the expected message can appear only if the id is checked
            // before the file is opened.
            if (call == u"upload") return _api->upload(id, QStringLiteral("p.tgz"), QStringLiteral("/nowhere/p.tgz"));
            if (call == u"start") return _api->start(id);
            if (call == u"stop") return _api->stop(id);
            if (call == u"uninstall") return _api->uninstall(id);
            if (call == u"port") return _api->setPort(id, 1);
            // fetchLogs() yields text, so a small coroutine drops the result to fit the common
            // type. It takes the API and the id as parameters, which are copied into its frame;
            // captures would be destroyed with the temporary lambda while the call is still
            // waiting.
            return [](std::shared_ptr<SidecarApi> api, QString id) -> QCoro::Task<void> {
                co_await api->fetchLogs(id);
            }(_api, id);
        };
        try {
            awaitTask(run());
            QFAIL("the call should be refused");
        } catch (const SidecarGuardError &error) {
            QCOMPARE(error.message(), message);
        }
        // A request sent first and refused afterwards would show up here.
        QVERIFY(_server->requests().isEmpty());
    }

    void requests() {
        // Port 0 is a value of its own: it is sent as 0, not left out of the body.
        awaitTask(_api->setPort(QStringLiteral("local_output"), 0));
        QCOMPARE(_server->lastRequest().method, QByteArray("PUT"));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/sidecars/local_output/port"));
        QCOMPARE(_server->lastRequest().jsonObject(), (QJsonObject{{"port", 0}}));
        awaitTask(_api->uninstall(QStringLiteral("airplay_bridge")));
        QCOMPARE(_server->lastRequest().method, QByteArray("DELETE"));
        // The directory and the package in it are deleted when this object goes out of scope, so
        // it has to live past the upload.
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("on-disk.tgz"));
        {
            // The inner block closes the file, which flushes it; otherwise the upload could read
            // an empty package.
            QFile file(package);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("PKG");
        }
        awaitTask(_api->upload(QStringLiteral("xiaoai_bridge"), QStringLiteral("bridge.tgz"), package));
        // The name sent is the one passed in, not that of the file on disk, which is on-disk.tgz
        // here. The package travels as the form field "file".
        QVERIFY(_server->lastRequest().body.contains("filename=\"bridge.tgz\""));
        QVERIFY(_server->lastRequest().body.contains("name=\"file\""));
        QVERIFY(_server->lastRequest().body.contains("PKG"));
        _backend->logs = QStringLiteral("line 1\n行 2\n");
        QCOMPARE(awaitTask(_api->fetchLogs(QStringLiteral("xiaoai_bridge"))), QStringLiteral("line 1\n行 2\n"));
        // An empty log is a valid answer and gives empty text, not a failure.
        _backend->logs.clear();
        QCOMPARE(awaitTask(_api->fetchLogs(QStringLiteral("xiaoai_bridge"))), QString());
        // The actions were recorded in the order of the calls above; reading the logs is not among
        // them.
        QCOMPARE(_backend->actions, (QStringList{"port local_output", "uninstall airplay_bridge", "upload xiaoai_bridge"}));

        // The panel: any id, the token one encoded segment; logs never see the token.
        const QString panel = SidecarApi::panelUrl(QStringLiteral("my side"), QStringLiteral("a/b+c"));
        // The slash in the token becomes %2F and the plus %2B. A bare slash would cut the token
        // into two segments.
        QCOMPARE(panel, QStringLiteral("/api/v1/admin/sidecars/my%20side/panel/t/a%2Fb%2Bc/"));
        // Works on a full address as well as on a path: what stands between /t/ and the closing
        // slash is replaced, and the rest, with the encoded id, stays readable.
        QCOMPARE(SidecarApi::redactedPanelUrl(QStringLiteral("http://nas:1") + panel),
                 QStringLiteral("http://nas:1/api/v1/admin/sidecars/my%20side/panel/t/<redacted>/"));

        // A refused action carries the server's text and status.
        _backend->actionStatus = 409;
        try {
            awaitTask(_api->start(QStringLiteral("local_output")));
            QFAIL("the start should fail");
        } catch (const ApiError &error) {
            // The status is optional in the error, so the comparison also checks that one is
            // present.
            QCOMPARE(error.statusCode(), std::optional(409));
        }
    }

    // ---- the list holder -----------------------------------------------------------------

    void aSlowUploadIsNotCutOff() {
        // The client's whole-call deadline does not apply to a package: only
        // silence limits it.
        QTemporaryDir dir;
        // Four MiB, 4194304 bytes, so that the body does not pass as one tiny write.
        const QString package = dir.filePath(QStringLiteral("big.tgz"));
        {
            QFile file(package);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4 * 1024 * 1024, 'z'));
        }
        int received = 0;
        // The handler writes to the local above while awaitTask() runs the event loop, so the size
        // is set by the time the call returns.
        _server->route("POST", QStringLiteral("/api/v1/admin/sidecars/:id/upload"), [&received](const RecordedRequest &request) {
            received = int(request.body.size());
            // The answer comes 600 ms after the request, three times the 200 ms deadline set
            // below. If the deadline applied to uploads, this one would fail.
            return HttpResponse::empty(200).withDelay(600);
        });
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        options.deadline = std::chrono::milliseconds(200);
        // A client of its own, as the one from init() was built without this short deadline.
        SidecarApi api(std::make_shared<HttpClient>(options));
        awaitTask(api.upload(QStringLiteral("airplay_bridge"), QStringLiteral("big.tgz"), package));
        // Larger and not equal, since the form's boundaries and part headers are added to the
        // package's bytes.
        QVERIFY(received > 4 * 1024 * 1024);
        // Other calls keep the deadline.
        _server->route("POST", QStringLiteral("/api/v1/admin/sidecars/:id/stop"), HttpResponse::empty(200).withDelay(600));
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(api.stop(QStringLiteral("airplay_bridge"))));
    }

    void pollsWhileBusyWhateverIsShown() {
        // Set before the holder exists, because its constructor starts the first load and that
        // load decides whether to poll.
        _backend->sidecars = {sidecar(QStringLiteral("airplay_bridge"), QStringLiteral("downloading"))};
        SidecarSnapshotController holder(_api, 20ms);
        // No page needed: the first load finds a download, so the list is polled.
        QTRY_COMPARE(holder.status(), SidecarSnapshotController::Status::data);
        QVERIFY(holder.isPolling());
        // Three requests are the first load and at least two ticks, so the poll repeats and does
        // not fire just once.
        QTRY_VERIFY(_backend->listCount >= 3);
        // The tick that finds it running stops the poll.
        _backend->sidecars = {sidecar(QStringLiteral("airplay_bridge"), QStringLiteral("running"))};
        QTRY_VERIFY(!holder.isPolling());
        // Waits for the last load to end as well, so that the count taken next is final and the
        // refresh below is not skipped.
        QTRY_VERIFY(!holder.isLoading());
        const int afterStop = _backend->listCount;
        awaitTask(holder.refresh());
        // Exactly one request more: a refresh of a list without active work asks once and leaves
        // the poll off.
        QCOMPARE(_backend->listCount, afterStop + 1);
        QVERIFY(!holder.isPolling());

        // An action that leads to a start polls again.
        _backend->sidecars = {sidecar(QStringLiteral("airplay_bridge"), QStringLiteral("starting"))};
        // perform() sends the action and then reads the list again; it is the "starting" in that
        // list that turns the poll on, not the action itself.
        awaitTask(holder.perform(QStringLiteral("airplay_bridge"), SidecarAction::start));
        QVERIFY(holder.isPolling());
        const int started = _backend->listCount;
        QTRY_VERIFY(_backend->listCount > started);

        // A failing tick stops the poll; the last list stays readable.
        _backend->listStatus = 503;
        QTRY_VERIFY(!holder.isPolling());
        QCOMPARE(holder.status(), SidecarSnapshotController::Status::error);
        // The error status and the kept list stand side by side, so a page has to look at both: a
        // snapshot that is present does not mean that the last load succeeded.
        QVERIFY(holder.snapshot());
        QCOMPARE(holder.snapshot()->sidecars.first().status, SidecarStatus::starting);
        // A refresh that fails while the kept list still shows a start polls
        // again (the list it holds has active work).
        QTRY_VERIFY(!holder.isLoading());
        // Without the wait before it, this refresh could fall into a running load and return
        // without asking.
        awaitTask(holder.refresh());
        QCOMPARE(holder.status(), SidecarSnapshotController::Status::error);
        QVERIFY(holder.isPolling());
        _backend->listStatus = 200;
        _backend->sidecars = {sidecar(QStringLiteral("airplay_bridge"), QStringLiteral("running"))};
        QTRY_VERIFY(!holder.isLoading());
        awaitTask(holder.refresh());
        // Waits instead of comparing at once, because a poll tick may bring the new list as well
        // as the refresh. The last tick then finds nothing active and ends the poll.
        QTRY_COMPARE(holder.snapshot()->sidecars.first().status, SidecarStatus::running);
        QTRY_VERIFY(!holder.isPolling());
    }

    void refreshDuringALoadIsSkipped() {
        _backend->sidecars = {sidecar(QStringLiteral("local_output"), QStringLiteral("installed"))};
        _server->routeDeferred("GET", QStringLiteral("/api/v1/admin/sidecars"),
                               [this](const RecordedRequest &, HttpResponder responder) {
                                   // This route takes over from the backend's own handler, so it
                                   // has to keep the count itself.
                                   ++_backend->listCount;
                                   // Holds the answer back for 100 ms, which gives the second
                                   // refresh a load to fall into. With the server as the timer's
                                   // context, the callback is dropped if the server goes first.
                                   QTimer::singleShot(100, _server.get(), [responder]() mutable {
                                       responder.reply(HttpResponse::json(QJsonObject{{"official", QJsonArray{}}}));
                                   });
                               });
        SidecarSnapshotController holder(_api);
        QTRY_VERIFY(holder.isLoading());
        awaitTask(holder.refresh());  // returns at once
        QTRY_COMPARE(holder.status(), SidecarSnapshotController::Status::data);
        // The one request is the holder's own first load, so the refresh in between sent nothing
        // and was not queued for later either.
        QCOMPARE(_backend->listCount, 1);
    }

    // The answer to the update check is itself a list and replaces the held one. That the check is
    // still the last request shows that no separate list request follows it.
    void checkUpdatesReplacesTheList() {
        _backend->sidecars = {sidecar(QStringLiteral("local_output"), QStringLiteral("installed"))};
        SidecarSnapshotController holder(_api);
        QTRY_COMPARE(holder.status(), SidecarSnapshotController::Status::data);
        QJsonObject updated = sidecar(QStringLiteral("local_output"), QStringLiteral("installed"));
        updated.insert("update_available", true);
        _backend->sidecars = {updated};
        awaitTask(holder.checkUpdates());
        QVERIFY(holder.snapshot()->sidecars.first().updateAvailable);
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/sidecars/check-updates"));
        // A failing action is passed on and refreshes nothing.
        _backend->actionStatus = 500;
        // Taken before the action, so that a list request made despite the failure would show as a
        // difference.
        const int lists = _backend->listCount;
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(holder.perform(QStringLiteral("local_output"), SidecarAction::stop)));
        QCOMPARE(_backend->listCount, lists);
    }
};

// As the class is declared in this .cpp file, its meta-object code has to be included below; the
// test slots are looked up through it.
MORAVINE_TEST_MAIN(SidecarsTest)
#include "tst_sidecars.moc"

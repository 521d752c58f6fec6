// The DLNA client against a real UPnP renderer (gmediarender, playing into
// a fake sink) and a real media server (minidlna) that must not count as a
// target.
//
// Nothing here may reach the real network, so the test first moves itself
// into a network namespace of its own (before Qt starts any thread), then
// makes a second one for the devices and joins the two with a veth pair:
//
//   this test  10.77.0.2 (mvt0) <-- veth --> (mvr0) 10.77.0.1  gmediarender, minidlna
//
// The search goes to the real SSDP group and port, out of mvt0 only, and
// the renderer fetches its stream from this test's HTTP server on
// 10.77.0.2. Where namespaces cannot be made (no root, no ip) or the device
// programs are missing, the test is skipped.

#include "features/casting/data/dlna_client.h"
#include "l10n/app_localizations.h"
#include "support/test_tone.h"
#include "support/await_task.h"
#include "support/raw_http_responder.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sched.h>

using namespace moravine;
using moravine::test::RawHttpRequest;
using moravine::test::RawHttpResponder;

namespace {

// Why the test could not get a network namespace of its own; empty when it did.
QString ownNamespaceError;

const QString kRendererUuid = QStringLiteral("moravine-test-renderer-0001");
const QString kTestAddress = QStringLiteral("10.77.0.2");
const QString kDeviceAddress = QStringLiteral("10.77.0.1");

std::pair<bool, QString> run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(10000);
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return {ok, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()};
}


// Runs the event loop until `done` holds or `limitMs` passes.
bool eventually(const std::function<bool()> &done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QTest::qWait(100);
    }
    return true;
}

// Seconds of "H:MM:SS[.fff]"; -1 when it does not read.
double secondsOf(const std::optional<QString> &time) {
    if (!time) return -1;
    const QStringList parts = time->split(QLatin1Char(':'));
    if (parts.size() != 3) return -1;
    return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble();
}

}  // namespace

class DlnaRendererTest : public QObject {
    Q_OBJECT

    QString _deviceNamespace;
    QTemporaryDir _dir;
    QProcess _renderer;
    QProcess _mediaServer;
    RawHttpResponder _media;
    QByteArray _wav;
    std::optional<DlnaDevice> _found;

    DlnaClientOptions options() const {
        DlnaClientOptions options;
        options.discovery.bindAddress = QHostAddress(kTestAddress);
        options.discovery.interfaceName = QStringLiteral("mvt0");
        return options;
    }

    void startInDeviceNamespace(QProcess &process, const QStringList &command) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        // A device left behind by a crashed run ends by itself.
        process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), _deviceNamespace,
                                                        QStringLiteral("timeout"), QStringLiteral("280")} +
                                                command);
    }

    static void stop(QProcess &process) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();  // timeout passes it on to the device
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase() {
        // Its messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        if (!ownNamespaceError.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no network namespace of its own: ") + ownNamespaceError));
        for (const char *program : {"ip", "gmediarender", "minidlnad", "timeout"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty() &&
                QStandardPaths::findExecutable(QString::fromLatin1(program), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                    .isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps)").arg(QLatin1String(program))));
        }
        // Only loopback may exist here: this is the namespace made in main().
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
            QVERIFY2(interface.name() == QLatin1String("lo"), qPrintable(interface.name()));

        _deviceNamespace = QStringLiteral("moravine-dlna-%1").arg(QCoreApplication::applicationPid());
        const auto [added, why] = run(QStringLiteral("ip"), {"netns", "add", _deviceNamespace});
        if (!added) QSKIP(qPrintable(QStringLiteral("network namespaces cannot be made here: ") + why));
        const QString ns = _deviceNamespace;
        const QList<QStringList> setup{
            {"link", "set", "lo", "up"},
            {"link", "add", "mvt0", "type", "veth", "peer", "name", "mvr0", "netns", ns},
            {"addr", "add", kTestAddress + "/24", "dev", "mvt0"},
            {"link", "set", "mvt0", "multicast", "on", "up"},
            {"-n", ns, "link", "set", "lo", "up"},
            {"-n", ns, "addr", "add", kDeviceAddress + "/24", "dev", "mvr0"},
            {"-n", ns, "link", "set", "mvr0", "multicast", "on", "up"},
        };
        for (const QStringList &arguments : setup) {
            const auto [ok, error] = run(QStringLiteral("ip"), arguments);
            QVERIFY2(ok, qPrintable(arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + error));
        }

        // The stream the renderer fetches, from this test's own server.
        _wav = test::squareToneWav(60);
        _media.setHandler([this](const RawHttpRequest &request) {
            if (!request.path.startsWith("/media/tone.wav")) return RawHttpResponder::answer(404);
            const QByteArray body = request.method == "HEAD" ? QByteArray() : _wav;
            QByteArray answer = RawHttpResponder::answer(200, body, {{"Content-Type", "audio/wav"}}, false);
            answer.replace("Connection: close\r\n",
                           "Content-Length: " + QByteArray::number(_wav.size()) + "\r\nConnection: close\r\n");
            return answer;
        });
        QVERIFY(_media.listen(QHostAddress(kTestAddress)));

        QVERIFY(_dir.isValid());
        QDir(_dir.path()).mkpath(QStringLiteral("media"));
        QDir(_dir.path()).mkpath(QStringLiteral("db"));
        QFile config(_dir.filePath(QStringLiteral("minidlna.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("media_dir=A," + _dir.filePath(QStringLiteral("media")).toUtf8() + "\n" +
                     "db_dir=" + _dir.filePath(QStringLiteral("db")).toUtf8() + "\n" +
                     "log_dir=" + _dir.path().toUtf8() + "\n" +
                     "port=8201\nfriendly_name=Moravine test media server\ninotify=no\n");
        config.close();

        startInDeviceNamespace(_renderer, {QStringLiteral("gmediarender"), QStringLiteral("-I"), QStringLiteral("mvr0"),
                                           QStringLiteral("-u"), kRendererUuid, QStringLiteral("-f"),
                                           QStringLiteral("Moravine test renderer"),
                                           QStringLiteral("--gstout-audiosink"), QStringLiteral("fakesink sync=true"),
                                           QStringLiteral("--logfile"), QStringLiteral("stdout")});
        startInDeviceNamespace(_mediaServer,
                               {QStringLiteral("minidlnad"), QStringLiteral("-d"), QStringLiteral("-f"),
                                config.fileName(), QStringLiteral("-i"), QStringLiteral("mvr0"), QStringLiteral("-P"),
                                _dir.filePath(QStringLiteral("minidlna.pid"))});
        QVERIFY(_renderer.waitForStarted(5000));
        QVERIFY(_mediaServer.waitForStarted(5000));
        QByteArray rendererLog;
        QVERIFY2(eventually(
                     [&] {
                         rendererLog += _renderer.readAll();
                         return rendererLog.contains("Ready for rendering");
                     },
                     20000),
                 rendererLog.constData());
        QByteArray serverLog;
        QVERIFY2(eventually(
                     [&] {
                         serverLog += _mediaServer.readAll();
                         return serverLog.contains("HTTP listening");
                     },
                     20000),
                 serverLog.constData());
    }

    void cleanupTestCase() {
        stop(_renderer);
        stop(_mediaServer);
        if (!_deviceNamespace.isEmpty()) run(QStringLiteral("ip"), {"netns", "del", _deviceNamespace});
    }

    void discoveryFindsTheRendererOnceAndNotTheMediaServer() {
        const DlnaClient client(options());
        const QList<DlnaDevice> devices = test::awaitTask(client.discover(), std::chrono::seconds(60));
        QCOMPARE(devices.size(), 1);
        const DlnaDevice &device = devices.first();
        QCOMPARE(device.udn, QStringLiteral("uuid:") + kRendererUuid);
        QCOMPARE(device.friendlyName, QStringLiteral("Moravine test renderer"));
        QCOMPARE(device.host, kDeviceAddress);
        QVERIFY(device.avTransportControlUrl.startsWith(QStringLiteral("http://") + kDeviceAddress + QLatin1Char(':')));
        QVERIFY(device.renderingControlUrl.has_value());
        QCOMPARE(CastDevice::fromDlna(device).compositeId(), QStringLiteral("dlna:uuid:") + kRendererUuid);

        // The media server saw the search and answered it: it is left out
        // because it is no renderer, not because it was never asked.
        const QByteArray serverLog = _mediaServer.readAll();
        QVERIFY2(serverLog.contains("M-SEARCH from " + kTestAddress.toUtf8()), serverLog.constData());
        const std::optional<DlnaDevice> mediaServer = test::awaitTask(
            client.fetchDeviceDescription(QStringLiteral("http://%1:8201/rootDesc.xml").arg(kDeviceAddress)));
        QVERIFY(!mediaServer);
        _found = device;
    }

    void playPauseResumeVolumeStop() {
        if (!_found) QSKIP("discovery found no renderer");
        const DlnaDevice device = *_found;
        const DlnaClient client(options());
        const QString url = QStringLiteral("http://%1:%2/media/tone.wav?track=1&token=abc").arg(kTestAddress).arg(_media.port());

        test::awaitTask(client.play(device, url, QStringLiteral("Tone & friends"), QStringLiteral("Moravine"),
                                    QStringLiteral("Tests"), 60));
        DlnaPlaybackStatus status;
        QVERIFY2(eventually(
                     [&] {
                         status = test::awaitTask(client.getStatus(device));
                         return status.isPlaying() && secondsOf(status.relTime) >= 1;
                     },
                     20000),
                 qPrintable(status.transportState + QLatin1Char(' ') + status.relTime.value_or(QString())));
        // The renderer fetched the stream itself, with the query intact.
        bool fetched = false;
        for (const RawHttpRequest &request : std::as_const(_media.requests))
            if (request.method == "GET" && request.path == "/media/tone.wav?track=1&token=abc" &&
                request.peer == QHostAddress(kDeviceAddress))
                fetched = true;
        QVERIFY(fetched);
        QCOMPARE(secondsOf(status.trackDuration), 60.0);

        // The position moves on while playing.
        const double before = secondsOf(status.relTime);
        QTest::qWait(1500);
        status = test::awaitTask(client.getStatus(device));
        QVERIFY2(secondsOf(status.relTime) > before, qPrintable(status.relTime.value_or(QString())));

        test::awaitTask(client.pause(device));
        QVERIFY(eventually([&] { return test::awaitTask(client.getStatus(device)).isPaused(); }, 10000));
        const double pausedAt = secondsOf(test::awaitTask(client.getStatus(device)).relTime);
        QTest::qWait(1200);
        QCOMPARE(secondsOf(test::awaitTask(client.getStatus(device)).relTime), pausedAt);

        test::awaitTask(client.resume(device));
        QVERIFY(eventually([&] { return test::awaitTask(client.getStatus(device)).isPlaying(); }, 10000));

        test::awaitTask(client.setVolume(device, 30));
        QCOMPARE(test::awaitTask(client.getStatus(device)).volume.value_or(-1), 30);
        test::awaitTask(client.setVolume(device, 150));
        QCOMPARE(test::awaitTask(client.getStatus(device)).volume.value_or(-1), 100);

        test::awaitTask(client.stop(device));
        QVERIFY(eventually(
            [&] { return test::awaitTask(client.getStatus(device)).transportState == QLatin1String("STOPPED"); },
            10000));
    }

    void aRefusedStreamIsTheRenderersError() {
        if (!_found) QSKIP("discovery found no renderer");
        // Pausing a stopped renderer is refused with a SOAP fault, sent with
        // status 500 as the UPnP architecture has it: the HTTP client's error.
        const DlnaClient client(options());
        test::awaitTask(client.stop(*_found));
        try {
            test::awaitTask(client.pause(*_found));
            QFAIL("a stopped renderer accepted a pause");
        } catch (const DlnaException &e) {
            // A renderer that refuses below 500 says so in its own words.
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("设备拒绝了这条指令（urn:schemas-upnp-org:service:AVTransport:1#Pause）")),
                     qPrintable(e.message()));
        } catch (const HttpFailure &e) {
            QVERIFY(e.response());
            QVERIFY2(e.response()->statusCode >= 500, qPrintable(e.toString()));
        }
    }
};

int main(int argc, char *argv[]) {
    // Before anything else starts a thread: from here on this process and
    // everything it starts see only a network of their own.
    if (unshare(CLONE_NEWNET) != 0) ownNamespaceError = QString::fromLocal8Bit(std::strerror(errno));
    ::moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("MoravineTest"));
    DlnaRendererTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_dlna_renderer.moc"

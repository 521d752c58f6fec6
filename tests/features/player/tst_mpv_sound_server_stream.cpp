// What the desktop's sound server learns about a playing stream. The test
// starts its own PulseAudio server (a null sink, a socket in a private
// runtime folder), plays a token-bearing stream URL of the fake server
// through the libmpv backend into it, and reads the stream's properties
// back with `pactl`, as any program of the desktop session can: the stream
// is named after the track's title and the client after the application;
// neither the address nor its token appear anywhere. The music-video
// player's own engine plays under the application's name.

#include "core/media/media_engine.h"
#include "features/music_videos/data/mpv_video_player.h"
#include "features/player/data/mpv_audio_player_backend.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::FakeStreamBackend;

namespace {

// Both playback tests put this in the stream URL and later search the server's listing for it, so
// it must not occur in a title or in the application name.
const QString kToken = QStringLiteral("S0und-5erver-T0ken");
// Milliseconds each polling check may take before it fails; a condition that holds earlier ends
// the wait at once.
constexpr int kLimit = 20000;

}  // namespace

// One sound server serves all the tests: initTestCase starts it and points this process at it,
// each test plays a stream and polls pactl until the expected name appears, and cleanupTestCase
// stops it.
class TestMpvSoundServerStream : public QObject {
    Q_OBJECT

    FakeMoravineServer _server;
    std::shared_ptr<FakeStreamBackend> _streams;
    // Holds the socket and stands in for the user's home and runtime directories. It is declared
    // before _sound so that it is destroyed after it, and the directory outlives the process using
    // it.
    QTemporaryDir _runtime;
    QProcess _sound;
    QString _pactl;
    // The bare path, as the daemon's module takes it; clients need the "unix:" prefix, which
    // clientEnvironment() adds. Empty until initTestCase sets it.
    QString _socket;

    // Starts from the system environment, then redirects the server address and the per-user
    // directories, so that neither the daemon nor pactl picks up the desktop's own server through
    // them. Valid only once _socket is set.
    QProcessEnvironment clientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + _socket);
        env.insert(QStringLiteral("HOME"), _runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        return env;
    }

    // `pactl` with the given arguments against the test's server; its
    // output, or none when it failed.
    std::optional<QString> pactl(const QStringList &arguments) const {
        QProcess process;
        process.setProcessEnvironment(clientEnvironment());
        process.start(_pactl, arguments);
        // waitForFinished() is false both for a timeout and for a program that never started. The
        // exit status comes before the exit code because the code means nothing after a crash.
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // A failed call gives empty text, which a polling check simply retries. Empty text would also
    // satisfy a "does not contain" check, so the tests run those only on a listing that has
    // already matched a name.
    QString sinkInputs() const { return pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).value_or(QString()); }

private slots:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        _pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        // A skip here keeps the test functions from running; cleanupTestCase still runs and finds
        // _sound not started.
        if (daemon.isEmpty() || _pactl.isEmpty())
            QSKIP("pulseaudio and pactl are not installed (scripts/install-deps installs them)");
        QVERIFY(_runtime.isValid());
        QVERIFY(QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        _socket = _runtime.path() + QStringLiteral("/native");

        QProcessEnvironment env = clientEnvironment();
        // The daemon is the server itself, so it must not be given the client address of its own,
        // not yet existing socket. Dropping the bus address keeps it from being pointed at the
        // desktop's session bus.
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        _sound.setProcessEnvironment(env);
        // Puts the daemon's error output into what readAll() returns, which is the failure message
        // if it exits early.
        _sound.setProcessChannelMode(QProcess::MergedChannels);
        // With -n the default script is not loaded, so only the two modules named here are, and no
        // real sound device. Staying in the foreground makes _sound the server process itself, and
        // the idle time of -1 keeps it alive between tests, when no client is connected.
        _sound.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                              QStringLiteral("--load=module-null-sink sink_name=moravine_test"),
                              QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + _socket});
        QVERIFY2(_sound.waitForStarted(10000), qPrintable(_sound.errorString()));
        // A started process does not yet accept connections, so pactl is polled until it gets an
        // answer. An exit of the daemon also ends the wait, sparing the full 20 seconds; the next
        // check tells the two cases apart.
        QTRY_VERIFY_WITH_TIMEOUT(pactl({QStringLiteral("info")}).has_value() ||
                                     _sound.state() == QProcess::NotRunning,
                                 kLimit);
        QVERIFY2(_sound.state() == QProcess::Running, _sound.readAll().constData());

        // libpulse in this process (inside libmpv) finds the server here.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + _socket).toUtf8());
        MediaEngine::ensureInitialized();
        QVERIFY(_server.listen());
        _streams = moravine::test::registerStreamRoutes(_server);
        // A sink input is listed only while its stream exists. The tone of 60 seconds outlasts the
        // two listing polls of about 20 seconds each that follow the start of playback.
        _streams->toneDurationMs = 60000;
    }

    // Asks the daemon to end, forces it after five seconds, and waits again so that a killed
    // process is reaped. If it has already ended, the last wait returns at once.
    void cleanupTestCase() {
        if (_sound.state() == QProcess::NotRunning) return;
        _sound.terminate();
        if (!_sound.waitForFinished(5000)) _sound.kill();
        _sound.waitForFinished(5000);
    }

    void streamIsNamedAfterTheTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("title") << QStringLiteral("Nocturne in E-flat") << QStringLiteral("Nocturne in E-flat");
        // A title that reads like the engine's own property template stays
        // text: expanded, it would give the address.
        QTest::newRow("template text") << QStringLiteral("${path} ${stream-open-filename}")
                                       << QStringLiteral("${path} ${stream-open-filename}");
        // A null title must fall back to the application's name, not to the address.
        QTest::newRow("no title") << QString() << MpvAudioPlayerBackend::applicationName();
    }

    void streamIsNamedAfterTheTitle() {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        // Fixes the audio output to PulseAudio; with a free choice the engine could pick another
        // one, and no sink input would appear.
        MpvAudioPlayerBackend backend(MpvAudioPlayerBackend::Options{{{"ao", "pulse"}}});
        QVERIFY(backend.isReady());
        QList<qint64> positions;
        connect(&backend, &AudioPlayerBackend::positionChanged,
                [&](std::chrono::milliseconds v) { positions << v.count(); });
        backend.setMediaTitle(title);
        const QUrl url = _server.url(
            QStringLiteral("/api/v1/tracks/sound-1/stream?access_token=%1").arg(kToken));
        awaitTask(backend.open(url, true));
        // A position past 300 ms shows that the stream is really playing, not merely opened. The
        // emptiness check must come first, as last() needs a non-empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last() > 300, kLimit);

        QString listed;
        // The listing is assigned inside the condition, so after the wait it holds the very text
        // that matched and the later checks need no new call.
        QTRY_VERIFY_WITH_TIMEOUT((listed = sinkInputs()).contains(QStringLiteral("media.name")), kLimit);
        // The name follows the title once the stream plays.
        QTRY_VERIFY_WITH_TIMEOUT(
            (listed = sinkInputs()).contains(QStringLiteral("media.name = \"%1\"").arg(shown)), kLimit);
        QVERIFY2(listed.contains(QStringLiteral("application.name = \"%1\"").arg(MpvAudioPlayerBackend::applicationName())),
                 qPrintable(listed));
        // The search covers the whole listing, so an address in any property fails the test, not
        // only one in media.name.
        for (const QString &secret : {kToken, QStringLiteral("access_token"), QStringLiteral("http:"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("sound-1")})
            QVERIFY2(!listed.contains(secret), qPrintable(listed));
        awaitTask(backend.dispose());
    }

    void videoStreamIsNamedAfterTheApplication() {
        MpvVideoPlayer player(MpvVideoCore::EngineOptions{{"ao", "pulse"}});
        QVERIFY2(player.isAvailable(), qPrintable(player.unavailableReason()));
        QList<qint64> positions;
        connect(&player, &MpvVideoPlayer::positionChanged, [&](qint64 ms) { positions << ms; });
        const QUrl url = _server.url(
            QStringLiteral("/api/v1/tracks/sound-2/stream?access_token=%1").arg(kToken));
        // A title is passed, yet the checks below expect the application's name as media.name.
        player.open(url, std::nullopt, QStringLiteral("Live at the Hall"));
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last() > 300, kLimit);

        QString listed;
        QTRY_VERIFY_WITH_TIMEOUT(
            (listed = sinkInputs())
                .contains(QStringLiteral("media.name = \"%1\"").arg(MpvAudioPlayerBackend::applicationName())),
            kLimit);
        QVERIFY2(listed.contains(QStringLiteral("application.name = \"%1\"").arg(MpvAudioPlayerBackend::applicationName())),
                 qPrintable(listed));
        for (const QString &secret : {kToken, QStringLiteral("access_token"), QStringLiteral("http:"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("sound-2")})
            QVERIFY2(!listed.contains(secret), qPrintable(listed));
        player.dispose();
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; QtTest
// finds the private slots through that meta-object.
MORAVINE_TEST_CORE_MAIN(TestMpvSoundServerStream)
#include "tst_mpv_sound_server_stream.moc"

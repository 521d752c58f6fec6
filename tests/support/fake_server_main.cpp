// The stand-alone fake Moravine server, for demo runs of the app and for
// end-to-end tests that start it as a process.
//
//   moravine-fake-server [--host ADDRESS] [--port N] [--demo] [--tracks N]
//
// With --demo it prints the demo account as a second line ("demo user: NAME
// password: PASSWORD").
//
// It listens on a loopback address only (127.0.0.1 unless --host names
// another loopback address, e.g. ::1), on a random free port below 32768
// unless --port gives one (the app forgets loopback addresses on higher
// ports at start-up, since those are usually tunnels: a demo server on a low
// port stays configured across restarts of the app), and prints its base URL
// ("http://127.0.0.1:PORT") as the first line on stdout. It runs until it is
// terminated.
//
// --demo serves the demo library. Each feature keeps its demo routes in a
// file of its own in tests/support (a function such as
// `void registerTrackDemoRoutes(FakeMoravineServer &)`) and adds that
// function to demoRouteSets below.

#include "support/demo_library.h"
#include "support/fake_auth_routes.h"
#include "support/fake_collection_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/fake_preference_routes.h"
#include "support/fake_stream_routes.h"
#include "support/fake_spectrogram_routes.h"
#include "support/fake_visualizer_routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <functional>
#include <vector>

using moravine::test::FakeMoravineServer;

namespace {

// Size of the generated music library (--tracks).
int demoTrackCount = 240;

// The route sets that make up the demo library, applied in this order.
const std::vector<std::function<void(FakeMoravineServer &)>> demoRouteSets = {
    moravine::test::registerAuthDemoRoutes,
    [](FakeMoravineServer &server) {
        auto library = moravine::test::registerDemoLibraryRoutes(server, demoTrackCount);
        moravine::test::registerStreamRoutes(server, library);
        moravine::test::registerVisualizerRoutes(server, library);
        moravine::test::registerSpectrogramRoutes(server);
        moravine::test::registerDiscoveryDemoRoutes(server, library);
    },
    moravine::test::registerPreferenceDemoRoutes,
    [](FakeMoravineServer &server) {
        auto lyrics = moravine::test::registerLyricRoutes(server, demoTrackCount);
        // The routes hold the backend themselves; it lives as long as the server.
        static std::shared_ptr<moravine::test::FakeRemoteLyricsBackend> remote;
        remote = moravine::test::registerRemoteLyricRoutes(server, lyrics);
    },
    moravine::test::registerPlaybackDemoRoutes,
    moravine::test::registerCollectionDemoRoutes,
};

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("moravine-fake-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake Moravine music server on the loopback interface."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Loopback address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default: a free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Serve the demo library."));
    const QCommandLineOption tracksOption(QStringLiteral("tracks"),
                                          QStringLiteral("Tracks in the demo library (default 240)."),
                                          QStringLiteral("count"), QStringLiteral("240"));
    parser.addOptions({hostOption, portOption, demoOption, tracksOption});
    parser.process(app);

    QTextStream err(stderr);
    const QString hostText = parser.value(hostOption).trimmed();
    const QHostAddress host = hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                                  ? QHostAddress(QHostAddress::LocalHost)
                                  : QHostAddress(hostText);
    if (host.isNull()) {
        err << "moravine-fake-server: not an IP address: " << hostText << Qt::endl;
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "moravine-fake-server: not a port number: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    bool tracksOk = false;
    demoTrackCount = parser.value(tracksOption).toInt(&tracksOk);
    if (!tracksOk || demoTrackCount < 0) {
        err << "moravine-fake-server: not a track count: " << parser.value(tracksOption) << Qt::endl;
        return 2;
    }

    FakeMoravineServer server;
    if (parser.isSet(demoOption))
        for (const auto &registerRoutes : demoRouteSets) registerRoutes(server);
    bool listening = false;
    if (port == 0) {
        for (int attempt = 0; attempt < 200 && !listening; ++attempt)
            listening = server.listen(host, quint16(20000 + QRandomGenerator::global()->bounded(12000)));
    }
    if (!listening) listening = server.listen(host, quint16(port));
    if (!listening) {
        err << "moravine-fake-server: " << server.errorString() << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << server.baseUrl().toString() << Qt::endl;
    if (parser.isSet(demoOption))
        out << "demo user: " << moravine::test::kDemoUsername << " password: " << moravine::test::kDemoPassword
            << Qt::endl;
    return app.exec();
}

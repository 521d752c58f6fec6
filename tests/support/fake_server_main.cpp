// The stand-alone fake Moravine server, for demo runs of the app and for
// end-to-end tests that start it as a process.
//
//   moravine-fake-server [--host ADDRESS] [--port N] [--demo] [--tracks N] [--state FILE]
//
// With --demo it prints the demo account as a second line ("demo user: NAME
// password: PASSWORD").
//
// It listens on a loopback address only (127.0.0.1 unless --host names
// another loopback address, e.g. ::1), and prints its base URL
// ("http://127.0.0.1:PORT") as the first line on stdout. It runs until it is
// terminated.
//
// The port is 24880 unless --port gives another; --port 0 takes any free
// port. The address stays the same across runs, so an app that stored it
// (and its session) finds the server again; the port is below 32768 because
// the app forgets loopback addresses on higher ports at start-up (those are
// usually tunnels). When the port is taken, the next free one of the
// following 100 is used and a line on stderr says so.
//
// --state FILE keeps what a listener changes (sessions, favourites,
// playlists, hidden tracks, metadata edits, audiobook titles) in FILE across runs (see fake_demo_state.h).
//
// --demo serves the demo library and every feature's demo data (see
// demo_server.h).

#include "support/demo_server.h"
#include "support/fake_demo_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <memory>

using moravine::test::FakeMoravineServer;

namespace {

constexpr quint16 kDefaultPort = 24880;
constexpr int kPortsTried = 100;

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
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 24880; 0: any free one)."),
                                        QStringLiteral("port"), QString::number(kDefaultPort));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Serve the demo library."));
    const QCommandLineOption tracksOption(QStringLiteral("tracks"),
                                          QStringLiteral("Tracks in the demo library (default 240)."),
                                          QStringLiteral("count"), QStringLiteral("240"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("File that keeps the demo's sessions, favourites and playlists "
                                                        "across runs."),
                                         QStringLiteral("file"));
    parser.addOptions({hostOption, portOption, demoOption, tracksOption, stateOption});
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
    const int demoTrackCount = parser.value(tracksOption).toInt(&tracksOk);
    if (!tracksOk || demoTrackCount < 0) {
        err << "moravine-fake-server: not a track count: " << parser.value(tracksOption) << Qt::endl;
        return 2;
    }

    FakeMoravineServer server;
    moravine::test::DemoServer demo;
    if (parser.isSet(demoOption)) demo = moravine::test::registerDemoServer(server, demoTrackCount);

    std::unique_ptr<moravine::test::DemoServerState> state;
    if (parser.isSet(stateOption)) {
        state = std::make_unique<moravine::test::DemoServerState>(parser.value(stateOption), demo);
        QString error;
        if (!state->load(&error))
            err << "moravine-fake-server: starting afresh, the state in " << state->path()
                << " could not be read: " << error << Qt::endl;
    }

    bool listening = false;
    if (port == 0) {
        for (int attempt = 0; attempt < 200 && !listening; ++attempt)
            listening = server.listen(host, quint16(20000 + QRandomGenerator::global()->bounded(12000)));
        if (!listening) listening = server.listen(host, 0);
    } else {
        for (uint candidate = port; candidate < port + kPortsTried && candidate <= 65535 && !listening; ++candidate)
            listening = server.listen(host, quint16(candidate));
        if (listening && server.port() != port)
            err << "moravine-fake-server: port " << port << " is in use; listening on port " << server.port()
                << " instead" << Qt::endl;
    }
    if (!listening) {
        err << "moravine-fake-server: " << server.errorString() << Qt::endl;
        return 1;
    }

    // A demo runs for hours: keep no record of the requests, and write the
    // state down soon after it changes.
    QTimer housekeeping;
    housekeeping.setInterval(500);
    QString lastSaveError;
    QObject::connect(&housekeeping, &QTimer::timeout, &server, [&server, &state, &err, &lastSaveError] {
        server.clearRequests();
        QString error;
        if (!state || state->saveIfChanged(&error)) {
            lastSaveError.clear();
        } else if (error != lastSaveError) {
            lastSaveError = error;
            err << "moravine-fake-server: could not write " << state->path() << ": " << error << Qt::endl;
        }
    });
    housekeeping.start();
    QTextStream out(stdout);
    out << server.baseUrl().toString() << Qt::endl;
    if (parser.isSet(demoOption))
        out << "demo user: " << moravine::test::kDemoUsername << " password: " << moravine::test::kDemoPassword
            << Qt::endl;
    return app.exec();
}

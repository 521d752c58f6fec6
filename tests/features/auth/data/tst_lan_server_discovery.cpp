// LAN server discovery. Every datagram and request of these tests stays on
// loopback: the SSDP "group" and the probe's "broadcast" address are
// 127.0.0.1 with responders listening there, and the subnet scan runs over
// a made-up interface list in 127.0.0.0/24 whose HTTP ports point at fake
// servers on 127.0.0.1. One test uses the built-in multicast and broadcast
// addresses, but only inside network namespaces it makes for itself.

#include "features/auth/data/lan_server_discovery.h"
#include "core/providers/provider_container.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"
#include "support/udp_responder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>

#include <cstdio>
#include <functional>
#include <utility>

using namespace moravine;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

using moravine::test::UdpResponder;

// A loopback port nobody listens on.
quint16 closedTcpPort() {
    // Port 0 lets the system pick a free port. The number has to be read while the server lives;
    // the server closes on return, so a connection to the port is then refused.
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return server.serverPort();
}

// The UDP counterpart: the socket is gone once the number is returned, so a datagram sent there
// finds no reader and brings no answer.
quint16 closedUdpPort() {
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

// Options that keep a run on loopback with short listening times and no
// interfaces: the searches reach only the responders named later.
LanServerDiscoveryOptions loopbackOptions() {
    // A test starts from these options and points only the ports it needs at its own responders
    // and fake servers. Whatever it leaves alone leads to a closed port or to an empty list.
    LanServerDiscoveryOptions options;
    options.ssdpGroup = QStringLiteral("127.0.0.1");
    options.ssdpPort = closedUdpPort();
    options.limitedBroadcastAddress = QStringLiteral("127.0.0.1");
    // The built-in list holds eight addresses outside loopback, so it has to be emptied here.
    options.fixedBroadcastAddresses = {};
    options.probePorts = {closedUdpPort()};
    options.httpPorts = {closedTcpPort()};
    // Without local addresses there is neither a directed broadcast to send to nor a /24 to scan.
    // Tests that want the scan replace this function.
    options.localIpv4Addresses = [] { return QStringList(); };
    options.ssdpSendPause = std::chrono::milliseconds(20);
    options.ssdpListenTime = std::chrono::milliseconds(300);
    options.probeListenTime = std::chrono::milliseconds(300);
    options.dropLoopbackReplies = false;
    return options;
}

// The two texts go into one arg() call, which fills both places in a single pass. A percent sign
// inside the location is therefore not taken for a placeholder.
QByteArray ssdpAnswer(const QString &location, const QString &server) {
    return QStringLiteral("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: urn:moravine:service:music:1\r\n"
                          "LOCATION: %1\r\nSERVER: %2\r\n\r\n")
        .arg(location, server)
        .toUtf8();
}

QByteArray probeAnswer(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Keeps the order of the list, so comparing the result checks the order of the servers as well as
// their addresses.
QStringList urlsOf(const QList<DiscoveredServer> &servers) {
    QStringList urls;
    for (const DiscoveredServer &server : servers) urls << server.url;
    return urls;
}

QString base(const FakeMoravineServer &server) { return server.baseUrl().toString(); }

// ---- the run in network namespaces ------------------------------------------------

constexpr char kNamespaceRoleVariable[] = "MORAVINE_DISCOVERY_NETNS_ROLE";
// Has to match the name of the test slot below exactly: it is handed to the child process as its
// argument, and QtTest looks up the function to run by that name.
constexpr char kNamespaceTest[] = "realMulticastAndBroadcastInNetworkNamespaces";

// Runs `ip` with the arguments; answers whether it succeeded and its error text.
std::pair<bool, QString> runIp(const QStringList &arguments) {
    // The first value is false when `ip` cannot be started, runs longer than ten seconds, crashes
    // or exits with another code than 0. The error text can be empty in the first two cases.
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    const bool finished = ip.waitForFinished(10000);
    const bool ok = finished && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    return {ok, QString::fromLocal8Bit(ip.readAllStandardError()).trimmed()};
}

// Deletes the namespaces (and with them the veth pair) however the test ends.
struct NamespaceCleanup {
    // Holds only names of namespaces that were really made; the test appends each one after its
    // `ip netns add` succeeded. The object has to be declared before the child processes, since
    // locals are destroyed in reverse order and the processes should end before their namespaces
    // go.
    QStringList names;
    ~NamespaceCleanup() {
        for (const QString &name : std::as_const(names)) runIp({QStringLiteral("netns"), QStringLiteral("del"), name});
    }
};

// Reads the process's output until a line equal to `line` arrives (true) or
// the process ends or falls silent (false).
bool waitForLine(QProcess &process, const QByteArray &line) {
    // A sanitizer build of this program can take long to start on a loaded
    // machine.
    while (process.waitForReadyRead(60000)) {
        // One wake-up can bring several lines or only part of one. The loop takes whole lines and
        // leaves an unfinished one buffered for the next round. Lines before the wanted one, such
        // as QtTest's own header, are read and discarded.
        while (process.canReadLine())
            if (process.readLine().trimmed() == line) return true;
    }
    // The limit applies to each silence, not to the whole wait, so a process that keeps printing
    // other lines is waited for as long as it does.
    return false;
}

// Starts this same test program inside the namespace, limited to the one slot. The role travels in
// the environment, added to a copy of the current one so that search paths and Qt settings stay as
// they are; `ip netns exec` passes it on to the program.
void startInNamespace(QProcess &process, const QString &name, const QByteArray &role) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kNamespaceRoleVariable), QString::fromLatin1(role));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), name,
                                         QCoreApplication::applicationFilePath(), QString::fromLatin1(kNamespaceTest)});
}

// Inside a namespace of this test only the loopback and the veth end exist;
// anywhere else nothing may be sent.
bool insideTestNamespace(const QString &vethName) {
    // Any further interface gives the answer false. Setting the role variable by hand on a machine
    // with a real network card therefore ends the run before a datagram leaves.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.name() != QLatin1String("lo") && interface.name() != vethName) return false;
    }
    return true;
}

// Answers every HTTP request with 200 {"status":"ok"}.
class HealthyHttpServer {
public:
    // The lambda keeps a pointer to this object, so the object must not be moved or copied while
    // it listens. The handler is connected before listen(), so no early connection is missed.
    bool listen(quint16 port) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // A request may arrive in pieces. The bytes so far are kept in a property of
                    // the socket, so each connection has its own buffer and it disappears together
                    // with the socket.
                    socket->setProperty("request", socket->property("request").toByteArray() + socket->readAll());
                    // The blank line ends the request's headers. Answering earlier could close the
                    // connection while the client is still sending.
                    if (!socket->property("request").toByteArray().contains("\r\n\r\n")) return;
                    const QByteArray body = "{\"status\":\"ok\"}";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the bytes written above have gone out, so the answer is
                    // not cut short.
                    socket->disconnectFromHost();
                });
                // The sockets are children of the server and would otherwise pile up until it is
                // destroyed. deleteLater is needed because the signal comes from the socket
                // itself.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Listens on all IPv4 addresses, since the client connects to the veth address and not to
        // loopback.
        return _server.listen(QHostAddress(QHostAddress::AnyIPv4), port);
    }

private:
    QTcpServer _server;
};

}  // namespace

class LanServerDiscoveryTest : public QObject {
    Q_OBJECT

    // The server side: an SSDP listener in the real group, a probe listener
    // on the first probe port and health endpoints on both HTTP ports.
    void runNamespaceServer() {
        // A failed check returns from this helper only. That is enough, because the slot returns
        // straight after calling it.
        QVERIFY2(insideTestNamespace(QStringLiteral("vs")), "not inside the test's namespace");
        QUdpSocket ssdp;
        QVERIFY(ssdp.bind(QHostAddress(QHostAddress::AnyIPv4), 1900,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        QVERIFY(ssdp.joinMulticastGroup(QHostAddress(QStringLiteral("239.255.255.250"))));
        QObject::connect(&ssdp, &QUdpSocket::readyRead, &ssdp, [&ssdp] {
            while (ssdp.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = ssdp.receiveDatagram();
                // Answers only searches that name the product's target; other traffic in the group
                // is ignored.
                if (!datagram.data().startsWith("M-SEARCH") || !datagram.data().contains(kMoravineSsdpSearchTarget))
                    continue;
                ssdp.writeDatagram(ssdpAnswer(QStringLiteral("http://nas.local:8080/"), QStringLiteral("Moravine SSDP")),
                                   datagram.senderAddress(), datagram.senderPort());
            }
        });
        QUdpSocket probe;
        // 19001 is the first of the built-in probe ports, and listening on one of them is enough.
        // Binding to any IPv4 address lets the socket receive broadcasts too.
        QVERIFY(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 19001));
        QObject::connect(&probe, &QUdpSocket::readyRead, &probe, [&probe] {
            while (probe.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = probe.receiveDatagram();
                if (datagram.data() != kMoravineDiscoveryProbePayload) continue;
                probe.writeDatagram(probeAnswer({{"service", "moravine"}, {"port", 22889}, {"name", "Moravine probe"}}),
                                    datagram.senderAddress(), datagram.senderPort());
            }
        });
        HealthyHttpServer first;
        HealthyHttpServer second;
        // Both announced ports need a healthy endpoint, because candidates that fail the health
        // check are dropped from the result.
        QVERIFY(first.listen(8080) && second.listen(22889));
        // Printed only when every socket is bound. The parent waits for this line before it starts
        // the client, so no search is sent to a port that is not open yet.
        std::fputs("READY\n", stdout);
        // Standard output is a pipe here and therefore buffered; without the flush the line could
        // stay in this process while the parent waits for it.
        std::fflush(stdout);
        // qWait keeps the event loop running, which is what lets the handlers above answer. The
        // limit also ends the process if its parent has died.
        QTest::qWait(45000);  // ended earlier by the test that started it
    }

    // The discovering side, with every built-in address and limit.
    void runNamespaceClient() {
        QVERIFY2(insideTestNamespace(QStringLiteral("vc")), "not inside the test's namespace: nothing sent");
        // Uses default options, so the loopback filter stays on as well; the replies pass it
        // because they come from 10.77.0.2.
        const QList<DiscoveredServer> servers = test::awaitTask(LanServerDiscovery().discover());
        // The order is by text and not by port number: the addresses first differ at "2" against
        // "8", which puts 22889 before 8080.
        QCOMPARE(urlsOf(servers), (QStringList{"http://10.77.0.2:22889", "http://10.77.0.2:8080"}));
        QCOMPARE(servers.at(0).name, std::optional<QString>(QStringLiteral("Moravine probe")));
        QCOMPARE(servers.at(1).name, std::optional<QString>(QStringLiteral("Moravine SSDP")));
    }

private slots:
    void parsesSsdpHeaders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("status line skipped, names lower-cased, values trimmed")
            << QStringLiteral("HTTP/1.1 200 OK\r\nST:  urn:x \r\nLocation: http://h:1/\r\n\r\n")
            << QVariantMap{{"st", "urn:x"}, {"location", "http://h:1/"}};
        QTest::newRow("LF and CR line ends")
            << QStringLiteral("NOTIFY * HTTP/1.1\nNT: a\rUSN: b\r\n")
            << QVariantMap{{"nt", "a"}, {"usn", "b"}};
        // Names are compared after lower-casing, so "ST" and "st" are one header and the second
        // value replaces the first. The line without a name and the one holding only blanks leave
        // no entry.
        QTest::newRow("later line wins, empty name or value skipped")
            << QStringLiteral("ST: first\r\n: nameless\r\nX-Empty:   \r\nst: second\r\n")
            << QVariantMap{{"st", "second"}};
        // Only the first colon separates name and value, otherwise the port would be lost. The
        // text also has no line end, so the last line must count without one.
        QTest::newRow("value keeps later colons") << QStringLiteral("HOST: 239.255.255.250:1900")
                                                  << QVariantMap{{"host", "239.255.255.250:1900"}};
    }
    void parsesSsdpHeaders() {
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        // The expected column is a QVariantMap, so the parsed headers are copied into the same
        // type to make the two comparable.
        QVariantMap actual;
        const QMap<QString, QString> headers = parseSsdpHeaders(text);
        for (auto it = headers.begin(); it != headers.end(); ++it) actual.insert(it.key(), it.value());
        QCOMPARE(actual, expected);
    }

    // One table for both reply forms: a good reply gives url and name, a bad
    // one the format error's text.
    void readsReplies_data() {
        // Each row has either url and name or error. The acceptLoopback column is the flag that
        // decides whether a reply from a loopback sender may count.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("acceptLoopback");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");  // "<none>" for no name
        QTest::addColumn<QString>("error");

        // Shared by three rows. The target is in capitals, so it has to match regardless of case,
        // and the two ports differ (1777 in the location, 8080 in the header) to show which one is
        // taken.
        const QString ssdpAnswerText = QStringLiteral(
            "HTTP/1.1 200 OK\r\nST: URN:MORAVINE:SERVICE:MUSIC:1\r\nLOCATION: http://nas.local:1777/\r\n"
            "X-MORAVINE-PORT: 8080\r\nSERVER:  Living room \r\n\r\n");
        QTest::newRow("ssdp: location's port wins, host is the sender's")
            << "ssdp" << ssdpAnswerText << "10.0.0.5" << false << "http://10.0.0.5:1777" << "Living room" << "";
        QTest::newRow("ssdp: notification with the port header only")
            << "ssdp"
            << QStringLiteral("NOTIFY * HTTP/1.1\r\nNT: urn:moravine:service:music:1\r\nNTS: ssdp:alive\r\n"
                              "X-Moravine-Port: 22889\r\n\r\n")
            << "192.168.1.9" << false << "http://192.168.1.9:22889" << "<none>" << "";
        // Only the host is exchanged; https, port 9443 and /app stay, while the trailing slash
        // goes. A blank SERVER header counts as no name.
        QTest::newRow("ssdp: https location keeps scheme and path")
            << "ssdp"
            << QStringLiteral("ST: urn:moravine:service:music:1\r\nLOCATION: https://nas.local:9443/app/\r\n"
                              "SERVER: \r\n")
            << "192.168.1.21" << false << "https://192.168.1.21:9443/app" << "<none>" << "";
        // The ST line alone would have matched, so the row fails if NT is looked at second or not
        // at all.
        QTest::newRow("ssdp: NT of another service wins over ST")
            << "ssdp"
            << QStringLiteral("NT: upnp:rootdevice\r\nST: urn:moravine:service:music:1\r\nLOCATION: http://h:1/\r\n")
            << "10.0.0.5" << false << "" << "" << "Unrelated SSDP service.";
        QTest::newRow("ssdp: a renderer's answer")
            << "ssdp"
            << QStringLiteral("HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                              "LOCATION: http://10.0.0.8:49152/desc.xml\r\n")
            << "10.0.0.8" << false << "" << "" << "Unrelated SSDP service.";
        // The search carries the right target, so the service check lets it through. It is refused
        // only because it has neither a location nor a port header.
        QTest::newRow("ssdp: our own search coming back")
            << "ssdp"
            << QStringLiteral("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                              "MX: 2\r\nST: urn:moravine:service:music:1\r\n\r\n")
            << "192.168.1.2" << false << "" << "" << "Missing server location.";
        // A location that is present but unusable does not fall back to the port header, although
        // 80 would be a valid port.
        QTest::newRow("ssdp: location that is no server URL")
            << "ssdp" << QStringLiteral("ST: urn:moravine:service:music:1\r\nLOCATION: ftp://nas/\r\nX-MORAVINE-PORT: 80\r\n")
            << "10.0.0.5" << false << "" << "" << "Missing server location.";
        // The same text as in the first row, so the sender alone causes the refusal. The error is
        // the one for a missing location.
        QTest::newRow("ssdp: loopback sender dropped") << "ssdp" << ssdpAnswerText << "127.0.0.1" << false << ""
                                                       << "" << "Missing server location.";
        QTest::newRow("ssdp: loopback sender accepted when asked")
            << "ssdp" << ssdpAnswerText << "127.0.0.1" << true << "http://127.0.0.1:1777" << "Living room" << "";

        QTest::newRow("probe: port only")
            << "probe" << QStringLiteral("{\"service\":\"moravine\",\"port\":8080}") << "192.168.1.20" << false
            << "http://192.168.1.20:8080" << "<none>" << "";
        // The port in the url wins over the port field, here 9443 over 1. Blanks around the url
        // and the name are removed before use.
        QTest::newRow("probe: url with port and path, name trimmed")
            << "probe"
            << QStringLiteral("{\"service\":\"moravine\",\"url\":\" https://nas.local:9443/app/ \",\"port\":1,\"name\":\" NAS \"}")
            << "192.168.1.21" << false << "https://192.168.1.21:9443/app" << "NAS" << "";
        // The port field may be a string with blanks around it. It only fills the gap left by the
        // url, whose path /music is kept.
        QTest::newRow("probe: url without port takes the port field as text")
            << "probe" << QStringLiteral("{\"service\":\"moravine\",\"url\":\"http://nas.local/music\",\"port\":\" 22889 \"}")
            << "192.168.1.22" << false << "http://192.168.1.22:22889/music" << "<none>" << "";
        // 70000 is above 65535, the highest port. It counts as no port, and without a url nothing
        // is left to build an address from.
        QTest::newRow("probe: port out of range and no url")
            << "probe" << QStringLiteral("{\"service\":\"moravine\",\"port\":70000}") << "192.168.1.20" << false << ""
            << "" << "Missing discovery URL.";
        // Leading digits are not enough: "80a" must not be read as 80.
        QTest::newRow("probe: port not a number")
            << "probe" << QStringLiteral("{\"service\":\"moravine\",\"port\":\"80a\"}") << "192.168.1.20" << false << ""
            << "" << "Missing discovery URL.";
        QTest::newRow("probe: other service")
            << "probe" << QStringLiteral("{\"service\":\"dlna\",\"port\":8080}") << "192.168.1.20" << false << "" << ""
            << "Unrelated discovery response.";
        // This is the probe's own message, which a broadcast can bring back to its sender. It is
        // not JSON and so cannot pass for a server.
        QTest::newRow("probe: not JSON") << "probe" << QStringLiteral("MORAVINE_DISCOVER/1") << "192.168.1.20" << false
                                         << "" << "" << "Unrelated discovery response.";
        // The object inside the list would be a good reply by itself, but the outermost value has
        // to be an object.
        QTest::newRow("probe: JSON list") << "probe" << QStringLiteral("[{\"service\":\"moravine\",\"port\":1}]")
                                          << "192.168.1.20" << false << "" << "" << "Unrelated discovery response.";
        QTest::newRow("probe: IPv6 loopback sender dropped")
            << "probe" << QStringLiteral("{\"service\":\"moravine\",\"port\":8080}") << "::1" << false << "" << ""
            << "Missing discovery URL.";
        QTest::newRow("probe: loopback 127.0.0.2 dropped")
            << "probe" << QStringLiteral("{\"service\":\"moravine\",\"port\":8080}") << "127.0.0.2" << false << "" << ""
            << "Missing discovery URL.";
    }
    void readsReplies() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, sender);
        QFETCH(bool, acceptLoopback);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(QString, error);

        const QHostAddress from(sender);
        // Both outcomes are checked on either path. A row that expects an error fails at the
        // QVERIFY2 if a server comes back, and a good row that throws fails in the handler, where
        // its empty error text does not match the message.
        try {
            const DiscoveredServer server = kind == QLatin1String("ssdp")
                                                ? DiscoveredServer::fromSsdpPacket(text, from, acceptLoopback)
                                                : DiscoveredServer::fromProbePacket(text, from, acceptLoopback);
            QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("expected error, got ") + server.url));
            QCOMPARE(server.url, url);
            QCOMPARE(server.name.value_or(QStringLiteral("<none>")), name);
        } catch (const DiscoveryFormatError &failure) {
            QCOMPARE(failure.message(), error);
        }
    }

    void computesBroadcastAddressesAndSubnetHosts() {
        LanServerDiscoveryOptions options;
        // Two addresses of one /24, one of another, an IPv6 address and a malformed one. The last
        // two must be passed over without an error.
        options.localIpv4Addresses = [] {
            return QStringList{"192.168.1.20", "192.168.1.30", "10.0.0.7", "fe80::1", "not.an.ip.address"};
        };
        options.fixedBroadcastAddresses = {"192.168.1.255", "bogus", "10.9.8.255"};
        const LanServerDiscovery discovery(options);
        QCOMPARE(discovery.broadcastAddresses(),
                 (QStringList{"255.255.255.255", "192.168.1.255", "10.0.0.255", "10.9.8.255"}));

        const QStringList hosts = discovery.subnetHosts();
        // Each /24 gives the hosts .1 to .254, without the network address .0 and the broadcast
        // address .255, so two subnets make 508.
        QCOMPARE(hosts.size(), 2 * 254);  // two interfaces in 192.168.1.0/24 scan it once
        QCOMPARE(hosts.first(), QStringLiteral("192.168.1.1"));
        // Index 253 is the last host of the first subnet and 254 the first of the second, so the
        // subnets are listed one after the other and not interleaved.
        QCOMPARE(hosts.at(253), QStringLiteral("192.168.1.254"));
        QCOMPARE(hosts.at(254), QStringLiteral("10.0.0.1"));
        QCOMPARE(hosts.last(), QStringLiteral("10.0.0.254"));
    }

    void providerGivesTheLoginPageDefaults() {
        ProviderScope scope;
        const auto discovery = ProviderContainer::instance().read(lanServerDiscoveryProvider);
        const LanServerDiscoveryOptions &options = discovery->options();
        // The namespace test binds 8080, 22889 and 19001 by number and runs with these defaults,
        // so a change here has to be made there too.
        QCOMPARE(options.httpPorts, (QList<quint16>{8080, 22889}));
        QCOMPARE(options.probePorts, (QList<quint16>{19001, 20001, 20100, 20105, 20110}));
        QCOMPARE(options.ssdpGroup, QStringLiteral("239.255.255.250"));
        QCOMPARE(options.ssdpPort, quint16(1900));
        QCOMPARE(options.limitedBroadcastAddress, QStringLiteral("255.255.255.255"));
        QCOMPARE(options.fixedBroadcastAddresses.size(), 8);
        QCOMPARE(options.ssdpListenTime, std::chrono::milliseconds(3300));
        QCOMPARE(options.probeListenTime, std::chrono::milliseconds(4000));
        QCOMPARE(options.subnetBatchSize, 32);
        QVERIFY(options.dropLoopbackReplies);
    }

    // Both searches answer over loopback: SSDP with a location, the probe
    // with a port, one server twice, one unhealthy, plus noise.
    void discoversOverSsdpAndProbe() {
        FakeMoravineServer alpha;
        FakeMoravineServer beta;
        FakeMoravineServer starting;
        QVERIFY(alpha.listen() && beta.listen() && starting.listen());
        // The health address is the server's path plus /healthz. One fake with two paths thus
        // stands for two servers that share host and port.
        alpha.route("GET", "/Zeta/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}));
        alpha.route("GET", "/alpha/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}));
        // Answers, but with a status other than "ok". Such a server is found by the probe and must
        // be missing from the result.
        starting.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "starting"}}));
        // Exists only to count requests; the check for zero near the end shows that no scan was
        // made.
        FakeMoravineServer subnetTarget;
        QVERIFY(subnetTarget.listen());

        // The responders hold references to the fakes and are declared after them, so they are
        // destroyed first.
        UdpResponder ssdp([&](const QByteArray &request) -> QList<QByteArray> {
            if (!request.startsWith("M-SEARCH")) return {};
            return {ssdpAnswer(QStringLiteral("http://nas.local:%1/Zeta/").arg(alpha.port()), "Moravine Zeta"),
                    QByteArrayLiteral("HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://x:1/\r\n\r\n")};
        });
        UdpResponder probe([&](const QByteArray &request) -> QList<QByteArray> {
            // Anything but the exact probe message stays unanswered, so a changed payload would
            // lose these servers and fail the test.
            if (request != kMoravineDiscoveryProbePayload) return {};
            // No health route is set for beta, yet it is expected in the result: the fake's own
            // answer to /healthz has to count as healthy.
            return {probeAnswer({{"service", "moravine"}, {"port", beta.port()}, {"name", "Beta"}}),
                    probeAnswer({{"service", "moravine"},
                                 {"url", QStringLiteral("http://nas.local:%1/alpha").arg(alpha.port())}}),
                    // The same server as the SSDP answer, found a second time.
                    probeAnswer({{"service", "moravine"},
                                 {"url", QStringLiteral("http://other.local:%1/Zeta").arg(alpha.port())},
                                 {"name", "Moravine Zeta"}}),
                    probeAnswer({{"service", "moravine"}, {"port", starting.port()}}),
                    QByteArrayLiteral("\xff\xfe not json"), probeAnswer({{"service", "other"}, {"port", 1}})};
        });

        LanServerDiscoveryOptions options = loopbackOptions();
        options.ssdpPort = ssdp.port();
        // The closed port stands first to show that a port without a listener does not keep the
        // probe from reaching the next one.
        options.probePorts = {closedUdpPort(), probe.port()};
        // Were the subnet scan to run, it would find this server.
        options.localIpv4Addresses = [] { return QStringList{"127.0.0.1"}; };
        // Together with the address above this makes the scan's target reachable, which gives the
        // zero requests checked below their meaning.
        options.httpPorts = {subnetTarget.port()};

        const QList<DiscoveredServer> servers = test::awaitTask(LanServerDiscovery(options).discover());

        // Sorted by code unit: "/Zeta" before "/alpha", port order as text.
        QStringList expected{base(alpha) + "/Zeta", base(alpha) + "/alpha", base(beta)};
        // The fakes' ports differ from run to run, so whether alpha or beta comes first is only
        // known now. The expectation is sorted by the same rule as the result.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(urlsOf(servers), expected);
        // Checks the rule itself: "Z" is 0x5A and "a" is 0x61, so capitals come first. A sort that
        // ignored case would put /alpha in front.
        QVERIFY(expected.indexOf(base(alpha) + "/Zeta") < expected.indexOf(base(alpha) + "/alpha"));
        for (const DiscoveredServer &server : servers) {
            if (server.url == base(beta)) QCOMPARE(server.name, std::optional<QString>(QStringLiteral("Beta")));
            // Neither the reply nor the health check supplies a name here, so it stays empty
            // instead of getting a default.
            if (server.url == base(alpha) + "/alpha") QCOMPARE(server.name, std::nullopt);
            if (server.url == base(alpha) + "/Zeta")
                QCOMPARE(server.name, std::optional<QString>(QStringLiteral("Moravine Zeta")));
        }
        // Exactly one request shows that the server was found and looked at, and not merely
        // overlooked.
        QCOMPARE(starting.requestCount("/healthz"), 1);  // re-checked and dropped
        QCOMPARE(subnetTarget.requestCount(), 0);       // replies arrived: no scan

        // Two searches, CRLF lines, the target and the group in the message.
        QCOMPARE(ssdp.received.size(), 2);
        const QByteArray search = QStringLiteral(
                                      "M-SEARCH * HTTP/1.1\r\nHOST: 127.0.0.1:%1\r\nMAN: \"ssdp:discover\"\r\n"
                                      "MX: 2\r\nST: urn:moravine:service:music:1\r\n\r\n")
                                      .arg(ssdp.port())
                                      .toUtf8();
        // HOST carries the configured group and port, not fixed text, so the expected message is
        // built with the responder's port.
        QCOMPARE(ssdp.received.first(), search);
        // One message only: unlike the SSDP search, the probe is not repeated.
        QCOMPARE(probe.received, QList<QByteArray>{QByteArray("MORAVINE_DISCOVER/1")});
    }

    void dropsLoopbackRepliesByDefault() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        UdpResponder ssdp([&](const QByteArray &) -> QList<QByteArray> {
            return {ssdpAnswer(QStringLiteral("http://nas.local:%1/").arg(server.port()), "Moravine")};
        });
        UdpResponder probe([&](const QByteArray &) -> QList<QByteArray> {
            return {probeAnswer({{"service", "moravine"}, {"port", server.port()}})};
        });
        // With no local addresses in these options the scan has no hosts, so a server in the
        // result could only come from one of the two replies.
        LanServerDiscoveryOptions options = loopbackOptions();
        options.dropLoopbackReplies = true;
        options.ssdpPort = ssdp.port();
        options.probePorts = {probe.port()};

        const QList<DiscoveredServer> servers = test::awaitTask(LanServerDiscovery(options).discover());
        QVERIFY(servers.isEmpty());
        QCOMPARE(probe.received.size(), 1);  // the reply came and was dropped
        // The replies are refused on reading, before the health check, so the healthy server is
        // never contacted.
        QCOMPARE(server.requestCount(), 0);
    }

    // Nothing answers the searches, so the made-up 127.0.0.0/24 is scanned.
    void scansTheSubnetWhenNothingAnswered_data() {
        QTest::addColumn<QString>("firstPort");  // refused | unhealthy | slow
        QTest::addColumn<bool>("found");
        // Refused and unhealthy are quick answers after which the next port of the host is tried.
        // A timeout ends the work on that host.
        QTest::newRow("refused first port, second port answers") << "refused" << true;
        QTest::newRow("unhealthy first port, second port answers") << "unhealthy" << true;
        QTest::newRow("first port times out: the host is given up") << "slow" << false;
    }
    void scansTheSubnetWhenNothingAnswered() {
        QFETCH(QString, firstPort);
        QFETCH(bool, found);

        FakeMoravineServer server;
        FakeMoravineServer first;
        QVERIFY(server.listen() && first.listen());
        // Read while the server still listens, because the refused case needs the number after
        // stop().
        quint16 firstPortNumber = first.port();
        if (firstPort == QLatin1String("refused")) {
            first.stop();
        } else if (firstPort == QLatin1String("unhealthy")) {
            first.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "starting"}}));
        } else {
            // The answer would be a healthy one, but it comes after 1500 ms and the scan waits
            // 500. Only the timeout can therefore make this row fail to find a server.
            first.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(1500));
        }

        LanServerDiscoveryOptions options = loopbackOptions();
        // Two addresses in one /24: every host is probed once.
        options.localIpv4Addresses = [] { return QStringList{"127.0.0.9", "127.0.0.77"}; };
        options.limitedBroadcastAddress.clear();
        // The order matters: the port with the trouble has to be tried before the good one, or the
        // three rows would not differ.
        options.httpPorts = {firstPortNumber, server.port()};
        options.subnetAnswerTimeout = std::chrono::milliseconds(500);
        // Pins the default batch size that the scan runs with here. At 32 hosts a batch, the 254
        // hosts of the subnet need eight.
        QCOMPARE(options.subnetBatchSize, 32);

        const QList<DiscoveredServer> servers = test::awaitTask(LanServerDiscovery(options).discover());
        if (found) {
            QCOMPARE(urlsOf(servers), QStringList{base(server)});
            // No reply has named this server, yet a scanned server is expected to carry the
            // product's name.
            QCOMPARE(servers.first().name, std::optional<QString>(QStringLiteral("Moravine")));
            QCOMPARE(server.requestCount("/healthz"), 2);  // the scan, then the re-check
        } else {
            QVERIFY(servers.isEmpty());
            // Zero requests in all: the second port was not even tried after the first one had
            // timed out.
            QCOMPARE(server.requestCount(), 0);
        }
    }

    void healthRecheckKeepsOnlyHealthyServersInOrder() {
        FakeMoravineServer healthy;
        FakeMoravineServer other;
        QVERIFY(healthy.listen() && other.listen());
        other.route("GET", "/starting/healthz", HttpResponse::json(QJsonObject{{"status", "starting"}}));
        // The body is right and only the HTTP status is wrong, so both have to be checked.
        other.route("GET", "/broken/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}, 503));
        other.route("GET", "/text/healthz", HttpResponse::text(QStringLiteral("ok")));
        // Healthy, but 1500 ms is well past the 300 ms allowed below.
        other.route("GET", "/slow/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(1500));
        other.route("GET", "/fine/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}));

        LanServerDiscoveryOptions options = loopbackOptions();
        options.healthAnswerTimeout = std::chrono::milliseconds(300);
        const LanServerDiscovery discovery(options);

        QList<DiscoveredServer> candidates;
        // The two good candidates stand first and last with every kind of failure in between,
        // including a refused connection, so one failure must not end the check of the rest.
        for (const QString &url : {base(other) + "/fine", base(other) + "/starting", base(other) + "/broken",
                                   base(other) + "/text", base(other) + "/slow",
                                   QStringLiteral("http://127.0.0.1:%1").arg(closedTcpPort()), base(healthy)})
            candidates << DiscoveredServer{url, std::nullopt};

        const QList<DiscoveredServer> kept = test::awaitTask(discovery.dropUnreachable(candidates));
        // The order is that of the candidates; sorting is not part of this step.
        QCOMPARE(urlsOf(kept), (QStringList{base(other) + "/fine", base(healthy)}));
        QVERIFY(test::awaitTask(discovery.dropUnreachable({})).isEmpty());
    }

    // A real run with the built-in addresses (group 239.255.255.250:1900, the
    // limited broadcast, probe port 19001, HTTP ports 8080 and 22889) inside
    // two network namespaces made for this test and joined by a veth pair:
    // nothing sent there can leave them. The test runs itself again inside
    // each namespace: once as the server side, once as the discovering side.
    void realMulticastAndBroadcastInNetworkNamespaces() {
        // The role has to be looked at before anything else. The children run this same slot, and
        // without the early return they would make namespaces and start children of their own.
        const QByteArray role = qgetenv(kNamespaceRoleVariable);
        if (role == "server") {
            runNamespaceServer();
            return;
        }
        if (role == "client") {
            runNamespaceClient();
            return;
        }

        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) QSKIP("the ip tool is not installed");
        // The process number keeps runs that happen at the same time from using the same names.
        const QString tag = QString::number(QCoreApplication::applicationPid());
        const QString client = QStringLiteral("moravine-disc-%1-c").arg(tag);
        const QString server = QStringLiteral("moravine-disc-%1-s").arg(tag);
        const auto [added, why] = runIp({"netns", "add", client});
        // Making a namespace needs rights that many machines do not give, so a failure here skips
        // the test. Once the first one exists, later failures count as real ones.
        if (!added) QSKIP(qPrintable(QStringLiteral("network namespaces cannot be made here: ") + why));
        NamespaceCleanup cleanup{{client}};
        QVERIFY(runIp({"netns", "add", server}).first);
        cleanup.names << server;
        // The order matters. The veth pair must exist before it can get addresses, and the routes
        // come last because a route through a device needs that device to be up. Option -n runs
        // the command inside the named namespace, and "netns" in the first entry puts the vs end
        // directly into the server's.
        const QList<QStringList> setup{
            {"-n", client, "link", "add", "vc", "type", "veth", "peer", "name", "vs", "netns", server},
            {"-n", client, "addr", "add", "10.77.0.1/24", "dev", "vc"},
            {"-n", server, "addr", "add", "10.77.0.2/24", "dev", "vs"},
            {"-n", client, "link", "set", "lo", "up"},
            {"-n", server, "link", "set", "lo", "up"},
            {"-n", client, "link", "set", "vc", "up"},
            {"-n", server, "link", "set", "vs", "up"},
            // The limited broadcast and the fixed addresses leave by the veth.
            {"-n", client, "route", "add", "default", "dev", "vc"},
            {"-n", server, "route", "add", "224.0.0.0/4", "dev", "vs"},
        };
        for (const QStringList &args : setup) {
            const auto [ok, error] = runIp(args);
            QVERIFY2(ok, qPrintable(args.join(' ') + QStringLiteral(": ") + error));
        }

        QProcess serverSide;
        startInNamespace(serverSide, server, "server");
        // Starting the client before this line arrives could lose its searches, since datagrams to
        // a port that is not open yet are not delivered later.
        QVERIFY2(waitForLine(serverSide, "READY"), serverSide.readAllStandardError().constData());

        QProcess clientSide;
        startInNamespace(clientSide, client, "client");
        // Covers the start of the program and a full discovery, listening times included.
        const bool finished = clientSide.waitForFinished(60000);
        const QByteArray output = clientSide.readAllStandardOutput() + clientSide.readAllStandardError();
        // Done before the result is checked, because a failing QVERIFY2 returns at once and would
        // skip it. The server would otherwise wait out its 45 seconds.
        serverSide.kill();
        serverSide.waitForFinished(5000);
        // QtTest's exit code is the number of failed tests, so a failed comparison in the client
        // arrives here as a code other than 0. Its output is shown then, as the reason is written
        // only there.
        QVERIFY2(finished && clientSide.exitStatus() == QProcess::NormalExit && clientSide.exitCode() == 0,
                 output.constData());
    }

    void aBadGroupAddressFailsTheRun() {
        LanServerDiscoveryOptions options = loopbackOptions();
        options.ssdpGroup = QStringLiteral("not an address");
        // A group that cannot be used has to reach the caller as an exception. An empty list would
        // look like a network without servers.
        QVERIFY_THROWS_EXCEPTION(DiscoverySocketError, test::awaitTask(LanServerDiscovery(options).discover()));
    }
};

// The test class is declared in this source file, so the code that moc generates for it has to be
// included here, after the class.
MORAVINE_TEST_CORE_MAIN(LanServerDiscoveryTest)
#include "tst_lan_server_discovery.moc"

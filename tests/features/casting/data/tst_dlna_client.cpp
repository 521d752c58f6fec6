// The DLNA client against crafted peers on loopback: an SSDP responder (a
// UDP socket on 127.0.0.1 standing in for the multicast group) and small
// raw HTTP responders that answer descriptions and SOAP actions exactly as
// each case needs. Nothing is sent anywhere but loopback. The real renderer
// is driven in tst_dlna_renderer.

#include "features/casting/data/dlna_client.h"
#include "l10n/app_localizations.h"
#include "features/casting/data/multicast_lock.h"
#include "core/network/http_failure.h"
#include "support/await_task.h"
#include "support/loopback_renderer.h"
#include "support/raw_http_responder.h"
#include "support/test_env.h"
#include "support/udp_responder.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace moravine;
using moravine::test::RawHttpRequest;
using moravine::test::soapArgument;
using moravine::test::RawHttpResponder;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Stands in for the SSDP group: records each search and answers it from
// 127.0.0.1.
using SsdpResponder = moravine::test::UdpResponder;

// Stands in for the SSDP group with answers from several loopback
// addresses: each sender answers every search from a socket bound to its
// own address, in the order the senders were added.
class ManySendersSsdp {
public:
    // The group socket takes a port chosen by the system. For each search, the senders write their
    // answers straight back to the searcher's address and port, each from its own socket, so the
    // client sees the sender's own address as the source. The slot captures `this`, so the object
    // has to stay where it was built.
    ManySendersSsdp() {
        if (!_group.bind(QHostAddress(QHostAddress::LocalHost), 0)) qFatal("SSDP group cannot bind");
        QObject::connect(&_group, &QUdpSocket::readyRead, &_group, [this] {
            // One readyRead may stand for several datagrams, so the queue is emptied here.
            // receiveDatagram() also removes the datagram; without that the loop would not end.
            while (_group.hasPendingDatagrams()) {
                const QNetworkDatagram search = _group.receiveDatagram();
                for (const auto &sender : _senders)
                    for (const QByteArray &answer : sender.second)
                        sender.first->writeDatagram(answer, search.senderAddress(), search.senderPort());
            }
        });
    }
    void add(const QHostAddress &from, const QList<QByteArray> &answers) {
        // QUdpSocket cannot be copied, so a shared pointer holds it inside the list of pairs.
        auto socket = std::make_shared<QUdpSocket>();
        if (!socket->bind(from, 0)) qFatal("SSDP sender cannot bind");
        _senders.append({socket, answers});
    }
    quint16 port() const { return _group.localPort(); }

private:
    QUdpSocket _group;
    QList<std::pair<std::shared_ptr<QUdpSocket>, QList<QByteArray>>> _senders;
};

// An HTTP peer that takes connections and never answers.
class HangingPeer {
public:
    // Connections are accepted and kept without a byte being read or written, so a client gets
    // neither an answer nor a close and has to end the wait by its own timeout. The sockets are
    // children of the server and go away with it.
    explicit HangingPeer(const QHostAddress &address) {
        if (!_server.listen(address, 0)) qFatal("hanging peer cannot listen");
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) _held << socket;
        });
    }
    // The number gives each URL of one peer a path of its own (/d0.xml, /d1.xml), so they count as
    // different locations although the host and port are the same.
    QString url(int i) const {
        return QStringLiteral("http://%1:%2/d%3.xml").arg(_server.serverAddress().toString()).arg(_server.serverPort()).arg(i);
    }

private:
    QTcpServer _server;
    QList<QTcpSocket *> _held;
};

// Points the search at a responder on loopback in place of the multicast group. The pause of 20 ms
// between searches and the 300 ms of listening keep each case short; whatever is not set here
// keeps its default, which the tests of the limits rely on.
DlnaClientOptions loopbackOptions(quint16 ssdpPort) {
    DlnaClientOptions options;
    options.discovery.group = QHostAddress(QHostAddress::LocalHost);
    options.discovery.port = ssdpPort;
    options.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
    options.discovery.sendPause = std::chrono::milliseconds(20);
    options.discovery.listenTime = std::chrono::milliseconds(300);
    return options;
}

// Takes the whole header line, name and colon included, so that a test can vary the letter case
// and the blanks around the colon.
QByteArray ssdpAnswer(const QByteArray &locationLine) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nEXT:\r\n" + locationLine +
           "\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n";
}

// A null argument leaves its element out, while an empty one writes an empty element: QByteArray()
// gives no friendlyName, "" gives <friendlyName></friendlyName>. Both cases are tested. `extra`
// goes in before the service list, so a reader has to get past it to find the services.
QByteArray description(const QByteArray &udn, const QByteArray &name, const QByteArray &services,
                       const QByteArray &extra = {}) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                      "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>";
    if (!name.isNull()) text += "<friendlyName>" + name + "</friendlyName>";
    if (!udn.isNull()) text += "<UDN>" + udn + "</UDN>";
    text += extra + "<serviceList>" + services + "</serviceList></device></root>";
    return text;
}

// As in description(), a null control URL leaves the element out, and a blank one writes an
// element with blanks in it.
QByteArray service(const QByteArray &type, const QByteArray &controlUrl) {
    QByteArray text = "<service><serviceType>urn:schemas-upnp-org:service:" + type + ":1</serviceType>";
    if (!controlUrl.isNull()) text += "<controlURL>" + controlUrl + "</controlURL>";
    return text + "</service>";
}

// The paths start at the root, so each renderer's description resolves them to its own address and
// port.
const QByteArray kBothServices =
    service("AVTransport", "/upnp/control/rendertransport1") + service("RenderingControl", "/upnp/control/rendercontrol1");

// `inner` is inserted as it is, so a test can pass markup that is not well formed. The namespace
// is that of AVTransport even for GetVolume, whose value the client still reads.
QByteArray soapAnswer(const QByteArray &action, const QByteArray &inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
           action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" + inner + "</u:" + action +
           "Response></s:Body></s:Envelope>";
}

// Null and empty differ here too: a null code or description leaves its element out, an empty
// description writes an empty one. Neither the HTTP status nor the action is part of this text;
// the caller gives the status.
QByteArray soapFault(const QByteArray &code, const QByteArray &description) {
    QByteArray detail = "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">";
    if (!code.isNull()) detail += "<errorCode>" + code + "</errorCode>";
    if (!description.isNull()) detail += "<errorDescription>" + description + "</errorDescription>";
    detail += "</UPnPError>";
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>" +
           detail + "</detail></s:Fault></s:Body></s:Envelope>";
}

// The SOAP action a request names ("Play" of "...AVTransport:1#Play").
QByteArray actionOf(const RawHttpRequest &request) {
    // The quotes around the header value are removed first, or "Play" would keep the closing one.
    // A request without the header gives an empty name. A value without '#' would be returned
    // whole, because indexOf() gives -1 and the cut then starts at 0.
    QByteArray value = request.header("SOAPACTION");
    value.replace('"', "");
    return value.mid(value.indexOf('#') + 1);
}

// GET requests are left out, so a list of expected actions need not name the description reads.
// The order is that in which the requests were recorded.
QByteArrayList actionsOf(const QList<RawHttpRequest> &requests) {
    QByteArrayList actions;
    for (const RawHttpRequest &request : requests)
        if (request.method == "POST") actions << actionOf(request);
    return actions;
}

// A renderer on loopback: a description at /description.xml and a control
// endpoint answering every action; `override` may answer an action itself.
struct CraftedRenderer {
    RawHttpResponder http;
    // Read through `this` at each request, so a test may replace it after the renderer has
    // started.
    QByteArray descriptionBody;
    std::function<std::optional<QByteArray>(const RawHttpRequest &)> override;

    // The handler goes from the special to the general: the override, the description, the three
    // status queries, then an empty success for any other action. It captures `this`, so a
    // renderer has to stay where it was built while it answers.
    explicit CraftedRenderer(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                             const QByteArray &udn = "uuid:renderer-1") {
        descriptionBody = description(udn, "Crafted", kBothServices);
        http.setHandler([this](const RawHttpRequest &request) -> QByteArray {
            // The override sees each request, the description GET included. Returning nullopt
            // leaves the request to the answers below, so an override names just the one case it
            // changes.
            if (override)
                if (auto answer = override(request)) return *answer;
            if (request.path == "/description.xml")
                return RawHttpResponder::answer(200, descriptionBody, {{"Content-Type", "text/xml"}});
            // A GET for another path carries no SOAPACTION, so its action is empty and it falls
            // through to the 404 at the end.
            const QByteArray action = actionOf(request);
            if (action == "GetTransportInfo")
                return RawHttpResponder::answer(
                    200, soapAnswer(action, "<CurrentTransportState>PLAYING</CurrentTransportState>"
                                            "<CurrentTransportStatus>OK</CurrentTransportStatus>"));
            if (action == "GetPositionInfo")
                return RawHttpResponder::answer(200, soapAnswer(action, "<Track>1</Track><TrackDuration>0:03:20</TrackDuration>"
                                                                        "<RelTime>0:01:05.250</RelTime>"));
            if (action == "GetVolume")
                return RawHttpResponder::answer(200, soapAnswer(action, "<CurrentVolume>37</CurrentVolume>"));
            // Play, Stop, SetAVTransportURI, Pause and SetVolume succeed with an empty response,
            // so a test sees what was sent without having to answer it.
            if (!action.isEmpty()) return RawHttpResponder::answer(200, soapAnswer(action, {}));
            return RawHttpResponder::answer(404);
        });
        if (!http.listen(address)) qFatal("renderer cannot listen");
    }
    QString descriptionUrl() const { return http.baseUrl() + QStringLiteral("/description.xml"); }
    // The device as a search would have found it, ready to pass to a call without a search. The
    // UDN and host are fixed and do not follow the constructor's arguments; the control URLs match
    // the paths in kBothServices.
    DlnaDevice device() const {
        DlnaDevice device;
        device.udn = QStringLiteral("uuid:renderer-1");
        device.friendlyName = QStringLiteral("Crafted");
        device.avTransportControlUrl = http.baseUrl() + QStringLiteral("/upnp/control/rendertransport1");
        device.renderingControlUrl = http.baseUrl() + QStringLiteral("/upnp/control/rendercontrol1");
        device.host = QStringLiteral("127.0.0.1");
        return device;
    }
};

// The listener is closed again when the function returns, so the number names a port that refuses
// connections.
quint16 closedTcpPort() {
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return server.serverPort();
}

}  // namespace

// Each test builds its own peers and a client, awaits a call and then looks at the result and at
// the requests the peers recorded. ManySendersSsdp and HangingPeer work through signals on the
// test's thread, so they answer while awaitTask() runs the event loop.
class DlnaClientTest : public QObject {
    Q_OBJECT
private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // ---- discovery ----

    void searchSendsTheThreeDatagramsByteForByte() {
        // Records the searches and answers none of them, so the search has to end by itself when
        // the listening time is over.
        SsdpResponder ssdp([](const QByteArray &) { return QList<QByteArray>{}; });
        const DlnaClient client(loopbackOptions(ssdp.port()));
        const QList<DlnaDevice> devices = test::awaitTask(client.discover());
        QVERIFY(devices.isEmpty());
        // HOST names the multicast group although the datagrams went to loopback: the header is
        // fixed text and does not follow the options.
        const QByteArray head = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n";
        // The order counts too: renderers first, then the transport service, then everything.
        QCOMPARE(ssdp.received,
                 QList<QByteArray>({head + "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n",
                                    head + "ST: urn:schemas-upnp-org:service:AVTransport:1\r\n\r\n",
                                    head + "ST: ssdp:all\r\n\r\n"}));
        // The lock must be given back when the search ends, even if nothing was found.
        QCOMPARE(MulticastLock::holders(), 0);
    }

    // Which answers lead to a description being read. The renderer listens
    // on `rendererAddress`; the answers always come from 127.0.0.1.
    void locationHeaders_data() {
        QTest::addColumn<QByteArray>("line");  // %1 stands for the renderer's base URL
        QTest::addColumn<QString>("rendererAddress");
        QTest::addColumn<bool>("read");
        QTest::newRow("upper case") << QByteArray("LOCATION: %1/description.xml") << "127.0.0.1" << true;
        QTest::newRow("mixed case") << QByteArray("Location: %1/description.xml") << "127.0.0.1" << true;
        QTest::newRow("lower case, no blank") << QByteArray("location:%1/description.xml") << "127.0.0.1" << true;
        // A header name with a blank before its colon is not taken for LOCATION, so the renderer
        // is not asked.
        QTest::newRow("blank before the colon") << QByteArray("LOCATION : %1/description.xml") << "127.0.0.1" << false;
        QTest::newRow("another host than the sender") << QByteArray("LOCATION: %1/description.xml") << "127.0.0.2"
                                                      << false;
        // An https LOCATION is taken; this renderer speaks plain http, so nothing is read.
        QTest::newRow("https") << QByteArray("LOCATION: %1/description.xml") << "127.0.0.1" << false;
        // A name that resolves to the address that answered is read from that address.
        QTest::newRow("a host name") << QByteArray("LOCATION: %1/description.xml") << "localhost" << true;
        QTest::newRow("empty value") << QByteArray("LOCATION:   ") << "127.0.0.1" << false;
    }
    void locationHeaders() {
        QFETCH(QByteArray, line);
        QFETCH(QString, rendererAddress);
        QFETCH(bool, read);
        const bool byName = rendererAddress == QLatin1String("localhost");
        CraftedRenderer renderer(QHostAddress(byName ? QStringLiteral("127.0.0.1") : rendererAddress));
        QString base = renderer.http.baseUrl();
        if (byName) base.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        // This row is known by its tag, because its other columns are the same as in the plain
        // http row. The scheme is changed in the announced URL while the renderer goes on speaking
        // http.
        if (QByteArray(QTest::currentDataTag()) == "https") base.replace(QStringLiteral("http:"), QStringLiteral("https:"));
        const QByteArray answer = ssdpAnswer(QString::fromUtf8(line).arg(base).toUtf8());
        SsdpResponder ssdp([answer](const QByteArray &) { return QList<QByteArray>{answer}; });

        const QList<DlnaDevice> devices = test::awaitTask(DlnaClient(loopbackOptions(ssdp.port())).discover());
        QCOMPARE(devices.size(), read ? 1 : 0);
        // Checked apart from the device list, since a location that is refused must not cause a
        // request, and an empty list alone would not show that.
        QCOMPARE(renderer.http.requests.isEmpty(), !read);
        if (read) {
            QCOMPARE(devices.first().udn, QStringLiteral("uuid:renderer-1"));
            QCOMPARE(devices.first().friendlyName, QStringLiteral("Crafted"));
            QCOMPARE(devices.first().host, QStringLiteral("127.0.0.1"));
            QCOMPARE(devices.first().avTransportControlUrl,
                     renderer.http.baseUrl() + QStringLiteral("/upnp/control/rendertransport1"));
        }
    }

    // A LOCATION is taken on the address that answered, whatever that
    // address is; a name is taken until it is resolved (pinnedLocation).
    void acceptedLocation_data() {
        // This first check knows the sender but not what a name resolves to. Scheme and literal
        // address are decided here; a name passes for now.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("private 192.168") << "http://192.168.1.20:1400/xml" << "192.168.1.20" << true;
        QTest::newRow("CGNAT") << "http://100.64.3.4/d.xml" << "100.64.3.4" << true;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/d.xml" << "127.0.0.1" << true;
        QTest::newRow("public address it came from") << "http://8.8.8.8/d.xml" << "8.8.8.8" << true;
        QTest::newRow("mapped sender") << "http://10.0.0.7/d.xml" << "::ffff:10.0.0.7" << true;
        QTest::newRow("https") << "https://192.168.1.20:1443/d.xml" << "192.168.1.20" << true;
        QTest::newRow("a name") << "http://tv.local:1400/d.xml" << "192.168.1.20" << true;
        QTest::newRow("other host") << "http://192.168.1.21/d.xml" << "192.168.1.20" << false;
        // Even with the right sender, schemes other than http and https are refused.
        QTest::newRow("file scheme") << "file:///etc/passwd" << "192.168.1.20" << false;
        QTest::newRow("ftp scheme") << "ftp://192.168.1.20/d.xml" << "192.168.1.20" << false;
        // Brackets belong to the URL form and not to the address, so [fe80::1] must match a sender
        // of fe80::1.
        QTest::newRow("IPv6 link-local") << "http://[fe80::1]:8080/d.xml" << "fe80::1" << true;
        QTest::newRow("IPv6 global") << "http://[2001:db8::1]/d.xml" << "2001:db8::1" << true;
        QTest::newRow("IPv6 other host") << "http://[2001:db8::2]/d.xml" << "2001:db8::1" << false;
    }
    void acceptedLocation() {
        QFETCH(QString, location);
        QFETCH(QString, sender);
        QFETCH(bool, accepted);
        QCOMPARE(DlnaClient::acceptedLocation(location, QHostAddress(sender)).has_value(), accepted);
    }

    // A name is read only when it resolves to the address that answered, and
    // then from that address.
    void namesArePinnedToTheSender() {
        // The resolved addresses are handed in as a list, so the rule can be tested without a name
        // server.
        const QHostAddress sender(QStringLiteral("192.168.1.20"));
        const QString name = QStringLiteral("http://tv.local:1400/d.xml");
        QCOMPARE(DlnaClient::pinnedLocation(name, sender, {QHostAddress(QStringLiteral("192.168.1.20"))}),
                 std::optional<QString>(QStringLiteral("http://192.168.1.20:1400/d.xml")));
        QVERIFY(!DlnaClient::pinnedLocation(name, sender, {QHostAddress(QStringLiteral("192.168.1.99"))}));
        // A name that resolves to nothing is refused like one that resolves elsewhere.
        QVERIFY(!DlnaClient::pinnedLocation(name, sender, {}));
        // A literal address needs no resolving, so the empty list does not matter and the URL
        // comes back unchanged.
        QCOMPARE(DlnaClient::pinnedLocation(QStringLiteral("http://192.168.1.20/d.xml"), sender, {}),
                 std::optional<QString>(QStringLiteral("http://192.168.1.20/d.xml")));
    }

    // One sender that announces many LOCATIONs gets only its share read.
    void oneSenderGetsAFewLocations() {
        // Each search is answered with the same 60 URLs, /d0.xml to /d59.xml. The renderer knows
        // none of these paths and answers 404, so no transport query follows and each GET stands
        // for one location taken.
        CraftedRenderer renderer;
        SsdpResponder responder([&](const QByteArray &) {
            QList<QByteArray> answers;
            for (int i = 0; i < 60; ++i)
                answers << ssdpAnswer("LOCATION: " + renderer.http.baseUrl().toUtf8() + "/d" + QByteArray::number(i) + ".xml");
            return answers;
        });
        DlnaClientOptions options = loopbackOptions(responder.port());
        test::awaitTask(DlnaClient(options).discover());
        int reads = 0;
        for (const RawHttpRequest &request : renderer.http.requests)
            if (request.method == "GET") ++reads;
        // The limit is read from the options and not written out, so the test follows a change of
        // the default.
        QCOMPARE(reads, options.discovery.maxLocationsPerSender);
    }

    // A hostile renderer (a huge description, a huge answer of unclosed
    // tags) cannot hold up the window: the reading runs on a worker thread
    // and a description over 64 KiB is not read at all.
    void aHostileRendererCannotHoldUpTheWindow_data() {
        // The sizes lie on both sides of the 64 KiB limit: 256 KiB is too large to be read, 60 KiB
        // is small enough to be parsed. The third row goes through the status reader, which has to
        // cope with 250 KiB.
        QTest::addColumn<QString>("what");
        QTest::newRow("256 KiB description") << "description";
        QTest::newRow("60 KiB description") << "small description";
        QTest::newRow("250 KiB transport answer") << "answer";
    }
    void aHostileRendererCannotHoldUpTheWindow() {
        QFETCH(QString, what);
        // Opens the same three tags again and again and closes none of them, until the text has
        // reached the wanted size. It has no service list, so a complete reading finds no device
        // either.
        const auto hostile = [](int bytes) {
            QByteArray text = "<?xml version=\"1.0\"?><root><device><friendlyName>";
            while (text.size() < bytes) text += "<friendlyName><a x='1'><b>text ";
            return text;
        };
        CraftedRenderer renderer;
        if (what == QLatin1String("description")) renderer.descriptionBody = hostile(256 * 1024);
        if (what == QLatin1String("small description")) renderer.descriptionBody = hostile(60 * 1024);
        if (what == QLatin1String("answer"))
            renderer.override = [&](const RawHttpRequest &request) -> std::optional<QByteArray> {
                // Just the transport query gets the long answer; position and volume keep the
                // renderer's normal ones.
                if (actionOf(request) != "GetTransportInfo") return std::nullopt;
                return RawHttpResponder::answer(200, "<s:Envelope><CurrentTransportState>" + hostile(250 * 1024));
            };
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        // The timer belongs to the test's own thread. If the parsing ran there, no tick could come
        // through, and the gap between two ticks would be as long as the parsing.
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticks.start();
        // Default options are enough, because no search is made here.
        const DlnaClient client;
        if (what == QLatin1String("answer")) {
            // The state element holds unclosed markup and no end tag, so no value is read and the
            // status stays at STOPPED.
            const DlnaPlaybackStatus status = test::awaitTask(client.getStatus(renderer.device()));
            QCOMPARE(status.transportState, QStringLiteral("STOPPED"));
        } else {
            try {
                QVERIFY(!test::awaitTask(client.probeDevice(renderer.descriptionUrl())));
            } catch (const HttpFailure &) {
                // An exception is accepted for the description over the limit alone. The 60 KiB
                // one has to be read to its end and give no device.
                QVERIFY(what == QLatin1String("description"));
            }
        }
        ticks.stop();
        // The ticks are due every 10 ms, so the limit allows a gap of five intervals.
        QVERIFY2(longest <= 50, qPrintable(QString::number(longest)));
    }

    void oneRendererAnnouncedThreeTimesIsReadOnce() {
        CraftedRenderer renderer;
        const QByteArray answer = ssdpAnswer("LOCATION: " + renderer.descriptionUrl().toUtf8());
        SsdpResponder ssdp([answer](const QByteArray &) { return QList<QByteArray>{answer}; });
        const QList<DlnaDevice> devices = test::awaitTask(DlnaClient(loopbackOptions(ssdp.port())).discover());
        // The count shows that the one LOCATION really arrived three times, once for each search;
        // without it, a single read would prove nothing.
        QCOMPARE(ssdp.received.size(), 3);
        QCOMPARE(devices.size(), 1);
        int descriptionReads = 0;
        for (const RawHttpRequest &request : std::as_const(renderer.http.requests))
            if (request.path == "/description.xml") ++descriptionReads;
        QCOMPARE(descriptionReads, 1);
        // The probe's transport query went out once too.
        QCOMPARE(actionsOf(renderer.http.requests), QByteArrayList({"GetTransportInfo"}));
    }

    void twoLocationsWithOneUdnGiveTheFirstAnnounced() {
        CraftedRenderer first;
        CraftedRenderer second;
        // The same UDN as the first renderer but another name, so the name in the result tells
        // which of the two was kept.
        second.descriptionBody = description("uuid:renderer-1", "Second name", kBothServices);
        CraftedRenderer other(QHostAddress(QHostAddress::LocalHost), "uuid:renderer-2");
        const QList<QByteArray> answers{ssdpAnswer("LOCATION: " + first.descriptionUrl().toUtf8()),
                                        ssdpAnswer("LOCATION: " + second.descriptionUrl().toUtf8()),
                                        ssdpAnswer("LOCATION: " + other.descriptionUrl().toUtf8())};
        // Counts the searches across calls of the responder: the first brings two answers, the
        // second none and the third the last one.
        int call = 0;
        SsdpResponder ssdp([&](const QByteArray &) {
            // The first search brings the first two, the last one the third.
            ++call;
            if (call == 1) return answers.mid(0, 2);
            if (call == 3) return answers.mid(2, 1);
            return QList<QByteArray>{};
        });
        const QList<DlnaDevice> devices = test::awaitTask(DlnaClient(loopbackOptions(ssdp.port())).discover());
        QCOMPARE(devices.size(), 2);
        // Of two locations with one UDN, the one announced first is kept. The result also follows
        // the order of announcement, so renderer-2 comes last.
        QCOMPARE(devices[0].friendlyName, QStringLiteral("Crafted"));
        QCOMPARE(devices[0].avTransportControlUrl, first.device().avTransportControlUrl);
        QCOMPARE(devices[1].udn, QStringLiteral("uuid:renderer-2"));
    }

    // A device that copies a known renderer's UDN from another address does
    // not take its place while the renderer still answers; once the renderer
    // is gone, the UDN may move to the new address.
    void aUdnStaysWithTheHostItWasFoundOn_data() {
        // The empty host marks the middle case: the known renderer still answers, so the copier
        // may not take its UDN, but the renderer was not announced either, so it is not listed
        // itself.
        QTest::addColumn<bool>("realAnnounced");
        QTest::addColumn<bool>("realAnswers");
        QTest::addColumn<QString>("listedHost");  // empty: none listed
        QTest::newRow("both announced, the copier first") << true << true << "127.0.0.1";
        QTest::newRow("only the copier announced, the renderer still there") << false << true << "";
        QTest::newRow("only the copier announced, the renderer gone") << false << false << "127.0.0.2";
    }
    void aUdnStaysWithTheHostItWasFoundOn() {
        QFETCH(bool, realAnnounced);
        QFETCH(bool, realAnswers);
        QFETCH(QString, listedHost);
        CraftedRenderer real;
        CraftedRenderer copier(QHostAddress(QStringLiteral("127.0.0.2")));
        copier.descriptionBody = description("uuid:renderer-1", "Copier", kBothServices);
        DlnaDevice known = real.device();
        // The renderer itself keeps running. It counts as gone because the known device's
        // transport URL now leads to a port that refuses connections.
        if (!realAnswers) known.avTransportControlUrl = QStringLiteral("http://127.0.0.1:%1/avt").arg(closedTcpPort());
        ManySendersSsdp ssdp;
        // Senders answer in the order they were added, so the copier's answer goes out before that
        // of the real renderer. Being first must not help it.
        ssdp.add(QHostAddress(QStringLiteral("127.0.0.2")),
                 {ssdpAnswer("LOCATION: " + copier.descriptionUrl().toUtf8())});
        if (realAnnounced)
            ssdp.add(QHostAddress(QHostAddress::LocalHost), {ssdpAnswer("LOCATION: " + real.descriptionUrl().toUtf8())});
        // The known devices go into the search, which gives it something to compare a repeated UDN
        // with.
        const QList<DlnaDevice> devices =
            test::awaitTask(DlnaClient(loopbackOptions(ssdp.port())).discover({known}));
        if (listedHost.isEmpty()) {
            QVERIFY(devices.isEmpty());
            return;
        }
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().udn, QStringLiteral("uuid:renderer-1"));
        QCOMPARE(devices.first().host, listedHost);
        // The host field alone would not be enough: the commands go to the control URL, so that
        // has to lead to the same address.
        QVERIFY(devices.first().avTransportControlUrl.startsWith(QStringLiteral("http://") + listedHost));
        QCOMPARE(devices.first().friendlyName, listedHost == QLatin1String("127.0.0.1") ? QStringLiteral("Crafted")
                                                                                        : QStringLiteral("Copier"));
    }

    // Hanging descriptions cannot stall the search: 32 of them (the cap,
    // four from each of eight senders) are read a few at a time within one
    // deadline, and a renderer found before is read first although the
    // strangers filled the cap before it answered.
    void hangingDevicesEndTheSearchInTime() {
        CraftedRenderer real;
        ManySendersSsdp ssdp;
        std::vector<std::unique_ptr<HangingPeer>> peers;
        for (int sender = 2; sender <= 9; ++sender) {
            const QHostAddress address(QStringLiteral("127.0.0.%1").arg(sender));
            peers.push_back(std::make_unique<HangingPeer>(address));
            QList<QByteArray> answers;
            for (int i = 0; i < 4; ++i) answers << ssdpAnswer("LOCATION: " + peers.back()->url(i).toUtf8());
            ssdp.add(address, answers);
        }
        ssdp.add(QHostAddress(QHostAddress::LocalHost), {ssdpAnswer("LOCATION: " + real.descriptionUrl().toUtf8())});
        DlnaClientOptions options = loopbackOptions(ssdp.port());
        // Read one after the other, 32 hanging peers would take 32 times 400 ms, almost 13
        // seconds. The deadline of 1.5 seconds holds for the search as a whole.
        options.discovery.probeTimeout = std::chrono::milliseconds(400);
        options.discovery.searchDeadline = std::chrono::milliseconds(1500);
        // The numbers above rest on this default. If it changes, this line fails and says so,
        // where the test would otherwise no longer fill the cap.
        QCOMPARE(options.discovery.maxLocations, 32);
        QElapsedTimer clock;
        clock.start();
        const QList<DlnaDevice> devices = test::awaitTask(DlnaClient(options).discover({real.device()}));
        const qint64 took = clock.elapsed();
        // Allows the deadline and one more probe timeout, 1900 ms together, for reads already
        // under way.
        QVERIFY2(took < 1500 + 400, qPrintable(QString::number(took)));
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().udn, QStringLiteral("uuid:renderer-1"));
    }

    // Each row is an answer to the transport query, and each must leave the renderer out: a fault
    // whatever its status, a plain HTTP error, and an answer that names no state.
    void renderersThatDoNotAnswerTheTransportQueryAreLeftOut_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("fault with 500") << RawHttpResponder::answer(500, soapFault("401", "Invalid Action"));
        // The HTTP status says success, so the body has to be looked at to see the refusal.
        QTest::newRow("fault with 200") << RawHttpResponder::answer(200, soapFault("501", "Action Failed"));
        QTest::newRow("500 without a fault") << RawHttpResponder::answer(500, "oops");
        QTest::newRow("503") << RawHttpResponder::answer(503);
        QTest::newRow("404 without a fault") << RawHttpResponder::answer(404, "<html>no</html>");
        QTest::newRow("no transport state") << RawHttpResponder::answer(200, soapAnswer("GetTransportInfo", "<X>1</X>"));
    }
    void renderersThatDoNotAnswerTheTransportQueryAreLeftOut() {
        QFETCH(QByteArray, answer);
        CraftedRenderer silent;
        // GET requests keep their normal answer, so the description is read and the renderer fails
        // at the transport query and not earlier.
        silent.override = [answer](const RawHttpRequest &request) -> std::optional<QByteArray> {
            if (request.method == "POST") return answer;
            return std::nullopt;
        };
        // A second, working renderer shows that the failure of one does not cost the others.
        CraftedRenderer good(QHostAddress(QHostAddress::LocalHost), "uuid:good");
        const QList<QByteArray> answers{ssdpAnswer("LOCATION: " + silent.descriptionUrl().toUtf8()),
                                        ssdpAnswer("LOCATION: " + good.descriptionUrl().toUtf8())};
        SsdpResponder ssdp([answers](const QByteArray &) { return answers; });
        const QList<DlnaDevice> devices = test::awaitTask(DlnaClient(loopbackOptions(ssdp.port())).discover());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().udn, QStringLiteral("uuid:good"));
    }

    void aFailingBindGivesAnEmptyList() {
        DlnaClientOptions options = loopbackOptions(9);
        options.discovery.bindAddress = QHostAddress(QStringLiteral("192.0.2.77"));  // not an address of this machine
        QVERIFY(test::awaitTask(DlnaClient(options).discover()).isEmpty());
        options = loopbackOptions(9);
        // A name that no interface has must end the search like a failed bind: with an empty list
        // and no exception.
        options.discovery.interfaceName = QStringLiteral("no-such-interface0");
        QVERIFY(test::awaitTask(DlnaClient(options).discover()).isEmpty());
        // Both failed searches have to leave the lock count at zero.
        QCOMPARE(MulticastLock::holders(), 0);
    }

    // The first location leads to a closed port. Its failure must stay with that location and not
    // end the search, so the renderer announced after it is still found.
    void unreadableLocationsAreSkipped() {
        CraftedRenderer good;
        const QList<QByteArray> answers{ssdpAnswer(QStringLiteral("LOCATION: http://127.0.0.1:%1/description.xml")
                                                       .arg(closedTcpPort())
                                                       .toUtf8()),
                                        ssdpAnswer("LOCATION: " + good.descriptionUrl().toUtf8())};
        SsdpResponder ssdp([answers](const QByteArray &) { return answers; });
        const QList<DlnaDevice> devices = test::awaitTask(DlnaClient(loopbackOptions(ssdp.port())).discover());
        QCOMPARE(devices.size(), 1);
    }

    // ---- the description reader ----

    void descriptions_data() {
        // %1 stands for a URL that is not known until the renderer has its port; descriptions()
        // fills it in. Rows that give no device leave the later columns empty.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("udn");             // %1: the description URL
        QTest::addColumn<QString>("transportUrl");    // %1: the renderer's base URL
        QTest::addColumn<QString>("renderingUrl");    // empty: none
        QTest::newRow("complete") << description("uuid:abc", "TV", kBothServices) << true << "uuid:abc"
                                  << "%1/upnp/control/rendertransport1"
                                  << "%1/upnp/control/rendercontrol1";
        // Without a UDN the description URL serves as the identity, so the device is still usable.
        QTest::newRow("no UDN") << description(QByteArray(), "TV", kBothServices) << true << "%1" << "%1/upnp/control/rendertransport1"
                                << "%1/upnp/control/rendercontrol1";
        QTest::newRow("no rendering control")
            << description("uuid:abc", "TV", service("AVTransport", "/ctl/av")) << true << "uuid:abc" << "%1/ctl/av" << "";
        QTest::newRow("relative without slash")
            << description("uuid:abc", "TV", service("AVTransport", "ctl/av") + service("RenderingControl", "rc"))
            << true << "uuid:abc" << "%1/ctl/av" << "%1/rc";
        // Element names count without their prefix and without regard to letter case, and the text
        // is trimmed: " Den TV " and " /av " lose their blanks.
        QTest::newRow("prefixed elements, attributes, other case")
            << QByteArray("<r:root xmlns:r=\"urn:x\"><r:device><r:friendlyName lang=\"en\"> Den TV </r:friendlyName>"
                          "<r:UDN>uuid:p</r:UDN><r:serviceList><r:service><r:serviceType>urn:schemas-upnp-org:service:"
                          "AVTransport:1</r:serviceType><r:CONTROLURL> /av </r:CONTROLURL></r:service></r:serviceList>"
                          "</r:device></r:root>")
            << true << "uuid:p" << "%1/av" << "";
        QTest::newRow("absolute control URL on the same host")
            << description("uuid:abc", "TV", service("AVTransport", "%1/abs")) << true << "uuid:abc" << "%1/abs" << "";
        // The transport is needed for any playback, so a transport URL on another host costs the
        // whole device.
        QTest::newRow("absolute control URL on another host")
            << description("uuid:abc", "TV", service("AVTransport", "http://192.168.9.9:80/abs")) << false << "" << ""
            << "";
        // Rendering control is optional. On another host it is just dropped, and the device stays
        // without volume control.
        QTest::newRow("rendering control on another host")
            << description("uuid:abc", "TV",
                           service("AVTransport", "/av") + service("RenderingControl", "http://192.168.9.9/rc"))
            << true << "uuid:abc" << "%1/av" << "";
        QTest::newRow("transport without control URL")
            << description("uuid:abc", "TV", service("AVTransport", QByteArray())) << false << "" << "" << "";
        QTest::newRow("transport with an empty control URL")
            << description("uuid:abc", "TV", service("AVTransport", "  ")) << false << "" << "" << "";
        // The name is required, unlike the UDN: null leaves the element out, and the next row has
        // it empty. Both give no device.
        QTest::newRow("no friendly name") << description("uuid:abc", QByteArray(), kBothServices) << false << "" << ""
                                          << "";
        QTest::newRow("empty friendly name") << description("uuid:abc", "", kBothServices) << false << "" << "" << "";
        QTest::newRow("a media server") << description("uuid:ms", "NAS",
                                                       service("ContentDirectory", "/ctl/cd") +
                                                           service("ConnectionManager", "/ctl/cm"))
                                        << false << "" << "" << "";
    }
    void descriptions() {
        QFETCH(QByteArray, body);
        QFETCH(bool, device);
        QFETCH(QString, udn);
        QFETCH(QString, transportUrl);
        QFETCH(QString, renderingUrl);
        CraftedRenderer renderer;
        const QString base = renderer.http.baseUrl();
        // A plain replacement in the bytes, so a row can put the renderer's own absolute URL into
        // the description.
        body.replace("%1", base.toUtf8());
        renderer.descriptionBody = body;
        const std::optional<DlnaDevice> read =
            test::awaitTask(DlnaClient().fetchDeviceDescription(renderer.descriptionUrl()));
        QCOMPARE(read.has_value(), device);
        if (!device) return;
        // The row without a UDN expects the full description URL here, not just the base URL.
        QCOMPARE(read->udn, udn == QLatin1String("%1") ? renderer.descriptionUrl() : udn);
        QCOMPARE(read->avTransportControlUrl, transportUrl.arg(base));
        QCOMPARE(read->renderingControlUrl.value_or(QString()),
                 renderingUrl.isEmpty() ? QString() : renderingUrl.arg(base));
        QCOMPARE(read->host, QStringLiteral("127.0.0.1"));
    }

    // Descriptions as real renderers send them, not well-formed XML: each
    // still gives the renderer with its name and both services.
    void sloppyDescriptions_data() {
        // Each row has one fault of form, and the columns say what must still be read. The UDN and
        // the rendering control path are the same in all rows and are checked below.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("transportPath");
        const auto both = [](const QByteArray &transport) {
            return service("AVTransport", transport) + service("RenderingControl", "/rc");
        };
        QTest::newRow("bare ampersand in the name")
            << description("uuid:s", "Tom & Jerry TV", both("/av")) << "Tom & Jerry TV" << "/av";
        QTest::newRow("bare ampersand in a control URL query")
            << description("uuid:s", "TV", both("/av?id=1&x=2")) << "TV" << "/av?id=1&x=2";
        // XML itself knows just five named entities, and nbsp is not one of them. It is passed on
        // letter by letter and does not make the reading fail.
        QTest::newRow("an HTML entity is kept as it stands")
            << description("uuid:s", "Living&nbsp;Room", both("/av")) << "Living&nbsp;Room" << "/av";
        // mid(21) cuts the 21 characters of the XML declaration from the generated description, so
        // the text has one declaration with the DOCTYPE right after it. The name must keep
        // "&boom;" and not become BOOM.
        QTest::newRow("a DOCTYPE with an entity that is never expanded")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY boom \"BOOM\">]>") +
                   description("uuid:s", "TV &boom;", both("/av")).mid(21)
            << "TV &boom;" << "/av";
        // Start and end tags differ in letter case, as in <udn> with </UDN>, so they have to be
        // matched without regard to it.
        QTest::newRow("closing tags in another letter case")
            << QByteArray("<root><device><friendlyName>Den</FriendlyName><udn>uuid:s</UDN><serviceList>"
                          "<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</ServiceType>"
                          "<controlURL>/av</ControlUrl></SERVICE><service><serviceType>urn:schemas-upnp-org:"
                          "service:RenderingControl:1</serviceType><controlURL>/rc</controlURL></service>"
                          "</serviceList></device></root>")
            << "Den" << "/av";
        // Decoding takes place once and in URLs as well: &#65; gives A, &#x263A; gives the
        // character U+263A, and "/av?a=1&amp;b=2" gives "/av?a=1&b=2".
        QTest::newRow("the five entities and character references decoded")
            << description("uuid:s", "Rock &amp; Roll &lt;3&gt; &quot;&apos;&#65;&#x263A;", both("/av?a=1&amp;b=2"))
            << QStringLiteral("Rock & Roll <3> \"'A\u263A") << "/av?a=1&b=2";
        // Neither presentationURL nor iconList is closed, so a reader that waited for their end
        // tags would swallow the service list behind them.
        QTest::newRow("an unclosed element before the services")
            << description("uuid:s", "TV", both("/av"), "<presentationURL>/web<iconList>") << "TV" << "/av";
        // A reader that calls itself for each level would need 3000 levels of stack here.
        QByteArray deep;
        for (int i = 0; i < 3000; ++i) deep += "<x>";
        for (int i = 0; i < 3000; ++i) deep += "</x>";
        QTest::newRow("deep nesting") << description("uuid:s", "TV", both("/av"), deep) << "TV" << "/av";
        QByteArray padding;
        while (padding.size() < 63 * 1024) padding += "<vendorExtra a=\"1\">more vendor text &amp; data</vendorExtra>";
        const QByteArray large = description("uuid:s", "Big TV", both("/av"), padding);
        // The padding stops just past 63 KiB and the rest of the description is added to it. This
        // makes sure the whole still fits the limit, so the row tests a large description and not
        // a refused one.
        QVERIFY(large.size() <= 64 * 1024);
        QTest::newRow("a 64 KiB description") << large << "Big TV" << "/av";
        // The "<B" looks like the start of a tag but belongs to the name. The text has to run on
        // to the real end tag.
        QTest::newRow("a bare < and a letter in the name")
            << description("uuid:s", "A<B TV", both("/av")) << "A<B TV" << "/av";
        QTest::newRow("a bare < at the end of the name")
            << description("uuid:s", "Den<", both("/av")) << "Den<" << "/av";
        // "</x" looks like an end tag, but it does not name the open element and so must not end
        // the name.
        QTest::newRow("a bare < and a slash in the name")
            << description("uuid:s", "TV </x", both("/av")) << "TV </x" << "/av";
        // 60 KiB of four-byte pieces make 15360 declarations, all to be passed over before the
        // services.
        QByteArray declarations;
        while (declarations.size() < 60 * 1024) declarations += "<!a>";
        QTest::newRow("a run of declarations")
            << description("uuid:s", "TV", both("/av"), declarations) << "TV" << "/av";
    }
    void sloppyDescriptions() {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        QFETCH(QString, transportPath);
        CraftedRenderer renderer;
        renderer.descriptionBody = body;
        // probeDevice() also needs an answer to the transport query, which this renderer gives, so
        // a missing device points to the description.
        const std::optional<DlnaDevice> device = test::awaitTask(DlnaClient().probeDevice(renderer.descriptionUrl()));
        QVERIFY(device);
        QCOMPARE(device->friendlyName, name);
        QCOMPARE(device->udn, QStringLiteral("uuid:s"));
        QCOMPARE(device->avTransportControlUrl, renderer.http.baseUrl() + transportPath);
        QCOMPARE(device->renderingControlUrl.value_or(QString()), renderer.http.baseUrl() + QStringLiteral("/rc"));
    }

    // Reading an answer takes time in proportion to its length, whatever
    // its markup: a run of declarations, of bare "<", of broken tags.
    void answersAreReadInLinearTime_data() {
        // Each unit is repeated until the answer has 250 KiB. Some are complete pieces of markup,
        // others, like "<a <b ", never close.
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("declarations") << QByteArray("<!a>");
        QTest::newRow("declarations with a subset") << QByteArray("<!a [x]>");
        QTest::newRow("bare <") << QByteArray("<a <b ");
        QTest::newRow("open tags") << QByteArray("<a x='1'>");
        QTest::newRow("close tags") << QByteArray("</a>");
    }
    void answersAreReadInLinearTime() {
        QFETCH(QByteArray, unit);
        CraftedRenderer renderer;
        // The state comes first and the filler after it, with the envelope never closed. The value
        // must be found all the same. With "<!a>" there are 64000 pieces; looking to the end for
        // each would mean about 8 thousand million steps.
        QByteArray body = "<s:Envelope><s:Body><CurrentTransportState>PLAYING</CurrentTransportState>";
        while (body.size() < 250 * 1024) body += unit;
        renderer.override = [&](const RawHttpRequest &request) -> std::optional<QByteArray> {
            if (actionOf(request) != "GetTransportInfo") return std::nullopt;
            return RawHttpResponder::answer(200, body);
        };
        QElapsedTimer clock;
        clock.start();
        const DlnaPlaybackStatus status = test::awaitTask(DlnaClient().getStatus(renderer.device()));
        QCOMPARE(status.transportState, QStringLiteral("PLAYING"));
        // Linear reading takes well under a second even in the sanitizer
        // build on a busy machine; a scan that looks to the end for each
        // piece takes tens of seconds for this size.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // A position answer with raw DIDL in its metadata keeps its times.
    void aSloppyPositionAnswerKeepsItsTimes() {
        // The metadata should be escaped but holds real elements and a bare ampersand. It stands
        // between the duration and the position, so RelTime can be read just if the reader gets
        // past it.
        CraftedRenderer renderer;
        renderer.override = [](const RawHttpRequest &request) -> std::optional<QByteArray> {
            if (actionOf(request) != "GetPositionInfo") return std::nullopt;
            return RawHttpResponder::answer(
                200, soapAnswer("GetPositionInfo",
                                "<Track>1</Track><TrackDuration>0:04:00</TrackDuration><TrackMetaData><DIDL-Lite "
                                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><item><dc:title>A & B</dc:title>"
                                "</item></DIDL-Lite></TrackMetaData><RelTime>0:01:05</RelTime>"));
        };
        const DlnaPlaybackStatus status = test::awaitTask(DlnaClient().getStatus(renderer.device()));
        QCOMPARE(status.relTime, std::optional<QString>(QStringLiteral("0:01:05")));
        QCOMPARE(status.trackDuration, std::optional<QString>(QStringLiteral("0:04:00")));
        QCOMPARE(status.transportState, QStringLiteral("PLAYING"));
    }

    void descriptionAnswers_data() {
        // An answer that succeeds but has no content gives no device, and no exception. An error
        // status, a redirect and a body over the limit throw HttpFailure.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("throws");
        QTest::newRow("204") << RawHttpResponder::answer(204) << false;
        QTest::newRow("200 with an empty body") << RawHttpResponder::answer(200) << false;
        QTest::newRow("404") << RawHttpResponder::answer(404) << true;
        QTest::newRow("500") << RawHttpResponder::answer(500) << true;
        QTest::newRow("redirect") << RawHttpResponder::answer(302, {}, {{"Location", "/elsewhere.xml"}}) << true;
        // 300 KiB of blanks inside a description that is otherwise complete, so its size is the
        // one reason for the failure.
        QTest::newRow("over the size limit")
            << RawHttpResponder::answer(200, description("uuid:big", "Big", kBothServices, QByteArray(300 * 1024, ' ')))
            << true;
        // With no length announced, the limit cannot be checked beforehand and has to be kept
        // while the body arrives.
        QTest::newRow("over the size limit, no length")
            << RawHttpResponder::answer(200, description("uuid:big", "Big", kBothServices, QByteArray(300 * 1024, ' ')),
                                        {}, false)
            << true;
    }
    void descriptionAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, throws);
        CraftedRenderer renderer;
        renderer.override = [answer](const RawHttpRequest &request) -> std::optional<QByteArray> {
            if (request.path == "/description.xml") return answer;
            return std::nullopt;
        };
        bool threw = false;
        std::optional<DlnaDevice> read;
        try {
            read = test::awaitTask(DlnaClient().fetchDeviceDescription(renderer.descriptionUrl()));
        } catch (const HttpFailure &) {
            threw = true;
        }
        QCOMPARE(threw, throws);
        // No device in either case: a failed read leaves the value unset, and the empty answers
        // give none.
        QVERIFY(!read);
        // A redirect is not followed.
        for (const RawHttpRequest &request : std::as_const(renderer.http.requests))
            QCOMPARE(request.path, QByteArray("/description.xml"));
    }

    void resolveUrl_data() {
        // The port is always written out, 80 for http and 443 for https, when the description URL
        // has none. A relative URL starts at the root even without a slash: "ctl" beside
        // /dev/desc.xml gives /ctl and not /dev/ctl.
        QTest::addColumn<QString>("descriptionUrl");
        QTest::addColumn<QString>("controlUrl");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("no port: 80") << "http://10.0.0.5/dev/desc.xml" << "ctl" << "http://10.0.0.5:80/ctl";
        QTest::newRow("from the root") << "http://10.0.0.5:8200/dev/desc.xml" << "/a/b" << "http://10.0.0.5:8200/a/b";
        QTest::newRow("https default port") << "https://10.0.0.5/d.xml" << "x" << "https://10.0.0.5:443/x";
        QTest::newRow("absolute kept") << "http://10.0.0.5/d.xml" << "http://10.0.0.5:9/c" << "http://10.0.0.5:9/c";
    }
    void resolveUrl() {
        QFETCH(QString, descriptionUrl);
        QFETCH(QString, controlUrl);
        QFETCH(QString, resolved);
        QCOMPARE(DlnaClient::resolveUrl(descriptionUrl, controlUrl), resolved);
    }

    // ---- SOAP ----

    void actionsAreSentAsEnvelopes() {
        CraftedRenderer renderer;
        const DlnaClient client;
        test::awaitTask(client.pause(renderer.device()));
        QCOMPARE(renderer.http.requests.size(), 1);
        // A reference into the recorded list, used just until the next action adds to that list.
        const RawHttpRequest &request = renderer.http.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/upnp/control/rendertransport1"));
        QCOMPARE(request.header("SOAPACTION"), QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#Pause\""));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        // The renderer is not the app's own server, so the request carries no Authorization
        // header.
        QCOMPARE(request.header("Authorization"), QByteArray());
        // The comparison is exact down to the line ends: the envelope's lines end in CRLF, those
        // inside the action in a single line feed.
        QCOMPARE(request.body,
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                            "  <s:Body>\r\n"
                            "<u:Pause xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\n"
                            "  <InstanceID>0</InstanceID>\n"
                            "</u:Pause>\r\n"
                            "  </s:Body>\r\n"
                            "</s:Envelope>"));

        // Resuming has no action of its own in the protocol. It sends Play, which needs the extra
        // argument Speed.
        test::awaitTask(client.resume(renderer.device()));
        QCOMPARE(renderer.http.requests.last().header("SOAPACTION"),
                 QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#Play\""));
        QVERIFY(renderer.http.requests.last().body.contains(
            "<u:Play xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\n  <InstanceID>0</InstanceID>\n"
            "  <Speed>1</Speed>\n</u:Play>"));
        test::awaitTask(client.stop(renderer.device()));
        QCOMPARE(actionOf(renderer.http.requests.last()), QByteArray("Stop"));
    }

    void volumeIsClamped_data() {
        // The volume goes out within 0 to 100: 150 is sent as 100 and -4 as 0.
        QTest::addColumn<int>("asked");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("in range") << 35 << QByteArray("35");
        QTest::newRow("over 100") << 150 << QByteArray("100");
        QTest::newRow("negative") << -4 << QByteArray("0");
    }
    void volumeIsClamped() {
        QFETCH(int, asked);
        QFETCH(QByteArray, sent);
        CraftedRenderer renderer;
        test::awaitTask(DlnaClient().setVolume(renderer.device(), asked));
        QCOMPARE(renderer.http.requests.size(), 1);
        const RawHttpRequest &request = renderer.http.requests.first();
        // Volume belongs to another service than playback, so it goes to the second control URL
        // and names RenderingControl in both the header and the body.
        QCOMPARE(request.path, QByteArray("/upnp/control/rendercontrol1"));
        QCOMPARE(request.header("SOAPACTION"),
                 QByteArray("\"urn:schemas-upnp-org:service:RenderingControl:1#SetVolume\""));
        QVERIFY(request.body.contains(
            "<u:SetVolume xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">\n  <InstanceID>0</InstanceID>\n"
            "  <Channel>Master</Channel>\n  <DesiredVolume>" +
            sent + "</DesiredVolume>\n</u:SetVolume>"));
    }

    // A device without rendering control takes setVolume() as a call with nothing to do: no
    // request and no exception. getStatus() then skips GetVolume and leaves the volume unset,
    // which differs from a volume of 0.
    void withoutRenderingControlVolumeIsLeftAlone() {
        CraftedRenderer renderer;
        DlnaDevice device = renderer.device();
        device.renderingControlUrl.reset();
        const DlnaClient client;
        test::awaitTask(client.setVolume(device, 50));
        QVERIFY(renderer.http.requests.isEmpty());
        const DlnaPlaybackStatus status = test::awaitTask(client.getStatus(device));
        QVERIFY(!status.volume);
        QCOMPARE(actionsOf(renderer.http.requests), QByteArrayList({"GetTransportInfo", "GetPositionInfo"}));
    }

    // How answers to an action end the call.
    void actionAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");  // "ok", "http" or the DlnaException's message
        // The beginning shared by all refusals. The code and the description are added when the
        // fault has them, as in "，错误码 701：Transition not available".
        const QString rejected = QStringLiteral("设备拒绝了这条指令（urn:schemas-upnp-org:service:AVTransport:1#Play）");
        // Below 500 the answer decides: "Fault" anywhere is a refusal.
        QTest::newRow("4xx fault with code and description")
            << RawHttpResponder::answer(400, soapFault("701", "Transition not available"))
            << rejected + QStringLiteral("，错误码 701：Transition not available");
        // An empty description counts as none, so no colon is left hanging at the end.
        QTest::newRow("fault without code, empty description")
            << RawHttpResponder::answer(400, soapFault(QByteArray(), "")) << rejected;
        QTest::newRow("fault with code only") << RawHttpResponder::answer(402, soapFault("402", QByteArray()))
                                              << rejected + QStringLiteral("，错误码 402");
        QTest::newRow("fault with status 200") << RawHttpResponder::answer(200, soapFault("714", "Illegal MIME-type"))
                                               << rejected + QStringLiteral("，错误码 714：Illegal MIME-type");
        // The answer is a proper success whose note contains the word "Fault", and it still counts
        // as a refusal. The check looks for the word in the text and not for the element.
        QTest::newRow("200 naming a fault in text")
            << RawHttpResponder::answer(200, soapAnswer("Play", "<Note>Fault lines</Note>")) << rejected;
        // A 4xx without a fault did not carry the action out: the HTTP error.
        QTest::newRow("4xx without a fault") << RawHttpResponder::answer(404, "<html>Not here</html>") << "http";
        QTest::newRow("405 empty") << RawHttpResponder::answer(405) << "http";
        // Well-formed SOAP does not save a 400: without a fault in the body, the HTTP status
        // decides.
        QTest::newRow("400 with a plain SOAP body") << RawHttpResponder::answer(400, soapAnswer("Play", {})) << "http";
        QTest::newRow("200") << RawHttpResponder::answer(200, soapAnswer("Play", {})) << "ok";
        // 500 and above are the HTTP client's error, a fault in them included.
        QTest::newRow("500 fault with code and description")
            << RawHttpResponder::answer(500, soapFault("701", "Transition not available")) << "http";
        QTest::newRow("500 without a fault") << RawHttpResponder::answer(500, "Internal error") << "http";
        QTest::newRow("503") << RawHttpResponder::answer(503) << "http";
    }
    void actionAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        CraftedRenderer renderer;
        renderer.override = [answer](const RawHttpRequest &request) -> std::optional<QByteArray> {
            // resume() sends Play, so this is the one request that gets the row's answer.
            if (actionOf(request) == "Play") return answer;
            return std::nullopt;
        };
        // Stays "ok" unless one of the handlers below replaces it, so a missing exception shows up
        // in the final comparison.
        QString result = QStringLiteral("ok");
        try {
            test::awaitTask(DlnaClient().resume(renderer.device()));
        } catch (const DlnaException &e) {
            result = e.message();
            // what() returns bytes, which have to be the UTF-8 form of the same message, Chinese
            // text included.
            QCOMPARE(QString::fromUtf8(e.what()), e.message());
        } catch (const HttpFailure &e) {
            result = QStringLiteral("http");
            // The kind tells an answer with an error status from a connection that failed.
            QCOMPARE(e.kind(), HttpFailureKind::badResponse);
        }
        QCOMPARE(result, outcome);
    }

    void anUnreachableRendererFailsTheAction() {
        // The temporary renderer is gone after this line. Just its device data is kept, and the
        // transport URL is replaced below.
        DlnaDevice device = CraftedRenderer().device();
        device.avTransportControlUrl = QStringLiteral("http://127.0.0.1:%1/ctl").arg(closedTcpPort());
        // With no answer there is nothing a device could have refused, so the exception is
        // HttpFailure and not DlnaException.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, test::awaitTask(DlnaClient().pause(device)));
    }

    // ---- play ----

    void playIsStopThenUriThenPlay() {
        CraftedRenderer renderer;
        const QString url = QStringLiteral("http://10.0.0.2:8080/api/v1/tracks/7/stream?transcode=mp3&token=abc");
        test::awaitTask(DlnaClient().play(renderer.device(), url, QStringLiteral("Rock & Roll <live>"),
                                          QStringLiteral("AC/DC"), std::nullopt, 3725));
        // The order is part of the contract: the old playback is stopped, the new address is set,
        // and then it is started.
        QCOMPARE(actionsOf(renderer.http.requests), QByteArrayList({"Stop", "SetAVTransportURI", "Play"}));
        const QByteArray body = renderer.http.requests[1].body;
        // The URL escaped once as the URI ...
        QCOMPARE(soapArgument(body, "CurrentURI"),
                 QByteArray("http://10.0.0.2:8080/api/v1/tracks/7/stream?transcode=mp3&amp;token=abc"));
        // ... and the whole metadata escaped once more.
        const QByteArray metadata = soapArgument(body, "CurrentURIMetaData");
        const QString didl = DlnaClient::buildDidl(url, QStringLiteral("Rock & Roll <live>"), QStringLiteral("AC/DC"),
                                                   std::nullopt, 3725);
        // The metadata is an XML document carried as text inside another one. What was escaped
        // once when it was built is escaped again as a whole.
        QCOMPARE(QString::fromUtf8(metadata), DlnaClient::xmlEscape(didl));
        // The two rounds for the title: "&" becomes &amp; in the metadata and &amp;amp; in the
        // envelope, and "<live>" becomes &lt;live&gt; and then &amp;lt;live&amp;gt;. The title's
        // own tags go through the second round alone.
        QVERIFY(metadata.contains("&lt;dc:title&gt;Rock &amp;amp; Roll &amp;lt;live&amp;gt;&lt;/dc:title&gt;"));
        QVERIFY(metadata.contains("transcode=mp3&amp;amp;token=abc"));
        // 3725 seconds are one hour (3600), two minutes (120) and five seconds.
        QVERIFY(metadata.contains("duration=&quot;01:02:05&quot;"));
    }

    // The stop is a preparation, and a renderer may refuse it when nothing is playing. Its
    // failure, here a 500, must not keep the new track from being set and started.
    void playGoesOnWhenTheStopIsRefused() {
        CraftedRenderer renderer;
        renderer.override = [](const RawHttpRequest &request) -> std::optional<QByteArray> {
            if (actionOf(request) == "Stop") return RawHttpResponder::answer(500, soapFault("701", "Not stoppable"));
            return std::nullopt;
        };
        test::awaitTask(DlnaClient().play(renderer.device(), QStringLiteral("http://10.0.0.2/a.mp3"),
                                          QStringLiteral("A")));
        QCOMPARE(actionsOf(renderer.http.requests), QByteArrayList({"Stop", "SetAVTransportURI", "Play"}));
    }

    void playFailsWhenTheUriIsRefused() {
        CraftedRenderer renderer;
        renderer.override = [](const RawHttpRequest &request) -> std::optional<QByteArray> {
            if (actionOf(request) == "SetAVTransportURI")
                return RawHttpResponder::answer(400, soapFault("714", "Illegal MIME-type"));
            return std::nullopt;
        };
        // The 400 carries a fault, so the refusal arrives as a DlnaException. playVideo() takes
        // the same steps as play().
        QVERIFY_THROWS_EXCEPTION(DlnaException, test::awaitTask(DlnaClient().playVideo(
                                                    renderer.device(), QStringLiteral("http://10.0.0.2/v.mp4"),
                                                    QStringLiteral("V"), std::nullopt, std::nullopt, 10, 1920, 1080)));
        // Play must not follow a refused address, since it could start whatever was set before.
        QCOMPARE(actionsOf(renderer.http.requests), QByteArrayList({"Stop", "SetAVTransportURI"}));
    }

    void metadata() {
        // A missing artist leaves its two elements empty and does not remove them. The address is
        // offered twice, as audio/mpeg and as audio of any type, and an unknown length is written
        // as 00:00:00.
        QCOMPARE(DlnaClient::buildDidl(QStringLiteral("http://h/a?x=1&y=2"), QStringLiteral("T"), std::nullopt,
                                       QStringLiteral("Al"), std::nullopt),
                 QStringLiteral(
                     "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
                     "<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>T</dc:title><dc:creator></dc:creator>"
                     "<upnp:artist></upnp:artist><upnp:album>Al</upnp:album>"
                     "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                     "<res protocolInfo=\"http-get:*:audio/mpeg:*\" duration=\"00:00:00\">http://h/a?x=1&amp;y=2</res>"
                     "<res protocolInfo=\"http-get:*:audio/*:*\" duration=\"00:00:00\">http://h/a?x=1&amp;y=2</res>"
                     "</item></DIDL-Lite>"));
        // Video has a class of its own and a single resource with a resolution. The 61 seconds
        // become 00:01:01.
        const QString video = DlnaClient::buildVideoDidl(QStringLiteral("http://h/v"), QStringLiteral("V"),
                                                         QStringLiteral("A"), std::nullopt, 61, 1280, 720);
        QVERIFY(video.endsWith(QStringLiteral(
            "</upnp:album><upnp:class>object.item.videoItem</upnp:class>"
            "<res protocolInfo=\"http-get:*:video/mp4:*\" duration=\"00:01:01\" resolution=\"1280x720\">http://h/v"
            "</res></item></DIDL-Lite>")));
        // The resolution needs both sides: with a height of 0 the attribute is left out, and
        // "1280x0" does not appear.
        QVERIFY(DlnaClient::buildVideoDidl(QStringLiteral("u"), QStringLiteral("V"), {}, {}, 5, 1280, 0)
                    .contains(QStringLiteral("duration=\"00:00:05\">u</res>")));
        // Each special character is escaped once. If they were replaced one after the other, the
        // ampersand would have to come first, or &lt; would turn into &amp;lt;.
        QCOMPARE(DlnaClient::xmlEscape(QStringLiteral("a&b<c>d\"e'f")),
                 QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f"));
    }

    void durations_data() {
        // The column is a plain int, so -1 stands for the missing length, and durations() turns it
        // back into nullopt.
        QTest::addColumn<int>("seconds");  // -1: unknown
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << -1 << "00:00:00";
        QTest::newRow("zero") << 0 << "00:00:00";
        QTest::newRow("one second") << 1 << "00:00:01";
        QTest::newRow("hour minute second") << 3725 << "01:02:05";
        // 360000 seconds are 100 hours: the hour part grows to three digits and is neither cut nor
        // wrapped into days.
        QTest::newRow("a hundred hours") << 360000 << "100:00:00";
    }
    void durations() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(DlnaClient::formatDuration(seconds < 0 ? std::nullopt : std::optional<int>(seconds)), text);
    }

    // ---- status ----

    void statusReadsThreeQueries() {
        CraftedRenderer renderer;
        const DlnaPlaybackStatus status = test::awaitTask(DlnaClient().getStatus(renderer.device()));
        QCOMPARE(status.transportState, QStringLiteral("PLAYING"));
        QVERIFY(status.isPlaying());
        QVERIFY(!status.isPaused());
        // Times are kept as the renderer wrote them, fraction included. value_or() lets a missing
        // value fail the comparison without reading an empty optional.
        QCOMPARE(status.relTime.value_or(QString()), QStringLiteral("0:01:05.250"));
        QCOMPARE(status.trackDuration.value_or(QString()), QStringLiteral("0:03:20"));
        QCOMPARE(status.volume.value_or(-1), 37);
        // The queries go out one after the other in this order, the volume last because it goes to
        // the other service.
        QCOMPARE(actionsOf(renderer.http.requests), QByteArrayList({"GetTransportInfo", "GetPositionInfo", "GetVolume"}));
        QVERIFY(renderer.http.requests[2].body.contains("<Channel>Master</Channel>"));
    }

    void statusSurvivesFailingQueries() {
        CraftedRenderer renderer;
        // Each query fails or differs in its own way: the position is a fault, the volume is no
        // number, and the state is in small letters. One bad answer must not spoil the other two.
        renderer.override = [](const RawHttpRequest &request) -> std::optional<QByteArray> {
            const QByteArray action = actionOf(request);
            if (action == "GetPositionInfo") return RawHttpResponder::answer(500, soapFault("501", "Action Failed"));
            if (action == "GetVolume") return RawHttpResponder::answer(200, soapAnswer(action, "<CurrentVolume>loud</CurrentVolume>"));
            if (action == "GetTransportInfo")
                return RawHttpResponder::answer(200, soapAnswer(action, "<CurrentTransportState>paused_playback</CurrentTransportState>"));
            return std::nullopt;
        };
        const DlnaPlaybackStatus status = test::awaitTask(DlnaClient().getStatus(renderer.device()));
        // The state is kept as it was sent, while isPaused() recognises it without regard to
        // letter case.
        QCOMPARE(status.transportState, QStringLiteral("paused_playback"));
        QVERIFY(status.isPaused());
        QVERIFY(!status.relTime);
        QVERIFY(!status.trackDuration);
        // "loud" is no number, so the volume is unset and not 0, which would look like a muted
        // renderer.
        QVERIFY(!status.volume);

        // Nothing answers at all: stopped, nothing known.
        DlnaDevice gone = renderer.device();
        gone.avTransportControlUrl = QStringLiteral("http://127.0.0.1:%1/ctl").arg(closedTcpPort());
        gone.renderingControlUrl = gone.avTransportControlUrl;
        // Even with no connection at all getStatus() does not throw; the result equals a status
        // built with its defaults.
        QCOMPARE(test::awaitTask(DlnaClient().getStatus(gone)), DlnaPlaybackStatus());
    }

    // ---- the video check ----

    void castVideo_data() {
        // True needs both a status of 200 and the type video/mp4. Parameters after the type and
        // the letter case of the header name do not matter.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("video");
        QTest::newRow("mp4") << RawHttpResponder::answer(200, {}, {{"Content-Type", "video/mp4"}}) << true;
        QTest::newRow("mp4 with codecs")
            << RawHttpResponder::answer(200, {}, {{"content-type", "video/mp4; codecs=\"avc1.64001f, mp4a.40.2\""}}) << true;
        // The type is right, but a 204 says that there is no content to play.
        QTest::newRow("204") << RawHttpResponder::answer(204, {}, {{"Content-Type", "video/mp4"}}) << false;
        QTest::newRow("quicktime") << RawHttpResponder::answer(200, {}, {{"Content-Type", "video/quicktime"}}) << false;
        QTest::newRow("404") << RawHttpResponder::answer(404, {}, {{"Content-Type", "video/mp4"}}) << false;
        QTest::newRow("500") << RawHttpResponder::answer(500, {}, {{"Content-Type", "video/mp4"}}) << false;
        QTest::newRow("redirect") << RawHttpResponder::answer(302, {}, {{"Location", "/other.mp4"}}) << false;
    }
    void castVideo() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, video);
        RawHttpResponder server;
        QVERIFY(server.listen());
        // The same answer is given whatever the path, so a client that followed the redirect would
        // show up as a second request.
        server.setHandler([answer](const RawHttpRequest &) { return answer; });
        const QString url = server.baseUrl() + QStringLiteral("/api/v1/tracks/9/cast.mp4?token=t");
        QCOMPARE(test::awaitTask(DlnaClient().hasCastVideo(url)), video);
        QCOMPARE(server.requests.size(), 1);
        // HEAD asks for the headers alone, so the check does not download the video.
        QCOMPARE(server.requests.first().method, QByteArray("HEAD"));
        // The query has to reach the server unchanged, because the URL to be played carries its
        // token there.
        QCOMPARE(server.requests.first().path, QByteArray("/api/v1/tracks/9/cast.mp4?token=t"));
    }

    // A connection that fails counts as no video. The caller gets false and no exception.
    void castVideoWithoutServerIsFalse() {
        QVERIFY(!test::awaitTask(
            DlnaClient().hasCastVideo(QStringLiteral("http://127.0.0.1:%1/cast.mp4").arg(closedTcpPort()))));
    }

    // ---- lifetimes ----

    void theClientMayGoAwayDuringACall() {
        CraftedRenderer renderer;
        SsdpResponder ssdp([&](const QByteArray &) {
            return QList<QByteArray>{ssdpAnswer("LOCATION: " + renderer.descriptionUrl().toUtf8())};
        });
        // Held by pointer so that it can be destroyed in the middle of the test, while the results
        // of three calls are still to come.
        auto client = std::make_unique<DlnaClient>(loopbackOptions(ssdp.port()));
        auto discovering = client->discover();
        auto status = client->getStatus(renderer.device());
        auto playing = client->play(renderer.device(), QStringLiteral("http://10.0.0.2/a.mp3"), QStringLiteral("A"));
        // From here on the calls have to live on what they hold themselves. Anything they still
        // read from the client object would be gone.
        client.reset();
        // The results are awaited after the client's end. The search must still find its one
        // renderer, which it can do just if its options and its socket outlive the client.
        QCOMPARE(test::awaitTask(std::move(discovering)).size(), 1);
        QVERIFY(test::awaitTask(std::move(status)).isPlaying());
        test::awaitTask(std::move(playing));
        // The lock must be released by the search itself, since the client is no longer there to
        // do it.
        QCOMPARE(MulticastLock::holders(), 0);
    }
};

MORAVINE_TEST_CORE_MAIN(DlnaClientTest)
#include "tst_dlna_client.moc"

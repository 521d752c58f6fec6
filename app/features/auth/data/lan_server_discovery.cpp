/*
 * Two UDP searches feed one shared map keyed by server URL, and runDiscovery drives them. Each
 * search attaches listenForReplies to its socket, which hands datagrams to the matching
 * DiscoveredServer reader; the reader builds the URL through resolveDiscoveredUrl or throws, and a
 * throw skips that datagram. When the map is still empty after both searches, discoverBySubnet
 * fills it over HTTP. The candidates then pass dropUnreachableServers before they are sorted and
 * returned. Tasks here start running when they are created, so creating several before awaiting
 * the first is what makes them overlap.
 */
#include "features/auth/data/lan_server_discovery.h"

#include "core/async/timeout.h"
#include "core/config/server_config.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/http_transport.h"
#include "core/network/lan_address.h"
#include "core/network/udp_search.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSet>
#include <QUdpSocket>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>

namespace moravine {

namespace {

const QString kLanServerDiscoveryModule = QStringLiteral("lan_discovery");

using ServerMap = QMap<QString, DiscoveredServer>;

// A port from 1 to 65535 in the value's trimmed text; none otherwise.
std::optional<quint16> parseDiscoveryPort(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const int port = text->trimmed().toInt(&ok, 10);
    // The range is checked before the cast, because 65536 narrowed to quint16 would turn into port
    // 0.
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return quint16(port);
}

bool isLoopbackHost(const QString &host) {
    if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The server URL of a reply: scheme, port and path from what it advertised,
// the host from where it came. None when nothing usable was advertised, the
// advertised URL is no server URL, or the sender is loopback (unless
// accepted).
std::optional<QString> resolveDiscoveredUrl(const QString &advertisedUrl, std::optional<quint16> port,
                                            const QHostAddress &sender, bool acceptLoopback) {
    std::optional<QUrl> parsed;
    if (!advertisedUrl.trimmed().isEmpty()) {
        try {
            parsed = QUrl(normalizeServerUrl(advertisedUrl));
        } catch (const ServerUrlError &) {
            // A URL that was advertised but cannot be normalized rejects the reply, even when a
            // valid separate port came with it.
            return std::nullopt;
        }
        // A port written in the URL wins over the separately advertised one. QUrl::port() gives -1
        // when the URL names none, and then the separate port stays in force.
        if (parsed->port() > 0) port = quint16(parsed->port());
    }
    if (!parsed && !port) return std::nullopt;
    if (sender.isNull()) return std::nullopt;

    QUrl url = parsed ? *parsed : QUrl(QStringLiteral("http://placeholder"));
    url.setHost(sender.toString());
    if (port) url.setPort(*port);
    QString normalized;
    // Normalizing again after the host swap gives the final text, which serves as the map key:
    // replies from both searches that lead to the same URL must collapse into one entry.
    try {
        normalized = normalizeServerUrl(url.toString());
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
    // The host tested is the sender's, since the advertised one was replaced above. A server that
    // advertises localhost but answers from a LAN address is therefore kept.
    if (!acceptLoopback && isLoopbackHost(QUrl(normalized).host())) return std::nullopt;
    return normalized;
}

// The comparison is by JSON type and exact text, so {"status":"OK"} or {"status":true} does not
// count as healthy.
bool isHealthyAnswer(const HttpResponseData &response) {
    if (response.statusCode != 200) return false;
    const QJsonValue body = decodeJsonBody(response.body);
    return body.isObject() && body.toObject().value(QLatin1String("status")) == QJsonValue(QStringLiteral("ok"));
}

// Accepting any status makes an answer such as 404 arrive as a response instead of an HttpFailure.
// probeHost depends on this: an unhealthy response moves it to the next port, while most failures
// end the host. With redirects off, a 302 is judged as it stands and fails the 200 check. The path
// is appended as plain text, so the URL should not end in a slash.
HttpRequest healthRequest(const QString &url) {
    HttpRequest request = HttpRequest::get(url + QStringLiteral("/healthz"));
    request.withResponseType(HttpResponseType::bytes).withStatusRule([](int) { return true; }).withRedirects(false);
    return request;
}

std::shared_ptr<HttpClient> probeClient(std::chrono::milliseconds connect, std::chrono::milliseconds answer) {
    HttpClientOptions options;
    options.connectTimeout = connect;
    options.receiveTimeout = answer;
    // "At most `answer` for the answer", also when it arrives byte by byte.
    options.deadline = connect + answer;
    options.followRedirects = false;
    return std::make_shared<HttpClient>(options);
}

// Reads every pending datagram of `socket` with `read` into `found`.
using PacketReader = DiscoveredServer (*)(const QString &, const QHostAddress &, bool);

// The handler holds its own reference to the map, and the socket is both sender and context of the
// connection, so the connection ends with the socket. Attach it before sending, so that early
// replies have a listener.
void listenForReplies(QUdpSocket *socket, std::shared_ptr<ServerMap> found, PacketReader read, bool acceptLoopback,
                      const QString &source) {
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, found, read, acceptLoopback, source] {
        // The queue is drained completely, because QUdpSocket does not signal readyRead again
        // while an earlier datagram is still unread.
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid()) break;
            // The exceptions are caught per datagram, so one foreign packet does not keep the rest
            // of the queue from being read.
            try {
                DiscoveredServer server =
                    read(QString::fromUtf8(datagram.data()), datagram.senderAddress(), acceptLoopback);
                // A later reply with the same URL replaces the earlier entry, including its name,
                // whichever search it came from.
                found->insert(server.url, server);
                DiagLog::diagnostic(kLanServerDiscoveryModule, QStringLiteral("server_reply"),
                                    {{"source", source}, {"url", server.url}});
            } catch (const DiscoveryFormatError &) {
                // Another service's datagram, or our own search coming back.
            } catch (const std::invalid_argument &) {
            }
        }
    });
}

// Numeric addresses are the accepted form; a host name or malformed text gives a null address,
// which the callers test with isNull().
QHostAddress addressOf(const QString &text) {
    QHostAddress address;
    if (!address.setAddress(text.trimmed())) return QHostAddress();
    return address;
}

// The first three parts of a dotted IPv4 address; none for other texts.
std::optional<QString> subnetPrefix(const QString &address) {
    const QStringList parts = address.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

// Runs without a break up to the first pause, so the socket is open and the first search sent by
// the time the call returns its task. The parameters are values because the coroutine goes on
// using them after the caller's statement has ended. An exception is kept in the task and surfaces
// when that task is awaited.
QCoro::Task<void> discoverSsdp(std::shared_ptr<ServerMap> found, LanServerDiscoveryOptions options) {
    const QHostAddress group = addressOf(options.ssdpGroup);
    if (group.isNull()) throw DiscoverySocketError(QStringLiteral("Invalid SSDP group address: ") + options.ssdpGroup);

    auto socket = std::make_unique<QUdpSocket>();
    // Several programs listen on the SSDP port; share it.
    bool ready = socket->bind(QHostAddress(QHostAddress::AnyIPv4), options.ssdpPort,
                              QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    // Joining needs a bound socket, and a failed join is treated like a failed bind.
    if (ready) ready = socket->joinMulticastGroup(group);
    if (!ready) {
        DiagLog::diagnostic(kLanServerDiscoveryModule, QStringLiteral("ssdp_group_unavailable"),
                            {{"port", options.ssdpPort}, {"reason", socket->errorString()}});
        // A fresh socket is needed because the first may already be bound to the SSDP port. It is
        // replaced after the log call, which still reads the old socket's error. From a free port
        // the search still works, as answers go back to the port it was sent from; multicast
        // announcements are what this socket misses.
        socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0))
            throw DiscoverySocketError(QStringLiteral("SSDP socket: ") + socket->errorString());
    }
    // Qt turns broadcast on for every UDP socket it opens.
    listenForReplies(socket.get(), found, &DiscoveredServer::fromSsdpPacket, !options.dropLoopbackReplies,
                     QStringLiteral("ssdp"));

    // The empty line at the end closes the request. ST carries the same constant that
    // fromSsdpPacket compares with, and MX lets responders delay their answer by up to 2 seconds,
    // so the listening time has to be longer than that.
    const QByteArray search = QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n") + "HOST: " +
                              options.ssdpGroup.toUtf8() + ':' + QByteArray::number(options.ssdpPort) + "\r\n" +
                              "MAN: \"ssdp:discover\"\r\n" + "MX: 2\r\n" + "ST: " + kMoravineSsdpSearchTarget +
                              "\r\n\r\n";
    // UDP may lose a datagram, so the search goes out twice, and a failed send is logged without
    // ending the run. With the defaults the two pauses and the listening add up to 2 × 350 + 3300
    // = 4000 ms, the same as the probe's listening time.
    for (int send = 0; send < 2; ++send) {
        if (socket->writeDatagram(search, group, options.ssdpPort) < 0)
            DiagLog::diagnostic(kLanServerDiscoveryModule, QStringLiteral("ssdp_send_failed"), {{"reason", socket->errorString()}});
        auto pause = delay(options.ssdpSendPause);
        co_await std::move(pause);
    }
    auto listen = listenThenClose(socket.get(), options.ssdpListenTime);
    co_await std::move(listen);
}

// The sends all happen before the first wait. Without destinations nothing is sent, but the
// listening time still passes.
QCoro::Task<void> discoverByProbe(std::shared_ptr<ServerMap> found, LanServerDiscoveryOptions options,
                                  QStringList destinations) {
    auto socket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port; responders answer to that port, so the same socket
    // must send and listen.
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        throw DiscoverySocketError(QStringLiteral("Discovery probe socket: ") + socket->errorString());
    listenForReplies(socket.get(), found, &DiscoveredServer::fromProbePacket, !options.dropLoopbackReplies,
                     QStringLiteral("probe"));

    const QByteArray payload = QByteArray(kMoravineDiscoveryProbePayload);
    for (quint16 port : std::as_const(options.probePorts)) {
        for (const QString &destination : std::as_const(destinations)) {
            // A destination the network refuses is one of many; go on.
            socket->writeDatagram(payload, QHostAddress(destination), port);
        }
    }
    auto listen = listenThenClose(socket.get(), options.probeListenTime);
    co_await std::move(listen);
}

// The first healthy port of `host`. A refused connection moves on to the next
// port (the server may listen on the second one only); a timeout ends the
// host: nothing answers there.
QCoro::Task<std::optional<DiscoveredServer>> probeHost(std::shared_ptr<HttpClient> client, QString host,
                                                      QList<quint16> ports) {
    for (quint16 port : ports) {
        const QString base = QStringLiteral("http://%1:%2").arg(host).arg(port);
        // After the try block exactly one of these two is set, which is why the response can be
        // dereferenced once the failure case has been handled.
        std::optional<HttpResponseData> response;
        std::optional<HttpFailureKind> failure;
        try {
            auto request = healthRequest(base);
            auto send = client->send(std::move(request));
            response = co_await std::move(send);
        } catch (const HttpFailure &error) {
            failure = error.kind();
        } catch (...) {
            failure = HttpFailureKind::unknown;
        }
        if (failure) {
            if (*failure == HttpFailureKind::connectionError) continue;
            co_return std::nullopt;
        }
        // Some other HTTP service may own this port, so the next one is still tried.
        if (!isHealthyAnswer(*response)) continue;
        DiscoveredServer server;
        server.url = normalizeServerUrl(base);
        // The health answer is read for its status alone, so servers found by the scan get this
        // fixed name.
        server.name = QStringLiteral("Moravine");
        co_return server;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<DiscoveredServer>> discoverBySubnet(LanServerDiscoveryOptions options, QStringList hosts) {
    QList<DiscoveredServer> servers;
    // Returns before a client is created, so there is nothing to close on this path.
    if (hosts.isEmpty() || options.httpPorts.isEmpty()) co_return servers;
    auto client = probeClient(options.subnetConnectTimeout, options.subnetAnswerTimeout);
    // A batch size of 0 or less would never advance the loop below, so it is raised to 1.
    const int batchSize = std::max(1, options.subnetBatchSize);
    for (qsizetype start = 0; start < hosts.size(); start += batchSize) {
        // The probes of a batch start as they are pushed, and awaiting them in turn merely
        // collects results in host order. The next batch waits for the slowest probe of this one.
        // One /24 with the default size makes 8 batches: seven of 32 hosts and a last one of 30.
        std::vector<QCoro::Task<std::optional<DiscoveredServer>>> batch;
        for (qsizetype i = start; i < std::min(hosts.size(), start + batchSize); ++i)
            batch.push_back(probeHost(client, hosts.at(i), options.httpPorts));
        for (auto &probe : batch) {
            std::optional<DiscoveredServer> server = co_await probe;
            if (server) servers << *server;
        }
    }
    // The probes share this client, so it is closed after the last of them has been awaited.
    client->close();
    co_return servers;
}

// A failed request, whatever its kind, becomes false, so awaiting the checks one after another
// cannot be cut short by an exception from one of them.
QCoro::Task<bool> isReachable(std::shared_ptr<HttpClient> client, QString url) {
    try {
        auto request = healthRequest(url);
        auto send = client->send(std::move(request));
        const HttpResponseData response = co_await std::move(send);
        co_return isHealthyAnswer(response);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QList<DiscoveredServer>> dropUnreachableServers(QList<DiscoveredServer> servers,
                                                            LanServerDiscoveryOptions options) {
    if (servers.isEmpty()) co_return servers;
    auto client = probeClient(options.healthConnectTimeout, options.healthAnswerTimeout);
    std::vector<QCoro::Task<bool>> checks;
    // Each check starts here, one request per server with no batch limit. Results are matched to
    // servers by index below, so both lists must keep the same order.
    for (const DiscoveredServer &server : std::as_const(servers)) checks.push_back(isReachable(client, server.url));
    QList<DiscoveredServer> reachable;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QCoro::Task<bool> &check = checks[size_t(i)];
        const bool healthy = co_await check;

        if (healthy) reachable << servers.at(i);
    }
    client->close();
    co_return reachable;
}

// Lets both searches end before the first failure, if any, propagates.
// `task` and `failure` are written after the wait: the caller keeps both as
// locals and awaits this call at once, so they outlive it.
QCoro::Task<void> settle(QCoro::Task<void> &task, std::exception_ptr &failure) {

    try {
        co_await task;
    } catch (...) {
        // The first failure in the order of awaiting is kept, so an SSDP failure hides one from
        // the probe even if the probe failed earlier.
        if (!failure) failure = std::current_exception();
    }
}

QCoro::Task<QList<DiscoveredServer>> runDiscovery(LanServerDiscoveryOptions options, QStringList broadcast,
                                                  QStringList subnetHosts) {
    auto found = std::make_shared<ServerMap>();
    // Both searches are started before either is awaited, so together they take about 4000 ms with
    // the default times instead of 8000.
    auto ssdp = discoverSsdp(found, options);
    auto probe = discoverByProbe(found, options, broadcast);
    std::exception_ptr failure;
    {
        auto waitSsdp = settle(ssdp, failure);
        co_await waitSsdp;
        auto waitProbe = settle(probe, failure);
        co_await waitProbe;
    }
    // A failure in one search ends the run even if the other has already collected servers.
    if (failure) {
        DiagLog::warn(kLanServerDiscoveryModule, QStringLiteral("discovery_failed"), {}, failure);
        std::rethrow_exception(failure);
    }

    // Remembered now because the scan adds to the same map, while the log entry at the end needs
    // to know whether the scan ran.
    const bool searchesFound = !found->isEmpty();
    if (!searchesFound) {
        auto scan = discoverBySubnet(options, subnetHosts);
        const QList<DiscoveredServer> scanned = co_await scan;
        for (const DiscoveredServer &server : scanned) found->insert(server.url, server);
    }

    // Hosts found by the scan are checked again as well, under the longer health limits.
    auto check = dropUnreachableServers(found->values(), options);
    QList<DiscoveredServer> servers = co_await check;
    std::sort(servers.begin(), servers.end(),
              [](const DiscoveredServer &a, const DiscoveredServer &b) { return a.url < b.url; });
    DiagLog::diagnostic(kLanServerDiscoveryModule, QStringLiteral("discovery_finished"),
                        {{"candidates", int(found->size())},
                         {"reachable", int(servers.size())},
                         {"subnetScan", !searchesFound}});
    co_return servers;
}

}  // namespace

// ---- replies ----------------------------------------------------------------------

QMap<QString, QString> parseSsdpHeaders(const QString &text) {
    // The CRLF alternative stands first so that the pair counts as one line break.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QMap<QString, QString> headers;
    for (const QString &line : text.split(lineBreak)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name.isEmpty() || value.isEmpty()) continue;
        headers.insert(name, value);
    }
    return headers;
}

DiscoveredServer DiscoveredServer::fromSsdpPacket(const QString &text, const QHostAddress &sender,
                                                  bool acceptLoopback) {
    const QMap<QString, QString> headers = parseSsdpHeaders(text);
    // NT is preferred and ST is the fallback. The value is lower-cased before comparison, so the
    // search target constant has to stay in lower case.
    const QString service = headers.value(QStringLiteral("nt"), headers.value(QStringLiteral("st"))).toLower();
    if (service != QLatin1String(kMoravineSsdpSearchTarget))
        throw DiscoveryFormatError(QStringLiteral("Unrelated SSDP service."));

    std::optional<QString> portText;
    if (headers.contains(QStringLiteral("x-moravine-port"))) portText = headers.value(QStringLiteral("x-moravine-port"));
    const auto url = resolveDiscoveredUrl(headers.value(QStringLiteral("location")), parseDiscoveryPort(portText),
                                          sender, acceptLoopback);
    // Our own M-SEARCH, when it loops back, carries the right ST and passes the service check; it
    // is rejected here because it has neither a location nor a port.
    if (!url) throw DiscoveryFormatError(QStringLiteral("Missing server location."));

    DiscoveredServer server;
    server.url = *url;
    const QString name = headers.value(QStringLiteral("server")).trimmed();
    if (!name.isEmpty()) server.name = name;
    return server;
}

DiscoveredServer DiscoveredServer::fromProbePacket(const QString &text, const QHostAddress &sender,
                                                   bool acceptLoopback) {
    // Text that is not JSON gives a null document, whose object() is empty, so the single
    // condition below covers malformed text, other JSON types and foreign services.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject reply = document.object();
    if (!document.isObject() || reply.value(QLatin1String("service")) != QJsonValue(QStringLiteral("moravine")))
        throw DiscoveryFormatError(QStringLiteral("Unrelated discovery response."));

    const QString advertised = json::readTextForm(reply.value(QLatin1String("url"))).value_or(QString()).trimmed();
    const auto url = resolveDiscoveredUrl(advertised, parseDiscoveryPort(json::readTextForm(reply.value(QLatin1String("port")))),
                                          sender, acceptLoopback);
    if (!url) throw DiscoveryFormatError(QStringLiteral("Missing discovery URL."));

    DiscoveredServer server;
    server.url = *url;
    if (const auto name = json::readTextForm(reply.value(QLatin1String("name")))) server.name = name->trimmed();
    return server;
}

// ---- the discovery -----------------------------------------------------------------

QStringList LanServerDiscoveryOptions::platformLocalIpv4Addresses() {
    QStringList addresses;
    for (const LanAddressCandidate &candidate : NetworkInterfaceSource().ipv4Addresses()) {
        const QHostAddress address(candidate.address);
        if (address.isNull() || address.isLoopback() || address.isLinkLocal()) continue;
        addresses << candidate.address;
    }
    return addresses;
}

LanServerDiscovery::LanServerDiscovery(LanServerDiscoveryOptions options) : _options(std::move(options)) {}

QStringList LanServerDiscovery::broadcastAddresses() const {
    QStringList candidates;
    if (!_options.limitedBroadcastAddress.isEmpty()) candidates << _options.limitedBroadcastAddress;
    // Calling an empty std::function would throw, so options without an address source simply
    // contribute no subnets.
    if (_options.localIpv4Addresses) {
        for (const QString &address : _options.localIpv4Addresses())
            if (const auto prefix = subnetPrefix(address)) candidates << *prefix + QStringLiteral(".255");
    }
    candidates << _options.fixedBroadcastAddresses;

    QStringList result;
    for (const QString &candidate : std::as_const(candidates)) {
        const QHostAddress address = addressOf(candidate);
        // The probe socket is bound to IPv4, so IPv6 addresses are dropped along with unreadable
        // text. Duplicates are then compared in the form QHostAddress prints, so stray spaces do
        // not hide a repeat.
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        const QString text = address.toString();
        if (!result.contains(text)) result << text;
    }
    return result;
}

QStringList LanServerDiscovery::subnetHosts() const {
    QStringList hosts;
    QSet<QString> prefixes;
    if (!_options.localIpv4Addresses) return hosts;
    for (const QString &address : _options.localIpv4Addresses()) {
        const auto prefix = subnetPrefix(address);
        if (!prefix || addressOf(*prefix + QStringLiteral(".1")).isNull() || prefixes.contains(*prefix)) continue;
        prefixes.insert(*prefix);
        // Leaves out .0 and .255, the network and broadcast addresses of a /24.
        for (int host = 1; host <= 254; ++host) hosts << *prefix + QLatin1Char('.') + QString::number(host);
    }
    return hosts;
}

QCoro::Task<QList<DiscoveredServer>> LanServerDiscovery::discover() const {
    // The run works on copies: it must not need this object once it waits.
    return runDiscovery(_options, broadcastAddresses(), subnetHosts());
}

QCoro::Task<QList<DiscoveredServer>> LanServerDiscovery::dropUnreachable(QList<DiscoveredServer> servers) const {
    return dropUnreachableServers(std::move(servers), _options);
}

const Provider<LanServerDiscovery> lanServerDiscoveryProvider(
    QStringLiteral("lanServerDiscoveryProvider"),
    [](ProviderRef &) { return std::make_shared<LanServerDiscovery>(); }, ProviderLifetime::autoDispose);

}  // namespace moravine

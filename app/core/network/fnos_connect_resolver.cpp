/*
 * Turns what the user typed into an ordered list of addresses at which the NAS may be reached,
 * from the local network down to the relay. resolveCandidates() runs the whole path:
 * extractFnosId() finds the connect id, queryConnectionParams() asks the relay domains for the
 * NAS's addresses with a signed POST, and buildCandidates() lays them out. Without an id the list
 * is empty and nothing is sent; without a usable answer only the relay address remains. The text
 * functions need no network and also serve the sign-in client. A resolver uses one HTTP client for
 * its queries, and the provider closes it on disposal.
 */
#include "core/network/fnos_connect_resolver.h"

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QRegularExpression>

#include <exception>

namespace moravine {

namespace {

const QRegularExpression &connectIdPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_-]{4,32}$"));
    return pattern;
}

const QRegularExpression &dottedIpv4Pattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return pattern;
}

// A host or text shaped like a connect id: not an IPv4 address, not localhost.
bool looksLikeConnectId(const QString &name) {
    // The pattern allows no dot, so "nas.local" fails, and "nas" is too short with three
    // characters. A single-word machine name such as "fileserver" does count as an id.
    return connectIdPattern().match(name).hasMatch() && !dottedIpv4Pattern().match(name).hasMatch() &&
           name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0;
}

bool hasHttpScheme(const QString &text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

// The part of `text` before "." + domain, when text ends with it; an empty
// domain matches nothing.
std::optional<QString> partBeforeDomain(const QString &text, const QString &domain) {
    // With the domain "relay.example" the suffix has 14 characters, so "abcd.relay.example" (18)
    // leaves "abcd". The domain on its own has no leading dot and gives nothing. The comparison is
    // case-sensitive.
    if (domain.isEmpty()) return std::nullopt;
    const QString suffix = QLatin1Char('.') + domain;
    if (!text.endsWith(suffix)) return std::nullopt;
    return text.left(text.size() - suffix.size());
}

// Drops the empty part that a text such as ".relay.example" leaves before the domain.
std::optional<QString> nonEmpty(const std::optional<QString> &text) {
    if (text && !text->isEmpty()) return text;
    return std::nullopt;
}

std::optional<QString> idFromUrlHost(const QUrl &url, const FnosRelayDomains &domains) {
    const QString host = url.host();  // QUrl gives registered names lower-cased
    // The domains are lower-cased to match the host from QUrl; a configured capital letter would
    // otherwise never compare equal.
    const QString primary = domains.primary.toLower();
    const QString secondary = domains.secondary.toLower();
    // "check" and "ctest" under the primary domain are not taken as connect ids.
    if (const auto part = nonEmpty(partBeforeDomain(host, primary));
        part && *part != QLatin1String("check") && *part != QLatin1String("ctest"))
        return part;
    if (const auto part = nonEmpty(partBeforeDomain(host, secondary))) return part;
    // On the bare domain the id is the first path segment: "/MyNas/login" gives "MyNas". It keeps
    // its case, unlike an id taken from the host name.
    if ((!primary.isEmpty() && host == primary) || (!secondary.isEmpty() && host == secondary)) {
        QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
        const QString first = path.section(QLatin1Char('/'), 0, 0);
        if (!first.isEmpty()) return first;
    }
    if (looksLikeConnectId(host)) return host;
    return std::nullopt;
}

// The port is always written out, so an IPv6 host must already have its brackets when it gets
// here.
QString candidateUrl(const char *scheme, const QString &host, int port) {
    return QLatin1String(scheme) + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port) +
           QLatin1String(kFnosAppPath);
}

// One tier of addresses: every https candidate first, then every http one.
void addAddressTier(QList<FnosEndpointCandidate> &out, const QStringList &addresses, FnosEndpointKind kind,
                    const FnosConnectionParams &params, bool bracketed) {
    // Only IPv6 literals need brackets, without which the colon before the port could not be told
    // from those of the address.
    const auto hostOf = [bracketed](const QString &address) {
        return bracketed ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    };
    // Two addresses A and B give https A, https B, http A, http B, so an encrypted address further
    // down the list still comes before any plain one of the same tier.
    for (const QString &address : addresses)
        out.append({candidateUrl("https", hostOf(address), params.httpsPort), kind, false});
    for (const QString &address : addresses)
        out.append({candidateUrl("http", hostOf(address), params.httpPort), kind, false});
}

// Anything but an array gives an empty list. Items that are blank or have no text form are
// dropped; the rest keep their order, duplicates included.
QStringList parseStringList(const QJsonValue &value) {
    QStringList items;
    if (!value.isArray()) return items;
    for (const QJsonValue &item : value.toArray()) {
        const QString text = json::readTextForm(item).value_or(QString()).trimmed();
        if (!text.isEmpty()) items.append(text);
    }
    return items;
}

// A fraction, 0, 70000 or a port sent as a string gives nothing, and fromJson() then uses its
// default.
std::optional<int> parsePort(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < 1 || number > 65535) return std::nullopt;
    return int(number);
}

QUrl defaultQueryUrl(const QString &domain) {
    return QUrl(QStringLiteral("https://") + domain + QLatin1String(kFnosConnectPath));
}

}  // namespace

QString fnosEndpointKindName(FnosEndpointKind kind) {
    // There is no default case, so a compiler can point out an enumerator that was added without a
    // name. The return below serves values outside the enumeration.
    switch (kind) {
    case FnosEndpointKind::lan: return QStringLiteral("lan");
    case FnosEndpointKind::publicIpv6: return QStringLiteral("publicIpv6");
    case FnosEndpointKind::publicIpv4: return QStringLiteral("publicIpv4");
    case FnosEndpointKind::ddns: return QStringLiteral("ddns");
    case FnosEndpointKind::relay: return QStringLiteral("relay");
    }
    return QString();
}

QString FnosEndpointCandidate::toString() const {
    return QStringLiteral("FnosEndpointCandidate(url: ") + url + QStringLiteral(", kind: FnosEndpointKind.") +
           fnosEndpointKindName(kind) + QStringLiteral(", relay: ") +
           (relay ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

// No field is required. Missing lists come out empty, and buildCandidates() copes with that.
FnosConnectionParams FnosConnectionParams::fromJson(const QJsonObject &data) {
    FnosConnectionParams params;
    params.ipv4 = parseStringList(data.value(QLatin1String("ipv4")));
    params.publicIpv4 = parseStringList(data.value(QLatin1String("publicIpv4")));
    params.publicIpv6 = parseStringList(data.value(QLatin1String("publicIpv6")));
    params.fn = parseStringList(data.value(QLatin1String("fn")));
    // toObject() gives an empty object when "port" is missing or of another type, so both ports
    // then take their defaults.
    const QJsonObject port = data.value(QLatin1String("port")).toObject();
    params.httpPort = parsePort(port.value(QLatin1String("httpPort"))).value_or(5666);
    params.httpsPort = parsePort(port.value(QLatin1String("httpsPort"))).value_or(5667);
    params.ddns = json::readTextForm(data.value(QLatin1String("ddns")));
    return params;
}

std::optional<QString> extractFnosId(const QString &input) {
    const FnosRelayDomains &domains = fnosRelayDomains();
    QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;

    // A URL without a recognisable id does not end the search. The steps below then see "https:"
    // as the part before the first slash, and its colon keeps it from looking like an id.
    if (hasHttpScheme(text)) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            if (auto id = idFromUrlHost(url, domains)) return id;
        }
    }

    // From here on text is only the part before the first slash, so "abcd/login" still reaches the
    // shape test below as "abcd".
    if (text.contains(QLatin1Char('/'))) {
        const QStringList pieces = text.split(QLatin1Char('/'));
        text = pieces.first();
        if (const auto part = nonEmpty(partBeforeDomain(text, domains.primary))) return part;
        const bool isDomain = (!domains.primary.isEmpty() && text == domains.primary) ||
                              (!domains.secondary.isEmpty() && text == domains.secondary);
        // For "<primary>/abcd/x" the pieces are the domain, "abcd" and "x", and the second one is
        // the id. Its shape is not checked.
        if (pieces.size() >= 2 && isDomain && !pieces.at(1).isEmpty()) return pieces.at(1);
    }

    if (const auto part = nonEmpty(partBeforeDomain(text, domains.primary))) return part;
    if (const auto part = nonEmpty(partBeforeDomain(text, domains.secondary))) return part;
    // Comes last because it is the loosest test; the relay domains have had their chance by now.
    if (looksLikeConnectId(text)) return text;
    return std::nullopt;
}

// Looser than extractFnosId(): a relay domain anywhere in the text is enough. A true answer
// therefore does not promise that an id can be extracted, and callers still have to handle an
// empty result.
bool isFnosIdentifier(const QString &input) {
    const FnosRelayDomains &domains = fnosRelayDomains();
    const QString text = input.trimmed();
    if (text.isEmpty()) return false;
    if ((!domains.primary.isEmpty() && text.contains(domains.primary)) ||
        (!domains.secondary.isEmpty() && text.contains(domains.secondary)))
        return true;
    QString name;
    if (hasHttpScheme(text)) {
        const QUrl url(text, QUrl::StrictMode);
        // An unusable URL leaves the whole text as the name, and its "://" fails the shape test.
        name = url.isValid() && !url.host().isEmpty() ? url.host() : text;
    } else {
        name = text.section(QLatin1Char('/'), 0, 0);
    }
    return looksLikeConnectId(name);
}

FnosConnectResolver::FnosConnectResolver(FnosConnectResolverOptions options) : _options(std::move(options)) {
    // Filled in once here, so that queryConnectionParams() can call it without a check.
    if (!_options.queryUrl) _options.queryUrl = defaultQueryUrl;
    HttpClientOptions clientOptions;
    clientOptions.connectTimeout = _options.connectTimeout;
    clientOptions.receiveTimeout = _options.receiveTimeout;
    // A relay that keeps trickling bytes is no better than a silent one.
    clientOptions.deadline = _options.connectTimeout + _options.receiveTimeout;
    // The signed query goes only to the address queryUrl() returns.
    clientOptions.followRedirects = false;
    _client = std::make_shared<HttpClient>(clientOptions);
}

FnosConnectResolver::~FnosConnectResolver() = default;

void FnosConnectResolver::close() { _client->close(); }

std::optional<QString> FnosConnectResolver::extractFnosId(const QString &text) const {
    // The qualification is needed: inside the class the plain name finds this member function
    // instead of the free one.
    return ::moravine::extractFnosId(text);
}

bool FnosConnectResolver::isFnosIdentifier(const QString &text) const { return ::moravine::isFnosIdentifier(text); }

FnosSignedHeaders FnosConnectResolver::generateAuthHeaders(const QString &fnId) {
    // The signature takes the current time and a nonce, so the headers belong to one request. The
    // query loop calls this anew for each domain instead of reusing them.
    return signFnosConnectQuery(fnId, fnosConnectSigningKeys(), QDateTime::currentMSecsSinceEpoch(),
                                fnosConnectNonce());
}

QCoro::Task<std::optional<FnosConnectionParams>> FnosConnectResolver::queryConnectionParams(QString fnId) {
    const FnosRelayDomains domains = fnosRelayDomains();
    // The client outlives this call even when the resolver goes first.
    const std::shared_ptr<HttpClient> client = _client;
    // A copy, because the second round of the loop calls it after a co_await, when the resolver
    // may be gone.
    const auto queryUrl = _options.queryUrl;
    const QByteArray body = fnosConnectQueryBody(fnId);

    // The secondary domain is asked only when the primary gave no usable answer; the first usable
    // answer ends the loop.
    for (const QString &domain : {domains.primary, domains.secondary}) {
        const QString host = QStringLiteral("https://") + domain;
        HttpRequest request = HttpRequest::post(queryUrl(domain).toString());
        request.body = body;
        for (const auto &[name, value] : generateAuthHeaders(fnId)) request.withHeader(name, value);
        request.withResponseType(HttpResponseType::bytes);

        std::exception_ptr failure;
        HttpResponseData response;
        try {
            auto send = client->send(std::move(request));
            response = co_await std::move(send);
        } catch (...) {
            // A failed request is kept as a value, so that it is logged below and the loop goes on
            // to the next domain instead of throwing at the caller.
            failure = std::current_exception();
        }
        if (!failure) {
            QString parseError;
            const std::optional<QJsonValue> reply = json::tryParseBody(response.body, &parseError);
            if (!reply) {
                DiagLog::warn(QStringLiteral("network"), QStringLiteral("fnos_connect_query_failed"),
                              {{QStringLiteral("host"), host}, {QStringLiteral("fnId"), fnId}},
                              QStringLiteral("Undecodable reply: ") + parseError);
                continue;
            }
            const QJsonObject object = reply->toObject();
            const QJsonValue code = object.value(QLatin1String("code"));
            const QJsonValue data = object.value(QLatin1String("data"));
            // Usable means an object with the number 0 as "code" and an object as "data". Any
            // other decodable reply moves on to the next domain without a log entry.
            if (reply->isObject() && code.isDouble() && code.toDouble() == 0 && data.isObject())
                co_return FnosConnectionParams::fromJson(data.toObject());
            continue;
        }
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("fnos_connect_query_failed"),
                      {{QStringLiteral("host"), host}, {QStringLiteral("fnId"), fnId}}, DiagError(failure));
    }
    co_return std::nullopt;
}

QList<FnosEndpointCandidate> FnosConnectResolver::buildCandidates(const QString &fnId,
                                                                  const std::optional<FnosConnectionParams> &params) {
    const QString primary = fnosRelayDomains().primary;
    const QString appPath = QLatin1String(kFnosAppPath);
    QList<FnosEndpointCandidate> candidates;
    // Without the NAS's own data the relay address can still be built, since it needs nothing but
    // the id and the primary domain.
    if (!params) {
        candidates.append({QStringLiteral("https://") + fnId + QLatin1Char('.') + primary + appPath,
                           FnosEndpointKind::relay, true});
        return candidates;
    }
    // The order of these calls is the order of the result. With one LAN address, default ports and
    // nothing else the list is https on 5667, http on 5666, then the relay.
    addAddressTier(candidates, params->ipv4, FnosEndpointKind::lan, *params, false);
    addAddressTier(candidates, params->publicIpv6, FnosEndpointKind::publicIpv6, *params, true);
    addAddressTier(candidates, params->publicIpv4, FnosEndpointKind::publicIpv4, *params, false);
    // fromJson() keeps this text as it was sent, so it is trimmed here, and a blank one adds no
    // candidates.
    const QString ddns = params->ddns.value_or(QString()).trimmed();
    if (!ddns.isEmpty()) {
        candidates.append({candidateUrl("https", ddns, params->httpsPort), FnosEndpointKind::ddns, false});
        candidates.append({candidateUrl("http", ddns, params->httpPort), FnosEndpointKind::ddns, false});
    }
    QStringList relayHosts = params->fn;
    // The relay host is made up from the id only when the NAS names none. It carries ":443" like
    // the listed form and loses it in the loop below.
    if (relayHosts.isEmpty()) relayHosts.append(fnId + QLatin1Char('.') + primary + QStringLiteral(":443"));
    for (QString host : relayHosts) {
        // 443 is the https default, so the four characters are dropped. Another port stays:
        // "relay.example:8443" is left as it is.
        if (host.endsWith(QLatin1String(":443"))) host.chop(4);
        candidates.append({QStringLiteral("https://") + host + appPath, FnosEndpointKind::relay, true});
    }
    return candidates;
}

QCoro::Task<QList<FnosEndpointCandidate>> FnosConnectResolver::resolveCandidates(QString input) {
    const std::optional<QString> fnId = ::moravine::extractFnosId(input);
    // An empty list tells the caller that the text is not a connect id, as opposed to the single
    // relay candidate of an unanswered query.
    if (!fnId) co_return QList<FnosEndpointCandidate>{};
    auto query = queryConnectionParams(*fnId);
    const std::optional<FnosConnectionParams> params = co_await std::move(query);
    co_return buildCandidates(*fnId, params);
}

const Provider<FnosConnectResolver> fnosConnectResolverProvider(
    QStringLiteral("fnosConnectResolverProvider"),
    [](ProviderRef &ref) {
        auto resolver = std::make_shared<FnosConnectResolver>();
        // A shared pointer in the callback would keep the resolver alive until disposal. If it is
        // already gone by then, there is nothing to close.
        std::weak_ptr<FnosConnectResolver> weak = resolver;
        ref.onDispose([weak] {
            if (auto alive = weak.lock()) alive->close();
        });
        return resolver;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine

#pragma once
// FnosConnectResolver: turns what the user typed (a connect id, a relay host
// or URL, or an ordinary address) into the connect id of an fnOS NAS, asks
// the relay service which addresses the NAS has, and answers the candidate
// base URLs of the music server on that NAS, best first: LAN, public IPv6,
// public IPv4, the NAS's dynamic-DNS name, and last the relay.
//
// The connect query goes to the first relay domain, then to the second
// (FnosRelayDomains), signed with the keys of fnos_connect_signing.h. A query
// that fails on both ends in the relay address of the first domain alone.
//
// The resolver keeps no state between calls; it owns one HTTP client of its
// own (connect limit 4 s, receive limit 6 s), closed with the resolver.

#include "core/network/fnos_connect_signing.h"
#include "core/providers/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

enum class FnosEndpointKind { lan, publicIpv6, publicIpv4, ddns, relay };

// "lan", "publicIpv6", ...
QString fnosEndpointKindName(FnosEndpointKind kind);

struct FnosEndpointCandidate {
    QString url;  // absolute base URL ending in the app path
    FnosEndpointKind kind = FnosEndpointKind::relay;
    bool relay = false;  // true only for relay candidates

    // "FnosEndpointCandidate(url: <url>, kind: FnosEndpointKind.<kind>, relay: <true|false>)"
    QString toString() const;

    friend bool operator==(const FnosEndpointCandidate &, const FnosEndpointCandidate &) = default;
};

// The "data" object of a successful connect-query reply.
struct FnosConnectionParams {
    QStringList ipv4;        // LAN IPv4 addresses
    QStringList publicIpv4;
    QStringList publicIpv6;
    QStringList fn;          // relay host names, optionally with ":443"
    int httpPort = 5666;
    int httpsPort = 5667;
    std::optional<QString> ddns;

    // Lists: the items of a JSON array as trimmed text, blanks dropped;
    // anything else is an empty list. Ports from the "port" object when they
    // are whole numbers from 1 to 65535, else the defaults.
    static FnosConnectionParams fromJson(const QJsonObject &data);

    friend bool operator==(const FnosConnectionParams &, const FnosConnectionParams &) = default;
};

// The connect id named by `text` (a bare id, "<id>.<relay domain>", a relay
// URL, "<relay domain>/<id>", ...), if any; uses the relay domains in effect.
std::optional<QString> extractFnosId(const QString &text);

// Whether `text` names an fnOS NAS: a relay domain anywhere in it, or a host
// shaped like a connect id (4 to 32 letters, digits, "_" and "-", no dots,
// not "localhost").
bool isFnosIdentifier(const QString &text);

struct FnosConnectResolverOptions {
    // Where the connect query for a relay domain goes.
    // Default: "https://" + domain + "/api/v1/fn/con".
    std::function<QUrl(const QString &domain)> queryUrl;
    std::chrono::milliseconds connectTimeout{4000};
    std::chrono::milliseconds receiveTimeout{6000};
};

class FnosConnectResolver {
public:
    explicit FnosConnectResolver(FnosConnectResolverOptions options = {});
    virtual ~FnosConnectResolver();

    FnosConnectResolver(const FnosConnectResolver &) = delete;
    FnosConnectResolver &operator=(const FnosConnectResolver &) = delete;

    // The candidates for `input`, best first. No connect id in the input:
    // an empty list and no request. Never throws.
    virtual QCoro::Task<QList<FnosEndpointCandidate>> resolveCandidates(QString input);

    // The connect query against the first, then the second relay domain.
    // Nothing when neither answered with code 0 and a data object. Never
    // throws.
    QCoro::Task<std::optional<FnosConnectionParams>> queryConnectionParams(QString fnId);

    // See the free functions of the same names.
    virtual std::optional<QString> extractFnosId(const QString &text) const;
    virtual bool isFnosIdentifier(const QString &text) const;

    // The three headers of one connect query, signed now with the keys in
    // effect and a fresh nonce.
    static FnosSignedHeaders generateAuthHeaders(const QString &fnId);

    // The candidate list for a connect id and the query's result (nothing:
    // the relay address on the first relay domain alone).
    static QList<FnosEndpointCandidate> buildCandidates(const QString &fnId,
                                                        const std::optional<FnosConnectionParams> &params);

    // Aborts open queries; later queries fail (and resolve to the fallback).
    void close();

private:
    FnosConnectResolverOptions _options;
    std::shared_ptr<HttpClient> _client;
};

// One resolver for the process; its client is closed when it is disposed.
extern const Provider<FnosConnectResolver> fnosConnectResolverProvider;

}  // namespace moravine

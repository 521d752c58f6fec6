#pragma once
// FnosConnectResolver: turns what the user typed (a connect id, a relay host
// or URL, or an ordinary address) into the connect id of an fnOS NAS and
// into the candidate base URLs of the music server on that NAS.
//
// This is the interface the server configuration uses. Until the resolver
// that queries the relay service is in place, the provider hands out this
// base class, which resolves nothing: no candidates, no connect id, no
// identifier. It says so once in the diagnostic log.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

enum class FnosEndpointKind { lan, publicIpv6, publicIpv4, ddns, relay };

struct FnosEndpointCandidate {
    QString url;  // absolute base URL ending in the app path
    FnosEndpointKind kind = FnosEndpointKind::relay;
    bool relay = false;

    friend bool operator==(const FnosEndpointCandidate &, const FnosEndpointCandidate &) = default;
};

class FnosConnectResolver {
public:
    virtual ~FnosConnectResolver() = default;

    // The candidates for `input`, best first. Never throws.
    virtual QCoro::Task<QList<FnosEndpointCandidate>> resolveCandidates(QString input);
    // The connect id named by `text`, if any.
    virtual std::optional<QString> extractFnosId(const QString &text) const;
    // Whether `text` names an fnOS NAS.
    virtual bool isFnosIdentifier(const QString &text) const;
};

extern const Provider<FnosConnectResolver> fnosConnectResolverProvider;

}  // namespace moravine

/*
 * Turns server addresses into one normal URL form and derives endpoints, identity, cache scope and
 * connection mode from the configuration record. Address entry, request building, deduplication
 * and the default URL go through normalizeServerUrl, which throws ServerUrlError on text it cannot
 * use. Deduplicated URLs feed the identity, and the cache scope prefers that identity, so altering
 * the normal form alters newly computed identities and can separate them from existing cache
 * scopes.
 */
#include "core/config/server_config.h"

#include "core/config/fnos_relay_domains.h"
#include "core/json/json_text.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>

namespace moravine {

namespace {

// A letter, then letters, digits, "+", "." or "-", then "://".
bool startsWithScheme(const QString &text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return scheme.match(text).hasMatch();
}

[[noreturn]] void throwInvalidServerUrl() { throw ServerUrlError(QString::fromUtf8(kInvalidServerUrlMessage)); }

int defaultPortFor(const QString &scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// Text without a scheme, such as "nas.local", parses as a path, so the result is empty;
// connectionMode() treats that as an unknown host.
QString lowerHostOf(const QString &url) {
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid()) return {};
    return parsed.host().toLower();
}

void appendJsonString(QString &out, const QString &text) { out += compactJsonString(text); }

bool isDigits(const QString &text) {
    // all_of is true for an empty range, so without this test "10..0.1" would pass as four numeric
    // parts.
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// These names are fixed, whereas fnosConnectionModeLabel gives text that depends on the current
// language.
QString fnosConnectionModeName(FnosConnectionMode mode) {
    switch (mode) {
    case FnosConnectionMode::lan: return QStringLiteral("lan");
    case FnosConnectionMode::ipv4Direct: return QStringLiteral("ipv4Direct");
    case FnosConnectionMode::ipv6Direct: return QStringLiteral("ipv6Direct");
    case FnosConnectionMode::relay: return QStringLiteral("relay");
    }
    return {};
}

QString fnosConnectionModeLabel(FnosConnectionMode mode) {
    switch (mode) {
    case FnosConnectionMode::lan: return AppLocalizations::of().text(QStringLiteral("connection.modeLan"));
    case FnosConnectionMode::ipv4Direct: return AppLocalizations::of().text(QStringLiteral("connection.modeIpv4Direct"));
    case FnosConnectionMode::ipv6Direct: return AppLocalizations::of().text(QStringLiteral("connection.modeIpv6Direct"));
    case FnosConnectionMode::relay: return AppLocalizations::of().text(QStringLiteral("connection.modeRelay"));
    }
    return {};
}

// ---- URL helpers -------------------------------------------------------------

QString normalizeServerUrl(const QString &url) {
    QString text = url.trimmed();
    // The test needs "://", so "nas:5000" counts as having no scheme. Left alone, it would be
    // parsed with "nas" as the scheme instead of the host.
    if (!startsWithScheme(text)) text.prepend(QStringLiteral("http://"));

    const QUrl parsed(text, QUrl::TolerantMode);
    if (!parsed.isValid()) throwInvalidServerUrl();
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) throwInvalidServerUrl();
    if (parsed.host().isEmpty()) throwInvalidServerUrl();

    QString path = parsed.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);

    QUrl result;
    result.setScheme(scheme);
    result.setUserInfo(parsed.userInfo(QUrl::FullyEncoded), QUrl::TolerantMode);
    result.setHost(parsed.host(QUrl::FullyEncoded).toLower(), QUrl::TolerantMode);
    const int port = parsed.port();
    if (port != -1 && port != defaultPortFor(scheme)) result.setPort(port);
    result.setPath(path, QUrl::TolerantMode);
    if (!result.isValid() || result.host().isEmpty()) throwInvalidServerUrl();
    return result.toString(QUrl::FullyEncoded);
}

QString normalizeServerAddress(const QString &address, bool useHttps) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) throw ServerUrlError(QString::fromUtf8(kServerAddressRequiredMessage));
    // A typed scheme wins over useHttps.
    if (startsWithScheme(trimmed)) return normalizeServerUrl(trimmed);
    // normalizeServerUrl would silently drop a query or fragment, so an address typed without a
    // scheme is refused here first.
    if (trimmed.contains(QLatin1Char('?')) || trimmed.contains(QLatin1Char('#')))
        throw ServerUrlError(QString::fromUtf8(kServerAddressQueryMessage));
    return normalizeServerUrl((useHttps ? QStringLiteral("https://") : QStringLiteral("http://")) + trimmed);
}

bool serverUrlUsesHttps(const QString &url) {
    try {
        return QUrl(normalizeServerUrl(url)).scheme() == QLatin1String("https");
    } catch (const ServerUrlError &) {
        // An unusable URL counts as not using HTTPS, so callers need no error handling of their
        // own.
        return false;
    }
}

QString serverAddressForEditing(const QString &url) {
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.host().isEmpty()) return url.trimmed();
    QString host = parsed.host();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    QString text = host;
    if (parsed.port() != -1) text += QLatin1Char(':') + QString::number(parsed.port());
    QString path = parsed.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (!path.isEmpty()) text += QLatin1Char('/') + path;
    return text;
}

QUrl buildServerUri(const QString &baseUrl, const QStringList &pathSegments,
                    const std::optional<ServerQueryParameters> &queryParameters) {
    // A blank base falls back to the placeholder, but a non-blank one that cannot be normalized
    // throws ServerUrlError.
    QUrl uri(baseUrl.trimmed().isEmpty() ? QString::fromLatin1(kUnconfiguredServerPlaceholder)
                                         : normalizeServerUrl(baseUrl));
    QStringList encoded;
    // The base path is already percent-encoded and is taken over as it is; encoding it again would
    // turn "%20" into "%2520".
    for (const QString &segment : uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        encoded << segment;
    for (const QString &segment : pathSegments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
    uri.setPath(encoded.isEmpty() ? QString() : QLatin1Char('/') + encoded.join(QLatin1Char('/')),
                QUrl::StrictMode);
    if (queryParameters) {
        QStringList items;
        // Keys and values are encoded before joining, so "a b&c" becomes "a%20b%26c" and its "&"
        // does not start another parameter.
        for (const auto &[key, value] : *queryParameters) {
            items << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        uri.setQuery(items.isEmpty() ? QString() : items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return uri;
}

QStringList dedupeServerUrls(const QStringList &urls) {
    QStringList result;
    for (const QString &url : urls) {
        if (url.trimmed().isEmpty()) continue;
        QString normalized;
        try {
            normalized = normalizeServerUrl(url);
        } catch (const ServerUrlError &) {
            continue;
        }
        if (!result.contains(normalized)) result << normalized;
    }
    return result;
}

QString serverIdentityForUrls(const QStringList &urls) {
    QStringList sorted = dedupeServerUrls(urls);
    if (sorted.isEmpty()) return {};
    // Sorting makes the identity independent of the order in which the addresses were given.
    std::sort(sorted.begin(), sorted.end());
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (i > 0) json += QLatin1Char(',');
        appendJsonString(json, sorted.at(i));
    }
    json += QLatin1Char(']');
    return QString::fromLatin1(json.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

namespace {
// The build's default server URL. Empty: a fresh installation asks for one.
constexpr const char *kDefaultServerUrl = "";
}  // namespace

QString resolveDefaultServerUrl() {
    const QString configured = QString::fromUtf8(kDefaultServerUrl).trimmed();
    // Blank must return early, because normalizeServerUrl throws when there is no host.
    if (configured.isEmpty()) return {};
    return normalizeServerUrl(configured);
}

// ---- the record ----------------------------------------------------------------

ServerConfig ServerConfig::unconfigured() {
    ServerConfig config;
    config.baseUrl = resolveDefaultServerUrl();
    const QString identity = serverIdentityForUrls({config.baseUrl});
    // The identity stays unset when there is no usable URL.
    if (!identity.isEmpty()) config.serverIdentity = identity;
    return config;
}

QStringList ServerConfig::endpointUrls() const {
    QStringList entries;
    if (!baseUrl.trimmed().isEmpty()) entries << baseUrl;
    if (internalBaseUrl) entries << *internalBaseUrl;
    if (externalBaseUrl) entries << *externalBaseUrl;
    const QString id = fnosId.value_or(QString()).trimmed();
    if (!id.isEmpty()) {
        entries << fnosRelayUrlForId(id);
        entries.removeIf([&id](const QString &entry) {
            const QString host = QUrl(entry.trimmed()).host();
            return host == id && !host.contains(QLatin1Char('.'));
        });
    }
    return dedupeServerUrls(entries);
}

// The first non-blank value wins: identity, then the base URL as written, then a fixed id, so the
// scope is not blank before a server is configured.
QString ServerConfig::cacheScopeId() const {
    const QString identity = serverIdentity.value_or(QString()).trimmed();
    if (!identity.isEmpty()) return identity;
    const QString base = baseUrl.trimmed();
    if (!base.isEmpty()) return base;
    return QString::fromLatin1(kUnconfiguredScopeId);
}

bool ServerConfig::isFnos() const {
    if (!fnosId.value_or(QString()).trimmed().isEmpty()) return true;
    if (isFnosRelayHost(lowerHostOf(baseUrl))) return true;
    return fnosToken && !fnosToken->isEmpty();
}

FnosConnectionMode ServerConfig::connectionMode() const {
    const QString host = lowerHostOf(baseUrl);
    if (isFnosRelayHost(host)) return FnosConnectionMode::relay;
    // The stored relay flag matters only when the base URL yields no host; otherwise the host
    // decides.
    if (host.isEmpty()) return isRelayMode ? FnosConnectionMode::relay : FnosConnectionMode::ipv4Direct;
    // Comes before the LAN test, so "::1" is reported as ipv6Direct although isLanHost accepts it.
    if (host.contains(QLatin1Char(':')) || host.startsWith(QLatin1Char('['))) return FnosConnectionMode::ipv6Direct;
    if (isLanHost(host)) return FnosConnectionMode::lan;
    // Everything left over ends here, including ordinary host names such as "music.example".
    return FnosConnectionMode::ipv4Direct;
}

bool ServerConfig::isLanHost(const QString &host) {
    const QString lower = host.toLower();
    if (lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1"))
        return true;
    if (lower.endsWith(QLatin1String(".local"))) return true;
    const QStringList parts = lower.split(QLatin1Char('.'));
    // All four parts must be digits, since only the first two are converted below;
    // "10.0.0.example" is thus not taken for a LAN address.
    if (parts.size() != 4 || !std::all_of(parts.begin(), parts.end(), isDigits)) return false;
    bool ok = false;
    const int first = parts.at(0).toInt(&ok);
    // A part made of digits can still be too large for an int.
    if (!ok) return false;
    const int second = parts.at(1).toInt(&ok);
    if (!ok) return false;
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

ServerConfig ServerConfig::copyWith(const Changes &changes) const {
    // The identity is carried over even when baseUrl changes, so a configuration that has one
    // keeps its cache scope when switching endpoints.
    ServerConfig copy = *this;
    if (changes.baseUrl) copy.baseUrl = *changes.baseUrl;
    if (changes.isRelayMode) copy.isRelayMode = *changes.isRelayMode;
    // An unset fnosToken means "leave it alone", so removal needs its own flag, which wins if both
    // are given.
    if (changes.clearFnosToken) {
        copy.fnosToken.reset();
    } else if (changes.fnosToken) {
        copy.fnosToken = changes.fnosToken;
    }
    return copy;
}

}  // namespace moravine

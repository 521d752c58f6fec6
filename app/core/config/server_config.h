#pragma once
// ServerConfig: the immutable record of the music server the program talks
// to: its active endpoint, its LAN and public addresses, the fnOS relay
// credentials and a stable identity of the server that survives address
// changes. `cacheScopeId` keys every per-server cache and the session store.
//
// The URL helpers below are the one path every server address goes through.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <utility>

namespace moravine {

// How the active endpoint is reached. Stored and shown by name.
enum class FnosConnectionMode { lan, ipv4Direct, ipv6Direct, relay };

QString fnosConnectionModeName(FnosConnectionMode mode);
// The label screens show after "连接方式：".
QString fnosConnectionModeLabel(FnosConnectionMode mode);

// Thrown by the URL helpers for an address that cannot be a server URL. The
// message is one of the fixed texts below and may be shown to the user.
class ServerUrlError : public std::invalid_argument {
public:
    explicit ServerUrlError(const QString &message)
        : std::invalid_argument(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

inline constexpr const char *kInvalidServerUrlMessage = "Server URL must be an http(s) URL with a host.";
inline constexpr const char *kServerAddressRequiredMessage = "Server address is required.";
inline constexpr const char *kServerAddressQueryMessage =
    "Server address must not contain query parameters or fragments.";
// The cache scope of a record without identity and base URL.
inline constexpr const char *kUnconfiguredScopeId = "__unconfigured__";

// ---- URL helpers -------------------------------------------------------------

// The canonical form of a server URL: trimmed, "http://" put in front when
// there is no scheme, scheme and host lower-cased, the default port dropped,
// trailing "/" of the path removed, query and fragment dropped.
// HTTP://Nas.Local:80/music/ becomes http://nas.local/music. Throws
// ServerUrlError unless the result is an http(s) URL with a host.
QString normalizeServerUrl(const QString &url);

// What a user typed into the sign-in form, as a server URL: text with a
// scheme is normalised as it is; otherwise "https://" or "http://" (by
// `useHttps`) is put in front. Throws ServerUrlError for blank text and for
// text without a scheme that carries a query or fragment.
QString normalizeServerAddress(const QString &address, bool useHttps);

// The scheme of the normalised URL is https (false for an invalid URL).
bool serverUrlUsesHttps(const QString &url);

// The form-field text for a stored URL: host, ":port" when explicit, then
// "/" and the path without leading and trailing "/" when there is one. IPv6
// hosts keep their brackets so that the text reads back as the same URL.
QString serverAddressForEditing(const QString &url);

using ServerQueryParameters = QList<std::pair<QString, QString>>;

// Where requests built before any configuration go: a host under the
// reserved top-level domain "invalid", which never resolves.
inline constexpr const char *kUnconfiguredServerPlaceholder = "http://unconfigured.moravine.invalid";

// The request URI for an API path: the normalised base (its path kept), then
// each segment encoded as one path segment ("/" inside a segment is escaped),
// and the query parameters, when given, as the whole query. A blank base
// gives the unconfigured placeholder host. Throws ServerUrlError for an
// invalid base.
QUrl buildServerUri(const QString &baseUrl, const QStringList &pathSegments,
                    const std::optional<ServerQueryParameters> &queryParameters = std::nullopt);

// Normalises every entry (null, blank and invalid entries are skipped) and
// keeps the first occurrence of each, in the order given.
QStringList dedupeServerUrls(const QStringList &urls);

// The stable identity of a server given its addresses: the de-duplicated,
// sorted addresses as a compact JSON array, UTF-8, base64url with "=" fill.
// An empty list gives the empty text.
QString serverIdentityForUrls(const QStringList &urls);

// The build's default server URL, normalised; empty in this build.
QString resolveDefaultServerUrl();

// ---- the record ----------------------------------------------------------------

class ServerConfig {
public:
    // The active endpoint, normalised; empty in the unconfigured record.
    QString baseUrl;
    // The LAN address, normalised.
    std::optional<QString> internalBaseUrl;
    // The public address, normalised; may be the relay URL.
    std::optional<QString> externalBaseUrl;
    // The active endpoint goes through the relay.
    bool isRelayMode = false;
    // fnOS access token sent to the relay as cookie and header.
    std::optional<QString> fnosToken;
    // The fnOS connect id of the NAS.
    std::optional<QString> fnosId;
    // A server address has been stored.
    bool configured = false;
    // Stable identity of the server across address changes.
    std::optional<QString> serverIdentity;

    // The record before anything was configured.
    static ServerConfig unconfigured();

    // Every address of the server, in order (base, internal, external, relay
    // URL from the fnOS id), without bare-id entries, de-duplicated.
    QStringList endpointUrls() const;
    // serverIdentity, else baseUrl, else "__unconfigured__" (trimmed).
    QString cacheScopeId() const;
    // An fnOS id, a relay host as base URL, or an fnOS token.
    bool isFnos() const;
    FnosConnectionMode connectionMode() const;
    bool isLan() const { return connectionMode() == FnosConnectionMode::lan; }

    // localhost, 127.0.0.1, ::1, *.local, and the private IPv4 ranges
    // 10/8, 192.168/16, 172.16/12.
    static bool isLanHost(const QString &host);

    // A copy with the given fields replaced. With clearFnosToken the copy has
    // no token; otherwise a given token replaces the old one.
    struct Changes {
        std::optional<QString> baseUrl;
        std::optional<bool> isRelayMode;
        std::optional<QString> fnosToken;
        bool clearFnosToken = false;
    };
    ServerConfig copyWith(const Changes &changes) const;

    friend bool operator==(const ServerConfig &, const ServerConfig &) = default;
};

}  // namespace moravine

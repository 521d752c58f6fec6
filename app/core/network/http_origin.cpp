/*
 * Reduces URLs to comparable origins and, separately, renders an endpoint as text.
 */
#include "core/network/http_origin.h"

namespace moravine {

std::optional<HttpOrigin> httpOriginOf(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    HttpOrigin origin;
    origin.scheme = url.scheme().toLower();
    origin.host = url.host().toLower();
    const int defaultPort = origin.scheme == QLatin1String("https") ? 443 : origin.scheme == QLatin1String("http") ? 80 : -1;
    // The default applies only when the URL names no port: https without a port gives 443, ftp
    // without one gives -1.
    origin.port = url.port(defaultPort);
    return origin;
}

std::optional<HttpOrigin> httpOriginOf(const QString &url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return httpOriginOf(QUrl(trimmed));
}

bool isSameHttpOrigin(const QUrl &a, const QUrl &b) {
    const std::optional<HttpOrigin> first = httpOriginOf(a);
    // Without the check on first, two URLs without a host would compare equal as two empty
    // optionals.
    return first && first == httpOriginOf(b);
}

QString httpOrigin(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setUserInfo(url.userInfo());
    origin.setHost(url.host().toLower());
    // An absent port is -1 here, which leaves the port out of the text.
    origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

}  // namespace moravine

#pragma once
// The origin of an http(s) address: scheme, host and port. Two addresses
// with the same origin are the same server as far as credentials go; the
// path never matters.
//
//   isSameHttpOrigin(QUrl("http://nas:8080/app/moravine"), QUrl("HTTP://NAS:8080/x"))  // true
//   isSameHttpOrigin(QUrl("https://nas/"), QUrl("https://nas:443"))                     // true

#include <QString>
#include <QUrl>

#include <optional>

namespace moravine {

struct HttpOrigin {
    QString scheme;  // lower-case
    QString host;    // lower-case
    int port = -1;   // the explicit port, else 80 for http and 443 for https

    friend bool operator==(const HttpOrigin &, const HttpOrigin &) = default;
};

// None for an address that does not parse or has no host.
std::optional<HttpOrigin> httpOriginOf(const QUrl &url);
// The text is trimmed first; blank text has no origin.
std::optional<HttpOrigin> httpOriginOf(const QString &url);

// Both addresses have a host and their origins are equal.
bool isSameHttpOrigin(const QUrl &a, const QUrl &b);

// The scheme, user info, host and explicit port of a URL as text
// ("http://h:8080"), scheme and host lower-cased; empty for a URL without
// host. This is how a request to an absolute address records its endpoint.
QString httpOrigin(const QUrl &url);

}  // namespace moravine

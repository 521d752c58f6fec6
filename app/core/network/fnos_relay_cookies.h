#pragma once
// The credentials a request through the fnOS relay carries: the cookies
// "mode=relay", "fnos-token=<token>" and "token=<token>", and the header
// X-Fnos-Token. Every place that sends to the relay builds them here.
//
//   HttpHeaders headers;
//   addFnosRelayCredentials(headers, token);
//   // Cookie: mode=relay; fnos-token=T; token=T   X-Fnos-Token: T

#include "core/network/http_headers.h"

#include <QString>
#include <QStringList>

namespace moravine {

// The entries of the Cookie header, each trimmed, empty ones dropped.
QStringList cookieEntries(const HttpHeaders &headers);
// Sets the Cookie header to the entries joined by "; " (removes it when
// there are none).
void setCookieEntries(HttpHeaders &headers, const QStringList &entries);

// Adds "mode=relay" unless an entry starts with it and, when `token` is not
// empty, "fnos-token=" + token unless an entry starts with "fnos-token=",
// "token=" + token unless that entry is there, and X-Fnos-Token. With
// `replaceTokens`, earlier "fnos-token=" and "token=" entries go first.
// Other cookies stay as they are.
void addFnosRelayCredentials(HttpHeaders &headers, const QString &token, bool replaceTokens = false);

// Removes what addFnosRelayCredentials adds.
void removeFnosRelayCredentials(HttpHeaders &headers);

}  // namespace moravine

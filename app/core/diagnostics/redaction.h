#pragma once
// The one way to make a text or an address safe to log, show or send in a
// report when it may carry credentials: stream URLs (their `access_token`),
// the engine's own messages that quote such a URL, request header dumps with
// a `Cookie` (relay credentials) or `X-Fnos-Token`.
//
//   DiagLog::warn("player", "engine_error", {{"message", redactSensitive(text)}});
//   errorMessage = redactSensitive(engineMessage);   // before it reaches the screen
//
// redactSensitive applies everything DiagLog::redact does (bearer tokens,
// token/password/... key-value pairs, access_token query values, user info)
// and also hides the whole value of Cookie, Set-Cookie and X-Fnos-Token
// header lines and percent-encoded access_token values. The text otherwise
// stays as it was (no cut).

#include <QString>
#include <QUrl>

namespace moravine {

QString redactSensitive(const QString &text);

// Only the part of redactSensitive that DiagLog::redact lacks: the values of
// Cookie, Set-Cookie and X-Fnos-Token header lines and percent-encoded
// access_token values. Text that has been through it stays as it is.
QString redactCredentialHeaders(const QString &text);

// The address as text with sensitive query values, user info and fragment
// values redacted (DiagLog::safeUri).
QString redactSensitiveUrl(const QUrl &url);

}  // namespace moravine

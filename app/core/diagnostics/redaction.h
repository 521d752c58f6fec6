#pragma once
// The one way to make a text or an address safe to log, show or send in a
// report when it may carry credentials: stream URLs (their `access_token`),
// the engine's own messages that quote such a URL, request header dumps with
// a `Cookie` (relay credentials) or `X-Fnos-Token`.
//
//   DiagLog::warn("player", "engine_error", {{"message", redactSensitive(text)}});
//   errorMessage = redactSensitive(engineMessage);   // before it reaches the screen
//
// redactSensitive hides bearer tokens, token/password/... key-value pairs,
// access_token query values (also percent-encoded), user info and the whole
// value of Cookie, Set-Cookie and X-Fnos-Token header lines. The text
// otherwise stays as it was (no cut). DiagLog::redact is the same, so every
// DiagLog line is made safe this way; installRedactingMessageHandler does it
// for every other message the process writes to its log output.

#include <QString>
#include <QUrl>

namespace moravine {

QString redactSensitive(const QString &text);

// Only the header part: the values of Cookie, Set-Cookie and X-Fnos-Token
// header lines and percent-encoded access_token values. Text that has been
// through it stays as it is.
QString redactCredentialHeaders(const QString &text);

// Puts redactSensitive in front of the Qt message handler in use, so that
// what any part of the process logs (Qt's own warnings, QML messages that
// quote an address, a request dump) reaches the log output without
// credentials. Installed once at start-up; a second call does nothing. It
// also holds back what should not reach the terminal (terminal_output.h).
void installRedactingMessageHandler();

// The address as text with sensitive query values, user info and fragment
// values redacted (DiagLog::safeUri).
QString redactSensitiveUrl(const QUrl &url);

}  // namespace moravine

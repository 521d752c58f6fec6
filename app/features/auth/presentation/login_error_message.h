#pragma once
// What the login page says about a failed sign-in, LAN discovery aside: the
// first matching rule gives the text.
//
//  1. an fnOS sign-in failure: its own message; a secure store failure:
//     its sentence for the user;
//  2. a TLS failure (by the failure's kind, see looksLikeTlsFailure): the
//     TLS help text;
//  3. "none of the addresses passed the health check": its own text;
//  4. a connection time-out: the time-out help text;
//  5. a refused connection: the refusal text;
//  6. a malformed address: the valid-address text;
//  7-9. a health-check answer that is not a healthy server's: a text per kind;
// 10. a network failure without any detail, in Chinese: the plain
//     cannot-reach text;
// 11. anything else: the localised ApiError message.

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>

namespace moravine {

// A failure of the TLS layer: an HTTP failure (or an ApiError made from one)
// of kind badCertificate, or an fnOS socket failure of the TLS handshake.
// Decided by the failure's kind, never by words in its message.
bool looksLikeTlsFailure(std::exception_ptr error);

QString loginErrorMessage(std::exception_ptr error, const AppLocalizations &l10n);

}  // namespace moravine

#pragma once
// What a failure means to the user, in the user's language: the one mapping
// from what the HTTP client and the API objects throw to catalogue texts, so
// that no screen shows "HttpFailure [...]", a JSON body or a system message.
//
//   catch (...) { _errorText = FailureText::of(std::current_exception()); }
//   _errorText = FailureText::of(apiError, FailureText::Subject::feature);
//   if (FailureText::isOffline(error)) ... show the offline state ...
//
// The server's unreachable, timed out or untrusted; the server does not have
// the feature (404 on a feature's own route, 405, 501); not allowed (403),
// signed out (401); gone (404 on an item); busy (503); other statuses; a
// reply that cannot be read. Screens that must show the server's own message
// (where it explains a refusal in the user's terms) use serverMessage().

#include "core/network/api_error.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <optional>

namespace moravine::FailureText {

// What a 404 means for the request: an item that is gone, or a feature the
// server does not have (its list, its status, its providers).
enum class Subject { item, feature };

QString of(const ApiError &error, Subject subject, const AppLocalizations &l10n);
QString of(const ApiError &error, Subject subject = Subject::item);
// Any exception: an ApiError, an HttpFailure (converted) or anything else.
QString of(std::exception_ptr error, Subject subject = Subject::item);

// For work that may fail on this computer as well as on the server (a
// store, a file, a local service): a failed request reads as of(); any
// other failure as the "something went wrong" text (its details go to the
// log, not to the screen).
QString ofAny(std::exception_ptr error, Subject subject = Subject::item);

// of(), followed by the server's own words when it explained why it would
// not take what was sent (400, 409, 422): a form's input it refused.
QString withServerReason(const ApiError &error, Subject subject = Subject::item);

// The server could not be reached at all (no reply): lists show the offline
// state and what still works.
bool isOffline(const ApiError &error);
bool isOffline(std::exception_ptr error);

// The server's own explanation ("message" or "error" of its reply), as plain
// text, when the failure carried one; nothing for transport failures and for
// replies that said nothing.
std::optional<QString> serverMessage(const ApiError &error);

}  // namespace moravine::FailureText

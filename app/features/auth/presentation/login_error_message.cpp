/*
 * Picks the login page's text for a failed sign-in by testing the exception against rules in a
 * fixed order. The small helpers rethrow the exception_ptr to find its type and reduce it to a
 * transport kind, a socket error or a yes or no. HTTP failures and fnOS socket failures are two
 * separate sources, and the TLS, time-out and refusal rules consult both. What no rule claims ends
 * in the localised ApiError text.
 */
#include "features/auth/presentation/login_error_message.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/config/server_health_check.h"
#include "core/network/api_error.h"
#include "core/network/fnos_auth_client.h"
#include "core/network/http_failure.h"
#include "core/storage/secure_store.h"
#include "features/auth/domain/auth_errors.h"
#include "l10n/l10n_helpers.h"

#include <optional>
#include <stdexcept>

namespace moravine {

namespace {

// The transport's view of a failure: its kind and the transport's own text.
struct TransportFailure {
    HttpFailureKind kind;
    QString error;
};

// An ApiError counts only when it carries a failure kind; one without, like any other exception,
// gives nullopt, and the callers go on to the fnOS socket check.
std::optional<TransportFailure> transportFailureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return TransportFailure{failure.kind(), failure.error()};
    } catch (const ApiError &apiError) {
        if (apiError.failureKind()) return TransportFailure{*apiError.failureKind(), apiError.transportError()};
    } catch (...) {
    }
    return std::nullopt;
}

// The rethrow reveals the stored exception's type; the catch-all keeps unrelated types from
// escaping into the rule being tested.
std::optional<QAbstractSocket::SocketError> fnosSocketErrorOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FnosSocketError &socketError) {
        return socketError.error();
    } catch (...) {
    }
    return std::nullopt;
}

bool isTlsSocketError(QAbstractSocket::SocketError error) {
    return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
           error == QAbstractSocket::SslInvalidUserDataError;
}

bool isConnectionTimeout(std::exception_ptr error) {
    // A transport failure settles the answer by its kind, even when that answer is no; the socket
    // error is looked at just for failures that have no transport view.
    if (const auto failure = transportFailureOf(error)) return failure->kind == HttpFailureKind::connectionTimeout;
    if (const auto socket = fnosSocketErrorOf(error)) return *socket == QAbstractSocket::SocketTimeoutError;
    return false;
}

// The transport spells a refusal "Connection refused" (the platform's own
// text of the socket error); the fnOS socket reports it as its error code.
bool isConnectionRefused(std::exception_ptr error) {
    if (const auto failure = transportFailureOf(error))
        return failure->kind == HttpFailureKind::connectionError &&
               failure->error.contains(QLatin1String("Connection refused"), Qt::CaseInsensitive);
    if (const auto socket = fnosSocketErrorOf(error)) return *socket == QAbstractSocket::ConnectionRefusedError;
    return false;
}

// A state error that says no configured address passed the health check.
bool isHealthCheckStateError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ServerConfigStateError &stateError) {
        // The decision hangs on the words "health check" in the message, in lower case. Rewording
        // those messages where they are thrown would send this failure on to the later rules.
        return stateError.message().contains(QLatin1String("health check"));
    } catch (const AuthStateError &stateError) {
        return stateError.message().contains(QLatin1String("health check"));
    } catch (...) {
    }
    return false;
}

}  // namespace

bool looksLikeTlsFailure(std::exception_ptr error) {
    // Needed before the helpers run, since std::rethrow_exception must not be given a null
    // pointer.
    if (!error) return false;
    if (const auto failure = transportFailureOf(error)) return failure->kind == HttpFailureKind::badCertificate;
    if (const auto socket = fnosSocketErrorOf(error)) return isTlsSocketError(*socket);
    return false;
}

QString loginErrorMessage(std::exception_ptr error, const AppLocalizations &l10n) {
    // A null pointer has nothing to rethrow, so it goes straight to the general text instead of
    // entering the rules.
    if (!error) return ApiErrorL10n::localizedMessage(ApiError::fromObject(error), l10n);

    // 1. The fnOS sign-in's own message; the keyring's sentence for the
    // user (its what() holds the secret service's own D-Bus text).
    try {
        std::rethrow_exception(error);
    } catch (const FnosAuthException &fnos) {
        return fnos.message();
    } catch (const SecureStoreError &keyring) {
        return keyring.userMessage();
    } catch (...) {
    }
    // 2. - 5.
    if (looksLikeTlsFailure(error)) return l10n.text(QStringLiteral("login.tlsFailure"));
    // Stands after the TLS rule, so a failure that is both gets the TLS help, and before the
    // type-based rules, so this state error is not left to the general text.
    if (isHealthCheckStateError(error)) return l10n.text(QStringLiteral("login.noHealthyAddress"));
    if (isConnectionTimeout(error)) return l10n.text(QStringLiteral("login.connectionTimedOut"));
    if (isConnectionRefused(error)) return l10n.text(QStringLiteral("login.connectionRefused"));

    // The handlers run on the type of the exception. An ApiError that fails the condition in its
    // handler leaves it without a return, as unknown types do, and reaches the last rule.
    try {
        std::rethrow_exception(error);
    } catch (const std::invalid_argument &) {
        // 6. A malformed address (ServerUrlError and other argument errors).
        return l10n.text(QStringLiteral("login.invalidAddress"));
    } catch (const ServerHealthCheckException &health) {
        // 7. - 9.
        switch (health.failure()) {
        case ServerHealthCheckFailure::fnosRelayAuthRequired:
            return l10n.text(QStringLiteral("login.relayAuthRequired"));
        case ServerHealthCheckFailure::invalidResponse:
            return l10n.text(QStringLiteral("login.healthInvalidResponse"));
        case ServerHealthCheckFailure::unexpectedStatus:
            // Leaves the switch for the one text that takes a parameter: the reported status, or
            // an empty text when there is none.
            break;
        }
        return l10n.text(QStringLiteral("login.healthUnexpectedStatus"),
                         {{QStringLiteral("status"), health.reportedStatus().value_or(QString())}});
    } catch (const ApiError &apiError) {
        // 10.
        if (l10n.isZh() && !apiError.statusCode() &&
            (apiError.message().isEmpty() || apiError.message() == ApiError::networkRequestFailed))
            return l10n.text(QStringLiteral("login.cannotReachServer"));
    } catch (...) {
    }
    // 11.
    return ApiErrorL10n::localizedMessage(ApiError::fromObject(error), l10n);
}

}  // namespace moravine

/*
 * Maps a failed request to a text for the user by going from the most to the least specific
 * evidence: the HTTP status, then the failure kind, then the message. The overloads taking an
 * exception_ptr convert it to an ApiError and join the same path, while ofAny() first separates
 * request failures from other exceptions. isOffline() and serverMessage() read the same fields, so
 * a new transport message or failure kind has to be considered in each of them as well as in of().
 */
#include "l10n/failure_text.h"

#include "core/network/http_failure.h"

namespace moravine::FailureText {

namespace {

// Compares the whole message with the fixed transport texts, so one with extra words around it
// does not count.
bool isTransportMessage(const QString &message) {
    return message == ApiError::networkRequestFailed || message == ApiError::networkRequestTimedOut ||
           message == ApiError::networkUnreachable;
}

}  // namespace

// A status code proves that a server replied, so it rules out offline whatever the kind or message
// says. The message is consulted only when there is no failure kind either.
bool isOffline(const ApiError &error) {
    if (error.statusCode()) return false;
    if (const auto kind = error.failureKind()) {
        switch (*kind) {
        case HttpFailureKind::connectionError:
        case HttpFailureKind::connectionTimeout:
        case HttpFailureKind::sendTimeout:
        case HttpFailureKind::receiveTimeout: return true;
        // A bad certificate, an unreadable response, a cancelled request and an unknown failure do
        // not count as being offline.
        default: return false;
        }
    }
    return isTransportMessage(error.message());
}

bool isOffline(std::exception_ptr error) {
    if (!error) return false;
    return isOffline(ApiError::fromObject(error));
}

// Without a status there was no reply to quote. A message that is blank after trimming, or that is
// one of the client's own transport texts, is not passed on as the server's words.
std::optional<QString> serverMessage(const ApiError &error) {
    if (!error.statusCode()) return std::nullopt;
    const QString message = error.message().trimmed();
    if (message.isEmpty() || isTransportMessage(message)) return std::nullopt;
    return message;
}

QString of(const ApiError &error, Subject subject, const AppLocalizations &l10n) {
    const auto text = [&l10n](const char *key) { return l10n.text(QLatin1String("failure.") + QLatin1String(key)); };
    // Tested before the status, so an oversized reply is reported as such even if the error also
    // carries a code.
    if (error.message() == ApiError::serverReplyTooLarge) return text("tooLarge");
    if (const auto status = error.statusCode()) {
        const int code = *status;
        if (code == 401) return text("signedOut");
        if (code == 403) return text("notAllowed");
        // Only here does the subject change the text: a missing feature reads as unsupported, a
        // missing item as not found.
        if (code == 404) return subject == Subject::feature ? text("unsupported") : text("notFound");
        if (code == 405 || code == 501) return text("unsupported");
        if (code == 503) return text("busy");
        // 501 and 503 have returned by now, so this takes the remaining codes from 500 up: 502
        // gives "failure.serverProblem" with code 502.
        if (code >= 500) return l10n.text(QStringLiteral("failure.serverProblem"), {{QStringLiteral("code"), code}});
        return l10n.text(QStringLiteral("failure.refused"), {{QStringLiteral("code"), code}});
    }
    if (const auto kind = error.failureKind()) {
        switch (*kind) {
        case HttpFailureKind::connectionError: return text("offline");
        case HttpFailureKind::connectionTimeout:
        case HttpFailureKind::sendTimeout:
        case HttpFailureKind::receiveTimeout: return text("timedOut");
        case HttpFailureKind::badCertificate: return text("certificate");
        case HttpFailureKind::badResponse: return text("unreadable");
        case HttpFailureKind::cancel:
        case HttpFailureKind::unknown: return text("unexpected");
        }
    }
    // Must come before the next test, which also accepts the timeout message and would report it
    // as offline.
    if (error.message() == ApiError::networkRequestTimedOut) return text("timedOut");
    if (isTransportMessage(error.message())) return text("offline");
    // An API object's own failure: a reply it could not read.
    return text("unreadable");
}

QString of(const ApiError &error, Subject subject) { return of(error, subject, AppLocalizations::of()); }

QString of(std::exception_ptr error, Subject subject) {
    if (!error) return of(ApiError(), subject);
    return of(ApiError::fromObject(error), subject);
}

// Rethrows to learn the exception's type. Unlike of(), it does not convert unknown types to an
// ApiError: they get the general "failure.unexpected" text.
QString ofAny(std::exception_ptr error, Subject subject) {
    // std::rethrow_exception() requires a non-null pointer, so null has to be handled before the
    // try block.
    if (!error) return of(ApiError(), subject);
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return of(ApiError::fromHttpException(failure), subject);
    } catch (const ApiError &apiError) {
        return of(apiError, subject);
    } catch (...) {
    }
    return AppLocalizations::of().text(QStringLiteral("failure.unexpected"));
}

QString withServerReason(const ApiError &error, Subject subject) {
    QString text = of(error, subject);
    // Zero stands for no status and matches none of the codes tested below.
    const int status = error.statusCode().value_or(0);
    // These three codes all get the "failure.refused" text from of(), so a 409 with the message
    // "Name taken" reads as that text, a space and "Name taken". With no usable server message the
    // text stays as it is.
    if (const auto message = serverMessage(error); message && (status == 400 || status == 409 || status == 422))
        text += u' ' + *message;
    return text;
}

}  // namespace moravine::FailureText

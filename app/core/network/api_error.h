#pragma once
// The one error type of calls to the server's API. API objects convert
// whatever the HTTP client throws with ApiError::fromObject; screens show its
// localised message (ApiErrorL10n in l10n/). A copyable value, so controller
// state can hold it.

#include "core/network/http_failure.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace moravine {

class ApiError : public std::exception {
public:
    // The fixed English texts for transport failures; the localisation maps
    // them to user texts.
    static constexpr QLatin1String networkRequestTimedOut{"Network request timed out"};
    static constexpr QLatin1String networkUnreachable{"Network unreachable"};
    static constexpr QLatin1String networkRequestFailed{"Network request failed"};
    // The reply was larger than the client keeps in memory.
    static constexpr QLatin1String serverReplyTooLarge{"Server reply too large"};

    explicit ApiError(QString message = {}, std::optional<int> statusCode = std::nullopt);

    // An HttpFailure gives fromHttpException, an ApiError itself, anything
    // else an ApiError with the object's text form and no status.
    static ApiError fromObject(const std::exception &error);
    // The exception in flight (catch (...) { ApiError::fromObject(std::current_exception()); }).
    static ApiError fromObject(std::exception_ptr error);
    // Status = the response's status code; message = the body's "message"
    // when it is text, else its "error" when that is text, else
    // messageForType of the kind; a reply over the client's size limit gives
    // serverReplyTooLarge.
    static ApiError fromHttpException(const HttpFailure &failure);
    static QString messageForType(HttpFailureKind kind);

    const QString &message() const { return m_message; }
    const std::optional<int> &statusCode() const { return m_statusCode; }
    // For an error converted from an HttpFailure: its kind and the
    // transport's own error text (empty when there was none). Screens that
    // explain a failure (a TLS handshake, a refused connection) read these
    // rather than the message. Not part of equality.
    const std::optional<HttpFailureKind> &failureKind() const { return m_failureKind; }
    const QString &transportError() const { return m_transportError; }

    // The message, or "message (status)".
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const ApiError &a, const ApiError &b) {
        return a.m_message == b.m_message && a.m_statusCode == b.m_statusCode;
    }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::optional<HttpFailureKind> m_failureKind;
    QString m_transportError;
    QByteArray m_what;
};

}  // namespace moravine

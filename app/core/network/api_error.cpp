/*
 * Turns whatever an API call throws into a copyable ApiError. The exception_ptr overload rethrows
 * to learn the type, the std::exception overload picks out HttpFailure and ApiError, and
 * fromHttpException() chooses the message: a text from the JSON body first, else a fixed text for
 * the failure.
 */
#include "core/network/api_error.h"

#include <QJsonObject>

namespace moravine {

// Members are initialised in declaration order, with m_what last, so toString() already sees the
// message and status: "Not found" with 404 gives "Not found (404)". what() can then return a
// pointer into a stored buffer.
ApiError::ApiError(QString message, std::optional<int> statusCode)
    : m_message(std::move(message)), m_statusCode(statusCode), m_what(toString().toUtf8()) {}

QString ApiError::toString() const {
    if (!m_statusCode) return m_message;
    return QStringLiteral("%1 (%2)").arg(m_message).arg(*m_statusCode);
}

ApiError ApiError::fromObject(const std::exception &error) {
    if (const auto *failure = dynamic_cast<const HttpFailure *>(&error)) return fromHttpException(*failure);
    if (const auto *apiError = dynamic_cast<const ApiError *>(&error)) return *apiError;
    return ApiError(QString::fromUtf8(error.what()));
}

ApiError ApiError::fromObject(std::exception_ptr error) {
    // rethrow_exception() must not be given a null pointer, so this check comes first.
    if (!error) return ApiError(QStringLiteral("null"));
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return fromObject(e);
    } catch (const QString &text) {
        return ApiError(text);
    } catch (...) {
        return ApiError(QStringLiteral("Unknown error"));
    }
}

ApiError ApiError::fromHttpException(const HttpFailure &failure) {
    std::optional<int> status;
    if (failure.response()) status = failure.response()->statusCode;
    QString message = failure.isReplyTooLarge() ? QString(serverReplyTooLarge) : messageForType(failure.kind());
    // A body {"message": 5, "error": "denied"} gives "denied", since a message that is not text is
    // passed over.
    if (failure.response() && failure.response()->json.isObject()) {
        const QJsonObject body = failure.response()->json.toObject();
        if (const QJsonValue text = body.value(QLatin1String("message")); text.isString())
            message = text.toString();
        else if (const QJsonValue error = body.value(QLatin1String("error")); error.isString())
            message = error.toString();
    }
    ApiError error(message, status);
    error.m_failureKind = failure.kind();
    error.m_transportError = failure.error();
    return error;
}

QString ApiError::messageForType(HttpFailureKind kind) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
        return networkRequestTimedOut;
    case HttpFailureKind::connectionError:
    case HttpFailureKind::badCertificate:
        return networkUnreachable;
    case HttpFailureKind::badResponse:
    case HttpFailureKind::cancel:
    case HttpFailureKind::unknown:
        break;
    }
    return networkRequestFailed;
}

}  // namespace moravine

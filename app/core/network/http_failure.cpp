/*
 * Builds the exception for a failed request. The constructor composes the whole log text once,
 * from the kind, the method, the address made safe for logs and whatever status and error text
 * exist, so that toString() and what() only hand out stored values.
 */
#include "core/network/http_failure.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

QString httpFailureKindName(HttpFailureKind kind) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpFailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpFailureKind::badCertificate: return QStringLiteral("badCertificate");
    case HttpFailureKind::badResponse: return QStringLiteral("badResponse");
    case HttpFailureKind::cancel: return QStringLiteral("cancel");
    case HttpFailureKind::connectionError: return QStringLiteral("connectionError");
    // There is no default label, so a compiler can warn when a new kind has no name here.
    case HttpFailureKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

HttpFailure::HttpFailure(HttpFailureKind kind, HttpRequestOptions requestOptions,
                         std::optional<HttpResponseData> response, QString error)
    : m_kind(kind),
      m_requestOptions(std::move(requestOptions)),
      m_response(std::move(response)),
      m_error(std::move(error)) {
    // Reads the members, because the parameters have been moved from by now.
    m_text = QStringLiteral("HttpFailure [%1]: %2 %3")
                 .arg(httpFailureKindName(m_kind), QString::fromLatin1(m_requestOptions.method),
                      DiagLog::safeUri(m_requestOptions.uri()));
    if (m_response) m_text += QStringLiteral(" status %1").arg(m_response->statusCode);
    if (!m_error.isEmpty()) m_text += QStringLiteral(" - ") + m_error;
    // what() returns a pointer into these bytes, so they have to live as long as the exception.
    m_what = m_text.toUtf8();
}

HttpFailure HttpFailure::replyTooLarge(HttpRequestOptions requestOptions, qint64 limitBytes) {
    HttpFailure failure(HttpFailureKind::badResponse, std::move(requestOptions), std::nullopt,
                        QStringLiteral("Reply body larger than the limit of %1 bytes").arg(limitBytes));
    failure.m_replyTooLarge = true;
    return failure;
}

}  // namespace moravine

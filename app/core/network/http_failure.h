#pragma once
// What the shared HTTP client throws when a request fails: the kind of
// failure, the options of the request, the response when one arrived and the
// underlying error text. API objects turn it into an ApiError
// (ApiError::fromObject); only the client itself throws it.

#include "core/network/http_request_options.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace moravine {

enum class HttpFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,  // a status that the request's status rule rejected, or a reply too large to keep
    cancel,
    connectionError,
    unknown,
};

// The kind's name as written in code and in the log ("connectionTimeout").
QString httpFailureKindName(HttpFailureKind kind);

class HttpFailure : public std::exception {
public:
    HttpFailure(HttpFailureKind kind, HttpRequestOptions requestOptions,
                std::optional<HttpResponseData> response = std::nullopt, QString error = {});

    // The reply's body grew past the client's limit (kind badResponse, no
    // response attached: what arrived of it was thrown away).
    static HttpFailure replyTooLarge(HttpRequestOptions requestOptions, qint64 limitBytes);

    HttpFailureKind kind() const { return m_kind; }
    bool isReplyTooLarge() const { return m_replyTooLarge; }
    const HttpRequestOptions &requestOptions() const { return m_requestOptions; }
    const std::optional<HttpResponseData> &response() const { return m_response; }
    // The underlying error's text (the transport's message), possibly empty.
    const QString &error() const { return m_error; }

    // "HttpFailure [kind]: METHOD url[ status N][ - error]", the address made
    // safe for logs.
    QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    HttpFailureKind m_kind;
    bool m_replyTooLarge = false;
    HttpRequestOptions m_requestOptions;
    std::optional<HttpResponseData> m_response;
    QString m_error;
    QString m_text;
    QByteArray m_what;
};

}  // namespace moravine

#pragma once
// For the tests of the server's APIs: the ApiError a call fails with, an
// interceptor that signs every request as one user, and a client signed so.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "support/await_task.h"

#include <QDebug>
#include <QString>

#include <memory>
#include <utility>

namespace moravine::test {

// The ApiError `task` fails with; a stand-in error names what happened
// instead (another failure, or none).
template <typename T>
ApiError failureOf(QCoro::Task<T> &&task) {
    try {
        awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error;
    } catch (const std::exception &error) {
        qWarning() << "not an ApiError:" << error.what();
        return ApiError(QStringLiteral("<not an ApiError>"));
    } catch (...) {
        return ApiError(QStringLiteral("<not an ApiError>"));
    }
    return ApiError(QStringLiteral("<no failure>"));
}

// Sends the bearer token of one user.
class BearerInterceptor final : public HttpInterceptor {
public:
    explicit BearerInterceptor(QString token) : _token(std::move(token)) {}
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        request.options.headers.set("Authorization", "Bearer " + _token.toUtf8());
        co_return request;
    }

private:
    QString _token;
};

// A client of the server at `options.baseUrl` whose requests all carry
// `token`.
inline std::shared_ptr<HttpClient> clientSignedAs(const QString &token, const HttpClientOptions &options) {
    auto client = std::make_shared<HttpClient>(options);
    client->addInterceptor(std::make_shared<BearerInterceptor>(token));
    return client;
}

inline std::shared_ptr<HttpClient> clientSignedAs(const QString &token, const QUrl &baseUrl) {
    HttpClientOptions options;
    options.baseUrl = baseUrl.toString();
    return clientSignedAs(token, options);
}

}  // namespace moravine::test

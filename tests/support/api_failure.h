#pragma once
// For the tests of the server's APIs: the ApiError a call fails with, and an
// interceptor that signs every request as one user.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "support/await_task.h"

#include <QDebug>
#include <QString>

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

}  // namespace moravine::test

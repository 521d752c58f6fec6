/*
 * Sends one request and turns whatever fails into ApiError; the exception is kept in a variable
 * and converted after the catch block.
 */
#include "core/network/api_call.h"

#include "core/network/api_error.h"

namespace moravine {

QCoro::Task<HttpResponseData> sendApiCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    std::exception_ptr failure;
    try {
        auto call = client->send(std::move(request));
        co_return co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

}  // namespace moravine

// One call to the server's API as the data layer makes it: whatever fails
// (the transport, the status rule, reading the reply) comes out as ApiError,
// the one error type screens and controllers know.

#pragma once

#include "core/network/http_client.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace moravine {

QCoro::Task<HttpResponseData> sendApiCall(std::shared_ptr<HttpClient> client, HttpRequest request);

}  // namespace moravine

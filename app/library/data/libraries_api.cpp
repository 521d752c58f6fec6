/*
 * Fetches the server's library list with one GET, reads it into summaries and offers the result as
 * an auto-disposed provider value.
 */
#include "library/data/libraries_api.h"

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "library/application/loading_holder.h"

namespace moravine {

QCoro::Task<QList<LibrarySummary>> fetchVisibleLibraries(std::shared_ptr<HttpClient> client) {
    try {
        auto request = HttpRequest::get(QStringLiteral("/api/v1/libraries"));
        auto send = client->send(std::move(request));
        const HttpResponseData reply = co_await std::move(send);
        // Thrown inside the try on purpose: the catch below turns it into an ApiError, just like a
        // failed request.
        if (!reply.json.isObject()) throw LibraryFormatError(QStringLiteral("Libraries reply is not an object"));
        co_return readLibrarySummaries(reply.json.toObject().value(QLatin1StringView("libraries")));
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

const Provider<TracksAsyncValue<QList<LibrarySummary>>> librariesProvider(
    QStringLiteral("librariesProvider"),
    [](ProviderRef &ref) {
        // Watched rather than read once, so that a replaced HTTP client loads the list again
        // through the new one.
        const auto client = ref.watch(httpClientProvider);
        return loadingHolder(ref, fetchVisibleLibraries(client));
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine

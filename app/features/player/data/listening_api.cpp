/*
 * Sends a batch of listening events to the server as one JSON POST over the shared HTTP client.
 * The body is assembled as text from the JSON of the single events, and the batch size is checked
 * before a request is made.
 */
#include "features/player/data/listening_api.h"

#include "core/network/http_api_provider.h"
#include "features/player/domain/player_errors.h"

#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

namespace moravine {

const QString HttpListeningApi::path = QStringLiteral("/api/v1/listening/events");

HttpListeningApi::HttpListeningApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QByteArray HttpListeningApi::requestBody(const QList<ListeningEvent> &events) {
    QString text = QStringLiteral("{\"events\":[");
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i > 0) text += QLatin1Char(',');
        // Inserted as it is, so each event's text must be a complete JSON object; events A and B
        // give {"events":[A,B]}.
        text += events.at(i).toJsonText();
    }
    return (text + QStringLiteral("]}")).toUtf8();
}

QCoro::Task<void> HttpListeningApi::submitEvents(QList<ListeningEvent> events) {
    if (events.isEmpty()) co_return;
    // A longer list is refused whole, not split: 120 events need three calls, such as 50, 50 and
    // 20.
    if (events.size() > maxBatch)
        throw PlayerArgumentError(QStringLiteral("events"), QStringLiteral("Must be at most 50."));
    auto request = HttpRequest::post(path)
                       .withBody(requestBody(events), "application/json")
                       .withResponseType(HttpResponseType::bytes);
    auto call = sendApiCall(_client, std::move(request));
    co_await std::move(call);
}

const Provider<ListeningApi> listeningApiProvider(QStringLiteral("listeningApiProvider"),
                                                  madeWithHttpClient<ListeningApi, HttpListeningApi>());

}  // namespace moravine

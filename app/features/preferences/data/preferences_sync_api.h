#pragma once
// The server's copy of the user's synchronised preferences, through the
// shared HTTP client (so base URL, bearer token, relay headers and endpoint
// failover are the client's):
//
//   GET /api/v1/me/preferences   every status below 500 is an answer; 404
//                                means nothing is stored
//   PUT /api/v1/me/preferences   {"payload": {...}}, 10 s to send and 10 s to
//                                receive; any status outside 200..299 fails
//
//   auto api = ProviderContainer::instance().read(preferencesSyncApiProvider);
//   std::optional<QJsonObject> stored = co_await api->fetch();
//   co_await api->push(encodeSyncablePreferences(record));
//
// Failures are thrown as ApiError.

#include "core/providers/provider.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace moravine {

class HttpClient;
struct HttpResponseData;

class PreferencesSyncApi {
public:
    static const QString path;
    static constexpr std::chrono::milliseconds pushSendTimeout{10'000};
    static constexpr std::chrono::milliseconds pushReceiveTimeout{10'000};

    explicit PreferencesSyncApi(std::shared_ptr<HttpClient> client);

    // The stored payload: the object under "payload" of the reply. Nothing
    // for a 404, or when the reply is not an object holding an object
    // "payload". Throws ApiError for 5xx statuses and transport failures.
    QCoro::Task<std::optional<QJsonObject>> fetch();
    // Stores `payload`; completes when the server has accepted it. The
    // reply's body is not read.
    QCoro::Task<void> push(QJsonObject payload);

    // What fetch() makes of a reply.
    static std::optional<QJsonObject> payloadFromResponse(const HttpResponseData &response);
    // The PUT body: {"payload": <payload as syncablePreferencesJson writes it>}.
    static QByteArray pushBody(const QJsonObject &payload);

private:
    std::shared_ptr<HttpClient> _client;
};

// Built over httpClientProvider.
extern const Provider<PreferencesSyncApi> preferencesSyncApiProvider;

}  // namespace moravine

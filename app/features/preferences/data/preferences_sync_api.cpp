/*
 * Moves one user's synchronised preferences to and from the server as a JSON object. Reading goes
 * through fetch(), which awaits a GET and lets payloadFromResponse() decide whether the reply
 * holds anything usable; writing goes through push(), which wraps the object with pushBody() and
 * awaits a PUT. Both static helpers work without a client, so the wire format can be exercised
 * apart from the network. The only state an instance keeps is the shared client.
 */
#include "features/preferences/data/preferences_sync_api.h"

#include "core/network/http_api_provider.h"
#include "features/preferences/domain/syncable_preferences.h"

#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

#include <QJsonDocument>

#include <exception>

namespace moravine {

const QString PreferencesSyncApi::path = QStringLiteral("/api/v1/me/preferences");

PreferencesSyncApi::PreferencesSyncApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

std::optional<QJsonObject> PreferencesSyncApi::payloadFromResponse(const HttpResponseData &response) {
    // Tested before the body, so a 404 counts as nothing stored even if its body holds a "payload"
    // object.
    if (response.statusCode == 404) return std::nullopt;
    QJsonValue body = response.json;
    if (body.isUndefined()) {
        // A JSON body sent without a JSON content type.
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        // If the bytes do not parse to an object, body stays undefined; toObject() then gives an
        // empty object and the lookup below ends in nullopt.
        if (document.isObject()) body = document.object();
    }
    const QJsonValue payload = body.toObject().value(QLatin1String("payload"));
    if (!payload.isObject()) return std::nullopt;
    return payload.toObject();
}

QByteArray PreferencesSyncApi::pushBody(const QJsonObject &payload) {
    // The serialised text is spliced in as it is, so it must already be a complete JSON value.
    return QByteArrayLiteral("{\"payload\":") + syncablePreferencesJson(payload) + '}';
}

QCoro::Task<std::optional<QJsonObject>> PreferencesSyncApi::fetch() {
    // Lets 4xx replies through to payloadFromResponse(): a 403 without a "payload" object ends as
    // nullopt, just like a 404.
    auto request = HttpRequest::get(path).withStatusRule([](int status) { return status < 500; });
    auto call = sendApiCall(_client, std::move(request));
    const HttpResponseData response = co_await std::move(call);
    co_return payloadFromResponse(response);
}

QCoro::Task<void> PreferencesSyncApi::push(QJsonObject payload) {
    auto request = HttpRequest::put(path)
                       .withBody(pushBody(payload), "application/json")
                       .withTimeouts(std::nullopt, pushReceiveTimeout, pushSendTimeout)
                       .withResponseType(HttpResponseType::bytes);
    auto call = sendApiCall(_client, std::move(request));
    co_await std::move(call);
}

const Provider<PreferencesSyncApi> preferencesSyncApiProvider(QStringLiteral("preferencesSyncApiProvider"),
                                                              madeWithHttpClient<PreferencesSyncApi>());

}  // namespace moravine

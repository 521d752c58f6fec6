/*
 * Sends the clean-up requests and turns their JSON replies into result models. The API methods
 * build a request and pass it to objectCall(), which awaits the client and insists on a JSON
 * object, then read the model or count from the returned ObjectReply. The two classes hold nothing
 * but the shared HTTP client, so calls do not depend on one another.
 */
#include "features/plugins/data/library_cleanup_api.h"

#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/plugins/domain/strict_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace moravine {

namespace {

// The reply object, and the keys whose number was written with a fraction.
struct ObjectReply {
    // Duplicate scans and hide counts are read with both members; the encrypted-track calls use
    // the object alone.
    QJsonObject json;
    QSet<QString> fractionalKeys;
};

// The client is held by value, so it lives until the reply has been read. The coroutine copies
// only the pointer in what, which is used after the await, so the text must outlive the call; the
// callers pass string literals.
QCoro::Task<ObjectReply> objectCall(std::shared_ptr<HttpClient> client, HttpRequest request, const char *what) {
    auto send = client->send(std::move(request));
    const HttpResponseData reply = co_await std::move(send);
    QJsonValue json = reply.json;
    // The client's own parsed value comes first. Otherwise the raw body is parsed here, and
    // anything but an object leaves the value undefined for replyObject() to judge.
    if (json.isUndefined()) {
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        if (document.isObject()) json = document.object();
    }
    ObjectReply answer{strict::replyObject(json, what), {}};
    // Taken from the raw bytes, because after parsing 3 and 3.0 are both QJsonValue doubles and
    // the way they were written is lost.
    answer.fractionalKeys = strict::fractionalNumberKeys(reply.body);
    co_return answer;
}

// Keeps the order and any duplicates; an empty list gives [], and the request is still sent.
QJsonArray idArray(const QStringList &ids) {
    QJsonArray array;
    for (const QString &id : ids) array.append(id);
    return array;
}

}  // namespace

DeduplicationApi::DeduplicationApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<DuplicateScanResult> DeduplicationApi::scanDuplicates(QString strategy) {
    auto call = objectCall(_client, HttpRequest::get(QStringLiteral("/api/v1/tracks/duplicates"), {{QStringLiteral("strategy"), strategy}}),
                           "duplicates");
    const ObjectReply reply = co_await std::move(call);
    co_return DuplicateScanResult::fromJson(reply.json, reply.fractionalKeys);
}

QCoro::Task<qint64> DeduplicationApi::batchHideDuplicates(QStringList trackIds) {
    auto request = HttpRequest::post(QStringLiteral("/api/v1/tracks/duplicates/hide"))
                       .withJson(QJsonObject{{QStringLiteral("track_ids"), idArray(trackIds)}});
    auto call = objectCall(_client, std::move(request), "hide");
    const ObjectReply reply = co_await std::move(call);
    // The first key holding a number wins, even when it is 0. For {"count": null, "hidden_count":
    // 4} the null is passed over and 4 is read; with neither key numeric the result is 0.
    for (const char *key : {"count", "hidden_count"}) {
        const QJsonValue value = reply.json.value(QLatin1String(key));
        if (value.isDouble()) co_return strict::integer(reply.json, key, reply.fractionalKeys);
    }
    co_return 0;
}

EncryptedCleanerApi::EncryptedCleanerApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<EncryptedTrackScanResult> EncryptedCleanerApi::scanEncryptedTracks(std::optional<QString> libraryId) {
    HttpQueryItems query;
    // A blank id adds no parameter at all, while " 7 " is sent as library_id=7.
    if (libraryId && !libraryId->trimmed().isEmpty()) query.append({QStringLiteral("library_id"), libraryId->trimmed()});
    auto call = objectCall(_client, HttpRequest::get(QStringLiteral("/api/v1/tracks/encrypted"), query), "encrypted");
    const ObjectReply reply = co_await std::move(call);
    co_return EncryptedTrackScanResult::fromJson(reply.json);
}

QCoro::Task<EncryptedTrackPruneResult> EncryptedCleanerApi::pruneEncryptedTracks(QStringList trackIds, bool deleteFiles) {
    // The delete flag is written in either case, so false reaches the server as an explicit value,
    // not as a missing key.
    auto request = HttpRequest::post(QStringLiteral("/api/v1/tracks/encrypted/prune"))
                       .withJson(QJsonObject{{QStringLiteral("track_ids"), idArray(trackIds)},
                                             {QStringLiteral("delete_physical_files"), deleteFiles}});
    auto call = objectCall(_client, std::move(request), "prune");
    const ObjectReply reply = co_await std::move(call);
    co_return EncryptedTrackPruneResult::fromJson(reply.json);
}

const Provider<DeduplicationApi> deduplicationApiProvider(QStringLiteral("deduplicationApiProvider"),
                                                          madeWithHttpClient<DeduplicationApi>());

const Provider<EncryptedCleanerApi> encryptedCleanerApiProvider(QStringLiteral("encryptedCleanerApiProvider"),
                                                                madeWithHttpClient<EncryptedCleanerApi>());

}  // namespace moravine

/*
 * Turns calls on the two music-video interfaces into HTTP requests and their JSON answers into
 * domain records. A typical call goes through readCall, which builds the request, sends it with
 * callForObject, hands the resulting object to a small reader and converts whatever was thrown
 * into ApiError. Detail, subtitle text and the list have coroutines of their own, because they
 * make a second request, swallow failures or read the answer on a worker. The API objects hold
 * nothing but the shared client, so calls depend on no order among themselves.
 */
#include "features/music_videos/data/music_videos_api.h"

#include "core/async/discard_result.h"
#include "core/async/on_worker.h"
#include "core/json/json_reader.h"
#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/domain/audiobook_json.h"
#include "l10n/app_localizations.h"

#include <QUrl>

#include <functional>

namespace moravine {

// Only ids made up entirely of dots are refused: "..." throws, "a..b" passes. An empty id passes
// too and gives an empty segment, so a caller that must not send one has to check before.
QString musicVideoPathSegment(const QString &id) {
    // "." and ".." would climb out of the video's own path: such an id
    // names no video.
    if (!id.isEmpty() && id.count(QLatin1Char('.')) == id.size())
        throw ApiError(AppLocalizations::of().text(QStringLiteral("mv.invalidId")));
    // Besides letters, digits and "-._~", the five characters listed stay as they are; the rest
    // becomes UTF-8 percent escapes: "a/b?c" gives "a%2Fb%3Fc". The result is plain ASCII, so
    // fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, "!*'()"));
}

namespace {

const QByteArray kJsonType = QByteArrayLiteral("application/json");

// Only the id is encoded. `rest` is appended as it stands and must be a ready piece of path with
// its leading slash: "a/b" with "/tracks" gives "/api/v1/mv/a%2Fb/tracks".
QString mvPath(const QString &mvId, const char *rest = "") {
    return QStringLiteral("/api/v1/mv/") + musicVideoPathSegment(mvId) + QLatin1String(rest);
}

QString linkPath(const QString &trackId, const QString &mvId) {
    return QStringLiteral("/api/v1/tracks/") + musicVideoPathSegment(trackId) + QStringLiteral("/mvs/link/") +
           musicVideoPathSegment(mvId);
}

// A body that is a JSON object as that object; any other body (a list, a
// text, nothing) as an empty one.
QJsonObject objectOf(const HttpResponseData &response) {
    if (response.json.isObject()) return response.json.toObject();
    // A decoded value that is not an object ends here, as does a blank body. What remains is text
    // the client left undecoded, as with the raw answer fetchList asks for, and that is parsed
    // below.
    if (!response.json.isUndefined() || response.body.trimmed().isEmpty()) return {};
    const std::optional<QJsonValue> parsed = json::tryParseBody(response.body);
    return parsed && parsed->isObject() ? parsed->toObject() : QJsonObject();
}

// Sends the request; the answer as an object. Throws ApiError.
QCoro::Task<QJsonObject> callForObject(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = sendApiCall(std::move(client), std::move(request));
    const HttpResponseData response = co_await std::move(send);
    co_return objectOf(response);
}

// Runs `read` on the answer of `request`; whatever fails comes out as ApiError.
template <typename T, typename Read>
QCoro::Task<T> readCall(std::shared_ptr<HttpClient> client, std::function<HttpRequest()> makeRequest, Read read) {
    // Success leaves through co_return inside the try, so the throw at the end is reached only
    // with a failure stored here.
    std::exception_ptr failure;
    try {
        // The request is built by a function called inside the try, not passed in ready made.
        // Building it can throw, as musicVideoPathSegment does for an id of dots, and that failure
        // too must come out of the task as ApiError.
        auto request = makeRequest();
        auto send = callForObject(std::move(client), std::move(request));
        const QJsonObject reply = co_await std::move(send);
        // Read inside the try as well, so an answer with the wrong shape fails in the same way as
        // a broken exchange.
        co_return read(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

HttpQueryItems listQuery(const MusicVideoListRequest &request) {
    HttpQueryItems query;
    // A missing or blank text leaves its key out altogether instead of sending an empty filter: "
    // jazz " gives q=jazz, and three spaces give no q. `search` is a plain string and is wrapped
    // into an optional on the way in.
    const auto addText = [&query](const char *key, const std::optional<QString> &value) {
        if (!value) return;
        const QString trimmed = value->trimmed();
        if (!trimmed.isEmpty()) query.append({QLatin1String(key), trimmed});
    };
    addText("library_id", request.libraryId);
    addText("artist", request.artist);
    addText("album", request.album);
    addText("q", request.search);
    // The two flags are sent only when set; a false is expressed by leaving the key out.
    if (request.ktvOnly) query.append({QStringLiteral("ktv_only"), QStringLiteral("true")});
    if (request.unlinkedOnly) query.append({QStringLiteral("unlinked_only"), QStringLiteral("true")});
    addText("sort", request.sort);
    // The limit goes out as given, without a range check. With the offset fixed at 0 this is one
    // page from the start, so a larger limit is what reaches further into the collection.
    query.append({QStringLiteral("limit"), QString::number(request.limit)});
    query.append({QStringLiteral("offset"), QStringLiteral("0")});
    return query;
}

QCoro::Task<MusicVideoDetail> fetchDetail(std::shared_ptr<HttpClient> client, QString mvId) {
    std::exception_ptr failure;
    try {
        const QString id = mvId.trimmed();
        if (id.isEmpty()) throw ApiError(QStringLiteral("mv_id is required"));
        // The client is passed as a copy, not moved, because the subtitle request below needs it
        // again.
        auto send = callForObject(client, HttpRequest::get(mvPath(id)));
        const QJsonObject reply = co_await std::move(send);
        // The subtitle listing: asked for alongside, never a reason to fail.
        try {
            auto subtitles = callForObject(client, HttpRequest::get(mvPath(id, "/subtitles")));
            const QJsonObject listing = co_await std::move(subtitles);
            MusicVideoSubtitle::listFromJson(listing);
        } catch (...) {
        }
        // Built from the first answer alone, but only after the subtitle request has finished or
        // failed, so the caller waits for both. A detail that cannot be read still fails the call,
        // since only the inner catch swallows.
        co_return MusicVideoDetail::fromJson(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

QCoro::Task<std::optional<QString>> fetchSubtitleText(std::shared_ptr<HttpClient> client, QString mvId) {
    try {
        if (mvId.trimmed().isEmpty()) co_return std::nullopt;
        // The path is built inside the try, so an id made only of dots ends as no text, like a
        // failed exchange.
        auto send = callForObject(std::move(client), HttpRequest::get(mvPath(mvId, "/subtitles"),
                                                                      {{QStringLiteral("include"), QStringLiteral("text")}}));
        const QJsonObject reply = co_await std::move(send);
        const QJsonValue content = reply.value(QLatin1String("content"));
        if (content.isString() && !content.toString().trimmed().isEmpty()) co_return content.toString();
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MusicVideoLink>> fetchTrackLinks(std::shared_ptr<HttpClient> client, QString trackId) {
    const QString id = trackId.trimmed();
    // Answered before readCall is involved, so nothing is sent. The trimmed id is what the request
    // function below captures.
    if (id.isEmpty()) co_return QList<MusicVideoLink>{};
    auto call = readCall<QList<MusicVideoLink>>(
        std::move(client),
        [id] { return HttpRequest::get(QStringLiteral("/api/v1/tracks/") + musicVideoPathSegment(id) + QStringLiteral("/mvs")); },
        [](const QJsonObject &reply) {
            QList<MusicVideoLink> links;
            for (const QJsonObject &item : json::readObjectItems(reply, {"items"})) links.append(MusicVideoLink::fromJson(item));
            return links;
        });
    co_return co_await std::move(call);
}

// The reader shared by the calls that are answered with the whole video, applyCandidate and
// updateMetadata.
MusicVideo videoOf(const QJsonObject &reply) { return MusicVideo::fromJson(reply); }

// The list is megabytes of JSON for a large collection: decoded and read on
// a worker, so the window keeps drawing.
QCoro::Task<MusicVideoListPage> fetchList(std::shared_ptr<HttpClient> client, HttpQueryItems query) {
    std::exception_ptr failure;
    try {
        // The raw response type keeps the client from decoding the body on arrival. Without it the
        // parsing would be done before the worker gets its turn.
        auto request = HttpRequest::get(QStringLiteral("/api/v1/mv/list"), query).withResponseType(HttpResponseType::rawJson);
        auto send = sendApiCall(std::move(client), std::move(request));
        HttpResponseData response = co_await std::move(send);
        // The response is moved into the lambda, so the worker owns the body it reads and does not
        // depend on this coroutine's local variable.
        auto reading = onWorker([response = std::move(response)]() { return MusicVideoListPage::fromJson(objectOf(response)); });
        // Awaited inside the try, so a failure while reading is converted like one from the
        // network.
        co_return co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

}  // namespace

// Each call hands its coroutine a copy of this shared pointer, so a request under way keeps the
// client alive even when the API object goes first.
HttpMusicVideosApi::HttpMusicVideosApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<MusicVideoListPage> HttpMusicVideosApi::list(MusicVideoListRequest request) {
    return fetchList(_client, listQuery(request));
}

QCoro::Task<MusicVideoDetail> HttpMusicVideosApi::detail(QString mvId) { return fetchDetail(_client, std::move(mvId)); }

QCoro::Task<std::optional<QString>> HttpMusicVideosApi::subtitleText(QString mvId) {
    return fetchSubtitleText(_client, std::move(mvId));
}

QCoro::Task<QList<MusicVideoLink>> HttpMusicVideosApi::trackLinks(QString trackId) {
    return fetchTrackLinks(_client, std::move(trackId));
}

QCoro::Task<MusicVideoLink> HttpMusicVideosApi::link(QString trackId, QString mvId) {
    return readCall<MusicVideoLink>(
        _client,
        [trackId, mvId] {
            // A new link always asks to be the primary one, with no offset; other values are set
            // afterwards through updateLink. The video's id is a JSON value here, so it is not
            // percent-encoded as it would be in a path.
            const QByteArray body = OrderedJsonWriter()
                                        .add(QStringLiteral("mv_id"), mvId)
                                        .add(QStringLiteral("is_primary"), true)
                                        .add(QStringLiteral("sync_offset_ms"), 0)
                                        .bytes();
            return HttpRequest::post(QStringLiteral("/api/v1/tracks/") + musicVideoPathSegment(trackId) +
                                     QStringLiteral("/mvs/link"))
                .withBody(body, kJsonType);
        },
        [](const QJsonObject &reply) { return MusicVideoLink::fromJson(reply); });
}

QCoro::Task<MusicVideoLink> HttpMusicVideosApi::updateLink(QString trackId, QString mvId, std::optional<bool> isPrimary,
                                                           std::optional<qint64> syncOffsetMs) {
    return readCall<MusicVideoLink>(
        _client,
        [trackId, mvId, isPrimary, syncOffsetMs] {
            OrderedJsonWriter body;
            // What counts is whether a value was given, not what it is: false and 0 are sent. With
            // no isPrimary and an offset of 0 the body holds only "sync_offset_ms": 0, and the
            // primary flag is not mentioned. With neither given, the request still goes out
            // without fields.
            if (isPrimary) body.add(QStringLiteral("is_primary"), *isPrimary);
            if (syncOffsetMs) body.add(QStringLiteral("sync_offset_ms"), *syncOffsetMs);
            return HttpRequest::patch(linkPath(trackId, mvId)).withBody(body.bytes(), kJsonType);
        },
        [](const QJsonObject &reply) { return MusicVideoLink::fromJson(reply); });
}

QCoro::Task<void> HttpMusicVideosApi::unlink(QString trackId, QString mvId) {
    // Nothing in the answer is of use, so the reader just returns true. discardResult then drops
    // that value, and the caller learns only that the call finished or failed.
    auto call = readCall<bool>(
        _client, [trackId, mvId] { return HttpRequest::del(linkPath(trackId, mvId)); },
        [](const QJsonObject &) { return true; });
    return discardResult(std::move(call));
}

QCoro::Task<MusicVideoOverview> HttpMusicVideosApi::overview(std::optional<QString> libraryId) {
    HttpQueryItems query;
    // A blank library id is treated like none: the key is left out, not sent empty.
    if (libraryId && !libraryId->trimmed().isEmpty()) query.append({QStringLiteral("library_id"), libraryId->trimmed()});
    return readCall<MusicVideoOverview>(
        _client, [query] { return HttpRequest::get(QStringLiteral("/api/v1/mv/overview"), query); },
        [](const QJsonObject &reply) { return MusicVideoOverview::fromJson(reply); });
}

HttpMvAdminApi::HttpMvAdminApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<QList<MvLinkedTrack>> HttpMvAdminApi::linkedTracks(QString mvId) {
    return readCall<QList<MvLinkedTrack>>(
        _client, [mvId] { return HttpRequest::get(mvPath(mvId, "/tracks")); },
        [](const QJsonObject &reply) {
            const QJsonValue items = reply.value(QLatin1String("items"));
            // An absent or null "items" is let through, which covers a body that was no object and
            // reads as empty. Something else in its place, such as {"items": 5}, throws, and
            // readCall turns that into ApiError.
            if (!items.isUndefined() && !items.isNull() && !items.isArray())
                throw MusicVideoReadError(QStringLiteral("items must be a list"));
            QList<MvLinkedTrack> tracks;
            for (const QJsonObject &item : json::readObjectItems(items)) tracks.append(MvLinkedTrack::fromJson(item));
            return tracks;
        });
}

QCoro::Task<MvCandidateSearchResult> HttpMvAdminApi::searchCandidates(QString mvId, QString title) {
    return readCall<MvCandidateSearchResult>(
        _client,
        [mvId, title] {
            // With a blank title the body carries the limit alone; the video is named by the path
            // in either case.
            OrderedJsonWriter body;
            const QString trimmed = title.trimmed();
            if (!trimmed.isEmpty()) body.add(QStringLiteral("title"), trimmed);
            body.add(QStringLiteral("limit"), 10);
            return HttpRequest::post(mvPath(mvId, "/scrape/search")).withBody(body.bytes(), kJsonType);
        },
        [](const QJsonObject &reply) { return MvCandidateSearchResult::fromJson(reply); });
}

QCoro::Task<MusicVideo> HttpMvAdminApi::applyCandidate(QString mvId, MvCandidate candidate) {
    return readCall<MusicVideo>(
        _client,
        [mvId, candidate] {
            // The candidate is already written out as JSON, so addRaw places it as a nested
            // object.
            const QByteArray body = OrderedJsonWriter().addRaw(QStringLiteral("candidate"), candidate.toOrderedJson()).bytes();
            return HttpRequest::post(mvPath(mvId, "/scrape/apply")).withBody(body, kJsonType);
        },
        videoOf);
}

QCoro::Task<MusicVideo> HttpMvAdminApi::updateMetadata(QString mvId, QString title, QString artist, QString album,
                                                       QString versionTag, std::optional<int> releaseYear) {
    return readCall<MusicVideo>(
        _client,
        [=] {
            // The four texts are always sent, even when empty, so a caller changing one field has
            // to pass the current values of the others too. The year differs: without a value its
            // key is left out.
            OrderedJsonWriter body;
            body.add(QStringLiteral("title"), title)
                .add(QStringLiteral("artist"), artist)
                .add(QStringLiteral("album"), album)
                .add(QStringLiteral("version_tag"), versionTag);
            if (releaseYear) body.add(QStringLiteral("release_year"), *releaseYear);
            return HttpRequest::patch(mvPath(mvId)).withBody(body.bytes(), kJsonType);
        },
        videoOf);
}

// The provider hands out the interface, while the Http class is what gets built from the shared
// client. Another implementation would be put in here without touching the users of the interface.
const Provider<MusicVideosApi> musicVideosApiProvider(QStringLiteral("musicVideosApiProvider"),
                                                      madeWithHttpClient<MusicVideosApi, HttpMusicVideosApi>(),
                                                      ProviderLifetime::keepAlive);

const Provider<MvAdminApi> mvAdminApiProvider(QStringLiteral("mvAdminApiProvider"),
                                              madeWithHttpClient<MvAdminApi, HttpMvAdminApi>(),
                                              ProviderLifetime::keepAlive);

}  // namespace moravine

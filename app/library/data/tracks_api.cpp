/*
 * Turns calls on the tracks API objects into HTTP requests, and the replies into tracks, ids,
 * initials and lyric hits. The public methods near the end hand their shared client and arguments
 * to free coroutines, which do the work. Track lists are requested as raw JSON and read on a
 * worker; the smaller replies are taken from the parsed JSON. Where a server answers 404, 405 or
 * 501, a page request falls back to the unpaged list, and the whole-library request falls back to
 * the id list and its batches. Failures mostly reach the caller as ApiError, while a playback
 * report that fails is only logged.
 */
#include "library/data/tracks_api.h"

#include "core/async/on_worker.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/network/http_transport.h"
#include "library/data/track_list_reply.h"
#include "library/data/tracks_api_calls.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <vector>

namespace moravine {

namespace tracks_calls {

const QString kTracksApiModule = QStringLiteral("tracks");
const QString kTracksPath = QStringLiteral("/api/v1/tracks");

// An id that stands for all libraries adds no parameter, so the server sees an unfiltered request
// and not an empty filter.
void addLibrary(HttpQueryItems &query, const std::optional<QString> &libraryId) {
    if (const std::optional<QString> library = libraryQueryParameter(libraryId))
        query.append({QStringLiteral("library_id"), *library});
}

// Logs the failure in flight as an error of `action` and gives the ApiError
// to throw.
ApiError loggedApiError(const QString &action, std::exception_ptr failure) {
    // The error is returned and not thrown, so each caller writes the `throw` itself and its
    // control flow visibly ends there.
    DiagLog::error(kTracksApiModule, action, {}, failure);
    return ApiError::fromObject(failure);
}

// The failure of the HTTP client, if that is what `failure` is.
std::optional<HttpFailure> asHttpFailure(const std::exception_ptr &failure) {
    // An exception_ptr cannot be inspected directly, so it is thrown again and sorted by type. It
    // must not be null, which std::rethrow_exception does not allow; callers pass one taken in a
    // catch block.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure &httpFailure) {
        return httpFailure;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tracks_calls

namespace {

using namespace std::chrono_literals;

// Set on each id batch separately, so a fetch of many batches may take much longer than this in
// total.
constexpr auto kByIdsTimeout = 9000ms;

const QString kTrackIdsPath = QStringLiteral("/api/v1/tracks/ids");
const QString kInitialsPath = QStringLiteral("/api/v1/tracks/initials");
const QString kLyricSearchPath = QStringLiteral("/api/v1/lyrics/search");
const QString kHiddenTracksPath = QStringLiteral("/api/v1/me/hidden-tracks");

// Absent, empty and whitespace-only text count alike, which lets callers leave a parameter out
// instead of sending it blank.
bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

QString hiddenTrackPath(const QString &trackId) {
    return QStringLiteral("/api/v1/me/tracks/") + trackIdPathSegment(trackId) + QStringLiteral("/hidden");
}




// Trimmed ids without blanks.
QStringList trimmedIds(const QStringList &ids) {
    // Order and repeats are kept. A caller that needs distinct ids has to drop the repeats itself,
    // as fetchAllTracksByIdsImpl does.
    QStringList out;
    out.reserve(ids.size());
    for (const QString &id : ids) {
        QString trimmed = id.trimmed();
        if (!trimmed.isEmpty()) out.append(std::move(trimmed));
    }
    return out;
}

// The text form of each element, trimmed, blanks and nulls dropped.
QStringList idTexts(const QJsonArray &items) {
    QStringList ids;
    ids.reserve(items.size());
    for (const QJsonValueConstRef item : items) {
        std::optional<QString> text = json::readTextForm(QJsonValue(item));
        // A skipped element makes the result shorter than the array, so positions in the two need
        // not match.
        if (!text) continue;
        QString trimmed = text->trimmed();
        if (!trimmed.isEmpty()) ids.append(std::move(trimmed));
    }
    return ids;
}

// An integer from a JSON number (reals truncated toward zero); any other
// value fails.
int requiredNumber(const QJsonValue &value, const char *key) {
    // QJsonValue reports every JSON number as a double, so this test lets whole numbers through
    // too, while a number sent as text such as "12" fails.
    if (!value.isDouble())
        throw std::runtime_error(std::string("Initials item has no numeric \"") + key + "\"");
    const std::optional<int> number = json::readInt(value);
    if (!number) throw std::runtime_error(std::string("Initials item has an out-of-range \"") + key + "\"");
    return *number;
}

// ---- Calls -------------------------------------------------------------
// Free coroutines taking everything by value, so that a call never depends
// on the API object that started it.

QCoro::Task<TrackList> fetchTracksImpl(std::shared_ptr<HttpClient> client, std::optional<QString> libraryId) {
    try {
        HttpQueryItems query;
        tracks_calls::addLibrary(query, libraryId);
        // The list reader works on the bytes in reply.body and not on a parsed document, hence the
        // raw response type.
        auto sending = client->send(HttpRequest::get(tracks_calls::kTracksPath, query).withResponseType(HttpResponseType::rawJson));
        HttpResponseData reply = co_await std::move(sending);
        // Still inside the try: a body that does not parse ends as a logged ApiError in the same
        // way as a failed request.
        auto reading = readTrackListOnWorker(std::move(reply));
        co_return co_await std::move(reading);
    } catch (...) {
        throw tracks_calls::loggedApiError(QStringLiteral("operation_failed"), std::current_exception());
    }
}

QCoro::Task<TracksPageResult> fetchTracksPageImpl(std::shared_ptr<HttpClient> client, TrackPageRequest request) {
    // A catch block may not contain co_await, so the failure is carried out of the try and the
    // fallback request is made after it.
    std::exception_ptr failure;
    try {
        auto sending = client->send(
            HttpRequest::get(tracks_calls::kTracksPath, request.queryParameters()).withResponseType(HttpResponseType::rawJson));
        HttpResponseData reply = co_await std::move(sending);
        auto reading = readTrackListOnWorker(std::move(reply));
        TrackList page = co_await std::move(reading);
        // A page holds at most what was asked for; more is a server fault,
        // not tracks to show (it would also throw the page's offsets off).
        if (page.entryCount > std::max(request.limit, 0)) {
            // With a limit of 50, a reply of 50 entries passes and one of 51 ends here. A limit of
            // zero or less allows no entries at all.
            DiagLog::warn(tracks_calls::kTracksApiModule, QStringLiteral("page_over_limit"),
                          {{"limit", request.limit}, {"entries", page.entryCount}});
            throw ApiError(QStringLiteral("The server sent %1 tracks for a page of %2.")
                               .arg(page.entryCount)
                               .arg(request.limit));
        }
        // The flag tells the two results apart: false for a real page, true for the fallback
        // below, whose list ignores limit and offset.
        co_return TracksPageResult{std::move(page), false};
    } catch (const ApiError &) {
        // Already in its final form, such as the over-limit error above, so it skips the mapping
        // and logging below.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (const std::optional<HttpFailure> httpFailure = tracks_calls::asHttpFailure(failure)) {
        // A failure without a response counts as status 0, which matches no fallback status and is
        // therefore passed on as an error.
        const int status = httpFailure->response() ? httpFailure->response()->statusCode : 0;
        // A server without paging. A 400 is a bad parameter of ours and is
        // reported, not answered with the whole unfiltered library.
        if (status == 404 || status == 405 || status == 501) {
            DiagLog::diagnostic(tracks_calls::kTracksApiModule, QStringLiteral("page_fallback_unpaged"), {{"status", status}});
            // Only the library id is carried over. Query, sort, order, limit and offset are not
            // sent, so the caller must treat this result as the whole library and not as the page
            // it asked for.
            auto fetching = fetchTracksImpl(client, request.libraryId);
            TrackList all = co_await std::move(fetching);
            co_return TracksPageResult{std::move(all), true};
        }
        // HTTP failures are mapped without an error entry in the log; the logging line below is
        // reached by other failures only, such as an unreadable body.
        throw ApiError::fromHttpException(*httpFailure);
    }
    throw tracks_calls::loggedApiError(QStringLiteral("operation_failed"), failure);
}

// One request of at most 50 ids.
QCoro::Task<QList<Track>> fetchIdBatch(std::shared_ptr<HttpClient> client, QStringList ids) {
    try {
        // The ids travel as one comma-separated value: 7 and 9 become ids=7,9. Nothing here checks
        // that the reply keeps that order or holds every id, so callers that care use inIdOrder.
        HttpRequest request = HttpRequest::get(tracks_calls::kTracksPath, {{QStringLiteral("ids"), ids.join(QLatin1Char(','))}});
        request.withTimeouts(kByIdsTimeout, kByIdsTimeout, kByIdsTimeout).withResponseType(HttpResponseType::rawJson);
        auto sending = client->send(std::move(request));
        HttpResponseData reply = co_await std::move(sending);
        auto reading = readTrackListOnWorker(std::move(reply));
        const TrackList list = co_await std::move(reading);
        co_return list.tracks;
    } catch (...) {
        throw tracks_calls::loggedApiError(QStringLiteral("operation_failed"), std::current_exception());
    }
}

QCoro::Task<QList<Track>> fetchTracksByIdsImpl(std::shared_ptr<HttpClient> client, QStringList rawIds) {
    // Batches run strictly one after another and repeated ids are asked for again. The first batch
    // that fails ends the call, and the tracks read before it are lost with it.
    const QStringList ids = trimmedIds(rawIds);
    QList<Track> tracks;
    // mid() stops at the end of the list, so the last batch may be short: 120 ids in batches of 50
    // go out as 50, 50 and 20.
    for (qsizetype start = 0; start < ids.size(); start += TracksApi::idBatchSize) {
        auto batch = fetchIdBatch(client, ids.mid(start, TracksApi::idBatchSize));
        tracks.append(co_await std::move(batch));
    }
    co_return tracks;
}

// The same, up to kIdBatchesAtOnce requests at a time (a large album's or
// artist's tracks). Every started request is awaited before a failure is
// passed on, so none outlives this call.
constexpr qsizetype kIdBatchesAtOnce = 4;

QCoro::Task<QList<Track>> fetchTracksByIdsTogether(std::shared_ptr<HttpClient> client, QStringList ids) {
    QList<Track> tracks;
    // Batches of 50, four at once, make a window of 200 ids. For 450 ids the windows hold 200, 200
    // and 50, and a window starts only when the one before it is completely in.
    const qsizetype window = TracksApi::idBatchSize * kIdBatchesAtOnce;
    for (qsizetype from = 0; from < ids.size(); from += window) {
        std::vector<QCoro::Task<QList<Track>>> batches;
        // A QCoro task begins to run when it is created, so this loop puts all requests of the
        // window under way before the first is awaited.
        for (qsizetype start = from; start < std::min(ids.size(), from + window); start += TracksApi::idBatchSize)
            batches.push_back(fetchIdBatch(client, ids.mid(start, TracksApi::idBatchSize)));
        std::exception_ptr failure;
        // Awaited in the order they were started, so tracks are appended in batch order whichever
        // reply arrives first.
        for (QCoro::Task<QList<Track>> &batch : batches) {
            try {
                QList<Track> read = co_await std::move(batch);
                // Once a batch has failed, the later ones are still awaited but their tracks are
                // dropped, since the call will throw anyway.
                if (!failure) tracks.append(std::move(read));
            } catch (...) {
                // The first failure in batch order wins. Later ones are not passed on, but
                // fetchIdBatch has already logged them.
                if (!failure) failure = std::current_exception();
            }
        }
        // Thrown only after the whole window has been awaited, and before the next window can
        // start.
        if (failure) std::rethrow_exception(failure);
    }
    co_return tracks;
}

// The tracks of `ids` in their order, those the server did not return left out.
QList<Track> inIdOrder(const QStringList &ids, const QList<Track> &tracks) {
    // Holds positions and not tracks, so a track is copied only when it is picked. For ids b, a, c
    // and tracks a, b the map is a:0, b:1 and the result is b, a.
    QHash<QString, qsizetype> byId;
    byId.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) byId.insert(tracks[i].id, i);  // a later one replaces
    QList<Track> ordered;
    ordered.reserve(ids.size());
    for (const QString &id : ids) {
        // An id that stands twice in `ids` gives its track twice, so distinct results depend on
        // the caller passing distinct ids.
        const auto it = byId.constFind(id);
        if (it != byId.constEnd()) ordered.append(tracks[*it]);
    }
    return ordered;
}

QCoro::Task<QList<Track>> fetchAllTracksByIdsImpl(std::shared_ptr<HttpClient> client, QStringList rawIds) {
    QStringList ids;
    // The set answers whether an id was met before, while the list keeps the order of first
    // appearance: a, b, a becomes a, b. Trimming comes first, so " a" and "a" count as the same
    // id.
    QSet<QString> seen;
    for (const QString &id : trimmedIds(rawIds)) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        ids.append(id);
    }
    if (ids.isEmpty()) co_return QList<Track>();
    auto fetching = fetchTracksByIdsTogether(client, ids);
    const QList<Track> tracks = co_await std::move(fetching);
    co_return inIdOrder(ids, tracks);
}

QCoro::Task<QStringList> fetchTrackIdsImpl(std::shared_ptr<HttpClient> client, std::optional<QString> libraryId,
                                           std::optional<QString> query, std::optional<QString> sort,
                                           std::optional<QString> order) {
    try {
        HttpQueryItems parameters;
        // Blankness is tested on trimmed text, but a value that passes is sent exactly as the
        // caller gave it.
        if (!isBlank(query)) parameters.append({QStringLiteral("query"), *query});
        if (!isBlank(sort)) parameters.append({QStringLiteral("sort"), *sort});
        if (!isBlank(order)) parameters.append({QStringLiteral("order"), *order});
        tracks_calls::addLibrary(parameters, libraryId);
        auto sending = client->send(HttpRequest::get(kTrackIdsPath, parameters));
        const HttpResponseData reply = co_await std::move(sending);
        // The ids may come as a bare array or inside an object under either key. Any other shape
        // gives an empty list and not an error.
        const QJsonValue taken =
            reply.json.isObject() ? json::firstPresent(reply.json.toObject(), {"ids", "track_ids"}) : reply.json;
        co_return taken.isArray() ? idTexts(taken.toArray()) : QStringList();
    } catch (...) {
        throw tracks_calls::loggedApiError(QStringLiteral("operation_failed"), std::current_exception());
    }
}

// The id list, then the tracks in batches: for a server whose unpaged list
// is not there.
}  // namespace

// Defined outside the unnamed namespace because a qualified definition must stand in a namespace
// that encloses tracks_calls; the unnamed namespace is closed before it and opened again after it.
QCoro::Task<TrackList> tracks_calls::fetchAllTracksByIdListImpl(std::shared_ptr<HttpClient> client,
                                                                std::optional<QString> libraryId) {
    // No query, sort or order is given, so the ids come in the server's default order, and that
    // order becomes the order of the resulting tracks.
    auto listing = fetchTrackIdsImpl(client, libraryId, std::nullopt, std::nullopt, std::nullopt);
    const QStringList ids = co_await std::move(listing);
    if (ids.isEmpty()) co_return TrackList{};
    auto fetching = fetchTracksByIdsImpl(client, ids);
    const QList<Track> tracks = co_await std::move(fetching);
    // The count is that of the ids and not of the tracks: if 100 ids were listed and the server
    // returned 97 of them, the list holds 97 tracks with a count of 100.
    co_return TrackList{inIdOrder(ids, tracks), int(ids.size())};
}

namespace {

// The whole library in one request (the unpaged list); the id list and its
// batches only where the server has no unpaged list.
QCoro::Task<TrackList> fetchAllTracksImpl(std::shared_ptr<HttpClient> client, std::optional<QString> libraryId) {
    // Kept for use after the try, as in fetchTracksPageImpl, because the fallback has to await.
    std::exception_ptr failure;
    TrackList list;
    try {
        HttpQueryItems query;
        tracks_calls::addLibrary(query, libraryId);
        auto sending = client->send(HttpRequest::get(tracks_calls::kTracksPath, query).withResponseType(HttpResponseType::rawJson));
        HttpResponseData reply = co_await std::move(sending);
        // A whole library is tens of megabytes of JSON: read on a worker,
        // so the window keeps drawing (and the loading view moving).
        auto reading = readTrackListOnWorker(std::move(reply));
        list = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<HttpFailure> httpFailure = tracks_calls::asHttpFailure(failure);
        // Only an answer that the path or method is not offered leads to the id list. A 401, a
        // lost connection (status 0) or a malformed body is passed on, so that an ordinary fault
        // does not set off a long run of batch requests.
        const int status = httpFailure && httpFailure->response() ? httpFailure->response()->statusCode : 0;
        if (status != 404 && status != 405 && status != 501)
            throw tracks_calls::loggedApiError(QStringLiteral("operation_failed"), failure);
        DiagLog::diagnostic(tracks_calls::kTracksApiModule, QStringLiteral("all_tracks_by_id_list"), {{"status", status}});
        // Not wrapped in a try: the coroutines behind it have already logged their failures and
        // turned them into ApiErrors.
        auto fetching = tracks_calls::fetchAllTracksByIdListImpl(client, libraryId);
        list = co_await std::move(fetching);
        // This list was put together from separate replies, so the step runs once over the whole
        // of it. squeeze() then gives back spare capacity, as readTrackListOnWorker does on the
        // normal path.
        shareRepeatedTexts(list.tracks);
        list.tracks.squeeze();
    }
    co_return list;
}

TrackInitialsResponse readInitials(const QJsonValue &reply) {
    TrackInitialsResponse response;
    // A reply of another kind leaves the response at its defaults and is not an error, unlike a
    // bad number further down.
    if (!reply.isObject()) return response;
    const QJsonObject map = reply.toObject();
    // Only a JSON true counts. The text "true", the number 1 and a missing member all read as not
    // ready.
    response.ready = map.value(QLatin1StringView("ready")) == QJsonValue(true);
    const QJsonValue initials = map.value(QLatin1StringView("initials"));
    for (const QJsonObject &item : json::readObjectItems(initials)) {
        TrackInitialCount entry;
        entry.initial = json::readTextForm(item, {"initial"}).value_or(QString());
        const QJsonValue count = item.value(QLatin1StringView("count"));
        // A missing or null count becomes 0, which drops the item below. A count that is present
        // but not a number fails the whole reply.
        entry.count = count.isUndefined() || count.isNull() ? 0 : requiredNumber(count, "count");
        const QJsonValue offset = item.value(QLatin1StringView("offset"));
        if (!offset.isUndefined() && !offset.isNull()) entry.offset = requiredNumber(offset, "offset");
        entry.trackId = json::readTextForm(item, {"track_id"});
        // Tested after the numbers are read, so a malformed count or offset fails the call even in
        // an item that would have been dropped for its empty initial.
        if (entry.initial.isEmpty() || entry.count <= 0) continue;
        response.initials.append(std::move(entry));
    }
    return response;
}

QCoro::Task<TrackInitialsResponse> fetchTrackInitialsImpl(std::shared_ptr<HttpClient> client, QString libraryId,
                                                          QString order, QString query, QString sort) {
    std::exception_ptr failure;
    try {
        HttpQueryItems parameters;
        // The trimmed text is what gets sent here, unlike in the page and id requests, which send
        // the query untrimmed.
        const QString trimmedQuery = query.trimmed();
        if (!trimmedQuery.isEmpty()) parameters.append({QStringLiteral("query"), trimmedQuery});
        // Sort and order are sent even when empty, whereas the page and id requests leave blank
        // ones out.
        parameters.append({QStringLiteral("sort"), sort});
        parameters.append({QStringLiteral("order"), order});
        tracks_calls::addLibrary(parameters, libraryId);
        auto sending = client->send(HttpRequest::get(kInitialsPath, parameters));
        const HttpResponseData reply = co_await std::move(sending);
        co_return readInitials(reply.json);
    } catch (...) {
        failure = std::current_exception();
    }
    // An HTTP failure is mapped without a log entry; initials_failed is logged for the rest, such
    // as a count that is not a number.
    if (const std::optional<HttpFailure> httpFailure = tracks_calls::asHttpFailure(failure)) throw ApiError::fromHttpException(*httpFailure);
    throw tracks_calls::loggedApiError(QStringLiteral("initials_failed"), failure);
}

QCoro::Task<QList<LyricSearchResult>> searchLyricsImpl(std::shared_ptr<HttpClient> client,
                                                       std::optional<QString> libraryId, QString query) {
    const QString trimmed = query.trimmed();
    // Counts code points, not the UTF-16 units of QString::size(): two emoji have a size of 4 but
    // count as 2, so they give an empty result without a request. Three characters are the least
    // that is sent.
    if (trimmed.toUcs4().size() < 3) co_return QList<LyricSearchResult>();
    HttpQueryItems parameters{{QStringLiteral("query"), trimmed}};
    tracks_calls::addLibrary(parameters, libraryId);
    // Declared before the try so that only the request is covered by it; reading the results
    // happens outside, after the handler.
    HttpResponseData reply;
    try {
        auto sending = client->send(HttpRequest::get(kLyricSearchPath, parameters));
        reply = co_await std::move(sending);
    } catch (const HttpFailure &failure) {
        throw ApiError::fromHttpException(failure);
    }
    QList<LyricSearchResult> results;
    // A reply without a "results" array reads as no hits, the same answer as for a query that is
    // too short.
    if (!reply.json.isObject()) co_return results;
    const QJsonValue items = reply.json.toObject().value(QLatin1StringView("results"));
    if (!items.isArray()) co_return results;
    for (const QJsonValueConstRef item : items.toArray())
        if (std::optional<LyricSearchResult> result = LyricSearchResult::fromJson(QJsonValue(item)))
            results.append(*std::move(result));
    co_return results;
}

QCoro::Task<Track> updateMetadataImpl(std::shared_ptr<HttpClient> client, QString trackId, QJsonObject fields) {
    try {
        HttpRequest request = HttpRequest::put(QStringLiteral("/api/v1/tracks/") + trackIdPathSegment(trackId) +
                                               QStringLiteral("/metadata"));
        request.withJson(fields);
        auto sending = client->send(std::move(request));
        const HttpResponseData reply = co_await std::move(sending);
        const QJsonValue track = reply.json.isObject() ? reply.json.toObject().value(QLatin1StringView("track"))
                                                       : QJsonValue();
        // The updated track is the result of this call, so a reply without one is a failure, even
        // though the server may already have stored the change.
        if (!track.isObject()) throw std::runtime_error("The metadata reply holds no track");
        co_return Track::fromJson(track.toObject());
    } catch (...) {
        throw tracks_calls::loggedApiError(QStringLiteral("operation_failed"), std::current_exception());
    }
}

QCoro::Task<void> sendNoBody(std::shared_ptr<HttpClient> client, QByteArray method, QString path, QString action) {
    try {
        // The reply is not looked at: a request that ends without an exception counts as success.
        // `action` serves only as the name a failure is logged under.
        auto sending = client->send(HttpRequest::make(method, path));
        co_await std::move(sending);
    } catch (...) {
        throw tracks_calls::loggedApiError(action, std::current_exception());
    }
}

QStringList readHiddenTrackIds(const QJsonValue &reply) {
    // The list may be the reply itself or stand under one of three keys, and its elements may be
    // plain ids or objects that hold one: ["7", {"track_id": " 9 "}] gives 7 and 9.
    const QJsonValue taken = reply.isObject()
                                 ? json::firstPresent(reply.toObject(), {"track_ids", "hidden_track_ids", "tracks"})
                                 : reply;
    if (!taken.isArray()) return {};
    QStringList ids;
    for (const QJsonValueConstRef item : taken.toArray()) {
        const QJsonValue value =
            item.isObject() ? json::firstPresent(item.toObject(), {"track_id", "id"}) : QJsonValue(item);
        std::optional<QString> text = json::readTextForm(value);  // absent and null give nothing
        if (!text) continue;
        QString trimmed = text->trimmed();
        if (!trimmed.isEmpty()) ids.append(std::move(trimmed));
    }
    return ids;
}

QCoro::Task<QStringList> fetchHiddenTrackIdsImpl(std::shared_ptr<HttpClient> client) {
    try {
        auto sending = client->send(HttpRequest::get(kHiddenTracksPath));
        const HttpResponseData reply = co_await std::move(sending);
        co_return readHiddenTrackIds(reply.json);
    } catch (...) {
        throw tracks_calls::loggedApiError(QStringLiteral("fetch_hidden_tracks_failed"), std::current_exception());
    }
}

QCoro::Task<QList<Track>> fetchHiddenTracksImpl(std::shared_ptr<HttpClient> client) {
    try {
        auto sending = client->send(HttpRequest::get(kHiddenTracksPath));
        const HttpResponseData reply = co_await std::move(sending);
        const QJsonValue items =
            reply.json.isObject() ? reply.json.toObject().value(QLatin1StringView("tracks")) : reply.json;
        QJsonArray tracks;
        for (const QJsonObject &item : json::readObjectItems(items)) {
            // The details sit one level down, in each item's "track" object, and items without one
            // are left out. The result can therefore be shorter than the id list read from the
            // same path, which accepts plain ids as well.
            const QJsonValue track = item.value(QLatin1StringView("track"));
            if (track.isObject()) tracks.append(track);
        }
        co_return readTrackItems(tracks);
    } catch (...) {
        throw tracks_calls::loggedApiError(QStringLiteral("fetch_hidden_track_details_failed"), std::current_exception());
    }
}

QCoro::Task<void> restoreAllHiddenTracksImpl(std::shared_ptr<HttpClient> client) {
    try {
        auto listing = fetchHiddenTrackIdsImpl(client);
        const QStringList ids = co_await std::move(listing);
        // One request after another, and the first failure ends the loop. Tracks restored by then
        // stay restored, and since the ids are fetched afresh on every call, calling again
        // continues with those that are left.
        for (const QString &id : ids) {
            auto sending = client->send(HttpRequest::del(hiddenTrackPath(id)));
            co_await std::move(sending);
        }
    } catch (...) {
        // A failure of the listing has been logged once by fetchHiddenTrackIdsImpl already and
        // appears a second time under this action.
        throw tracks_calls::loggedApiError(QStringLiteral("restore_hidden_tracks_failed"), std::current_exception());
    }
}

QCoro::Task<void> reportFailureImpl(std::shared_ptr<HttpClient> client, QString rawTrackId, QString rawMessage) {
    const QString trackId = rawTrackId.trimmed();
    // Blank ids and ids with these two prefixes end the call quietly, with no request and no log
    // entry. The test is case-sensitive and runs on the trimmed id.
    if (trackId.isEmpty() || trackId.startsWith(QLatin1StringView("local:")) ||
        trackId.startsWith(QLatin1StringView("audiobook:")))
        co_return;
    // Stays an empty object when the message is blank; the request carries a JSON body either way.
    QJsonObject body;
    const QString message = rawMessage.trimmed();
    if (!message.isEmpty()) body.insert(QStringLiteral("message"), message);
    try {
        HttpRequest request = HttpRequest::post(QStringLiteral("/api/v1/tracks/") + trackIdPathSegment(trackId) +
                                                QStringLiteral("/playback-failure"));
        request.withJson(body);
        auto sending = client->send(std::move(request));
        co_await std::move(sending);
    } catch (...) {
        // The failure stops here and the coroutine ends normally, so a report that could not be
        // sent never becomes an error for its caller. The log entry is the only trace of it.
        DiagLog::error(tracks_calls::kTracksApiModule, QStringLiteral("report_playback_failure_failed"), {{"trackId", trackId}},
                       std::current_exception());
    }
}

}  // namespace

// ---- Library ids -----------------------------------------------------------

bool isAllLibrariesId(const std::optional<QString> &libraryId) {
    if (!libraryId) return true;
    // Lowercased for the comparison only, so " ALL " matches "all" while a real library id keeps
    // its case when it is sent.
    const QString id = libraryId->trimmed().toLower();
    return id.isEmpty() || id == QLatin1StringView("all") || id == QLatin1StringView("__all__") ||
           id == QLatin1StringView("*");
}

std::optional<QString> libraryQueryParameter(const std::optional<QString> &libraryId) {
    if (isAllLibrariesId(libraryId)) return std::nullopt;
    // Dereferencing is sound because an absent id counts as all libraries and has returned above.
    // An id of " Lib7 " is sent as Lib7.
    return libraryId->trimmed();
}

HttpQueryItems TrackPageRequest::queryParameters() const {
    HttpQueryItems items{{QStringLiteral("limit"), QString::number(limit)},
                         {QStringLiteral("offset"), QString::number(offset)}};
    // Limit and offset always go out, even as 0; the filters from here on are added only when they
    // hold more than whitespace.
    if (!query.trimmed().isEmpty()) items.append({QStringLiteral("query"), query});
    if (!isBlank(sort)) items.append({QStringLiteral("sort"), *sort});
    if (!isBlank(order)) items.append({QStringLiteral("order"), *order});
    tracks_calls::addLibrary(items, libraryId);
    return items;
}

// The request is the key of the initials provider family, so equal requests must hash alike. A
// field may be mixed in here only if the equality comparison looks at it too.
size_t qHash(const TrackInitialsRequest &request, size_t seed) {
    return qHashMulti(seed, request.query, request.sort, request.order, request.libraryId);
}

// Keeps an id within one path segment: a/b becomes a%2Fb, so its slash cannot split the path. The
// encoded bytes are plain ASCII, which fromLatin1 converts without loss.
QString trackIdPathSegment(const QString &trackId) { return QString::fromLatin1(QUrl::toPercentEncoding(trackId)); }

// ---- TracksApi ---------------------------------------------------------------

TracksApi::TracksApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

// Not a coroutine itself: it returns the task of the free one, so no suspended frame refers to
// this object. The methods below follow the same pattern.
QCoro::Task<TracksPageResult> TracksApi::fetchTracksPage(TrackPageRequest request) const {
    return fetchTracksPageImpl(_client, std::move(request));
}

QCoro::Task<TrackList> TracksApi::fetchTracks(std::optional<QString> libraryId) const {
    return fetchTracksImpl(_client, std::move(libraryId));
}

QCoro::Task<QList<Track>> TracksApi::fetchTracksByIds(QStringList ids) const {
    return fetchTracksByIdsImpl(_client, std::move(ids));
}

// Differs from fetchTracksByIds in three ways: repeats are dropped, several batches are under way
// at once, and the tracks come back in the order of the ids.
QCoro::Task<QList<Track>> TracksApi::fetchAllTracksByIds(QStringList ids) const {
    return fetchAllTracksByIdsImpl(_client, std::move(ids));
}

QCoro::Task<QStringList> TracksApi::fetchTrackIds(std::optional<QString> libraryId, std::optional<QString> query,
                                                  std::optional<QString> sort, std::optional<QString> order) const {
    return fetchTrackIdsImpl(_client, std::move(libraryId), std::move(query), std::move(sort), std::move(order));
}

QCoro::Task<TrackList> TracksApi::fetchAllTracks(std::optional<QString> libraryId) const {
    return fetchAllTracksImpl(_client, std::move(libraryId));
}

QCoro::Task<LibraryGroupIndex> TracksApi::fetchLibraryGroupIndex(std::optional<QString> libraryId) const {
    return tracks_calls::fetchLibraryGroupIndexImpl(_client, std::move(libraryId));
}

QCoro::Task<TrackInitialsResponse> TracksApi::fetchTrackInitials(QString libraryId, QString order, QString query,
                                                                 QString sort) const {
    return fetchTrackInitialsImpl(_client, std::move(libraryId), std::move(order), std::move(query), std::move(sort));
}

QCoro::Task<QList<LyricSearchResult>> TracksApi::searchLyrics(std::optional<QString> libraryId, QString query) const {
    return searchLyricsImpl(_client, std::move(libraryId), std::move(query));
}

QCoro::Task<Track> TracksApi::updateMetadata(QString trackId, QJsonObject fields) const {
    return updateMetadataImpl(_client, std::move(trackId), std::move(fields));
}

// Hiding and restoring use the same path and differ only in the HTTP method. The id is encoded as
// given, without trimming.
QCoro::Task<void> TracksApi::hideTrack(QString trackId) const {
    return sendNoBody(_client, "PUT", hiddenTrackPath(trackId), QStringLiteral("hide_track_failed"));
}

QCoro::Task<void> TracksApi::restoreHiddenTrack(QString trackId) const {
    return sendNoBody(_client, "DELETE", hiddenTrackPath(trackId), QStringLiteral("restore_hidden_track_failed"));
}

QCoro::Task<QStringList> TracksApi::fetchHiddenTrackIds() const { return fetchHiddenTrackIdsImpl(_client); }

QCoro::Task<QList<Track>> TracksApi::fetchHiddenTracks() const { return fetchHiddenTracksImpl(_client); }

QCoro::Task<void> TracksApi::restoreAllHiddenTracks() const { return restoreAllHiddenTracksImpl(_client); }

// ---- TrackPlaybackFailureApi ---------------------------------------------------

TrackPlaybackFailureApi::TrackPlaybackFailureApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<void> TrackPlaybackFailureApi::reportFailure(QString trackId, QString message) const {
    return reportFailureImpl(_client, std::move(trackId), std::move(message));
}

}  // namespace moravine

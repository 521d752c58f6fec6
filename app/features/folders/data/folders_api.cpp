/*
 * Turns the server's folder-browsing replies into typed pages and loads one folder level together
 * with its tracks. A load goes through the FoldersApi interface to a coroutine that builds the
 * query, awaits the reply, checks that it is an object and parses it. The parsers throw on a key
 * of the wrong type, and the coroutines turn whatever was thrown into ApiError, so their callers
 * handle one error type. Nothing is remembered between calls except the shared HTTP client.
 */
#include "features/folders/data/folders_api.h"

#include "core/json/json_reader.h"
#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "library/data/tracks_api.h"

#include <QJsonArray>
#include <QUrl>

#include <cmath>

namespace moravine {

namespace {

// Falls back to an empty string when readTextForm yields no text, so callers cannot tell that case
// from a text that is really empty.
QString foldersApiTextOf(const QJsonValue &value) { return json::readTextForm(value).value_or(QString()); }

QString foldersApiTextAt(const QJsonObject &object, const char *key) { return foldersApiTextOf(object.value(QLatin1String(key))); }

// A list-valued key: an array, or nothing for missing and null.
QJsonArray arrayAt(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isArray()) throw json::JsonTypeError(QLatin1String(key), json::jsonTypeName(value));
    return value.toArray();
}

// A number key, truncated: nothing for missing and null.
std::optional<int> integerAt(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isDouble()) throw json::JsonTypeError(QLatin1String(key), json::jsonTypeName(value));
    // Cuts towards zero: 12.9 becomes 12 and -3.7 becomes -3. It runs before the range check, so
    // 2147483647.5 still passes as 2147483647.
    const double number = std::trunc(value.toDouble());
    // Must come before the cast, since converting a double outside int's range is undefined
    // behaviour in C++. The limit is symmetric, so -2147483648 is refused as well.
    if (!std::isfinite(number) || std::fabs(number) > 2147483647.0)
        throw json::JsonTypeError(QLatin1String(key), QStringLiteral("number"));
    return int(number);
}

// Gives one entry for each element, in order. An element without a text form becomes an empty
// string instead of being dropped.
QStringList textsOf(const QJsonArray &array) {
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue &item : array) out.append(foldersApiTextOf(item));
    return out;
}

}  // namespace

LibraryBrowsePage LibraryBrowsePage::fromJson(const QJsonObject &json) {
    LibraryBrowsePage page;
    page.path = foldersApiTextAt(json, "path");
    page.directories = textsOf(arrayAt(json, "directories"));

    const QJsonValue artwork = json.value(QLatin1String("directory_artwork_urls"));
    if (artwork.isObject()) {
        const QJsonObject map = artwork.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) page.directoryArtwork.insert(it.key(), foldersApiTextOf(it.value()));
    } else if (!artwork.isUndefined() && !artwork.isNull()) {
        throw json::JsonTypeError(QStringLiteral("directory_artwork_urls"), json::jsonTypeName(artwork));
    }

    // Elements that are not objects, or that tryFromJson makes no track of, are skipped without an
    // error, so this list can be shorter than the reply's array. The ids are read from their own
    // key and need not line up with it.
    for (const QJsonValue &item : arrayAt(json, "tracks"))
        if (item.isObject())
            if (auto track = Track::tryFromJson(item.toObject())) page.tracks.append(std::move(*track));
    page.trackIds = textsOf(arrayAt(json, "track_ids"));
    const QString level = foldersApiTextAt(json, "level");
    // Only a missing or null level becomes "folders"; an empty text stays empty. Neither equals
    // "mounts", so the reply has to name the mount level explicitly.
    page.level = json.value(QLatin1String("level")).isUndefined() || json.value(QLatin1String("level")).isNull()
                     ? QStringLiteral("folders")
                     : level;

    // A mount without an id is kept with id 0, but an id of the wrong type throws and fails the
    // whole page.
    for (const QJsonValue &item : arrayAt(json, "mounts")) {
        if (!item.isObject()) continue;
        const QJsonObject m = item.toObject();
        page.mounts.append(FolderMount{integerAt(m, "id").value_or(0), foldersApiTextAt(m, "name"), foldersApiTextAt(m, "path")});
    }
    // Stays unset when the reply names no mount, which lets loadFolderLevel fall back to the
    // selection's mount.
    page.mount = integerAt(json, "mount_id");
    for (const QJsonValue &item : arrayAt(json, "breadcrumb")) {
        if (!item.isObject()) continue;
        const QJsonObject c = item.toObject();
        page.breadcrumb.append(FolderBreadcrumb{foldersApiTextAt(c, "label"), foldersApiTextAt(c, "path"), integerAt(c, "mount_id")});
    }
    integerAt(json, "total");  // unused, but must be a number when present
    return page;
}

HttpFoldersApi::HttpFoldersApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QString HttpFoldersApi::browsePath(const QString &libraryId) {
    // Compares the number of dots with the length: ".." has 2 of 2 and is refused, "a.b" has 1 of
    // 3 and passes. An empty id would match as 0 of 0, hence the separate test that lets it
    // through.
    if (!libraryId.isEmpty() && libraryId.count(QLatin1Char('.')) == libraryId.size())
        throw ApiError(QStringLiteral("Invalid library id."));
    return QStringLiteral("/api/v1/libraries/") + QString::fromLatin1(QUrl::toPercentEncoding(libraryId, "!*'()")) +
           QStringLiteral("/browse");
}

namespace {

// Shared by the browse and the ids request, so both name a directory in the same way.
HttpQueryItems browseQuery(std::optional<int> mount, const QString &path) {
    HttpQueryItems query;
    if (mount) query.append({QStringLiteral("mount"), QString::number(*mount)});
    query.append({QStringLiteral("path"), path});
    return query;
}

// The parameters are taken by value so that the coroutine's frame owns them; references to the
// caller's arguments could dangle once the task is suspended.
QCoro::Task<LibraryBrowsePage> browseTask(std::shared_ptr<HttpClient> client, QString libraryId,
                                          std::optional<int> mount, QString path, int limit, int offset) {
    std::exception_ptr failure;
    try {
        HttpQueryItems query = browseQuery(mount, path);
        query.append({QStringLiteral("limit"), QString::number(limit)});
        query.append({QStringLiteral("offset"), QString::number(offset)});
        auto call = sendApiCall(client, HttpRequest::get(HttpFoldersApi::browsePath(libraryId), query));
        const HttpResponseData reply = co_await std::move(call);
        if (!reply.json.isObject()) throw ApiError(QStringLiteral("Server returned invalid folder data."));
        co_return LibraryBrowsePage::fromJson(reply.json.toObject());
    } catch (...) {
        // Success leaves through co_return, so the code after the try block runs only with a
        // failure held here. The refusal thrown by browsePath takes this way too.
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

QCoro::Task<QStringList> idsTask(std::shared_ptr<HttpClient> client, QString libraryId, std::optional<int> mount,
                                 QString path) {
    std::exception_ptr failure;
    try {
        auto call = sendApiCall(
            client, HttpRequest::get(HttpFoldersApi::browsePath(libraryId) + QStringLiteral("/ids"),
                                     browseQuery(mount, path)));
        const HttpResponseData reply = co_await std::move(call);
        if (!reply.json.isObject()) throw ApiError(QStringLiteral("Server returned invalid folder data."));
        // A reply without "ids" gives an empty list, not a failure.
        co_return textsOf(arrayAt(reply.json.toObject(), "ids"));
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

}  // namespace

QCoro::Task<LibraryBrowsePage> HttpFoldersApi::browseLibrary(QString libraryId, std::optional<int> mount, QString path,
                                                             int limit, int offset) {
    // The task gets its own copy of the client pointer and does not use this object, so it can
    // finish after the HttpFoldersApi is gone.
    return browseTask(_client, std::move(libraryId), mount, std::move(path), limit, offset);
}

QCoro::Task<QStringList> HttpFoldersApi::browseLibraryTrackIds(QString libraryId, std::optional<int> mount,
                                                               QString path) {
    return idsTask(_client, std::move(libraryId), mount, std::move(path));
}

QCoro::Task<FolderLevel> loadFolderLevel(std::shared_ptr<FoldersApi> folders, std::shared_ptr<TracksApi> tracks,
                                         FolderSelection selection) {
    // The tracks carried by this reply are the final ones at the mount level only; for other
    // levels the lookup by id below replaces them.
    auto browse = folders->browseLibrary(selection.libraryId, selection.mount, selection.path, 100, 0);
    FolderLevel level;
    level.page = co_await std::move(browse);
    level.tracks = level.page.tracks;
    if (level.page.isMountLevel()) co_return level;

    QStringList ids = level.page.trackIds;
    if (ids.isEmpty()) {
        // Asks with the mount and path the reply reported, so the ids belong to the directory the
        // server actually opened, even if the selection carried no mount.
        auto idsCall = folders->browseLibraryTrackIds(selection.libraryId,
                                                      level.page.mount ? level.page.mount : selection.mount,
                                                      level.page.path);
        ids = co_await std::move(idsCall);
    }
    auto fetch = tracks->fetchAllTracksByIds(ids);
    level.tracks = co_await std::move(fetch);
    co_return level;
}

const Provider<FoldersApi> foldersApiProvider(QStringLiteral("foldersApiProvider"),
                                              madeWithHttpClient<FoldersApi, HttpFoldersApi>(),
                                              ProviderLifetime::keepAlive);

}  // namespace moravine

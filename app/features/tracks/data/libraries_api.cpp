/*
 * Loads the server's library list, turns it into records and settles which music library a stored
 * selection means. The provider starts the request and hands its outcome to a holder that watchers
 * observe. Every test of a library's kind goes through the same normalised form, so blank and
 * oddly written kinds are treated alike throughout.
 */
#include "features/tracks/data/libraries_api.h"

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "features/tracks/data/tracks_api.h"

#include <QJsonArray>

namespace moravine {

namespace {

QString textOf(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A whole number is printed without a fraction or exponent, so a numeric id can be
        // compared as text: 7 gives "7", while 1.5 gives "1.5".
        if (number == double(qint64(number))) return QString::number(qint64(number));
        return QString::number(number);
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

}  // namespace

LibrarySummary LibrarySummary::fromJson(const QJsonObject &json) {
    LibrarySummary library;
    library.id = textOf(json.value(QLatin1StringView("id")));
    library.name = textOf(json.value(QLatin1StringView("name")));
    library.kind = textOf(json.value(QLatin1StringView("kind")));
    const QJsonValue count = json.value(QLatin1StringView("track_count"));
    // Fractions are cut off, so 12.9 reads as 12. Text such as "12" is refused, not converted; a
    // missing or null count leaves the default 0.
    if (count.isDouble())
        library.trackCount = int(count.toDouble());
    else if (!count.isNull() && !count.isUndefined())
        throw ApiError(QStringLiteral("Library track_count is not a number"));
    const QJsonValue directories = json.value(QLatin1StringView("directories"));
    if (directories.isArray()) library.directoryCount = int(directories.toArray().size());
    return library;
}

QString normalizedLibraryKind(const QString &kind) {
    const QString normalized = kind.trimmed().toLower();
    return normalized.isEmpty() ? QStringLiteral("music") : normalized;
}

bool isMusicVideoLibrary(const LibrarySummary &library) {
    return normalizedLibraryKind(library.kind) == QLatin1String("music_video");
}

QList<LibrarySummary> musicLibraries(const QList<LibrarySummary> &libraries) {
    QList<LibrarySummary> music;
    // A library with a blank kind is included, since it normalises to "music"; "music_video" is
    // not.
    for (const LibrarySummary &library : libraries)
        if (normalizedLibraryKind(library.kind) == QLatin1String("music")) music.append(library);
    return music;
}

QString resolveMusicLibrarySelection(const std::optional<QString> &libraryId,
                                     const QList<LibrarySummary> &libraries) {
    const QString all = QStringLiteral("all");
    if (isAllLibrariesId(libraryId)) return all;
    // The dereference relies on isAllLibrariesId having returned true for an absent id. The id is
    // matched exactly after trimming, and a video library's id falls through to "all".
    const QString id = libraryId->trimmed();
    for (const LibrarySummary &library : musicLibraries(libraries))
        if (library.id == id) return id;
    return all;
}

QCoro::Task<QList<LibrarySummary>> fetchVisibleLibraries(std::shared_ptr<HttpClient> client) {
    try {
        auto send = client->send(HttpRequest::get(QStringLiteral("/api/v1/libraries")));
        const HttpResponseData reply = co_await std::move(send);
        if (!reply.json.isObject()) throw ApiError(QStringLiteral("Libraries reply is not an object"));
        const QJsonValue list = reply.json.toObject().value(QLatin1StringView("libraries"));
        QList<LibrarySummary> libraries;
        // A missing or null list counts as no libraries, unlike a list of the wrong type, which
        // fails.
        if (list.isNull() || list.isUndefined()) co_return libraries;
        if (!list.isArray()) throw ApiError(QStringLiteral("Libraries list is not a list"));
        for (const QJsonValue &item : list.toArray())
            if (item.isObject()) libraries.append(LibrarySummary::fromJson(item.toObject()));
        co_return libraries;
    } catch (...) {
        // Errors thrown above pass through here too, so callers have a single error type to
        // handle.
        throw ApiError::fromObject(std::current_exception());
    }
}

const Provider<TracksAsyncValue<QList<LibrarySummary>>> librariesProvider(
    QStringLiteral("librariesProvider"),
    [](ProviderRef &ref) {
        const auto client = ref.watch(httpClientProvider);
        auto holder = std::make_shared<TracksAsyncValue<QList<LibrarySummary>>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        TracksAsyncValue<QList<LibrarySummary>>::settleFrom(holder, fetchVisibleLibraries(client));
        return holder;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine

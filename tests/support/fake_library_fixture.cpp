/*
 * Serves a fixed list of tracks, with lyrics that can be searched, for tests that need a small and
 * predictable library. The routes share one library object with the caller, who can change tracks,
 * lyrics, delays and failures between requests. Track requests choose by id list, by page or take
 * everything, while the lyric search scans the tracks in order and marks the hits in the text.
 */
#include "support/fake_library_fixture.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace moravine::test {

// An empty optional leaves its key out of the object instead of writing null, which gives tracks
// with missing tags. Duration and extension are the same for all tracks.
QJsonObject fixtureTrack(const QString &id, const QString &title, const std::optional<QString> &artist,
                         const std::optional<QString> &album, std::optional<int> disc, std::optional<int> number) {
    QJsonObject t{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    if (artist) t.insert(QStringLiteral("artist"), *artist);
    if (album) t.insert(QStringLiteral("album"), *album);
    if (disc) t.insert(QStringLiteral("disc_number"), *disc);
    if (number) t.insert(QStringLiteral("track_number"), *number);
    t.insert(QStringLiteral("duration"), 180);
    t.insert(QStringLiteral("extension"), QStringLiteral("mp3"));
    return t;
}

// Returns a copy of the first match, so changing the result does not alter the library.
std::optional<QJsonObject> FixtureLibrary::track(const QString &id) const {
    for (const QJsonObject &t : tracks)
        if (t.value(QStringLiteral("id")).toString() == id) return t;
    return std::nullopt;
}

namespace {

// Wraps each match in mark tags and copies the text from the lyrics, not from the query: searching
// "blue" in "Blue sky" keeps the capital B. The query must not be empty, since the position would
// then never advance and the loop would not end; the search route skips empty queries.
QString marked(const QString &lyrics, const QString &query) {
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = lyrics.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0) break;
        out += lyrics.mid(from, at - from) + QStringLiteral("<mark>") + lyrics.mid(at, query.size()) +
               QStringLiteral("</mark>");
        from = at + query.size();
    }
    return out + lyrics.mid(from);
}

QJsonArray asArray(const QList<QJsonObject> &tracks) {
    QJsonArray array;
    for (const QJsonObject &t : tracks) array.append(t);
    return array;
}

}  // namespace

// Takes over the list and returns the library that the handlers read, so later edits show in the
// next reply.
std::shared_ptr<FixtureLibrary> registerFixtureLibraryRoutes(FakeMoravineServer &server, QList<QJsonObject> tracks) {
    auto library = std::make_shared<FixtureLibrary>();
    library->tracks = std::move(tracks);
    server.route("GET", QStringLiteral("/api/v1/tracks/ids"), [library](const RecordedRequest &) {
        QJsonArray ids;
        for (const QJsonObject &t : library->tracks) ids.append(t.value(QStringLiteral("id")));
        return HttpResponse::json(QJsonObject{{QStringLiteral("ids"), ids}});
    });
    server.route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &request) {
        // An id list takes priority over paging. Tracks come back in the order asked and unknown
        // ids are dropped: for "b,x,a" without a track "x" the reply holds b, a and a total of 2.
        if (request.query.hasQueryItem(QStringLiteral("ids"))) {
            QList<QJsonObject> found;
            for (const QString &id : request.queryValue(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (const auto t = library->track(id.trimmed())) found.append(*t);
            return HttpResponse::json(QJsonObject{{QStringLiteral("tracks"), asArray(found)},
                                                  {QStringLiteral("total"), int(found.size())}});
        }
        // Paged replies carry the size of the whole library, not of the page: with 5 tracks,
        // offset 3 and limit 2 return the last two and a total of 5. A missing offset reads as 0.
        const int total = int(library->tracks.size());
        if (request.query.hasQueryItem(QStringLiteral("limit"))) {
            const int limit = request.queryValue(QStringLiteral("limit")).toInt();
            const int offset = request.queryValue(QStringLiteral("offset")).toInt();
            return HttpResponse::json(QJsonObject{{QStringLiteral("tracks"), asArray(library->tracks.mid(offset, limit))},
                                                  {QStringLiteral("total"), total}});
        }
        return HttpResponse::json(
            QJsonObject{{QStringLiteral("tracks"), asArray(library->tracks)}, {QStringLiteral("total"), total}});
    });
    server.route("GET", QStringLiteral("/api/v1/lyrics/search"), [library](const RecordedRequest &request) {
        const QString query = request.queryValue(QStringLiteral("query"));
        // Checked before the search, so a scripted failure is sent at once, without the delay set
        // for that query.
        if (library->lyricFailures.contains(query))
            return HttpResponse::error(500, QStringLiteral("Lyric index unavailable"), QStringLiteral("internal"));
        QJsonArray results;
        for (const QJsonObject &t : library->tracks) {
            const QString lyrics = library->lyrics.value(t.value(QStringLiteral("id")).toString());
            // Tracks without lyrics yield an empty text and drop out here, as does everything for
            // an empty query, which marked() could not handle.
            if (query.isEmpty() || !lyrics.contains(query, Qt::CaseInsensitive)) continue;
            results.append(QJsonObject{{QStringLiteral("track"), t}, {QStringLiteral("snippet"), marked(lyrics, query)}});
        }
        HttpResponse response = HttpResponse::json(QJsonObject{{QStringLiteral("results"), results}});
        // The delay is looked up per query, so a later search can be made to finish before an
        // earlier one.
        if (const int delay = library->lyricDelays.value(query, 0); delay > 0) response.withDelay(delay);
        return response;
    });
    return library;
}

}  // namespace moravine::test

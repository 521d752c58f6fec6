/*
 * Generates a music catalogue by arithmetic on each track's index, so a given track count yields
 * the same tracks on every run, and serves it over HTTP routes. registerDemoLibraryRoutes()
 * creates one DemoLibrary shared by all the handlers. The list handlers check the parameters, ask
 * select() for the filtered and sorted track indexes, and turn those into JSON. The latest
 * selection and the latest whole-list reply are cached under keys that contain a revision number,
 * which field edits raise so that older results no longer match.
 */
#include "support/demo_library.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace moravine::test {

namespace {

// makeTrack() picks by position, so adding, removing or moving an entry renames artists across the
// catalogue. useEnglishDemoArtist() looks for "林间小路" exactly as spelled here. "Émile Sorel"
// exercises the accented branch of initialOf().
const QStringList kArtists = {
    QStringLiteral("Aurora Vale"),  QStringLiteral("Brass Harbor"), QStringLiteral("Cobalt Lines"),
    QStringLiteral("Delta Moss"),   QStringLiteral("Émile Sorel"),  QStringLiteral("Fjord Echo"),
    QStringLiteral("Granite Choir"), QStringLiteral("Halcyon Road"), QStringLiteral("林间小路"),
    QStringLiteral("Juniper Kite"), QStringLiteral("Kestrel Park"), QStringLiteral("Lumen Drift"),
    QStringLiteral("Marrow & Sage"), QStringLiteral("Nightjar"),    QStringLiteral("Opal Static"),
    QStringLiteral("Pine Theory"),  QStringLiteral("Quartz Bay"),   QStringLiteral("Riverglass"),
    QStringLiteral("Saltwater Hymn"), QStringLiteral("Tin Lantern"), QStringLiteral("星河乐队"),
    QStringLiteral("Umber Fields"), QStringLiteral("Velvet Arcade"), QStringLiteral("Willow Engine"),
};

// There are 26 entries, and makeTrack() steps through them by 7, which shares no factor with 26,
// so all of them get used. "99" supplies titles that are grouped under "#".
const QStringList kTitleFirst = {
    QStringLiteral("Amber"),  QStringLiteral("Broken"), QStringLiteral("Crimson"), QStringLiteral("Distant"),
    QStringLiteral("Electric"), QStringLiteral("Falling"), QStringLiteral("Golden"), QStringLiteral("Hollow"),
    QStringLiteral("Iron"),   QStringLiteral("Jade"),   QStringLiteral("Kind"),    QStringLiteral("Lonely"),
    QStringLiteral("Midnight"), QStringLiteral("Northern"), QStringLiteral("Open"), QStringLiteral("Paper"),
    QStringLiteral("Quiet"),  QStringLiteral("Restless"), QStringLiteral("Silver"), QStringLiteral("Twisted"),
    QStringLiteral("Under"),  QStringLiteral("Violet"), QStringLiteral("Wild"),    QStringLiteral("Young"),
    QStringLiteral("Zero"),   QStringLiteral("99"),
};

const QStringList kTitleSecond = {
    QStringLiteral("Rivers"), QStringLiteral("Lights"), QStringLiteral("Summer"), QStringLiteral("Echoes"),
    QStringLiteral("Hearts"), QStringLiteral("Skyline"), QStringLiteral("Waves"), QStringLiteral("Shadows"),
    QStringLiteral("Morning"), QStringLiteral("Fire"),  QStringLiteral("Garden"), QStringLiteral("Roads"),
    QStringLiteral("Letters"),
};

const QStringList kCjkTitles = {QStringLiteral("夜空"), QStringLiteral("晴天"), QStringLiteral("海风"),
                                QStringLiteral("月光"), QStringLiteral("远方")};

const QStringList kGenres = {QStringLiteral("Pop"),     QStringLiteral("Rock"),   QStringLiteral("Jazz"),
                             QStringLiteral("Electronic"), QStringLiteral("Folk"), QStringLiteral("Classical"),
                             QStringLiteral("Hip-Hop"), QStringLiteral("Ambient")};

constexpr int kTracksPerAlbum = 10;
constexpr int kMaxPageSize = 500;
constexpr int kMaxIdsPerRequest = 200;

// A missing key or a value that is not a string gives an empty string.
QString text(const QJsonObject &track, const char *key) { return track.value(QLatin1StringView(key)).toString(); }

// Everything follows from i. For i = 25: album 2, track number 6, artist "Cobalt Lines", album
// name "Summer Vol. 3", title "Twisted Garden" (25 * 7 % 26 = 19 and (25 * 5 + 2) % 13 = 10), 145
// seconds, and file name "06 Twisted Garden.flac".
QJsonObject makeTrack(int i) {
    const int album = i / kTracksPerAlbum;
    const int number = i % kTracksPerAlbum + 1;
    const QString artist = kArtists[album % kArtists.size()];
    const QString albumName = QStringLiteral("%1 Vol. %2").arg(kTitleSecond[album % kTitleSecond.size()]).arg(album + 1);
    // One track in 17 gets a Chinese title: i = 16 takes the first of them, i = 33 the second.
    const QString title = i % 17 == 16
                              ? kCjkTitles[(i / 17) % kCjkTitles.size()]
                              : kTitleFirst[(i * 7) % kTitleFirst.size()] + QLatin1Char(' ') +
                                    kTitleSecond[(i * 5 + album) % kTitleSecond.size()];
    const bool lossless = album % 2 == 0;
    const QString extension = lossless ? QStringLiteral("flac") : QStringLiteral("mp3");
    // Durations stay between 120 and 419 seconds.
    const int duration = 120 + (i * 37) % 300;
    const QString fileName = QStringLiteral("%1 %2.%3").arg(number, 2, 10, QLatin1Char('0')).arg(title, extension);
    const QString folder = QStringLiteral("/music/%1/%2").arg(artist, albumName);

    QJsonObject t;
    t.insert(QStringLiteral("id"), DemoLibrary::trackId(i));
    t.insert(QStringLiteral("title"), title);
    t.insert(QStringLiteral("artist"), artist);
    t.insert(QStringLiteral("album"), albumName);
    QJsonArray genres{kGenres[album % kGenres.size()]};
    // Every third album has two genres. The second lies 3 places on in a list of 8, so it differs
    // from the first: album 3 is Electronic and Hip-Hop.
    if (album % 3 == 0) genres.append(kGenres[(album + 3) % kGenres.size()]);
    t.insert(QStringLiteral("genres"), genres);
    t.insert(QStringLiteral("duration"), duration);
    t.insert(QStringLiteral("sample_rate"), lossless ? (album % 4 == 0 ? 96000 : 44100) : 44100);
    // Tracks are added 37 minutes apart, so the time grows with i; track 25 gets
    // 2021-01-01T15:25:00Z. All times are UTC in one fixed-width format, which lets select() sort
    // them as plain text.
    const QDateTime added = QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 37 * 60);
    t.insert(QStringLiteral("added_at"), added.toString(Qt::ISODate));
    t.insert(QStringLiteral("file_name"), fileName);
    t.insert(QStringLiteral("extension"), extension);
    t.insert(QStringLiteral("format"), lossless ? QStringLiteral("FLAC") : QStringLiteral("MP3"));
    t.insert(QStringLiteral("track_number"), number);
    t.insert(QStringLiteral("disc_number"), 1);
    // Tracks 5 and 10 of each album go to library 2, so an album is spread over two libraries and
    // a library filter returns part of it.
    t.insert(QStringLiteral("library_id"), i % 5 == 4 ? QStringLiteral("2") : QStringLiteral("1"));
    if (album % 9 == 8) {
        // An album cut from one CUE sheet: the tracks share one file.
        const QString parent = folder + QStringLiteral("/album.flac");
        // All ten tracks of such an album have the same path, so a path does not identify a track;
        // the id does.
        t.insert(QStringLiteral("path"), parent);
        t.insert(QStringLiteral("parent_path"), parent);
        // Tracks start at fixed steps of four minutes: number 3 begins at 480000 ms.
        t.insert(QStringLiteral("cue_offset_ms"), (number - 1) * 240000);
        t.insert(QStringLiteral("cue_duration_ms"), duration * 1000 + 250);
        t.insert(QStringLiteral("size_bytes"), 280000000);
    } else {
        t.insert(QStringLiteral("path"), folder + QLatin1Char('/') + fileName);
        if (lossless) {
            // Adding i gives tracks of equal length different sizes.
            t.insert(QStringLiteral("size_bytes"), qint64(duration) * 110000 + i);
        } else {
            // 320 kbit/s is 40000 bytes per second, so the size agrees with the bitrate below.
            t.insert(QStringLiteral("size_bytes"), qint64(duration) * 40000);
            t.insert(QStringLiteral("bitrate_kbps"), 320);
        }
    }
    return t;
}

// The total is passed separately because a page can hold fewer tracks than the whole selection.
QJsonObject listReply(const QJsonArray &tracks, int total) {
    return QJsonObject{{QStringLiteral("tracks"), tracks}, {QStringLiteral("total"), total}};
}

// The sort and order parameters; nothing when one is not known.
std::optional<std::pair<QString, QString>> sortAndOrder(const RecordedRequest &request) {
    // The defaults apply only when a parameter is absent. One that is present but empty is not
    // replaced by the default and is refused like any unknown value. Matching is case-sensitive,
    // so "DESC" is refused too.
    const QString sort = request.query.hasQueryItem(QStringLiteral("sort")) ? request.queryValue(QStringLiteral("sort"))
                                                                             : QStringLiteral("title");
    const QString order = request.query.hasQueryItem(QStringLiteral("order"))
                              ? request.queryValue(QStringLiteral("order"))
                              : QStringLiteral("asc");
    static const QStringList sorts = {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
                                      QStringLiteral("created")};
    if (!sorts.contains(sort)) return std::nullopt;
    if (order != QLatin1StringView("asc") && order != QLatin1StringView("desc")) return std::nullopt;
    return std::make_pair(sort, order);
}

// Serves three kinds of request, tested in this order: named ids, the whole list when no limit is
// given, and one page of a filtered, sorted list.
HttpResponse listTracks(DemoLibrary &library, const RecordedRequest &request) {
    const QString libraryId = request.queryValue(QStringLiteral("library_id"));
    if (request.query.hasQueryItem(QStringLiteral("ids"))) {
        // Looking up ids bypasses select(): the library filter, the sorting and the hidden set
        // play no part. Tracks come back in the order asked for, an id given twice appears twice,
        // and unknown ids are left out, so the total counts the tracks found.
        const QStringList ids = request.queryValue(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The limit is on ids asked for, before any lookup, so unknown ids count as well. Exactly
        // 200 is accepted.
        if (ids.size() > kMaxIdsPerRequest)
            return HttpResponse::error(400, QStringLiteral("Too many ids"), QStringLiteral("bad_request"));
        QJsonArray tracks;
        for (const QString &id : ids)
            if (const std::optional<int> index = library.indexOf(id.trimmed())) tracks.append(library.track(*index));
        return HttpResponse::json(listReply(tracks, int(tracks.size())));
    }
    const auto ordering = sortAndOrder(request);
    if (!ordering) return HttpResponse::error(400, QStringLiteral("Unknown sort or order"), QStringLiteral("bad_request"));
    const QString query = request.queryValue(QStringLiteral("query"));
    if (!request.query.hasQueryItem(QStringLiteral("limit")))
        return HttpResponse::bytes(library.wholeListReply(libraryId), "application/json; charset=utf-8");
    bool limitOk = false;
    // Starts as true because a missing offset is valid and means 0; toInt() clears it for text
    // that is not a number.
    bool offsetOk = true;
    const int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
    const int offset = request.query.hasQueryItem(QStringLiteral("offset"))
                           ? request.queryValue(QStringLiteral("offset")).toInt(&offsetOk)
                           : 0;
    // Values out of range are refused, not clamped: a limit of 0 or 501 gets a 400.
    if (!limitOk || !offsetOk || limit < 1 || limit > kMaxPageSize || offset < 0)
        return HttpResponse::error(400, QStringLiteral("Bad limit or offset"), QStringLiteral("bad_request"));
    const QList<int> selected = library.select(libraryId, query, ordering->first, ordering->second);
    QJsonArray tracks;
    // With 25 matches, offset 20 and limit 10, the loop stops at 25 and returns 5 tracks with a
    // total of 25. An offset past the end gives an empty page, not an error. The sum is computed
    // in qsizetype because offset + limit could overflow an int.
    for (qsizetype i = offset; i < selected.size() && i < qsizetype(offset) + limit; ++i)
        tracks.append(library.track(selected[i]));
    return HttpResponse::json(listReply(tracks, int(selected.size())));
}

// Uses the same select() as the paged list, so for equal parameters the id at position n belongs
// to the track a page would show at offset n.
HttpResponse listIds(DemoLibrary &library, const RecordedRequest &request) {
    const auto ordering = sortAndOrder(request);
    if (!ordering) return HttpResponse::error(400, QStringLiteral("Unknown sort or order"), QStringLiteral("bad_request"));
    QJsonArray ids;
    for (const int index : library.select(request.queryValue(QStringLiteral("library_id")),
                                          request.queryValue(QStringLiteral("query")), ordering->first,
                                          ordering->second))
        ids.append(DemoLibrary::trackId(index));
    return HttpResponse::json(QJsonObject{{QStringLiteral("ids"), ids}});
}

// Gives one entry per initial, with the number of tracks and the position of the first one in the
// sorted selection, which a client can use as the offset of a page.
HttpResponse listInitials(DemoLibrary &library, const RecordedRequest &request) {
    const auto ordering = sortAndOrder(request);
    if (!ordering) return HttpResponse::error(400, QStringLiteral("Unknown sort or order"), QStringLiteral("bad_request"));
    // Tracks sorted by time added are grouped by their title's initial.
    const QString groupBy = ordering->first == QLatin1StringView("created") ? QStringLiteral("title") : ordering->first;
    const QList<int> selected = library.select(request.queryValue(QStringLiteral("library_id")),
                                               request.queryValue(QStringLiteral("query")), ordering->first,
                                               ordering->second);
    QJsonArray initials;
    // Maps an initial to its place in the array. Tracks with the same initial need not be
    // neighbours: sorted by time added, tracks 0 and 26 both start with "Amber" but lie far apart.
    // The later one raises the count of the existing entry, whose offset stays at the first.
    QHash<QString, qsizetype> entryOf;
    for (qsizetype position = 0; position < selected.size(); ++position) {
        const QString initial = DemoLibrary::initialOf(library.sortValue(selected[position], groupBy));
        const auto it = entryOf.constFind(initial);
        if (it != entryOf.constEnd()) {
            // toObject() gives a copy, so the raised count has to be written back into the array.
            QJsonObject entry = initials[*it].toObject();
            entry[QStringLiteral("count")] = entry[QStringLiteral("count")].toInt() + 1;
            initials[*it] = entry;
            continue;
        }
        // Must come before the append, while the array's size is still the index the new entry
        // will get.
        entryOf.insert(initial, initials.size());
        initials.append(QJsonObject{{QStringLiteral("initial"), initial},
                                    {QStringLiteral("count"), 1},
                                    {QStringLiteral("offset"), int(position)},
                                    {QStringLiteral("track_id"), DemoLibrary::trackId(selected[position])}});
    }
    return HttpResponse::json(QJsonObject{{QStringLiteral("ready"), true}, {QStringLiteral("initials"), initials}});
}

HttpResponse searchLyrics(DemoLibrary &library, const RecordedRequest &request) {
    const QString query = request.queryValue(QStringLiteral("query")).trimmed();
    if (query.isEmpty()) return HttpResponse::error(400, QStringLiteral("Missing query"), QStringLiteral("bad_request"));
    QJsonArray results;
    // The query is kept out of select(), which would match it against title, artist and album;
    // here it is compared with the lyrics. Hidden tracks are left out by select().
    for (const int index : library.select(request.queryValue(QStringLiteral("library_id")), QString(),
                                          QStringLiteral("title"), QStringLiteral("asc"))) {
        const QString lyrics = library.lyricsOf(index);
        if (!lyrics.contains(query, Qt::CaseInsensitive)) continue;
        results.append(QJsonObject{{QStringLiteral("track"), library.track(index)}, {QStringLiteral("snippet"), lyrics}});
        // Results arrive in title order, so a broad query returns the first 50 by title.
        if (results.size() >= 50) break;
    }
    return HttpResponse::json(QJsonObject{{QStringLiteral("results"), results}});
}

HttpResponse trackNotFound() { return HttpResponse::error(404, QStringLiteral("Track not found"), QStringLiteral("not_found")); }

}  // namespace

// A count of zero or less gives an empty library; the max() keeps a negative number away from
// reserve().
DemoLibrary::DemoLibrary(int trackCount) {
    _tracks.reserve(std::max(trackCount, 0));
    for (int i = 0; i < trackCount; ++i) {
        _tracks.append(makeTrack(i));
        // The id map stores positions in _tracks, so tracks must keep their places for it to stay
        // right.
        _indexById.insert(trackId(i), i);
    }
}

// Numbering starts at 1: index 0 is "trk-000001". Six digits is a minimum width, so larger numbers
// just get longer.
QString DemoLibrary::trackId(int index) { return QStringLiteral("trk-%1").arg(index + 1, 6, 10, QLatin1Char('0')); }

std::optional<int> DemoLibrary::indexOf(const QString &id) const {
    const auto it = _indexById.constFind(id);
    if (it == _indexById.constEnd()) return std::nullopt;
    return *it;
}

// The index must be valid. Any sort name not listed here falls back to the title.
QString DemoLibrary::sortValue(int index, const QString &sort) const {
    const QJsonObject &t = _tracks[index];
    if (sort == QLatin1StringView("artist")) return text(t, "artist");
    if (sort == QLatin1StringView("album")) return text(t, "album");
    if (sort == QLatin1StringView("created")) return text(t, "added_at");
    return text(t, "title");
}

// ASCII letters are upper-cased, accented letters are reduced to their base letter ("Émile" gives
// "E"), and letters without such a decomposition, as in "林间小路", stand for themselves. Digits,
// punctuation and blank text share "#".
QString DemoLibrary::initialOf(const QString &value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("#");
    const QString first = trimmed.left(trimmed.front().isHighSurrogate() ? 2 : 1);
    const QChar c = first.front();
    if (c.isLetter() && c.unicode() < 0x80) return first.toUpper();
    if (c.isLetter() && c.decompositionTag() == QChar::Canonical) return QString(c.decomposition().front()).toUpper();
    if (c.isLetter()) return first;
    return QStringLiteral("#");
}

// Built from the current title and artist, so an edit changes what a lyrics search finds. Track 0
// reads "Amber Rivers, Aurora Vale sings of rivers and the amber sky". All four values go into one
// arg() call, so a "%1" inside an edited title is not expanded.
QString DemoLibrary::lyricsOf(int index) const {
    const QJsonObject &t = _tracks[index];
    return QStringLiteral("%1, %2 sings of %3 and the %4 sky")
        .arg(text(t, "title"), text(t, "artist"), kTitleSecond[(index * 3) % kTitleSecond.size()].toLower(),
             kTitleFirst[(index * 11) % kTitleFirst.size()].toLower());
}

// Returns track indexes, not tracks, filtered first and then sorted. A blank library id means all
// libraries, and a blank query matches everything.
QList<int> DemoLibrary::select(const QString &libraryId, const QString &query, const QString &sort,
                               const QString &order) const {
    const QString needle = query.trimmed();
    // The parts are separated by a null character so that neighbouring values cannot run together
    // into the same key. The revision is part of it, so an edit makes the cached selection miss.
    // One selection is kept, which suits a client paging through a single list.
    const QString cacheKey = QStringList{libraryId, needle, sort, order}.join(QChar(0)) + QChar(0) +
                             QString::number(_revision);
    if (_lastSelection && _lastSelection->key == cacheKey) return _lastSelection->indexes;

    QList<int> indexes;
    const bool allLibraries = libraryId.trimmed().isEmpty();
    for (int i = 0; i < _tracks.size(); ++i) {
        const QJsonObject &t = _tracks[i];
        if (!allLibraries && text(t, "library_id") != libraryId.trimmed()) continue;
        if (_hidden.contains(trackId(i))) continue;
        if (!needle.isEmpty() && !text(t, "title").contains(needle, Qt::CaseInsensitive) &&
            !text(t, "artist").contains(needle, Qt::CaseInsensitive) &&
            !text(t, "album").contains(needle, Qt::CaseInsensitive))
            continue;
        indexes.append(i);
    }
    // Indexed by track, not by position in the result, so it has room for every track although
    // just the selected ones are filled. Preparing the lower-case keys here saves doing it in each
    // comparison.
    QList<QString> keys(_tracks.size());
    for (const int i : indexes) keys[i] = sortValue(i, sort).toLower();
    const bool descending = order == QLatin1StringView("desc");
    // Ties are settled by track index in both directions, so tracks of one artist keep their
    // catalogue order even under "desc", and pages do not shift between requests. The comparison
    // goes by character code, not by language rules, so "émile" sorts after "willow".
    std::stable_sort(indexes.begin(), indexes.end(), [&keys, descending](int a, int b) {
        const int c = keys[a].compare(keys[b]);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a < b;
    });
    _lastSelection = Selection{cacheKey, indexes};
    return indexes;
}

// Keeps the serialized bytes, because building JSON for the whole catalogue is the costly part. On
// a miss it goes through select() and so replaces the selection cached there.
QByteArray DemoLibrary::wholeListReply(const QString &libraryId) const {
    const QString key = libraryId.trimmed() + QChar(0) + QString::number(_revision);
    if (_lastWholeList && _lastWholeList->key == key) return _lastWholeList->body;
    QJsonArray tracks;
    for (const int index : select(libraryId, QString(), QStringLiteral("title"), QStringLiteral("asc")))
        tracks.append(track(index));
    _lastWholeList = WholeList{key, QJsonDocument(listReply(tracks, int(tracks.size()))).toJson(QJsonDocument::Compact)};
    return _lastWholeList->body;
}

HttpResponse DemoLibrary::answerTracks(const RecordedRequest &request) { return listTracks(*this, request); }
HttpResponse DemoLibrary::answerIds(const RecordedRequest &request) { return listIds(*this, request); }
HttpResponse DemoLibrary::answerInitials(const RecordedRequest &request) { return listInitials(*this, request); }

// Takes over title, artist, album and genre when they are strings; other fields and other types
// are ignored, so {"title": "X", "duration": 5} changes the title alone. An empty string counts as
// a value. The path and file name keep the old text.
void DemoLibrary::updateTrack(int index, const QJsonObject &fields) {
    QJsonObject &t = _tracks[index];
    // Accepted fields are also collected per track id, so successive edits of one track add up,
    // with the latest value of each field.
    QJsonObject &edit = _edits[t.value(QLatin1StringView("id")).toString()];
    for (const char *key : {"title", "artist", "album"})
        if (fields.value(QLatin1StringView(key)).isString()) {
            t.insert(QLatin1StringView(key), fields.value(QLatin1StringView(key)));
            edit.insert(QLatin1StringView(key), fields.value(QLatin1StringView(key)));
        }
    if (fields.value(QLatin1StringView("genre")).isString()) {
        // The request carries a single genre, but a track holds an array, so the new genre
        // replaces the whole list. The edit record keeps the field as it was sent.
        t.insert(QStringLiteral("genres"), QJsonArray{fields.value(QLatin1StringView("genre"))});
        edit.insert(QStringLiteral("genre"), fields.value(QLatin1StringView("genre")));
    }
    // Without this, select() and wholeListReply() would go on returning results from before the
    // edit.
    ++_revision;
}

// Sets any field without recording it in _edits. An undefined value removes the key, while a JSON
// null is stored as null. Changing "id" this way would leave _indexById pointing from the old id.
void DemoLibrary::setTrackField(int index, const QString &key, const QJsonValue &value) {
    QJsonObject &t = _tracks[index];
    if (value.isUndefined()) t.remove(key);
    else t.insert(key, value);
    ++_revision;
}

// The returned pointer refers to the same library the handlers use, so changes made through it
// show up in later replies.
std::shared_ptr<DemoLibrary> registerDemoLibraryRoutes(FakeMoravineServer &server, int trackCount) {
    auto library = std::make_shared<DemoLibrary>(trackCount);
    // The server's routes hold the library; it lives as long as they do.
    server.route("GET", QStringLiteral("/api/v1/tracks"),
                 [library](const RecordedRequest &request) { return library->answerTracks(request); });
    server.route("GET", QStringLiteral("/api/v1/tracks/ids"),
                 [library](const RecordedRequest &request) { return library->answerIds(request); });
    server.route("GET", QStringLiteral("/api/v1/tracks/initials"),
                 [library](const RecordedRequest &request) { return library->answerInitials(request); });
    server.route("GET", QStringLiteral("/api/v1/lyrics/search"),
                 [library](const RecordedRequest &request) { return searchLyrics(*library, request); });
    server.route("PUT", QStringLiteral("/api/v1/tracks/:id/metadata"), [library](const RecordedRequest &request) {
        // The checks run in a fixed order: an unknown track gives 404 even to a caller without
        // rights, then 403, then 400 for a body that is not an object. When canEditMetadata is not
        // set, everyone may edit.
        const std::optional<int> index = library->indexOf(request.param(QStringLiteral("id")));
        if (!index) return trackNotFound();
        if (library->canEditMetadata && !library->canEditMetadata(request))
            return HttpResponse::error(403, QStringLiteral("Administrator access required"),
                                       QStringLiteral("forbidden"));
        if (!request.json().isObject())
            return HttpResponse::error(400, QStringLiteral("Expected a JSON object"), QStringLiteral("bad_request"));
        library->updateTrack(*index, request.jsonObject());
        // The track is read again after the update, so the reply shows the new values.
        return HttpResponse::json(QJsonObject{{QStringLiteral("track"), library->track(*index)}});
    });
    server.route("PUT", QStringLiteral("/api/v1/me/tracks/:id/hidden"), [library](const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        if (!library->indexOf(id)) return trackNotFound();
        library->hide(id);
        return HttpResponse::json(QJsonObject{{QStringLiteral("hidden"), true}});
    });
    server.route("DELETE", QStringLiteral("/api/v1/me/tracks/:id/hidden"), [library](const RecordedRequest &request) {
        // Unlike hiding, this does not look the id up first: the reply is 204 even for an unknown
        // track.
        library->restore(request.param(QStringLiteral("id")));
        return HttpResponse::empty(204);
    });
    server.route("GET", QStringLiteral("/api/v1/me/hidden-tracks"), [library](const RecordedRequest &) {
        // The ids come from an unordered set, so they are sorted to give the same reply each time.
        QStringList ids = library->hiddenIds().values();
        ids.sort();
        QJsonArray trackIds;
        QJsonArray tracks;
        for (const QString &id : ids) {
            trackIds.append(id);
            if (const std::optional<int> index = library->indexOf(id))
                tracks.append(QJsonObject{{QStringLiteral("track_id"), id}, {QStringLiteral("track"), library->track(*index)}});
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("track_ids"), trackIds}, {QStringLiteral("tracks"), tracks}});
    });
    server.route("GET", QStringLiteral("/api/v1/libraries"), [library](const RecordedRequest &) {
        const auto summary = [&](const char *id, const char *name, const char *kind, int count) {
            return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                               {QStringLiteral("name"), QString::fromLatin1(name)},
                               {QStringLiteral("kind"), QString::fromLatin1(kind)},
                               {QStringLiteral("track_count"), count}};
        };
        // Counting through select() leaves hidden tracks out. With 100 tracks and none hidden,
        // library 1 has 80 and library 2 has 20.
        const auto countOf = [&](const char *id) {
            return int(library->select(QString::fromLatin1(id), QString(), QStringLiteral("title"),
                                       QStringLiteral("asc")).size());
        };
        return HttpResponse::json(QJsonObject{
            {QStringLiteral("libraries"),
             QJsonArray{summary("1", "Demo Music", "music", countOf("1")),
                        summary("2", "Demo Archive", "music", countOf("2")),
                        summary("3", "Demo Videos", "music_video", 0)}}});
    });
    // Nothing is stored; the handler just checks that the track exists and acknowledges the
    // report.
    server.route("POST", QStringLiteral("/api/v1/tracks/:id/playback-failure"), [library](const RecordedRequest &request) {
        if (!library->indexOf(request.param(QStringLiteral("id")))) return trackNotFound();
        return HttpResponse::json(QJsonObject{{QStringLiteral("recorded"), true}});
    });
    return library;
}

}  // namespace moravine::test

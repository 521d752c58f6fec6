/*
 * Reads the server's music-video replies into plain records and derives what is shown or looked up
 * from them: length, resolution badge, stream label and query hash. Each fromJson fills its record
 * through the small readers at the top, and a reply that holds other records calls their fromJson
 * in turn. strictInteger() and strictObjectItems() throw on a wrong type, and nothing here catches
 * that, so the outermost call then gives no record at all. The other readers in this namespace
 * turn missing values into empty, absent or false ones.
 */
#include "library/domain/music_video.h"

#include "core/json/json_reader.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

// A missing or null value gives none; any other its text form, trimmed;
// blank gives none.
std::optional<QString> textOrNone(const QJsonObject &json, json::Keys keys) {
    const std::optional<QString> text = json::readTextForm(json, keys);
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// The text form as it stands; empty when missing or null.
QString plainText(const QJsonObject &json, json::Keys keys) { return json::readTextForm(json, keys).value_or(QString()); }

// True when any of the keys holds the JSON literal true.
bool anyTrue(const QJsonObject &json, std::initializer_list<const char *> keys) {
    // A false under the first key does not end the search: with "is_primary" false and "isPrimary"
    // true the answer is true.
    for (const char *key : keys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isBool() && value.toBool()) return true;
    }
    return false;
}

QString musicVideoTypeName(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("list");
    case QJsonValue::Object: return QStringLiteral("map");
    // Covers both null and undefined.
    default: return QStringLiteral("null");
    }
}

// A value that must be a JSON number when present: truncated toward zero;
// none when no key is present.
std::optional<qint64> strictInteger(const QJsonObject &json, json::Keys keys, const char *field) {
    const QJsonValue value = json::firstPresent(json, keys);
    if (value.isUndefined()) return std::nullopt;
    if (!value.isDouble())
        throw MusicVideoReadError(QStringLiteral("%1 must be a number, not %2").arg(QLatin1String(field), musicVideoTypeName(value)));
    // Truncated toward zero, so -3.7 gives -3. Infinity and NaN survive trunc(), and NaN would
    // also pass the size comparison, which is why isfinite() is tested as well. The limit keeps
    // the cast to qint64 defined.
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || std::fabs(number) > 9.0e15)
        throw MusicVideoReadError(QStringLiteral("%1 is out of range").arg(QLatin1String(field)));
    return qint64(number);
}

// The objects of a list that must be a list when present; missing and null
// give none.
QList<QJsonObject> strictObjectItems(const QJsonObject &json, const char *key) {
    // Only the container is strict: a text or a map in place of the list throws, while items
    // inside the list that are not maps are skipped.
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isArray())
        throw MusicVideoReadError(QStringLiteral("%1 must be a list, not %2").arg(QLatin1String(key), musicVideoTypeName(value)));
    return json::readObjectItems(value).toList();
}

// Unlike strictObjectItems(), makes no check of its own that the value is a list.
QList<MusicVideo> videosOf(const QJsonObject &json, const char *key) {
    QList<MusicVideo> videos;
    for (const QJsonObject &item : json::readObjectItems(json, {std::string_view(key)})) videos.append(MusicVideo::fromJson(item));
    return videos;
}

}  // namespace

// The message is stored as UTF-8, so what() has to be read back as UTF-8.
MusicVideoReadError::MusicVideoReadError(const QString &message) : std::runtime_error(message.toStdString()) {}

MusicVideo MusicVideo::fromJson(const QJsonObject &json) {
    MusicVideo video;
    // A missing id or title is no error: the record is still returned, with an empty string in its
    // place.
    video.mvId = plainText(json, {"id"});
    video.title = plainText(json, {"title"});
    video.artist = textOrNone(json, {"artist"});
    video.album = textOrNone(json, {"album"});
    video.versionTag = textOrNone(json, {"version_tag", "versionTag"});
    video.releaseYear = json::readInt(json, {"release_year", "releaseYear"});
    video.durationMs = json::readInt64(json, {"duration_ms", "durationMs"});
    video.width = json::readInt(json, {"width"});
    video.height = json::readInt(json, {"height"});
    video.hasKtvDualTrack = anyTrue(json, {"has_ktv_dual_track", "hasKtvDualTrack"});
    video.hasEmbeddedSub = anyTrue(json, {"has_embedded_sub", "hasEmbeddedSub"});
    return video;
}

std::optional<std::chrono::milliseconds> MusicVideo::duration() const {
    // Zero and negative lengths count as unknown, so a caller that gets a value can divide by it.
    if (!durationMs || *durationMs <= 0) return std::nullopt;
    return std::chrono::milliseconds(*durationMs);
}

QString MusicVideo::resolutionBadge() const {
    std::optional<int> shorter;
    // Going by the shorter side gives upright and wide videos the same badge: 1920x1080 and
    // 1080x1920 both come to 1080. A side that is missing, zero or negative is passed over, so
    // 0x720 is judged by 720 alone.
    for (const std::optional<int> &side : {width, height}) {
        if (!side || *side <= 0) continue;
        shorter = shorter ? std::min(*shorter, *side) : *side;
    }
    if (!shorter) return {};
    // The limits lie below the nominal heights so that slightly cropped pictures keep their badge:
    // 1920x1036 is still "1080P", while 1920x800 drops to "720P". The tests must run from the
    // largest down, as the first match wins.
    if (*shorter >= 2000) return QStringLiteral("4K");
    if (*shorter >= 1000) return QStringLiteral("1080P");
    if (*shorter >= 700) return QStringLiteral("720P");
    return QStringLiteral("SD");
}

MusicVideoAudioStream MusicVideoAudioStream::fromJson(const QJsonObject &json) {
    MusicVideoAudioStream stream;
    stream.streamIndex = int(strictInteger(json, {"stream_index", "streamIndex"}, "stream_index").value_or(0));
    stream.codec = textOrNone(json, {"codec"});
    stream.streamTitle = textOrNone(json, {"stream_title", "streamTitle"});
    // A blank role becomes "unknown" as well, which is neither original nor accompaniment, so
    // label() goes on to the title. The case is kept, and the role tests are case-sensitive:
    // "Original" does not count as original.
    stream.role = textOrNone(json, {"role"}).value_or(QStringLiteral("unknown"));
    return stream;
}

// The role comes before the stream's own title, so a backing track shows the caller's text even
// when the file names it otherwise.
QString MusicVideoAudioStream::label(const QString &accompanimentText, const QString &originalText) const {
    if (isAccompaniment()) return accompanimentText;
    if (isOriginal()) return originalText;
    // Trimmed again because the fields are public and may have been filled without fromJson().
    const QString title = streamTitle.value_or(QString()).trimmed();
    if (!title.isEmpty()) return title;
    const QString codecText = codec.value_or(QString()).trimmed();
    // The index tells apart streams of one codec: "flac" at index 2 gives "FLAC #2".
    if (!codecText.isEmpty()) return codecText.toUpper() + QStringLiteral(" #") + QString::number(streamIndex);
    return QStringLiteral("#") + QString::number(streamIndex);
}

MusicVideoDetail MusicVideoDetail::fromJson(const QJsonObject &json) {
    MusicVideoDetail detail;
    // The video's fields lie at the top level of the reply, beside "audio_streams", so the same
    // object is read for both.
    detail.video = MusicVideo::fromJson(json);
    for (const QJsonObject &item : strictObjectItems(json, "audio_streams"))
        detail.audioStreams.append(MusicVideoAudioStream::fromJson(item));
    return detail;
}

MusicVideoLink MusicVideoLink::fromJson(const QJsonObject &json) {
    MusicVideoLink link;
    link.mvId = plainText(json, {"mv_id", "mvId"});
    link.isPrimary = anyTrue(json, {"is_primary", "isPrimary"});
    const std::optional<QString> source = json::readTextForm(json, {"match_source", "matchSource"});
    // Only a missing or null source becomes "auto"; a blank one stays an empty string, unlike a
    // stream's role.
    link.matchSource = source ? source->trimmed() : QStringLiteral("auto");
    // The offset may be negative; only its type and range are checked.
    link.syncOffsetMs = strictInteger(json, {"sync_offset_ms", "syncOffsetMs"}, "sync_offset_ms").value_or(0);
    // Here the video is a nested object. Without one link.video stays empty, so a link can carry
    // an mvId and no video details.
    if (const std::optional<QJsonObject> video = json::readObject(json.value(QLatin1String("video"))))
        link.video = MusicVideo::fromJson(*video);
    return link;
}

MusicVideoListPage MusicVideoListPage::fromJson(const QJsonObject &json) {
    MusicVideoListPage page;
    // A reply without "items" gives an empty page, not an error.
    for (const QJsonObject &item : strictObjectItems(json, "items")) page.items.append(MusicVideo::fromJson(item));
    return page;
}

// Folds in the same fields that tied() compares, so equal queries hash alike. A field hashed here
// but left out of tied() would break that, and equal queries could miss each other in a hash
// table.
size_t qHash(const MusicVideoQuery &query, size_t seed) {
    QtPrivate::QHashCombine combine;
    // An absent text gives 0, while a present one has a constant mixed in, so that an absent text
    // and an empty one, which compare unequal, tend to hash apart.
    const auto text = [](const std::optional<QString> &value) { return value ? qHash(*value) ^ 0x9e3779b9u : size_t(0); };
    seed = combine(seed, text(query.libraryId));
    seed = combine(seed, text(query.artist));
    seed = combine(seed, text(query.album));
    seed = combine(seed, text(query.query));
    seed = combine(seed, query.ktvOnly);
    seed = combine(seed, query.unlinkedOnly);
    seed = combine(seed, query.sort);
    return seed;
}

MusicVideoOverview MusicVideoOverview::fromJson(const QJsonObject &json) {
    MusicVideoOverview overview;
    overview.recent = videosOf(json, "recent");
    overview.ktv = videosOf(json, "ktv");
    overview.standalone = videosOf(json, "standalone");
    // A missing total reads as 0, but one of the wrong type throws and discards the lists already
    // read above.
    overview.total = strictInteger(json, {"total"}, "total").value_or(0);
    overview.ktvCount = strictInteger(json, {"ktv_count"}, "ktv_count").value_or(0);
    overview.unlinkedCount = strictInteger(json, {"unlinked_count"}, "unlinked_count").value_or(0);
    // The count of each artist is strict too: a single one sent as text fails the whole overview.
    for (const QJsonObject &item : json::readObjectItems(json, {"artists"}))
        overview.artists.append({plainText(item, {"artist"}), strictInteger(item, {"count"}, "count").value_or(0)});
    return overview;
}

QList<MusicVideoSubtitle> MusicVideoSubtitle::listFromJson(const QJsonObject &json) {
    QList<MusicVideoSubtitle> entries;
    // The values are matched to the fields by position, and all four are strings, so reordering
    // the struct's members would swap them without a compile error.
    for (const QJsonObject &item : json::readObjectItems(json, {"items"}))
        entries.append({plainText(item, {"source"}), plainText(item, {"kind"}), plainText(item, {"path"}),
                        plainText(item, {"name"})});
    return entries;
}

}  // namespace moravine

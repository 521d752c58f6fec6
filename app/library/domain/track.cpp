#include "library/domain/track.h"

#include "core/diagnostics/diag_log.h"
#include "core/json/display_text.h"
#include "core/json/json_byte_scanner.h"
#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace moravine {

namespace {

// Every key a track field may be read from. A map is walked once and each
// present value (not null) is filed under its key; each field then takes the
// first filed key of its own list. This gives the same result as looking each
// key up in turn, at a fraction of the cost for long lists.
enum class K : quint8 {
    id, title, artist, album, genres, genre,
    durationSeconds, duration_seconds, duration, durationMs, duration_ms,
    sampleRateHz, sample_rate, sample_rate_hz, streamUrl, url, artworkUrl, added_at, addedAt,
    file_name, fileName, extension, file_extension,
    format, audio_format, file_type, mime_type, mimeType,
    path, size_bytes, sizeBytes, bitrate_kbps, bitrateKbps, track_number, trackNumber,
    disc_number, discNumber, cue_offset_ms, cueOffsetMs, cue_duration_ms, cueDurationMs,
    parent_path, parentPath,
    count
};

constexpr std::array<QLatin1StringView, size_t(K::count)> keyNames = {
    QLatin1StringView("id"), QLatin1StringView("title"), QLatin1StringView("artist"),
    QLatin1StringView("album"), QLatin1StringView("genres"), QLatin1StringView("genre"),
    QLatin1StringView("durationSeconds"), QLatin1StringView("duration_seconds"), QLatin1StringView("duration"),
    QLatin1StringView("durationMs"), QLatin1StringView("duration_ms"),
    QLatin1StringView("sampleRateHz"), QLatin1StringView("sample_rate"), QLatin1StringView("sample_rate_hz"),
    QLatin1StringView("streamUrl"), QLatin1StringView("url"), QLatin1StringView("artworkUrl"),
    QLatin1StringView("added_at"), QLatin1StringView("addedAt"),
    QLatin1StringView("file_name"), QLatin1StringView("fileName"), QLatin1StringView("extension"),
    QLatin1StringView("file_extension"),
    QLatin1StringView("format"), QLatin1StringView("audio_format"), QLatin1StringView("file_type"),
    QLatin1StringView("mime_type"), QLatin1StringView("mimeType"),
    QLatin1StringView("path"), QLatin1StringView("size_bytes"), QLatin1StringView("sizeBytes"),
    QLatin1StringView("bitrate_kbps"), QLatin1StringView("bitrateKbps"), QLatin1StringView("track_number"),
    QLatin1StringView("trackNumber"), QLatin1StringView("disc_number"), QLatin1StringView("discNumber"),
    QLatin1StringView("cue_offset_ms"), QLatin1StringView("cueOffsetMs"), QLatin1StringView("cue_duration_ms"),
    QLatin1StringView("cueDurationMs"), QLatin1StringView("parent_path"), QLatin1StringView("parentPath"),
};

// The keys grouped by length, so that a map key is compared with few names.
class KeyTable {
public:
    KeyTable() {
        for (size_t i = 0; i < keyNames.size(); ++i) {
            const auto length = size_t(keyNames[i].size());
            if (length >= _byLength.size()) _byLength.resize(length + 1);
            _byLength[length].push_back(K(i));
        }
    }
    std::optional<K> find(QStringView key) const {
        const auto length = size_t(key.size());
        if (length >= _byLength.size()) return std::nullopt;
        for (const K candidate : _byLength[length])
            if (key == keyNames[size_t(candidate)]) return candidate;
        return std::nullopt;
    }
    std::optional<K> find(QByteArrayView key) const {
        const auto length = size_t(key.size());
        if (length >= _byLength.size()) return std::nullopt;
        for (const K candidate : _byLength[length])
            if (std::memcmp(key.data(), keyNames[size_t(candidate)].data(), length) == 0) return candidate;
        return std::nullopt;
    }

    static const KeyTable &instance() {
        static const KeyTable table;
        return table;
    }

private:
    std::vector<std::vector<K>> _byLength;
};

QLatin1StringView trackTypeName(QJsonValue::Type type) {
    switch (type) {
    case QJsonValue::Bool:
        return QLatin1StringView("boolean");
    case QJsonValue::Double:
        return QLatin1StringView("number");
    case QJsonValue::Array:
        return QLatin1StringView("list");
    case QJsonValue::Object:
        return QLatin1StringView("map");
    default:
        return QLatin1StringView("text");
    }
}

// The present values of one map, filed by key.
class TrackFields {
public:
    explicit TrackFields(const QJsonObject &json) : _begin(json.constBegin()) {
        const KeyTable &table = KeyTable::instance();
        _index.fill(-1);
        const auto end = json.constEnd();
        for (auto it = _begin; it != end; ++it) {
            const std::optional<K> key = table.find(it.key());
            if (!key) continue;
            const QJsonValue::Type type = it->type();
            if (type == QJsonValue::Null || type == QJsonValue::Undefined) continue;
            _index[size_t(*key)] = qsizetype(it - _begin);
            _type[size_t(*key)] = type;
        }
    }

    bool has(K key) const { return _index[size_t(key)] >= 0; }
    QJsonValue::Type type(K key) const { return _type[size_t(key)]; }
    QJsonValue value(K key) const { return _begin[_index[size_t(key)]]; }
    QString text(K key) const { return _begin[_index[size_t(key)]].toString(); }
    QStringList textItems(K key) const { return json::readTextItems(value(key)); }

private:
    QJsonObject::const_iterator _begin;
    std::array<qsizetype, size_t(K::count)> _index;  // -1: absent or null
    std::array<QJsonValue::Type, size_t(K::count)> _type;
};

// The same for a map read straight from the reply's bytes. One instance is
// refilled for each track of a list; texts are kept as read, without a JSON
// value around them.
class ScannedTrackFields {
public:
    void clear() { _present = _seen = 0; }
    // False when the key came before in this map.
    bool set(K key, json::JsonScalar value) {
        if (!markSeen(key)) return false;
        if (value.type == QJsonValue::Null) return true;
        _present |= bit(key);
        _values[size_t(key)] = std::move(value);
        return true;
    }
    // A list: its texts, trimmed, blank ones left out.
    bool setItems(K key, QStringList items) {
        if (!markSeen(key)) return false;
        _present |= bit(key);
        _values[size_t(key)].type = QJsonValue::Array;
        _items[size_t(key)] = std::move(items);
        return true;
    }

    bool has(K key) const { return _present & bit(key); }
    QJsonValue::Type type(K key) const { return _values[size_t(key)].type; }
    QJsonValue value(K key) const {
        if (type(key) == QJsonValue::Array) return QJsonArray::fromStringList(_items[size_t(key)]);
        return _values[size_t(key)].toJsonValue();
    }
    const QString &text(K key) const { return _values[size_t(key)].text; }
    QStringList textItems(K key) const {
        if (type(key) == QJsonValue::Array) return _items[size_t(key)];
        return json::readTextItems(value(key));
    }

private:
    static_assert(size_t(K::count) <= 64);
    static quint64 bit(K key) { return quint64(1) << unsigned(key); }
    bool markSeen(K key) {
        if (_seen & bit(key)) return false;
        _seen |= bit(key);
        return true;
    }

    std::array<json::JsonScalar, size_t(K::count)> _values;
    std::array<QStringList, size_t(K::count)> _items;
    quint64 _present = 0;
    quint64 _seen = 0;
};

// The field readers over either kind of fields.
template <typename Fields>
std::optional<K> firstKey(const Fields &fields, std::initializer_list<K> keys) {
    for (const K key : keys)
        if (fields.has(key)) return key;
    return std::nullopt;
}

template <typename Fields>
std::optional<qint64> int64Field(const Fields &fields, std::initializer_list<K> keys) {
    const std::optional<K> key = firstKey(fields, keys);
    return key ? json::readInt64(fields.value(*key), json::IntegerText::decimalOrHex) : std::nullopt;
}

template <typename Fields>
std::optional<int> int32Field(const Fields &fields, std::initializer_list<K> keys) {
    const std::optional<K> key = firstKey(fields, keys);
    return key ? json::readInt(fields.value(*key), json::IntegerText::decimalOrHex) : std::nullopt;
}

template <typename Fields>
std::optional<QString> textFormField(const Fields &fields, std::initializer_list<K> keys) {
    const std::optional<K> key = firstKey(fields, keys);
    if (!key) return std::nullopt;
    if (fields.type(*key) == QJsonValue::String) return fields.text(*key);
    return json::readTextForm(fields.value(*key));
}

// Must be text when present.
template <typename Fields>
std::optional<QString> strictTextField(const Fields &fields, std::initializer_list<K> keys) {
    const std::optional<K> key = firstKey(fields, keys);
    if (!key) return std::nullopt;
    const QJsonValue::Type type = fields.type(*key);
    if (type != QJsonValue::String)
        throw json::JsonTypeError(QString(keyNames[size_t(*key)]), QString(trackTypeName(type)));
    return fields.text(*key);
}

template <typename Fields>
QStringList textItemsField(const Fields &fields, std::initializer_list<K> keys) {
    const std::optional<K> key = firstKey(fields, keys);
    return key ? fields.textItems(*key) : QStringList();
}

// The text trimmed; blank text and other types give nothing.
template <typename Fields>
std::optional<QString> trimmedTextField(const Fields &fields, std::initializer_list<K> keys) {
    const std::optional<K> key = firstKey(fields, keys);
    if (!key || fields.type(*key) != QJsonValue::String) return std::nullopt;
    QString text = fields.text(*key).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// The value of `count` decimal digits at `at`, or -1.
int digits(QStringView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The common server form "YYYY-MM-DDTHH:MM:SS[.fraction][Z|+HH:MM|-HH:MM]"
// (a space may stand for the "T"); anything else, or an impossible date or
// time, gives nothing and is left to the general parser.
std::optional<QDateTime> parseCommonIsoDateTime(QStringView text) {
    const qsizetype n = text.size();
    if (n < 19 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ') ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    if (at < n && text[at] == u'.') {
        ++at;
        const qsizetype start = at;
        int scale = 100;
        while (at < n && text[at] >= u'0' && text[at] <= u'9') {
            ms += (text[at].unicode() - u'0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    if (at == n) return QDateTime(date, time);  // local time
    if (text[at] == u'Z' && at + 1 == n) return QDateTime(date, time, Qt::UTC);
    if ((text[at] == u'+' || text[at] == u'-') && at + 6 == n && text[at + 3] == u':') {
        const int offsetHours = digits(text, at + 1, 2), offsetMinutes = digits(text, at + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        const int offset = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == u'-' ? -1 : 1);
        return QDateTime(date, time, Qt::UTC).addSecs(-offset);
    }
    return std::nullopt;
}

// Date-time: text, trimmed, as ISO-8601 (a space may stand for the "T").
// With a zone designator the result is UTC, without one local time.
// Unparsable or blank text and every other value give nothing.
std::optional<QDateTime> dateTimeFromText(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    if (std::optional<QDateTime> common = parseCommonIsoDateTime(*text)) return common;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    if (parsed.timeSpec() != Qt::LocalTime) parsed = parsed.toUTC();
    return parsed;
}

// camelCase first for the duration keys, then the milliseconds, then the
// CUE length, which wins when it is positive.
template <typename Fields>
std::optional<int> durationSecondsOf(const Fields &fields, std::optional<qint64> cueDurationMs) {
    if (cueDurationMs && *cueDurationMs > 0) {
        // A length whose whole seconds do not fit an int is no duration (and
        // adding 500 to the largest values would overflow).
        constexpr qint64 longest = qint64(std::numeric_limits<int>::max()) * 1000 + 499;
        if (*cueDurationMs > longest) return std::nullopt;
        return int((*cueDurationMs + 500) / 1000);  // halves away from zero
    }
    if (const auto seconds = int32Field(fields, {K::durationSeconds, K::duration_seconds, K::duration})) return seconds;
    if (const auto ms = int64Field(fields, {K::durationMs, K::duration_ms})) {
        const qint64 truncated = *ms / 1000;  // toward zero
        if (truncated >= std::numeric_limits<int>::min() && truncated <= std::numeric_limits<int>::max())
            return int(truncated);
    }
    return std::nullopt;
}

// Text form, the first leading "." removed, lower-cased; not trimmed.
template <typename Fields>
std::optional<QString> extensionOf(const Fields &fields) {
    std::optional<QString> text = textFormField(fields, {K::extension, K::file_extension});
    if (!text) return std::nullopt;
    if (text->startsWith(QLatin1Char('.'))) text->remove(0, 1);
    return text->toLower();
}

// A name as far as a screen shows it.
std::optional<QString> boundedText(std::optional<QString> text) {
    if (text && text->size() > kDisplayTextLimit) *text = boundedDisplayText(std::move(*text));
    return text;
}

// Appends the track of `fields` to `tracks`; false when it has no id.
template <typename Fields>
bool appendTrackFrom(const Fields &fields, QList<Track> &tracks) {
    std::optional<QString> id = textFormField(fields, {K::id});
    if (!id) return false;

    Track &track = tracks.emplaceBack(std::move(*id), QString());
    try {
        // Names and titles are kept as far as a screen shows them; the
        // path and file name (which name the file) are kept whole.
        if (std::optional<QString> title = strictTextField(fields, {K::title}))
            track.title = boundedDisplayText(std::move(*title));
        else
            track.title = Track::untitledTitle;
        track.artist = boundedText(strictTextField(fields, {K::artist}));
        track.album = boundedText(strictTextField(fields, {K::album}));
        track.genres = textItemsField(fields, {K::genres, K::genre});
        for (QString &genre : track.genres)
            if (genre.size() > kDisplayTextLimit) genre = boundedDisplayText(std::move(genre));
        track.sampleRateHz = int32Field(fields, {K::sampleRateHz, K::sample_rate, K::sample_rate_hz});
        track.streamUrl = strictTextField(fields, {K::streamUrl, K::url});
        track.artworkUrl = strictTextField(fields, {K::artworkUrl});
        track.addedAt = dateTimeFromText(trimmedTextField(fields, {K::added_at, K::addedAt}));
        track.fileName = strictTextField(fields, {K::file_name, K::fileName});
        track.extension = extensionOf(fields);
        track.format = textFormField(fields, {K::format, K::audio_format, K::file_type, K::mime_type, K::mimeType});
        track.path = strictTextField(fields, {K::path});
        track.sizeBytes = int64Field(fields, {K::size_bytes, K::sizeBytes});
        track.bitrateKbps = int32Field(fields, {K::bitrate_kbps, K::bitrateKbps});
        track.trackNumber = int32Field(fields, {K::track_number, K::trackNumber});
        track.discNumber = int32Field(fields, {K::disc_number, K::discNumber});
        track.cueOffsetMs = int64Field(fields, {K::cue_offset_ms, K::cueOffsetMs});
        track.cueDurationMs = int64Field(fields, {K::cue_duration_ms, K::cueDurationMs});
        track.parentPath = strictTextField(fields, {K::parent_path, K::parentPath});
        track.durationSeconds = durationSecondsOf(fields, track.cueDurationMs);
    } catch (...) {
        tracks.removeLast();
        throw;
    }
    return true;
}

bool appendTrack(const QJsonObject &json, QList<Track> &tracks) { return appendTrackFrom(TrackFields(json), tracks); }

// One track map at the scanner, into `fields`. A list is read only for the
// genres (the only field that takes one), keeping its text items; any other
// list or map under a track key is left to the document parser.
void scanTrack(json::JsonByteScanner &scan, ScannedTrackFields &fields) {
    const KeyTable &table = KeyTable::instance();
    fields.clear();
    scan.expect('{');
    if (scan.take('}')) return;
    do {
        const QByteArrayView name = scan.key();
        if (scan.failed()) return;
        const std::optional<K> key = table.find(name);
        if (!key) {
            scan.skipValue();
            continue;
        }
        const char next = scan.peek();
        bool first = true;
        if (next == '[' && (*key == K::genres || *key == K::genre)) {
            QStringList items;
            scan.take('[');
            if (!scan.take(']')) {
                do {
                    if (scan.peek() != '"') {
                        scan.skipValue();  // not text: no genre
                        continue;
                    }
                    json::appendTextItem(items, scan.scalar().text);
                } while (scan.take(','));
                scan.expect(']');
            }
            if (scan.failed()) return;
            first = fields.setItems(*key, std::move(items));
        } else if (next == '[' || next == '{') {
            scan.fail();
        } else {
            json::JsonScalar value = scan.scalar();
            if (scan.failed()) return;
            first = fields.set(*key, std::move(value));
        }
        if (!first) scan.fail();  // a repeated key
    } while (!scan.failed() && scan.take(','));
    scan.expect('}');
}

// The items of one stretch of a track list ("{...}, {...}, ..." with no
// brackets round it), as one reader on its own thread reads them.
struct ScannedItems {
    QList<Track> tracks;
    int entryCount = 0;
    int withoutId = 0;
    bool failed = false;
};

// Items one after the other while a comma follows, into `out`; false when
// one does not read (then `out` is no list to use).
bool readItems(json::JsonByteScanner &scan, ScannedItems &out) {
    ScannedTrackFields fields;
    do {
        ++out.entryCount;
        if (scan.peek() != '{') {
            scan.skipValue();  // not a map
            continue;
        }
        scanTrack(scan, fields);
        if (scan.failed()) return false;
        try {
            if (!appendTrackFrom(fields, out.tracks)) ++out.withoutId;
        } catch (const json::JsonTypeError &) {
            return false;  // the document parser reports it
        }
    } while (scan.take(','));
    return !scan.failed();
}

ScannedItems scanTrackItems(QByteArrayView items) {
    ScannedItems out;
    json::JsonByteScanner scan(items);
    if (scan.atEnd()) return out;
    out.failed = !readItems(scan, out) || !scan.atEnd();
    // Each reader shares the texts of its own stretch: a value then has
    // one copy per reader at most, and the work is spread like the reading.
    if (!out.failed) shareRepeatedTexts(out.tracks);
    return out;
}

// A large list's items read by several readers at once, in order; the
// scanner then stands just past its "]". False when a stretch does not
// read (the caller gives the document parser the body).
bool scanTrackItemsTogether(json::JsonByteScanner &scan, const char *end, TrackList &list, int &withoutId) {
    const int readers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const std::optional<json::ListItemStretches> cut = json::cutListItems(scan.position(), end, readers);
    if (!cut) return false;
    std::vector<ScannedItems> read(cut->stretches.size());
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < cut->stretches.size(); ++i)
        helpers.emplace_back([&read, &cut, i] { read[i] = scanTrackItems(cut->stretches[i]); });
    read[0] = scanTrackItems(cut->stretches[0]);
    for (std::thread &helper : helpers) helper.join();
    qsizetype count = 0;
    for (const ScannedItems &part : read) {
        if (part.failed) return false;
        count += part.tracks.size();
    }
    list.tracks.reserve(count);
    for (ScannedItems &part : read) {
        list.entryCount += part.entryCount;
        withoutId += part.withoutId;
        for (Track &track : part.tracks) list.tracks.append(std::move(track));
    }
    scan.continueAt(cut->close);
    scan.expect(']');
    return !scan.failed();
}

// Below this size one reader is quicker than starting others.
constexpr qsizetype kReadTogetherFrom = 4 * 1024 * 1024;

// A track-list reply read straight from its bytes, or nothing when it is not
// in the form the scanner reads (the caller then parses the document).
std::optional<TrackList> scanTrackList(QByteArrayView body) {
    json::JsonByteScanner scan(body);
    TrackList list;
    QJsonValue total;
    bool sawTracks = false, sawTotal = false, readTogether = false;
    int withoutId = 0;
    scan.expect('{');
    if (!scan.take('}')) {
        do {
            const QByteArrayView name = scan.key();
            if (scan.failed()) break;
            if (name == QByteArrayView("tracks")) {
                if (std::exchange(sawTracks, true)) return std::nullopt;
                if (scan.peek() != '[') {
                    scan.skipValue();  // not a list: no tracks
                    continue;
                }
                scan.take('[');
                if (scan.take(']')) continue;
                if (body.size() >= kReadTogetherFrom) {
                    if (!scanTrackItemsTogether(scan, body.data() + body.size(), list, withoutId)) return std::nullopt;
                    readTogether = true;
                    continue;
                }
                ScannedItems items;
                if (!readItems(scan, items)) return std::nullopt;
                list.tracks = std::move(items.tracks);
                list.entryCount += items.entryCount;
                withoutId += items.withoutId;
                scan.expect(']');
            } else if (name == QByteArrayView("total")) {
                if (std::exchange(sawTotal, true)) return std::nullopt;
                const char next = scan.peek();
                if (next == '[' || next == '{')
                    scan.skipValue();  // no integer
                else
                    total = scan.scalar().toJsonValue();
            } else {
                scan.skipValue();
            }
        } while (!scan.failed() && scan.take(','));
        scan.expect('}');
    }
    if (scan.failed() || !scan.atEnd()) return std::nullopt;
    if (withoutId > 0) DiagLog::warn("tracks", "track_without_id_skipped", {{"count", withoutId}});
    list.total = json::readInt(total, json::IntegerText::decimalOrHex).value_or(int(list.tracks.size()));
    if (!readTogether) shareRepeatedTexts(list.tracks);
    return list;
}

}  // namespace

void shareRepeatedTexts(QList<Track> &tracks) {
    QSet<QString> seen;
    const auto share = [&seen](QString &text) {
        if (text.isEmpty()) return;
        const auto it = seen.constFind(text);
        if (it != seen.constEnd())
            text = *it;
        else
            seen.insert(text);
    };
    for (Track &track : tracks) {
        if (track.artist) share(*track.artist);
        if (track.album) share(*track.album);
        for (QString &genre : track.genres) share(genre);
    }
}

std::optional<Track> Track::tryFromJson(const QJsonObject &json) {
    QList<Track> one;
    if (!appendTrack(json, one)) return std::nullopt;
    return std::move(one.first());
}

std::optional<Track> Track::fromJsonItem(QByteArrayView item) {
    json::JsonByteScanner scan(item);
    ScannedTrackFields fields;
    if (scan.peek() != '{') return std::nullopt;
    scanTrack(scan, fields);
    if (scan.failed() || !scan.atEnd()) return std::nullopt;
    QList<Track> one;
    try {
        if (!appendTrackFrom(fields, one)) return std::nullopt;
    } catch (const json::JsonTypeError &) {
        return std::nullopt;
    }
    return std::move(one.first());
}

Track Track::fromJson(const QJsonObject &json) {
    std::optional<Track> track = tryFromJson(json);
    if (!track) throw TrackWithoutIdError();
    return *std::move(track);
}

QList<Track> readTrackItems(const QJsonValue &list) {
    QList<Track> tracks;
    if (!list.isArray()) return tracks;
    const QJsonArray items = list.toArray();
    tracks.reserve(items.size());
    int withoutId = 0;
    for (const QJsonValueConstRef item : items) {
        if (!item.isObject()) continue;
        if (!appendTrack(item.toObject(), tracks)) ++withoutId;
    }
    if (withoutId > 0) DiagLog::warn("tracks", "track_without_id_skipped", {{"count", withoutId}});
    return tracks;
}

TrackList TrackList::fromJsonBody(const QByteArray &body, QJsonValue (*decode)(const QByteArray &)) {
    if (std::optional<TrackList> scanned = scanTrackList(body)) return *std::move(scanned);
    TrackList list = fromJson(decode(body));
    shareRepeatedTexts(list.tracks);
    return list;
}

TrackList TrackList::fromJson(const QJsonValue &json) {
    TrackList list;
    if (!json.isObject()) return list;
    const QJsonObject map = json.toObject();
    const QJsonValue items = map.value(QLatin1StringView("tracks"));
    list.tracks = readTrackItems(items);
    list.entryCount = items.isArray() ? int(items.toArray().size()) : 0;
    list.total = json::readInt(map, {"total"}, json::IntegerText::decimalOrHex).value_or(int(list.tracks.size()));
    return list;
}

std::optional<LyricSearchResult> LyricSearchResult::fromJson(const QJsonValue &json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject map = json.toObject();
    const QJsonValue trackValue = map.value(QLatin1StringView("track"));
    if (!trackValue.isObject()) return std::nullopt;
    std::optional<Track> track = Track::tryFromJson(trackValue.toObject());
    if (!track) {
        DiagLog::warn("tracks", "track_without_id_skipped", {{"count", 1}});
        return std::nullopt;
    }
    return LyricSearchResult{*std::move(track), json::readTextForm(map, {"snippet"}).value_or(QString())};
}

}  // namespace moravine

// LibraryGroupIndex::fromJsonBody: the compact form read straight from a
// track-list reply's bytes, reading of each item only what the groups need.

#include "core/diagnostics/diag_log.h"
#include "core/json/display_text.h"
#include "core/json/json_byte_scanner.h"
#include "core/json/json_reader.h"
#include "library/domain/library_group_index.h"
#include "library/domain/library_group_scan_parts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace moravine {

namespace group_scan {

namespace {

using Row = LibraryGroupIndex::Row;

enum class Field { id, artist, album, other };

// (By length first: most keys are none of these.)
Field fieldOf(QByteArrayView key) {
    const char *k = key.data();
    switch (key.size()) {
    case 2: return k[0] == 'i' && k[1] == 'd' ? Field::id : Field::other;
    case 5: return std::memcmp(k, "album", 5) == 0 ? Field::album : Field::other;
    case 6: return std::memcmp(k, "artist", 6) == 0 ? Field::artist : Field::other;
    default: return Field::other;
    }
}

// The index of a text in the reader's part, by its key: its bytes as they
// stand, or (escaped, or longer than a record keeps) those of the text the
// record keeps. The same text always has the same key, whatever its escapes.
qint32 textIndexOf(ScannedPart &part, ByteKeyTable &byKey, const std::optional<json::JsonRawString> &raw,
                   qint32 row, QByteArrayView item) {
    if (!raw) return LibraryGroupIndex::none;
    QByteArrayView key = raw->bytes;
    QByteArray unescaped;
    // (A text has no more UTF-16 units than UTF-8 bytes.)
    if (raw->escaped || raw->bytes.size() > kDisplayTextLimit) {
        QString text = raw->text();
        if (text.size() > kDisplayTextLimit) text = boundedDisplayText(std::move(text));
        unescaped = text.toUtf8();
        key = unescaped;
    }
    const size_t hash = ByteKeyTable::hashOf(key);
    const qint32 fresh = qint32(part.texts.size());
    const qint32 at = byKey.findOrAdd(key, hash, fresh, [&part](qint32 text) { return part.texts[size_t(text)].key; });
    if (at == fresh) {
        if (!unescaped.isNull()) {
            part.unescaped.push_back(std::move(unescaped));
            key = part.unescaped.back();
        }
        part.texts.push_back(ScannedText{key, hash, row, item});
    }
    return at;
}

// One map of the list: its id, artist and album as the record reads them
// (the id in text form, the others text only, null as absent). False when
// it does not read so. Strings are checked in passing and left in the
// bytes; only an id is copied, and only a text not met before is read.
bool scanItem(json::JsonByteScanner &scan, ScannedPart &part, ByteKeyTable &byKey) {
    const char *begin = scan.position();
    std::optional<json::JsonRawString> id, artist, album;
    std::optional<QString> otherId;  // an id that is not a string, in text form
    bool seen[3] = {false, false, false};
    scan.expect('{');
    if (!scan.take('}')) {
        do {
            const QByteArrayView key = scan.key();
            if (scan.failed()) return false;
            const Field field = fieldOf(key);
            if (field == Field::other) {
                scan.skipValue();
                continue;
            }
            if (std::exchange(seen[int(field)], true)) return false;  // a repeated key
            const char next = scan.peek();
            if (next == '[' || next == '{') return false;
            if (next == '"') {
                const json::JsonRawString raw = scan.rawString();
                if (scan.failed()) return false;
                (field == Field::id ? id : field == Field::artist ? artist : album) = raw;
                continue;
            }
            const json::JsonScalar value = scan.scalar();
            if (scan.failed()) return false;
            if (value.type == QJsonValue::Null) continue;
            if (field != Field::id) return false;  // not text: the record throws
            otherId = json::readTextForm(value.toJsonValue());
        } while (!scan.failed() && scan.take(','));
        scan.expect('}');
    }
    if (scan.failed()) return false;
    if (!id && !otherId) {
        ++part.withoutId;
        return true;
    }
    const QByteArrayView item(begin, scan.position() - begin);
    const qint32 row = qint32(part.rows.size());
    Row r;
    r.idStart = qint32(part.ids.size());
    if (id) id->appendTo(part.ids);
    else part.ids.append(*otherId);
    r.idLength = qint32(part.ids.size()) - r.idStart;
    r.artist = textIndexOf(part, byKey, artist, row, item);
    r.album = textIndexOf(part, byKey, album, row, item);
    part.rows.append(r);
    return true;
}

}  // namespace

ScannedPart scanPart(QByteArrayView items) {
    ScannedPart part;
    // Room for a text or two an item of some hundred bytes.
    ByteKeyTable byKey(size_t(items.size() / 64));
    json::JsonByteScanner scan(items);
    if (scan.atEnd()) return part;
    do {
        if (scan.peek() != '{') {
            scan.skipValue();  // not a map
            continue;
        }
        if (!scanItem(scan, part, byKey)) {
            part.failed = true;
            return part;
        }
    } while (scan.take(','));
    part.failed = scan.failed() || !scan.atEnd();
    return part;
}

namespace {

// The stretches of the list, read by several readers at once (one when it
// is small); the scanner then stands just past its "]".
std::optional<std::vector<ScannedPart>> scanItems(json::JsonByteScanner &scan, const char *end) {
    constexpr qsizetype kReadTogetherFrom = 4 * 1024 * 1024;
    const int readers = end - scan.position() >= kReadTogetherFrom
                            ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u))
                            : 1;
    const std::optional<json::ListItemStretches> cut = json::cutListItems(scan.position(), end, readers);
    if (!cut) return std::nullopt;
    std::vector<ScannedPart> parts(cut->stretches.size());
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < cut->stretches.size(); ++i)
        helpers.emplace_back([&parts, &cut, i] { parts[i] = scanPart(cut->stretches[i]); });
    parts[0] = scanPart(cut->stretches[0]);
    for (std::thread &helper : helpers) helper.join();
    for (const ScannedPart &part : parts)
        if (part.failed) return std::nullopt;
    scan.continueAt(cut->close);
    scan.expect(']');
    if (scan.failed()) return std::nullopt;
    return parts;
}

}  // namespace

void IndexJoiner::add(ScannedPart &&part) {
    // Offsets are 32-bit: a list past that many id characters keeps its
    // first tracks only (some 50 million tracks).
    constexpr qsizetype kMaxChars = std::numeric_limits<qint32>::max();
    _withoutId += part.withoutId;
    if (_full || _index.ids.size() + part.ids.size() > kMaxChars) {
        _full = true;
        part = ScannedPart();
        return;
    }
    const qint32 rowBase = qint32(_index.rows.size());
    const qint32 idBase = qint32(_index.ids.size());
    std::vector<qint32> toIndex(part.texts.size());
    for (size_t i = 0; i < part.texts.size(); ++i) {
        const ScannedText &text = part.texts[i];
        const qint32 fresh = qint32(_index.texts.size());
        const qint32 at = _textByKey.findOrAdd(text.key, text.hash, fresh, [this](qint32 known) { return keyAt(known); });
        toIndex[i] = at;
        if (at != fresh) continue;
        // Met for the first time: its string, once.
        _keySpans.emplace_back(_keyBytes.size(), text.key.size());
        _keyBytes.append(text.key);
        QString string = QString::fromUtf8(text.key);
        _groups.addText(string);
        _index.texts.append(std::move(string));
        _index.firstItems.insert(rowBase + text.firstRow, text.firstItem.toByteArray());
    }
    _index.rows.resize(rowBase + part.rows.size());
    Row *joined = _index.rows.data() + rowBase;
    for (Row row : std::as_const(part.rows)) {
        row.idStart += idBase;
        if (row.artist != LibraryGroupIndex::none) row.artist = toIndex[size_t(row.artist)];
        if (row.album != LibraryGroupIndex::none) row.album = toIndex[size_t(row.album)];
        _groups.addRow(qint32(joined - _index.rows.constData()), row.artist, row.album);
        *joined++ = row;
    }
    _index.ids.append(part.ids);
    part = ScannedPart();
    // The groups this part began placed in the lists' order now, while
    // the rest of the list is in transit.
    _groups.settleOrder();
}

LibraryGroupIndex IndexJoiner::take() {
    _index.texts.squeeze();
    _index.ids.squeeze();
    _index.rows.squeeze();
    if (_withoutId > 0) DiagLog::warn("tracks", "track_without_id_skipped", {{"count", _withoutId}});
    _groups.settleOrder();
    _index.groups = std::make_shared<const LibraryGroupTally>(std::exchange(_groups, LibraryGroupTally()));
    _textByKey = ByteKeyTable();
    _keyBytes = QByteArray();
    _keySpans = {};
    _withoutId = 0;
    return std::exchange(_index, LibraryGroupIndex());
}

LibraryGroupIndex joined(std::vector<ScannedPart> &parts) {
    IndexJoiner joiner;
    qsizetype idChars = 0, rowCount = 0;
    for (const ScannedPart &part : parts) {
        idChars += part.ids.size();
        rowCount += part.rows.size();
    }
    joiner.reserve(idChars, rowCount);
    for (ScannedPart &part : parts) joiner.add(std::move(part));
    return joiner.take();
}

}  // namespace group_scan

std::optional<LibraryGroupIndex> LibraryGroupIndex::fromJsonBody(QByteArrayView body) {
    json::JsonByteScanner scan(body);
    std::optional<std::vector<group_scan::ScannedPart>> parts;
    bool sawTracks = false;
    scan.expect('{');
    if (!scan.take('}')) {
        do {
            const QByteArrayView name = scan.key();
            if (scan.failed()) break;
            if (name != QByteArrayView("tracks")) {
                scan.skipValue();
                continue;
            }
            if (std::exchange(sawTracks, true)) return std::nullopt;
            if (scan.peek() != '[') {
                scan.skipValue();  // not a list: no tracks
                continue;
            }
            scan.take('[');
            if (scan.take(']')) continue;
            parts = group_scan::scanItems(scan, body.data() + body.size());
            if (!parts) return std::nullopt;
        } while (!scan.failed() && scan.take(','));
        scan.expect('}');
    }
    if (scan.failed() || !scan.atEnd()) return std::nullopt;
    if (!parts) parts.emplace();  // no tracks: nothing to tally either
    return group_scan::joined(*parts);
}

}  // namespace moravine

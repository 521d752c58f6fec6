// LibraryGroupIndex::fromJsonBody: the compact form read straight from a
// track-list reply's bytes, reading of each item only what the groups need.

#include "core/diagnostics/diag_log.h"
#include "core/json/display_text.h"
#include "core/json/json_byte_scanner.h"
#include "core/json/json_reader.h"
#include "library/domain/library_group_index.h"
#include "library/domain/library_group_scan_parts.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace moravine {

namespace group_scan {

namespace {

using Row = LibraryGroupIndex::Row;

enum class Field { id, artist, album, other };

Field fieldOf(QByteArrayView key) {
    if (key == QByteArrayView("id")) return Field::id;
    if (key == QByteArrayView("artist")) return Field::artist;
    if (key == QByteArrayView("album")) return Field::album;
    return Field::other;
}

// One reader's texts by their bytes as they stand in the reply: a text met
// again is known by a hash of its bytes, without reading it into a string.
// The same bytes are always the same text; different bytes may be the same
// text too (an escape), which the text's own index then finds.
using TextsByBytes = QHash<QByteArrayView, qint32>;

qint32 textIndexOf(ScannedPart &part, TextsByBytes &byBytes, const std::optional<json::JsonRawString> &raw,
                   qint32 row, QByteArrayView item) {
    if (!raw) return LibraryGroupIndex::none;
    if (const auto known = byBytes.constFind(raw->bytes); known != byBytes.constEnd()) return *known;
    QString text = raw->text();
    // As the record keeps it (as far as a screen shows it).
    if (text.size() > kDisplayTextLimit) text = boundedDisplayText(std::move(text));
    qint32 at = 0;
    if (const auto found = part.textIndex.constFind(text); found != part.textIndex.constEnd()) {
        at = *found;
    } else {
        at = qint32(part.texts.size());
        part.texts.append(text);
        part.textIndex.insert(text, at);
        part.firstRows.append(row);
        part.firstItems.append(item.toByteArray());
    }
    byBytes.insert(raw->bytes, at);
    return at;
}

// One map of the list: its id, artist and album as the record reads them
// (the id in text form, the others text only, null as absent). False when
// it does not read so. Strings are checked in passing and left in the
// bytes; only an id is copied, and only a text not met before is read.
bool scanItem(json::JsonByteScanner &scan, ScannedPart &part, TextsByBytes &byBytes) {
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
    r.artist = textIndexOf(part, byBytes, artist, row, item);
    r.album = textIndexOf(part, byBytes, album, row, item);
    part.rows.append(r);
    return true;
}

}  // namespace

ScannedPart scanPart(QByteArrayView items) {
    ScannedPart part;
    TextsByBytes byBytes;
    json::JsonByteScanner scan(items);
    if (scan.atEnd()) return part;
    do {
        if (scan.peek() != '{') {
            scan.skipValue();  // not a map
            continue;
        }
        if (!scanItem(scan, part, byBytes)) {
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
    std::vector<qint32> toIndex(size_t(part.texts.size()));
    for (qsizetype i = 0; i < part.texts.size(); ++i) {
        const auto found = _textIndex.constFind(part.texts.at(i));
        if (found != _textIndex.constEnd()) {
            toIndex[size_t(i)] = *found;
            continue;
        }
        const qint32 at = qint32(_index.texts.size());
        _index.texts.append(part.texts.at(i));
        _groups.addText(part.texts.at(i));
        _textIndex.insert(part.texts.at(i), at);
        toIndex[size_t(i)] = at;
        _index.firstItems.insert(rowBase + part.firstRows.at(i), std::move(part.firstItems[i]));
    }
    for (Row row : std::as_const(part.rows)) {
        row.idStart += idBase;
        if (row.artist != LibraryGroupIndex::none) row.artist = toIndex[size_t(row.artist)];
        if (row.album != LibraryGroupIndex::none) row.album = toIndex[size_t(row.album)];
        _groups.addRow(qint32(_index.rows.size()), row.artist, row.album);
        _index.rows.append(row);
    }
    _index.ids.append(part.ids);
    part = ScannedPart();
}

LibraryGroupIndex IndexJoiner::take() {
    _index.texts.squeeze();
    _index.ids.squeeze();
    _index.rows.squeeze();
    if (_withoutId > 0) DiagLog::warn("tracks", "track_without_id_skipped", {{"count", _withoutId}});
    _index.groups = std::make_shared<const LibraryGroupTally>(std::exchange(_groups, LibraryGroupTally()));
    _textIndex = QHash<QString, qint32>();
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

/*
 * Groups the rows of an index by album and by artist. Each text is first mapped to the number of
 * its normalised key, so texts that differ only in case or outer blanks fall into one group, and
 * rows are then grouped by those numbers without touching strings. Both sides share one key table,
 * and each is handed the other's text as its value. A row's texts must be added before the row
 * itself, and the sorted order lags behind the groups until settleOrder() runs.
 */
#include "library/domain/library_group_tally.h"

#include "library/domain/library_group_index.h"

#include <algorithm>
#include <numeric>

namespace moravine {

void LibraryGroupTally::addText(const QString &text) {
    QString key = text.trimmed().toLower();
    if (key.isEmpty()) {
        // A blank text still takes a slot, because a text's number is its position in _keyOfText.
        _keyOfText.push_back(-1);
        return;
    }
    auto found = _numberOfKey.constFind(key);
    if (found == _numberOfKey.constEnd()) {
        // The number is taken before the key is appended, so it is the key's index in _keys.
        found = _numberOfKey.insert(key, qint32(_keys.size()));
        _keys.append(std::move(key));
    }
    _keyOfText.push_back(*found);
}

void LibraryGroupTally::addRow(qint32 row, qint32 artistText, qint32 albumText) {
    const auto keyOf = [this](qint32 text) {
        // A text number not added yet counts as no text, and the row is not looked at again later.
        return text < 0 || size_t(text) >= _keyOfText.size() ? qint32(-1) : _keyOfText[size_t(text)];
    };
    const qint32 artistKey = keyOf(artistText), albumKey = keyOf(albumText);
    _albums.add(row, albumText, albumKey, artistText, artistKey);
    _artists.add(row, artistText, artistKey, albumText, albumKey);
}

void LibraryGroupTally::Side::add(qint32 row, qint32 nameText, qint32 nameKey, qint32 valueText, qint32 valueKey) {
    if (nameKey < 0) return;
    // Keys are numbered across both kinds, so this side may meet a key far past its own table; the
    // gap is filled with -1.
    if (size_t(nameKey) >= groupOfKey.size()) groupOfKey.resize(size_t(nameKey) + 1, -1);
    qint32 &number = groupOfKey[size_t(nameKey)];
    if (number < 0) {
        number = qint32(groups.size());
        groups.push_back(Group{nameKey, nameText, row, 0, {}});
        lastValueKey.push_back(-1);
    }
    Group &group = groups[size_t(number)];
    ++group.trackCount;
    // The rows of a group mostly name the same value one after the other:
    // only a change of value is looked up.
    if (valueKey < 0 || lastValueKey[size_t(number)] == valueKey) return;
    lastValueKey[size_t(number)] = valueKey;
    // Group 2 with value key 5 gives 2 * 2^32 + 5 = 8589934597. For the values A, B, A the
    // last-value test lets the second A through, and this lookup stops it from being listed twice.
    const quint64 pair = (quint64(quint32(number)) << 32) | quint32(valueKey);
    if (seenValues.contains(pair)) return;
    seenValues.insert(pair, true);
    group.valueTexts.append(valueText);
}

void LibraryGroupTally::settleOrder() {
    _albums.settleOrder(_keys);
    _artists.settleOrder(_keys);
}

void LibraryGroupTally::Side::settleOrder(const QStringList &keys) {
    const size_t settled = order.size();
    // Groups are only ever appended, so those numbered from `settled` upwards are exactly the ones
    // not placed yet.
    if (settled == groups.size()) return;
    const auto before = [&](qint32 a, qint32 b) { return keys.at(groups[size_t(a)].key) < keys.at(groups[size_t(b)].key); };
    std::vector<qint32> added(groups.size() - settled);
    std::iota(added.begin(), added.end(), qint32(settled));
    std::sort(added.begin(), added.end(), before);
    // Merged from the back: each added group (the last first) goes after
    // the settled ones before it, found by halving; the settled groups
    // after it move up by the number of added groups still to place.
    order.resize(groups.size());
    auto settledEnd = order.begin() + qsizetype(settled);
    // With a, c, e settled and b, d added: d goes in first, moving e up by two to index 4 and
    // landing at 3; then b moves c up by one to index 2 and lands at 1. Working from the back
    // overwrites no settled group before it has moved.
    for (size_t i = added.size(); i-- > 0;) {
        const qint32 group = added[i];
        const auto at = std::upper_bound(order.begin(), settledEnd, group, before);
        std::move_backward(at, settledEnd, settledEnd + qsizetype(i) + 1);
        *(at + qsizetype(i)) = group;
        settledEnd = at;
    }
}

LibraryGroupTally LibraryGroupTally::of(const LibraryGroupIndex &index) {
    LibraryGroupTally tally;
    for (const QString &text : index.texts) tally.addText(text);
    for (qsizetype row = 0; row < index.rows.size(); ++row) {
        const LibraryGroupIndex::Row &r = index.rows.at(row);
        tally.addRow(qint32(row), r.artist, r.album);
    }
    tally.settleOrder();
    return tally;
}

}  // namespace moravine

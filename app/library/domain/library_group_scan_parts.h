#pragma once
// The pieces of the compact form's reading that the whole-body reader
// (LibraryGroupIndex::fromJsonBody) and the streaming one
// (LibraryGroupStream) share: a stretch of whole list items read into a
// part of its own, and the parts joined in list order.
//
// A text is known by its UTF-8 bytes (as they stand in the reply, when
// they need no unescaping) and their hash, made once on the reader: a
// reader makes no string of its own, and the joiner makes one only for a
// text it has not met in an earlier part.

#include "library/domain/library_group_index.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace moravine::group_scan {

// Numbers (0, 1, ...) by the bytes of their keys, looked up by a hash the
// caller made of the bytes; the keys are the caller's (keyOf(number)).
class ByteKeyTable {
public:
    // Room for about `expected` keys before it grows.
    explicit ByteKeyTable(size_t expected = 0) {
        size_t room = 256;
        while (room < expected * 2 && room < (size_t(1) << 20)) room *= 2;
        _slots.resize(room);
    }
    static size_t hashOf(QByteArrayView key) { return qHash(key, size_t(0)); }

    // The number of `key`, or `fresh` when it has none yet (it is then
    // `fresh`'s: the caller keeps the key as keyOf(fresh)).
    template <typename KeyOf>
    qint32 findOrAdd(QByteArrayView key, size_t hash, qint32 fresh, const KeyOf &keyOf) {
        if ((_count + 1) * 2 > _slots.size()) grow();
        const size_t mask = _slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot &slot = _slots[at];
            if (slot.number < 0) {
                slot = Slot{hash, fresh};
                ++_count;
                return fresh;
            }
            if (slot.hash == hash && keyOf(slot.number) == key) return slot.number;
        }
    }

private:
    struct Slot {
        size_t hash = 0;
        qint32 number = -1;
    };
    void grow() {
        std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(_slots.size() * 2));
        const size_t mask = _slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.number < 0) continue;
            size_t at = slot.hash & mask;
            while (_slots[at].number >= 0) at = (at + 1) & mask;
            _slots[at] = slot;
        }
    }
    std::vector<Slot> _slots;
    size_t _count = 0;
};

// A text one reader met, by its first row in the reader's stretch.
struct ScannedText {
    QByteArrayView key;        // the text in UTF-8: in the stretch, or in the part's `unescaped`
    size_t hash = 0;           // ByteKeyTable::hashOf(key)
    qint32 firstRow = 0;       // in the part
    QByteArrayView firstItem;  // that row's item, in the stretch
};

// What one reader took from its stretch of the list; text indexes are its
// own. It refers to the stretch's bytes: they are kept until it is joined.
struct ScannedPart {
    QString ids;
    QList<LibraryGroupIndex::Row> rows;
    std::vector<ScannedText> texts;
    std::vector<QByteArray> unescaped;  // the keys not as they stand (unescaped or cut)
    int withoutId = 0;
    bool failed = false;
};

// The items of a stretch ("{...}, {...}", without the list's brackets);
// failed when they do not read so.
ScannedPart scanPart(QByteArrayView items);

// The parts joined one after the other as they come, in list order: each
// text once, with the first record of each, and the groups tallied.
class IndexJoiner {
public:
    void reserve(qsizetype idChars, qsizetype rows) {
        _index.ids.reserve(std::min<qsizetype>(idChars, std::numeric_limits<qint32>::max()));
        _index.rows.reserve(rows);
    }
    // The next part (emptied; its stretch's bytes are no longer needed).
    void add(ScannedPart &&part);
    // Everything added so far (the joiner is empty again).
    LibraryGroupIndex take();

private:
    QByteArrayView keyAt(qint32 text) const {
        const auto [from, length] = _keySpans[size_t(text)];
        return QByteArrayView(_keyBytes.constData() + from, length);
    }

    LibraryGroupIndex _index;
    LibraryGroupTally _groups;
    // The texts' keys, by index: their bytes one after the other.
    ByteKeyTable _textByKey;
    QByteArray _keyBytes;
    std::vector<std::pair<qsizetype, qsizetype>> _keySpans;
    int _withoutId = 0;
    bool _full = false;
};

// The parts one after the other; empties them.
LibraryGroupIndex joined(std::vector<ScannedPart> &parts);

}  // namespace moravine::group_scan

#pragma once
// The pieces of the compact form's reading that the whole-body reader
// (LibraryGroupIndex::fromJsonBody) and the streaming one
// (LibraryGroupStream) share: a stretch of whole list items read into a
// part of its own, and the parts joined in list order.

#include "library/domain/library_group_index.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <vector>

namespace moravine::group_scan {

// What one reader took from its stretch of the list; text indexes are its own.
struct ScannedPart {
    QString ids;
    QList<LibraryGroupIndex::Row> rows;
    QStringList texts;
    QHash<QString, qint32> textIndex;
    QList<qint32> firstRows;             // a text's first row
    QList<QByteArray> firstItems;        // that row's item, copied
    int withoutId = 0;
    bool failed = false;
};

// The items of a stretch ("{...}, {...}", without the list's brackets);
// failed when they do not read so. The part refers to none of the bytes.
ScannedPart scanPart(QByteArrayView items);

// The parts joined one after the other as they come, in list order: each
// text once, with the first record of each, and the groups tallied.
class IndexJoiner {
public:
    void reserve(qsizetype idChars, qsizetype rows) {
        _index.ids.reserve(std::min<qsizetype>(idChars, std::numeric_limits<qint32>::max()));
        _index.rows.reserve(rows);
    }
    // The next part (emptied).
    void add(ScannedPart &&part);
    // Everything added so far (the joiner is empty again).
    LibraryGroupIndex take();

private:
    LibraryGroupIndex _index;
    LibraryGroupTally _groups;
    QHash<QString, qint32> _textIndex;
    int _withoutId = 0;
    bool _full = false;
};

// The parts one after the other; empties them.
LibraryGroupIndex joined(std::vector<ScannedPart> &parts);

}  // namespace moravine::group_scan

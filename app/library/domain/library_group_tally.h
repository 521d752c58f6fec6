#pragma once
// LibraryGroupTally: the albums and the artists of a compact library form
// (LibraryGroupIndex), tallied row by row as the rows are added: each
// group by the normalised form (trimmed, lower-cased) of its text, with its
// first row, the text that row names it by, its track count and the texts
// of the other kind its rows name (the first form of each, in the order
// met). The whole-list reader keeps it up as each stretch of the list is
// joined, so that once the last one is in only the groups (not the tracks)
// remain to be listed; any other form is tallied in one pass (of()).
// The groups of each kind are also kept in the lists' order (by their
// normalised forms): the reader places those of each stretch as it joins
// it, so that listing them sorts nothing.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace moravine {

struct LibraryGroupIndex;

class LibraryGroupTally {
public:
    struct Group {
        qint32 key = -1;       // in keys()
        qint32 nameText = -1;  // the text of its first row
        qint32 firstRow = 0;
        qint32 trackCount = 0;
        QList<qint32> valueTexts;  // the other kind's texts, one a normalised form
    };

    // The next text of the index (its number is the count of those before).
    void addText(const QString &text);
    // The next row, by the numbers of its texts (none: -1).
    void addRow(qint32 row, qint32 artistText, qint32 albumText);

    // The groups of one kind, in the order their first rows came.
    const std::vector<Group> &groups(bool albums) const { return (albums ? _albums : _artists).groups; }
    // A normalised form.
    const QString &key(qint32 number) const { return _keys.at(number); }

    // The groups added since the last call placed in the order: by their
    // normalised forms, UTF-16 code unit by code unit (no two groups of a
    // kind share one). Sorts only those, and merges them into the rest.
    void settleOrder();
    // The numbers of a kind's groups in that order; all of them once
    // settled (of() settles them).
    const std::vector<qint32> &order(bool albums) const { return (albums ? _albums : _artists).order; }

    // An index's rows tallied in one pass.
    static LibraryGroupTally of(const LibraryGroupIndex &index);

private:
    struct Side {
        std::vector<Group> groups;
        std::vector<qint32> groupOfKey;     // -1: none yet
        std::vector<qint32> lastValueKey;   // by group: the value met last
        QHash<quint64, bool> seenValues;    // group << 32 | value key
        std::vector<qint32> order;          // the groups settled so far, in the lists' order
        void add(qint32 row, qint32 nameText, qint32 nameKey, qint32 valueText, qint32 valueKey);
        void settleOrder(const QStringList &keys);
    };

    std::vector<qint32> _keyOfText;  // -1: a blank text
    QStringList _keys;
    QHash<QString, qint32> _numberOfKey;
    Side _albums;
    Side _artists;
};

}  // namespace moravine

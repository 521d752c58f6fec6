#pragma once
// JSON text written by hand where the exact bytes matter (identities, cache
// keys, stored records whose key order is fixed, bodies other devices read).

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

namespace moravine {

// The compact JSON literal of one string: the double quote, the backslash and
// control characters are escaped; "/" and everything else is kept as it is.
QString compactJsonString(const QString &text);

// The compact JSON text (UTF-8) of any one value, as Qt writes it: objects
// and arrays as documents, a scalar as its literal ("text", 12, true, null).
QByteArray compactJson(const QJsonValue &value);

// A JSON object whose keys keep the order they were added in (QJsonObject
// sorts its keys).
class OrderedJsonObject {
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<std::pair<QString, QJsonValue>> entries);

    // Replaces the value of an existing key in place, else appends.
    void insert(const QString &key, const QJsonValue &value);
    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const;
    const QList<std::pair<QString, QJsonValue>> &entries() const { return _entries; }

    // {"k1":v1,"k2":v2,...}: compact JSON text, UTF-8, keys in order.
    QByteArray toCompactJson() const;

private:
    QList<std::pair<QString, QJsonValue>> _entries;
};

}  // namespace moravine

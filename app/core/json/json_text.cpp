/*
 * Produces JSON text in two ways: a hand-written escaper for single strings, and QJsonDocument for
 * whole values. The ordered object keeps its pairs in a list and finds keys by scanning it from
 * the front. To serialise, it passes each key and each value through compactJson, so both get Qt's
 * escaping, and adds only the braces, colons and commas itself. Order is therefore kept at the top
 * level only; a nested QJsonObject still comes out sorted.
 */
#include "core/json/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace moravine {

QString compactJsonString(const QString &text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (unit < 0x20)
                out += QStringLiteral("\\u%1").arg(int(unit), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QByteArray compactJson(const QJsonValue &value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: written inside a one-item array, whose brackets are dropped.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For 12 the array text is "[12]", four bytes, so two bytes from index 1 give "12".
    return array.mid(1, array.size() - 2);
}

OrderedJsonObject::OrderedJsonObject(std::initializer_list<std::pair<QString, QJsonValue>> entries) {
    for (const auto &[key, value] : entries) insert(key, value);
}

// Keeps keys unique, so a re-inserted key holds its first position and is written once.
void OrderedJsonObject::insert(const QString &key, const QJsonValue &value) {
    for (auto &entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

bool OrderedJsonObject::contains(const QString &key) const {
    for (const auto &entry : _entries)
        if (entry.first == key) return true;
    return false;
}

QJsonValue OrderedJsonObject::value(const QString &key) const {
    for (const auto &entry : _entries)
        if (entry.first == key) return entry.second;
    // Undefined tells an absent key from one stored with null.
    return QJsonValue(QJsonValue::Undefined);
}

QByteArray OrderedJsonObject::toCompactJson() const {
    QByteArray text = "{";
    bool first = true;
    for (const auto &[key, value] : _entries) {
        if (!first) text += ',';
        first = false;
        text += compactJson(key);
        text += ':';
        text += compactJson(value);
    }
    text += '}';
    return text;
}

}  // namespace moravine

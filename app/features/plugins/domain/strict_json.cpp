/*
 * Reads single members out of a parsed JSON object and turns a wrong type into a JsonTypeError
 * that names the key and the type found. The keyed readers share one pattern: look the key up,
 * give the default when absent() holds, throw through wrongType() on another type, then convert.
 * fractionalNumberKeys() works on the raw reply text instead, because parsing loses how a number
 * was written; its result is handed to integer(), so a caller that wants 2.0 refused must scan the
 * text as well as parse it.
 */
#include "features/plugins/domain/strict_json.h"

#include <QJsonDocument>
#include <QVariant>

#include <cmath>
#include <cstring>

namespace moravine::strict {

QString typeName(const QJsonValue &value) { return json::jsonTypeName(value); }

// Does not return, so callers convert the value straight after their check without an else branch.
void wrongType(const char *key, const QJsonValue &value) { throw json::JsonTypeError(QLatin1String(key), typeName(value)); }

// A present but empty string comes back as a filled optional, which keeps it apart from a missing
// key; text() folds the two into one.
std::optional<QString> optionalText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value)) return std::nullopt;
    if (!value.isString()) wrongType(key, value);
    return value.toString();
}

QString text(const QJsonObject &json, const char *key) { return optionalText(json, key).value_or(QString()); }

QString textForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 9.0e15, just under 2^53 (about 9.007e15), a double holds whole numbers exactly, so
        // 2.0 becomes "2" with no exponent. Other numbers get 17 significant digits, enough to
        // read back the same double: 0.1 gives 0.10000000000000001.
        if (number == std::trunc(number) && std::abs(number) < 9.0e15) return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Undefined: return QString();
    default: {
        const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    }
}

qint64 truncated(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value)) return 0;
    if (!value.isDouble()) wrongType(key, value);
    const double number = std::trunc(value.toDouble());
    // Tested before the cast, because converting a double outside the qint64 range is undefined;
    // 9.0e18 stays below 2^63 (about 9.22e18). A value of -2.7 has become -2 by this point.
    if (!std::isfinite(number) || std::abs(number) > 9.0e18) wrongType(key, value);
    return qint64(number);
}

qint64 integer(const QJsonObject &json, const char *key, const QSet<QString> &fractionalKeys) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value)) return 0;
    // A whole number; one with a fraction is refused, and so is one written
    // with a fraction (the parsed value keeps no trace of "2.0").
    if (!value.isDouble() || fractionalKeys.contains(QLatin1String(key))) wrongType(key, value);
    // The variant's type shows how the number is held: 2.5 comes out as a double and is refused
    // below, a whole number as a 64-bit integer.
    const QVariant variant = value.toVariant();
    if (variant.typeId() != QMetaType::LongLong && variant.typeId() != QMetaType::Int) wrongType(key, value);
    return variant.toLongLong();
}

QSet<QString> fractionalNumberKeys(const QByteArray &body) {
    QSet<QString> keys;
    const char *p = body.constData();
    const char *const end = p + body.size();
    const auto space = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    };
    // A string at p (opening quote); its raw bytes, escapes kept.
    const auto string = [&](QByteArray *out) {
        ++p;
        const char *start = p;
        while (p < end && *p != '"') p += (*p == '\\') ? 2 : 1;
        // A backslash skips two bytes, so an escaped quote does not end the string. A backslash as
        // the last byte carries p past end, hence >= and not ==.
        if (p >= end) return false;
        if (out) *out = QByteArray(start, p - start);
        ++p;
        return true;
    };
    space();
    if (p >= end || *p != '{') return keys;
    ++p;
    // depth counts open braces and brackets; expectKey tells a top-level key from a top-level
    // string value. In {"a":{"b":1.5},"c":2.0} the 1.5 sits at depth 2 and is passed over, while
    // 2.0 at depth 1 adds "c".
    int depth = 1;
    QByteArray key;
    bool expectKey = true;
    while (p < end && depth > 0) {
        space();
        if (p >= end) break;
        const char c = *p;
        if (c == '"') {
            QByteArray text;
            if (!string(&text)) break;
            if (depth == 1 && expectKey) {
                key = text;
                expectKey = false;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            ++p;
            continue;
        }
        if (c == '}' || c == ']') {
            --depth;
            ++p;
            continue;
        }
        if (c == ',') {
            if (depth == 1) expectKey = true;
            ++p;
            continue;
        }
        if (c == ':') {
            ++p;
            continue;
        }
        // A number or a literal.
        const char *start = p;
        while (p < end && !strchr(" \t\n\r,]}", *p)) ++p;
        // strchr also matches the terminating NUL, so a NUL byte in the text gives an empty token;
        // stepping over it keeps the outer loop moving.
        if (p == start) ++p;
        if (depth == 1 && !expectKey) {
            const QByteArrayView token(start, p - start);
            if ((token.startsWith('-') || (token.size() > 0 && token.at(0) >= '0' && token.at(0) <= '9')) &&
                (token.contains('.') || token.contains('e') || token.contains('E')))
                keys.insert(QString::fromUtf8(key));
        }
    }
    return keys;
}

QList<QJsonObject> objectItems(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    QList<QJsonObject> items;
    if (absent(value)) return items;
    if (!value.isArray()) wrongType(key, value);
    for (const QJsonValue &item : value.toArray())
        if (item.isObject()) items << item.toObject();
    return items;
}

QList<QJsonObject> strictObjectItems(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    QList<QJsonObject> items;
    if (absent(value)) return items;
    if (!value.isArray()) wrongType(key, value);
    for (const QJsonValue &item : value.toArray()) {
        // A null item fails too. The error carries the list's key with the item's type, not the
        // type of the list.
        if (!item.isObject()) wrongType(key, item);
        items << item.toObject();
    }
    return items;
}

QJsonObject replyObject(const QJsonValue &json, const char *what) {
    if (!json.isObject()) throw json::JsonTypeError(QLatin1String(what), typeName(json));
    return json.toObject();
}

}  // namespace moravine::strict

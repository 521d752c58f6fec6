/*
 * Reads typed values out of loosely shaped JSON objects and writes JSON text with a chosen key
 * order. The keyed readers share one path: first() picks the value, present() decides whether the
 * default applies, and a disallowed type goes to fail(), which throws. The lenient readers,
 * text(), lenientInteger() and flag(), skip that last step. OrderedJsonWriter collects the members
 * of one object in a byte buffer and adds the braces only when bytes() is called.
 */
#include "features/audiobooks/domain/audiobook_json.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace moravine {

// Stored as UTF-8 because message() decodes what() as UTF-8; the two must stay in step for
// non-ASCII keys to survive.
AudiobookReadError::AudiobookReadError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace audiobook_json {

namespace {

// Drops the fraction toward zero (7.9 gives 7, -7.9 gives -7), saturates at the qint64 limits and
// maps NaN and infinities to 0. The checks come before the cast because casting an out-of-range
// double is undefined behaviour.
qint64 truncated(double value) {
    if (!std::isfinite(value)) return 0;
    const double cut = std::trunc(value);
    // The comparison must include equality: double(max) rounds up to 2^63, which no longer fits in
    // a qint64.
    if (cut >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    if (cut <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
    return qint64(cut);
}

}  // namespace

bool present(const QJsonValue &value) { return !value.isUndefined() && !value.isNull(); }

// Presence is not truthiness: false, 0 and "" all stop the search, and later keys are then
// ignored.
QJsonValue first(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (present(value)) return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Repeats the search of first(), so it names the right key only when given the same object and key
// list.
QString firstKeyName(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (present(object.value(QLatin1StringView(key)))) return QString::fromLatin1(key);
    return keys.size() ? QString::fromLatin1(*keys.begin()) : QString();
}

QString typeName(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// Takes the offending value only to name its type, as in: "title" is a number, expected a string.
// The value itself stays out of the message.
void fail(const QString &key, const QJsonValue &value, const char *expected) {
    throw AudiobookReadError(QStringLiteral("Invalid audiobook reply: \"%1\" is a %2, expected %3")
                                 .arg(key, typeName(value), QLatin1StringView(expected)));
}

// Null and undefined become the word "null" here, so callers that want a default must test
// present() first. A value for which readTextForm yields nothing becomes an empty text.
QString textForm(const QJsonValue &value) {
    if (!present(value)) return QStringLiteral("null");
    return json::readTextForm(value).value_or(QString());
}

QString text(const QJsonObject &object, std::initializer_list<const char *> keys, const QString &fallback) {
    const QJsonValue value = first(object, keys);
    return present(value) ? textForm(value) : fallback;
}

// The fallback covers missing and null only; a present empty string is returned as it is.
QString strictText(const QJsonObject &object, std::initializer_list<const char *> keys, const QString &fallback) {
    const QJsonValue value = first(object, keys);
    if (!present(value)) return fallback;
    if (!value.isString()) fail(firstKeyName(object, keys), value, "a string");
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    if (!present(value)) return std::nullopt;
    if (!value.isDouble()) fail(firstKeyName(object, keys), value, "a number");
    // Passing through double keeps whole numbers exact up to 2^53; larger ones may be rounded.
    return truncated(value.toDouble());
}

qint64 integer(const QJsonObject &object, std::initializer_list<const char *> keys, qint64 fallback) {
    return optionalInteger(object, keys).value_or(fallback);
}

std::optional<double> real(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    if (!present(value)) return std::nullopt;
    if (!value.isDouble()) fail(firstKeyName(object, keys), value, "a number");
    return value.toDouble();
}

// The first present key decides alone: if its text does not parse, later keys are not tried. " 42
// " gives 42, while "42.5" and numbers beyond 64 bits give none.
std::optional<qint64> lenientInteger(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    if (!present(value)) return std::nullopt;
    if (value.isDouble()) {
        // Checked here because truncated() would turn a non-finite number into 0 instead of none.
        if (!std::isfinite(value.toDouble())) return std::nullopt;
        return truncated(value.toDouble());
    }
    bool ok = false;
    const qint64 parsed = textForm(value).trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return parsed;
}

// A wrong type reads as false rather than throwing, so 1 and "true" are both false.
bool flag(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    return value.isBool() && value.toBool();
}

QJsonObject object(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    if (!present(value)) return {};
    if (!value.isObject()) fail(firstKeyName(object, keys), value, "an object");
    return value.toObject();
}

// Items of other types are dropped silently, so positions in the result may differ from those in
// the array: [{}, 3, {}] gives two items.
QList<QJsonObject> objectItems(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    QList<QJsonObject> items;
    if (!present(value)) return items;
    if (!value.isArray()) fail(firstKeyName(object, keys), value, "an array");
    for (const QJsonValue &item : value.toArray())
        if (item.isObject()) items.append(item.toObject());
    return items;
}

QStringList textItems(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    QStringList items;
    if (!present(value)) return items;
    if (!value.isArray()) fail(firstKeyName(object, keys), value, "an array");
    for (const QJsonValue &item : value.toArray()) items.append(textForm(item));
    return items;
}

QHash<QString, QString> textMap(const QJsonObject &object, std::initializer_list<const char *> keys) {
    const QJsonValue value = first(object, keys);
    QHash<QString, QString> map;
    if (!present(value)) return map;
    if (!value.isObject()) fail(firstKeyName(object, keys), value, "an object");
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) map.insert(it.key(), textForm(it.value()));
    return map;
}

// Null fails here, whereas object() accepts a null field as empty.
QJsonObject replyObject(const QJsonValue &reply, const char *what) {
    if (!reply.isObject())
        throw AudiobookReadError(QStringLiteral("Invalid audiobook reply: %1 is a %2, expected an object")
                                     .arg(QLatin1StringView(what), typeName(reply)));
    return reply.toObject();
}

QDateTime parseIsoTime(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    // A text without an offset is taken as local time before the conversion to UTC; 12:00:00+02:00
    // becomes 10:00 UTC.
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!time.isValid()) return {};
    return time.toUTC();
}

}  // namespace audiobook_json

// A QJsonObject passed as the value comes out with its keys sorted, since Qt stores them so; use
// addRaw() with another writer's bytes() to keep a nested order.
OrderedJsonWriter &OrderedJsonWriter::add(const QString &key, const QJsonValue &value) {
    return addRaw(key, compactJson(value));
}

// The non-empty body is what tells that a comma is due. Keys are not compared, so adding one twice
// writes it twice, and the raw text is inserted unchecked.
OrderedJsonWriter &OrderedJsonWriter::addRaw(const QString &key, const QByteArray &json) {
    if (!_body.isEmpty()) _body.append(',');
    _body.append(compactJsonString(key).toUtf8());
    _body.append(':');
    _body.append(json);
    return *this;
}

QByteArray OrderedJsonWriter::bytes() const { return '{' + _body + '}'; }

QByteArray OrderedJsonWriter::array(const QList<QByteArray> &items) {
    QByteArray out("[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) out.append(',');
        out.append(items.at(i));
    }
    out.append(']');
    return out;
}

QByteArray OrderedJsonWriter::textMap(const QHash<QString, QString> &map) {
    // QHash iteration order is not stable, so the keys are sorted to give equal maps equal bytes.
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    OrderedJsonWriter writer;
    for (const QString &key : keys) writer.add(key, map.value(key));
    return writer.bytes();
}

}  // namespace moravine

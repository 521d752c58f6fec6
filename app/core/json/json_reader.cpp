/*
 * Parses reply bodies into JSON values and reads typed values out of them, tolerating several
 * spellings of the same thing. Both body functions share parse() and differ in how they report a
 * failure: one through an optional message, the other by throwing. Most lookups by key go through
 * readFirstPresent, which finds the value and hands it to the same conversion that the
 * single-value overload uses. A value of the wrong type normally gives an empty result;
 * readStrictText throws instead.
 */
#include "core/json/json_reader.h"

#include "core/json/json_text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QStringView>

#include <cmath>
#include <limits>

namespace moravine::json {

// An undefined value falls to the default and is also called "null"; typeName below tells the two
// apart.
QString jsonTypeName(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("list");
    case QJsonValue::Object:
        return QStringLiteral("map");
    default:
        return QStringLiteral("null");
    }
}

namespace {

QString typeName(QJsonValue::Type type) {
    if (type == QJsonValue::Undefined) return QStringLiteral("nothing");
    return jsonTypeName(QJsonValue(type));
}

// An integer literal: optional sign, then decimal digits or (where the
// form allows it) "0x" and hexadecimal digits. Surrounding white space is
// allowed.
std::optional<qint64> parseIntegerText(QStringView text, IntegerText form) {
    text = text.trimmed();
    bool negative = false;
    // The sign is taken off before the prefix is looked for, so "-0x10" gives -16 when hexadecimal
    // is allowed.
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal and is refused at
    // the "x".
    if (form == IntegerText::decimalOrHex && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    // Covers empty text, white space alone and a sign without digits.
    if (text.isEmpty()) return std::nullopt;
    // Magnitude limit: 2^63 for negative numbers, 2^63 - 1 otherwise.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 magnitude = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // Tests before multiplying, so the magnitude cannot overflow. For 9223372036854775808
        // without a minus, the last step compares 922337203685477580 with (limit - 8) / 10 =
        // 922337203685477579 and refuses it; a final 7 would pass.
        if (magnitude > (limit - digit) / unsigned(base)) return std::nullopt;
        magnitude = magnitude * unsigned(base) + digit;
    }
    // A magnitude of 2^63 has no positive qint64, so the minimum is returned directly instead of
    // by negating.
    if (negative) return magnitude == (quint64(1) << 63) ? std::numeric_limits<qint64>::min()
                                                         : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<double> parseRealText(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    // Texts such as "inf" and "nan" convert without an error, so finiteness needs its own test.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// ---- Keys ----------------------------------------------------------------

Keys snakeThenCamel(std::string_view snakeKey) noexcept {
    // Notes that the camel-case form is wanted too; the conversion itself is not done here.
    Keys keys;
    keys._snake = snakeKey;
    keys._deriveCamel = true;
    return keys;
}

// Turns "album_artist_id" into "albumArtistId". Underscores are dropped wherever they stand, so
// "_id" becomes "Id", and a character that is not a lowercase letter is kept as it is: "disc_2"
// becomes "disc2".
QString camelCaseOf(std::string_view snakeKey) {
    QString camel;
    camel.reserve(qsizetype(snakeKey.size()));
    bool upperNext = false;
    for (const char c : snakeKey) {
        if (c == '_') {
            upperNext = true;
            continue;
        }
        camel.append(QLatin1Char((upperNext && c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c));
        upperNext = false;
    }
    return camel;
}

// ---- Errors --------------------------------------------------------------

JsonTypeError::JsonTypeError(const QString &k, const QString &found)
    : std::runtime_error(QStringLiteral("Expected text under \"%1\" but found %2")
                             .arg(k, found)
                             .toStdString()),
      key(k),
      foundType(found) {}

JsonParseError::JsonParseError(const QString &m, qsizetype o)
    : std::runtime_error(m.toStdString()), message(m), offset(o) {}

// ---- Reply bodies --------------------------------------------------------

namespace {

struct ParseFailure {
    QString message;
    qsizetype offset = 0;
};

// Offsets in a failure count from the start of the original body, including a byte order mark and
// leading white space.
std::optional<QJsonValue> parse(const QByteArray &body, ParseFailure &failure) {
    // Fills in the failure and returns the empty result, so that each error path is a single
    // return.
    const auto fail = [&failure](const QString &what, qsizetype offset) {
        failure.message = QStringLiteral("Malformed JSON at byte %1: %2").arg(offset).arg(what);
        failure.offset = offset;
        return std::optional<QJsonValue>();
    };
    // Finds the first meaningful byte, after a UTF-8 byte order mark if there is one. A map or
    // list is still parsed from the whole body, so its error offset needs no shift.
    qsizetype start = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < body.size() && isJsonSpace(body.at(start))) ++start;
    if (start == body.size()) return fail(QStringLiteral("empty body"), start);

    QJsonParseError parseError{};
    const char first = body.at(start);
    if (first == '{' || first == '[') {
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return fail(parseError.errorString(), parseError.offset);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }

    // A bare text, number, boolean or null: the document reader only takes
    // maps and lists, so read it as the one item of a list.
    QByteArray wrapped;
    wrapped.reserve(body.size() - start + 2);
    wrapped.append('[').append(body.constData() + start, body.size() - start).append(']');
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Takes off the added bracket and puts back the skipped bytes: with start at 2, offset 4
        // in the wrapped text is byte 5 of the body. The bound matters because the parser may stop
        // at or beyond the added closing bracket.
        const qsizetype offset = qBound(qsizetype(0), parseError.offset - 1 + start, body.size());
        return fail(parseError.errorString(), offset);
    }
    const QJsonArray items = document.array();
    // A body such as "1, 2" becomes a valid list once wrapped, so the item count is what reveals
    // it.
    if (items.size() != 1) return fail(QStringLiteral("more than one value"), start);
    return items.at(0);
}

}  // namespace

std::optional<QJsonValue> tryParseBody(const QByteArray &body, QString *error) {
    ParseFailure failure;
    std::optional<QJsonValue> value = parse(body, failure);
    // The message is written on failure alone; after a success the caller's string is unchanged.
    if (!value && error) *error = failure.message;
    return value;
}

// Throws JsonParseError when the body cannot be parsed; otherwise the same as tryParseBody.
QJsonValue parseBody(const QByteArray &body) {
    ParseFailure failure;
    std::optional<QJsonValue> value = parse(body, failure);
    if (!value) throw JsonParseError(failure.message, failure.offset);
    return *std::move(value);
}

// ---- Key lookup ----------------------------------------------------------

namespace {

// A null counts as absent, so the search goes on: with the keys in snake then camel order,
// {"track_no": null, "trackNo": 3} gives 3.
bool isPresentType(QJsonValue::Type type) {
    return type != QJsonValue::Null && type != QJsonValue::Undefined;
}

// Calls read() on the first present value under the keys, reading it in
// place (no QJsonValue is built); Result{} when no key is present.
template <typename Result, typename Read>
Result readFirstPresent(const QJsonObject &object, Keys keys, Read &&read) {
    Result result{};
    const auto end = object.constEnd();
    keys.visit([&](QLatin1StringView key) {
        const auto it = object.constFind(key);
        if (it == end) return false;
        const QJsonValueConstRef value = *it;
        if (!isPresentType(value.type())) return false;
        // The search ends here even if read() rejects the value: {"track_no": [], "trackNo": 3}
        // read as an integer gives nothing, not 3.
        result = read(value, key);
        return true;
    });
    return result;
}

// The readers below take a QJsonValue or a QJsonValueConstRef.

template <typename Value>
std::optional<qint64> exactIntegerOf(const Value &value) {
    if (!std::isfinite(value.toDouble())) return std::nullopt;
    // toInteger returns its default for a number that is not a whole qint64. A 0 could be either,
    // so a second call with default 1 decides: a real zero gives 0 again, while 2.5 gives 1 and is
    // refused.
    const qint64 a = value.toInteger(0);
    if (a != 0 || value.toInteger(1) == 0) return a;
    return std::nullopt;
}

template <typename Value>
std::optional<qint64> int64Of(const Value &value, IntegerText form = IntegerText::decimal) {
    switch (value.type()) {
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        // Tried before the double is used, since a double cannot hold each integer above 2^53:
        // 9007199254740993 would become 9007199254740992.
        if (const auto exact = exactIntegerOf(value)) return exact;
        // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
        const double truncated = std::trunc(d);
        // qint64 holds [-2^63, 2^63).
        if (truncated < -0x1p63 || truncated >= 0x1p63) return std::nullopt;
        // The upper bound is tested with >= because 2^63 - 1 has no exact double, whereas 2^63
        // does. Converting a double outside the range would be undefined.
        return qint64(truncated);
    }
    case QJsonValue::String:
        // Text is held to whole numbers: "2.9" gives nothing, although the number 2.9 gives 2.
        return parseIntegerText(value.toString(), form);
    default:
        return std::nullopt;
    }
}

// A value that does not fit is dropped, not wrapped: 3000000000 gives nothing where int has 32
// bits.
std::optional<int> narrowToInt(std::optional<qint64> v) {
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

template <typename Value>
std::optional<double> doubleOf(const Value &value) {
    switch (value.type()) {
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    case QJsonValue::String:
        return parseRealText(value.toString());
    default:
        return std::nullopt;
    }
}

template <typename Value>
std::optional<bool> boolOf(const Value &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Just 1 and 0 are taken as booleans; 2 or 0.5 gives nothing.
        if (d == 1.0) return true;
        if (d == 0.0) return false;
        return std::nullopt;
    }
    case QJsonValue::String: {
        // The text is not trimmed, so " true" gives nothing, while "TRUE" is accepted.
        const QString text = value.toString();
        if (text == u"1" || text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text == u"0" || text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

template <typename Value>
std::optional<QString> textOf(const Value &value) {
    // Numbers and booleans are not turned into text here; textFormOf does that.
    if (value.type() != QJsonValue::String) return std::nullopt;
    return value.toString();
}

template <typename Value>
std::optional<QString> trimmedTextOf(const Value &value) {
    if (value.type() != QJsonValue::String) return std::nullopt;
    QString text = value.toString().trimmed();
    // Text of white space alone is treated like a missing value.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

template <typename Value>
std::optional<QString> textFormOf(const Value &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers are written from the integer, which keeps the digits that a double would
        // round away.
        if (const auto exact = exactIntegerOf(value)) return QString::number(*exact);
        // The shortest form that reads back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(compactJson(value));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

template <typename Value>
QStringList textItemsOf(const Value &value) {
    QStringList items;
    if (value.type() == QJsonValue::String) {
        // A single text is accepted in place of a list and gives one item, or none when it is
        // blank.
        appendTextItem(items, value.toString());
        return items;
    }
    if (value.type() != QJsonValue::Array) return items;
    const QJsonArray array = value.toArray();
    items.reserve(array.size());
    for (const QJsonValueConstRef item : array) {
        // Items of other types are skipped without failing the list: ["a", 1, " "] gives just "a".
        if (item.type() == QJsonValue::String) appendTextItem(items, item.toString());
    }
    return items;
}

}  // namespace

QJsonValue firstPresent(const QJsonObject &object, Keys keys) {
    // The optional separates "no key present" from a found value. A plain QJsonValue would start
    // out as null, and the caller could not be given Undefined.
    std::optional<QJsonValue> found = readFirstPresent<std::optional<QJsonValue>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return QJsonValue(v); });
    return found ? *std::move(found) : QJsonValue(QJsonValue::Undefined);
}

// ---- Single values -------------------------------------------------------

std::optional<qint64> readInt64(const QJsonValue &value, IntegerText form) { return int64Of(value, form); }

std::optional<qint64> readInt64(const QJsonObject &object, Keys keys, IntegerText form) {
    return readFirstPresent<std::optional<qint64>>(
        object, keys, [form](const QJsonValueConstRef &v, QLatin1StringView) { return int64Of(v, form); });
}

std::optional<int> readInt(const QJsonValue &value, IntegerText form) { return narrowToInt(int64Of(value, form)); }

std::optional<int> readInt(const QJsonObject &object, Keys keys, IntegerText form) {
    // The range is checked after the lookup, so a value too large under the first key does not
    // lead to trying the next one.
    return narrowToInt(readInt64(object, keys, form));
}

std::optional<double> readDouble(const QJsonValue &value) { return doubleOf(value); }

std::optional<double> readDouble(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<double>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return doubleOf(v); });
}

std::optional<bool> readBool(const QJsonValue &value) { return boolOf(value); }

std::optional<bool> readBool(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<bool>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return boolOf(v); });
}

std::optional<QString> readText(const QJsonValue &value) { return textOf(value); }

std::optional<QString> readText(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<QString>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return textOf(v); });
}

std::optional<QString> readTrimmedText(const QJsonValue &value) { return trimmedTextOf(value); }

std::optional<QString> readTrimmedText(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<QString>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return trimmedTextOf(v); });
}

// An absent key or a null gives an empty result; a value of another type throws JsonTypeError,
// naming the key under which it was found.
std::optional<QString> readStrictText(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<QString>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView key) {
            if (v.type() != QJsonValue::String) throw JsonTypeError(QString(key), typeName(v.type()));
            return std::optional<QString>(v.toString());
        });
}

std::optional<QString> readTextForm(const QJsonValue &value) { return textFormOf(value); }

std::optional<QString> readTextForm(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<QString>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return textFormOf(v); });
}

// ---- Lists and maps ------------------------------------------------------

QJsonArray readArray(const QJsonValue &value) { return value.toArray(); }

QJsonArray readArray(const QJsonObject &object, Keys keys) {
    return readFirstPresent<QJsonArray>(object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) {
        // A missing key, a wrong type and an empty list give the same empty array, so callers
        // cannot tell them apart.
        return v.type() == QJsonValue::Array ? v.toArray() : QJsonArray();
    });
}

std::optional<QJsonObject> readObject(const QJsonValue &value) {
    // Checked first because toObject() would turn another type into an empty map and hide the
    // mismatch.
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

std::optional<QJsonObject> readObject(const QJsonObject &object, Keys keys) {
    return readFirstPresent<std::optional<QJsonObject>>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) {
            return v.type() == QJsonValue::Object ? std::optional<QJsonObject>(v.toObject())
                                                  : std::nullopt;
        });
}

// For callers to whom a missing map and an empty one mean the same; readObject keeps the
// difference.
QJsonObject objectAt(const QJsonObject &object, Keys keys) {
    return readObject(object, keys).value_or(QJsonObject());
}

QList<QJsonObject> ObjectItems::toList() const {
    QList<QJsonObject> list;
    list.reserve(_array.size());
    for (const QJsonObject &item : *this) list.append(item);
    return list;
}

// A value that is not a list gives an empty array here, and so no items.
ObjectItems readObjectItems(const QJsonValue &value) { return ObjectItems(value.toArray()); }

ObjectItems readObjectItems(const QJsonObject &object, Keys keys) {
    return ObjectItems(readArray(object, keys));
}

// Trims the text and drops it when nothing is left, so callers need no check of their own.
// Duplicates are kept, in the order in which they arrive.
void appendTextItem(QStringList &items, QString text) {
    text = std::move(text).trimmed();
    if (!text.isEmpty()) items.append(std::move(text));
}

QStringList readTextItems(const QJsonValue &value) { return textItemsOf(value); }

QStringList readTextItems(const QJsonObject &object, Keys keys) {
    return readFirstPresent<QStringList>(
        object, keys, [](const QJsonValueConstRef &v, QLatin1StringView) { return textItemsOf(v); });
}

}  // namespace moravine::json

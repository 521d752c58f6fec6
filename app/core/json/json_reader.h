#pragma once
// Lenient readers for the server's JSON. Every API object reads replies
// through these helpers, so that all records agree on the same rules:
//
// - A field is looked up under one or more keys, tried in order. A key counts
//   as present when its value is neither missing nor JSON null; the first
//   present key wins and later keys are not looked at, even when the winning
//   value then turns out unreadable.
// - Numbers may arrive as JSON numbers or as numeric text.
// - Text fields accept JSON strings only.
// - Missing or non-list lists read as empty; list items that are not maps are
//   skipped where map items are expected.
// - Nothing here throws except readStrictText() (JsonTypeError) and
//   parseBody() (JsonParseError).
//
// Keys are plain string literals and are looked up without allocating:
//
//   using namespace moravine;
//   const auto size = json::readInt64(track, {"size_bytes", "sizeBytes"});
//   const auto count = json::readInt(status, json::snakeThenCamel("track_count"));
//   for (const QJsonObject &item : json::readObjectItems(reply, {"tracks"})) ...

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace moravine::json {

// The keys of one field, tried in order. Either an explicit ordered list
// ({"sampleRateHz", "sample_rate", "sample_rate_hz"}) or one snake_case key
// followed by the camelCase key derived from it (snakeThenCamel).
//
// A Keys value only refers to the caller's keys: use it as a function
// parameter, never store it.
class Keys {
public:
    // The list lives until the end of the caller's full expression, which is
    // as long as a parameter needs it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    Keys(std::initializer_list<std::string_view> keys) noexcept
        : _keys(keys.begin()), _count(keys.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    template <std::size_t N>
    Keys(const std::array<std::string_view, N> &keys) noexcept : _keys(keys.data()), _count(N) {}
    // A list built at run time.
    explicit Keys(std::span<const std::string_view> keys) noexcept
        : _keys(keys.data()), _count(keys.size()) {}

    // Calls visit(QLatin1StringView key) for each key in order until it
    // returns true; returns whether it did.
    template <typename Visit>
    bool visit(Visit &&visitKey) const;

private:
    friend Keys snakeThenCamel(std::string_view snakeKey) noexcept;
    Keys() = default;

    static constexpr std::size_t kMaxDerivedKey = 128;

    const std::string_view *_keys = nullptr;
    std::size_t _count = 0;
    std::string_view _snake;
    bool _deriveCamel = false;  // _snake, then its camelCase form
};

// The snake_case key, then its camelCase form ("cue_offset_ms", then
// "cueOffsetMs"): each "_" is dropped and the letter after it upper-cased.
// A key without "_" is tried once.
Keys snakeThenCamel(std::string_view snakeKey) noexcept;

// camelCase form of a snake_case key, as snakeThenCamel derives it.
QString camelCaseOf(std::string_view snakeKey);

// The name an error gives a value's JSON type: "boolean", "number", "text",
// "list", "map", else "null".
QString jsonTypeName(const QJsonValue &value);

// readStrictText found a value of another JSON type than text.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(const QString &key, const QString &foundType);
    QString key;        // the key whose value had the wrong type
    QString foundType;  // "number", "boolean", "list" or "map"
};

// parseBody found no well-formed JSON value.
class JsonParseError : public std::runtime_error {
public:
    JsonParseError(const QString &message, qsizetype offset);
    QString message;   // what is wrong, with the byte offset
    qsizetype offset;  // byte offset in the body where reading failed
};

// ---- Reply bodies --------------------------------------------------------

// Parses a whole reply body into one JSON value: a map, a list, or a bare
// text, number, boolean or null. Surrounding white space and a UTF-8 byte
// order mark are allowed. Throws JsonParseError for an empty body, malformed
// JSON or anything after the value.
QJsonValue parseBody(const QByteArray &body);

// The same, without throwing: nullopt for a body parseBody() refuses, with
// the reason in *error when error is given.
std::optional<QJsonValue> tryParseBody(const QByteArray &body, QString *error = nullptr);

// ---- Key lookup ----------------------------------------------------------

// The value of the first present key (not missing, not null); an undefined
// QJsonValue when no key is present.
QJsonValue firstPresent(const QJsonObject &object, Keys keys);

// ---- Single values -------------------------------------------------------
// Each reader has two forms: on a value, and on the first present key of a
// map. Missing, null and unreadable values give nullopt.

// How an integer given as text is written: decimal digits only (the rule
// of almost every record), or also hexadecimal digits after "0x" (the track
// record's rule).
enum class IntegerText { decimal, decimalOrHex };

// Integer. A JSON number is taken when finite and within range: an integer
// as it is, a real truncated toward zero. Text is trimmed and must be an
// integer literal: an optional sign and decimal digits, or, with
// IntegerText::decimalOrHex, hexadecimal digits after "0x" ("12.5" and "1e3"
// give nullopt; "0x10" gives nullopt in decimal form). Booleans, lists and
// maps give nullopt.
std::optional<qint64> readInt64(const QJsonValue &value, IntegerText form = IntegerText::decimal);
std::optional<qint64> readInt64(const QJsonObject &object, Keys keys, IntegerText form = IntegerText::decimal);
// The same, nullopt outside the range of int.
std::optional<int> readInt(const QJsonValue &value, IntegerText form = IntegerText::decimal);
std::optional<int> readInt(const QJsonObject &object, Keys keys, IntegerText form = IntegerText::decimal);

// Real number. A JSON number as it is; text trimmed and parsed as a decimal
// number ("1.5", "-2", "3e2"). NaN and infinities, in any form, give nullopt.
std::optional<double> readDouble(const QJsonValue &value);
std::optional<double> readDouble(const QJsonObject &object, Keys keys);

// Boolean. A JSON boolean; the numbers 1 and 0; the texts "true", "false"
// (any letter case), "1" and "0" (not trimmed). Anything else gives nullopt.
std::optional<bool> readBool(const QJsonValue &value);
std::optional<bool> readBool(const QJsonObject &object, Keys keys);

// Text. Only a JSON string counts; any other type gives nullopt. An empty
// string is text.
std::optional<QString> readText(const QJsonValue &value);
std::optional<QString> readText(const QJsonObject &object, Keys keys);

// Text, trimmed; a string that is empty after trimming gives nullopt.
std::optional<QString> readTrimmedText(const QJsonValue &value);
std::optional<QString> readTrimmedText(const QJsonObject &object, Keys keys);

// Text that must be text when present: a string gives its text, no present
// key gives nullopt, and a present value of any other type throws
// JsonTypeError naming the key.
std::optional<QString> readStrictText(const QJsonObject &object, Keys keys);

// The text form of any value: a string as it is, a number in decimal (an
// integral value without a fraction, "42"; others in the shortest form that
// reads back, "215.9"), a boolean "true" or "false", a list or map as compact
// JSON. Missing and null give nullopt.
std::optional<QString> readTextForm(const QJsonValue &value);
std::optional<QString> readTextForm(const QJsonObject &object, Keys keys);

// ---- Lists and maps ------------------------------------------------------

// The list, or an empty list when the value is missing or not a list.
QJsonArray readArray(const QJsonValue &value);
QJsonArray readArray(const QJsonObject &object, Keys keys);

// A nested map, or nullopt when the value is missing or not a map.
std::optional<QJsonObject> readObject(const QJsonValue &value);
std::optional<QJsonObject> readObject(const QJsonObject &object, Keys keys);

// A nested map, or an empty map when the value is missing or not a map; for
// reading through several levels: readInt(objectAt(reply, {"track"}), ...).
QJsonObject objectAt(const QJsonObject &object, Keys keys);

// The map items of a list, in order; items that are not maps are skipped.
// A value that is not a list has no items. Iterate with a range-for loop.
class ObjectItems {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QJsonObject;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QJsonObject;

        const_iterator() = default;
        QJsonObject operator*() const { return (*_it).toObject(); }
        const_iterator &operator++() {
            ++_it;
            skipNonObjects();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator &other) const { return _it == other._it; }
        bool operator!=(const const_iterator &other) const { return _it != other._it; }

    private:
        friend class ObjectItems;
        const_iterator(QJsonArray::const_iterator it, QJsonArray::const_iterator end)
            : _it(it), _end(end) {
            skipNonObjects();
        }
        void skipNonObjects() {
            while (_it != _end && !(*_it).isObject()) ++_it;
        }
        QJsonArray::const_iterator _it;
        QJsonArray::const_iterator _end;
    };
    using iterator = const_iterator;

    explicit ObjectItems(QJsonArray array) : _array(std::move(array)) {}
    const_iterator begin() const { return {_array.constBegin(), _array.constEnd()}; }
    const_iterator end() const { return {_array.constEnd(), _array.constEnd()}; }
    bool isEmpty() const { return begin() == end(); }
    // The items as a list.
    QList<QJsonObject> toList() const;

private:
    QJsonArray _array;
};

ObjectItems readObjectItems(const QJsonValue &value);
ObjectItems readObjectItems(const QJsonObject &object, Keys keys);

// A list of texts. A list gives its string items, each trimmed, in order;
// items that are blank or not strings are skipped. A single string gives a
// one-item list of its trimmed text (none when blank). Anything else gives
// an empty list.
QStringList readTextItems(const QJsonValue &value);
QStringList readTextItems(const QJsonObject &object, Keys keys);
// Adds one text item of such a list: trimmed, and dropped when blank.
void appendTextItem(QStringList &items, QString text);

// ---- Implementation of Keys::visit ---------------------------------------

template <typename Visit>
bool Keys::visit(Visit &&visitKey) const {
    if (!_deriveCamel) {
        for (std::size_t i = 0; i < _count; ++i) {
            const std::string_view key = _keys[i];
            if (visitKey(QLatin1StringView(key.data(), qsizetype(key.size())))) return true;
        }
        return false;
    }
    if (visitKey(QLatin1StringView(_snake.data(), qsizetype(_snake.size())))) return true;
    if (_snake.find('_') == std::string_view::npos) return false;
    // Derive the camelCase key into a local buffer: no allocation.
    if (_snake.size() > kMaxDerivedKey) {
        const QByteArray camel = camelCaseOf(_snake).toLatin1();
        return visitKey(QLatin1StringView(camel));
    }
    std::array<char, kMaxDerivedKey> buffer{};
    std::size_t length = 0;
    bool upperNext = false;
    for (const char c : _snake) {
        if (c == '_') {
            upperNext = true;
            continue;
        }
        buffer[length++] = (upperNext && c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        upperNext = false;
    }
    return visitKey(QLatin1StringView(buffer.data(), qsizetype(length)));
}

}  // namespace moravine::json

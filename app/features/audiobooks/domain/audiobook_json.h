#pragma once
// How the audiobook records read the server's JSON, and how their request
// bodies are written.
//
// The audiobook replies are read more strictly than the rest of the API: a
// value of a JSON type its field does not allow fails the whole reply with
// AudiobookReadError, instead of quietly taking the default. A missing key
// and a JSON null are the same everywhere. Where a field has several keys,
// a later key is consulted only when the earlier ones are missing or null.
//
// Request bodies keep their keys in the order written (the server and the
// tests see them as sent): OrderedJsonWriter builds compact JSON text whose
// nested objects keep their order too.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace moravine {

// A reply, or a field of it, had a JSON type its reading does not allow.
class AudiobookReadError : public std::runtime_error {
public:
    explicit AudiobookReadError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

namespace audiobook_json {

// The value of the first key that is present and not null; undefined when
// there is none.
QJsonValue first(const QJsonObject &object, std::initializer_list<const char *> keys);
// The key that first() took the value from (for error texts); the first key
// when none is present.
QString firstKeyName(const QJsonObject &object, std::initializer_list<const char *> keys);

bool present(const QJsonValue &value);
// "string", "number", "boolean", "array" or "object".
QString typeName(const QJsonValue &value);
[[noreturn]] void fail(const QString &key, const QJsonValue &value, const char *expected);

// Text: any present value in its text form (7 → "7"); else the fallback.
QString text(const QJsonObject &object, std::initializer_list<const char *> keys, const QString &fallback = {});
QString textForm(const QJsonValue &value);
// Strict text: a JSON string; another type fails.
QString strictText(const QJsonObject &object, std::initializer_list<const char *> keys,
                   const QString &fallback = {});
// Integer: a JSON number (a real truncated toward zero); another type fails.
qint64 integer(const QJsonObject &object, std::initializer_list<const char *> keys, qint64 fallback = 0);
std::optional<qint64> optionalInteger(const QJsonObject &object, std::initializer_list<const char *> keys);
// A real number; another type fails.
std::optional<double> real(const QJsonObject &object, std::initializer_list<const char *> keys);
// Lenient integer: a number truncated, else its text parsed as a decimal
// integer; none when that fails. Never fails the reading.
std::optional<qint64> lenientInteger(const QJsonObject &object, std::initializer_list<const char *> keys);
// Flag: true only for the JSON boolean true.
bool flag(const QJsonObject &object, std::initializer_list<const char *> keys);
// Object: a JSON object (null and missing: empty); another type fails.
QJsonObject object(const QJsonObject &object, std::initializer_list<const char *> keys);
// Array: a JSON array (null and missing: empty); another type fails. Only
// its object items, in order.
QList<QJsonObject> objectItems(const QJsonObject &object, std::initializer_list<const char *> keys);
// A list of texts: a JSON array whose items are each taken in their text
// form (null as "null"); another type fails.
QStringList textItems(const QJsonObject &object, std::initializer_list<const char *> keys);
// A map of texts: a JSON object whose values are each taken in their text
// form (null as "null"); another type fails.
QHash<QString, QString> textMap(const QJsonObject &object, std::initializer_list<const char *> keys);

// A whole reply body that must be an object.
QJsonObject replyObject(const QJsonValue &reply, const char *what);

// The time of an ISO-8601 text, in UTC; invalid when it does not parse.
QDateTime parseIsoTime(const QString &text);

}  // namespace audiobook_json

// Compact JSON text of an object whose keys keep the order they were added
// in; nested values added as raw JSON keep theirs.
class OrderedJsonWriter {
public:
    OrderedJsonWriter &add(const QString &key, const QJsonValue &value);
    // `json` is already compact JSON text (an ordered object or array).
    OrderedJsonWriter &addRaw(const QString &key, const QByteArray &json);
    QByteArray bytes() const;

    // "[a,b,...]" of pieces that are already JSON text.
    static QByteArray array(const QList<QByteArray> &items);
    // A map of texts, keys in the map's own order.
    static QByteArray textMap(const QHash<QString, QString> &map);

private:
    QByteArray _body;
};

}  // namespace moravine

#pragma once
// Strict readers for the plug-in tools' replies: a key that is missing or
// null takes its default; a key present with a value of another JSON type
// fails with json::JsonTypeError.

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace moravine::strict {

inline bool absent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

QString typeName(const QJsonValue &value);
[[noreturn]] void wrongType(const char *key, const QJsonValue &value);

// Text; "" when missing.
QString text(const QJsonObject &json, const char *key);
std::optional<QString> optionalText(const QJsonObject &json, const char *key);
// The text form of any value (numbers in decimal); "" when missing.
QString textForm(const QJsonValue &value);
// Any number cut toward zero; 0 when missing.
qint64 truncated(const QJsonObject &json, const char *key);
// A JSON integer (a fraction is refused); 0 when missing. The parsed value
// does not tell 2 from 2.0: pass the keys whose number was written with a
// fraction or an exponent (fractionalNumberKeys of the reply's text) to
// refuse 2.0 too.
qint64 integer(const QJsonObject &json, const char *key, const QSet<QString> &fractionalKeys = {});
// The keys of the top-level object of `body` whose value is a number
// written with a fraction or an exponent ("2.0", "2e0"); strings and nested
// values are passed over. Malformed text gives what was read before it.
QSet<QString> fractionalNumberKeys(const QByteArray &body);
// The object items of a list (others skipped); empty when missing.
QList<QJsonObject> objectItems(const QJsonObject &json, const char *key);
// The items of a list that must all be objects; empty when missing.
QList<QJsonObject> strictObjectItems(const QJsonObject &json, const char *key);
// The reply body as an object; anything else fails.
QJsonObject replyObject(const QJsonValue &json, const char *what);

}  // namespace moravine::strict

#pragma once
// Compact JSON objects whose keys keep the order they are given in (the QR
// texts and the hand-over bodies are read by other devices that expect this
// order; QJsonObject sorts its keys).

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace moravine {

// One member: its key and its value already written as JSON.
using QrJsonMember = std::pair<QString, QByteArray>;

// The compact JSON text of a string.
QByteArray qrJsonString(const QString &text);
// A string, or null when there is none.
QByteArray qrJsonStringOrNull(const std::optional<QString> &text);
// The compact JSON text of any value (integers without exponent).
QByteArray qrJsonValue(const QJsonValue &value);
// {"k1":v1,"k2":v2,...} in the given order.
QByteArray qrJsonObject(const QList<QrJsonMember> &members);

// The text form of a JSON value (see json::readTextForm): nullopt for
// missing and null.
std::optional<QString> qrTextForm(const QJsonValue &value);

}  // namespace moravine

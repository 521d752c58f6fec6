/*
 * Writes compact JSON piece by piece, so that members stay in the order given. Qt handles the
 * escaping of keys and strings, while member values are inserted as they are and must already be
 * valid JSON.
 */
#include "features/auth/domain/qr_json.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace moravine {

QByteArray qrJsonValue(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below this bound a double holds whole numbers exactly, so the cast loses nothing and
        // 1700000000000 is written with all its digits.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return QByteArray::number(qint64(d));
    }
    // A one-element array, without its brackets.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the text a the array is ["a"], five bytes long, and the middle three are kept.
    return array.mid(1, array.size() - 2);
}

QByteArray qrJsonString(const QString &text) { return qrJsonValue(QJsonValue(text)); }

QByteArray qrJsonStringOrNull(const std::optional<QString> &text) {
    return text ? qrJsonString(*text) : QByteArrayLiteral("null");
}

QByteArray qrJsonObject(const QList<QrJsonMember> &members) {
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : members) {
        if (!first) out += ',';
        first = false;
        out += qrJsonString(key);
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

std::optional<QString> qrTextForm(const QJsonValue &value) { return json::readTextForm(value); }

}  // namespace moravine

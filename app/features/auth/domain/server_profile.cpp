/*
 * Converts a ServerProfile from its stored JSON object and back to JSON text. Reading is strict
 * about the type of "id" and lenient about the other fields, where an unusable value counts as
 * absent. Writing builds the text by hand to keep the key order.
 */
#include "features/auth/domain/server_profile.h"

#include "core/json/json_text.h"

#include <QJsonValue>

namespace moravine {

namespace {

std::optional<QString> textField(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    // The trimmed copy serves the blank test alone: "  " gives none, while " a " comes back with
    // its spaces.
    if (!value.isString() || value.toString().trimmed().isEmpty()) return std::nullopt;
    return value.toString();
}

// compactJson supplies the quotes and escapes, so the caller can append the result as it is.
QString jsonValueText(const std::optional<QString> &value) {
    return value ? QString::fromUtf8(compactJson(*value)) : QStringLiteral("null");
}

}  // namespace

ServerProfile ServerProfile::fromJson(const QJsonObject &json) {
    ServerProfile profile;
    const QJsonValue id = json.value(QLatin1String("id"));
    if (id.isString()) {
        profile.id = id.toString();
    } else if (!id.isNull() && !id.isUndefined()) {
        throw ServerProfileFormatError("A stored server profile has an id that is not text.");
    }
    profile.internalBaseUrl = textField(json, "internalBaseUrl");
    profile.externalBaseUrl = textField(json, "externalBaseUrl");
    profile.token = textField(json, "token");
    profile.username = textField(json, "username");
    profile.offlineCredential = textField(json, "offlineCredential");
    profile.lastOnlineValidatedAt = textField(json, "lastOnlineValidatedAt");
    return profile;
}

QString ServerProfile::toJsonText() const {
    // A list of pairs holds the order; a QJsonObject would sort its keys. The id is never absent
    // here, so an empty one is written as "" and not as null.
    const std::pair<const char *, std::optional<QString>> fields[] = {
        {"id", id},
        {"internalBaseUrl", internalBaseUrl},
        {"externalBaseUrl", externalBaseUrl},
        {"token", token},
        {"username", username},
        {"offlineCredential", offlineCredential},
        {"lastOnlineValidatedAt", lastOnlineValidatedAt},
    };
    QString text = QStringLiteral("{");
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first) text += QLatin1Char(',');
        first = false;
        text += QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":") + jsonValueText(value);
    }
    text += QLatin1Char('}');
    return text;
}

}  // namespace moravine

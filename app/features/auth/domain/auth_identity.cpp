/*
 * Turns the server's JSON description of a user into an identity with its list of libraries. The
 * account itself is read strictly: without an id or a username, reading stops with an ApiError
 * that carries localised text. The library list is read leniently, so an entry that cannot be used
 * is dropped and the others stay.
 */
#include "features/auth/domain/auth_identity.h"

#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "l10n/app_localizations.h"

#include <QJsonObject>

namespace moravine {

namespace {

QString trimmedTextForm(const QJsonObject &object, json::Keys keys) {
    return json::readTextForm(object, keys).value_or(QString()).trimmed();
}

// Accepts JSON text only, unlike trimmedTextForm: the number 7 gives an empty string here, so a
// numeric user id counts as missing while a numeric library id is accepted.
QString trimmedString(const QJsonValue &value) { return value.isString() ? value.toString().trimmed() : QString(); }

}  // namespace

std::optional<AuthLibraryIdentity> AuthLibraryIdentity::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    AuthLibraryIdentity library;
    library.id = trimmedTextForm(object, {"id"});
    library.name = trimmedTextForm(object, {"name"});
    if (library.id.isEmpty() || library.name.isEmpty()) return std::nullopt;
    library.permission = trimmedTextForm(object, {"permission"});
    library.kind = trimmedTextForm(object, {"kind"});
    return library;
}

AuthIdentity AuthIdentity::fromJson(const QJsonValue &value) {
    QJsonValue source = value;
    // A nested "user" map replaces the outer map completely; an "id" or "role" beside it is then
    // not read.
    if (value.isObject() && value.toObject().value(QLatin1String("user")).isObject())
        source = value.toObject().value(QLatin1String("user"));
    if (!source.isObject()) throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.invalidAccount")));
    const QJsonObject object = source.toObject();

    AuthIdentity identity;
    identity.id = trimmedString(json::firstPresent(object, {"id", "user_id"}));
    identity.username = trimmedString(object.value(QLatin1String("username")));
    if (identity.id.isEmpty() || identity.username.isEmpty())
        throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.accountWithoutIdOrName")));
    identity.role = trimmedString(object.value(QLatin1String("role")));
    identity.status = trimmedString(object.value(QLatin1String("status")));
    for (const QJsonValue &item : json::readArray(object, {"libraries"})) {
        if (auto library = AuthLibraryIdentity::fromJson(item)) identity.libraries << *library;
    }
    const QJsonValue transcoding = object.value(QLatin1String("transcoding_available"));
    // A missing flag, or one that is not a boolean such as the text "false", counts as available.
    identity.transcodingAvailable = transcoding.isBool() ? transcoding.toBool() : true;
    return identity;
}

}  // namespace moravine

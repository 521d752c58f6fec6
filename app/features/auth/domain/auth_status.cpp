/*
 * Reads the setup status reply and the user name that such replies may carry. The initialised flag
 * is mandatory and a bad one throws, while the authenticated flag and the name are optional. The
 * name lookup stands apart because sign-in replies use it too.
 */
#include "features/auth/domain/auth_status.h"

#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "l10n/app_localizations.h"

#include <QJsonObject>

namespace moravine {

std::optional<QString> readAuthReplyUsername(const QJsonValue &value) {
    // A value that is not a map converts to an empty object, so the lookups find nothing and the
    // result is nullopt, without an exception.
    const QJsonObject object = value.toObject();
    const QJsonValue direct = object.value(QLatin1String("username"));
    if (direct.isString()) return direct.toString();
    const QJsonValue user = object.value(QLatin1String("user"));
    if (user.isObject()) {
        const QJsonValue nested = user.toObject().value(QLatin1String("username"));
        if (nested.isString()) return nested.toString();
    }
    return std::nullopt;
}

AuthStatus AuthStatus::fromJson(const QJsonValue &value) {
    const QString invalid = AppLocalizations::of().text(QStringLiteral("auth.invalidSetupStatus"));
    if (!value.isObject()) throw ApiError(invalid);
    const QJsonObject object = value.toObject();
    const QJsonValue initialized =
        json::firstPresent(object, {"initialized", "is_initialized", "setup_complete", "configured"});
    // A flag such as 1 or "true" is refused, not converted.
    if (!initialized.isBool()) throw ApiError(invalid);

    AuthStatus status;
    status.initialized = initialized.toBool();
    const QJsonValue authenticated = json::firstPresent(object, {"authenticated", "is_authenticated"});
    status.authenticated = authenticated.isBool() && authenticated.toBool();
    status.username = readAuthReplyUsername(value);
    return status;
}

}  // namespace moravine

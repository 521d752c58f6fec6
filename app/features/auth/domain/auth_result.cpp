/*
 * Builds the outcome of a sign-in from the server's reply. The token is the one required part and
 * is checked first; the user name falls back to what the user typed, and the identity is optional.
 */
#include "features/auth/domain/auth_result.h"

#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "features/auth/domain/auth_status.h"
#include "l10n/app_localizations.h"

#include <QJsonObject>

namespace moravine {

AuthResult AuthResult::fromJson(const QJsonValue &value, const QString &submittedUsername) {
    if (!value.isObject()) throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.invalidSession")));
    const QJsonObject object = value.toObject();

    QJsonValue token = json::firstPresent(object, {"token", "access_token", "session_token"});
    // The "session" map is consulted only when none of the flat keys is present. A flat token of
    // the wrong type, such as a number, is not replaced from there and ends in the exception
    // below.
    if (token.isUndefined()) {
        const QJsonValue session = object.value(QLatin1String("session"));
        if (session.isObject()) token = session.toObject().value(QLatin1String("token"));
    }
    if (!token.isString() || token.toString().trimmed().isEmpty())
        throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.noSessionToken")));

    AuthResult result;
    result.token = token.toString().trimmed();
    const QString replyUsername = readAuthReplyUsername(value).value_or(QString()).trimmed();
    result.username = replyUsername.isEmpty() ? submittedUsername : replyUsername;
    try {
        result.identity = AuthIdentity::fromJson(value);
    } catch (const ApiError &) {
        // A reply without a readable user still signs in.
    }
    return result;
}

}  // namespace moravine

/*
 * Extracts the server's name and address from a pending QR sign-in request, so that the confirming
 * device can present them. The reply must hold both a target and an identity map, but only the
 * target's contents are read.
 */
#include "features/auth/domain/qr_login_confirmation.h"

#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "l10n/app_localizations.h"

#include <QJsonObject>

namespace moravine {

QRLoginConfirmation QRLoginConfirmation::fromJson(const QJsonValue &value) {
    if (!value.isObject()) throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.invalidQrRequest")));
    const QJsonObject object = value.toObject();
    // The capitalised key is tried first; a value under it that is not a map is refused below even
    // if the lower-case key holds one.
    const QJsonValue target = json::firstPresent(object, {"Target", "target"});
    const QJsonValue identity = json::firstPresent(object, {"Identity", "identity"});
    if (!target.isObject() || !identity.isObject()) throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.invalidQrConfirmation")));

    const QJsonObject targetObject = target.toObject();
    QRLoginConfirmation confirmation;
    confirmation.serverName = json::readTextForm(targetObject, {"server_name"}).value_or(QString()).trimmed();
    confirmation.serverUrl = json::readTextForm(targetObject, {"server_url"}).value_or(QString()).trimmed();
    return confirmation;
}

}  // namespace moravine

#pragma once
// A pending QR sign-in request on the server, as the confirming device sees
// it.

#include <QJsonValue>
#include <QString>

namespace moravine {

struct QRLoginConfirmation {
    QString serverName;  // empty when missing
    QString serverUrl;   // empty when missing

    // The reply must be a map with "Target" (or "target") and "Identity" (or
    // "identity") maps; throws ApiError "二维码登录请求无效" for a reply that is
    // not a map and "二维码登录确认信息无效" without those maps.
    static QRLoginConfirmation fromJson(const QJsonValue &value);

    friend bool operator==(const QRLoginConfirmation &, const QRLoginConfirmation &) = default;
};

}  // namespace moravine

/*
 * Reads the text of a sign-in code into a QRLoginPayload and tells whether its server is one the
 * app already knows. The reader tries a request URL first, then JSON, and takes text that is not
 * JSON as a plain http or https address. A JSON object is sorted by its "type", and each kind
 * checks its own required keys. Text that fits no form ends in an AuthFormatError with a catalog
 * text.
 */
#include "features/auth/domain/qr_login_payload.h"

#include "core/config/server_config.h"
#include "core/json/json_reader.h"
#include "features/auth/domain/auth_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace moravine {

namespace {

// The path before this marker belongs to the server's own address; the segment after it is the
// request id.
constexpr QLatin1StringView kRequestMarker{"/api/v1/auth/qr/sessions/"};

// A missing key, a value with no text form and a blank text all come out empty, so callers test
// just isEmpty().
QString qrLoginPayloadTrimmedText(const QJsonObject &object, const char *key) {
    return json::readTextForm(object.value(QLatin1String(key))).value_or(QString()).trimmed();
}

// An "expires_at" that parses and is not after now.
bool expired(const QJsonObject &object, UtcTimestamp now) {
    // A missing or unreadable time gives no value here and so does not count as expired; a time
    // equal to now does.
    const std::optional<UtcTimestamp> at = parseUtcTimestamp(qrLoginPayloadTrimmedText(object, "expires_at"));
    return at && *at <= now;
}

std::optional<QRLoginPayload> requestUrl(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    // The path stays encoded until the id is cut out; decoded earlier, a "%2F" inside the id would
    // end the segment too soon.
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype at = path.indexOf(kRequestMarker);
    if (at < 0) return std::nullopt;
    const QString rest = path.mid(at + kRequestMarker.size());
    const QString segment = rest.section(QLatin1Char('/'), 0, 0);
    if (segment.isEmpty()) return std::nullopt;
    QUrl server = url;
    server.setPath(path.left(at), QUrl::StrictMode);
    server.setQuery(QString());
    server.setFragment(QString());
    QRLoginPayload payload;
    payload.serverUrl = server.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    payload.sessionId = QUrl::fromPercentEncoding(segment.toUtf8());
    return payload;
}

}  // namespace

QRLoginPayload QRLoginPayload::parse(const QString &input, UtcTimestamp now) {
    const QString trimmed = input.trimmed();
    // This must come before the plain address rule, which would accept the same URL whole and lose
    // the id.
    if (auto fromUrl = requestUrl(trimmed)) return *fromUrl;

    const std::optional<QJsonValue> decoded = json::tryParseBody(trimmed.toUtf8());
    if (!decoded) {
        const QUrl url(trimmed, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !url.host().isEmpty()) {
            QRLoginPayload payload;
            payload.serverUrl = url.toString();
            return payload;
        }
        throw AuthFormatError(catalogText("qr.codeInvalid"));
    }
    if (!decoded->isObject()) throw AuthFormatError(catalogText("qr.codeNotLogin"));
    const QJsonObject object = decoded->toObject();
    const QString type = qrLoginPayloadTrimmedText(object, "type");

    QRLoginPayload payload;
    payload.serverUrl = qrLoginPayloadTrimmedText(object, "server_url");
    if (type == QLatin1String("moravine-mobile-login")) {
        const QString token = qrLoginPayloadTrimmedText(object, "token");
        // Missing values are reported before expiry, so an expired code without a token gets the
        // "missing" text.
        if (payload.serverUrl.isEmpty() || token.isEmpty()) throw AuthFormatError(catalogText("qr.mobileMissing"));
        if (expired(object, now)) throw AuthFormatError(catalogText("qr.mobileExpired"));
        payload.token = token;
        const QString username = qrLoginPayloadTrimmedText(object, "username");
        if (!username.isEmpty()) payload.username = username;
        payload.isMobileLogin = true;
        return payload;
    }
    if (type == QLatin1String("moravine-server") || type == QLatin1String("moravine-config")) {
        if (payload.serverUrl.isEmpty()) throw AuthFormatError(catalogText("qr.serverMissing"));
        return payload;
    }
    if (type == QLatin1String("moravine-login") || type == QLatin1String("moravine-auth")) {
        payload.sessionId = qrLoginPayloadTrimmedText(object, "qr_token");
        if (payload.serverUrl.isEmpty() || payload.sessionId.isEmpty())
            throw AuthFormatError(catalogText("qr.loginMissing"));
        if (expired(object, now)) throw AuthFormatError(catalogText("qr.loginExpired"));
        return payload;
    }
    throw AuthFormatError(catalogText("qr.codeNotLogin"));
}

bool qrLoginServerMatches(const QStringList &endpointUrls, const QString &codeServerUrl,
                          const QString &sessionServerBaseUrl) {
    try {
        const QString wanted = normalizeServerUrl(codeServerUrl);
        // The session's own server counts as known even when the endpoint list is empty.
        QSet<QString> known{normalizeServerUrl(sessionServerBaseUrl)};
        for (const QString &url : endpointUrls) known.insert(normalizeServerUrl(url));
        return known.contains(wanted);
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace moravine

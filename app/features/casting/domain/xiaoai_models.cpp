/*
 * Works out the addresses and texts that follow from the bridge settings, and reads the bridge's
 * JSON replies into plain values. The readers come in two sorts: the strict ones throw
 * XiaoAiFormatError for a value of the wrong type, while absent and null count as missing and lead
 * to a default or none. Both the speaker and the playback reader hand "current_track" to
 * xiaoAiTrackFromJson(). Since a throw leaves no partial result, one bad flag rejects the whole
 * record being read.
 */
#include "features/casting/domain/xiaoai_models.h"

#include "core/json/json_reader.h"
#include "l10n/app_localizations.h"

#include <QUrl>

#include <cmath>
#include <limits>

namespace moravine {

namespace {

QString typeError(const char *key, const char *expected) {
    return QStringLiteral("XiaoAi reply: \"%1\" is not a %2").arg(QLatin1String(key), QLatin1String(expected));
}

// A JSON boolean; `fallback` when absent or null; another type fails.
bool strictBool(const QJsonObject &json, const char *key, bool fallback) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return fallback;
    if (!value.isBool()) throw XiaoAiFormatError(typeError(key, "boolean"));
    return value.toBool();
}

std::optional<int> strictInt(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isDouble()) throw XiaoAiFormatError(typeError(key, "number"));
    const double number = std::trunc(value.toDouble());
    // Infinite or too large numbers give none instead of failing, since only a wrong type is an
    // error here. The test must precede the cast, which is undefined outside int's range. A
    // duration of 183.9 has already become 183 at this point.
    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(number);
}

std::optional<QString> strictText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw XiaoAiFormatError(typeError(key, "string"));
    return value.toString();
}

// Null counts as absent, so a reply that sends a key as null still gets the second key tried in
// XiaoAiPlaybackStatus::fromJson().
bool xiaoaiModelsPresent(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    return !value.isUndefined() && !value.isNull();
}

std::optional<QString> xiaoaiModelsTextForm(const QJsonObject &json, const char *key) {
    return json::readTextForm(json.value(QLatin1String(key)));
}

}  // namespace

QString XiaoAiConfig::normalizedBaseUrl() const {
    QString url = baseUrl.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

bool XiaoAiConfig::sendsTokenUnencrypted(const std::optional<QString> &serverBaseUrl) const {
    // Without a token there is nothing to expose, whatever the address is.
    if (token.trimmed().isEmpty()) return false;
    const QString address = useServerProxy ? serverBaseUrl.value_or(QString()).trimmed() : normalizedBaseUrl();
    // A proxy without a known server sends nothing yet.
    if (useServerProxy && address.isEmpty()) return false;
    // Any scheme but https counts as unencrypted, and so does an address that has no scheme at
    // all.
    return QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

QString XiaoAiConfig::effectiveDisplayUrl(const std::optional<QString> &serverBaseUrl) const {
    if (useServerProxy) {
        const QString server = serverBaseUrl.value_or(QString()).trimmed();
        return server.isEmpty() ? AppLocalizations::of().text(QStringLiteral("casting.xiaoAiProxyNoServer")) : server;
    }
    // Only trimmed, not normalised: the user sees the address as typed, including a trailing "/".
    const QString direct = baseUrl.trimmed();
    return direct.isEmpty() ? AppLocalizations::of().text(QStringLiteral("casting.xiaoAiNoAddress")) : direct;
}

QString XiaoAiConfig::deriveDefaultBaseUrl(const std::optional<QString> &serverBaseUrl) {
    const QString fallback = QStringLiteral("http://127.0.0.1:8090");
    if (!serverBaseUrl || serverBaseUrl->trimmed().isEmpty()) return fallback;
    const QUrl url(serverBaseUrl->trimmed());
    // A bare name such as "nas" is parsed by QUrl as a path, which leaves the host empty and leads
    // to the fallback.
    if (!url.isValid() || url.host().isEmpty()) return fallback;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme();
    QString host = url.host();
    // QUrl::host() returns an IPv6 address without its brackets; they are put back so that the
    // port's colon can be told from those of the address.
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    // The server's own port and path are dropped: host "nas" over https on port 5000 with a path
    // gives https, "nas" and port 8090.
    return scheme + QStringLiteral("://") + host + QStringLiteral(":8090");
}

XiaoAiConfig XiaoAiConfig::copyWith(const Changes &changes) const {
    XiaoAiConfig copy = *this;
    if (changes.baseUrl) copy.baseUrl = *changes.baseUrl;
    if (changes.token) copy.token = *changes.token;
    if (changes.useServerProxy) copy.useServerProxy = *changes.useServerProxy;
    if (changes.autoPushEnabled) copy.autoPushEnabled = *changes.autoPushEnabled;
    // Clearing wins over a new id or name in the same Changes. It is also the only way back to
    // none, because an empty optional in Changes means "leave as it is". Giving an id without a
    // name keeps the old name, so pass both when the speaker changes. `enabled` has no entry in
    // Changes and is carried over.
    if (changes.clearSelectedDevice) {
        copy.selectedDeviceId.reset();
        copy.selectedDeviceName.reset();
    } else {
        if (changes.selectedDeviceId) copy.selectedDeviceId = changes.selectedDeviceId;
        if (changes.selectedDeviceName) copy.selectedDeviceName = changes.selectedDeviceName;
    }
    return copy;
}

std::optional<Track> xiaoAiTrackFromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject json = value.toObject();
    const QString id = xiaoaiModelsTextForm(json, "id").value_or(QString());
    // A track without an id counts as no track, so a placeholder object in the reply gives none
    // and not an entry without a name to play it by.
    if (id.isEmpty()) return std::nullopt;
    Track track(id, xiaoaiModelsTextForm(json, "title").value_or(AppLocalizations::of().text(QStringLiteral("casting.unknownSong"))));
    track.artist = xiaoaiModelsTextForm(json, "artist");
    track.album = xiaoaiModelsTextForm(json, "album");
    // The one strict field of a track: a duration sent as text throws, and the error passes
    // through the speaker or status reader that called.
    track.durationSeconds = strictInt(json, "duration_seconds");
    track.artworkUrl = xiaoaiModelsTextForm(json, "artwork_url");
    return track;
}

XiaoAiDevice XiaoAiDevice::fromJson(const QJsonObject &json) {
    XiaoAiDevice device;
    // A missing id becomes empty text and the record is still returned.
    device.deviceId = xiaoaiModelsTextForm(json, "device_id").value_or(QString());
    device.name = xiaoaiModelsTextForm(json, "name").value_or(AppLocalizations::of().text(QStringLiteral("casting.xiaoAiSpeaker")));
    device.hardware = xiaoaiModelsTextForm(json, "hardware");
    device.miotDid = xiaoaiModelsTextForm(json, "miot_did");
    device.enabled = strictBool(json, "enabled", true);
    device.isSelected = strictBool(json, "is_selected", false);
    device.isUserDevice = strictBool(json, "is_user_device", false);
    device.moravineUsername = xiaoaiModelsTextForm(json, "moravine_username");
    device.hasCustomAccount = strictBool(json, "has_custom_account", false);
    device.isPlaying = strictBool(json, "is_playing", false);
    device.currentTrack = xiaoAiTrackFromJson(json.value(QLatin1String("current_track")));
    device.playMode = xiaoaiModelsTextForm(json, "play_mode");
    return device;
}

XiaoAiPlaybackStatus XiaoAiPlaybackStatus::fromJson(const QJsonObject &json) {
    XiaoAiPlaybackStatus status;
    // The key is chosen by presence, not by value: "is_active" false together with "active" true
    // gives false.
    status.isActive = xiaoaiModelsPresent(json, "is_active") ? strictBool(json, "is_active", false) : strictBool(json, "active", false);
    const QJsonValue deviceName = json.value(QLatin1String("device_name"));
    const QJsonValue selected = json.value(QLatin1String("selected_device"));
    // A "device_name" that is not text is passed over for "selected_device", which may be an
    // object with a name or the name itself. Inside that object the strict reader applies, so a
    // name of another type throws.
    if (deviceName.isString())
        status.deviceName = deviceName.toString();
    else if (selected.isObject())
        status.deviceName = strictText(selected.toObject(), "name");
    else if (selected.isString())
        status.deviceName = selected.toString();
    status.queueName = xiaoaiModelsPresent(json, "queue_name") ? strictText(json, "queue_name") : strictText(json, "queue_source");
    status.currentTrack = xiaoAiTrackFromJson(json.value(QLatin1String("current_track")));
    // With "current_index" null and "queue_index" 3 the result is 3; with "current_index" 0 it
    // stays 0. A number too large for int counts as present, reads as none and ends as 0 without a
    // look at the second key.
    status.currentIndex =
        (xiaoaiModelsPresent(json, "current_index") ? strictInt(json, "current_index") : strictInt(json, "queue_index")).value_or(0);
    status.queueCount =
        (xiaoaiModelsPresent(json, "queue_count") ? strictInt(json, "queue_count") : strictInt(json, "queue_size")).value_or(0);
    return status;
}

}  // namespace moravine

/*
 * Turns each listing, status read and playback command into one HTTP request to the server and
 * reads the JSON answer leniently. The two reads hide most failures behind an empty list or an
 * offline status; the commands meet in post(), which turns an HttpFailure into an AirPlayException
 * carrying text for the user. Command bodies are ordered key/value lists written by encodeBody,
 * because a QJsonObject would sort its keys. The coroutines take the HttpClient as a shared_ptr by
 * value, so a request under way does not need the AirPlayClient to stay alive.
 */
#include "features/casting/data/airplay_client.h"

#include "core/json/json_reader.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/network/http_transport.h"
#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace moravine {

namespace {

const QString kDevicesPath = QStringLiteral("/api/v1/airplay/devices");
const QString kStatusPath = QStringLiteral("/api/v1/airplay/status");
const QString kPlayPath = QStringLiteral("/api/v1/airplay/play");
const QString kControlPath = QStringLiteral("/api/v1/airplay/control");
const QString kVolumePath = QStringLiteral("/api/v1/airplay/volume");

// A number (fraction cut off) or decimal text; 0 for anything else.
int asInt(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        // Checked before the cast, since converting a double outside the range of int is
        // undefined. 3.9 gives 3, -3.9 gives -3 and 1e12 gives 0.
        if (!std::isfinite(number) || number < double(std::numeric_limits<int>::min()) ||
            number > double(std::numeric_limits<int>::max()))
            return 0;
        return int(number);
    }
    // Only whole decimal text counts: " 42 " gives 42, while "4.5" and "" give 0.
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

std::optional<QString> airplayClientTextForm(const QJsonObject &json, const char *key) {
    // An absent key reaches readTextForm as an undefined value, not as an empty string.
    return json::readTextForm(json.value(QLatin1String(key)));
}

// Returns a value as JSON text with its quotes and escapes. The text abc is first written as
// ["abc"]; mid(1) drops the opening bracket and chopped(1) the closing one, which leaves "abc".
QString airplayClientCompactJson(const QJsonValue &value) {
    // A lone value is written through a one-item list, then unwrapped.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// Evaluated when a command is called, so the fallback text is already chosen when the answer
// arrives.
QString fallback(const QString &key) { return AppLocalizations::of().text(key); }

int clampVolume(int volume) { return std::clamp(volume, 0, 100); }

QCoro::Task<QList<AirPlayDevice>> listDevices(std::shared_ptr<HttpClient> http, bool refresh) {
    HttpQueryItems query;
    // Without a rescan the parameter is left out, not sent as 0.
    if (refresh) query.append({QStringLiteral("refresh"), QStringLiteral("1")});
    HttpRequest request = HttpRequest::get(kDevicesPath, query);
    request.withResponseType(HttpResponseType::rawJson);
    HttpResponseData response;
    try {
        auto send = http->send(std::move(request));
        response = co_await std::move(send);
    } catch (const HttpFailure &) {
        co_return QList<AirPlayDevice>{};
    }
    const QJsonValue body = decodeJsonBody(response.body);
    // Two shapes are accepted: an object with a "devices" array, or a bare array. Any other body
    // leaves the list empty.
    QJsonArray items;
    if (body.isObject() && body.toObject().value(QLatin1String("devices")).isArray())
        items = body.toObject().value(QLatin1String("devices")).toArray();
    else if (body.isArray())
        items = body.toArray();
    QList<AirPlayDevice> devices;
    for (const QJsonValue &item : std::as_const(items)) {
        if (!item.isObject()) continue;
        AirPlayDevice device = AirPlayDevice::fromJson(item.toObject());
        // An entry without an id is dropped, because status reads and commands name their receiver
        // by that id.
        if (!device.id.isEmpty()) devices.append(std::move(device));
    }
    co_return devices;
}

QCoro::Task<AirPlayPlaybackStatus> airplayClientReadStatus(std::shared_ptr<HttpClient> http, QString deviceId) {
    HttpQueryItems query;
    if (!deviceId.isEmpty()) query.append({QStringLiteral("device_id"), deviceId});
    HttpRequest request = HttpRequest::get(kStatusPath, query);
    request.withResponseType(HttpResponseType::rawJson);
    HttpResponseData response;
    try {
        auto send = http->send(std::move(request));
        response = co_await std::move(send);
    } catch (const HttpFailure &failure) {
        // The response is tested first, as it is missing when no answer came. The bare throw
        // passes on the original HttpFailure; a timeout or a 503 ends as offline instead.
        if (failure.response() && failure.response()->statusCode == 401) throw;
        co_return AirPlayPlaybackStatus::offline();
    }
    const QJsonValue body = decodeJsonBody(response.body);
    // The server did answer here, so a body that is no object counts as stopped and not as
    // offline.
    if (!body.isObject()) co_return AirPlayPlaybackStatus::stopped();
    co_return AirPlayPlaybackStatus::fromJson(body.toObject());
}

}  // namespace

AirPlayPlaybackStatus AirPlayPlaybackStatus::fromJson(const QJsonObject &json) {
    AirPlayPlaybackStatus status;
    // Only the state has a default text; the other texts stay unset when the proxy gives none, and
    // absent numbers become 0 through asInt.
    status.state = airplayClientTextForm(json, "state").value_or(QStringLiteral("stopped"));
    status.deviceId = airplayClientTextForm(json, "device_id");
    status.deviceName = airplayClientTextForm(json, "device_name");
    status.trackId = airplayClientTextForm(json, "track_id");
    status.title = airplayClientTextForm(json, "title");
    status.artist = airplayClientTextForm(json, "artist");
    status.album = airplayClientTextForm(json, "album");
    status.durationMs = asInt(json.value(QLatin1String("duration_ms")));
    status.positionMs = asInt(json.value(QLatin1String("position_ms")));
    status.volume = asInt(json.value(QLatin1String("volume")));
    status.error = airplayClientTextForm(json, "error");
    return status;
}

// The member initialisers already describe a stopped player.
AirPlayPlaybackStatus AirPlayPlaybackStatus::stopped() { return {}; }

// This state matches none of isPlaying, isPaused and isStopped, so a caller that cares must
// compare the text itself.
AirPlayPlaybackStatus AirPlayPlaybackStatus::offline() {
    AirPlayPlaybackStatus status;
    status.state = QStringLiteral("offline");
    return status;
}

// The base class is initialised before the members, so the full text is composed before message is
// moved away. Message Busy with status 409 gives "AirPlayException: Busy (status: 409)"; without a
// status the text says null.
AirPlayException::AirPlayException(QString message, std::optional<int> status)
    : std::runtime_error(QStringLiteral("AirPlayException: %1 (status: %2)")
                             .arg(message, status ? QString::number(*status) : QStringLiteral("null"))
                             .toStdString()),
      _message(std::move(message)),
      _status(status) {}

// toStdString() stored the text as UTF-8, so it is read back as UTF-8.
QString AirPlayException::toString() const { return QString::fromUtf8(what()); }

AirPlayClient::AirPlayClient(std::shared_ptr<HttpClient> http) : _http(std::move(http)) {}

QCoro::Task<QList<AirPlayDevice>> AirPlayClient::getDevices(bool refresh) const { return listDevices(_http, refresh); }

QCoro::Task<AirPlayPlaybackStatus> AirPlayClient::getStatus(QString deviceId) const {
    return airplayClientReadStatus(_http, std::move(deviceId));
}

// Not a coroutine: the body is encoded here, before the task is returned, and post() keeps its own
// copies. Unknown artist, album or duration is left out of the body, not sent as null.
QCoro::Task<void> AirPlayClient::playTrack(QString deviceId, Track track, int volume) const {
    Body body{{QStringLiteral("device_id"), deviceId},
              {QStringLiteral("track_id"), track.id},
              {QStringLiteral("title"), track.title}};
    if (track.artist) body.append({QStringLiteral("artist"), *track.artist});
    if (track.album) body.append({QStringLiteral("album"), *track.album});
    // Widened before multiplying, since 3,000,000 s would give 3,000,000,000 ms, beyond the range
    // of int. 215 s gives 215000.
    if (track.durationSeconds) body.append({QStringLiteral("duration_ms"), qint64(*track.durationSeconds) * 1000});
    body.append({QStringLiteral("start_position_ms"), 0});
    body.append({QStringLiteral("volume"), clampVolume(volume)});
    return post(_http, kPlayPath, encodeBody(body), fallback(QStringLiteral("casting.airPlayPlayFailed")));
}

// Stop, pause, resume and seek share one endpoint, and the "action" text tells them apart.
QCoro::Task<void> AirPlayClient::stop(QString deviceId) const {
    const Body body{{QStringLiteral("device_id"), deviceId}, {QStringLiteral("action"), QStringLiteral("stop")}};
    return post(_http, kControlPath, encodeBody(body), fallback(QStringLiteral("casting.airPlayStopFailed")));
}

QCoro::Task<void> AirPlayClient::pause(QString deviceId) const {
    const Body body{{QStringLiteral("device_id"), deviceId}, {QStringLiteral("action"), QStringLiteral("pause")}};
    return post(_http, kControlPath, encodeBody(body), fallback(QStringLiteral("casting.airPlayPauseFailed")));
}

QCoro::Task<void> AirPlayClient::resume(QString deviceId) const {
    const Body body{{QStringLiteral("device_id"), deviceId}, {QStringLiteral("action"), QStringLiteral("resume")}};
    return post(_http, kControlPath, encodeBody(body), fallback(QStringLiteral("casting.airPlayResumeFailed")));
}

QCoro::Task<void> AirPlayClient::seek(QString deviceId, qint64 positionMs) const {
    // A negative position is sent as 0; there is no upper limit here, as the track length is not
    // known.
    const Body body{{QStringLiteral("device_id"), deviceId},
                    {QStringLiteral("action"), QStringLiteral("seek")},
                    {QStringLiteral("position_ms"), std::max<qint64>(positionMs, 0)}};
    return post(_http, kControlPath, encodeBody(body), fallback(QStringLiteral("casting.airPlaySeekFailed")));
}

// Volume has its own endpoint and needs no action. 130 is sent as 100 and -5 as 0.
QCoro::Task<void> AirPlayClient::setVolume(QString deviceId, int volume) const {
    const Body body{{QStringLiteral("device_id"), deviceId}, {QStringLiteral("volume"), clampVolume(volume)}};
    return post(_http, kVolumePath, encodeBody(body), fallback(QStringLiteral("casting.airPlayVolumeFailed")));
}

// The pairs are written as they come, and a repeated key would appear twice. device_id "a" and
// volume 60 give {"device_id":"a","volume":60}.
QByteArray AirPlayClient::encodeBody(const Body &body) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += airplayClientCompactJson(body[i].first) + QLatin1Char(':') + airplayClientCompactJson(body[i].second);
    }
    out += QLatin1Char('}');
    return out.toUtf8();
}

std::optional<QString> AirPlayClient::extractError(const QJsonValue &body) {
    if (!body.isObject()) return std::nullopt;
    const QJsonObject object = body.toObject();
    QJsonValue value = object.value(QLatin1String("error"));
    // Only a missing or null "error" leads on to "message"; a blank "error" gives no text at all.
    if (value.isUndefined() || value.isNull()) value = object.value(QLatin1String("message"));
    const std::optional<QString> text = json::readTextForm(value);
    // Trimming serves the blank test only; the text is returned with its spaces.
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}

// The parameters are taken by value because the coroutine goes on after its caller has returned.
// The fallback is used when the server answered with an error but gave no usable text.
QCoro::Task<void> AirPlayClient::post(std::shared_ptr<HttpClient> http, QString path, QByteArray body,
                                      QString fallbackMessage) {
    HttpRequest request = HttpRequest::post(path);
    request.withBody(body, "application/json");
    request.withResponseType(HttpResponseType::rawJson);
    // Anything below 400 is the proxy's acceptance.
    request.withStatusRule([](int status) { return status < 400; });
    try {
        auto send = http->send(std::move(request));
        // The body of an accepted command is not looked at; finishing without an exception is the
        // success.
        co_await std::move(send);
    } catch (const HttpFailure &failure) {
        if (failure.response()) {
            // A 409 with {"error":"busy"} becomes message busy with status 409.
            const int status = failure.response()->statusCode;
            throw AirPlayException(extractError(decodeJsonBody(failure.response()->body)).value_or(fallbackMessage), status);
        }
        // No answer: why the server was not reached, in the user's words.
        throw AirPlayException(FailureText::of(std::make_exception_ptr(failure)), std::nullopt);
    }
}

const Provider<AirPlayClient> airPlayClientProvider(QStringLiteral("airPlayClientProvider"),
                                                    madeWithHttpClient<AirPlayClient>());

}  // namespace moravine

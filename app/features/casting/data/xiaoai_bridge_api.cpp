/*
 * Sends player commands and queries to a XiaoAi bridge, either straight to its configured address
 * or through the server's proxy paths; the config's useServerProxy decides both the path and the
 * client. The public methods assemble a body and hand over to free coroutines that share the
 * Transport, so a running request keeps its config and clients even after the API object is gone.
 * Commands and the status query throw XiaoAiBridgeException for a missing configuration or a
 * failed request, whereas devices, volume and health turn such trouble into an empty list, none or
 * false. A one-entry cache at the end reuses the API object while the config stays equal.
 */
#include "features/casting/data/xiaoai_bridge_api.h"

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/network/http_transport.h"
#include "core/providers/provider_container.h"
#include "features/player/application/remote_output_mirror.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace moravine {

// Held through a shared_ptr that the coroutines below take by value; a plain reference could
// dangle once a request is suspended and its API object is destroyed.
struct XiaoAiBridgeApi::Transport {
    XiaoAiConfig config;
    std::shared_ptr<HttpClient> shared;
    std::shared_ptr<HttpClient> direct;
};

namespace {

using Transport = XiaoAiBridgeApi::Transport;

// The two paths of one endpoint: `direct` is appended to the bridge's base URL, `proxy` is used
// alone and left to the shared client to complete.
struct Route {
    QString direct;
    QString proxy;
};
const Route kStatus{QStringLiteral("/api/player/status"), QStringLiteral("/api/v1/xiaoai/status")};
const Route kDevices{QStringLiteral("/api/devices"), QStringLiteral("/api/v1/xiaoai/devices")};
// Used for reading only; setVolume posts to kControl with the action "volume".
const Route kVolume{QStringLiteral("/api/player/volume"), QStringLiteral("/api/v1/xiaoai/volume")};
const Route kControl{QStringLiteral("/api/player/control"), QStringLiteral("/api/v1/xiaoai/control")};
const Route kPlay{QStringLiteral("/api/player/play"), QStringLiteral("/api/v1/xiaoai/play")};
const Route kQueue{QStringLiteral("/api/player/queue"), QStringLiteral("/api/v1/xiaoai/queue")};
const Route kHealth{QStringLiteral("/healthz"), QStringLiteral("/api/v1/xiaoai/health")};

// Fallback words for a failed request, used when the answer has no error entry of its own: `reply`
// for an answer with status 400 or above, `transport` for the rest. An empty `reply` switches its
// case off, and those answers get `transport` too.
struct FailureTexts {
    QString reply;
    QString transport;
};

// Path and client must follow the same switch: a request made here for the proxy has no host and
// belongs to the client that clientFor picks for the same Transport.
HttpRequest makeRequest(const Transport &t, const QByteArray &method, const Route &route, const HttpQueryItems &query = {}) {
    const QString path = t.config.useServerProxy ? route.proxy : t.config.normalizedBaseUrl() + route.direct;
    HttpRequest request = HttpRequest::make(method, path, query);
    request.withHeader("Content-Type", "application/json");
    const QString token = t.config.token.trimmed();
    // A token of blanks counts as none and adds no header. The bridge's own header goes out on
    // both routes, while Authorization is set only on the direct one; on the proxy route that
    // header is not touched here, as the request goes to the server and not to the bridge.
    if (!token.isEmpty()) {
        request.withHeader("x-bridge-token", token.toUtf8());
        if (!t.config.useServerProxy) request.withHeader("Authorization", "Bearer " + token.toUtf8());
    }
    request.withResponseType(HttpResponseType::rawJson);
    return request;
}

// The reference is good only as long as the Transport lives, so callers keep their shared_ptr
// through the await.
const HttpClient &clientFor(const Transport &t) { return t.config.useServerProxy ? *t.shared : *t.direct; }

// None when the body is no JSON object or its error is missing or null, so that callers can fall
// back with value_or.
std::optional<QString> errorEntry(const QByteArray &body) {
    const QJsonValue json = decodeJsonBody(body);
    if (!json.isObject()) return std::nullopt;
    const QJsonValue error = json.toObject().value(QLatin1String("error"));
    if (error.isUndefined() || error.isNull()) return std::nullopt;
    return json::readTextForm(error);
}

// Picks the message from the most specific source there is. A 503 answer with {"error": "busy"}
// gives "busy" and status 503; without that entry it gives texts.reply, or texts.transport when
// the reply text is empty. With no answer at all the status stays none and the message says why
// nothing was reached.
[[noreturn]] void rethrowAsBridgeFailure(const HttpFailure &failure, const FailureTexts &texts, bool proxied) {
    if (failure.response() && failure.response()->statusCode >= 400 && !texts.reply.isEmpty()) {
        const int status = failure.response()->statusCode;
        throw XiaoAiBridgeException(errorEntry(failure.response()->body).value_or(texts.reply), status);
    }
    std::optional<int> status;
    std::optional<QString> message;
    if (failure.response()) {
        status = failure.response()->statusCode;
        message = errorEntry(failure.response()->body);
    }
    // No answer: why the bridge (or the server in front of it) was not
    // reached, in the user's words.
    if (!message && !failure.response())
        message =
            proxied ? FailureText::of(std::make_exception_ptr(failure)) : catalogText("casting.xiaoAiUnreachable");
    throw XiaoAiBridgeException(message.value_or(texts.transport), status);
}

// Only HttpFailure is translated; other exceptions pass as they are. The co_await has to stay
// inside the try, since the failure surfaces there and not at the call to send().
QCoro::Task<HttpResponseData> send(std::shared_ptr<Transport> t, HttpRequest request, FailureTexts texts) {
    try {
        auto reply = clientFor(*t).send(std::move(request));
        co_return co_await std::move(reply);
    } catch (const HttpFailure &failure) {
        rethrowAsBridgeFailure(failure, texts, t->config.useServerProxy);
    }
}

// An empty id is treated like a missing one: the body then has no device_id key at all.
QJsonObject withDevice(QJsonObject body, const std::optional<QString> &deviceId) {
    if (deviceId && !deviceId->isEmpty()) body.insert(QStringLiteral("device_id"), *deviceId);
    return body;
}

QJsonObject trackObject(const Track &track, bool withDuration) {
    QJsonObject object{{QStringLiteral("id"), track.id}, {QStringLiteral("title"), track.title}};
    if (track.artist && !track.artist->isEmpty()) object.insert(QStringLiteral("artist"), *track.artist);
    if (track.album && !track.album->isEmpty()) object.insert(QStringLiteral("album"), *track.album);
    // Widened to 64 bits before the multiplication, so the product is not computed in int; 245
    // seconds become 245000.
    if (withDuration && track.durationSeconds)
        object.insert(QStringLiteral("duration_ms"), qint64(*track.durationSeconds) * 1000);
    return object;
}

// The shared way out for all commands. The configuration is checked inside the coroutine, so the
// caller meets that failure on awaiting the task, as with a failed request, and nothing is sent.
// The answer's body is not looked at: no exception means success.
QCoro::Task<void> postCommand(std::shared_ptr<Transport> t, Route route, QJsonObject body, FailureTexts texts) {
    if (!t->config.isConfigured()) throw XiaoAiBridgeException(catalogText("casting.xiaoAiNotConfigured"));
    HttpRequest request = makeRequest(*t, "POST", route);
    request.withBody(QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
    auto reply = send(t, std::move(request), texts);
    co_await std::move(reply);
}

// What an answer said, as text: a JSON text as its words, any other JSON
// value written out, a body that is no JSON as it came.
QString bodyText(const QJsonValue &value, const QByteArray &raw) {
    if (value.isString()) return value.toString();
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined()) return QString::fromUtf8(raw);
    // A bare number, flag or null, read inside a list: written out the same way.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the list's brackets: true is written as "[true]", six bytes, and the four from
    // index 1 are kept.
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

QCoro::Task<XiaoAiPlaybackStatus> readStatus(std::shared_ptr<Transport> t) {
    if (!t->config.isConfigured()) throw XiaoAiBridgeException(catalogText("casting.xiaoAiNotConfigured"));
    // The empty first text means a status answer of 400 or above is reported with its error entry
    // or, lacking one, with the general status text.
    auto reply = send(t, makeRequest(*t, "GET", kStatus), {QString(), catalogText("casting.xiaoAiStatusFailed")});
    const HttpResponseData response = co_await std::move(reply);
    const QJsonValue body = decodeJsonBody(response.body);
    // A successful answer that is no object is still a failure here, unlike in readVolume, and the
    // message quotes what came so that the user can see it.
    if (!body.isObject())
        throw XiaoAiBridgeException(
            catalogText("casting.xiaoAiBadReply", {{QStringLiteral("body"), bodyText(body, response.body)}}));
    co_return XiaoAiPlaybackStatus::fromJson(body.toObject());
}

// Never reports a failure: without a configuration, on a failed request or on an unexpected body
// the list is simply empty, so the caller cannot tell these from a bridge without devices. It uses
// the client directly because send() would only word an exception that is dropped here anyway.
QCoro::Task<QList<XiaoAiDevice>> readDevices(std::shared_ptr<Transport> t) {
    if (!t->config.isConfigured()) co_return QList<XiaoAiDevice>{};
    try {
        auto reply = clientFor(*t).send(makeRequest(*t, "GET", kDevices));
        const HttpResponseData response = co_await std::move(reply);
        const QJsonValue body = decodeJsonBody(response.body);
        QJsonArray items;
        QString userDeviceId;
        // Two shapes are accepted: a bare list of devices, or an object with the list under
        // "devices" and, optionally, the user's own device id. A missing or mistyped "devices"
        // reads as an empty array.
        if (body.isArray()) {
            items = body.toArray();
        } else if (body.isObject()) {
            const QJsonObject object = body.toObject();
            items = object.value(QLatin1String("devices")).toArray();
            userDeviceId = json::readTextForm(object.value(QLatin1String("user_device_id"))).value_or(QString());
        }
        QList<XiaoAiDevice> devices;
        for (const QJsonValue &item : std::as_const(items)) {
            if (!item.isObject()) continue;
            XiaoAiDevice device = XiaoAiDevice::fromJson(item.toObject());
            // Only ever sets the flag; a device that fromJson already marked stays marked even
            // when the ids differ. The empty check keeps a device without an id from matching a
            // missing user id.
            if (!userDeviceId.isEmpty() && device.deviceId == userDeviceId) device.isUserDevice = true;
            devices.append(std::move(device));
        }
        co_return devices;
    } catch (...) {
        co_return QList<XiaoAiDevice>{};
    }
}

// None stands for every kind of trouble: no configuration, a failed request, or an answer without
// a finite number under "volume".
QCoro::Task<std::optional<int>> readVolume(std::shared_ptr<Transport> t, std::optional<QString> deviceId) {
    if (!t->config.isConfigured()) co_return std::nullopt;
    HttpQueryItems query;
    if (deviceId && !deviceId->isEmpty()) query.append({QStringLiteral("device_id"), *deviceId});
    HttpRequest request = makeRequest(*t, "GET", kVolume, query);
    request.withTimeouts(std::nullopt, std::chrono::milliseconds(4000), std::chrono::milliseconds(4000));
    try {
        auto reply = clientFor(*t).send(std::move(request));
        const HttpResponseData response = co_await std::move(reply);
        const QJsonValue body = decodeJsonBody(response.body);
        if (!body.isObject()) co_return std::nullopt;
        const QJsonValue volume = body.toObject().value(QLatin1String("volume"));
        if (!volume.isDouble() || !std::isfinite(volume.toDouble())) co_return std::nullopt;
        // The clamp is there for the cast, as ±1e9 fits an int; it does not hold the value to 0 to
        // 100. A volume of 37.8 gives 37.
        co_return int(std::trunc(std::clamp(volume.toDouble(), -1e9, 1e9)));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> health(std::shared_ptr<Transport> t) {
    if (!t->config.isConfigured()) co_return false;
    HttpRequest request = makeRequest(*t, "GET", kHealth);
    request.withTimeouts(std::nullopt, std::chrono::milliseconds(4000), std::chrono::milliseconds(4000));
    try {
        auto reply = clientFor(*t).send(std::move(request));
        const HttpResponseData response = co_await std::move(reply);
        // Any 2xx counts as healthy; the body is not read.
        co_return response.statusCode >= 200 && response.statusCode <= 299;
    } catch (...) {
        co_return false;
    }
}

// A client of its own for the direct route, built from its own options and so independent of the
// shared server client.
std::shared_ptr<HttpClient> makeDirectClient() {
    HttpClientOptions options;
    options.connectTimeout = std::chrono::milliseconds(4000);
    options.receiveTimeout = std::chrono::milliseconds(6000);
    return std::make_shared<HttpClient>(options);
}

}  // namespace

// The base class is built before the members, so the what() text is put together while `message`
// is still whole; only afterwards is it moved into _message.
XiaoAiBridgeException::XiaoAiBridgeException(QString message, std::optional<int> status)
    : std::runtime_error(QStringLiteral("XiaoAiBridgeException: %1 (status: %2)")
                             .arg(message, status ? QString::number(*status) : QStringLiteral("null"))
                             .toStdString()),
      _message(std::move(message)),
      _status(status) {}

// A client passed as null is replaced by a new one, so both pointers are set and clientFor can
// dereference either.
XiaoAiBridgeApi::XiaoAiBridgeApi(XiaoAiConfig config, std::shared_ptr<HttpClient> shared,
                                 std::shared_ptr<HttpClient> direct)
    : _transport(std::make_shared<Transport>(Transport{std::move(config),
                                                       shared ? std::move(shared) : makeDirectClient(),
                                                       direct ? std::move(direct) : makeDirectClient()})) {}

XiaoAiBridgeApi::~XiaoAiBridgeApi() = default;

const XiaoAiConfig &XiaoAiBridgeApi::config() const { return _transport->config; }

QCoro::Task<XiaoAiPlaybackStatus> XiaoAiBridgeApi::getStatus() const { return readStatus(_transport); }

QCoro::Task<void> XiaoAiBridgeApi::control(XiaoAiControlAction action, std::optional<QString> deviceId) const {
    return postCommand(_transport, kControl,
                       withDevice({{QStringLiteral("action"), xiaoAiControlActionWord(action)}}, deviceId),
                       {catalogText("casting.xiaoAiControlRefused"), catalogText("casting.xiaoAiControlFailed")});
}

// The volume is held to 0 to 100 before sending: 130 goes out as 100, -5 as 0.
QCoro::Task<void> XiaoAiBridgeApi::setVolume(std::optional<QString> deviceId, int volume) const {
    return postCommand(_transport, kControl,
                       withDevice({{QStringLiteral("action"), QStringLiteral("volume")},
                                   {QStringLiteral("volume"), std::clamp(volume, 0, 100)}},
                                  deviceId),
                       {catalogText("casting.xiaoAiVolumeRefused"), catalogText("casting.xiaoAiVolumeFailed")});
}

// A track wins over a keyword; the keyword is sent only when there is no track and it is not
// empty. The track goes out without its duration, unlike in playQueue.
QCoro::Task<void> XiaoAiBridgeApi::playTrack(std::optional<QString> deviceId, std::optional<Track> track,
                                             std::optional<QString> keyword) const {
    // Decided before the configuration is looked at, so such a track is refused with the same
    // words whether or not a bridge is set up. As in the other refusals, the exception waits in
    // the returned task.
    if (track && staysOnDevice(*track))
        return []() -> QCoro::Task<void> {
            throw XiaoAiBridgeException(catalogText("casting.deviceOnlyTrack"));
            co_return;
        }();
    QJsonObject body = withDevice({}, deviceId);
    if (track) {
        body.insert(QStringLiteral("track"), trackObject(*track, false));
    } else if (keyword && !keyword->isEmpty()) {
        body.insert(QStringLiteral("keyword"), *keyword);
    } else {
        // The Transport comes in as a parameter because parameters are copied into the coroutine's
        // frame, while captures would live in the temporary lambda. The configuration is checked
        // first, so an unset bridge is named before the missing track or keyword.
        return [](std::shared_ptr<Transport> t) -> QCoro::Task<void> {
            if (!t->config.isConfigured()) throw XiaoAiBridgeException(catalogText("casting.xiaoAiNotConfigured"));
            throw XiaoAiBridgeException(catalogText("casting.xiaoAiTrackOrKeyword"));
            co_return;
        }(_transport);
    }
    return postCommand(_transport, kPlay, body,
                       {catalogText("casting.xiaoAiPlayRefused"), catalogText("casting.xiaoAiPlayFailed")});
}

QCoro::Task<void> XiaoAiBridgeApi::playQueue(std::optional<QString> deviceId, std::optional<QString> queueName,
                                             int startIndex, QStringList trackIds, QList<Track> tracks) const {
    // Tracks that stay on the device are left out; the start moves with
    // what is left (to the next one sent when the start track itself is out).
    const auto keep = [](QStringList &ids, QList<Track> &list, int &start) {
        int removedBefore = 0;
        QStringList keptIds;
        for (int i = 0; i < ids.size(); ++i) {
            if (staysOnDevice(ids.at(i))) {
                if (i < start) ++removedBefore;
            } else {
                keptIds.append(ids.at(i));
            }
        }
        QList<Track> keptTracks;
        for (int i = 0; i < list.size(); ++i) {
            if (staysOnDevice(list.at(i))) {
                if (i < start) ++removedBefore;
            } else {
                keptTracks.append(list.at(i));
            }
        }
        const bool dropped = keptIds.size() != ids.size() || keptTracks.size() != list.size();
        // With nothing left out, the lists and the start index go on exactly as given.
        if (!dropped) return false;
        ids = keptIds;
        list = keptTracks;
        // With ids a, b, c, d and start 2, leaving out a gives b, c, d and start 1, still c.
        // Leaving out c instead keeps start 2, which is now d.
        start = std::max(0, start - removedBefore);
        const int total = int(!ids.isEmpty() ? ids.size() : list.size());
        // Needed when the start track and all after it are out: with a, b, c, d, start 3 and d
        // left out, three ids remain and the start becomes 2.
        if (total > 0) start = std::min(start, total - 1);
        return true;
    };
    const bool hadTracks = !trackIds.isEmpty() || !tracks.isEmpty();
    const bool dropped = keep(trackIds, tracks, startIndex);
    // Tells a queue emptied by the filter from one that came in empty: the first is refused with
    // the device-only text, the second falls through to the "queue needed" refusal below.
    if (hadTracks && dropped && trackIds.isEmpty() && tracks.isEmpty())
        return []() -> QCoro::Task<void> {
            throw XiaoAiBridgeException(catalogText("casting.deviceOnlyTrack"));
            co_return;
        }();
    QJsonObject body = withDevice({}, deviceId);
    body.insert(QStringLiteral("start_index"), startIndex);
    if (queueName) body.insert(QStringLiteral("queue_name"), *queueName);
    // Only one form is sent: ids when there are any, whole track objects otherwise.
    if (!trackIds.isEmpty()) {
        body.insert(QStringLiteral("track_ids"), QJsonArray::fromStringList(trackIds));
    } else if (!tracks.isEmpty()) {
        QJsonArray list;
        for (const Track &track : std::as_const(tracks)) list.append(trackObject(track, true));
        body.insert(QStringLiteral("tracks"), list);
    } else {
        return [](std::shared_ptr<Transport> t) -> QCoro::Task<void> {
            if (!t->config.isConfigured()) throw XiaoAiBridgeException(catalogText("casting.xiaoAiNotConfigured"));
            throw XiaoAiBridgeException(catalogText("casting.xiaoAiQueueNeeded"));
            co_return;
        }(_transport);
    }
    return postCommand(_transport, kQueue, body,
                       {catalogText("casting.xiaoAiQueueRefused"), catalogText("casting.xiaoAiQueueFailed")});
}

QCoro::Task<QList<XiaoAiDevice>> XiaoAiBridgeApi::getDevices() const { return readDevices(_transport); }

QCoro::Task<std::optional<int>> XiaoAiBridgeApi::getVolume(std::optional<QString> deviceId) const {
    return readVolume(_transport, std::move(deviceId));
}

QCoro::Task<bool> XiaoAiBridgeApi::checkHealth() const { return health(_transport); }

// Only the latest config is remembered, so switching back and forth between two configs builds a
// new API each time. An API that was replaced lives on with whoever still holds it.
std::shared_ptr<XiaoAiBridgeApi> XiaoAiBridgeApiCache::forConfig(const XiaoAiConfig &config) {
    if (_last && _last->config() == config) return _last;
    _last = std::make_shared<XiaoAiBridgeApi>(config, _shared);
    return _last;
}

// `watch` ties the cache to the shared client: when that one is replaced, a new cache starts with
// nothing remembered, and no API built on the former client is handed out from it.
const Provider<XiaoAiBridgeApiCache> xiaoAiBridgeApiProvider(QStringLiteral("xiaoAiBridgeApiProvider"),
                                                             [](ProviderRef &ref) {
                                                                 return std::make_shared<XiaoAiBridgeApiCache>(
                                                                     ref.watch(httpClientProvider));
                                                             });

}  // namespace moravine

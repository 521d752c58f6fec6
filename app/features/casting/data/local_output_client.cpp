/*
 * Builds the JSON requests for the local output paths and turns the status answer into a
 * LocalOutputStatus. Status and commands treat failure in opposite ways: reading the status
 * catches a failed request and gives an offline status, while the commands all go through post(),
 * which lets the failure reach whoever awaits the task. The client's methods hand back the tasks
 * of free coroutines that take their arguments by value, so a request under way does not depend on
 * the LocalOutputClient that started it. Every answer but the status is dropped unread.
 */
#include "features/casting/data/local_output_client.h"

#include "features/casting/application/remote_output_tracks.h"
#include "features/player/application/remote_output_mirror.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/network/http_transport.h"
#include "core/providers/provider_container.h"

#include <cmath>
#include <limits>

namespace moravine {

namespace {

const QString kLocalOutputClientStatusPath = QStringLiteral("/api/v1/local-output/status");
const QString kLocalOutputClientPlayPath = QStringLiteral("/api/v1/local-output/play");
const QString kLocalOutputClientControlPath = QStringLiteral("/api/v1/local-output/control");
const QString kLocalOutputClientVolumePath = QStringLiteral("/api/v1/local-output/volume");
const QString kTestPlayPath = QStringLiteral("/api/v1/local-output/test-play");

// The fraction is cut off, not rounded: 42.9 gives 42. The range is checked on the double before
// the cast, since casting a double that does not fit an int is undefined behaviour. A number sent
// as text, such as "42", gives none, which lets the caller try its next source.
std::optional<int> wholeNumber(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

// A POST with `body` as JSON, or with no body at all.
QCoro::Task<void> post(std::shared_ptr<HttpClient> http, QString path, std::optional<QJsonObject> body) {
    // The task finishes without a value once the request has succeeded; an exception from send()
    // passes through unchanged.
    HttpRequest request = HttpRequest::post(path);
    if (body) request.withJson(*body);
    auto send = http->send(std::move(request));
    co_await std::move(send);
}

// Two stages with separate failures: the request itself, caught below and put into words, and then
// the reading of the body. Raw JSON is asked for because the body is decoded here, where text that
// cannot be read must be told apart from JSON of the wrong kind.
QCoro::Task<LocalOutputStatus> localOutputClientReadStatus(std::shared_ptr<HttpClient> http) {
    HttpRequest request = HttpRequest::get(kLocalOutputClientStatusPath);
    request.withResponseType(HttpResponseType::rawJson);
    HttpResponseData response;
    try {
        auto send = http->send(std::move(request));
        response = co_await std::move(send);
    } catch (...) {
        // In the user's words: the server is not reached, refused, ...
        co_return LocalOutputStatus::offline(FailureText::of(std::current_exception(), FailureText::Subject::feature));
    }
    const QJsonValue body = decodeJsonBody(response.body);
    // An answer that cannot be read as JSON at all is a failure and says so;
    // JSON that is no object (a list, a bare value) is only "offline".
    if (body.isUndefined() && !response.body.trimmed().isEmpty())
        co_return LocalOutputStatus::offline(AppLocalizations::of().text(QStringLiteral("failure.unreadable")));
    // An empty or blank body also ends here, as the check above lets it through: offline, with no
    // error text.
    if (!body.isObject()) co_return LocalOutputStatus::offline();
    co_return LocalOutputStatus::fromJson(body.toObject());
}

}  // namespace

LocalOutputStatus LocalOutputStatus::fromJson(const QJsonObject &json) {
    LocalOutputStatus status;
    const QJsonValue error = json.value(QLatin1String("error"));
    // Only a literal true counts; 1 or "true" does not. When service_online is anything else or
    // missing, the answer still counts as online if success is true and error is missing or null,
    // so {"success": true} alone is online.
    if (json.value(QLatin1String("service_online")) == QJsonValue(true))
        status.online = true;
    else
        status.online = json.value(QLatin1String("success")) == QJsonValue(true) && (error.isUndefined() || error.isNull());
    const QJsonValue card = json.value(QLatin1String("sound_card"));
    if (card.isObject()) status.card = json::readTextForm(card.toObject().value(QLatin1String("card")));
    const QJsonValue mixer = json.value(QLatin1String("mixer"));
    // Without a mixer object the output counts as not muted.
    status.muted = mixer.isObject() && mixer.toObject().value(QLatin1String("muted")) == QJsonValue(true);
    const QJsonValue playback = json.value(QLatin1String("playback"));
    std::optional<int> volume;
    if (playback.isObject()) {
        const QJsonObject p = playback.toObject();
        status.state = json::readTextForm(p.value(QLatin1String("state")));
        status.title = json::readTextForm(p.value(QLatin1String("title")));
        status.artist = json::readTextForm(p.value(QLatin1String("artist")));
        status.album = json::readTextForm(p.value(QLatin1String("album")));
        volume = wholeNumber(p.value(QLatin1String("volume")));
    }
    // The volume comes from the first source that holds a usable number: playback, then mixer,
    // then 60, the same default the struct has. With "volume": "35" in playback and 42.7 in mixer,
    // the text is passed over and the result is 42. A playback volume of 0 is a value like any
    // other and is kept, because the test is on the optional and not on the number.
    if (!volume && mixer.isObject()) volume = wholeNumber(mixer.toObject().value(QLatin1String("volume")));
    status.volume = volume.value_or(60);
    status.error = json::readTextForm(error);
    return status;
}

// All other fields keep the struct's defaults, so an offline status shows volume 60 and is not
// playing.
LocalOutputStatus LocalOutputStatus::offline(std::optional<QString> error) {
    LocalOutputStatus status;
    status.error = std::move(error);
    return status;
}

LocalOutputClient::LocalOutputClient(std::shared_ptr<HttpClient> http) : _http(std::move(http)) {}

QCoro::Task<LocalOutputStatus> LocalOutputClient::getStatus() const { return localOutputClientReadStatus(_http); }

QCoro::Task<void> LocalOutputClient::playTrack(Track track, int volume) const {
    // The refusal is thrown inside a small coroutine so that it arrives when the task is awaited,
    // like a failed request, and not out of the call itself. The co_return after the throw is
    // never reached, but without it the lambda would be no coroutine and would throw at once.
    if (staysOnDevice(track))
        return []() -> QCoro::Task<void> {
            throw RemoteOutputError(AppLocalizations::of().text(QStringLiteral("casting.deviceOnlyTrack")));
            co_return;
        }();
    QJsonObject body{{QStringLiteral("track_id"), track.id}, {QStringLiteral("title"), track.title}};
    // Artist and album are left out when unset, not sent as null. The volume goes out as given,
    // without a range check here.
    if (track.artist) body.insert(QStringLiteral("artist"), *track.artist);
    if (track.album) body.insert(QStringLiteral("album"), *track.album);
    body.insert(QStringLiteral("volume"), volume);
    return post(_http, kLocalOutputClientPlayPath, body);
}

QCoro::Task<void> LocalOutputClient::control(QString action, std::optional<double> positionSeconds) const {
    QJsonObject body{{QStringLiteral("action"), action}};
    if (positionSeconds) body.insert(QStringLiteral("position"), *positionSeconds);
    return post(_http, kLocalOutputClientControlPath, body);
}

QCoro::Task<void> LocalOutputClient::setVolume(int volume) const {
    return post(_http, kLocalOutputClientVolumePath, QJsonObject{{QStringLiteral("volume"), volume}});
}

QCoro::Task<void> LocalOutputClient::testPlay() const { return post(_http, kTestPlayPath, std::nullopt); }

const Provider<LocalOutputClient> localOutputClientProvider(QStringLiteral("localOutputClientProvider"),
                                                            [](ProviderRef &ref) {
                                                                return std::make_shared<LocalOutputClient>(
                                                                    ref.watch(httpClientProvider));
                                                            });

}  // namespace moravine

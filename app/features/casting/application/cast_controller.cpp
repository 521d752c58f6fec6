/*
 * Finds DLNA renderers and AirPlay receivers and casts tracks, queues and videos to them, with the
 * known devices, target and status in one CastState. castQueue and castToAirPlay lead into
 * castTrack, which runs _castTrackSteps in the operation queue; from there _castAirPlay or
 * _castDlna talks to the device. castVideo takes its own steps through the same queue. State
 * changes go through _publish, which replaces the state and signals the watchers, and polling
 * starts after a cast has gone through. Coroutines hold shared_from_this() across waits, since the
 * controller can be disposed meanwhile.
 */
#include "features/casting/application/cast_controller.h"

#include "features/casting/application/cast_failure_text.h"
#include "core/network/http_failure.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

#include <qcoro/qcorotimer.h>

namespace moravine {

namespace {

QString castControllerText(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }

// Only the state is upper-cased, so the word must be given in capitals: "Playing" matches
// "PLAYING", but never a word written "Playing".
bool stateIs(const QString &state, const char *word) { return state.toUpper() == QLatin1String(word); }

// base + path (+ query), then the media token.
QString castUrl(const QString &base, const QString &path, const QUrlQuery &query, const QString &token) {
    // Strict parsing repairs nothing, so ids inside the path must already be encoded. The query is
    // set before the token is added because setQuery replaces the whole query and would drop the
    // token.
    QUrl url(base + path, QUrl::StrictMode);
    if (!query.isEmpty()) url.setQuery(query);
    return appendMediaAccessToken(url, token).toString(QUrl::FullyEncoded);
}

// Encodes the slash as well, so an id stays one path segment: "a/b" becomes "a%2Fb".
QString castControllerEncodedSegment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// Tracks with these id prefixes are refused by _castTrackSteps before any device is contacted.
bool isDeviceOnlyTrack(const Track &track) {
    return track.id.startsWith(QLatin1String("local:")) || track.id.startsWith(QLatin1String("audiobook:"));
}

// Searches that count a failure as nothing found.
QCoro::Task<QList<DlnaDevice>> searchRenderers(std::shared_ptr<DlnaClient> dlna, QList<DlnaDevice> known) {
    // A failure must not leave here: it would end discover() at its await, before isDiscovering is
    // set back to false.
    try {
        auto search = dlna->discover(std::move(known));
        co_return co_await std::move(search);
    } catch (...) {
        co_return QList<DlnaDevice>{};
    }
}

QCoro::Task<QList<AirPlayDevice>> listReceivers(std::shared_ptr<AirPlayClient> airPlay, bool refresh) {
    try {
        auto list = airPlay->getDevices(refresh);
        co_return co_await std::move(list);
    } catch (...) {
        co_return QList<AirPlayDevice>{};
    }
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------

std::optional<double> CastRemoteState::progress() const {
    // An unknown length gives no progress rather than a division by zero. 90000 of 180000 ms gives
    // 0.5, and a position past the end is held at 1.0.
    if (durationMs <= 0) return std::nullopt;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

std::optional<CastDevice> CastState::activeCastDevice() const {
    // AirPlay is looked at first, so a leftover AirPlay device would hide an active renderer.
    // Whoever sets a renderer as target has to clear the other field.
    if (activeAirPlayDevice) return CastDevice::fromAirPlay(*activeAirPlayDevice);
    if (activeDevice) return CastDevice::fromDlna(*activeDevice);
    return std::nullopt;
}

QList<CastDevice> CastState::castDevices() const {
    QList<CastDevice> all;
    for (const AirPlayDevice &device : airPlayDevices) all.append(CastDevice::fromAirPlay(device));
    for (const DlnaDevice &device : devices) all.append(CastDevice::fromDlna(device));
    return all;
}

CastRemoteState CastState::remote() const {
    CastRemoteState remote;
    remote.device = activeCastDevice();
    if (activeAirPlayDevice) {
        // An active device whose status hasn't been read yet is still reported as the device; the
        // other fields keep their defaults.
        if (airPlayStatus) {
            remote.isPlaying = airPlayStatus->isPlaying();
            remote.isPaused = airPlayStatus->isPaused();
            remote.title = airPlayStatus->title;
            remote.artist = airPlayStatus->artist;
            remote.error = airPlayStatus->error;
            remote.positionMs = airPlayStatus->positionMs;
            remote.durationMs = airPlayStatus->durationMs;
        }
    } else if (activeDevice && playbackStatus) {
        remote.isPlaying = playbackStatus->isPlaying();
        remote.isPaused = playbackStatus->isPaused();
        // The DLNA status gives its times as text, so they are converted here. Title, artist and
        // error are not filled in for a renderer.
        remote.positionMs = parseDlnaTime(playbackStatus->relTime);
        remote.durationMs = parseDlnaTime(playbackStatus->trackDuration);
    }
    return remote;
}

// Turns hours:minutes:seconds into milliseconds: "1:02:03.5" gives 3600 + 120 + 3.5 seconds, so
// 3723500. Text without exactly three parts, such as "NOT_IMPLEMENTED", gives 0, and an unreadable
// part counts as 0 by itself, so "0:xx:05" gives 5000.
qint64 CastState::parseDlnaTime(const std::optional<QString> &time) {
    if (!time || time->isEmpty()) return 0;
    const QStringList parts = time->split(QLatin1Char(':'));
    if (parts.size() != 3) return 0;
    bool ok = false;
    const qint64 hours = parts[0].toLongLong(&ok, 10);
    const qint64 h = ok ? hours : 0;
    const qint64 minutes = parts[1].toLongLong(&ok, 10);
    const qint64 m = ok ? minutes : 0;
    const double seconds = parts[2].toDouble(&ok);
    const double s = ok && std::isfinite(seconds) ? seconds : 0.0;
    return qint64(std::llround((double(h) * 3600.0 + double(m) * 60.0 + s) * 1000.0));
}

// ---- controller ----------------------------------------------------------------------------

std::shared_ptr<CastController> CastController::create(CastControllerDependencies dependencies) {
    // The controller has to be owned by a shared_ptr from the start, because its coroutines call
    // shared_from_this(), which throws on an object without such an owner.
    return std::shared_ptr<CastController>(new CastController(std::move(dependencies)));
}

CastController::CastController(CastControllerDependencies dependencies) : _deps(std::move(dependencies)) {
    _pollTimer.setInterval(_deps.timings.pollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &CastController::_onPollTick);
}

CastController::~CastController() { _disposed = true; }

void CastController::dispose() {
    // Running coroutines may keep the object alive after this. The flag turns their later _publish
    // and _startPolling calls into no-ops, and the casting steps stop at their next test of it.
    _disposed = true;
    _stopPolling();
}

// The only place here that replaces _state. The change works on a copy and the signal comes after
// the swap, so a watcher that reads the state from its slot sees the finished new one.
void CastController::_publish(const Change &change) {
    if (_disposed) return;
    CastState next = _state;
    // Each publish clears the previous error unless the change sets it again. Code that wants to
    // keep a message has to carry it over itself, as castTrack does.
    next.error.reset();
    change(next);
    _state = std::move(next);
    emit stateChanged();
}

void CastController::_forgetQueue() {
    _queue.reset();
    _queueDevice.reset();
}

void CastController::_startPolling() {
    // Keeps a cast that ends after dispose() from starting the timer again.
    if (_disposed) return;
    _pollTimer.stop();
    _pollTimer.start(_deps.timings.pollInterval);
}

void CastController::_stopPolling() { _pollTimer.stop(); }

QString CastController::dlnaTranscodeFor(const Track &track) {
    static const QStringList kTranscoded{QStringLiteral("ape"), QStringLiteral("alac"), QStringLiteral("wma"),
                                         QStringLiteral("wv"),  QStringLiteral("tak"),  QStringLiteral("dsf"),
                                         QStringLiteral("dff"), QStringLiteral("dsd"),  QStringLiteral("aif"),
                                         QStringLiteral("aiff"), QStringLiteral("caf"), QStringLiteral("tta"),
                                         QStringLiteral("spx")};
    // Either field is enough to ask for mp3: an extension ".APE" becomes "ape" and matches, even
    // if the format is missing. "flac" in both fields gives "original". Dots are removed from the
    // extension only.
    const QString extension = track.extension.value_or(QString()).toLower().remove(QLatin1Char('.'));
    const QString format = track.format.value_or(QString()).toLower();
    return kTranscoded.contains(extension) || kTranscoded.contains(format) ? QStringLiteral("mp3")
                                                                           : QStringLiteral("original");
}

QString CastController::manualDescriptionUrl(const QString &typed) {
    QString url = typed.trimmed();
    // Tested before the scheme is added, because the scheme's own slashes would make every address
    // look as if it had a path. A bare "speaker" gains port and file here and the scheme below;
    // "speaker/desc.xml" gains only the scheme.
    if (!url.endsWith(QLatin1String(".xml")) && !url.contains(QLatin1Char('/'))) url += QStringLiteral(":1900/desc.xml");
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        url.prepend(QStringLiteral("http://"));
    return url;
}

// ---- discovery -----------------------------------------------------------------------------

QCoro::Task<void> CastController::discover(bool refreshAirPlay) {
    auto self = shared_from_this();
    _publish([](CastState &s) { s.isDiscovering = true; });
    // Both searches run at once. The server's receivers are shown as soon as
    // its list comes, without waiting for the renderers' slower search.
    // The renderers known so far are read first and keep their UDNs.
    auto renderers = searchRenderers(_deps.dlna, _state.devices);
    // The lambda captures nothing and gets all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in the lambda object, which is gone at the
    // end of this statement although the coroutine is still waiting.
    auto receivers = [](std::shared_ptr<CastController> owner, std::shared_ptr<AirPlayClient> airPlay,
                        bool refresh) -> QCoro::Task<void> {
        auto list = listReceivers(std::move(airPlay), refresh);
        const QList<AirPlayDevice> found = co_await std::move(list);
        owner->_publish([&](CastState &s) {
            // Merged by id and never shortened: known "a", "b" and found "b", "c" give "a", "b",
            // "c", with "b" replaced in its place.
            for (const AirPlayDevice &device : found) {
                const auto known = std::find_if(s.airPlayDevices.begin(), s.airPlayDevices.end(),
                                                [&](const AirPlayDevice &d) { return d.id == device.id; });
                if (known != s.airPlayDevices.end()) *known = device;
                else s.airPlayDevices.append(device);
            }
        });
    }(self, _deps.airPlay, refreshAirPlay);
    const QList<DlnaDevice> foundRenderers = co_await std::move(renderers);
    // Merges into the state as it is now, not as it was when the search began, so a renderer added
    // by addManualDevice in the meantime stays. The UDN decides what counts as the same one.
    self->_publish([&](CastState &s) {
        for (const DlnaDevice &device : foundRenderers) {
            const auto known = std::find_if(s.devices.begin(), s.devices.end(),
                                            [&](const DlnaDevice &d) { return d.udn == device.udn; });
            if (known != s.devices.end()) *known = device;
            else s.devices.append(device);
        }
    });
    // Both searches must have ended before the flag is cleared, or watchers would see discovery as
    // finished while receivers are still to come.
    co_await std::move(receivers);
    self->_publish([](CastState &s) { s.isDiscovering = false; });
}

QCoro::Task<std::optional<DlnaDevice>> CastController::addManualDevice(QString address) {
    auto self = shared_from_this();
    const QString url = manualDescriptionUrl(address);
    // The same busy flag as for a cast. Each way out below has to clear it.
    _publish([](CastState &s) { s.isCasting = true; });
    std::optional<DlnaDevice> device;
    try {
        auto read = _deps.dlna->fetchDeviceDescription(url);
        device = co_await std::move(read);
    } catch (...) {
        // Failures end here: the caller gets an empty result, and the reason is found in the
        // state's error.
        const QString why = castFailureText(std::current_exception());
        self->_publish([&](CastState &s) {
            s.isCasting = false;
            s.error = castControllerText(QStringLiteral("casting.addDeviceFailed"), {{QStringLiteral("error"), why}});
        });
        co_return std::nullopt;
    }
    // Reading went through but gave no device, which gets a message of its own instead of a
    // failure text.
    if (!device) {
        self->_publish([](CastState &s) {
            s.isCasting = false;
            s.error = castControllerText(QStringLiteral("casting.unreadableDescription"));
        });
        co_return std::nullopt;
    }
    self->_publish([&](CastState &s) {
        // Adding an address twice, or one that discovery has found already, refreshes the entry
        // with that UDN instead of listing it twice.
        const auto known = std::find_if(s.devices.begin(), s.devices.end(),
                                        [&](const DlnaDevice &d) { return d.udn == device->udn; });
        if (known != s.devices.end()) *known = *device;
        else s.devices.append(*device);
        s.isCasting = false;
    });
    co_return device;
}

// ---- casting -------------------------------------------------------------------------------

QCoro::Task<void> CastController::castTrack(Track track, CastDevice device, bool keepQueue, bool pauseMusicPlayer) {
    auto self = shared_from_this();
    // The lambda holds copies of its own, since the steps may have to wait in the queue for an
    // earlier operation.
    auto cast = _operations.run<void>(
        [self, track, device, keepQueue]() { return self->_castTrackSteps(track, device, keepQueue); });
    // An exception coming out here skips the rest, so after a failed cast the music player is not
    // paused and polling is not started.
    co_await std::move(cast);
    if (self->_disposed) co_return;
    // Outside the queue: pausing the music player may forward a pause to
    // this controller.
    if (pauseMusicPlayer) {
        auto hook = self->_runCastStartHook();
        co_await std::move(hook);
    }
    // Set only now, because _castTrackSteps clears it for a new target and a cast that failed must
    // not claim the lead.
    self->_leadsMusicPlayer = pauseMusicPlayer;
    // Told to the watchers; the cast's own note (if any) stays.
    self->_publish([note = self->_state.error](CastState &s) { s.error = note; });
    self->_startPolling();
}

QCoro::Task<void> CastController::castQueue(QList<Track> tracks, CastDevice device, int startIndex) {
    // An empty list changes nothing, so a queue that is already set stays.
    if (tracks.isEmpty()) co_return;
    auto self = shared_from_this();
    // Keeps the index inside the list: with 3 tracks, 7 becomes 2 and -1 becomes 0. The first
    // track is copied out before the list is moved away.
    _queueIndex = std::clamp(startIndex, 0, int(tracks.size()) - 1);
    const Track first = tracks.at(_queueIndex);
    _queue = std::move(tracks);
    _queueDevice = device;
    _advancing = false;
    // The true is keepQueue; without it _castTrackSteps would forget the queue that was just
    // stored.
    auto cast = self->castTrack(first, device, true);
    co_await std::move(cast);
}

QCoro::Task<void> CastController::castToAirPlay(AirPlayDevice device, Track track, bool pauseMusicPlayer) {
    auto self = shared_from_this();
    // Published before the cast because _castAirPlay passes the state's volume to playTrack. A
    // receiver that then reports 35 changes it to 35.
    _publish([](CastState &s) { s.volume = 60; });
    auto cast = self->castTrack(std::move(track), CastDevice::fromAirPlay(device), false, pauseMusicPlayer);
    co_await std::move(cast);

}

QCoro::Task<void> CastController::_runCastStartHook() {
    // The hook is optional, and its failure is swallowed: by now the cast has gone through and
    // must not be reported as failed.
    if (!_deps.onCastStarted) co_return;
    try {
        auto hook = _deps.onCastStarted();
        co_await std::move(hook);
    } catch (...) {
        // The music player keeps its own error state.
    }
}

QString CastController::_castBaseUrl() const {
    // Trailing slashes are cut because the paths added later begin with one. A missing getter or
    // value ends as an empty string, which callers take as "no server".
    QString base = _deps.serverBaseUrl ? _deps.serverBaseUrl().value_or(QString()).trimmed() : QString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

std::pair<QString, QString> CastController::_castCredentials() const {
    const QString base = _castBaseUrl();
    // The address is checked before the token, so with both missing the user is told about the
    // address.
    if (base.isEmpty()) throw CastRefused(castControllerText(QStringLiteral("casting.noServerAddress")));
    const QString token = _deps.mediaToken ? _deps.mediaToken().value_or(QString()).trimmed() : QString();
    if (token.isEmpty()) throw CastRefused(castControllerText(QStringLiteral("casting.noMediaToken")));
    return {base, token};
}

// Runs in the operation queue; the caller holds a keep-alive.
QCoro::Task<void> CastController::_castTrackSteps(Track track, CastDevice device, bool keepQueue) {
    auto self = shared_from_this();
    if (!keepQueue) _forgetQueue();
    _hasSeenPlaying = false;
    _castStartedAt.start();
    // A new target leads the music player once its cast went through.
    if (!keepQueue || !_state.activeCastDevice() || *_state.activeCastDevice() != device) _leadsMusicPlayer = false;
    _publish([&](CastState &s) {
        s.isCasting = true;
        s.activeDevice = device.dlnaDevice;
        // Exactly one kind of target stays set, with DLNA going first. Clearing the AirPlay field
        // matters because activeCastDevice() looks there first.
        s.activeAirPlayDevice = device.dlnaDevice ? std::nullopt : device.airPlayDevice;
    });
    try {
        if (isDeviceOnlyTrack(track)) throw CastRefused(castControllerText(QStringLiteral("casting.localTrack")));
        if (device.dlnaDevice) {
            auto cast = self->_castDlna(track, *device.dlnaDevice);
            co_await std::move(cast);
        } else if (device.airPlayDevice) {
            auto cast = self->_castAirPlay(track, *device.airPlayDevice);
            co_await std::move(cast);
        }
    } catch (const CastRefused &refusal) {
        // A refusal already carries a text for the user and is shown as it is, while other
        // failures are wrapped in a "cast failed" message below. Both are thrown on so that
        // castTrack stops.
        const QString why = refusal.message();
        self->_publish([&](CastState &s) {
            s.isCasting = false;
            s.error = why;
        });
        throw;
    } catch (...) {
        const QString why = castFailureText(std::current_exception());
        self->_publish([&](CastState &s) {
            s.isCasting = false;
            s.error = castControllerText(QStringLiteral("casting.castFailed"), {{QStringLiteral("error"), why}});
        });
        throw;
    }
}

QCoro::Task<void> CastController::_castAirPlay(Track track, AirPlayDevice device) {
    auto self = shared_from_this();
    const auto airPlay = _deps.airPlay;
    auto play = airPlay->playTrack(device.id, track, _state.volume);
    co_await std::move(play);
    // Reads the status at once, so watchers get title and position together with the end of the
    // busy state instead of at the first poll.
    auto read = airPlay->getStatus(device.id);
    const AirPlayPlaybackStatus status = co_await std::move(read);
    self->_publish([&](CastState &s) {
        s.isCasting = false;
        s.airPlayStatus = status;
        // A reported 0 is not taken over; the volume already in the state stays.
        if (status.volume >= 1) s.volume = status.volume;
    });
}

QCoro::Task<void> CastController::_castDlna(Track track, DlnaDevice device) {
    auto self = shared_from_this();
    // Without a server address nothing can be given to the renderer: the
    // cast ends with the reason, not as a failure.
    if (_castBaseUrl().isEmpty()) {
        _publish([](CastState &s) {
            s.isCasting = false;
            s.error = castControllerText(QStringLiteral("casting.noServerAddress"));
        });
        co_return;
    }
    // The address was tested above, so what can still be refused here is a missing token. That
    // CastRefused goes up to _castTrackSteps, which shows it.
    const auto [base, token] = _castCredentials();
    const auto dlna = _deps.dlna;
    const QString trackPath = QStringLiteral("/api/v1/tracks/") + castControllerEncodedSegment(track.id);

    bool played = false;
    const QString videoUrl = castUrl(base, trackPath + QStringLiteral("/cast.mp4"), {}, token);
    // The video form of the track is tried first. If the probe says no, or the renderer refuses
    // it, played stays false and the audio stream follows.
    auto probe = dlna->hasCastVideo(videoUrl);
    if (co_await std::move(probe)) {
        try {
            auto playVideo = dlna->playVideo(device, videoUrl, track.title, track.artist, track.album,
                                             track.durationSeconds, 1280, 720);
            co_await std::move(playVideo);
            played = true;
        } catch (const DlnaException &) {
            // The renderer refused the video: the audio stream instead.
        } catch (const HttpFailure &failure) {
            // So did one that answered it with a 4xx of its own.
            const int status = failure.response() ? failure.response()->statusCode : 0;
            if (status < 400 || status >= 500) throw;
        }
    }
    // Tested again after the waits, so that a disposed controller doesn't start playback on the
    // renderer.
    if (self->_disposed) co_return;
    if (!played) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("transcode"), dlnaTranscodeFor(track));
        const QString audioUrl = castUrl(base, trackPath + QStringLiteral("/stream"), query, token);
        auto play = dlna->play(device, audioUrl, track.title, track.artist, track.album, track.durationSeconds);
        co_await std::move(play);
    }
    if (self->_disposed) co_return;

    auto first = dlna->getStatus(device);
    DlnaPlaybackStatus status = co_await std::move(first);
    // A renderer may need a moment after accepting the stream. Up to settleAttempts further
    // readings are made with a pause before each, and the first that is playing or in transition
    // ends the wait. If none is, the first status is kept.
    if (!stateIs(status.transportState, "PLAYING")) {
        for (int attempt = 0; attempt < self->_deps.timings.settleAttempts; ++attempt) {
            auto pause = QCoro::sleepFor(self->_deps.timings.settlePause);
            co_await std::move(pause);
            if (self->_disposed) co_return;
            auto again = dlna->getStatus(device);
            const DlnaPlaybackStatus next = co_await std::move(again);
            if (stateIs(next.transportState, "PLAYING") || stateIs(next.transportState, "TRANSITIONING")) {
                status = next;
                break;
            }
        }
    }
    if (self->_disposed) co_return;
    // TRANSITIONING is enough to end the wait above but not to count as having been seen playing.
    const bool playing = stateIs(status.transportState, "PLAYING");
    if (playing) self->_hasSeenPlaying = true;
    std::optional<QString> explanation;
    // Playback was accepted, yet the renderer holds no media. The message names the server address
    // too, since that is what the renderer had to reach. Other states that aren't playing get no
    // message.
    if (!playing && stateIs(status.transportState, "NO_MEDIA_PRESENT"))
        explanation = castControllerText(QStringLiteral("casting.neverStarted"), {{QStringLiteral("title"), track.title},
                                                                    {QStringLiteral("device"), device.friendlyName},
                                                                    {QStringLiteral("server"), base}});
    self->_publish([&](CastState &s) {
        s.isCasting = false;
        s.playbackStatus = status;
        // The renderer may not report a volume; the last known one then stays.
        if (status.volume) s.volume = *status.volume;
        s.error = explanation;
    });
}

QCoro::Task<void> CastController::castVideo(MusicVideo video, CastDevice device) {
    auto self = shared_from_this();
    auto cast = _operations.run<void>([self, video, device]() { return self->_castVideoSteps(video, device); });
    co_await std::move(cast);
}

// Runs in the operation queue.
QCoro::Task<void> CastController::_castVideoSteps(MusicVideo video, CastDevice device) {
    auto self = shared_from_this();
    // This test and the credentials test come before anything is reset, so a refused video leaves
    // the current queue and target alone. Both end with a message in the state and without an
    // exception.
    if (!device.dlnaDevice) {
        _publish([](CastState &s) { s.error = castControllerText(QStringLiteral("casting.videoNeedsDlna")); });
        co_return;
    }
    QString base;
    QString token;
    try {
        std::tie(base, token) = _castCredentials();
    } catch (const CastRefused &refusal) {
        _publish([&](CastState &s) { s.error = refusal.message(); });
        co_return;
    }
    const DlnaDevice renderer = *device.dlnaDevice;
    // From here the video replaces what was cast: without a queue there is no next track, and the
    // music player is no longer led.
    _forgetQueue();
    _leadsMusicPlayer = false;
    _hasSeenPlaying = false;
    _castStartedAt.start();
    _publish([&](CastState &s) {
        s.isCasting = true;
        s.activeDevice = renderer;
        s.activeAirPlayDevice.reset();
    });
    const auto dlna = _deps.dlna;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("mode"), QStringLiteral("remux"));
        query.addQueryItem(QStringLiteral("profile"), QStringLiteral("compat_1080p"));
        const QString url =
            castUrl(base, QStringLiteral("/api/v1/mv/") + castControllerEncodedSegment(video.mvId) + QStringLiteral("/stream"), query,
                    token);
        std::optional<int> seconds;
        // Milliseconds are rounded to whole seconds, so 215600 gives 216. An unknown length stays
        // unset instead of becoming 0.
        if (video.durationMs) seconds = int(std::llround(double(*video.durationMs) / 1000.0));
        auto play = dlna->playVideo(renderer, url, video.title, video.artist, video.album, seconds, video.width,
                                    video.height);
        co_await std::move(play);
        auto read = dlna->getStatus(renderer);
        DlnaPlaybackStatus status = co_await std::move(read);
        // One further reading after a pause, not a loop as for tracks. It replaces the first only
        // if it shows playing or transition.
        if (!status.isPlaying()) {
            auto pause = QCoro::sleepFor(self->_deps.timings.videoSettlePause);
            co_await std::move(pause);
            if (self->_disposed) co_return;
            auto again = dlna->getStatus(renderer);
            const DlnaPlaybackStatus next = co_await std::move(again);
            if (stateIs(next.transportState, "PLAYING") || stateIs(next.transportState, "TRANSITIONING"))
                status = next;
        }
        if (self->_disposed) co_return;
        if (status.isPlaying()) self->_hasSeenPlaying = true;
        self->_publish([&](CastState &s) {
            s.isCasting = false;
            s.playbackStatus = status;
        });
        // Polling starts inside the queued steps here, and the cast-start hook is not run for a
        // video.
        self->_startPolling();
    } catch (...) {
        // After dispose() the failure is dropped; otherwise it is put in the state and thrown on
        // to castVideo's caller.
        if (self->_disposed) co_return;
        const QString why = castFailureText(std::current_exception());
        self->_publish([&](CastState &s) {
            s.isCasting = false;
            s.error = castControllerText(QStringLiteral("casting.videoCastFailed"), {{QStringLiteral("error"), why}});
        });
        throw;
    }
}

// ---- provider ------------------------------------------------------------------------------

namespace {

// The engine on this computer, not the cast session the pause would reach.
QCoro::Task<void> pauseMusicPlayer(QPointer<ProviderContainer> container) {
    // The hook may run after the container is gone; then there is no player to pause.
    if (!container) co_return;
    const auto player = container->read(playerControllerProvider);
    try {
        auto pause = player->pauseLocally();
        co_await std::move(pause);
    } catch (...) {
    }
}

}  // namespace

const Provider<CastController> castControllerProvider(QStringLiteral("castControllerProvider"), [](ProviderRef &ref) {
    CastControllerDependencies deps;
    deps.dlna = ref.watch(dlnaClientProvider);
    deps.airPlay = ref.watch(airPlayClientProvider);
    // A QPointer, because the hook below is stored in the controller, which a running coroutine
    // can keep alive longer than the container.
    const QPointer<ProviderContainer> container(&ref.container());
    // The player is looked up when the hook runs, so building this controller doesn't build the
    // player.
    deps.onCastStarted = [container]() { return pauseMusicPlayer(container); };
    // Address and token are given as functions and asked for at each cast, so a change of session
    // takes effect without a new controller.
    deps.serverBaseUrl = []() { return MediaAccessToken::sessionBaseUrl(); };
    deps.mediaToken = []() { return MediaAccessToken::mediaToken(); };
    auto controller = CastController::create(std::move(deps));
    // A weak pointer, so that the stored callback doesn't itself keep the controller alive.
    // Dropping the provider's reference isn't enough to end the work, as coroutines hold their
    // own; dispose() stops the timer and the publishing.
    ref.onDispose([weak = std::weak_ptr<CastController>(controller)]() {
        if (auto alive = weak.lock()) alive->dispose();
    });
    return controller;
});

}  // namespace moravine

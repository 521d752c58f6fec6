/*
 * Exposes the last published media snapshot as an MPRIS player on D-Bus and turns requests from
 * the bus into signals for the controller. publish() and clear() replace the snapshot, then
 * _announceChanges() compares the derived properties with those last announced and sends just the
 * differences. Artwork is resolved asynchronously and announced later, if its URL is still the
 * current one. Position is computed on demand from the snapshot and a timer restarted at each
 * publication. After dispose() the object leaves the bus and ignores further publications and
 * requests.
 */
#include "features/system_media/data/mpris_system_media_platform.h"

#include "core/diagnostics/diag_log.h"
#include "features/system_media/data/mpris_adaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QWindow>

namespace moravine {

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
// duration of 200000, a value of 250000 becomes 200000 and -500 becomes 0.
qint64 mprisSystemMediaPlatformClampMs(qint64 value, qint64 duration) { return std::clamp<qint64>(value, 0, std::max<qint64>(duration, 0)); }

}  // namespace

MprisSystemMediaPlatform::MprisSystemMediaPlatform(MprisOptions options)
    : _options(std::move(options)),
      _connection(_options.connection ? *_options.connection : QDBusConnection::sessionBus()) {
    // The adaptors are children of this object, which owns them. They must exist before
    // registerObject(), since ExportAdaptors exposes the adaptors attached to the object.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    if (!_connection.isConnected()) {
        DiagLog::warn(QStringLiteral("system_media"), QStringLiteral("mpris_unavailable"),
                      {{QStringLiteral("reason"), QStringLiteral("no session bus")}});
        return;
    }
    // The object is registered before the bus name, so a client that sees the name appear already
    // finds the player behind it.
    if (!_connection.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        DiagLog::warn(QStringLiteral("system_media"), QStringLiteral("mpris_unavailable"),
                      {{QStringLiteral("reason"), QStringLiteral("object path taken")}});
        return;
    }
    if (!_connection.registerService(_options.serviceName)) {
        // Without the name the object is withdrawn again, so a failed start leaves nothing
        // registered and dispose() has nothing to undo.
        _connection.unregisterObject(QString::fromLatin1(objectPath));
        DiagLog::warn(QStringLiteral("system_media"), QStringLiteral("mpris_unavailable"),
                      {{QStringLiteral("reason"), QStringLiteral("bus name taken")},
                       {QStringLiteral("service"), _options.serviceName}},
                      _connection.lastError().message());
        return;
    }
    _registered = true;
    // The baseline for later comparisons is the empty player, so the first publication announces
    // just what differs from that.
    _announced = _playerProperties();
}

MprisSystemMediaPlatform::~MprisSystemMediaPlatform() { dispose(); }

// Runs at most once in effect: the destructor calls it again after an explicit call. The flag is
// set even when registration failed, so that late publications and requests are still dropped.
void MprisSystemMediaPlatform::dispose() {
    if (_disposed) return;
    _disposed = true;
    if (!_registered) return;
    _registered = false;
    _connection.unregisterService(_options.serviceName);
    _connection.unregisterObject(QString::fromLatin1(objectPath));
}

// ---- from the controller -------------------------------------------------------

QCoro::Task<void> MprisSystemMediaPlatform::publish(SystemMediaState state) {
    if (_disposed) co_return;
    const bool sameItem = _state && _state->mediaId == state.mediaId;
    // Must be read before _state and the timer are replaced, because it extrapolates from the
    // previous publication. If 10000 ms was published 5 s ago while playing, 15000 is expected: a
    // new 15600 is ordinary drift, a new 42000 is a jump.
    const qint64 expected = _positionMs();
    const bool jumped = sameItem && std::abs(state.positionMs - expected) > seekToleranceMs;
    const QString artworkKey = state.artworkUri.value_or(QString());
    _state = std::move(state);
    _sincePublication.start();
    // An unchanged URL keeps the image already found and starts no second lookup. A changed one
    // drops the old image at once, so the new item is never announced with the previous cover.
    if (artworkKey != _artworkKey) {
        _artworkKey = artworkKey;
        _artworkFile.reset();
        if (!artworkKey.isEmpty() && _options.resolveArtwork)
            _resolveArtwork(QPointer<MprisSystemMediaPlatform>(this), artworkKey, _state->mediaId);
    }
    // Property changes go out before Seeked, so listeners already have the new state when the jump
    // arrives.
    _announceChanges();
    if (jumped) emit seeked(positionUs());
}

// The bus name stays taken. Clients see "Stopped" and the no-track path, and emptying the artwork
// key makes a lookup still in flight discard its result.
QCoro::Task<void> MprisSystemMediaPlatform::clear() {
    if (_disposed) co_return;
    _state.reset();
    _artworkKey.clear();
    _artworkFile.reset();
    _announceChanges();
}

// The session bus has no notion of it: other players keep playing either way.
QCoro::Task<void> MprisSystemMediaPlatform::setConcurrentPlaybackEnabled(bool) { co_return; }

QCoro::Task<void> MprisSystemMediaPlatform::afterAction() { co_return; }

// Static with a guarded pointer because the platform may be destroyed while the lookup is
// suspended; members are reached through `self` alone. A lookup that throws is logged and then
// treated like one that found nothing.
QCoro::Task<void> MprisSystemMediaPlatform::_resolveArtwork(QPointer<MprisSystemMediaPlatform> self, QString url,
                                                            QString mediaId) {
    std::optional<QUrl> file;
    try {
        auto task = self->_options.resolveArtwork(url, mediaId);
        file = co_await std::move(task);
    } catch (...) {
        DiagLog::warn(QStringLiteral("system_media"), QStringLiteral("artwork_unavailable"), {},
                      std::current_exception());
    }
    // By now the platform may be gone or disposed, or another URL may have been published; a late
    // result must not replace the newer item's cover.
    if (!self || self->_disposed || self->_artworkKey != url) co_return;
    // Only a local image: anything else could carry a credential.
    if (!file || !file->isLocalFile()) co_return;
    self->_artworkFile = file;
    self->_announceChanges();
}

// ---- properties ----------------------------------------------------------------

qint64 MprisSystemMediaPlatform::_positionMs() const {
    if (!_state) return 0;
    qint64 position = _state->positionMs;
    // Time is added just while sound advances: paused or buffering playback stays at the published
    // position. Published at 60000 ms and read 2.5 s later, a playing item reports 62500.
    if (_state->status == QLatin1String("playing") && !_state->isBuffering && _sincePublication.isValid())
        position += _sincePublication.elapsed();
    // An unknown length (0) gives no upper bound, so the position is then merely kept from going
    // negative.
    return _state->durationMs > 0 ? mprisSystemMediaPlatformClampMs(position, _state->durationMs) : std::max<qint64>(position, 0);
}

// MPRIS knows three states. "loading" counts as "Paused" so that a track change does not look like
// a stop; "idle", "completed", "stopped" and "error" all become "Stopped".
QString MprisSystemMediaPlatform::playbackStatus() const {
    if (!_state) return QStringLiteral("Stopped");
    if (_state->status == QLatin1String("playing")) return QStringLiteral("Playing");
    if (_state->status == QLatin1String("paused") || _state->status == QLatin1String("loading"))
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

// Shuffle also reports "Playlist", since MPRIS carries it as a separate property and the shuffled
// queue still repeats.
QString MprisSystemMediaPlatform::loopStatus() const {
    if (!_state) return QStringLiteral("None");
    const QString &mode = _state->playbackMode;
    if (mode == QLatin1String("repeatOne")) return QStringLiteral("Track");
    if (mode == QLatin1String("repeatAll") || mode == QLatin1String("shuffle")) return QStringLiteral("Playlist");
    return QStringLiteral("None");
}

bool MprisSystemMediaPlatform::shuffle() const {
    return _state && _state->playbackMode == QLatin1String("shuffle");
}

// Distinct ids give distinct paths: "a1" becomes /org/moravine/track/t6131. The leading "t" keeps
// the last element non-empty even for an empty id.
QDBusObjectPath MprisSystemMediaPlatform::trackPathFor(const QString &mediaId) {
    // Object path elements allow [A-Za-z0-9_] only: the id is written as hex.
    return QDBusObjectPath(QStringLiteral("/org/moravine/track/t") +
                           QString::fromLatin1(mediaId.toUtf8().toHex()));
}

QDBusObjectPath MprisSystemMediaPlatform::trackPath() const {
    if (!_state) return QDBusObjectPath(QString::fromLatin1(noTrackPath));
    return trackPathFor(_state->mediaId);
}

QVariantMap MprisSystemMediaPlatform::metadata() const {
    QVariantMap map;
    // Present even without an item, where it carries the no-track path.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath()));
    if (!_state) return map;
    map.insert(QStringLiteral("xesam:title"), _state->title);
    if (_state->artist) map.insert(QStringLiteral("xesam:artist"), QStringList{*_state->artist});
    if (_state->album) map.insert(QStringLiteral("xesam:album"), *_state->album);
    // MPRIS lengths are in microseconds: 180000 ms is sent as 180000000. An unknown length is left
    // out instead of being sent as 0.
    if (_state->durationMs > 0) map.insert(QStringLiteral("mpris:length"), qlonglong(_state->durationMs) * 1000);
    if (_artworkFile) map.insert(QStringLiteral("mpris:artUrl"), _artworkFile->toString());
    if (!_state->currentLyric.isEmpty()) map.insert(QStringLiteral("xesam:asText"), _state->currentLyric);
    return map;
}

qint64 MprisSystemMediaPlatform::positionUs() const { return _positionMs() * 1000; }
bool MprisSystemMediaPlatform::canGoNext() const { return _state && _state->canSkipNext; }
bool MprisSystemMediaPlatform::canGoPrevious() const { return _state && _state->canSkipPrevious; }
bool MprisSystemMediaPlatform::canPlay() const { return _state.has_value(); }
bool MprisSystemMediaPlatform::canPause() const { return _state.has_value(); }
// Also the guard for the seek requests below: when it holds, _state is set and the length is
// positive, so they may dereference it.
bool MprisSystemMediaPlatform::canSeek() const { return _state && _state->durationMs > 0; }

// The set of properties whose changes are announced. Position is left out, as it would differ at
// nearly every comparison; clients extrapolate it themselves and rely on Seeked for jumps.
QVariantMap MprisSystemMediaPlatform::_playerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("LoopStatus"), loopStatus()},
        {QStringLiteral("Shuffle"), shuffle()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

void MprisSystemMediaPlatform::_announceChanges() {
    const QVariantMap current = _playerProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (_announced.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    }
    // Updated even when nothing is sent, so the next comparison starts from the current values.
    _announced = current;
    if (changed.isEmpty() || !_registered) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties invalidated without a value. It stays empty because each
    // changed property is sent with its new value.
    signal << kPlayerInterface << changed << QStringList();
    _connection.send(signal);
}

// ---- from the bus ------------------------------------------------------------------

void MprisSystemMediaPlatform::requestAction(SystemMediaAction action) {
    if (!_disposed) emit actionRequested(action);
}

void MprisSystemMediaPlatform::requestPlayPause() {
    requestAction(_state && _state->status == QLatin1String("playing") ? SystemMediaAction::pause
                                                                        : SystemMediaAction::play);
}

void MprisSystemMediaPlatform::requestSeekBy(qint64 offsetUs) {
    if (_disposed || !canSeek()) return;
    // The offset is in microseconds and may be negative: at 5000 ms, an offset of -10000000 gives
    // -5000, clamped to 0.
    const qint64 target = mprisSystemMediaPlatformClampMs(_positionMs() + offsetUs / 1000, _state->durationMs);
    emit seekRequested(std::chrono::milliseconds(target));
}

void MprisSystemMediaPlatform::requestSetPosition(const QDBusObjectPath &track, qint64 positionUs) {
    if (_disposed || !canSeek()) return;
    // A request for an item that no longer plays is stale.
    if (track != trackPath()) return;
    emit seekRequested(std::chrono::milliseconds(mprisSystemMediaPlatformClampMs(positionUs / 1000, _state->durationMs)));
}

// Music only, since audiobooks are always published as sequential. An unknown status string
// matches no branch and is ignored.
void MprisSystemMediaPlatform::requestLoopStatus(const QString &status) {
    if (_disposed || !_state || !_state->isMusic()) return;
    if (status == QLatin1String("None")) emit playbackModeRequested(PlaybackMode::sequential);
    else if (status == QLatin1String("Track")) emit playbackModeRequested(PlaybackMode::repeatOne);
    // Shuffle already goes round the whole queue.
    else if (status == QLatin1String("Playlist") && !shuffle()) emit playbackModeRequested(PlaybackMode::repeatAll);
}

void MprisSystemMediaPlatform::requestShuffle(bool on) {
    // Without the comparison, switching shuffle off while it is already off would turn sequential
    // or repeatOne into repeatAll.
    if (_disposed || !_state || !_state->isMusic() || on == shuffle()) return;
    // Leaving shuffle goes to repeatAll, which keeps LoopStatus at "Playlist" on both sides of the
    // change.
    emit playbackModeRequested(on ? PlaybackMode::shuffle : PlaybackMode::repeatAll);
}

void MprisSystemMediaPlatform::raiseWindow() {
    if (_disposed) return;
    if (_options.raise) {
        _options.raise();
        return;
    }
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        // Skips popups, dialogs and tool windows; the first ordinary window is raised and the loop
        // ends there.
        if (window->type() != Qt::Window) continue;
        if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
        else window->show();
        window->raise();
        window->requestActivate();
        return;
    }
}

}  // namespace moravine

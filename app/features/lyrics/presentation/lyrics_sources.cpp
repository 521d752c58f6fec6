/*
 * Feeds the lyric models with live values and keeps the display awake on request.
 * TrackLyricsSource and PlayerFollower share one pattern: they listen to a provider to keep its
 * value and receive replacements, read the present value, and connect to its change signal.
 * Attaching a replacement first ends the previous connection, so changes arrive from one value at
 * a time. ScreenWakeLock talks to the session bus asynchronously and remembers a granted
 * inhibition by its cookie.
 */
#include "features/lyrics/presentation/lyrics_sources.h"

#include "l10n/failure_text.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace moravine {

// ---- TrackLyricsSource ------------------------------------------------------

TrackLyricsSource::TrackLyricsSource(QObject *parent) : QObject(parent) {}

void TrackLyricsSource::setTrackId(const QString &trackId) {
    // The same id is skipped only when a lyrics value is attached, so setting it again after a
    // read that gave none tries once more.
    if (trackId == _trackId && (_lyrics || trackId.isEmpty())) return;
    _trackId = trackId;
    // Everything tied to the previous track is let go before the new one is looked up, so a late
    // change of the old lyrics is not reported under the new id.
    disconnect(_lyricsConnection);
    disconnect(_offsetConnection);
    _lyricsSubscription = {};
    _offsetSubscription = {};
    _lyrics.reset();
    _offset.reset();
    if (!_trackId.isEmpty()) {
        ProviderContainer &c = ProviderContainer::instance();
        QPointer<TrackLyricsSource> guard(this);
        // Listening keeps the values alive and brings rebuilt ones (after an
        // invalidation) to this source.
        _lyricsSubscription = c.listen<LyricsValue>(lyricsProvider(_trackId), [guard](const std::shared_ptr<LyricsValue> &value) {
            if (guard) guard->_attachLyrics(value);
        });
        _offsetSubscription = c.listen<LyricsOffsetController>(
            lyricsOffsetProvider(_trackId), [guard](const std::shared_ptr<LyricsOffsetController> &value) {
                if (guard) guard->_attachOffset(value);
            });
        // The present values are attached here and the listeners bring later ones. Each attach
        // emits its own signal, so this branch returns before the two emits below, which serve the
        // empty id.
        _attachLyrics(c.read(lyricsProvider(_trackId)));
        _attachOffset(c.read(lyricsOffsetProvider(_trackId)));
        return;
    }
    Q_EMIT lyricsChanged();
    Q_EMIT offsetChanged();
}

// Disconnecting first matters even when the same value is attached twice: a second connection
// would deliver each change twice. A null value is accepted and then reads as Status::none.
void TrackLyricsSource::_attachLyrics(std::shared_ptr<LyricsValue> value) {
    disconnect(_lyricsConnection);
    _lyrics = std::move(value);
    if (_lyrics) _lyricsConnection = connect(_lyrics.get(), &TracksAsyncNotifier::changed, this, &TrackLyricsSource::lyricsChanged);
    Q_EMIT lyricsChanged();
}

void TrackLyricsSource::_attachOffset(std::shared_ptr<LyricsOffsetController> offset) {
    disconnect(_offsetConnection);
    _offset = std::move(offset);
    if (_offset)
        _offsetConnection = connect(_offset.get(), &LyricsOffsetController::stateChanged, this, &TrackLyricsSource::offsetChanged);
    Q_EMIT offsetChanged();
}

QString TrackLyricsSource::statusName() const {
    switch (status()) {
    case Status::data: return QStringLiteral("data");
    case Status::error: return QStringLiteral("error");
    case Status::none:
    case Status::loading: break;
    }
    return QStringLiteral("loading");
}

TrackLyricsSource::Status TrackLyricsSource::status() const {
    if (!_lyrics) return Status::none;
    switch (_lyrics->status()) {
    case TracksAsyncNotifier::Status::loading: return Status::loading;
    case TracksAsyncNotifier::Status::data: return Status::data;
    case TracksAsyncNotifier::Status::error: return Status::error;
    }
    return Status::none;
}

// Depends on a value being present and not on the status, so text that the notifier still holds in
// another state is returned too.
QString TrackLyricsSource::content() const { return _lyrics && _lyrics->value() ? _lyrics->value()->content : QString(); }

QString TrackLyricsSource::lyricsTrackId() const {
    return _lyrics && _lyrics->value() && !_lyrics->value()->trackId.isEmpty() ? _lyrics->value()->trackId : _trackId;
}

QString TrackLyricsSource::errorText() const {
    if (!_lyrics || !_lyrics->hasError()) return {};
    return FailureText::of(_lyrics->error());
}

// A controller can be attached before it has an offset, so both are tested. setOffset relies on
// this to refuse a change until there is an offset to replace.
bool TrackLyricsSource::offsetLoaded() const { return _offset && _offset->offset().has_value(); }

std::chrono::milliseconds TrackLyricsSource::offset() const {
    return _offset ? _offset->offsetOrZero() : std::chrono::milliseconds(0);
}

namespace {
// The shared pointer is taken by value, so the coroutine keeps the controller alive until the save
// ends, even if the source moves to another track meanwhile. Nobody awaits the task, so a failure
// has to be caught and logged here.
QCoro::Task<void> storeOffset(std::shared_ptr<LyricsOffsetController> controller, std::chrono::milliseconds offset) {
    try {
        auto task = controller->setOffset(offset);
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("offset_save_failed"),
                      {{QStringLiteral("track_id"), controller->trackId()}}, std::current_exception());
    }
}
}  // namespace

void TrackLyricsSource::setOffset(std::chrono::milliseconds offset) {
    if (!offsetLoaded()) return;
    // A QCoro task starts at once and runs on without being awaited. Views learn of the new offset
    // through the controller's stateChanged signal.
    storeOffset(_offset, offset);
}

// ---- PlayerFollower -----------------------------------------------------------

PlayerFollower::PlayerFollower(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    QPointer<PlayerFollower> guard(this);
    _subscription = c.listen<PlayerController>(playerControllerProvider, [guard](const std::shared_ptr<PlayerController> &player) {
        if (guard) guard->_attach(player);
    });
    _attach(c.read(playerControllerProvider));
}

void PlayerFollower::_attach(std::shared_ptr<PlayerController> player) {
    // The listener and the constructor's read may deliver the same player, and an equal pointer
    // needs no new connection or signal. A change to null is stored and announced, after which
    // state() returns null.
    if (player == _player) return;
    disconnect(_connection);
    _player = std::move(player);
    if (_player) _connection = connect(_player.get(), &PlayerController::stateChanged, this, &PlayerFollower::stateChanged);
    Q_EMIT stateChanged();
}

// ---- ScreenWakeLock -------------------------------------------------------------

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
}  // namespace

ScreenWakeLock::ScreenWakeLock(QObject *parent) : QObject(parent) {}

// Either a request is still under way or a cookie is held, never both, since the cookie is set
// only after the pending watcher has been cleared. Both cases end in an UnInhibit for whatever was
// granted.
ScreenWakeLock::~ScreenWakeLock() {
    _wanted = false;
    if (auto *pending = qobject_cast<QDBusPendingCallWatcher *>(_pending.data())) {
        // An Inhibit still on its way: release what it grants once it lands.
        pending->setParent(nullptr);
        // Without a parent the watcher outlives this object. It is the context of its own
        // connection, so the lambda still runs when the reply lands, and it touches no member of
        // the destroyed lock.
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending, [](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) return;
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
            call << reply.value();
            QDBusConnection::sessionBus().asyncCall(call);
        });
    }
    if (_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *_cookie;
        QDBusConnection::sessionBus().asyncCall(call);
    }
}

void ScreenWakeLock::setEnabled(bool enabled) {
    // _wanted records the wish, and isEnabled reports just that: it can be true while the request
    // is pending, refused or impossible without a session bus.
    if (enabled == _wanted) return;
    _wanted = enabled;
    _sync();
}

// One request at a time; a reply that arrives after the lock was released
// is released at once.
void ScreenWakeLock::_sync() {
    // A wish that changes during a request is not lost, because a successful reply calls _sync
    // again. Switched on and off before the reply, the cookie arrives, _wanted is false, and
    // UnInhibit follows.
    if (_requesting) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (_wanted && !_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("Moravine") << QStringLiteral("Showing lyrics");
        _requesting = true;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        _pending = watcher;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            // deleteLater waits for the event loop, so the reply can still be read from the
            // watcher below.
            w->deleteLater();
            _pending = nullptr;
            // Has to be cleared before the _sync call at the end, which would otherwise return at
            // once.
            _requesting = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                DiagLog::diagnostic(QStringLiteral("lyrics"), QStringLiteral("wake_lock_unavailable"),
                                    {{QStringLiteral("error"), reply.error().message()}});
                // A refused request is not repeated here; the next one is made when setEnabled
                // changes from false to true.
                return;
            }
            _cookie = reply.value();
            _sync();
        });
    } else if (!_wanted && _cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *_cookie;
        // The message already carries the cookie, so it is forgotten without waiting for an
        // answer, and a later enable asks for a new one.
        _cookie.reset();
        bus.asyncCall(call);
    }
}

}  // namespace moravine

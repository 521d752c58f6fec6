// CastController: following the active target (the status poll and the
// cast list's moves) and the transport sent to it (cast_controller.h).

#include "features/casting/application/cast_controller.h"

#include <qcoro/qcorotimer.h>

namespace moravine {

namespace {

bool castControllerTransportStateIs(const QString &state, const char *word) { return state.toUpper() == QLatin1String(word); }

}  // namespace

// ---- polling -------------------------------------------------------------------------------

void CastController::_onPollTick() {
    if (_disposed) return;
    // A tick waits for nothing: not for a transport command or a cast still
    // under way, nor for the previous tick on a slow target.
    auto self = shared_from_this();
    [](std::shared_ptr<CastController> self) -> QCoro::Task<void> {
        auto poll = self->_poll();
        try {
            co_await std::move(poll);
        } catch (...) {
        }
    }(self);
}

bool CastController::_mayAdvance(const CastDevice &target, bool ended) const {
    return ended && _hasSeenPlaying && _castStartedAt.isValid() &&
           _castStartedAt.elapsed() >= _deps.timings.endGrace.count() && _queue && _queueDevice &&
           _queueDevice->id == target.id && !_advancing;
}

// Runs on its own; the move to the next track goes through the operation queue.
QCoro::Task<void> CastController::_poll() {
    auto self = shared_from_this();
    if (_disposed) co_return;
    const std::optional<CastDevice> target = _state.activeCastDevice();
    if (!target) {
        _stopPolling();
        co_return;
    }
    bool ended = false;
    if (target->airPlayDevice) {
        AirPlayPlaybackStatus status;
        try {
            auto read = _deps.airPlay->getStatus(target->airPlayDevice->id);
            status = co_await std::move(read);
        } catch (...) {
            co_return;
        }
        // Disconnected meanwhile: the answer is of no target any more.
        if (self->_disposed || self->_state.activeCastDevice() != target) co_return;
        self->_publish([&](CastState &s) {
            s.airPlayStatus = status;
            if (status.volume >= 1) s.volume = status.volume;
        });
        if (status.isPlaying()) self->_hasSeenPlaying = true;
        ended = status.isStopped();
    } else if (target->dlnaDevice) {
        DlnaPlaybackStatus status;
        try {
            auto read = _deps.dlna->getStatus(*target->dlnaDevice);
            status = co_await std::move(read);
        } catch (...) {
            co_return;
        }
        if (self->_disposed || self->_state.activeCastDevice() != target) co_return;
        // A tick that could not read the transport state decides nothing: its
        // "STOPPED" is no end of the track, and the last known state stays.
        if (!status.transportStateRead) co_return;
        self->_publish([&](CastState &s) {
            s.playbackStatus = status;
            if (status.volume) s.volume = *status.volume;
        });
        if (castControllerTransportStateIs(status.transportState, "PLAYING")) self->_hasSeenPlaying = true;
        ended = castControllerTransportStateIs(status.transportState, "STOPPED") || castControllerTransportStateIs(status.transportState, "NO_MEDIA_PRESENT");
    }
    if (self->_mayAdvance(*target, ended)) {
        // Taken before it waits in the queue, so an overlapping tick does
        // not move on a second time.
        self->_advancing = true;
        const CastDevice polled = *target;
        auto advance = self->_operations.run<void>([self, polled]() { return self->_advanceQueue(polled); });
        co_await std::move(advance);
    }
}

// Runs in the operation queue (from a poll tick).
QCoro::Task<void> CastController::_advanceQueue(CastDevice target) {
    auto self = shared_from_this();
    if (!_queue) {
        _advancing = false;
        co_return;
    }
    if (_queueIndex + 1 >= _queue->size()) {
        _stopPolling();
        _forgetQueue();
        _advancing = false;
        co_return;
    }
    _advancing = true;
    ++_queueIndex;
    const Track next = _queue->at(_queueIndex);
    bool started = false;
    try {
        auto cast = self->_castTrackSteps(next, target, true);
        co_await std::move(cast);
        started = true;
    } catch (...) {
    }
    if (!started && !self->_disposed) {
        auto pause = QCoro::sleepFor(self->_deps.timings.retryPause);
        co_await std::move(pause);
        if (!self->_disposed) {
            try {
                auto cast = self->_castTrackSteps(next, target, true);
                co_await std::move(cast);
                started = true;
            } catch (...) {
                // Twice refused: the list and its position stay, the poll ends.
                self->_stopPolling();
            }
        }
    }
    self->_advancing = false;
    if (!started || self->_disposed) co_return;
    // Not awaited here: the hook may forward a pause to this queue.
    [](std::shared_ptr<CastController> self) -> QCoro::Task<void> {
        auto hook = self->_runCastStartHook();
        co_await std::move(hook);
    }(self);
    self->_startPolling();
}

// ---- moving in the cast list --------------------------------------------------------------

QCoro::Task<void> CastController::skipInList(int step) {
    auto self = shared_from_this();
    auto run = _operations.run<void>([self, step]() -> QCoro::Task<void> {
        return [](std::shared_ptr<CastController> c, int by) -> QCoro::Task<void> {
            const std::optional<CastDevice> target = c->_state.activeCastDevice();
            if (!c->_queue || !c->_queueDevice || !target || c->_queueDevice->id != target->id) co_return;
            const int index = c->_queueIndex + by;
            if (index < 0 || index >= c->_queue->size()) co_return;
            c->_queueIndex = index;
            const Track track = c->_queue->at(index);
            c->_advancing = true;
            try {
                auto cast = c->_castTrackSteps(track, *target, true);
                co_await std::move(cast);
            } catch (...) {
                // The state carries the failure.
            }
            c->_advancing = false;
        }(self, step);
    });
    co_await std::move(run);
    if (!self->_disposed && self->_state.activeCastDevice()) self->_startPolling();
}

// ---- transport -----------------------------------------------------------------------------

// Transport, seek and volume go to the target at once: a cast that is
// still settling or a slow status read never holds back the user's pause.
QCoro::Task<void> CastController::pause() {
    auto self = shared_from_this();
    auto run = self->_transport(QStringLiteral("pause"));
    co_await std::move(run);
}

QCoro::Task<void> CastController::resume() {
    auto self = shared_from_this();
    auto run = self->_transport(QStringLiteral("resume"));
    co_await std::move(run);
}

QCoro::Task<void> CastController::stop() {
    auto self = shared_from_this();
    _forgetQueue();
    auto run = self->_transport(QStringLiteral("stop"));
    co_await std::move(run);
}

// The caller holds a keep-alive.
QCoro::Task<void> CastController::_transport(QString command) {
    auto self = shared_from_this();
    const std::optional<CastDevice> target = _state.activeCastDevice();
    if (!target) co_return;
    try {
        if (target->airPlayDevice) {
            const auto airPlay = _deps.airPlay;
            const QString id = target->airPlayDevice->id;
            auto send = command == QLatin1String("pause")    ? airPlay->pause(id)
                        : command == QLatin1String("resume") ? airPlay->resume(id)
                                                             : airPlay->stop(id);
            co_await std::move(send);
            auto read = airPlay->getStatus(id);
            const AirPlayPlaybackStatus status = co_await std::move(read);
            if (self->_state.activeCastDevice() != target) co_return;
            self->_publish([&](CastState &s) { s.airPlayStatus = status; });
        } else if (target->dlnaDevice) {
            const auto dlna = _deps.dlna;
            const DlnaDevice device = *target->dlnaDevice;
            auto send = command == QLatin1String("pause")    ? dlna->pause(device)
                        : command == QLatin1String("resume") ? dlna->resume(device)
                                                             : dlna->stop(device);
            co_await std::move(send);
            auto read = dlna->getStatus(device);
            const DlnaPlaybackStatus status = co_await std::move(read);
            if (self->_state.activeCastDevice() != target) co_return;
            self->_publish([&](CastState &s) { s.playbackStatus = status; });
        }
    } catch (...) {
        // The target's refusal shows in the next poll.
    }
}

QCoro::Task<void> CastController::seek(qint64 positionMs) {
    auto self = shared_from_this();
    auto run = self->_sendSeek(positionMs);
    co_await std::move(run);
}

// The caller holds a keep-alive.
QCoro::Task<void> CastController::_sendSeek(qint64 positionMs) {
    auto self = shared_from_this();
    const std::optional<AirPlayDevice> target = _state.activeAirPlayDevice;
    if (!target) co_return;
    const auto airPlay = _deps.airPlay;
    try {
        auto send = airPlay->seek(target->id, positionMs);
        co_await std::move(send);
        auto read = airPlay->getStatus(target->id);
        const AirPlayPlaybackStatus status = co_await std::move(read);
        if (!self->_state.activeAirPlayDevice || self->_state.activeAirPlayDevice->id != target->id) co_return;
        self->_publish([&](CastState &s) { s.airPlayStatus = status; });
    } catch (...) {
    }
}

QCoro::Task<void> CastController::setVolume(int volume) {
    auto self = shared_from_this();
    _publish([volume](CastState &s) { s.volume = volume; });
    auto run = self->_sendVolume(volume);
    co_await std::move(run);
}

// The caller holds a keep-alive.
QCoro::Task<void> CastController::_sendVolume(int volume) {
    const std::optional<CastDevice> target = _state.activeCastDevice();
    if (!target) co_return;
    try {
        if (target->airPlayDevice) {
            auto send = _deps.airPlay->setVolume(target->airPlayDevice->id, volume);
            co_await std::move(send);
        } else if (target->dlnaDevice) {
            auto send = _deps.dlna->setVolume(*target->dlnaDevice, volume);
            co_await std::move(send);
        }
    } catch (...) {
    }
}

void CastController::disconnect() {
    _stopPolling();
    _forgetQueue();
    _leadsMusicPlayer = false;
    _publish([](CastState &s) {
        s.activeDevice.reset();
        s.activeAirPlayDevice.reset();
        s.playbackStatus.reset();
        s.airPlayStatus.reset();
    });
}

}  // namespace moravine

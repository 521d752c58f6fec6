// The music player's transport while a cast session is active
// (cast_session.h): what it offers, and the commands it hands over.

#include "features/player/application/player_controller.h"

namespace moravine {

std::shared_ptr<CastSession> PlayerController::activeCastSession() const {
    if (_disposed || !_deps.castSession) return nullptr;
    std::shared_ptr<CastSession> session = _deps.castSession();
    return session && session->isActive() ? session : nullptr;
}

bool PlayerController::transportPlaying() const {
    if (const auto session = activeCastSession()) return session->isPlaying();
    return isPlaying();
}

bool PlayerController::transportCanSkipNext() const {
    if (const auto session = activeCastSession()) return session->abilities().next;
    return _state.canSkipNext();
}

bool PlayerController::transportCanSkipPrevious() const {
    if (const auto session = activeCastSession()) return session->abilities().previous;
    return _state.canSkipPrevious();
}

bool PlayerController::transportCanSeek() const {
    if (const auto session = activeCastSession()) return session->abilities().seek;
    return _state.duration.count() > 0;
}

QCoro::Task<void> PlayerController::_commandCastSession(std::shared_ptr<CastSession> session,
                                                       std::function<QCoro::Task<void>(CastSession &)> command) {
    try {
        auto run = command(*session);
        co_await std::move(run);
    } catch (...) {
        // The session's target refused: it shows in the session's status.
    }
}

}  // namespace moravine

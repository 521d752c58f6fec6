#pragma once
// The music player's published state (the fields other features read so far).

#include "features/tracks/domain/track.h"

#include <chrono>
#include <optional>

namespace moravine {

enum class PlaybackStatus { idle, loading, playing, paused, completed, stopped, error };

struct PlaybackState {
    std::optional<Track> currentTrack;
    PlaybackStatus status = PlaybackStatus::idle;
    std::chrono::milliseconds position{0};
};

}  // namespace moravine

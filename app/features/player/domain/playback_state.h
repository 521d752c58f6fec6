#pragma once
// PlaybackState: everything screens, lyric outputs and other engines read
// about the music player, as one immutable record. The player controller is
// its only writer and replaces the whole record on every change; a watcher
// never keeps a reference expecting it to change.
//
//   PlaybackState next = state.copyWith({.status = PlaybackStatus::playing, .clearError = true});
//
// copyWith keeps every field that is not given. A field that may be none can
// only become none through its flag (clearTrack, clearAudioMetadata,
// clearError); code that needs more builds a fresh record.

#include "library/domain/track.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace moravine {

// In declaration order (screens and diagnostics rely on it).
enum class PlaybackStatus { idle, loading, playing, paused, completed, stopped, error };

// The value's index is its position here. A new player starts in repeatAll;
// the mode is never stored, so every start of the program begins there.
enum class PlaybackMode { sequential = 0, repeatOne = 1, shuffle = 2, repeatAll = 3 };

// "playing", "repeatAll": the value's own name (what diagnostics write).
QString playbackStatusName(PlaybackStatus status);
QString playbackModeName(PlaybackMode mode);
// "PlaybackStatus.playing", "PlaybackMode.repeatAll".
QString playbackStatusText(PlaybackStatus status);
QString playbackModeText(PlaybackMode mode);

// The mode after `mode` in the user's cycle:
// sequential -> repeatAll -> repeatOne -> shuffle -> sequential.
PlaybackMode nextPlaybackMode(PlaybackMode mode);

// Id -> track for the queue's known tracks.
using QueueTrackCache = QHash<QString, Track>;

struct PlaybackState {
    using Duration = std::chrono::milliseconds;

    std::optional<Track> currentTrack;
    // The queue's tracks whose metadata is known, in queue order.
    QList<Track> queue;
    // The queue as ids, in order: the authoritative queue.
    QStringList queueTrackIds;
    QueueTrackCache queueTrackCache;
    // Position of currentTrack in the queue; -1 for none.
    int currentIndex = -1;
    PlaybackMode playbackMode = PlaybackMode::repeatAll;
    PlaybackStatus status = PlaybackStatus::idle;
    Duration position{0};
    Duration duration{0};  // zero while not known
    Duration buffer{0};
    bool isBuffering = false;
    // Short format name shown to the user (flac, mp3, ... or the transcoding target).
    std::optional<QString> audioFormat;
    std::optional<int> sampleRateHz;    // positive values only
    std::optional<double> bitrateKbps;  // shown to the user
    bool isTranscoding = false;
    // User-facing failure text while status is error.
    std::optional<QString> errorMessage;

    // What copyWith changes. Fields left unset keep their value.
    struct Changes {
        std::optional<Track> currentTrack;
        std::optional<QList<Track>> queue;
        std::optional<QStringList> queueTrackIds;
        std::optional<QueueTrackCache> queueTrackCache;
        std::optional<int> currentIndex;
        std::optional<PlaybackMode> playbackMode;
        std::optional<PlaybackStatus> status;
        std::optional<Duration> position;
        std::optional<Duration> duration;
        std::optional<Duration> buffer;
        std::optional<bool> isBuffering;
        std::optional<QString> audioFormat;
        std::optional<int> sampleRateHz;
        std::optional<double> bitrateKbps;
        std::optional<bool> isTranscoding;
        std::optional<QString> errorMessage;
        // currentTrack becomes none; a given currentTrack is ignored.
        bool clearTrack = false;
        // audioFormat, sampleRateHz and bitrateKbps take the given value or
        // none; they do not keep the old values.
        bool clearAudioMetadata = false;
        // errorMessage becomes none; a given errorMessage is ignored.
        bool clearError = false;
    };

    PlaybackState copyWith(const Changes &changes) const;

    // queueTrackIds when not empty, else the ids of queue in order. Every
    // queue computation uses this list.
    QStringList effectiveQueueTrackIds() const;
    // queueTrackCache when not empty, else a map built from queue (later
    // duplicates overwrite earlier ones).
    QueueTrackCache effectiveQueueTrackCache() const;

    bool canSkipNext() const;
    // True whenever the position is above zero: previous then restarts the track.
    bool canSkipPrevious() const;
};

}  // namespace moravine

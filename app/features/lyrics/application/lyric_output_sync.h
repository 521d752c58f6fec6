#pragma once
// What the two lyric outputs outside the window (the desktop lyric panel and
// the tray lyric) share in following the music player:
//
// - LyricOutputSync, held by each output's controller: the player's latest
//   state, the playing track's lyrics (loaded once per track, with a load
//   generation that tells a stale answer from the current one), the track's
//   lyric offset, and the timing rules both outputs draw with (the active
//   cue at a position, where its line ends, the word timings of a line).
// - LyricOutputPlayerFollower, held by each output's provider: hands every
//   player state to the output and follows the playing track's lyric
//   offset, which it hands over too (zero without a track).

#include "core/providers/provider_container.h"
#include "features/lyrics/domain/lyrics.h"
#include "features/player/domain/playback_state.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class PlayerController;
class ProviderContainer;

class LyricOutputSync {
public:
    // How long the last line of a text counts as sung.
    static constexpr LyricDuration lastLineLength{4000};

    // The latest player state.
    void setPlayback(PlaybackState state) { _playback = std::move(state); }
    const std::optional<PlaybackState> &playback() const { return _playback; }
    // Whether an output shows nothing for the latest state: no track, or a
    // player that is idle, stopped or failed.
    bool showsNothing() const { return showsNothingFor(_playback); }
    static bool showsNothingFor(const std::optional<PlaybackState> &state);

    // The loaded track's lyrics.
    const std::optional<ParsedLyrics> &lyrics() const { return _lyrics; }
    const std::optional<QString> &lyricsTrackId() const { return _lyricsTrackId; }
    bool needsLoad(const QString &trackId) const { return _lyricsTrackId != trackId; }
    // Starts a load for `trackId`: forgets the lyrics held and gives the
    // load's generation.
    int beginLoad(const QString &trackId);
    // Whether a load begun with `generation` for `trackId` is still the one
    // that counts (no later load and no forget since).
    bool isCurrentLoad(int generation, const QString &trackId) const {
        return generation == _generation && _lyricsTrackId == trackId;
    }
    // The answer of the current load (parsed once per text, shared).
    void setLyrics(const Lyrics &lyrics);
    // Forgets the lyrics and the track; a load that is running no longer
    // counts.
    void forget();
    // Makes a running load stale without forgetting the lyrics.
    void invalidateLoads() { ++_generation; }
    int loadGeneration() const { return _generation; }

    // The lyric offset; true when it changed.
    bool setOffset(LyricDuration offset);
    LyricDuration offset() const { return _offset; }
    // A player position on the lyric's timeline (offset applied).
    LyricDuration timelinePosition(PlaybackState::Duration position) const;

    // The cue sung at `position` on the timeline.
    std::optional<qsizetype> activeCueIndex(LyricDuration position) const;
    // Where the line of cue `index` ends: at the next cue's start, or
    // lastLineLength after the last cue's. Without an index, lastLineLength
    // after `lineStart` (or `position` when that line has no time).
    LyricDuration lineEnd(std::optional<qsizetype> index, std::optional<LyricDuration> lineStart,
                          LyricDuration position) const;
    // The word timings of `line`: its own, else, when `synthesize`, timings
    // spread over the line up to `lineEnd`.
    static std::optional<LyricSyllableList> syllablesOf(const LyricLine &line, LyricDuration lineEnd,
                                                        bool synthesize);

private:
    std::optional<PlaybackState> _playback;
    std::optional<ParsedLyrics> _lyrics;
    std::optional<QString> _lyricsTrackId;
    int _generation = 0;
    LyricDuration _offset{0};
};

class LyricOutputPlayerFollower {
public:
    using OnOffset = std::function<void(LyricDuration)>;
    using OnPlayback = std::function<void(const PlaybackState &)>;

    LyricOutputPlayerFollower(QPointer<ProviderContainer> container, OnOffset onOffset, OnPlayback onPlayback);

    // Hands `player`'s state over, following the offset of a new track first.
    void handle(const std::shared_ptr<PlayerController> &player);
    // Starts listening to the player (once); `handle` runs for its current
    // state at once.
    void listen();
    bool isListening() const { return _player.active(); }
    // Stops listening to the player and to the offset.
    void reset();

private:
    QPointer<ProviderContainer> _container;
    OnOffset _onOffset;
    OnPlayback _onPlayback;
    QString _trackId;
    ProviderSubscription _offset;
    ProviderSubscription _player;
};

}  // namespace moravine

/*
 * Works out what a lyric output draws at a given moment and keeps it in step with the player. The
 * follower hands over a new track's offset first and then the playback state, so the first state
 * of that track is already timed correctly. An output begins a load with beginLoad and checks the
 * generation it got with isCurrentLoad before it calls setLyrics, which itself checks nothing. A
 * player position goes through timelinePosition before it is used to look up a cue.
 */
#include "features/lyrics/application/lyric_output_sync.h"

#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"
#include "features/lyrics/domain/word_timing_synthesizer.h"
#include "features/player/application/player_controller.h"

namespace moravine {

bool LyricOutputSync::showsNothingFor(const std::optional<PlaybackState> &state) {
    if (!state || !state->currentTrack) return true;
    const PlaybackStatus status = state->status;
    return status == PlaybackStatus::idle || status == PlaybackStatus::stopped || status == PlaybackStatus::error;
}

// The id is kept from the start of the load, so needsLoad stops asking for this track before the
// answer is in. If the generation was 4, this load gets 5, and an answer still carrying 4 fails
// isCurrentLoad.
int LyricOutputSync::beginLoad(const QString &trackId) {
    _lyricsTrackId = trackId;
    _lyrics.reset();
    return ++_generation;
}

void LyricOutputSync::setLyrics(const Lyrics &lyrics) { _lyrics = *ParsedLyricsCache::shared(lyrics.content); }

void LyricOutputSync::forget() {
    ++_generation;
    _lyrics.reset();
    _lyricsTrackId.reset();
}

bool LyricOutputSync::setOffset(LyricDuration offset) {
    if (offset == _offset) return false;
    _offset = offset;
    return true;
}

LyricDuration LyricOutputSync::timelinePosition(PlaybackState::Duration position) const {
    return lyricsTimelinePosition(std::chrono::duration_cast<LyricDuration>(position), _offset);
}

std::optional<qsizetype> LyricOutputSync::activeCueIndex(LyricDuration position) const {
    if (!_lyrics) return std::nullopt;
    return _lyrics->activeCueIndexAt(position);
}

// The index must come from the lyrics now held, as it is used unchecked. If the last cue starts at
// 60000, its line ends at 64000. A following cue without a time ends the line at its own start,
// giving it no length.
LyricDuration LyricOutputSync::lineEnd(std::optional<qsizetype> index, std::optional<LyricDuration> lineStart,
                                       LyricDuration position) const {
    if (!index || !_lyrics) return lineStart.value_or(position) + lastLineLength;
    const auto &cues = _lyrics->cues();
    const LyricDuration start = cues[*index].time.value_or(position);
    if (*index + 1 < cues.size()) return cues[*index + 1].time.value_or(start);
    return start + lastLineLength;
}

// An empty list counts as no timings when synthesizing. Without `synthesize` it is returned as it
// is, so a caller can get an empty list as well as none.
std::optional<LyricSyllableList> LyricOutputSync::syllablesOf(const LyricLine &line, LyricDuration lineEnd,
                                                              bool synthesize) {
    std::optional<LyricSyllableList> syllables = line.syllables;
    if ((!syllables || syllables->isEmpty()) && synthesize) syllables = WordTimingSynthesizer::synthesize(line, lineEnd);
    return syllables;
}

// ---- following the player ------------------------------------------------------------------

LyricOutputPlayerFollower::LyricOutputPlayerFollower(QPointer<ProviderContainer> container, OnOffset onOffset,
                                                     OnPlayback onPlayback)
    : _container(std::move(container)), _onOffset(std::move(onOffset)), _onPlayback(std::move(onPlayback)) {}

void LyricOutputPlayerFollower::handle(const std::shared_ptr<PlayerController> &player) {
    if (!player) return;
    const PlaybackState state = player->state();
    const QString trackId = state.currentTrack ? state.currentTrack->id : QString();
    if (trackId != _trackId) {
        _trackId = trackId;
        _offset.reset();
        if (trackId.isEmpty()) {
            _onOffset(LyricDuration(0));
        } else if (_container) {
            // Captures a copy of the callback and not the follower. Until the stored offset has
            // loaded this hands over zero, and the change that follows brings the real value.
            std::function<void(const std::shared_ptr<LyricsOffsetController> &)> onOffset =
                [take = _onOffset](const std::shared_ptr<LyricsOffsetController> &offset) {
                    take(std::chrono::duration_cast<LyricDuration>(offset->offsetOrZero()));
                };
            _offset = _container->listen(lyricsOffsetProvider(trackId), onOffset, true);
        }
    }
    _onPlayback(state);
}

// The listener holds a bare `this`, so the subscription must not outlive the follower.
void LyricOutputPlayerFollower::listen() {
    if (!_container || _player.active()) return;
    std::function<void(const std::shared_ptr<PlayerController> &)> onPlayer =
        [this](const std::shared_ptr<PlayerController> &player) { handle(player); };
    _player = _container->listen(playerControllerProvider, onPlayer, true);
}

void LyricOutputPlayerFollower::reset() {
    _player.reset();
    _offset.reset();
}

}  // namespace moravine

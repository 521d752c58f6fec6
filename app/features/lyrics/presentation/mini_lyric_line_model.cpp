/*
 * Keeps a single lyric line in step with the player. Changes of the track, the lyrics and the
 * player state all end in recompute, which looks up the cue at the current position and emits only
 * when the text differs. The parsed document is kept between position updates and dropped whenever
 * the lyrics change, so the next recompute parses again.
 */
#include "features/lyrics/presentation/mini_lyric_line_model.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"

#include "features/player/application/player_controller.h"

#include <QPointer>

namespace moravine {

MiniLyricLineModel::MiniLyricLineModel(QObject *parent) : QObject(parent) {
    auto player = ProviderContainer::instance().read(playerControllerProvider);
    _playerConnection = connect(player.get(), &PlayerController::stateChanged, this, &MiniLyricLineModel::recompute);
}

void MiniLyricLineModel::setTrackId(const QString &trackId) {
    if (trackId == _trackId) return;
    _trackId = trackId;
    Q_EMIT trackIdChanged();
    reloadLyrics();
}

// Lets go of the old track's lyrics first and finishes with recompute in every case, so an empty
// track id clears the line.
void MiniLyricLineModel::reloadLyrics() {
    disconnect(_lyricsConnection);
    _lyricsSubscription = {};
    _lyrics.reset();
    _parsed.reset();
    if (!_trackId.isEmpty()) {
        ProviderContainer &c = ProviderContainer::instance();
        const Provider<LyricsValue> &provider = lyricsProvider(_trackId);
        QPointer<MiniLyricLineModel> guard(this);
        // Listening keeps the lyrics alive while the line is shown.
        _lyricsSubscription = c.listen<LyricsValue>(provider, [guard](const std::shared_ptr<LyricsValue> &value) {
            if (!guard) return;
            disconnect(guard->_lyricsConnection);
            // A rebuilt value takes over together with a new connection, and the parse of the old
            // content is dropped with it.
            guard->_lyrics = value;
            guard->_parsed.reset();
            guard->_lyricsConnection = connect(value.get(), &TracksAsyncNotifier::changed, guard.data(), [guard]() {
                if (!guard) return;
                guard->_parsed.reset();
                guard->recompute();
            });
            guard->recompute();
        });
        _lyrics = c.read(provider);
        if (_lyrics)
            _lyricsConnection = connect(_lyrics.get(), &TracksAsyncNotifier::changed, this, [this]() {
                // A change may bring other content, so the stored parse cannot be kept.
                _parsed.reset();
                recompute();
            });
    }
    recompute();
}

// Only the first line of a cue counts: "  Hello " followed by a second line gives "Hello", and a
// blank first line gives none even if the second has text.
std::optional<QString> MiniLyricLineModel::lineAt(const ParsedLyrics &lyrics, std::chrono::milliseconds position) {
    const auto index = lyrics.activeCueIndexAt(position);
    if (!index || *index < 0 || *index >= lyrics.cues().size()) return std::nullopt;
    const LyricCue &cue = lyrics.cues().at(*index);
    if (cue.lines.isEmpty()) return std::nullopt;
    const QString text = cue.lines.first().text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void MiniLyricLineModel::recompute() {
    QString next;
    if (_lyrics && _lyrics->value()) {
        // Parses only on the first pass after a reset; later position changes reuse the stored
        // copy.
        if (!_parsed) _parsed = *ParsedLyricsCache::shared(_lyrics->value()->content);
        auto player = ProviderContainer::instance().read(playerControllerProvider);
        next = lineAt(*_parsed, player->state().position).value_or(QString());
    }
    // Many positions fall within the same cue, so an unchanged text ends here without a signal.
    if (next == _line) return;
    _line = next;
    Q_EMIT lineChanged();
}

}  // namespace moravine

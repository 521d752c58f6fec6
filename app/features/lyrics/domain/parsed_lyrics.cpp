/*
 * Answers which lyric text belongs to a playback position and converts between playback and lyric
 * time. The position queries scan the cues in order and rely on timed cues ascending.
 */
#include "features/lyrics/domain/parsed_lyrics.h"

#include <QStringList>

namespace moravine {

QString LyricCue::text() const {
    QStringList texts;
    texts.reserve(lines.size());
    for (const LyricLine &line : lines) texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

QString ParsedLyrics::displayText() const {
    QStringList texts;
    texts.reserve(_lines.size());
    for (const LyricLine &line : _lines) texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

bool ParsedLyrics::hasTimestamps() const {
    for (const LyricLine &line : _lines)
        if (line.time) return true;
    return false;
}

// With cues at 1 s and 5 s, position 3 s keeps index 0 and stops at the second cue; 0.5 s also
// gives 0, through the fallback.
std::optional<qsizetype> ParsedLyrics::activeCueIndexAt(LyricDuration position) const {
    std::optional<qsizetype> kept;
    for (qsizetype i = 0; i < _cues.size(); ++i) {
        const std::optional<LyricDuration> &time = _cues[i].time;
        if (!time) continue;
        if (*time <= position) {
            kept = i;
            continue;
        }
        // Before the first time stamp the first timed cue shows as current.
        return kept ? kept : std::optional<qsizetype>(i);
    }
    // Reached when every timed cue has started, or with nothing kept when none is timed.
    return kept;
}

QString ParsedLyrics::textAt(LyricDuration position) const {
    const LyricCue *first = nullptr;
    const LyricCue *started = nullptr;
    for (const LyricCue &cue : _cues) {
        if (!cue.time) continue;
        if (!first) first = &cue;
        // Later matches overwrite earlier ones, so among equal times the last cue wins, as in
        // activeCueIndexAt.
        if (*cue.time <= position) started = &cue;
    }
    if (!first) return displayText();
    return (started ? started : first)->text();
}

LyricDuration lyricsTimelinePosition(LyricDuration playbackPosition, LyricDuration offset) {
    const LyricDuration sum = playbackPosition + offset;
    return sum < LyricDuration::zero() ? LyricDuration::zero() : sum;
}

// With offset 2 s, a line at 12 s seeks to 10 s, while one at 1 s is held at zero.
LyricDuration playbackPositionForLyricsTimestamp(LyricDuration lyricTime, LyricDuration offset) {
    const LyricDuration difference = lyricTime - offset;
    return difference < LyricDuration::zero() ? LyricDuration::zero() : difference;
}

}  // namespace moravine

#pragma once
// The parsed form of a track's lyrics and the read-only queries every lyric
// view and output asks of it.
//
// Times are durations from the start of the track (microsecond resolution;
// the parser only produces whole, non-negative milliseconds). `lines` holds
// every timed line in ascending time (equal times keep their source order),
// then every untimed line in source order; `cues` groups them into what is
// shown together: one line, or a line with its translation (or with a second
// line of the same time). Untimed lines are always cues of their own, so the
// timed cues form a prefix of `cues`.

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace moravine {

using LyricDuration = std::chrono::microseconds;

// One timed word or syllable of a line.
struct LyricSyllable {
    QString text;
    LyricDuration start{0};
    LyricDuration end{0};
    // The source gave no end: `end` is a guess (only ever the last word).
    bool endInferred = false;

    // Same text and start; the given end (or the old one); never inferred.
    LyricSyllable copyWith(std::optional<LyricDuration> newEnd = std::nullopt) const {
        LyricSyllable copy = *this;
        if (newEnd) copy.end = *newEnd;
        copy.endInferred = false;
        return copy;
    }

    bool operator==(const LyricSyllable &other) const = default;
};

using LyricSyllableList = QList<LyricSyllable>;

struct LyricLine {
    // The text without time stamps and tags.
    QString text;
    // Absent for an untimed line.
    std::optional<LyricDuration> time;
    // Word timings; absent when the source has none (may be present and empty).
    std::optional<LyricSyllableList> syllables;

    bool operator==(const LyricLine &other) const = default;
};

struct LyricCue {
    // One or two lines.
    QList<LyricLine> lines;
    // The first line's time.
    std::optional<LyricDuration> time;

    // The lines' texts joined by "\n".
    QString text() const;

    bool operator==(const LyricCue &other) const = default;
};

class ParsedLyrics {
public:
    ParsedLyrics() = default;
    ParsedLyrics(QList<LyricLine> lines, QList<LyricCue> cues) : _lines(std::move(lines)), _cues(std::move(cues)) {}

    // Parses one raw lyric document; never fails (see lyric_text_parser.cpp).
    static ParsedLyrics parse(const QString &content);

    const QList<LyricLine> &lines() const { return _lines; }
    const QList<LyricCue> &cues() const { return _cues; }

    // Every line's text, joined by "\n".
    QString displayText() const;
    bool hasTimestamps() const;

    // The cue shown at `position`: the last timed cue that has started,
    // the first timed cue before any has started, none without timed cues.
    std::optional<qsizetype> activeCueIndexAt(LyricDuration position) const;
    // The text shown at `position`: the active timed cue's text, or every
    // line when nothing is timed.
    QString textAt(LyricDuration position) const;

private:
    QList<LyricLine> _lines;
    QList<LyricCue> _cues;
};

// Playback time to lyric time with a per-track offset (a positive offset
// shows lines earlier); never below zero.
LyricDuration lyricsTimelinePosition(LyricDuration playbackPosition, LyricDuration offset);
// The inverse (seeking to a tapped line); never below zero.
LyricDuration playbackPositionForLyricsTimestamp(LyricDuration lyricTime, LyricDuration offset);

}  // namespace moravine

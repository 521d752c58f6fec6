#pragma once
// The two word-by-word effects of the active lyric line, as pure functions of
// the lyric-timeline position, the line's words and its text, so that every
// view and output animates alike:
// - fill: the text is coloured left to right as the words are sung;
// - bounce: the character being sung is lifted and squashed, everything
//   before it highlighted.
// Text indices are UTF-16 offsets into the line's text. Words are found in
// the text in order, each at or after the end of the previous one; words
// that do not occur are skipped.

#include "features/lyrics/domain/parsed_lyrics.h"

namespace moravine {

// Where a word of the line lies in its text: [start, end).
struct LyricWordRange {
    const LyricSyllable *word;
    int start;
    int end;
};

// Each word at its next occurrence after the previous word.
QList<LyricWordRange> locateLyricWords(const LyricSyllableList &words, const QString &text);

// The user-perceived characters (extended grapheme clusters: an emoji with
// its modifiers, a letter with its combining marks) of `text` from `from` up
// to `to` (-1: the end), as [start, end) offsets into `text`; a character
// running past `to` ends there.
QList<std::pair<int, int>> lyricCharacters(const QString &text, int from = 0, int to = -1);

struct WordByWordFillState {
    int completedTextEnd = 0;  // everything before this is fully sung
    int activeTextStart = 0;   // the word being sung
    int activeTextEnd = 0;     // (exclusive)
    double activeProgress = 0;  // share of the active word's time passed, 0..1
    double lineProgress = 0;    // share of the line's text filled, 0..1

    static WordByWordFillState finished(int textLength) { return {textLength, textLength, textLength, 1, 1}; }
    bool operator==(const WordByWordFillState &other) const = default;
};

struct WordBounceFrame {
    int activeStart = 0;  // the lifted character; the text before it is highlighted
    int activeEnd = 0;    // (exclusive); equal to activeStart when nothing is lifted
    int highlightEnd = 0;  // nothing lifted: the text before this is highlighted
    double lift = 0;       // fraction of the font size, -0.1..0.3
    double scaleX = 1;
    double scaleY = 1;

    static WordBounceFrame rest(int index) { return {index, index, index, 0, 1, 1}; }
    bool isAnimating() const;
    bool operator==(const WordBounceFrame &other) const = default;
};

struct WordBounceScales {
    double scaleX = 1;
    double scaleY = 1;
};

WordByWordFillState wordByWordFillState(LyricDuration position, const LyricSyllableList &words, const QString &text);
WordBounceFrame wordBounceFrame(LyricDuration position, const LyricSyllableList &words, const QString &text);
// Lift over the progress of the sung character: up to 0.3 by 0.28, then a
// damped swing that dips slightly below zero and is back at 0 by 1.
double wordBounceLiftCurve(double progress);
// Taller and narrower when lifted, wider and shorter below zero.
WordBounceScales wordBounceScalesFor(double lift);

}  // namespace moravine

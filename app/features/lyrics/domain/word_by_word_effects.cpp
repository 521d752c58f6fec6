/*
 * Computes the fill and bounce state of a lyric line for one moment, keeping nothing between
 * calls. Both effects first locate the words in the text, then take the first located word that
 * has not ended as the active one. The share of that word's time already passed gives the filled
 * part of the line, or picks the character to lift, whose height and scales come from two small
 * curves. When every located word has ended, both report the whole text as done.
 */
#include "features/lyrics/domain/word_by_word_effects.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace moravine {

// The ranges point into `words`, so that list must outlive them and stay unchanged. The moving
// cursor keeps repeated words apart: "la " and "la" in "la la" give [0, 3) and [3, 5).
QList<LyricWordRange> locateLyricWords(const LyricSyllableList &words, const QString &text) {
    QList<LyricWordRange> ranges;
    qsizetype cursor = 0;
    for (const LyricSyllable &word : words) {
        if (word.text.isEmpty() || cursor >= text.size()) continue;
        const qsizetype found = text.indexOf(word.text, cursor);
        // The cursor stays put, so one word that does not occur does not stop later ones from
        // being found.
        if (found < 0) continue;
        cursor = found + word.text.size();
        ranges.append(LyricWordRange{&word, int(found), int(cursor)});
    }
    return ranges;
}

namespace {

// Needs a word that ends after it starts, as the length is the divisor; both callers check this
// first.
double shareOf(LyricDuration position, const LyricSyllable &word) {
    return double((position - word.start).count()) / double((word.end - word.start).count());
}

}  // namespace

// scaleX needs no test, because wordBounceScalesFor moves it away from 1 only together with
// scaleY.
bool WordBounceFrame::isAnimating() const { return std::abs(lift) > 0.001 || std::abs(scaleY - 1) > 0.001; }

WordByWordFillState wordByWordFillState(LyricDuration position, const LyricSyllableList &words, const QString &text) {
    if (text.isEmpty() || words.isEmpty()) return {};
    const QList<LyricWordRange> ranges = locateLyricWords(words, text);
    if (ranges.isEmpty()) return {};
    for (const LyricWordRange &range : ranges) {
        const LyricSyllable &word = *range.word;
        // In a pause between two words this selects the coming one, with progress 0, so the fill
        // waits at its start.
        if (word.end <= position) continue;
        double progress = 0;  // not begun yet
        if (position > word.start && word.end > word.start) progress = std::clamp(shareOf(position, word), 0.0, 1.0);
        const int length = range.end - range.start;
        // For "Hello world" with "world" at [6, 11) and half sung, this is (6 + 5 * 0.5) / 11,
        // about 0.77.
        const double line = std::clamp((range.start + length * progress) / double(text.size()), 0.0, 1.0);
        return {range.start, range.start, range.end, progress, line};
    }
    return WordByWordFillState::finished(int(text.size()));
}

QList<std::pair<int, int>> lyricCharacters(const QString &text, int from, int to) {
    const int end = to < 0 ? int(text.size()) : std::min(to, int(text.size()));
    QList<std::pair<int, int>> characters;
    int start = std::max(from, 0);
    if (start >= end) return characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(start);
    while (start < end && finder.toNextBoundary() != -1) {
        // Cuts a character that runs past the end, so no range leaves the requested part.
        const int next = std::min(int(finder.position()), end);
        if (next > start) characters.append({start, next});
        start = next;
    }
    return characters;
}

WordBounceFrame wordBounceFrame(LyricDuration position, const LyricSyllableList &words, const QString &text) {
    if (text.isEmpty() || words.isEmpty()) return WordBounceFrame::rest(0);
    for (const LyricWordRange &range : locateLyricWords(words, text)) {
        const LyricSyllable &word = *range.word;
        if (word.end <= position) continue;
        // Before the word begins nothing is lifted, but the text in front of it stays highlighted.
        if (word.start >= position || word.end <= word.start) return WordBounceFrame::rest(range.start);

        const double progress = std::clamp(shareOf(position, word), 0.0, 1.0);
        // An emoji with modifiers or a letter with combining marks moves as one.
        QList<std::pair<int, int>> characters = lyricCharacters(word.text);
        if (characters.isEmpty()) characters.append({0, int(word.text.size())});
        const int n = int(characters.size());
        // The word's time is split evenly among its characters. With 4 characters and progress
        // 0.6, n * progress is 2.4, so the character at index 2 is active and 0.4 through its own
        // share. The clamp keeps k valid when progress is 1.
        const int k = std::clamp(int(std::floor(n * progress)), 0, n - 1);
        const double own = std::clamp(n * progress - k, 0.0, 1.0);
        const double lift = wordBounceLiftCurve(own);
        const WordBounceScales scales = wordBounceScalesFor(lift);
        // The character offsets count from the word's start, so the word's place in the line is
        // added.
        const int start = range.start + characters[k].first;
        const int end = range.start + characters[k].second;
        return {start, end, end, lift, scales.scaleX, scales.scaleY};
    }
    return WordBounceFrame::rest(int(text.size()));
}

double wordBounceLiftCurve(double progress) {
    const double x = std::isfinite(progress) ? progress : 0.0;
    if (x <= 0 || x >= 1) return 0;
    // Quick rise that slows towards the top: 0.225 at 0.14. It reaches 0.3 at 0.28, where the
    // falling part also starts, so the two join without a jump.
    if (x < 0.28) {
        const double a = 1 - x / 0.28;
        return 0.3 * (1 - a * a);
    }
    const double a = (x - 0.28) / 0.72;
    // The power fades the swing out while the cosine carries it below zero between about 0.505 and
    // 0.955.
    const double lift = 0.3 * std::pow(1 - a, 2.2) * std::cos(1.6 * std::numbers::pi * a);
    return std::clamp(lift, -0.1, 0.3);
}

WordBounceScales wordBounceScalesFor(double lift) {
    // A full lift of 0.3 gives scaleY 1.18 and scaleX 0.901; a lift of -0.1 gives 0.94 and 1.033.
    const double s = 0.18 * std::clamp(lift / 0.3, -1.0, 1.0);
    return {1 - 0.55 * s, 1 + s};
}

}  // namespace moravine

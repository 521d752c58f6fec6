/*
 * Turns position reports into a smooth sideways offset. Setters ignore unchanged values; a new
 * line, text, position, line end or playing state goes through sync, which settles the applied
 * position, makes it the anchor and restarts the ticker while playing. Ticks then move the applied
 * position on from that anchor, and scrollTo converts it into an offset. A change of extent or
 * synthesis only recomputes the offset at the applied position and leaves the ticker alone.
 */
#include "features/lyrics/presentation/auto_scrolling_lyrics.h"

#include "features/lyrics/domain/word_timing_synthesizer.h"

#include <algorithm>
#include <cmath>

namespace moravine {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

AutoScrollingLyricsDriver::AutoScrollingLyricsDriver(QObject *parent) : QObject(parent) {
    _ticker.setInterval(16);
    _ticker.setTimerType(Qt::PreciseTimer);
    // The time is read from a clock, not summed from intervals, so late or dropped ticks cause no
    // drift.
    connect(&_ticker, &QTimer::timeout, this, [this]() { tick(milliseconds(_elapsed.elapsed())); });
}

void AutoScrollingLyricsDriver::setLine(const LyricLineValue &line) {
    if (line == _line) return;
    _line = line;
    Q_EMIT inputsChanged();
    sync(true);
}

void AutoScrollingLyricsDriver::setText(const QString &text) {
    if (text == _text) return;
    _text = text;
    Q_EMIT inputsChanged();
    sync(true);
}

void AutoScrollingLyricsDriver::setPositionMs(double ms) {
    // Rounded to whole milliseconds before comparing, so a change too small to alter the rounded
    // value does not restart the extrapolation.
    const milliseconds position(qint64(std::llround(ms)));
    if (position == _position) return;
    _position = position;
    Q_EMIT inputsChanged();
    sync(false);
}

void AutoScrollingLyricsDriver::setLineEndMs(double ms) {
    const milliseconds end(qint64(std::llround(ms)));
    if (end == _lineEnd) return;
    _lineEnd = end;
    Q_EMIT inputsChanged();
    sync(false);
}

void AutoScrollingLyricsDriver::setPlaying(bool playing) {
    if (playing == _playing) return;
    _playing = playing;
    Q_EMIT inputsChanged();
    // On pause, sync drops the extrapolated lead and returns to the last reported position.
    sync(false);
}

void AutoScrollingLyricsDriver::setSynthesize(bool synthesize) {
    if (synthesize == _synthesize) return;
    _synthesize = synthesize;
    Q_EMIT inputsChanged();
    scrollTo(_applied);
}

void AutoScrollingLyricsDriver::setMaxExtent(double extent) {
    extent = std::max(0.0, extent);
    if (std::abs(extent - _maxExtent) < 1e-9) return;
    _maxExtent = extent;
    Q_EMIT inputsChanged();
    scrollTo(_applied);
}

void AutoScrollingLyricsDriver::setTicking(bool on) {
    // Calling this with true while already ticking does not restart the clock; sync therefore
    // switches off before switching on.
    if (on == _ticker.isActive()) return;
    if (on) {
        _elapsed.restart();
        _ticker.start();
    } else {
        _ticker.stop();
    }
    Q_EMIT tickingChanged();
}

void AutoScrollingLyricsDriver::sync(bool reset) {
    const milliseconds delta = _position - _applied;
    // With 10300 ms applied while playing, a report of 10000 is 300 behind and the applied
    // position is kept. A report of 9500 is 800 behind and is taken as a real jump back. Reports
    // at or ahead of the applied position are taken whatever the distance.
    if (reset || !_playing || std::chrono::abs(delta) >= lagTolerance || delta >= milliseconds(0)) _applied = _position;
    _anchor = _applied;
    setTicking(false);
    // The zero offset is announced before scrollTo runs, so the row returns to the left edge even
    // if the new line is already partly sung.
    if (reset && _offset != 0) {
        _offset = 0;
        Q_EMIT offsetChanged();
    }
    scrollTo(_applied);
    if (_playing) setTicking(true);
}

void AutoScrollingLyricsDriver::tick(milliseconds elapsed) {
    if (!_playing) return;
    // Measured from the anchor, not from the previous tick. From 10000 ms, a tick at 460 ms
    // applies 10450, and the ticker then stops until sync starts it again.
    const milliseconds p = _anchor + std::min(elapsed, extrapolationLimit);
    if (p != _applied) {
        _applied = p;
        scrollTo(p);
    }
    if (elapsed >= extrapolationLimit) setTicking(false);
}

void AutoScrollingLyricsDriver::scrollTo(milliseconds position) {
    const double target = _maxExtent * lyricsTextProgress(_line.line(), _lineEnd, position, _synthesize);
    // Skips changes too small to matter. The comparison is with the last published offset, so slow
    // movement adds up until it passes 0.1.
    if (std::abs(_offset - target) < 0.1) return;
    _offset = std::clamp(target, 0.0, _maxExtent);
    Q_EMIT offsetChanged();
}

double AutoScrollingLyricsDriver::lineIntervalProgress(const LyricLine &line, milliseconds position,
                                                       milliseconds nextLineStart) {
    const milliseconds start = line.time ? duration_cast<milliseconds>(*line.time) : milliseconds(0);
    // Also keeps the divisor below above zero. A line from 10000 to 14000 ms is at 0.25 at 11000.
    if (nextLineStart <= start) return 0.0;
    return std::clamp(double((position - start).count()) / double((nextLineStart - start).count()), 0.0, 1.0);
}

double AutoScrollingLyricsDriver::lyricsTextProgress(const LyricLine &line, milliseconds nextLineStart,
                                                     milliseconds position, bool synthesize) {
    // A copy, so synthesised syllables never end up in the caller's line.
    std::optional<LyricSyllableList> syllables = line.syllables;
    if ((!syllables || syllables->isEmpty()) && synthesize)
        syllables = WordTimingSynthesizer::synthesize(line, duration_cast<LyricDuration>(nextLineStart));
    const QString &text = line.text;
    if (!syllables || syllables->isEmpty() || text.isEmpty()) return lineIntervalProgress(line, position, nextLineStart);
    const LyricDuration at = duration_cast<LyricDuration>(position);
    qsizetype cursor = 0;
    double reached = 0;
    for (const LyricSyllable &syllable : *syllables) {
        if (syllable.text.isEmpty() || cursor >= text.size()) continue;
        const qsizetype e = text.indexOf(syllable.text, cursor);
        // A syllable that is not found is skipped without moving the cursor, so its time does not
        // affect the result.
        if (e < 0) continue;
        if (at < syllable.end) {
            // For "Hello world" with " world" running from 600 to 900 ms, position 750 gives 5 + 6
            // * 0.5 = 8 of 11 characters, about 0.73. Before a syllable begins, the progress waits
            // at its first character.
            if (syllable.start < at && syllable.start < syllable.end)
                reached = double(e) + double(syllable.text.size()) * double((at - syllable.start).count()) /
                                          double((syllable.end - syllable.start).count());
            else
                reached = double(e);
            break;
        }
        cursor = e + syllable.text.size();
        // Holds the end of the last finished syllable, which is the result if no later one is
        // found.
        reached = double(cursor);
    }
    return std::clamp(reached / double(text.size()), 0.0, 1.0);
}

}  // namespace moravine

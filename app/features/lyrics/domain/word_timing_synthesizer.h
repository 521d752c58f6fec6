#pragma once
// Word timings for a timed line that has none, so that word-by-word effects
// can run on plain LRC: the text is cut into units (an ideograph, a Latin
// word, a run of digits, any other single character, each carrying the white
// space in front of it), each unit weighs what it takes to sing (ideograph 1,
// Latin word its estimated syllables, digits 0.7 each, anything else 0.35),
// and the units are laid end to end at 400 ms per unit of weight, squeezed
// into the time before `boundary` when that is shorter.

#include "features/lyrics/domain/parsed_lyrics.h"

#include <optional>

namespace moravine {

class WordTimingSynthesizer {
public:
    static constexpr std::chrono::milliseconds msPerWeight{400};

    // `boundary`: when the line must be finished (the next cue's time, or
    // the line's own time + 4 s without one). An untimed line gives its own
    // (absent) words; a line with words gives them back unchanged; text
    // without any unit gives none.
    static std::optional<LyricSyllableList> synthesize(const LyricLine &line, LyricDuration boundary);

    // Vowel runs of a Latin word, less a silent final e, within 1..8.
    static int estimateSyllables(const QString &word);
};

}  // namespace moravine

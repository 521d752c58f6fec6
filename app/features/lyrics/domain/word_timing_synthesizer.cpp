/*
 * Invents word timings for a timed line that has none. The text is cut into weighted units by one
 * pattern, the weights set a natural duration, and that duration is shortened if the boundary
 * comes sooner. The units then share it in proportion to their weight, laid end to end from the
 * line's start. Joined together, their texts give back the line's text, so a search for them in
 * order finds every one.
 */
#include "features/lyrics/domain/word_timing_synthesizer.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace moravine {

namespace {

using std::chrono::milliseconds;

// Unicode white space (U+3000 included); digits and letters stay ASCII.
const QRegularExpression kWordTimingSynthesizerToken(
    QStringLiteral("[\\x{3400}-\\x{9fff}\\x{f900}-\\x{faff}]|[A-Za-z]+|[0-9]+|(\\s+)|[^\\sA-Za-z0-9]"),
    QRegularExpression::UseUnicodePropertiesOption);
// Applied to lower-cased words only; y counts as a vowel, so "rhythm" has one run.
const QRegularExpression kVowelRun(QStringLiteral("[aeiouy]+"));

// The same ranges as in the token pattern. If they differed, some ideographs would fall through to
// the weight of punctuation.
bool wordTimingSynthesizerIsIdeograph(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9fff) || (u >= 0xf900 && u <= 0xfaff);
}

bool allOf(QStringView text, bool (*test)(QChar)) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (!test(c)) return false;
    return true;
}

bool isLatin(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}
bool wordTimingSynthesizerIsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Weighs "2024" at 2.8 and a comma at 0.35. An accented letter is outside the Latin test, so the é
// of "café" is a unit of its own at 0.35.
double weightOf(QStringView token) {
    if (token.size() == 1 && wordTimingSynthesizerIsIdeograph(token.front())) return 1.0;
    if (allOf(token, isLatin)) return WordTimingSynthesizer::estimateSyllables(token.toString());
    if (allOf(token, wordTimingSynthesizerIsDigit)) return 0.7 * double(token.size());
    return 0.35;
}

struct Unit {
    QString text;
    double weight;
};

}  // namespace

int WordTimingSynthesizer::estimateSyllables(const QString &word) {
    const QString lower = word.toLower();
    int count = 0;
    for (auto it = kVowelRun.globalMatch(lower); it.hasNext(); it.next()) ++count;
    if (count == 0) return 1;
    // "fire" has two runs and drops to 1, while "table" keeps 2 because its final "le" is sung.
    // The count test keeps "the" at 1.
    if (lower.endsWith(QLatin1Char('e')) && !lower.endsWith(QLatin1String("le")) && count > 1) --count;
    return std::clamp(count, 1, 8);
}

std::optional<LyricSyllableList> WordTimingSynthesizer::synthesize(const LyricLine &line, LyricDuration boundary) {
    if (!line.time) return line.syllables;
    if (line.syllables && !line.syllables->isEmpty()) return line.syllables;

    std::vector<Unit> units;
    QString held;
    for (auto it = kWordTimingSynthesizerToken.globalMatch(line.text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringView token = match.capturedView();
        // Group 1 takes part in the match only for white space; for other tokens its start is -1.
        if (match.capturedStart(1) >= 0) {  // white space: carried by the next unit
            held += token;
            continue;
        }
        units.push_back(Unit{held + token.toString(), weightOf(token)});
        held.clear();
    }
    // Past this point there is at least one unit, and as no weight is below 0.35, the division by
    // weightSum is defined.
    if (units.empty()) return std::nullopt;
    // White space at the end has no following unit to carry it, so the last one takes it.
    units.back().text += held;

    double weightSum = 0;
    for (const Unit &unit : units) weightSum += unit.weight;
    const LyricDuration natural = milliseconds(qint64(std::round(weightSum * double(msPerWeight.count()))));
    const LyricDuration start = *line.time;
    // A boundary at or before the line's start leaves no usable window, so the natural duration is
    // used.
    const LyricDuration window = boundary > start ? boundary - start : natural;
    const LyricDuration total = std::min(natural, window);
    const double wholeTotalMs = double(std::chrono::floor<milliseconds>(total).count());

    LyricSyllableList words;
    words.reserve(qsizetype(units.size()));
    LyricDuration cursor = start;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool last = i + 1 == units.size();
        // "Hello world" weighs 2 + 1, naturally 1200 ms. With 900 ms before the boundary, the
        // units get 600 and 300 ms.
        const LyricDuration share = milliseconds(qint64(std::round(wholeTotalMs * units[i].weight / weightSum)));
        // The last unit ends exactly at the total and absorbs the rounding: three equal units in
        // 1000 ms get 333, 333 and 334.
        const LyricDuration end = last ? start + total : cursor + share;
        words.append(LyricSyllable{units[i].text, cursor, end, false});
        cursor = end;
    }
    return words;
}

}  // namespace moravine

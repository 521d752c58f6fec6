// ParsedLyrics::parse: one parser for every lyric source (server lyrics,
// offline and local lyric files, online lyrics). Accepted, line by line and
// mixed in one document:
// - word-timed lines: "[start,duration]" then "(start,duration,flag)text"
//   words with absolute millisecond starts;
// - enhanced LRC: several "[mm:ss.xx]" stamps in one line, each starting the
//   word after it;
// - LRC lines with one or more leading stamps (a repeated chorus carries
//   several), optionally with inline "<mm:ss.xx>" word stamps;
// - LRC metadata tags and "[offset:±N]";
// - bilingual material: a line and its translation on one line (split by a
//   thin space, or Japanese text followed by its Chinese translation), on two
//   lines with the same stamp, on an untimed line right after the timed line
//   it translates, or on lines whose stamps differ by a steady small delay.
// Anything else is an untimed line shown as written. Never fails.

#include "features/lyrics/domain/parsed_lyrics.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace moravine {

namespace {

using std::chrono::milliseconds;

// Times beyond this (about 31 years) are absurd; clamping keeps the
// arithmetic below far from overflow whatever the numbers in the text.
constexpr qint64 kMaxMs = 1'000'000'000'000;
constexpr qint64 kGuessedWordMs = 400;
constexpr LyricDuration kDelayTolerance = milliseconds(80);

// Dart-style white space (\s matches Unicode white space such as U+3000);
// digits are spelt [0-9] so that they stay ASCII.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression kOffsetTag(QStringLiteral("^\\s*\\[offset:([+-]?[0-9]+)\\]"),
                                    kUnicode | QRegularExpression::MultilineOption |
                                        QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kYrcLineStamp(QStringLiteral("^\\[([0-9]+),([0-9]+)\\]"));
const QRegularExpression kYrcWord(QStringLiteral("\\(([0-9]+),([0-9]+),[0-9]+\\)([^()]*)"));
const QRegularExpression kTimeStamp(QStringLiteral("\\[([0-9]{1,3}):([0-9]{1,2})(?:[.:]([0-9]{1,3}))?\\]"));
const QRegularExpression kWordStamp(QStringLiteral("<([0-9]{1,3}):([0-9]{1,2})(?:[.:]([0-9]{1,3}))?>"));
const QRegularExpression kMetadataTag(QStringLiteral("^\\s*\\[(?:al|ar|by|offset|re|ti|tool|ve):[^\\]]*\\]\\s*"),
                                      kUnicode | QRegularExpression::CaseInsensitiveOption);

qint64 clampMs(qint64 value) { return std::clamp<qint64>(value, 0, kMaxMs); }

// A run of ASCII digits as a number; too long a run counts as the largest time.
qint64 numberOf(QStringView digits) {
    if (digits.isEmpty()) return 0;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::min(value, kMaxMs) : kMaxMs;
}

// [m:s], [m:s.f] or [m:s:f]: a 1-digit fraction counts hundreds, two digits
// tens, three digits milliseconds. Seconds of 60 or more count as written.
qint64 stampValue(const QRegularExpressionMatch &match) {
    const QStringView fraction = match.capturedView(3);
    qint64 fractionMs = numberOf(fraction);
    if (fraction.size() == 1) fractionMs *= 100;
    if (fraction.size() == 2) fractionMs *= 10;
    return numberOf(match.capturedView(1)) * 60'000 + numberOf(match.capturedView(2)) * 1'000 + fractionMs;
}

LyricDuration msTime(qint64 ms) { return LyricDuration(milliseconds(clampMs(ms))); }

bool isCjkIdeograph(char16_t c) { return (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff); }
bool isLatinLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool containsCjk(const QString &text) {
    for (const QChar c : text)
        if (isCjkIdeograph(c.unicode())) return true;
    return false;
}

bool containsLatin(const QString &text) {
    for (const QChar c : text)
        if (isLatinLetter(c.unicode())) return true;
    return false;
}

// One text holds a CJK ideograph and the other a Latin letter.
bool isBilingualPair(const QString &a, const QString &b) {
    return (containsCjk(a) && containsLatin(b)) || (containsLatin(a) && containsCjk(b));
}

// Punctuation, spaces and symbols skipped when looking for the last letter.
bool isNeutral(char32_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x2f) || (c >= 0x3a && c <= 0x40) ||
           (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e) || (c >= 0x2000 && c <= 0x206f) ||
           (c >= 0x3000 && c <= 0x303f) || (c >= 0xff01 && c <= 0xff0f) || (c >= 0xff1a && c <= 0xff20) ||
           (c >= 0xff3b && c <= 0xff40) || (c >= 0xff5b && c <= 0xff65);
}

bool isKana(char32_t c) { return (c >= 0x3040 && c <= 0x30ff) || (c >= 0x31f0 && c <= 0x31ff); }

bool isIdeograph(char16_t c) { return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff); }

// Characters a Chinese translation may hold besides ideographs. Surrogates
// (characters beyond the BMP) fall outside every range.
bool isChineseFiller(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7e) || (c >= 0x2000 && c <= 0x206f) ||
           (c >= 0x3000 && c <= 0x303f) || (c >= 0xff01 && c <= 0xff65);
}

// A line and its translation split at thin spaces: exactly two non-blank
// parts, each trimmed; none otherwise.
std::optional<QStringList> splitAtThinSpaces(const QString &text) {
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end) {
            const char16_t c = text.at(i).unicode();
            if (c != 0x2009 && c != 0x200a && c != 0x202f) continue;
        }
        const QStringView part = QStringView(text).mid(start, i - start).trimmed();
        if (!part.isEmpty()) {
            if (parts.size() == 2) return std::nullopt;
            parts.append(part.toString());
        }
        start = i + 1;
    }
    if (parts.size() != 2) return std::nullopt;
    return parts;
}

// A timed LRC text cut into a line and its translation, or left whole.
// Linear in the length of the text: one pass builds the prefix facts every
// candidate cut needs, so a long line with many spaces costs no more than
// reading it.
QStringList splitBilingual(const QString &text) {
    if (text.contains(QChar(0x2009)) || text.contains(QChar(0x200a)) || text.contains(QChar(0x202f))) {
        if (auto parts = splitAtThinSpaces(text)) return *parts;
    }
    // Japanese ending in kana, ordinary spaces, then its Chinese translation;
    // the last qualifying run of spaces wins.
    const qsizetype n = text.size();
    if (!text.contains(QLatin1Char(' '))) return {text};
    const QChar *data = text.constData();
    // trimEnd[i]: the end of text[0, i) once trailing white space is cut.
    // lastLetter[i]: the last character of text[0, i) that is not neutral
    // punctuation or space (-1 for none), as the kana test reads it.
    // ideographs/fillerMisses[i]: counts over text[0, i).
    std::vector<qsizetype> trimEnd(n + 1), lastLetter(n + 1);
    std::vector<qsizetype> ideographs(n + 1), misses(n + 1);
    trimEnd[0] = 0;
    lastLetter[0] = -1;
    ideographs[0] = misses[0] = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar qc = data[i];
        const char16_t c = qc.unicode();
        trimEnd[i + 1] = qc.isSpace() ? trimEnd[i] : i + 1;
        // A surrogate is neither neutral nor kana, like the code point it
        // is part of.
        lastLetter[i + 1] = isNeutral(c) ? lastLetter[i] : i;
        const bool ideograph = isIdeograph(c);
        ideographs[i + 1] = ideographs[i] + (ideograph ? 1 : 0);
        misses[i + 1] = misses[i] + (ideograph || isChineseFiller(c) ? 0 : 1);
    }
    // The right part ends where the whole text ends once trimmed.
    const qsizetype rightEnd = trimEnd[n];
    // firstSolid: the first non-space index after the run being looked at
    // (n for none), filled in from the right as the runs are visited.
    qsizetype runEnd = n;
    qsizetype firstSolid = n;
    qsizetype scan = n;
    while (runEnd > 0) {
        qsizetype last = runEnd - 1;
        while (last >= 0 && data[last] != QLatin1Char(' ')) --last;
        if (last < 0) break;
        // Everything between this space and the previous scan point.
        for (qsizetype k = scan - 1; k > last; --k)
            if (!data[k].isSpace()) firstSolid = k;
        scan = last + 1;
        qsizetype first = last;
        while (first > 0 && data[first - 1] == QLatin1Char(' ')) --first;
        // left = text[0, first).trimmed(), right = text[last + 1, ...).trimmed().
        const qsizetype leftEnd = trimEnd[first];
        const qsizetype rightStart = firstSolid;
        const bool leftSolid = leftEnd > 0;
        const bool rightSolid = rightStart < rightEnd;
        if (leftSolid && rightSolid) {
            const qsizetype letter = lastLetter[leftEnd];
            const bool kana = letter >= 0 && isKana(data[letter].unicode());
            const bool chinese = misses[rightEnd] - misses[rightStart] == 0 &&
                                 ideographs[rightEnd] - ideographs[rightStart] >= 4;
            if (kana && chinese) {
                return {QStringView(text).left(first).trimmed().toString(),
                        QStringView(text).mid(last + 1).trimmed().toString()};
            }
        }
        runEnd = first;
    }
    return {text};
}

struct StoredLine {
    LyricLine line;
    qint64 order;
};

// The most recent timed line (or first part of a split line) and its times.
struct PartnerMemory {
    bool set = false;
    QString text;
    QList<LyricDuration> times;

    void remember(const QString &t, QList<LyricDuration> ts) {
        set = true;
        text = t;
        times = std::move(ts);
    }
    void clear() {
        set = false;
        text.clear();
        times.clear();
    }
};

class Parser {
public:
    explicit Parser(qint64 offset) : _offset(offset) {}

    void readLine(const QString &line) {
        if (readWordTimed(line)) return;
        QList<QRegularExpressionMatch> stamps;
        for (auto it = kTimeStamp.globalMatch(line); it.hasNext();) stamps.append(it.next());
        if (readEnhanced(line, stamps)) return;
        readPlain(line, stamps);
    }

    std::vector<StoredLine> take() { return std::move(_stored); }

private:
    LyricDuration at(qint64 rawMs) const { return msTime(clampMs(rawMs) + _offset); }

    void store(LyricLine line) { _stored.push_back(StoredLine{std::move(line), _nextOrder++}); }

    bool readWordTimed(const QString &line) {
        const QRegularExpressionMatch stamp = kYrcLineStamp.match(line);
        if (!stamp.hasMatch()) return false;
        LyricSyllableList words;
        QString text;
        for (auto it = kYrcWord.globalMatch(line, stamp.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch word = it.next();
            const QString wordText = word.captured(3);
            if (wordText.isEmpty()) continue;
            const LyricDuration start = at(numberOf(word.capturedView(1)));
            const LyricDuration length = milliseconds(std::max<qint64>(numberOf(word.capturedView(2)), 1));
            words.append(LyricSyllable{wordText, start, start + length, false});
            text += wordText;
        }
        if (words.isEmpty()) return false;
        const LyricDuration time = at(numberOf(stamp.capturedView(1)));
        store(LyricLine{text, time, words});
        _partner.remember(text, {time});
        return true;
    }

    bool readEnhanced(const QString &line, const QList<QRegularExpressionMatch> &stamps) {
        if (stamps.size() < 2) return false;
        if (!QStringView(line).left(stamps.first().capturedStart()).trimmed().isEmpty()) return false;
        bool twoValues = false;
        const qint64 firstValue = stampValue(stamps.first());
        for (const auto &stamp : stamps) {
            if (stampValue(stamp) != firstValue) {
                twoValues = true;
                break;
            }
        }
        if (!twoValues) return false;
        bool wordBetween = false;
        for (qsizetype i = 0; i + 1 < stamps.size() && !wordBetween; ++i) {
            const qsizetype from = stamps[i].capturedEnd();
            wordBetween = !QStringView(line).mid(from, stamps[i + 1].capturedStart() - from).trimmed().isEmpty();
        }
        if (!wordBetween) return false;

        QString text;
        LyricSyllableList words;
        for (qsizetype i = 0; i < stamps.size(); ++i) {
            const qsizetype from = stamps[i].capturedEnd();
            const qsizetype to = i + 1 < stamps.size() ? stamps[i + 1].capturedStart() : line.size();
            const QStringView piece = QStringView(line).mid(from, to - from);
            text += piece;
            const QString wordText = piece.trimmed().toString();
            if (wordText.isEmpty()) continue;
            const LyricDuration start = at(stampValue(stamps[i]));
            const bool last = i + 1 == stamps.size();
            const LyricDuration end = last ? start + milliseconds(kGuessedWordMs) : at(stampValue(stamps[i + 1]));
            words.append(LyricSyllable{wordText, start, end, last});
        }
        // Only white space precedes the first stamp, so the text is the pieces.
        text = text.trimmed();
        const LyricDuration time = at(stampValue(stamps.first()));
        store(LyricLine{text, time, words});
        _partner.remember(text, {time});
        return true;
    }

    void readPlain(const QString &line, const QList<QRegularExpressionMatch> &stamps) {
        QList<LyricDuration> times;
        times.reserve(stamps.size());
        for (const auto &stamp : stamps) times.append(at(stampValue(stamp)));

        std::optional<LyricSyllableList> words;
        QList<QRegularExpressionMatch> wordStamps;
        for (auto it = kWordStamp.globalMatch(line); it.hasNext();) wordStamps.append(it.next());
        if (!wordStamps.isEmpty()) {
            words.emplace();
            for (qsizetype i = 0; i < wordStamps.size(); ++i) {
                const qsizetype from = wordStamps[i].capturedEnd();
                const qsizetype to = i + 1 < wordStamps.size() ? wordStamps[i + 1].capturedStart() : line.size();
                const QString wordText = QStringView(line).mid(from, to - from).trimmed().toString();
                if (wordText.isEmpty()) continue;
                const LyricDuration start = at(stampValue(wordStamps[i]));
                const bool last = i + 1 == wordStamps.size();
                const LyricDuration end = last ? start + milliseconds(kGuessedWordMs) : at(stampValue(wordStamps[i + 1]));
                words->append(LyricSyllable{wordText, start, end, last});
            }
        }

        QString text = line;
        if (!stamps.isEmpty()) text.remove(kTimeStamp);
        if (!wordStamps.isEmpty()) text.remove(kWordStamp);
        const QRegularExpressionMatch tag = kMetadataTag.match(text);
        if (tag.hasMatch()) text.remove(tag.capturedStart(), tag.capturedLength());
        text = text.trimmed();
        if (text.isEmpty()) return;

        if (!times.isEmpty()) {
            const QStringList parts = splitBilingual(text);
            for (const LyricDuration time : times)
                for (qsizetype p = 0; p < parts.size(); ++p)
                    store(LyricLine{parts[p], time, p == 0 ? words : std::nullopt});
            _partner.remember(parts.first(), times);
            return;
        }
        if (_partner.set && isBilingualPair(_partner.text, text)) {
            for (const LyricDuration time : _partner.times) store(LyricLine{text, time, std::nullopt});
        } else {
            store(LyricLine{text, std::nullopt, std::nullopt});
        }
        _partner.clear();
    }

    qint64 _offset;
    std::vector<StoredLine> _stored;
    qint64 _nextOrder = 0;
    PartnerMemory _partner;
};

// Words whose end was guessed end where the next later line starts.
void settleInferredEnds(QList<LyricLine> &lines) {
    // Walk backwards over the timed prefix (sorted by time), keeping the time
    // of the current run of equal times and of the run after it: the first
    // time strictly later than the line being looked at.
    std::optional<LyricDuration> runTime;
    std::optional<LyricDuration> followingRun;
    qsizetype timedCount = 0;
    while (timedCount < lines.size() && lines[timedCount].time) ++timedCount;
    for (qsizetype i = timedCount - 1; i >= 0; --i) {
        LyricLine &line = lines[i];
        if (!runTime || *line.time != *runTime) {
            followingRun = runTime;
            runTime = line.time;
        }
        const std::optional<LyricDuration> nextLater = followingRun;
        if (!line.syllables || !nextLater) continue;
        bool inferred = false;
        for (const LyricSyllable &word : *line.syllables) inferred = inferred || word.endInferred;
        if (!inferred) continue;
        LyricSyllableList settled;
        settled.reserve(line.syllables->size());
        for (const LyricSyllable &word : *line.syllables)
            settled.append(word.endInferred ? word.copyWith(*nextLater) : word);
        line.syllables = settled;
    }
}

// The steady delay of translation lines after the lines they translate, when
// the document has one.
std::optional<LyricDuration> stableBilingualDelay(const QList<LyricLine> &lines) {
    struct Candidate {
        LyricDuration delay;
        LyricDuration firstTime;
    };
    std::vector<Candidate> candidates;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const LyricLine &a = lines[i];
        const LyricLine &b = lines[i + 1];
        if (!a.time || !b.time) continue;
        const LyricDuration delay = *b.time - *a.time;
        if (delay < milliseconds(1) || delay > milliseconds(700)) continue;
        if (!isBilingualPair(a.text, b.text)) continue;
        candidates.push_back({delay, *a.time});
    }
    if (candidates.size() < 6) return std::nullopt;

    // Each candidate's cluster holds every candidate within 80 ms of its
    // delay; counting through the sorted delays keeps this n log n.
    std::vector<LyricDuration> sorted;
    sorted.reserve(candidates.size());
    for (const Candidate &c : candidates) sorted.push_back(c.delay);
    std::sort(sorted.begin(), sorted.end());
    std::size_t bestSize = 0;
    LyricDuration bestDelay{0};
    for (const Candidate &c : candidates) {
        const auto lower = std::lower_bound(sorted.begin(), sorted.end(), c.delay - kDelayTolerance);
        const auto upper = std::upper_bound(sorted.begin(), sorted.end(), c.delay + kDelayTolerance);
        const auto size = std::size_t(upper - lower);
        if (size > bestSize) {  // on equal sizes the earliest candidate's cluster
            bestSize = size;
            bestDelay = c.delay;
        }
    }
    std::vector<LyricDuration> delays;
    std::vector<LyricDuration> firstTimes;
    for (const Candidate &c : candidates) {
        const LyricDuration difference = c.delay - bestDelay;
        if (difference > kDelayTolerance || difference < -kDelayTolerance) continue;
        delays.push_back(c.delay);
        firstTimes.push_back(c.firstTime);
    }
    if (delays.size() < 6 || delays.size() * 2 < candidates.size()) return std::nullopt;
    const auto [earliest, latest] = std::minmax_element(firstTimes.begin(), firstTimes.end());
    if (*latest - *earliest < milliseconds(20'000)) return std::nullopt;
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

QList<LyricCue> buildCues(const QList<LyricLine> &lines, std::optional<LyricDuration> delay) {
    QList<LyricCue> cues;
    cues.reserve(lines.size());
    for (const LyricLine &line : lines) {
        if (line.time && !cues.isEmpty()) {
            LyricCue &last = cues.last();
            const LyricLine &first = last.lines.first();
            if (first.time && last.lines.size() == 1) {
                bool joins = *line.time == *first.time;
                if (!joins && delay && isBilingualPair(first.text, line.text)) {
                    const LyricDuration miss = (*line.time - *first.time) - *delay;
                    joins = miss <= kDelayTolerance && miss >= -kDelayTolerance;
                }
                if (joins) {
                    last.lines.append(line);
                    continue;
                }
            }
        }
        cues.append(LyricCue{{line}, line.time});
    }
    return cues;
}

}  // namespace

ParsedLyrics ParsedLyrics::parse(const QString &content) {
    QString text = content;
    text.remove(QChar(0x0000));
    text.remove(QChar(0xfeff));

    qint64 offset = 0;
    const QRegularExpressionMatch offsetTag = kOffsetTag.match(text);
    if (offsetTag.hasMatch()) {
        bool ok = false;
        const qint64 value = offsetTag.capturedView(1).toLongLong(&ok);
        if (ok) offset = std::clamp(value, -kMaxMs, kMaxMs);
    }

    Parser parser(offset);
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        const bool lastLine = to < 0;
        if (lastLine) to = text.size();
        // A CR counts only right before an LF; a lone CR stays in the text.
        const qsizetype end = !lastLine && to > from && text.at(to - 1) == QLatin1Char('\r') ? to - 1 : to;
        parser.readLine(text.mid(from, end - from));
        if (lastLine) break;
        from = to + 1;
    }

    std::vector<StoredLine> stored = parser.take();
    std::stable_sort(stored.begin(), stored.end(), [](const StoredLine &a, const StoredLine &b) {
        if (a.line.time.has_value() != b.line.time.has_value()) return a.line.time.has_value();
        if (!a.line.time) return false;  // untimed lines keep their order
        return *a.line.time < *b.line.time;
    });
    QList<LyricLine> lines;
    lines.reserve(qsizetype(stored.size()));
    for (StoredLine &s : stored) lines.append(std::move(s.line));

    settleInferredEnds(lines);
    const std::optional<LyricDuration> delay = stableBilingualDelay(lines);
    QList<LyricCue> cues = buildCues(lines, delay);
    return ParsedLyrics(std::move(lines), std::move(cues));
}

}  // namespace moravine

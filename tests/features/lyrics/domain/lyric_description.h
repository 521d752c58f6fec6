#pragma once
// A compact text form of parsed lyrics for table tests: one entry per cue,
// its lines joined by " + "; a line is "<ms>|<text>" ("-" for untimed),
// followed by " {word start-end;...}" when it has words ("*" marks an
// inferred end).

#include "features/lyrics/domain/parsed_lyrics.h"

#include <QStringList>

namespace moravine::test {

inline QString msText(LyricDuration time) {
    return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(time).count());
}

inline QString describeWords(const LyricSyllableList &words) {
    QStringList parts;
    for (const LyricSyllable &w : words)
        parts << w.text + QLatin1Char(' ') + msText(w.start) + QLatin1Char('-') + msText(w.end) +
                     (w.endInferred ? QStringLiteral("*") : QString());
    return QStringLiteral("{") + parts.join(QLatin1Char(';')) + QStringLiteral("}");
}

inline QString describeLine(const LyricLine &line) {
    QString text = (line.time ? msText(*line.time) : QStringLiteral("-")) + QLatin1Char('|') + line.text;
    if (line.syllables) text += QLatin1Char(' ') + describeWords(*line.syllables);
    return text;
}

inline QStringList describeCues(const ParsedLyrics &lyrics) {
    QStringList cues;
    for (const LyricCue &cue : lyrics.cues()) {
        QStringList lines;
        for (const LyricLine &line : cue.lines) lines << describeLine(line);
        cues << lines.join(QStringLiteral(" + "));
    }
    return cues;
}

}  // namespace moravine::test

#pragma once
// AutoScrollingLyricsDriver: the sideways scroll of a compact lyric row that
// is wider than its row. The offset is the row's maximum scroll extent times
// how much of the sung line has been sung, so the text moves exactly as fast
// as the singing: from the left edge at the line's start to the right edge
// at its end. Between the player's reports it extrapolates the position for
// at most 450 ms with its own frame ticker; while playing, a report that
// lags the extrapolated position by less than 700 ms is ignored so the text
// never slides back a little. A new line (or translation) starts again from
// the left edge. Only the offset changes per frame.
//
//   AutoScrollingLyricsDriver {
//       id: scroll
//       line: row.line; positionMs: cues.timelinePositionMs; lineEndMs: row.lineEndMs
//       playing: cues.playing; synthesize: preferences.synthesizeEnabled
//       maxExtent: Math.max(0, flick.contentWidth - flick.width)
//   }
//   Flickable { id: flick; interactive: false; contentX: scroll.offset }

#include "features/lyrics/presentation/word_by_word_lyrics_text.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace moravine {

class AutoScrollingLyricsDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(moravine::LyricLineValue line READ line WRITE setLine NOTIFY inputsChanged)
    // The plain view compares its own text too: a new translation resets.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputsChanged)
    Q_PROPERTY(double positionMs READ positionMs WRITE setPositionMs NOTIFY inputsChanged)
    Q_PROPERTY(double lineEndMs READ lineEndMs WRITE setLineEndMs NOTIFY inputsChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool synthesize READ synthesize WRITE setSynthesize NOTIFY inputsChanged)
    Q_PROPERTY(double maxExtent READ maxExtent WRITE setMaxExtent NOTIFY inputsChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(double appliedPositionMs READ appliedPositionMs NOTIFY offsetChanged)

public:
    static constexpr std::chrono::milliseconds extrapolationLimit{450};
    static constexpr std::chrono::milliseconds lagTolerance{700};

    explicit AutoScrollingLyricsDriver(QObject *parent = nullptr);

    LyricLineValue line() const { return _line; }
    void setLine(const LyricLineValue &line);
    QString text() const { return _text; }
    void setText(const QString &text);
    double positionMs() const { return double(_position.count()); }
    void setPositionMs(double ms);
    double lineEndMs() const { return double(_lineEnd.count()); }
    void setLineEndMs(double ms);
    bool playing() const { return _playing; }
    void setPlaying(bool playing);
    bool synthesize() const { return _synthesize; }
    void setSynthesize(bool synthesize);
    double maxExtent() const { return _maxExtent; }
    void setMaxExtent(double extent);
    double offset() const { return _offset; }
    bool ticking() const { return _ticker.isActive(); }
    double appliedPositionMs() const { return double(_applied.count()); }

    // One frame of the ticker, `elapsed` since it was last started.
    void tick(std::chrono::milliseconds elapsed);

    // How much of the line text has been sung at `position` (0..1): by the
    // syllables found in the text in order (synthesised ones when the line
    // has none and `synthesize` is on), else by the time within the line.
    static double lyricsTextProgress(const LyricLine &line, std::chrono::milliseconds nextLineStart,
                                     std::chrono::milliseconds position, bool synthesize);
    static double lineIntervalProgress(const LyricLine &line, std::chrono::milliseconds position,
                                       std::chrono::milliseconds nextLineStart);

Q_SIGNALS:
    void inputsChanged();
    void offsetChanged();
    void tickingChanged();

private:
    void sync(bool reset);
    void scrollTo(std::chrono::milliseconds position);
    void setTicking(bool on);

    LyricLineValue _line;
    QString _text;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _lineEnd{0};
    bool _playing = false;
    bool _synthesize = false;
    double _maxExtent = 0;
    double _offset = 0;
    std::chrono::milliseconds _anchor{0};
    std::chrono::milliseconds _applied{0};
    QTimer _ticker;
    QElapsedTimer _elapsed;
};

}  // namespace moravine

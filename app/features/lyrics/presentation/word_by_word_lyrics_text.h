#pragma once
// The in-app word-by-word lyric line and what it needs to know.
//
// - lyricLine (LyricLineValue): one parsed lyric line as a QML value.
// - LyricsDisplayPreferences: the six display preferences of the word
//   effects (word-by-word switch, render mode, bounce, synthesis, word and
//   lyric colours) and the in-app lyric font size, followed live. The owning
//   view makes one and hands it to its lines; a line without one is plain
//   text.
// - WordByWordLyricsText: draws one line. An inactive line, or one without
//   word timings (given or synthesised), is plain text. The active line shows
//   the progress of each word: a colour fade per character, a left-to-right
//   fill, or a bounce of the character being sung. Between position reports
//   it extrapolates from the last report and the time since, at every frame
//   of the window's animations, only while the line is active, the player
//   plays, the line has not ended and the line can be seen. Text is always
//   drawn as plain text.

#include "features/lyrics/domain/parsed_lyrics.h"
#include "features/lyrics/domain/word_by_word_effects.h"

#include "core/providers/provider_container.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QTextLayout>

#include <memory>

#include "features/player/presentation/window_exposure.h"
#include <QtQml/qqmlregistration.h>

namespace moravine {

class LyricLineValue {
    Q_GADGET
    QML_VALUE_TYPE(lyricLine)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool hasSyllables READ hasSyllables CONSTANT)
public:
    LyricLineValue() = default;
    explicit LyricLineValue(LyricLine line) : _line(std::move(line)) {}
    const LyricLine &line() const { return _line; }
    QString text() const { return _line.text; }
    bool hasSyllables() const { return _line.syllables && !_line.syllables->isEmpty(); }
    bool operator==(const LyricLineValue &other) const = default;

private:
    LyricLine _line;
};

class LyricsDisplayPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wordByWordEnabled READ wordByWordEnabled NOTIFY changed)
    Q_PROPERTY(QString renderMode READ renderMode NOTIFY changed)
    Q_PROPERTY(bool bounceEnabled READ bounceEnabled NOTIFY changed)
    Q_PROPERTY(bool synthesizeEnabled READ synthesizeEnabled NOTIFY changed)
    Q_PROPERTY(QColor wordColor READ wordColor NOTIFY changed)
    Q_PROPERTY(QColor lyricsColor READ lyricsColor NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    // The in-app lyric text alignment (Qt::AlignLeft, AlignHCenter or AlignRight).
    Q_PROPERTY(int textAlign READ textAlign NOTIFY changed)
    // How many lines the compact lyric views show (1 to 3).
    Q_PROPERTY(int lineCount READ lineCount NOTIFY changed)
public:
    explicit LyricsDisplayPreferences(QObject *parent = nullptr);

    bool wordByWordEnabled() const { return _wordByWord; }
    QString renderMode() const { return _fill ? QStringLiteral("leftToRightFill") : QStringLiteral("colorFade"); }
    bool leftToRightFill() const { return _fill; }
    bool bounceEnabled() const { return _bounce; }
    bool synthesizeEnabled() const { return _synthesize; }
    QColor wordColor() const { return _wordColor; }
    QColor lyricsColor() const { return _lyricsColor; }
    double fontSize() const { return _fontSize; }
    int textAlign() const { return _textAlign; }
    int lineCount() const { return _lineCount; }

    static QColor colorFromArgb(qint64 argb);

Q_SIGNALS:
    void changed();

private:
    void _read();
    bool _wordByWord = true;
    bool _fill = false;
    bool _bounce = false;
    bool _synthesize = true;
    QColor _wordColor = colorFromArgb(0xFF4FC3F7);
    QColor _lyricsColor = colorFromArgb(0xFFFFFFFF);
    double _fontSize = 22;
    int _textAlign = Qt::AlignLeft;
    int _lineCount = 1;
    std::vector<ProviderSubscription> _subscriptions;
};

class WordByWordLyricsText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(moravine::LyricLineValue line READ line WRITE setLine NOTIFY lineChanged)
    Q_PROPERTY(double positionMs READ positionMs WRITE setPositionMs NOTIFY positionMsChanged)
    Q_PROPERTY(double lineEndMs READ lineEndMs WRITE setLineEndMs NOTIFY lineChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY styleChanged)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY styleChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY stateChanged)
    Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY styleChanged)
    Q_PROPERTY(moravine::LyricsDisplayPreferences *preferences READ preferences WRITE setPreferences NOTIFY stateChanged)
    // Read-only, for views and tests.
    Q_PROPERTY(QString effect READ effect NOTIFY effectChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(double displayedPositionMs READ displayedPositionMs NOTIFY displayedPositionChanged)
    // How much of the text the effect shows as sung, 0..1.
    Q_PROPERTY(double sungFraction READ sungFraction NOTIFY displayedPositionChanged)
    // How many images (textures or pixel buffers) the word under way has
    // needed so far: one per word, not one per step.
    Q_PROPERTY(int sungImagesMade READ sungImagesMade NOTIFY displayedPositionChanged)
    // The box of the line that a step within the word under way draws
    // again (and so the part of the window it dirties): the ink of the
    // word's glyphs; empty while no word is under way.
    Q_PROPERTY(QRectF sungBox READ sungBox NOTIFY displayedPositionChanged)

public:
    explicit WordByWordLyricsText(QQuickItem *parent = nullptr);
    ~WordByWordLyricsText() override;

    LyricLineValue line() const { return _line; }
    void setLine(const LyricLineValue &line);
    double positionMs() const { return _positionMs; }
    void setPositionMs(double position);
    double lineEndMs() const { return _lineEndMs; }
    void setLineEndMs(double lineEnd);
    QFont font() const { return _font; }
    void setFont(const QFont &font);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    int horizontalAlignment() const { return _align; }
    void setHorizontalAlignment(int align);
    double lineHeight() const { return _lineHeight; }
    void setLineHeight(double lineHeight);
    bool active() const { return _active; }
    void setActive(bool active);
    bool playing() const { return _playing; }
    void setPlaying(bool playing);
    int maximumLineCount() const { return _maxLines; }
    void setMaximumLineCount(int lines);
    LyricsDisplayPreferences *preferences() const { return _preferences; }
    void setPreferences(LyricsDisplayPreferences *preferences);

    QString effect() const;
    // Whether the effect moves on at every frame.
    bool ticking() const;
    double displayedPositionMs() const { return _displayedMs; }
    double sungFraction() const;
    int sungImagesMade() const;
    QRectF sungBox() const;
    // Takes the effect's next step now, in the frame something else around
    // it draws (a list moving its rows on a pace of its own): while such
    // steps come, the effect takes no others, since two clocks a few
    // milliseconds apart would each be a frame. Does nothing while the
    // effect is not moving.
    Q_INVOKABLE void stepWith();

    void paint(QPainter *painter) override;

    // The colour fade's timing of a line: each timed syllable found in the
    // text (as locateLyricWords finds it), its time and its user-perceived
    // characters (UTF-16 ranges of the text), which fade one after another.
    struct FadeWord {
        int start = 0;
        int end = 0;
        LyricSyllable syllable;
        QList<std::pair<int, int>> characters;
    };
    static std::vector<FadeWord> fadeWords(const LyricSyllableList &syllables, const QString &text);
    // The colours of the colour fade, one per UTF-16 unit of a text of
    // `length` units (invalid: the base colour of the line).
    static QList<QColor> fadeColors(const QColor &base, LyricDuration position, const std::vector<FadeWord> &words,
                                    qsizetype length, const QColor &highlight);
    // The colour of the character at `place` of a word's `count` as the
    // fade shows it at the word's `progress` (0..1), as fadeColors gives it.
    static QRgb fadeColor(const QColor &base, const QColor &highlight, double progress, int place, int count);
    static double syllableProgress(const LyricSyllable &syllable, LyricDuration position);

Q_SIGNALS:
    void lineChanged();
    void positionMsChanged();
    void styleChanged();
    void stateChanged();
    void effectChanged();
    void tickingChanged();
    void displayedPositionChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // The part of the active line that moves between two words: the word
    // being sung, drawn by an item of its own over the line, so that a step
    // of the effect repaints that word's box and not the whole line. A step
    // within a word dirties no item: the part's node draws the word again
    // from the clock the line shares with it (SungClock), from a picture of
    // the word's glyphs made when the word began (SungPicture).
    class SungPart;
    class SungNode;
    class FrameSteps;
    struct SungPicture;
    struct SungClock;
    // What the effect draws at a position: a digest of the line's own
    // picture, one of the sung part's, and the text range the sung part
    // draws (none: the line draws everything).
    struct DrawnState {
        size_t line = 0;
        size_t sung = 0;
        int sungStart = -1;
        int sungEnd = -1;
    };

    // The effect as `effect` names it, found without a string or a copy of
    // the timings (every step asks).
    enum class Effect { plain, fade, fill, bounce };
    Effect _effect() const;
    bool _shouldTick() const;
    bool _hasTiming() const;
    std::optional<LyricSyllableList> _syllables() const;
    // The same timings where they are kept (none: null).
    const LyricSyllableList *_timing() const;
    void _syncTicker(bool restart);
    bool _stepsDrawnByTheNode() const;
    void _frameStep();
    void _onFrame();
    bool _seen() const;
    void _setDisplayed(double ms);
    DrawnState _drawnStateAt(double ms) const;
    // Everything drawn again, the sung part placed anew.
    void _redraw();
    void _placeSungPart();
    std::shared_ptr<const SungPicture> _makeSungPicture(qreal ratio) const;
    void _relayout();
    QList<QRectF> _rangeBoxes(int start, int end) const;
    void _drawText(QPainter *painter, const QColor &color) const;
    // All characters but those in [from, to) (the sung part's); no range:
    // all of them.
    void _drawFade(QPainter *painter, const QList<QColor> &colors, const QColor &base, int from = -1, int to = -1);

    LyricLineValue _line;
    double _positionMs = 0;
    double _lineEndMs = 0;
    QFont _font;
    QColor _color = Qt::white;
    int _align = Qt::AlignHCenter;
    double _lineHeight = 1.4;
    bool _active = false;
    bool _playing = false;
    int _maxLines = 2;
    QPointer<LyricsDisplayPreferences> _preferences;
    QMetaObject::Connection _preferencesConnection;

    // The steps at every frame. The fill moves on from the last position
    // report while playing (`_extrapolating`); the frames draw it only while
    // the line can be seen, and a line seen again picks the clock up where
    // it stands.
    std::unique_ptr<FrameSteps> _frames;
    WindowExposure _exposure;
    bool _extrapolating = false;
    QElapsedTimer _elapsed;
    // Since the last step a view around the line took (stepWith).
    QElapsedTimer _led;
    double _anchorMs = 0;
    double _displayedMs = 0;
    QString _shownText;
    std::unique_ptr<QTextLayout> _layout;
    // The laid-out glyphs, taken once per layout: a repaint draws them
    // without shaping the text again. Per user-perceived character (its
    // first UTF-16 unit and its glyphs) for the colour fade, taken at its
    // first repaint after a layout.
    QList<QGlyphRun> _glyphs;
    struct CharacterGlyphs {
        int start = 0;
        QList<QGlyphRun> glyphs;
    };
    std::vector<CharacterGlyphs> _characterGlyphs;
    bool _characterGlyphsKept = false;
    // The fade's timing of the shown text, taken once per line and layout
    // (every step reads it), and what it was taken from.
    const std::vector<FadeWord> &_fadeTiming(const LyricSyllableList &syllables) const;
    mutable std::vector<FadeWord> _fadeWords;
    mutable bool _fadeWordsKept = false;
    mutable const LyricSyllable *_fadeWordsFrom = nullptr;
    mutable qsizetype _fadeWordsCount = 0;
    // The fade's colours of the range under way at the last step (0: the
    // base colour), and each syllable's progress, kept from step to step so
    // that a step allocates nothing.
    mutable std::vector<QRgb> _fadeRgba;
    mutable std::vector<double> _fadeProgress;
    Effect _lastEffect = Effect::plain;
    // What the last repaints drew (see _drawnStateAt).
    size_t _drawnLine = 0;
    size_t _drawnSung = 0;
    int _sungStart = -1;
    int _sungEnd = -1;
    SungPart *_sung = nullptr;
    std::shared_ptr<SungClock> _clock;
    // The window whose renderer _stepsDrawnByTheNode found, and whether it
    // is the software one.
    mutable QPointer<QQuickWindow> _rendererOf;
    mutable bool _softwareRenderer = false;
    // The word timings made up for a line without any, kept for the line and
    // its end (every tick reads them several times).
    mutable std::optional<LyricSyllableList> _synthesized;
    mutable bool _synthesizedKept = false;
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::LyricLineValue)

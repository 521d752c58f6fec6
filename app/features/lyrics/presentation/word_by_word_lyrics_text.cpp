#include "features/lyrics/presentation/word_by_word_lyrics_text.h"
#include "features/lyrics/presentation/word_by_word_sung_part.h"

#include "features/lyrics/domain/word_timing_synthesizer.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QAbstractAnimation>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <atomic>
#include <memory>

#include <algorithm>
#include <cmath>

namespace moravine {
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using lyric_words::filledBoxes;
using lyric_words::fromMs;

namespace {
// The fade's colour of the character at `place` of a word's `count`.
QColor fadeShade(const QColor &base, const QColor &highlight, double progress, int place, int count) {
    const double t = std::clamp(progress * double(count) - double(place), 0.0, 1.0);
    return QColor::fromRgbF(float(base.redF() + (highlight.redF() - base.redF()) * t),
                            float(base.greenF() + (highlight.greenF() - base.greenF()) * t),
                            float(base.blueF() + (highlight.blueF() - base.blueF()) * t),
                            float(base.alphaF() + (highlight.alphaF() - base.alphaF()) * t));
}

}  // namespace

// The effect's steps: one at every frame of the window's animations, like
// any animation of the window and in the same frames (where a thread draws
// the window, the frames it draws; elsewhere the one pulse all of the
// window's animations move on), never a clock of the line's own. It runs
// while the effect moves and stops with it.
class WordByWordLyricsText::FrameSteps : public QAbstractAnimation {
public:
    explicit FrameSteps(WordByWordLyricsText *line) : _line(line) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { _line->_frameStep(); }

private:
    WordByWordLyricsText *_line;
};

WordByWordLyricsText::WordByWordLyricsText(QQuickItem *parent) : QQuickPaintedItem(parent) {
    _frames = std::make_unique<FrameSteps>(this);
    connect(&_exposure, &WindowExposure::shownChanged, this, [this]() { _syncTicker(false); });
    connect(this, &QQuickItem::visibleChanged, this, [this]() { _syncTicker(false); });
    _exposure.setItem(this);
    setAntialiasing(true);
    _clock = std::make_shared<SungClock>();
    _sung = new SungPart(this);
    _relayout();
}

WordByWordLyricsText::~WordByWordLyricsText() {
    // No step after the line is gone.
    _frames->stop();
}

bool WordByWordLyricsText::ticking() const { return _frames->state() == QAbstractAnimation::Running; }

void WordByWordLyricsText::setLine(const LyricLineValue &line) {
    if (line == _line) return;
    _line = line;
    _synthesizedKept = false;
    _relayout();
    Q_EMIT lineChanged();
    _syncTicker(false);
}

void WordByWordLyricsText::setLineEndMs(double lineEnd) {
    if (lineEnd == _lineEndMs) return;
    _lineEndMs = lineEnd;
    _synthesizedKept = false;
    _fadeWordsKept = false;
    Q_EMIT lineChanged();
    _syncTicker(false);
    _redraw();
}

// Every position report starts the extrapolation again from it, drawn at
// the next step.
void WordByWordLyricsText::setPositionMs(double position) {
    if (position == _positionMs) return;
    _positionMs = position;
    _anchorMs = position;
    Q_EMIT positionMsChanged();
    _syncTicker(true);
}

void WordByWordLyricsText::setFont(const QFont &font) {
    if (font == _font) return;
    _font = font;
    _relayout();
    Q_EMIT styleChanged();
}

void WordByWordLyricsText::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    Q_EMIT styleChanged();
    _redraw();
}

void WordByWordLyricsText::setHorizontalAlignment(int align) {
    if (align == _align) return;
    _align = align;
    _relayout();
    Q_EMIT styleChanged();
}

void WordByWordLyricsText::setLineHeight(double lineHeight) {
    if (lineHeight == _lineHeight) return;
    _lineHeight = lineHeight;
    _relayout();
    Q_EMIT styleChanged();
}

void WordByWordLyricsText::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    // The view that made the line active moves to it in steps of its own
    // (a list scrolling to its row), which begin a step's time later: the
    // line waits for them rather than taking frames of its own between.
    if (active) _led.start();
    Q_EMIT stateChanged();
    _syncTicker(false);
    _redraw();
}

void WordByWordLyricsText::setPlaying(bool playing) {
    if (playing == _playing) return;
    _playing = playing;
    Q_EMIT stateChanged();
    _syncTicker(false);
}

void WordByWordLyricsText::setMaximumLineCount(int lines) {
    if (lines == _maxLines) return;
    _maxLines = lines;
    _relayout();
    Q_EMIT styleChanged();
}

void WordByWordLyricsText::setPreferences(LyricsDisplayPreferences *preferences) {
    if (preferences == _preferences) return;
    disconnect(_preferencesConnection);
    _preferences = preferences;
    if (preferences)
        _preferencesConnection = connect(preferences, &LyricsDisplayPreferences::changed, this, [this]() {
            // Made-up timings may come or go.
            _fadeWordsKept = false;
            _syncTicker(false);
            _redraw();
        });
    Q_EMIT stateChanged();
    _syncTicker(false);
    _redraw();
}

void WordByWordLyricsText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) _relayout();
}

bool WordByWordLyricsText::_hasTiming() const {
    if (_line.hasSyllables()) return true;
    return _preferences && _preferences->synthesizeEnabled() && !_line.text().trimmed().isEmpty();
}

std::optional<LyricSyllableList> WordByWordLyricsText::_syllables() const {
    if (const LyricSyllableList *timing = _timing()) return *timing;
    return std::nullopt;
}

const LyricSyllableList *WordByWordLyricsText::_timing() const {
    const LyricLine &line = _line.line();
    if (line.syllables && !line.syllables->isEmpty()) return &*line.syllables;
    if (!_preferences || !_preferences->synthesizeEnabled()) return nullptr;
    if (!_synthesizedKept) {
        _synthesized = WordTimingSynthesizer::synthesize(line, fromMs(_lineEndMs));
        _synthesizedKept = true;
    }
    return _synthesized ? &*_synthesized : nullptr;
}

bool WordByWordLyricsText::_shouldTick() const {
    return _preferences && _preferences->wordByWordEnabled() && _hasTiming() && _active && _playing &&
           _positionMs < _lineEndMs;
}

// Seen: the window can be seen and the line is visible in it.
bool WordByWordLyricsText::_seen() const { return _exposure.shown() && isVisible(); }

void WordByWordLyricsText::_syncTicker(bool restart) {
    const bool was = ticking();
    if (_shouldTick()) {
        if (restart || !_extrapolating) {
            _elapsed.restart();
            _extrapolating = true;
        }
        if (!_seen()) {
            if (restart) _setDisplayed(_positionMs);
            _frames->stop();
        } else {
            // A report only sets the clock again: the effect's next step,
            // in the window's next frame, draws from it. Drawn at once, the
            // report would be a frame of its own a few milliseconds from
            // that step's. The line starting to move (or seen again) is
            // drawn where the clock says at once.
            if (!was) {
                _frames->start();
                _onFrame();
            }
        }
    } else {
        _extrapolating = false;
        _frames->stop();
        _setDisplayed(_positionMs);
    }
    if (was != ticking()) Q_EMIT tickingChanged();
    const Effect now = _effect();
    if (now != _lastEffect) {
        _lastEffect = now;
        Q_EMIT effectChanged();
        _redraw();
    }
}

void WordByWordLyricsText::stepWith() {
    if (!ticking()) return;
    _led.start();
    _onFrame();
}

// A view around the line that steps it on a pace of its own (a list moving
// its rows) leads: its steps are the frames, for as long as they come.
void WordByWordLyricsText::_frameStep() {
    if (_led.isValid() && !_led.hasExpired(40)) return;
    _onFrame();
}

void WordByWordLyricsText::_onFrame() {
    if (!_preferences || !_preferences->wordByWordEnabled() || !_hasTiming() || !_active || !_playing) return;
    double candidate = _anchorMs + double(_elapsed.elapsed());
    if (_anchorMs < _lineEndMs && candidate > _lineEndMs) candidate = _lineEndMs;
    if (candidate != _displayedMs) _setDisplayed(candidate);
    if (_anchorMs < _lineEndMs && candidate >= _lineEndMs && ticking()) {
        _frames->stop();
        Q_EMIT tickingChanged();
    }
}

void WordByWordLyricsText::_setDisplayed(double ms) {
    if (ms == _displayedMs) return;
    _displayedMs = ms;
    Q_EMIT displayedPositionChanged();
    if (_effect() == Effect::plain) return;
    // A new position repaints only when the picture changes: between two
    // words, or while the fill edge stays on the same pixel, the window is
    // not drawn again.
    const DrawnState drawn = _drawnStateAt(ms);
    const bool moved = drawn.sungStart != _sungStart || drawn.sungEnd != _sungEnd;
    if (moved) {
        _sungStart = drawn.sungStart;
        _sungEnd = drawn.sungEnd;
        _placeSungPart();
    }
    if (moved || drawn.line != _drawnLine) {
        _drawnLine = drawn.line;
        update();
    }
    _clock->ms.store(ms);
    if (moved || drawn.sung != _drawnSung) {
        _drawnSung = drawn.sung;
        _clock->picture.store(drawn.sung);
        // A new word is a new picture for the part; at a step within the
        // word the part's node draws the word again from the clock, in a
        // frame asked for (or, see _stepsDrawnByTheNode, at the part's sync).
        if (_sungStart >= 0) {
            if (moved) _sung->renew();
            else if (_stepsDrawnByTheNode()) window()->update();
            else _sung->step();
        }
    }
}

void WordByWordLyricsText::_redraw() {
    const DrawnState drawn = _drawnStateAt(_displayedMs);
    _drawnLine = drawn.line;
    _drawnSung = drawn.sung;
    _sungStart = drawn.sungStart;
    _sungEnd = drawn.sungEnd;
    _clock->ms.store(_displayedMs);
    _clock->picture.store(drawn.sung);
    _placeSungPart();
    update();
    if (_sungStart >= 0) _sung->renew();
}

// Where a frame walks the whole scene (the software renderer), a step only
// asks for a frame and the part's node draws the word from the clock, with
// no item to sync. The shader-based renderers draw a page through a layer
// while it moves (the player's dismiss gesture), and a layer draws its items
// again only when one of them changed: there a step updates the part, which
// costs little next to the whole window those renderers draw every frame.
bool WordByWordLyricsText::_stepsDrawnByTheNode() const {
    QQuickWindow *shown = window();
    if (!shown) return false;
    // Asked at every step: the window's renderer, once known, is kept.
    if (_rendererOf != shown) {
        const QSGRendererInterface *renderer = shown->rendererInterface();
        if (!renderer) return false;
        _rendererOf = shown;
        _softwareRenderer = renderer->graphicsApi() == QSGRendererInterface::Software;
    }
    return _softwareRenderer;
}

// Over the sung range's boxes, with room for the glyphs' ink beyond their
// advances (the part clips what it draws to its own box).
void WordByWordLyricsText::_placeSungPart() {
    if (!_sung) return;
    const QList<QRectF> boxes = _sungStart >= 0 ? _rangeBoxes(_sungStart, _sungEnd) : QList<QRectF>();
    // No word under way: the part leaves the window (a hidden item is
    // walked in every frame all the same).
    if (boxes.isEmpty()) {
        _sungStart = _sungEnd = -1;
        _sung->setParentItem(nullptr);
        return;
    }
    QRectF box;
    for (const QRectF &b : boxes) box = box.united(b);
    const double room = QFontMetricsF(_font).height() * 0.3;
    const QRect placed = box.adjusted(-room, -room, room, room).toAlignedRect();
    _sung->setPosition(placed.topLeft());
    _sung->setSize(placed.size());
    _sung->setParentItem(this);
}

// A digest of what the effect draws at `ms`: the fill's sung text and its
// edge in device pixels, the fade's character colours, the bounce's frame.
// The word under way (the fill's partly filled word, the fade's fading
// syllables) is the sung part's, the rest the line's.
WordByWordLyricsText::DrawnState WordByWordLyricsText::_drawnStateAt(double ms) const {
    DrawnState drawn;
    const Effect mode = _effect();
    const LyricSyllableList *syllables = _timing();
    if (mode == Effect::plain || !syllables) return drawn;
    const LyricDuration position = fromMs(ms);
    const int textLength = int(_shownText.size());
    const size_t seed = ::qHash(int(mode), size_t(0));
    if (mode == Effect::fill) {
        const WordByWordFillState state = wordByWordFillState(position, *syllables, _shownText);
        const int activeEnd = std::min(state.activeTextEnd, textLength);
        double edge = 0;
        if (state.activeProgress > 0 && state.activeTextStart < activeEnd) {
            double total = 0;
            for (const QRectF &box : _rangeBoxes(state.activeTextStart, activeEnd)) total += box.width();
            const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
            edge = std::round(total * std::clamp(state.activeProgress, 0.0, 1.0) * ratio);
        }
        const bool underWay = state.activeProgress > 0 && state.activeProgress < 1 && state.activeTextStart < activeEnd;
        if (underWay) {
            drawn.sungStart = state.activeTextStart;
            drawn.sungEnd = activeEnd;
        }
        drawn.line = qHashMulti(seed, state.completedTextEnd, state.activeTextStart, underWay ? qint64(-1) : qint64(edge),
                                drawn.sungStart, drawn.sungEnd);
        drawn.sung = qHashMulti(seed, qint64(edge));
        return drawn;
    }
    if (mode == Effect::fade) {
        const std::vector<FadeWord> &words = _fadeTiming(*syllables);
        // Outside the syllables under way every syllable is sung or still
        // to come, so that the line's colours there follow from which are
        // sung; only the colours of the range under way are worked out (as
        // fadeColors gives them, into the kept buffer), for the sung part.
        _fadeProgress.resize(words.size());
        int from = -1, to = -1;
        for (size_t w = 0; w < words.size(); ++w) {
            const double p = syllableProgress(words[w].syllable, position);
            _fadeProgress[w] = p;
            if (p <= 0 || p >= 1) continue;
            if (from < 0) from = words[w].start;
            to = words[w].end;
        }
        drawn.sungStart = from;
        drawn.sungEnd = to;
        size_t line = qHashMulti(seed, from, to), sung = seed;
        const bool underWay = from >= 0;
        if (underWay) _fadeRgba.assign(size_t(std::max(0, std::min(to, textLength) - from)), 0u);
        const QColor base = _preferences->lyricsColor(), highlight = _preferences->wordColor();
        for (size_t w = 0; w < words.size(); ++w) {
            const FadeWord &word = words[w];
            const double p = _fadeProgress[w];
            const bool inside = underWay && word.start >= from && word.end <= to;
            if (!inside) line = qHashMulti(line, w, p >= 1);
            if (!underWay || word.end <= from || word.start >= to) continue;
            const int n = int(word.characters.size());
            for (int j = 0; j < n; ++j) {
                const auto [a, b] = word.characters[j];
                if (b <= from || a >= to) continue;
                const QRgb c = fadeColor(base, highlight, p, j, n);
                for (int k = std::max(a, from); k < std::min({b, to, textLength}); ++k) _fadeRgba[size_t(k - from)] = c;
            }
        }
        if (underWay)
            for (const QRgb rgba : std::as_const(_fadeRgba)) sung = qHashMulti(sung, rgba);
        drawn.line = line;
        drawn.sung = sung;
        return drawn;
    }
    const WordBounceFrame frame = wordBounceFrame(position, *syllables, _shownText);
    drawn.line = qHashMulti(seed, frame.activeStart, frame.activeEnd, frame.highlightEnd,
                            qint64(std::round(frame.lift * 1000)), qint64(std::round(frame.scaleX * 1000)),
                            qint64(std::round(frame.scaleY * 1000)));
    return drawn;
}

WordByWordLyricsText::Effect WordByWordLyricsText::_effect() const {
    if (!_preferences || !_active || !_preferences->wordByWordEnabled()) return Effect::plain;
    const LyricSyllableList *syllables = _timing();
    if (!syllables || syllables->isEmpty()) return Effect::plain;
    if (_preferences->bounceEnabled()) return Effect::bounce;
    return _preferences->leftToRightFill() ? Effect::fill : Effect::fade;
}

QString WordByWordLyricsText::effect() const {
    switch (_effect()) {
    case Effect::fade:
        return QStringLiteral("fade");
    case Effect::fill:
        return QStringLiteral("fill");
    case Effect::bounce:
        return QStringLiteral("bounce");
    case Effect::plain:
        break;
    }
    return QStringLiteral("plain");
}

double WordByWordLyricsText::sungFraction() const {
    const QString mode = effect();
    if (mode == QLatin1String("plain") || _line.text().isEmpty()) return 0;
    const auto syllables = _syllables();
    const WordByWordFillState state = wordByWordFillState(fromMs(_displayedMs), *syllables, _line.text());
    return state.lineProgress;
}

int WordByWordLyricsText::sungImagesMade() const { return _clock->imagesMade.load(); }

QRectF WordByWordLyricsText::sungBox() const {
    if (!_sung || _sung->parentItem() != this || _sungStart < 0) return {};
    return _sung->drawnBox().translated(_sung->position());
}

double WordByWordLyricsText::syllableProgress(const LyricSyllable &syllable, LyricDuration position) {
    if (position >= syllable.end) return 1;
    if (syllable.start >= position || syllable.start >= syllable.end) return 0;
    const double p = double((position - syllable.start).count()) / double((syllable.end - syllable.start).count());
    return std::clamp(p, 0.0, 1.0);
}

std::vector<WordByWordLyricsText::FadeWord> WordByWordLyricsText::fadeWords(const LyricSyllableList &syllables,
                                                                           const QString &text) {
    std::vector<FadeWord> words;
    for (const LyricWordRange &range : locateLyricWords(syllables, text)) {
        FadeWord word{range.start, range.end, *range.word, {}};
        // User-perceived characters of the syllable.
        for (const auto &[start, end] : lyricCharacters(word.syllable.text))
            word.characters.append({range.start + start, range.start + end});
        words.push_back(std::move(word));
    }
    return words;
}

QList<QColor> WordByWordLyricsText::fadeColors(const QColor &base, LyricDuration position,
                                               const std::vector<FadeWord> &words, qsizetype length,
                                               const QColor &highlight) {
    QList<QColor> colors(length);
    for (const FadeWord &word : words) {
        const double p = syllableProgress(word.syllable, position);
        const qsizetype n = word.characters.size();
        for (qsizetype j = 0; j < n; ++j) {
            const QColor c = fadeShade(base, highlight, p, int(j), int(n));
            const auto [from, to] = word.characters[j];
            for (qsizetype k = from; k < std::min<qsizetype>(to, length); ++k) colors[k] = c;
        }
    }
    return colors;
}

QRgb WordByWordLyricsText::fadeColor(const QColor &base, const QColor &highlight, double progress, int place,
                                     int count) {
    // The ends as they are (most characters are either sung or not yet):
    // the same 8-bit colour as the mix gives there.
    const double t = progress * double(count) - double(place);
    if (t <= 0) return base.rgba();
    if (t >= 1) return highlight.rgba();
    return fadeShade(base, highlight, progress, place, count).rgba();
}

const std::vector<WordByWordLyricsText::FadeWord> &
WordByWordLyricsText::_fadeTiming(const LyricSyllableList &syllables) const {
    if (!_fadeWordsKept || _fadeWordsFrom != syllables.constData() || _fadeWordsCount != syllables.size()) {
        _fadeWords = fadeWords(syllables, _shownText);
        _fadeWordsKept = true;
        _fadeWordsFrom = syllables.constData();
        _fadeWordsCount = syllables.size();
    }
    return _fadeWords;
}

}  // namespace moravine

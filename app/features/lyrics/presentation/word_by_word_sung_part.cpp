#include "features/lyrics/presentation/word_by_word_sung_part.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace moravine {

using lyric_words::fromMs;
using lyric_words::filledBoxes;

LyricDuration lyric_words::fromMs(double ms) { return std::chrono::microseconds(qint64(std::llround(ms * 1000.0))); }

QList<QRectF> lyric_words::filledBoxes(const QList<QRectF> &boxes, double progress) {
    double total = 0;
    for (const QRectF &box : boxes) total += box.width();
    double remaining = total * std::clamp(progress, 0.0, 1.0);
    QList<QRectF> filled;
    for (const QRectF &box : boxes) {
        if (remaining <= 0) break;
        const double w = std::min(remaining, box.width());
        filled.append(QRectF(box.left(), box.top(), w, box.height()));
        remaining -= w;
    }
    return filled;
}


namespace {
// 8-bit coverage, placed at `at` in a picture.
struct Coverage {
    QPoint at;
    QImage alpha;
};
// Premultiplied pixels that hold `area` of a picture's pixels, `stride`
// bytes a row.
struct PicturePixels {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect area;
    QRgb *row(int y) const { return reinterpret_cast<QRgb *>(bits + (y - area.top()) * stride) - area.left(); }
};
}  // namespace

// The word under way, made when the word (or the look) changes: the
// coverage of its glyphs in device pixels, one mask per character for the
// colour fade and one for the whole word for the fill. A step blends the
// masks in their colours and needs neither the line nor a font.
struct WordByWordLyricsText::SungPicture {
    bool fill = false;
    QColor base;
    QColor highlight;
    LyricSyllableList syllables;
    QString text;
    // The fade's timing of the line.
    std::vector<FadeWord> words;
    qreal ratio = 1;
    QSize pixels;
    // The ink of the word's glyphs inside `pixels`: all that a step draws
    // (the rest of the part's box stays clear), and so all that it dirties.
    QRect ink;
    // The fill: the word's boxes in the part's own coordinates.
    QList<QRectF> boxes;
    Coverage word;
    // The fade: the first UTF-16 unit of each character, its coverage, and
    // the fade's word and place in it that give its colour (word -1: the
    // base colour), found once per word rather than at every step.
    struct Character {
        int start = 0;
        Coverage coverage;
        int word = -1;
        int place = 0;
        int count = 1;
    };
    std::vector<Character> characters;

    // Where the ink lies, and what the fade's colours come from.
    void settle();
    // The part's box in its own coordinates that a step draws.
    QRectF drawnBox() const {
        return QRectF(ink.x() / ratio, ink.y() / ratio, ink.width() / ratio, ink.height() / ratio);
    }

    QImage draw(double ms) const;
    // The same into `image`, made again only when it has not the picture's
    // size: a step draws into the pixels the last one drew. Whether it made
    // the image.
    bool drawInto(QImage &image, double ms) const;
    // The word at `ms` drawn over the frame's pixels in `target` (the
    // picture's origin at `at`), inside `region` only, the pixels the
    // picture would hold made a rectangle at a time in `scratch`: the same
    // pixels as its image drawn there, without an image. False where the
    // target's pixels are not the picture's (another scale or format).
    bool drawStraightInto(QImage &target, QPoint at, const QRegion &region, double ms,
                          std::vector<QRgb> &scratch) const;
    // The word at `ms` into pixels that hold part of the picture.
    void compose(const PicturePixels &pixels, double ms) const;
};

namespace {
// The glyphs' coverage in a picture's pixels, cropped to the ink: one
// image and one painter for all the glyphs of a word, each drawn on clear
// pixels (those the one before inked cleared again).
class CoverageMaker {
public:
    CoverageMaker(QSize pixels, qreal ratio, QPointF origin) : _ink(pixels, QImage::Format_ARGB32_Premultiplied) {
        _ink.fill(Qt::transparent);
        _painter.begin(&_ink);
        _painter.setRenderHint(QPainter::TextAntialiasing);
        _painter.scale(ratio, ratio);
        _painter.translate(-origin);
        _painter.setPen(Qt::white);
    }

    Coverage operator()(const QList<QGlyphRun> &runs) {
        if (!_inked.isEmpty()) {
            _painter.save();
            _painter.resetTransform();
            _painter.setCompositionMode(QPainter::CompositionMode_Source);
            _painter.fillRect(_inked, Qt::transparent);
            _painter.restore();
            _inked = QRect();
        }
        for (const QGlyphRun &run : runs) _painter.drawGlyphRun(QPointF(0, 0), run);
        // Drawn pixels are never 0 (premultiplied: no alpha, no colour).
        const int width = _ink.width(), height = _ink.height();
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(_ink.constScanLine(y));
            QRgb any = 0;
            for (int x = 0; x < width; ++x) any |= row[x];
            if (!any) continue;
            int x0 = 0, x1 = width - 1;
            while (!row[x0]) ++x0;
            while (!row[x1]) --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = y;
        }
        Coverage coverage;
        if (right < 0) return coverage;
        _inked = QRect(QPoint(left, top), QPoint(right, bottom));
        coverage.at = _inked.topLeft();
        coverage.alpha = QImage(_inked.size(), QImage::Format_Alpha8);
        for (int y = top; y <= bottom; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(_ink.constScanLine(y));
            uchar *out = coverage.alpha.scanLine(y - top);
            for (int x = left; x <= right; ++x) out[x - left] = uchar(qAlpha(row[x]));
        }
        return coverage;
    }

private:
    QImage _ink;
    QPainter _painter;
    QRect _inked;
};

// `color` through the coverage, over what `target` holds, inside `area`
// (the picture's pixels).
void blend(const PicturePixels &target, const Coverage &coverage, QRgb rgba, QRect area) {
    if (coverage.alpha.isNull()) return;
    area &= QRect(coverage.at, coverage.alpha.size());
    area &= target.area;
    if (area.isEmpty()) return;
    const QRgb premultiplied = qPremultiply(rgba);
    const uint sa = qAlpha(premultiplied), sr = qRed(premultiplied), sg = qGreen(premultiplied),
               sb = qBlue(premultiplied);
    const auto scale = [](uint value, uint by) {
        const uint t = value * by + 128;
        return (t + (t >> 8)) >> 8;
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *cover = coverage.alpha.constScanLine(y - coverage.at.y()) - coverage.at.x();
        QRgb *row = target.row(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const uint k = cover[x];
            if (!k) continue;
            const QRgb d = row[x];
            // Over clear pixels (most of them) the sum below is the colour
            // through the coverage alone, and the whole colour where the
            // coverage is whole (the scale by 255 keeps a value as it is).
            if (!d) {
                row[x] = k == 255 ? premultiplied
                                  : qRgba(int(scale(sr, k)), int(scale(sg, k)), int(scale(sb, k)), int(scale(sa, k)));
                continue;
            }
            const uint a = scale(sa, k);
            const uint keep = 255 - a;
            row[x] = qRgba(int(scale(sr, k) + scale(qRed(d), keep)), int(scale(sg, k) + scale(qGreen(d), keep)),
                           int(scale(sb, k) + scale(qBlue(d), keep)), int(a + scale(qAlpha(d), keep)));
        }
    }
}

// Premultiplied `source` over `target` (both `width` pixels), as the raster
// painter draws a premultiplied image (source-over, its 8-bit rounding).
void sourceOver(QRgb *target, const QRgb *source, int width) {
    const auto mul = [](uint x, uint a) {
        quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
        t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
        t &= 0x00ff00ff00ff00ffull;
        return uint(t) | uint(t >> 24);
    };
    for (int x = 0; x < width; ++x) {
        const QRgb s = source[x];
        if (s >= 0xff000000u) target[x] = s;
        else if (s) target[x] = s + mul(target[x], qAlpha(~s));
    }
}
}  // namespace

QImage WordByWordLyricsText::SungPicture::draw(double ms) const {
    QImage image;
    drawInto(image, ms);
    return image;
}

void WordByWordLyricsText::SungPicture::settle() {
    ink = QRect();
    if (fill) {
        if (!word.alpha.isNull()) ink = QRect(word.at, word.alpha.size());
        return;
    }
    for (Character &character : characters) {
        if (!character.coverage.alpha.isNull()) ink |= QRect(character.coverage.at, character.coverage.alpha.size());
        // The fade's colour of the character's first unit: the last word
        // and place that colour it (see fadeColors).
        character.word = -1;
        for (size_t w = 0; w < words.size(); ++w) {
            const auto &places = words[w].characters;
            for (qsizetype j = 0; j < places.size(); ++j) {
                const auto [from, to] = places[j];
                if (character.start >= from && character.start < std::min<qsizetype>(to, text.size())) {
                    character.word = int(w);
                    character.place = int(j);
                    character.count = int(places.size());
                }
            }
        }
    }
}

bool WordByWordLyricsText::SungPicture::drawInto(QImage &image, double ms) const {
    const bool made = image.size() != ink.size() || image.format() != QImage::Format_ARGB32_Premultiplied;
    if (made) image = QImage(ink.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    compose(PicturePixels{image.bits(), image.bytesPerLine(), QRect(ink.topLeft(), image.size())}, ms);
    image.setDevicePixelRatio(ratio);
    return made;
}

void WordByWordLyricsText::SungPicture::compose(const PicturePixels &pixels, double ms) const {
    const LyricDuration position = fromMs(ms);
    if (fill) {
        const WordByWordFillState state = wordByWordFillState(position, syllables, text);
        for (const QRectF &box : filledBoxes(boxes, state.activeProgress)) {
            const QRectF filled(box.topLeft() * ratio, box.size() * ratio);
            // Whole pixels: the filled part ends on the pixel the edge is in.
            const QRect area(QPoint(int(std::floor(filled.left())), int(std::floor(filled.top()))),
                             QPoint(int(std::round(filled.right())) - 1, int(std::ceil(filled.bottom())) - 1));
            blend(pixels, word, highlight.rgba(), area);
        }
    } else {
        const QRgb plain = base.rgba();
        for (const Character &character : characters) {
            const QRgb rgba = character.word < 0
                                  ? plain
                                  : fadeColor(base, highlight,
                                              syllableProgress(words[size_t(character.word)].syllable, position),
                                              character.place, character.count);
            blend(pixels, character.coverage, rgba, ink);
        }
    }
}

bool WordByWordLyricsText::SungPicture::drawStraightInto(QImage &target, QPoint at, const QRegion &region, double ms,
                                                        std::vector<QRgb> &scratch) const {
    if (ratio != 1 || target.devicePixelRatio() != 1 ||
        (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32))
        return false;
    const QRect placed = QRect(at + ink.topLeft(), ink.size()) & target.rect();
    for (const QRect &rect : region) {
        const QRect part = rect & placed;
        if (part.isEmpty()) continue;
        // The word's pixels there, as its picture holds them, then over the
        // frame.
        const int width = part.width();
        scratch.assign(size_t(width) * size_t(part.height()), 0u);
        const QRect inPicture = part.translated(-at);
        compose(PicturePixels{reinterpret_cast<uchar *>(scratch.data()), qsizetype(width) * 4, inPicture}, ms);
        for (int y = 0; y < part.height(); ++y)
            sourceOver(reinterpret_cast<QRgb *>(target.scanLine(part.top() + y)) + part.left(),
                       scratch.data() + size_t(y) * size_t(width), width);
    }
    return true;
}

// The sung part's node: it draws the word again when the window draws and
// the shared clock has moved the picture on, so that a step of the effect
// dirties no item (and costs the window no hover pass or item sync).
//
// On the software renderer the word is painted straight into the window by
// a node of its own (Painted), from the picture's coverage at the clock's
// time, inside the region the frame draws: a step makes no texture and no
// image. Elsewhere an image node shows each step's picture as a texture.
class WordByWordLyricsText::SungNode : public QSGNode {
public:
    SungNode(QQuickWindow *window, std::shared_ptr<SungClock> clock) : _window(window), _clock(std::move(clock)) {
        setFlag(UsePreprocess);
        const QSGRendererInterface *renderer = window->rendererInterface();
        if (renderer && renderer->graphicsApi() == QSGRendererInterface::Software) {
            _painted = new Painted(window, _clock);
            appendChildNode(_painted);
        } else {
            _image = window->createImageNode();
            _image->setFiltering(QSGTexture::Nearest);
            appendChildNode(_image);
        }
    }
    ~SungNode() override {
        QSGNode *child = _painted ? static_cast<QSGNode *>(_painted) : static_cast<QSGNode *>(_image);
        removeChildNode(child);
        delete child;
    }
    // At sync: the new word drawn at once (the renderer takes in an image
    // node only with a texture).
    void setPicture(std::shared_ptr<const SungPicture> picture, QSizeF size) {
        _picture = std::move(picture);
        _size = size;
        if (_painted) _painted->setPicture(_picture);
        _draw();
    }
    void preprocess() override { drawIfMoved(); }
    // The word again, when the shared clock has moved its picture on.
    void drawIfMoved() {
        if (_clock->picture.load() != _drawn) _draw();
    }
    QSizeF size() const { return _size; }

private:
    // Paints the word at the time of its last step into the window where
    // the part lies, inside the region the frame draws.
    class Painted : public QSGRenderNode {
    public:
        Painted(QQuickWindow *window, std::shared_ptr<SungClock> clock) : _window(window), _clock(std::move(clock)) {}
        void setPicture(std::shared_ptr<const SungPicture> picture) {
            _picture = std::move(picture);
            // Pixels of another word's picture are of no use.
            _pixels = QImage();
        }
        // A step at `ms`: drawn at the next frame.
        void step(double ms) {
            _ms = ms;
            _pixelsMs = -1;
            markDirty(QSGNode::DirtyMaterial);
        }
        QRectF rect() const override { return _picture ? _picture->drawnBox() : QRectF(); }
        RenderingFlags flags() const override { return BoundedRectRendering; }
        StateFlags changedStates() const override { return {}; }
        void render(const RenderState *state) override {
            auto *painter = static_cast<QPainter *>(
                _window->rendererInterface()->getResource(_window, QSGRendererInterface::PainterResource));
            if (!painter || !_picture) return;
            const QRegion *clip = state->clipRegion();
            const QTransform transform = matrix()->toTransform();
            // Straight into the frame where its pixels are the picture's:
            // an image (the window's, or a grab's) drawn unscaled and fully
            // opaque, the word's pixels placed where the raster painter
            // places an image drawn there (its corner rounded to a pixel).
            QPaintDevice *device = painter->device();
            if (device && device->devType() == QInternal::Image && transform.type() <= QTransform::TxTranslate &&
                qRound(inheritedOpacity() * 256) == 256) {
                auto *target = static_cast<QImage *>(device);
                const QRectF box = rect();
                const QPoint ink = _picture->ink.topLeft();
                const QPoint at(qRound(box.x() + transform.dx()) - ink.x(), qRound(box.y() + transform.dy()) - ink.y());
                const QRegion region = clip && !clip->isEmpty() ? *clip : QRegion(target->rect());
                if (_picture->drawStraightInto(*target, at, region, _ms, _scratch)) return;
            }
            // Elsewhere the step's picture drawn as an image.
            if (_pixelsMs != _ms) {
                if (_picture->drawInto(_pixels, _ms)) ++_clock->imagesMade;
                _pixelsMs = _ms;
            }
            // The region the frame draws, in the painter's coordinates
            // before the node's own transform (a layer's painter has a
            // window of its own, kept).
            if (clip && !clip->isEmpty()) painter->setClipRegion(*clip, Qt::ReplaceClip);
            painter->setTransform(transform);
            painter->setOpacity(inheritedOpacity());
            painter->drawImage(rect(), _pixels);
        }

    private:
        QQuickWindow *_window;
        std::shared_ptr<SungClock> _clock;
        std::shared_ptr<const SungPicture> _picture;
        double _ms = 0;
        // The image path's pixels, and the time they show.
        QImage _pixels;
        double _pixelsMs = -1;
        // The straight path's pixels of one rectangle, kept from frame to
        // frame.
        std::vector<QRgb> _scratch;
    };

    void _draw() {
        _drawn = _clock->picture.load();
        if (_painted) {
            _painted->step(_clock->ms.load());
            return;
        }
        std::unique_ptr<QSGTexture> texture(_window->createTextureFromImage(_picture->draw(_clock->ms.load())));
        if (!texture) return;
        ++_clock->imagesMade;
        _image->setTexture(texture.get());
        _image->setRect(_picture->drawnBox());
        _texture = std::move(texture);
    }

    QQuickWindow *_window;
    std::shared_ptr<SungClock> _clock;
    Painted *_painted = nullptr;
    QSGImageNode *_image = nullptr;
    std::unique_ptr<QSGTexture> _texture;
    std::shared_ptr<const SungPicture> _picture;
    QSizeF _size;
    size_t _drawn = 0;
};

WordByWordLyricsText::SungPart::SungPart(WordByWordLyricsText *line) : QQuickItem(line), _line(line) {
    setFlag(ItemHasContents);
    // In the window only while a word is under way.
    setParentItem(nullptr);
}

void WordByWordLyricsText::SungPart::renew() {
    _renew = true;
    update();
}

QSGNode *WordByWordLyricsText::SungPart::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<SungNode *>(old);
    if (node && !_renew && node->size() == size()) {
        node->drawIfMoved();
        return node;
    }
    std::shared_ptr<const SungPicture> picture =
        window() ? _line->_makeSungPicture(window()->effectiveDevicePixelRatio()) : nullptr;
    _drawnBox = picture ? picture->drawnBox() : QRectF();
    if (!picture) {
        delete node;
        return nullptr;
    }
    if (!node) node = new SungNode(window(), _line->_clock);
    node->setPicture(std::move(picture), size());
    _renew = false;
    return node;
}

void WordByWordLyricsText::SungPart::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemDevicePixelRatioHasChanged) renew();
    QQuickItem::itemChange(change, value);
}

// The sung part's picture for the word under way, in the part's own
// coordinates; none when nothing is under way.
std::shared_ptr<const WordByWordLyricsText::SungPicture> WordByWordLyricsText::_makeSungPicture(qreal ratio) const {
    if (!_layout || _sungStart < 0 || !_preferences || !_sung || _sung->parentItem() != this) return nullptr;
    const Effect mode = _effect();
    if (mode != Effect::fade && mode != Effect::fill) return nullptr;
    const auto syllables = _syllables();
    if (!syllables) return nullptr;
    const QSizeF size = _sung->size();
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty()) return nullptr;
    auto picture = std::make_shared<SungPicture>();
    picture->fill = mode == Effect::fill;
    picture->base = _preferences->lyricsColor();
    picture->highlight = _preferences->wordColor();
    picture->syllables = *syllables;
    picture->text = _shownText;
    if (!picture->fill) picture->words = _fadeTiming(*syllables);
    picture->ratio = ratio;
    picture->pixels = pixels;
    const QPointF origin = _sung->position();
    CoverageMaker coverageOf(pixels, ratio, origin);
    if (picture->fill) {
        for (const QRectF &box : _rangeBoxes(_sungStart, _sungEnd)) picture->boxes.append(box.translated(-origin));
        picture->word = coverageOf(_layout->glyphRuns(_sungStart, _sungEnd - _sungStart));
    } else {
        for (const auto &[start, end] : lyricCharacters(_shownText, _sungStart, _sungEnd))
            picture->characters.push_back({start, coverageOf(_layout->glyphRuns(start, end - start))});
    }
    picture->settle();
    // No ink (spaces only): nothing to draw.
    if (picture->ink.isEmpty()) return nullptr;
    return picture;
}


}  // namespace moravine

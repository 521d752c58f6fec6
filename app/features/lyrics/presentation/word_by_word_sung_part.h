#pragma once
// Inside a word-by-word lyric line: the clock the line shares with its sung
// part, and the sung part itself (the word under way, drawn by an item and a
// node of its own over the line). Only the line's own files include this.

#include "features/lyrics/presentation/word_by_word_lyrics_text.h"

#include <QQuickItem>

#include <atomic>

namespace moravine {

namespace lyric_words {
LyricDuration fromMs(double ms);
// The filled part of a word laid out in `boxes` (one per line it takes),
// `progress` (0..1) of its width from its start.
QList<QRectF> filledBoxes(const QList<QRectF> &boxes, double progress);
}  // namespace lyric_words

// Where the effect stands, shared by a line and its sung part's node: the
// line sets it at every step, the node reads it when the window draws (on
// the render thread where there is one).
struct WordByWordLyricsText::SungClock {
    std::atomic<double> ms{0};
    // A digest of the sung part's picture at `ms` (see _drawnStateAt).
    std::atomic<size_t> picture{0};
    // Images (textures or pixels) the part's node made to draw the word.
    std::atomic<int> imagesMade{0};
};

class WordByWordLyricsText::SungPart : public QQuickItem {
public:
    explicit SungPart(WordByWordLyricsText *line);
    // A new word (or new looks): its picture is made again at the next sync.
    void renew();
    // A step within the word: the node draws it again from the clock.
    void step() { update(); }
    // What a step draws, in the part's coordinates, as of the last sync.
    QRectF drawnBox() const { return _drawnBox; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    WordByWordLyricsText *_line;
    bool _renew = true;
    QRectF _drawnBox;
};

}  // namespace moravine

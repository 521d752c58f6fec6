/*
 * Mirrors nine lyric preference providers in one object and reports a difference in any of them
 * through a single changed signal. The constructor subscribes to each provider with the same
 * callback and then does a first read itself, so every later notification leads back to the same
 * full reread. That reread compares all values with the stored ones, and listeners hear nothing
 * while the effective values stay the same.
 */
#include "features/lyrics/presentation/word_by_word_lyrics_text.h"

#include "features/preferences/application/player_preferences_providers.h"

#include <algorithm>

namespace moravine {

// The colour is packed as 0xAARRGGBB. Narrowing to 32 bits first gives a negative qint64 the same
// colour as its unsigned form. 0x80FF0000 becomes red 255, green 0, blue 0, alpha 128.
QColor LyricsDisplayPreferences::colorFromArgb(qint64 argb) {
    const quint32 v = quint32(argb);
    return QColor::fromRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
}

LyricsDisplayPreferences::LyricsDisplayPreferences(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    // The callback holds a QPointer, so a notification that reaches it after this object is gone
    // does nothing.
    QPointer<LyricsDisplayPreferences> guard(this);
    auto reread = [guard](const auto &) {
        if (guard) guard->_read();
    };
    _subscriptions.push_back(c.listen<bool>(wordByWordEnabledProvider, reread));
    _subscriptions.push_back(c.listen<WordByWordRenderMode>(wordByWordRenderModeProvider, reread));
    _subscriptions.push_back(c.listen<bool>(wordBounceEnabledProvider, reread));
    _subscriptions.push_back(c.listen<bool>(synthesizeWordTimingEnabledProvider, reread));
    _subscriptions.push_back(c.listen<qint64>(inAppWordLyricsColorArgbProvider, reread));
    _subscriptions.push_back(c.listen<qint64>(inAppLyricsColorArgbProvider, reread));
    _subscriptions.push_back(c.listen<double>(inAppLyricsFontSizeProvider, reread));
    _subscriptions.push_back(c.listen<Qt::Alignment>(inAppLyricsTextAlignProvider, reread));
    _subscriptions.push_back(c.listen<int>(inAppLyricsLineCountProvider, reread));
    _read();
}

void LyricsDisplayPreferences::_read() {
    ProviderContainer &c = ProviderContainer::instance();
    const bool wordByWord = *c.read(wordByWordEnabledProvider);
    const bool fill = *c.read(wordByWordRenderModeProvider) == WordByWordRenderMode::leftToRightFill;
    const bool bounce = *c.read(wordBounceEnabledProvider);
    const bool synthesize = *c.read(synthesizeWordTimingEnabledProvider);
    const QColor word = colorFromArgb(*c.read(inAppWordLyricsColorArgbProvider));
    const QColor lyrics = colorFromArgb(*c.read(inAppLyricsColorArgbProvider));
    const double fontSize = *c.read(inAppLyricsFontSizeProvider);
    const int textAlign = int(*c.read(inAppLyricsTextAlignProvider));
    // Clamped before the comparison: a stored 7 counts as 3, and a change from 5 to 7 emits
    // nothing.
    const int lineCount = std::clamp(*c.read(inAppLyricsLineCountProvider), 1, 3);
    if (lineCount == _lineCount && wordByWord == _wordByWord && fill == _fill && bounce == _bounce && synthesize == _synthesize &&
        word == _wordColor && lyrics == _lyricsColor && fontSize == _fontSize && textAlign == _textAlign)
        return;
    // All fields are stored before the signal goes out, so a slot that reads several of them sees
    // one consistent set.
    _textAlign = textAlign;
    _lineCount = lineCount;
    _wordByWord = wordByWord;
    _fill = fill;
    _bounce = bounce;
    _synthesize = synthesize;
    _wordColor = word;
    _lyricsColor = lyrics;
    _fontSize = fontSize;
    Q_EMIT changed();
}

}  // namespace moravine

/*
 * Works out how much of a chapter's start and end to skip, and whether a position has reached the
 * chapter's end or a segment to jump over. The stored default and the rules held for one book feed
 * the skip lengths; the position checks work in milliseconds from the playback state passed in.
 * The segment check also remembers its last target, so its answer depends on earlier calls.
 */
#include "features/audiobooks/application/audiobook_chapter_rules.h"

#include "core/storage/preference_store.h"
#include "features/audiobooks/domain/audiobook_json.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdlib>

namespace moravine {

namespace {

constexpr qint64 kEndMarginMs = 250;
constexpr qint64 kEndToleranceMs = 50;
constexpr qint64 kSegmentHysteresisMs = 1500;

}  // namespace

AudiobookChapterRules::AudiobookChapterRules(std::shared_ptr<PreferenceStore> preferences)
    : _preferences(std::move(preferences)) {}

// Starts from no default, so a missing, malformed or unreadable entry leaves it unset instead of
// keeping an older value.
void AudiobookChapterRules::readGlobalDefault() {
    _globalDefault.reset();
    if (!_preferences) return;
    try {
        const std::optional<QString> text = _preferences->getString(defaultSkipRulesKey);
        if (!text) return;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (!document.isObject()) return;
        _globalDefault = BookPlaybackRules::fromJson(document.object());
    } catch (...) {
        _globalDefault.reset();
    }
}

void AudiobookChapterRules::saveGlobalDefault(const BookPlaybackRules &rules) {
    _globalDefault = rules;
    if (!_preferences) return;
    try {
        // The same rules go out in whole seconds and in milliseconds: an intro of 2500 ms is
        // written as 2 and as 2500. The seconds are cut, not rounded, and never fall below zero.
        const QByteArray json = OrderedJsonWriter()
                                    .add(QStringLiteral("introSeconds"), std::max<qint64>(0, rules.introSkipMs / 1000))
                                    .add(QStringLiteral("outroSeconds"), std::max<qint64>(0, rules.outroSkipMs / 1000))
                                    .add(QStringLiteral("keepFirstIntro"), rules.keepFirstIntro)
                                    .add(QStringLiteral("intro_skip_ms"), rules.introSkipMs)
                                    .add(QStringLiteral("outro_skip_ms"), rules.outroSkipMs)
                                    .add(QStringLiteral("keep_first_intro"), rules.keepFirstIntro)
                                    .bytes();
        _preferences->set(defaultSkipRulesKey, QString::fromUtf8(json));
    } catch (...) {
        // The default stays in memory; the next save tries again.
    }
}

void AudiobookChapterRules::hold(const QString &bookId, std::optional<BookPlaybackRules> rules) {
    _held = Held{bookId, std::move(rules)};
}

std::optional<BookPlaybackRules> AudiobookChapterRules::bookRules(const QString &bookId) const {
    if (!holdsRulesOf(bookId)) return std::nullopt;
    return _held->rules;
}

AudiobookChapterSkips AudiobookChapterRules::skipsFor(const AudiobookDetail &detail, int index) const {
    return skipsFor(detail, index, bookRules(detail.book.id));
}

AudiobookChapterSkips AudiobookChapterRules::skipsFor(const AudiobookDetail &detail, int index,
                                                      const std::optional<BookPlaybackRules> &rules) const {
    const BookPlaybackRules inForce = resolveAudiobookSkipRules(detail.book, _globalDefault, rules);
    const qint64 length = detail.chapterDurationMsAt(index);
    AudiobookChapterSkips skips;
    // The result carries the rules passed in, not the resolved ones, so an empty value still shows
    // that none were given.
    skips.bookRules = rules;
    skips.introMs = calculateEffectiveSkipIntro(length, index, inForce.introSkipMs, inForce.keepFirstIntro,
                                                inForce.outroSkipMs);
    skips.outroMs = calculateEffectiveSkipOutro(length, index, inForce.introSkipMs, inForce.outroSkipMs,
                                                int(detail.chapters.size()));
    return skips;
}

bool AudiobookChapterRules::reachedChapterEnd(const AudiobookPlaybackState &state, qint64 absoluteMs) {
    if (!state.chapter()) return false;
    const AudiobookDetail &detail = *state.detail;
    const int index = state.chapterIndex;
    const qint64 start = detail.mediaStartMsAt(index);
    qint64 end = detail.mediaEndMsAt(index);
    // Without a usable end the media's length stands in; if that is not past the start either, the
    // end counts as unknown.
    if (start >= end) end = state.mediaDurationMs > start ? state.mediaDurationMs : 0;
    if (start >= end) return false;
    // With the end at 60000 and an outro of 5000, the end moves to 55000 and counts as reached
    // from 54950. An outro longer than the chapter stops at its start.
    if (state.effectiveOutroSkipMs > 0) end = std::max(start, end - state.effectiveOutroSkipMs);
    return absoluteMs + kEndToleranceMs >= end;
}

std::optional<qint64> AudiobookChapterRules::segmentSkipTarget(const AudiobookPlaybackState &state,
                                                               qint64 absoluteMs) {
    if (!state.chapter()) return std::nullopt;
    const auto held = bookRules(state.bookId);
    if (!held || held->segments.isEmpty()) return std::nullopt;
    // From here on positions count from the chapter's start, the returned target included.
    const qint64 c = absoluteMs - state.detail->mediaStartMsAt(state.chapterIndex);
    if (c < 0) return std::nullopt;
    if (_lastSkipTargetMs) {
        // After a skip to 30000, positions from 28500 to 31500 give no target, so playback
        // settling there is not sent again; further away the memory is cleared.
        if (std::llabs(c - *_lastSkipTargetMs) <= kSegmentHysteresisMs) return std::nullopt;
        _lastSkipTargetMs.reset();
    }
    const auto segment = findAudiobookSkipSegment(state.chapterIndex, c, held->segments);
    if (!segment) return std::nullopt;
    const qint64 length = state.chapterDurationMs();
    // A segment ending within 250 ms of the chapter's end, or past it, gives no target: in a
    // chapter of 60000, an end of 59750 or later. An unknown length skips this test.
    if (length >= 1 && segment->endMs >= length - kEndMarginMs) return std::nullopt;
    _lastSkipTargetMs = segment->endMs;
    return segment->endMs;
}

}  // namespace moravine

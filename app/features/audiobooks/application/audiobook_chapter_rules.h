#pragma once
// AudiobookChapterRules: the skip rules in force and where a chapter ends.
//
// The rules of a chapter come from the book's own rules (those last
// fetched or saved for it), else the listener's global default, else the
// book's skip fields (resolveAudiobookSkipRules). The first chapter may
// keep its intro, the last one keeps its outro (calculateEffectiveSkip*).
// A chapter ends at its media end less the outro skip in force; segments
// of the book's rules are jumped over while they play, once each (a report
// within 1.5 s of the place jumped to is not taken for the segment again).
// A segment that runs to the chapter's end is left to the outro skip.
//
// The global default is kept in the preferences as six keys, seconds and
// milliseconds (see save), and read back leniently.

#include "features/audiobooks/application/audiobook_player_controller.h"

#include <QString>

#include <memory>
#include <optional>

namespace moravine {

class PreferenceStore;

struct AudiobookChapterSkips {
    // The book's own rules when they are held.
    std::optional<BookPlaybackRules> bookRules;
    qint64 introMs = 0;
    qint64 outroMs = 0;
};

class AudiobookChapterRules {
public:
    static inline const QString defaultSkipRulesKey = QStringLiteral("moravine.audiobook.default_skip_rules");

    // `preferences` may be null: no global default.
    explicit AudiobookChapterRules(std::shared_ptr<PreferenceStore> preferences);

    // Reads the global default (none when absent or unreadable).
    void readGlobalDefault();
    const std::optional<BookPlaybackRules> &globalDefault() const { return _globalDefault; }
    // Keeps `rules` as the global default and stores it; a failed store
    // keeps it in memory only.
    void saveGlobalDefault(const BookPlaybackRules &rules);

    // Whether the rules of `bookId` were fetched or saved (they may be none).
    bool holdsRulesOf(const QString &bookId) const { return _held && _held->bookId == bookId; }
    void hold(const QString &bookId, std::optional<BookPlaybackRules> rules);
    void forgetBook() { _held.reset(); }
    std::optional<BookPlaybackRules> bookRules(const QString &bookId) const;

    // The skips in force for chapter `index` of `detail`; with `rules`, as
    // if they were the book's own.
    AudiobookChapterSkips skipsFor(const AudiobookDetail &detail, int index) const;
    AudiobookChapterSkips skipsFor(const AudiobookDetail &detail, int index,
                                   const std::optional<BookPlaybackRules> &rules) const;

    // Whether `absoluteMs` reached the current chapter's end (before its
    // outro skip); false while the end is unknown.
    static bool reachedChapterEnd(const AudiobookPlaybackState &state, qint64 absoluteMs);
    // The chapter position to jump to over a segment at `absoluteMs`, when
    // one plays there.
    std::optional<qint64> segmentSkipTarget(const AudiobookPlaybackState &state, qint64 absoluteMs);
    // A new chapter or stream: no segment was jumped over yet.
    void resetSegmentSkip() { _lastSkipTargetMs.reset(); }

private:
    struct Held {
        QString bookId;
        std::optional<BookPlaybackRules> rules;
    };

    std::shared_ptr<PreferenceStore> _preferences;
    std::optional<Held> _held;
    std::optional<BookPlaybackRules> _globalDefault;
    std::optional<qint64> _lastSkipTargetMs;
};

}  // namespace moravine

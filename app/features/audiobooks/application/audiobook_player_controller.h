#pragma once
// The audiobook player of the process, as other features drive it.
//
// The real player is AudiobookPlayer (audiobook_player.h), which
// audiobookPlayerProvider builds. This base class is also the player of
// tests and of a process without audiobooks: a player that is not playing
// and whose operations do nothing (and which reports once that it is
// unbound).
//
// Two position scales (see audiobook.h): absolute positions are inside the
// chapter's track file, chapter positions start at the chapter's media
// start. `position` and `duration` of the state are chapter values (what a
// seek bar or the system media controls show); the absolute ones carry
// "absolute"/"media" in their names.

#include "core/providers/provider.h"
#include "features/audiobooks/domain/audiobook.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "features/audiobooks/domain/book_playback_rules.h"
#include "library/domain/track.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct AudiobookPlaybackState {
    // The listener's intent (not the engine's own flag).
    bool isPlaying = false;
    // The loaded book (empty id: none) and the chapter that plays; derived
    // from `detail` and `chapterIndex` on every change.
    QString bookId;
    QString bookTitle;
    QString author;
    QString narrator;
    int chapterCount = 0;
    int chapterIndex = -1;
    QString chapterTitle;
    bool isLoading = false;
    bool isBuffering = false;
    bool isSeeking = false;
    // Within the chapter (derived from the absolute values below).
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};

    std::optional<AudiobookDetail> detail;
    // The shown absolute position (a seek target shows at once) and the one
    // the engine last confirmed (or a seek or restore set).
    qint64 absolutePositionMs = 0;
    qint64 actualPositionMs = 0;
    // The length of the current media (the chapter's track, or the stream).
    qint64 mediaDurationMs = 0;
    // The engine's buffered position, clamped to 0 .. chapter length.
    qint64 bufferMs = 0;
    std::optional<QString> audioFormat;
    std::optional<int> sampleRateHz;
    std::optional<double> bitrateKbps;
    bool isTranscoding = true;
    // The player's generation when this book/chapter was loaded.
    quint64 generation = 0;
    double rate = 1.0;
    double volume = 100.0;
    std::optional<QString> error;
    // The stored rules of the current book, when they are held.
    std::optional<BookPlaybackRules> playbackRules;
    qint64 effectiveIntroSkipMs = 0;
    qint64 effectiveOutroSkipMs = 0;
    // Set when opening a chapter skipped its intro: the whole seconds skipped.
    std::optional<int> skippedIntroSeconds;

    // The chapter's length: the detail's chapter duration, else the media
    // length, else the track length; never negative.
    qint64 chapterDurationMs() const;
    // absolutePositionMs - the chapter's media start, within 0 .. chapter length.
    qint64 chapterPositionMs() const;
    // bufferMs within 0 .. chapter length.
    qint64 chapterBufferMs() const;
    // The current chapter, or nullptr.
    const AudiobookChapter *chapter() const;
};

// Where to open a book: what a continue entry or a bookmark resolves to.
struct AudiobookOpenTarget {
    AudiobookDetail detail;
    int chapterIndex = 0;
    std::optional<qint64> absolutePositionMs;
};

class AudiobookPlayerController : public QObject {
    Q_OBJECT
public:
    ~AudiobookPlayerController() override = default;

    virtual const AudiobookPlaybackState &state() const { return _idle; }

    // Loads the chapter (clamped to the book) and opens its stream; without
    // a position it starts after the chapter's intro skip.
    virtual QCoro::Task<void> open(AudiobookDetail detail, int chapterIndex,
                                   std::optional<qint64> absolutePositionMs = std::nullopt, bool autoplay = true);
    QCoro::Task<void> openTarget(AudiobookOpenTarget target);
    // Resumes, or opens the current chapter at the restored position.
    virtual QCoro::Task<void> play();
    // Pauses, saves the progress and flushes the listening report.
    virtual QCoro::Task<void> pause();
    QCoro::Task<void> togglePlayback();
    // The next / previous chapter (nothing at the last / first one).
    virtual QCoro::Task<void> next();
    virtual QCoro::Task<void> previous();
    // Within the current chapter: to `position`, or by `delta` from where it
    // is (both clamped to the chapter).
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position);
    virtual QCoro::Task<void> seekBy(std::chrono::milliseconds delta);
    // 0 .. 100, applied and stored as the audiobook volume.
    virtual QCoro::Task<void> setVolume(double volume);
    // 0.5 .. 3.0.
    virtual QCoro::Task<void> setRate(double rate);
    // Saves the loaded book's skip rules on the server (optionally as the
    // default of every book) and applies them. Never throws.
    virtual QCoro::Task<void> updatePlaybackRules(qint64 introSkipMs, bool keepFirstIntro, qint64 outroSkipMs,
                                                  bool saveAsDefault, QList<BookPlaybackSegment> segments);
    // Loads the last book with progress on the server, without playing.
    virtual QCoro::Task<void> restoreLastProgress(bool force = false);
    // What a continue entry / a bookmark opens (the book is fetched; its
    // failure reaches the caller).
    virtual QCoro::Task<AudiobookOpenTarget> resolveResumeTarget(AudiobookContinueItem item);
    virtual QCoro::Task<AudiobookOpenTarget> resolveBookmarkTarget(AudiobookUserBookmark bookmark);
    // Re-reads the server's progress of the loaded book while it is idle.
    virtual QCoro::Task<void> refreshRemoteProgress();
    // Hands the time heard so far (1 s or more) and the place the last run
    // closed at to the server, and sends the listening outbox: what the
    // listening report shows afterwards includes everything heard.
    virtual QCoro::Task<void> sendListening();
    // Before the account changes (sign-out, another account): saves the
    // progress and queues what was heard for the account still signed in,
    // stops the engine and lets the book go, so that nothing of one account
    // keeps playing or is shown under the next.
    virtual QCoro::Task<void> detachSessionRuntime();
    // Marks the current chapter: at its end the player pauses instead of
    // going on to the next one. clear removes the mark.
    virtual void stopAfterCurrentChapter();
    virtual void clearStopAfterCurrentChapter();
    // The skipped-intro notice: seek back to the chapter's start, or hide it.
    virtual QCoro::Task<void> replaySkippedIntro();
    virtual void dismissSkippedNotice();
    // The current chapter as a track (for remote outputs), or none.
    virtual std::optional<Track> currentTrack() const;

Q_SIGNALS:
    void stateChanged();

private:
    AudiobookPlaybackState _idle;
};

extern const Provider<AudiobookPlayerController> audiobookPlayerProvider;

}  // namespace moravine

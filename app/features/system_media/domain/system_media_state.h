#pragma once
// What the operating system's media controls show about the active player,
// as one immutable snapshot, and what they can ask the player to do.
//
// The snapshot is built from the music player's PlaybackState (or from the
// audiobook player's state while the app is in audiobook mode). The lyric
// helpers below cut lyric lines down to what a notification can show.

#include "features/lyrics/domain/parsed_lyrics.h"
#include "features/player/domain/playback_state.h"

#include <QString>

#include <optional>

namespace moravine {

// In this order (the platform layer and diagnostics rely on it).
enum class SystemMediaAction { cycleMode, previous, play, pause, next, toggleFavorite, toggleDesktopLyrics };

QString systemMediaActionName(SystemMediaAction action);

struct SystemMediaState {
    // The track or chapter title (never blank).
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    // The server's artwork URL (with its media token); only the platform
    // layer turns it into something the operating system may see.
    std::optional<QString> artworkUri;
    // "idle", "loading", "playing", "paused", "completed", "stopped", "error".
    QString status;
    bool isBuffering = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool canSkipPrevious = false;
    bool canSkipNext = false;
    QString currentLyric;
    // A PlaybackMode name ("sequential", "repeatAll", "repeatOne", "shuffle").
    QString playbackMode;
    bool desktopLyricsEnabled = false;
    // "music" or "audiobook".
    QString mediaKind;
    bool lyricsAboveTitle = false;
    // The id of what plays (a track id, or "audiobook:<book>:<chapter index>"):
    // seek requests that name another item are stale.
    QString mediaId;

    struct Changes {
        std::optional<QString> currentLyric;
        std::optional<bool> desktopLyricsEnabled;
        std::optional<bool> lyricsAboveTitle;
    };
    SystemMediaState copyWith(const Changes &changes) const;

    // Equal in every field but positionMs.
    bool matchesPresentation(const SystemMediaState &other) const;
    bool operator==(const SystemMediaState &other) const = default;

    bool isMusic() const { return mediaKind == QLatin1String("music"); }
};

// The title shown for a track whose title is blank (the same in every locale).
inline constexpr QLatin1StringView kSystemMediaUntitledTrack{"Untitled track"};
// A chapter whose title is blank shows the audiobooks' own "untitled
// chapter" text (AudiobookChapter::untitled).

struct MusicSnapshotInputs {
    std::optional<QString> artworkUri;
    QString currentLyric;
    bool desktopLyricsEnabled = false;
    bool lyricsAboveTitle = false;
};

// None without a current track.
std::optional<SystemMediaState> musicSystemMediaState(const PlaybackState &state, const MusicSnapshotInputs &inputs);

// What the audiobook player exposes about the chapter that plays.
struct AudiobookNowPlaying {
    QString bookId;
    QString bookTitle;
    QString author;
    QString narrator;
    int chapterCount = 0;
    int chapterIndex = -1;
    QString chapterTitle;
    bool isPlaying = false;
    bool isLoading = false;
    bool isBuffering = false;
    bool isSeeking = false;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
};

// None when no book is loaded or the chapter index lies outside the book.
std::optional<SystemMediaState> audiobookSystemMediaState(const std::optional<AudiobookNowPlaying> &book,
                                                          const std::optional<QString> &coverUri,
                                                          bool lyricsAboveTitle);

// ---- lyric texts ---------------------------------------------------------------

// The longest notification lyric line, in code points, and what is kept of a
// longer one (followed by "...").
inline constexpr int kNotificationLyricMaxLength = 140;
inline constexpr int kNotificationLyricKeptLength = 137;
// The same for one line of the seven-line lyric context.
inline constexpr int kLyricContextMaxLength = 40;
inline constexpr int kLyricContextKeptLength = 37;

// Every run of white space becomes one space, then trimmed.
QString collapseLyricWhitespace(const QString &text);
// More than `maxLength` code points: the first `keptLength` plus "...".
QString cutToCodePoints(const QString &text, int maxLength, int keptLength);
// The first non-empty line of `text`, collapsed and cut for a notification.
QString notificationLyricLine(const QString &text);

// The notification line at `timelinePosition` (the offset already applied).
QString systemMediaLyricLine(const ParsedLyrics &lyrics, LyricDuration timelinePosition);
// Seven lines around the current one, joined by "\n"; empty without lines.
QString systemMediaLyricContext(const ParsedLyrics &lyrics, LyricDuration timelinePosition);

}  // namespace moravine

#pragma once
// PlaybackRecovery: what a player remembers while it tries to keep a track
// playing: which engine messages mean a cut connection or a file that cannot
// be decoded, the reconnect attempts of the current track, the decode
// failures of one track, and the run of tracks skipped as unplayable. It
// decides nothing on its own and touches no engine: the player asks it and
// does the reconnect, the skip or shows the error.
//
// A track that starts moving ends the skip run and its decode failures; a
// position past the start ends the reconnect attempts.

#include <QString>
#include <QUrl>

#include <optional>

namespace moravine {

class PlaybackRecovery {
public:
    // Reconnect attempts of one track without progress.
    static constexpr int maxAttempts = 2;
    // Tracks skipped as unplayable in a row before skipping stops.
    static constexpr int unplayableStreakLimit = 5;

    // The message names a file the engine cannot decode.
    static bool isDecodeFailure(const QString &message);
    // The message names a failed or broken connection.
    static bool isNetworkStreamError(const QString &message);
    // The same stream: equal apart from the access token and the seek nonce.
    static bool isSamePlaybackSource(const std::optional<QUrl> &old, const QUrl &next);

    // ---- reconnects ----
    // The attempts count per track: another track starts from none.
    void follow(const QString &trackId);
    int attempts() const { return _attempts; }
    bool hasAttemptsLeft() const { return _attempts < maxAttempts; }
    // Uses one attempt and answers its number.
    int takeAttempt() { return ++_attempts; }
    // The track moved: its later failures may reconnect again.
    void progressed() { _attempts = 0; }
    bool isRecovering() const { return _recovering; }
    // A reconnect of open generation `generation` runs.
    void begin(quint64 generation) {
        _recovering = true;
        _generation = generation;
    }
    // The reconnect of `generation` ended (a newer one keeps running).
    void end(quint64 generation) {
        if (_generation == generation) _recovering = false;
    }
    // The reconnects gave up.
    void giveUp() { _recovering = false; }

    // ---- files that cannot be played ----
    // Counts a decode failure of `trackId`; answers how many in a row that track had.
    int countDecodeFailure(const QString &trackId);
    int unplayableStreak() const { return _unplayableStreak; }
    bool isStreakExhausted() const { return _unplayableStreak >= unplayableStreakLimit; }
    // One more track skipped; answers the run's length.
    int countSkip() { return ++_unplayableStreak; }
    // A track plays: the skip run and the decode failures end.
    void trackPlays();

private:
    std::optional<QString> _trackId;
    int _attempts = 0;
    bool _recovering = false;
    quint64 _generation = 0;  // of the latest reconnect started
    QString _decodeFailureTrackId;
    int _decodeFailureCount = 0;
    int _unplayableStreak = 0;
};

}  // namespace moravine

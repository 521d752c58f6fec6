#pragma once
// OnlineLyricsController: looks for lyrics online for whatever is playing,
// while the preference onlineLyricsEnabled is on, without the user opening
// the remote lyrics sheet.
//
// For every new lyric track it runs once: in mode onlyWhenMissing it first
// reads the server's lyrics and stops when there are any; then it searches
// the lyric gateway, keeps the candidates scored 0.85 or more (in the
// gateway's order), previews at most the first three and takes the first
// one with lyrics text: in mode `always` it stores the text on this device
// (online override store), in onlyWhenMissing it applies the candidate on
// the server. Then the track's lyrics are invalidated so every lyric view
// reloads them.
//
// The remembered track id blocks a second run for the same track until the
// track, the switch or the mode changes. Each run carries the generation it
// started with; a run that is no longer current (a newer run started, the
// fetcher was switched off, the controller went away) writes nothing after
// its next wait. Failures are logged ("online_lyrics_failed") and count as
// handled. Local files ("local:..." ids) are never sent to the server: they
// count as handled at once.

#include "core/providers/provider.h"
#include "features/lyrics/domain/remote_lyrics.h"
#include "features/preferences/domain/preference_enums.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class OnlineLyricsController : public QObject, public std::enable_shared_from_this<OnlineLyricsController> {
    Q_OBJECT
public:
    static constexpr double scoreThreshold = 0.85;
    static constexpr int candidateLimit = 3;

    struct Operations {
        std::function<QCoro::Task<RemoteLyricsSearchResult>(QString trackId)> search;
        std::function<QCoro::Task<RemoteLyricsDocument>(QString trackId, QString candidateId)> preview;
        std::function<QCoro::Task<void>(QString trackId, QString candidateId, RemoteLyricsDocument document)> apply;
        std::function<QCoro::Task<void>(QString trackId, QString content, QString source)> saveLocally;
        // The server's lyric text of a track (empty when it has none).
        std::function<QCoro::Task<QString>(QString trackId)> loadServerLyricsText;
        std::function<void(QString trackId)> invalidate;
    };

    static std::shared_ptr<OnlineLyricsController> create(Operations operations);
    ~OnlineLyricsController() override;

    // The track handled or being handled; none while idle.
    const std::optional<QString> &trackId() const { return _stateTrackId; }
    quint64 generation() const { return _generation; }
    // Runs that have ended (current or stale); tests wait on it.
    int finishedRuns() const { return _finishedRuns; }

    void handleTrack(std::optional<QString> trackId, bool enabled, OnlineLyricsMode mode);
    // Forgets the remembered track, so that the next handleTrack runs again.
    void forgetTrack() { _rememberedTrackId.reset(); }

Q_SIGNALS:
    void stateChanged();
    void runFinished();

protected:
    explicit OnlineLyricsController(Operations operations);

private:
    static QCoro::Task<void> _run(std::weak_ptr<OnlineLyricsController> weak, Operations ops, QString trackId,
                                  OnlineLyricsMode mode, quint64 generation);
    bool _isCurrent(const QString &trackId, quint64 generation) const;
    void _setState(std::optional<QString> trackId);

    Operations _operations;
    std::optional<QString> _rememberedTrackId;
    std::optional<QString> _stateTrackId;
    quint64 _generation = 0;
    int _finishedRuns = 0;
};

// The current lyric track id: the playing track's; in audiobook mode the
// track of the loaded book's current chapter. None when there is none.
std::optional<QString> currentLyricsTrackId(ProviderContainer &container);

// Created once and kept for the life of the app; follows the current lyric
// track and the online lyric preferences.
extern const Provider<OnlineLyricsController> onlineLyricsControllerProvider;

}  // namespace moravine

#pragma once
// The audiobook player of the process, as other features drive it.
//
// Until the audiobook player is bound to audiobookPlayerProvider, the
// provider holds this base class: a player that is not playing and whose
// operations do nothing (and which reports once that it is unbound).

#include "core/providers/provider.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace moravine {

struct AudiobookPlaybackState {
    bool isPlaying = false;
};

class AudiobookPlayerController : public QObject {
    Q_OBJECT
public:
    ~AudiobookPlayerController() override = default;

    virtual const AudiobookPlaybackState &state() const { return _idle; }

    // Resumes, or opens the current chapter at the restored position.
    virtual QCoro::Task<void> play();
    // Pauses, saves the progress and flushes the listening report.
    virtual QCoro::Task<void> pause();
    // The next / previous chapter (nothing at the last / first one).
    virtual QCoro::Task<void> next();
    virtual QCoro::Task<void> previous();
    // Re-reads the server's progress of the loaded book while it is idle.
    virtual QCoro::Task<void> refreshRemoteProgress();

Q_SIGNALS:
    void stateChanged();

private:
    AudiobookPlaybackState _idle;
};

extern const Provider<AudiobookPlayerController> audiobookPlayerProvider;

}  // namespace moravine

#pragma once
// The scanned local audio files and the lyrics kept for them, as the player
// and the lyric read path read them.
//
// Until local music is built, the controller holds an empty state (and
// reports once that it is unbound).

#include "core/providers/provider.h"
#include "features/tracks/domain/track.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace moravine {

struct LocalMusicState {
    // Scanned local tracks, ids "local:" + file path.
    QList<Track> tracks;
    // Local track id -> the lyric text kept for that file.
    QHash<QString, QString> localLyrics;
};

class LocalMusicController : public QObject {
    Q_OBJECT
public:
    explicit LocalMusicController(LocalMusicState state = {}, QObject *parent = nullptr)
        : QObject(parent), _state(std::move(state)) {}

    const LocalMusicState &state() const { return _state; }

Q_SIGNALS:
    void stateChanged();

private:
    LocalMusicState _state;
};

extern const Provider<LocalMusicController> localMusicControllerProvider;

}  // namespace moravine

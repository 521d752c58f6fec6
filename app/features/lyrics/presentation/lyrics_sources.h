#pragma once
// What the lyric views follow, as small QObjects their models own:
// - TrackLyricsSource: the lyrics (lyricsProvider) and the lyric offset
//   (lyricsOffsetProvider) of one track id, kept alive while followed;
// - PlayerFollower: the music player of playerControllerProvider (a rebuilt
//   player is picked up), with its state changes;
// - ScreenWakeLock: keeps the display on through the desktop's
//   org.freedesktop.ScreenSaver service (Inhibit / UnInhibit on the session
//   bus); without that service it does nothing.

#include "core/providers/provider_container.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/player/application/player_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace moravine {

class TrackLyricsSource : public QObject {
    Q_OBJECT
public:
    enum class Status { none, loading, data, error };

    explicit TrackLyricsSource(QObject *parent = nullptr);

    const QString &trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);

    Status status() const;
    // The status as the views name it: "data", "error", else "loading".
    QString statusName() const;
    // The raw document (empty unless loaded).
    QString content() const;
    // The lyrics' own track id (the requested one unless the server named another).
    QString lyricsTrackId() const;
    // The load failure in the user's words; empty without one.
    QString errorText() const;

    bool offsetLoaded() const;
    std::chrono::milliseconds offset() const;
    // Stores a new offset for the track (ignored while none is loaded).
    void setOffset(std::chrono::milliseconds offset);

Q_SIGNALS:
    void lyricsChanged();
    void offsetChanged();

private:
    void _attachLyrics(std::shared_ptr<LyricsValue> value);
    void _attachOffset(std::shared_ptr<LyricsOffsetController> offset);

    QString _trackId;
    std::shared_ptr<LyricsValue> _lyrics;
    std::shared_ptr<LyricsOffsetController> _offset;
    ProviderSubscription _lyricsSubscription;
    ProviderSubscription _offsetSubscription;
    QMetaObject::Connection _lyricsConnection;
    QMetaObject::Connection _offsetConnection;
};

class PlayerFollower : public QObject {
    Q_OBJECT
public:
    explicit PlayerFollower(QObject *parent = nullptr);
    const std::shared_ptr<PlayerController> &player() const { return _player; }
    const PlaybackState *state() const { return _player ? &_player->state() : nullptr; }
    std::chrono::milliseconds position() const { return _player ? _player->state().position : std::chrono::milliseconds(0); }
    bool isPlaying() const { return _player && _player->state().status == PlaybackStatus::playing; }

Q_SIGNALS:
    void stateChanged();

private:
    void _attach(std::shared_ptr<PlayerController> player);
    std::shared_ptr<PlayerController> _player;
    ProviderSubscription _subscription;
    QMetaObject::Connection _connection;
};

class ScreenWakeLock : public QObject {
    Q_OBJECT
public:
    explicit ScreenWakeLock(QObject *parent = nullptr);
    ~ScreenWakeLock() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return _wanted; }

private:
    void _sync();
    bool _wanted = false;
    bool _requesting = false;
    QPointer<QObject> _pending;
    std::optional<uint> _cookie;
};

}  // namespace moravine

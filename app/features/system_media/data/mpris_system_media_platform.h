#pragma once
// The system media controls of a Linux desktop: an MPRIS 2 media player on
// the D-Bus session bus ("org.mpris.MediaPlayer2" and
// "org.mpris.MediaPlayer2.Player" at /org/mpris/MediaPlayer2), which desktop
// shells, media keys and tools such as playerctl talk to.
//
// The bus name is taken when the platform is made (the first time the media
// controls start). Playback status, metadata, modes and the skip flags follow
// the published snapshot; the position is extrapolated from the last
// published one while playing; a jump of the position within the same item
// is announced with Seeked.
//
// Any process on the session bus can read the metadata, so the artwork is
// given as the file: URL of the image in the artwork cache (resolved by the
// injected resolver), never as a server URL with its token. OpenUri is not
// offered. SetPosition is ignored for an item that no longer plays and
// clamped to the item's length.

#include "features/system_media/application/system_media_platform.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace moravine {

struct MprisOptions {
    // A well-known name under "org.mpris.MediaPlayer2." (tests give unique ones).
    QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.moravine");
    // The session bus when none.
    std::optional<QDBusConnection> connection;
    // The local image for the artwork URL of an item (`mediaId` names the
    // item: a track id, "local:<path>" for a local file); none when there
    // is none. Only file: URLs are ever shown.
    std::function<QCoro::Task<std::optional<QUrl>>(QString url, QString mediaId)> resolveArtwork;
    // Brings the application's window to the front; none: the first
    // top-level window is shown and raised.
    std::function<void()> raise;
};

class MprisSystemMediaPlatform final : public SystemMediaPlatform {
    Q_OBJECT
public:
    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *noTrackPath = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // A position that differs more than this from the expected one is a seek.
    static constexpr qint64 seekToleranceMs = 1000;

    explicit MprisSystemMediaPlatform(MprisOptions options = {});
    ~MprisSystemMediaPlatform() override;

    // Whether the object and the bus name were registered.
    bool isRegistered() const { return _registered; }
    const QString &serviceName() const { return _options.serviceName; }

    QCoro::Task<void> publish(SystemMediaState state) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<void> setConcurrentPlaybackEnabled(bool enabled) override;
    QCoro::Task<void> afterAction() override;
    void dispose() override;

    // ---- what the D-Bus adaptors read and call ----
    QString playbackStatus() const;
    QString loopStatus() const;
    bool shuffle() const;
    QVariantMap metadata() const;
    qint64 positionUs() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    // The object path that names the current item in Metadata.
    QDBusObjectPath trackPath() const;

    void requestAction(SystemMediaAction action);
    void requestPlayPause();
    void requestSeekBy(qint64 offsetUs);
    void requestSetPosition(const QDBusObjectPath &track, qint64 positionUs);
    void requestLoopStatus(const QString &status);
    void requestShuffle(bool shuffle);
    void raiseWindow();

    // The object path for an item id.
    static QDBusObjectPath trackPathFor(const QString &mediaId);

Q_SIGNALS:
    // Relayed as the Player interface's Seeked signal.
    void seeked(qint64 positionUs);

private:
    static QCoro::Task<void> _resolveArtwork(QPointer<MprisSystemMediaPlatform> self, QString url, QString mediaId);
    qint64 _positionMs() const;
    QVariantMap _playerProperties() const;
    void _announceChanges();

    MprisOptions _options;
    QDBusConnection _connection;
    bool _registered = false;
    bool _disposed = false;
    std::optional<SystemMediaState> _state;
    QElapsedTimer _sincePublication;
    // The artwork URL last asked for and the local image found for it.
    QString _artworkKey;
    std::optional<QUrl> _artworkFile;
    QVariantMap _announced;
};

}  // namespace moravine

#pragma once
// CastSheetModel: what the cast device sheet shows and does, for one track
// (and the list it belongs to). It follows the cast controller, the three
// outputs' settings and the local output and XiaoAi holders, and says which
// sections are shown:
//
//   remote panel      while the cast controller has an active target
//   local output      online, playing, or auto-push on
//   XiaoAi            active, auto-push on, or configured with a speaker listed
//   AirPlay           receivers listed, a receiver active, or auto-push on
//   no-plug-ins card  when none of the three above is shown (else the link)
//   DLNA, manual add  always
//
// Sending a track waits for the cast; its outcome is `notice` (the failure's
// prefix and text form on failure). Nothing is shown after the model is gone.

#include "core/providers/provider_container.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/data/local_output_client.h"
#include "features/casting/domain/xiaoai_models.h"
#include "library/domain/track.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace moravine {

class AudiobookPlayerController;

struct CastSheetSections {
    bool remote = false;
    bool localOutput = false;
    bool xiaoAi = false;
    bool airPlay = false;
    bool noPluginsCard = false;
    bool pluginLink = false;
    friend bool operator==(const CastSheetSections &, const CastSheetSections &) = default;
};

struct CastSheetInputs {
    CastState cast;
    std::optional<LocalOutputStatus> localStatus;
    LocalOutputConfig localConfig;
    std::optional<XiaoAiPlaybackStatus> xiaoAiStatus;
    XiaoAiConfig xiaoAiConfig;
    int xiaoAiSpeakers = 0;
    AirPlayConfig airPlayConfig;
};

class CastSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY changed)
    Q_PROPERTY(bool discovering READ discovering NOTIFY changed)
    Q_PROPERTY(bool casting READ casting NOTIFY changed)
    Q_PROPERTY(bool showsRemote READ showsRemote NOTIFY changed)
    Q_PROPERTY(bool showsLocalOutput READ showsLocalOutput NOTIFY changed)
    Q_PROPERTY(bool showsXiaoAi READ showsXiaoAi NOTIFY changed)
    Q_PROPERTY(bool showsAirPlay READ showsAirPlay NOTIFY changed)
    Q_PROPERTY(bool showsNoPluginsCard READ showsNoPluginsCard NOTIFY changed)
    Q_PROPERTY(bool showsPluginLink READ showsPluginLink NOTIFY changed)
    Q_PROPERTY(QVariantList dlnaTargets READ dlnaTargets NOTIFY changed)
    Q_PROPERTY(QVariantList airPlayTargets READ airPlayTargets NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool hasQueue READ hasQueue NOTIFY changed)
    Q_PROPERTY(int queueCount READ queueCount NOTIFY changed)
    Q_PROPERTY(bool audiobookContext READ audiobookContext NOTIFY changed)
    // The caller opened the sheet for an audiobook: the labels say so.
    Q_PROPERTY(bool audiobookSource READ audiobookSource WRITE setAudiobookSource NOTIFY changed)
    // The active target, as the remote control panel shows it.
    Q_PROPERTY(QVariantMap remote READ remote NOTIFY changed)
    Q_PROPERTY(int volume READ volume NOTIFY changed)
    Q_PROPERTY(bool airPlayAutoPush READ airPlayAutoPush NOTIFY changed)
    // The server's sound output.
    Q_PROPERTY(QVariantMap localOutput READ localOutput NOTIFY changed)
    // The XiaoAi speakers: loading, indicator, autoPush, speakers.
    Q_PROPERTY(QVariantMap xiaoAi READ xiaoAi NOTIFY changed)

public:
    explicit CastSheetModel(QObject *parent = nullptr);

    static CastSheetSections sectionsFor(const CastSheetInputs &inputs);

    QString trackId() const { return _track ? _track->id : QString(); }
    // Takes the track (and its queue) from the music player's queue.
    void setTrackId(const QString &trackId);
    void setTrack(std::optional<Track> track, std::optional<QList<Track>> queue = std::nullopt, int queueIndex = 0);

    QString headerText() const;
    bool hasTrack() const { return _track.has_value(); }
    bool discovering() const { return _inputs.cast.isDiscovering; }
    bool casting() const { return _inputs.cast.isCasting; }
    const CastSheetSections &sections() const { return _sections; }
    bool showsRemote() const { return _sections.remote; }
    bool showsLocalOutput() const { return _sections.localOutput; }
    bool showsXiaoAi() const { return _sections.xiaoAi; }
    bool showsAirPlay() const { return _sections.airPlay; }
    bool showsNoPluginsCard() const { return _sections.noPluginsCard; }
    bool showsPluginLink() const { return _sections.pluginLink; }
    // Each target: compositeId, name, subtitle, active, busy.
    QVariantList dlnaTargets() const;
    QVariantList airPlayTargets() const;
    QString notice() const { return _notice; }

    // The refreshes of an opened sheet (the cast targets, XiaoAi, local output).
    Q_INVOKABLE void start();
    Q_INVOKABLE void rescan();
    // Sends the track (or the list from the track) to a DLNA or AirPlay target.
    Q_INVOKABLE void castTo(const QString &compositeId);
    Q_INVOKABLE void castQueueTo(const QString &compositeId);
    // The chapters of the loaded book, from the current one.
    Q_INVOKABLE void useAudiobookChapters();
    // The caller's track, list and index, as given: each a map (id, title,
    // artist, album, durationSeconds, artworkUrl, extension, format) or an
    // id, looked up in the music player's queue and the loaded book. The
    // index is the caller's, kept inside the list.
    Q_INVOKABLE void useGiven(const QVariant &track, const QVariantList &queue, int queueIndex);
    // A map or an id as a track (see useGiven); none without an id.
    static std::optional<Track> trackFrom(const QVariant &value, const QList<Track> &known);

    // The remote control panel; none waits and none reports.
    Q_INVOKABLE void disconnectRemote();
    Q_INVOKABLE void stopRemote();
    Q_INVOKABLE void togglePlayRemote();
    Q_INVOKABLE void seekRemote(double fraction);
    Q_INVOKABLE void setRemoteVolume(double volume);
    // Adds a renderer by address; manualAdded on success (with the notice).
    Q_INVOKABLE void addManualDevice(const QString &typed);
    Q_INVOKABLE void setAirPlayAutoPush(bool on);

    Q_INVOKABLE void refreshLocalOutput();
    Q_INVOKABLE void setLocalAutoPush(bool on);
    Q_INVOKABLE void toggleLocalOutput();
    Q_INVOKABLE void stopLocalOutput();
    Q_INVOKABLE void setLocalVolume(double volume);
    Q_INVOKABLE void sendTrackToLocalOutput();
    Q_INVOKABLE void sendQueueToLocalOutput();

    Q_INVOKABLE void refreshXiaoAi();
    Q_INVOKABLE void setXiaoAiAutoPush(bool on);
    Q_INVOKABLE void selectXiaoAiSpeaker(const QString &deviceId, const QString &name);
    // "previous", "play", "pause" or "next".
    Q_INVOKABLE void controlXiaoAi(const QString &deviceId, const QString &action);
    // An empty id sends to the selected (else the bridge's default) speaker.
    Q_INVOKABLE void pushTrackToXiaoAi(const QString &deviceId, const QString &name);
    Q_INVOKABLE void pushQueueToXiaoAi(const QString &deviceId, const QString &name);

    bool hasQueue() const { return _queue && !_queue->isEmpty(); }
    int queueCount() const { return _queue ? int(_queue->size()) : 0; }
    bool audiobookContext() const;
    bool audiobookSource() const { return _audiobookSource; }
    void setAudiobookSource(bool on) {
        if (_audiobookSource == on) return;
        _audiobookSource = on;
        emit changed();
    }
    QVariantMap remote() const;
    int volume() const { return _inputs.cast.volume; }
    bool airPlayAutoPush() const { return _inputs.airPlayConfig.autoPushEnabled; }
    QVariantMap localOutput() const;
    QVariantMap xiaoAi() const;

    // "0:00", "1:01", "1:02:05".
    static QString formatDuration(qint64 ms);

    // Shows `notice` (and closes the sheet when `close`) unless the sheet is gone.
    void publishNotice(const QString &notice, bool close = false);

Q_SIGNALS:
    void changed();
    void noticeChanged();
    void manualAdded();
    // A push to a speaker went through: the sheet closes.
    void closeRequested();

private:
    void _refresh();
    void _followPlayer();
    void _resolveTrackId(const QString &trackId);
    QMetaObject::Connection _playerConnection;
    QString _followedPlayer;
    void _watchBook(const std::shared_ptr<AudiobookPlayerController> &player);
    void _followBook();
    std::vector<ProviderSubscription> _subscriptions;
    QMetaObject::Connection _bookConnection;
    bool _audiobookContext = false;
    std::optional<CastDevice> _target(const QString &compositeId) const;
    QList<XiaoAiDevice> _speakers;
    bool _speakersLoading = false;

    std::optional<Track> _track;
    std::optional<QList<Track>> _queue;
    int _queueIndex = 0;
    bool _audiobookSource = false;
    CastSheetInputs _inputs;
    CastSheetSections _sections;
    QString _notice;
};

}  // namespace moravine

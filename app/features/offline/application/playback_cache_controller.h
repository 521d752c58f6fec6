#pragma once
// The playback cache: tracks the player streamed, kept on disk so that they
// play from there next time, evicted least recently used first to stay
// within their quota (1 GiB unless changed). And the two settings that say
// what the player does after it started a track from the network: download
// it (wins when both are on) or cache it.
//
//   auto cache = ProviderContainer::instance().read(playbackCacheControllerProvider);
//   auto started = cache->cacheTrack(track);
//   co_await started;

#include "core/async/completer.h"
#include "core/providers/provider.h"
#include "features/offline/application/quota_store.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/domain/offline_download_task.h"
#include "library/domain/track.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PreferenceStore;
class ProviderContainer;

struct PlaybackCacheState {
    qint64 quotaBytes = 0;
    qint64 usedBytes = 0;
    bool available = false;  // a signed-in account has a playback cache
};

// "playback_cache_quota_bytes.v1"; missing or negative reads as 1 GiB.
using PlaybackCacheQuotaStore = QuotaStore;
inline constexpr qint64 kPlaybackCacheQuotaDefaultBytes = 1'073'741'824;

extern const Provider<PlaybackCacheQuotaStore> playbackCacheQuotaStoreProvider;

class PlaybackCacheController : public QObject, public std::enable_shared_from_this<PlaybackCacheController> {
    Q_OBJECT
public:
    explicit PlaybackCacheController(ProviderContainer &container);
    ~PlaybackCacheController() override;

    const std::optional<PlaybackCacheState> &state() const { return _state; }
    std::exception_ptr error() const { return _error; }

    // Pauses every running cache download and reads the cache again
    // (evicting down to the quota).
    void rebuild();
    void dispose();

    // Completes once the cache download has started. OfflineStateError
    // while signed out.
    QCoro::Task<void> cacheTrack(Track track);
    // OfflineArgumentError for a negative value. A burst of changes applies
    // only the last one.
    QCoro::Task<void> setQuotaBytes(qint64 bytes);
    QCoro::Task<void> clear();

    bool isCaching(const QString &trackId) const { return _controls.contains(trackId); }

Q_SIGNALS:
    void stateChanged();

private:
    template <typename T>
    std::shared_ptr<T> _read(const Provider<T> &provider) const;
    std::shared_ptr<OfflineCacheRepository> _repository() const;
    void _publish(PlaybackCacheState state);
    void _refreshUsedBytes();
    void _pauseAll();
    QCoro::Task<void> _waitAllWork();
    static QCoro::Task<void> _run(std::shared_ptr<PlaybackCacheController> self, OfflineDownloadTask task,
                                  std::shared_ptr<OfflineDownloadControl> control, qint64 quota,
                                  std::shared_ptr<Completer<>> work);
    static QCoro::Task<void> _applyQuota(std::shared_ptr<PlaybackCacheController> self, qint64 bytes,
                                         quint64 generation, PlaybackCacheState previous);

    QPointer<ProviderContainer> _container;
    std::optional<PlaybackCacheState> _state;
    std::exception_ptr _error;
    bool _disposed = false;
    QHash<QString, std::shared_ptr<OfflineDownloadControl>> _controls;
    QHash<QString, std::shared_ptr<Completer<>>> _works;
    quint64 _quotaGeneration = 0;
    std::shared_ptr<Completer<>> _quotaChain;
};

// A boolean setting of the preferences (false when missing).
class PlaybackAutomaticSetting : public QObject {
    Q_OBJECT
public:
    PlaybackAutomaticSetting(std::shared_ptr<PreferenceStore> prefs, QString key);
    bool isEnabled() const { return _enabled; }
    // Stores first, then publishes.
    void setEnabled(bool enabled);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<PreferenceStore> _prefs;
    QString _key;
    bool _enabled = false;
};

// "offline.auto_download_playback.v1" and "offline.auto_cache_playback.v1".
extern const Provider<PlaybackAutomaticSetting> autoDownloadPlaybackControllerProvider;
extern const Provider<PlaybackAutomaticSetting> autoCachePlaybackControllerProvider;

}  // namespace moravine

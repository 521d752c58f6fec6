#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/lyrics/application/lyrics_services.h"
#include "features/lyrics/application/online_lyrics_store_provider.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/offline/application/offline_cached_lyrics_provider.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/lyrics_offset_repository.h"

#include <QSet>

namespace moravine {

namespace {

const QLatin1String kLyricsProvidersLocalPrefix("local:");

// The sources one read uses, taken while the provider builds.
struct LyricsSources {
    QString trackId;
    std::shared_ptr<OnlineLyricsStoreValue> store;  // only when overrides are looked up
    std::shared_ptr<OfflineCachedLyricsValue> offline;
    std::shared_ptr<LyricsApi> api;
};

Lyrics lyricsOf(const QString &trackId, const QString &content) {
    Lyrics lyrics;
    lyrics.trackId = trackId;
    lyrics.content = content;
    return lyrics;
}

// `alive` goes when the provider's value is dropped: the read then stops
// before asking the next source.
QCoro::Task<Lyrics> readLyricsText(std::weak_ptr<LyricsValue> alive, LyricsSources sources) {
    const QString trackId = sources.trackId;
    if (sources.store) {
        try {
            auto ready = sources.store->future();
            const std::shared_ptr<OnlineLyricsStore> store = co_await std::move(ready);
            if (store) {
                auto read = store->read(trackId);
                const std::optional<OnlineLyricsOverride> entry = co_await std::move(read);
                if (entry) co_return lyricsOf(trackId, entry->content);
            }
        } catch (...) {
            DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("online_override_unavailable"),
                          {{QStringLiteral("trackId"), trackId}}, std::current_exception());
        }
        if (alive.expired()) co_return Lyrics();
    }
    try {
        auto offlineReady = sources.offline->future();
        const std::optional<OfflineCachedLyrics> cached = co_await std::move(offlineReady);
        if (cached) co_return lyricsOf(trackId, cached->content);
    } catch (...) {
        DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("cache_fallback"),
                      {{QStringLiteral("trackId"), trackId}}, std::current_exception());
    }
    if (alive.expired()) co_return Lyrics();
    auto fetchLyrics = sources.api->fetchLyrics(trackId);
    co_return co_await std::move(fetchLyrics);
}

// The text from the first source that has one, parsed on a worker thread
// before it is handed out (every view then finds the parse in the shared
// cache); a text over the size cap is refused with a message that says so.
QCoro::Task<Lyrics> readLyrics(std::weak_ptr<LyricsValue> alive, LyricsSources sources) {
    auto reading = readLyricsText(alive, std::move(sources));
    Lyrics lyrics = co_await std::move(reading);
    if (!lyrics.content.isEmpty() && !alive.expired()) {
        auto parsing = ParsedLyricsCache::parseInBackground(lyrics.content);
        co_await std::move(parsing);
    }
    co_return lyrics;
}

// Ids whose lyrics were asked for in this process, so that all of them can be
// loaded again.
QSet<QString> &requestedTrackIds() {
    static QSet<QString> ids;
    return ids;
}

}  // namespace

const ProviderFamily<LyricsValue, QString> lyricsProvider(
    QStringLiteral("lyricsProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        requestedTrackIds().insert(trackId);
        auto value = std::make_shared<LyricsValue>();
        if (trackId.startsWith(kLyricsProvidersLocalPrefix)) {
            const auto local = ref.watch(localMusicControllerProvider);
            value->setValue(lyricsOf(trackId, local->state().localLyrics.value(trackId)));
            return value;
        }
        ref.bindChanges(value.get(), &TracksAsyncNotifier::changed);

        LyricsSources sources;
        sources.trackId = trackId;
        // The preferences are read, not watched: switching online lyrics
        // invalidates the current track's lyrics where that matters.
        const auto preferences = ref.read(playerPreferencesProvider);
        if (preferences->record() && preferences->record()->onlineLyricsEnabled)
            sources.store = ref.watch(onlineLyricsStoreProvider);
        sources.offline = ref.watch(offlineCachedLyricsProvider(trackId));
        sources.api = ref.watch(lyricsApiProvider);

        // Named arguments: g++ 12 destroys a temporary passed to a coroutine twice.
        std::weak_ptr<LyricsValue> target = value;
        QCoro::Task<Lyrics> read = readLyrics(target, std::move(sources));
        LyricsValue::settleFrom(target, std::move(read));
        return value;
    },
    ProviderLifetime::autoDispose);

void invalidateLyricsProviderFamily(ProviderContainer &container) {
    for (const QString &trackId : std::as_const(requestedTrackIds())) {
        const ProviderBase &provider = lyricsProvider(trackId);
        if (container.exists(provider)) container.invalidate(provider);
    }
}

// ---- offsets ---------------------------------------------------------------

LyricsOffsetController::LyricsOffsetController(QString trackId, std::shared_ptr<LyricsOffsetRepository> repository,
                                               QObject *parent)
    : QObject(parent), _trackId(std::move(trackId)), _repository(std::move(repository)) {}

void LyricsOffsetController::startLoading(const std::shared_ptr<LyricsOffsetController> &controller) {
    std::weak_ptr<LyricsOffsetController> target = controller;
    auto repository = controller->_repository;
    QString trackId = controller->_trackId;
    _load(target, repository, trackId);
}

QCoro::Task<void> LyricsOffsetController::_load(std::weak_ptr<LyricsOffsetController> controller,
                                                std::shared_ptr<LyricsOffsetRepository> repository, QString trackId) {
    std::optional<std::chrono::milliseconds> stored;
    try {
        auto load = repository->load(trackId);
        stored = co_await std::move(load);
    } catch (...) {
        DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("offset_load_failed"),
                      {{QStringLiteral("trackId"), trackId}}, std::current_exception());
    }
    const auto self = controller.lock();
    // An offset set meanwhile is newer than the stored one.
    if (!self || self->_offset) co_return;
    // A failed load leaves the offset unknown (zero is applied meanwhile):
    // the offset cannot be stepped from a value that was never read.
    if (!stored) {
        self->_loadFailed = true;
        emit self->stateChanged();
        co_return;
    }
    self->_offset = stored;
    emit self->stateChanged();
}

QCoro::Task<void> LyricsOffsetController::setOffset(std::chrono::milliseconds offset) {
    _offset = offset;
    emit stateChanged();
    auto repository = _repository;
    QString trackId = _trackId;
    return _stores.run<void>([repository, trackId, offset]() { return repository->save(trackId, offset); });
}

const ProviderFamily<LyricsOffsetController, QString> lyricsOffsetProvider(
    QStringLiteral("lyricsOffsetProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        auto controller = std::make_shared<LyricsOffsetController>(trackId, ref.read(lyricsOffsetRepositoryProvider));
        ref.bindChanges(controller.get(), &LyricsOffsetController::stateChanged);
        LyricsOffsetController::startLoading(controller);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine

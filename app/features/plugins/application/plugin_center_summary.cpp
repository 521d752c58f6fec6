/*
 * Gathers three provider lists into one summary that replaces the previous one whole. The
 * constructor queues a first _load(), and refresh() and refreshIfStale() go through the same
 * function, which starts three guarded() calls sharing one FirstFailure, awaits them and emits
 * changed(). A guarded() call turns an exception into an empty value, so one failing source does
 * not cost the others' results. The _loading flag lets one load run at a time.
 */
#include "features/plugins/application/plugin_center_summary.h"

#include "core/providers/provider_container.h"
#include "features/lyrics/data/lyrics_plugin_api.h"
#include "features/playlist_import/data/playlist_import_api.h"
#include "features/plugins/data/music_download_api.h"

#include <memory>

namespace moravine {

namespace {

// The first failure of a load, by time of failure.
struct FirstFailure {
    std::exception_ptr error;
    // If lyrics fails after 1 s and downloads after 3 s, the lyrics error stays, although
    // downloads is awaited first.
    void keep(std::exception_ptr failure) {
        if (!error) error = std::move(failure);
    }
};

// Both parameters are taken by value so that they live in this coroutine's frame during the await:
// a lambda coroutine reads its captures from the function object, which must outlast it.
template <typename T>
QCoro::Task<std::optional<T>> guarded(std::function<QCoro::Task<T>()> source, std::shared_ptr<FirstFailure> failure) {
    try {
        // Thrown inside the try, so an unset source is recorded like a failed call.
        if (!source) throw std::runtime_error("source unavailable");
        auto run = source();
        co_return co_await std::move(run);
    } catch (...) {
        failure->keep(std::current_exception());
    }
    co_return std::nullopt;
}

}  // namespace

PluginCenterSummaryController::PluginCenterSummaryController(PluginCenterSources sources, std::function<QDateTime()> clock)
    : _sources(std::move(sources)), _clock(std::move(clock)) {
    // Queued, so the load starts from the event loop after construction; Qt drops the call if the
    // object is destroyed first.
    QMetaObject::invokeMethod(this, [this] { _load(this); }, Qt::QueuedConnection);
}

QCoro::Task<void> PluginCenterSummaryController::_load(QPointer<PluginCenterSummaryController> self) {
    // Nothing suspends between this test and setting the flag, so two calls cannot both pass. The
    // later one returns at once, without waiting for the running load.
    if (!self || self->_loading) co_return;
    self->_loading = true;
    auto failure = std::make_shared<FirstFailure>();
    // Started together; each keeps its own failure.
    auto downloads = guarded<int>(self->_sources.downloadProviders, failure);
    auto imports = guarded<int>(self->_sources.playlistImportProviders, failure);
    auto lyrics = guarded<QList<LyricsPluginProvider>>(self->_sources.lyricsProviders, failure);
    const std::optional<int> downloadCount = co_await std::move(downloads);
    const std::optional<int> importCount = co_await std::move(imports);
    const std::optional<QList<LyricsPluginProvider>> lyricList = co_await std::move(lyrics);
    // The awaits above use only locals, so one check after the last is enough.
    if (!self) co_return;
    PluginCenterSummary summary;
    summary.downloadProviderCount = downloadCount.value_or(0);
    summary.playlistImportProviderCount = importCount.value_or(0);
    summary.lyricsProviders = lyricList.value_or(QList<LyricsPluginProvider>());
    summary.lyricsProviderCount = int(summary.lyricsProviders.size());
    for (const LyricsPluginProvider &provider : summary.lyricsProviders)
        if (provider.healthStatus == u"healthy") ++summary.healthyLyricsProviderCount;
    // Null when all three succeeded. loadedAt is set either way, so a partly failed load also
    // counts as fresh.
    summary.error = failure->error;
    summary.loadedAt = self->_now();
    self->_summary = std::move(summary);
    self->_loading = false;
    emit self->changed();
}

QCoro::Task<void> PluginCenterSummaryController::refresh() {
    auto load = _load(this);
    co_await std::move(load);
}

QCoro::Task<bool> PluginCenterSummaryController::refreshIfStale() {
    QPointer<PluginCenterSummaryController> self(this);
    // secsTo() gives whole seconds: an age of 14.9 s reads as 14 and is kept, 15.0 s reloads.
    // Without a first summary the answer is false.
    if (_loading || !_summary || _summary->loadedAt.secsTo(_now()) < staleAfter.count()) co_return false;
    auto load = _load(self);
    co_await std::move(load);
    co_return true;
}

PluginCenterSources pluginCenterSourcesOf(ProviderRef &ref) {
    PluginCenterSources sources;
    const auto downloads = ref.watch(musicDownloadApiProvider);
    const auto imports = ref.watch(playlistImportApiProvider);
    const auto lyrics = ref.watch(lyricsPluginApiProvider);
    sources.downloadProviders = [downloads]() -> QCoro::Task<int> {
        auto list = downloads->providers();
        co_return int((co_await std::move(list)).size());
    };
    sources.playlistImportProviders = [imports]() -> QCoro::Task<int> {
        auto list = imports->providers();
        co_return int((co_await std::move(list)).size());
    };
    // Hands on the whole list, not its length, because _load() counts the healthy entries from it.
    sources.lyricsProviders = [lyrics]() { return lyrics->providers(); };
    return sources;
}

const Provider<PluginCenterSummaryController> pluginCenterSummaryProvider(
    QStringLiteral("pluginCenterSummaryProvider"),
    [](ProviderRef &ref) { return std::make_shared<PluginCenterSummaryController>(pluginCenterSourcesOf(ref)); },
    ProviderLifetime::keepAlive);

}  // namespace moravine

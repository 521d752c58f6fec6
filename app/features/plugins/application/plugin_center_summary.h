#pragma once
// The plug-in centre's counts: the server's music download sources,
// playlist import sources and lyric services, asked for at once. A source
// that fails counts 0; the first failure (by the time it happened) is kept
// beside the counts for the page's error card.
//
// The holder lives for the whole run once read, so the last counts survive
// leaving the page; refreshIfStale() reloads them only when they are 15 s
// old or older.

#include "core/providers/provider.h"
#include "features/lyrics/domain/remote_lyrics.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct PluginCenterSummary {
    int downloadProviderCount = 0;
    int playlistImportProviderCount = 0;
    int lyricsProviderCount = 0;
    int healthyLyricsProviderCount = 0;  // health status exactly "healthy"
    QList<LyricsPluginProvider> lyricsProviders;
    std::exception_ptr error;  // the first failure among the three
    QDateTime loadedAt;
};

// The three sources, replaceable for tests.
struct PluginCenterSources {
    std::function<QCoro::Task<int>()> downloadProviders;
    std::function<QCoro::Task<int>()> playlistImportProviders;
    std::function<QCoro::Task<QList<LyricsPluginProvider>>()> lyricsProviders;
};

class PluginCenterSummaryController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds staleAfter{15};

    explicit PluginCenterSummaryController(PluginCenterSources sources, std::function<QDateTime()> clock = {});

    const std::optional<PluginCenterSummary> &summary() const { return _summary; }
    bool isLoading() const { return _loading; }

    // Loads again; dropped while a load runs.
    QCoro::Task<void> refresh();
    // Reloads when the counts are 15 s old or older; whether it did.
    QCoro::Task<bool> refreshIfStale();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> _load(QPointer<PluginCenterSummaryController> self);
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

    PluginCenterSources _sources;
    std::function<QDateTime()> _clock;
    std::optional<PluginCenterSummary> _summary;
    bool _loading = false;
};

// The three sources of the app's API objects.
PluginCenterSources pluginCenterSourcesOf(ProviderRef &ref);

extern const Provider<PluginCenterSummaryController> pluginCenterSummaryProvider;

}  // namespace moravine

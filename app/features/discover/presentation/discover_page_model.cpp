/*
 * Backs the discovery page by merging three asynchronous sources: the recommendations, the library
 * pool and this year's listening report. Each subscription stores its latest holder and calls
 * sync(), which recomputes the displayed lists and emits contentChanged. Tiles are addressed by
 * list name and index, looked up in those same lists, and played through the track workflow. A
 * refresh invalidates the recommendations and the report, then waits for both to end, whether they
 * succeed or fail.
 */
#include "features/discover/presentation/discover_page_model.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/logged_task.h"
#include "features/discover/application/discovery_providers.h"
#include "features/reports/application/current_year_report.h"
#include "features/reports/application/listening_report_providers.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_providers.h"
#include "library/presentation/library_presentation.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QDate>

namespace moravine {

namespace {

const QString kDiscoverPageModelModule = QStringLiteral("discover");

// Waits until the holder's load has ended, whatever the outcome. The holder is taken by value so
// that it lives through the wait, even if its provider has replaced it meanwhile.
template <typename T>
QCoro::Task<void> settled(std::shared_ptr<TracksAsyncValue<T>> holder) {
    if (!holder) co_return;
    try {
        auto task = holder->future();
        co_await task;
    } catch (...) {
        // The page shows the failure itself; waiting only needs the end.
    }
}

QVariantMap trackCard(const Track &track, const AppLocalizations &l10n) {
    const QString label = artworkPlaceholderLabel(track, l10n);
    return {{QStringLiteral("id"), track.id},
            {QStringLiteral("title"), TrackL10n::localizedTitle(track, l10n)},
            {QStringLiteral("artist"), TrackL10n::localizedArtist(track, l10n)},
            {QStringLiteral("letter"), label.isEmpty() ? QString() : QString(label.at(0)).toUpper()},
            {QStringLiteral("pair"), artworkPlaceholderPair(label)}};
}

}  // namespace

DiscoverPageModel::DiscoverPageModel(QObject *parent) : QObject(parent) {
    _workflow = new TrackWorkflow(this);
    connect(_workflow, &TrackWorkflow::routeRequested, this, &DiscoverPageModel::routeRequested);
    connect(_workflow, &TrackWorkflow::messageRequested, this, &DiscoverPageModel::messageRequested);

    ProviderContainer &container = ProviderContainer::instance();
    // The final true delivers the current value during this call, so sync() can run before the
    // report is followed and has to cope with a null _report.
    _discoverySubscription = container.listen<TracksAsyncValue<DiscoveryData>>(
        discoveryProvider,
        [this](const std::shared_ptr<TracksAsyncValue<DiscoveryData>> &value) {
            // Only this page's own refresh keeps the last good lists as a
            // stand-in; data fetched again for another reason (a new
            // sign-in) may belong to another listener.
            if (value != _discovery && !_refreshing) _lastGood.reset();
            // Assigned after the comparison above, which goes by holder: the same holder announced
            // again keeps the last good lists, another one counts as a new fetch.
            _discovery = value;
            sync();
        },
        true);
    listenToReport();
}

DiscoverPageModel::~DiscoverPageModel() = default;

void DiscoverPageModel::listenToReport() {
    // The ranking follows the calendar.
    followCurrentYearReport(_reportSubscription, _reportYear,
                            [this](const std::shared_ptr<TracksAsyncValue<ListeningReport>> &value) {
                                _report = value;
                                sync();
                            });
}

// Rebuilds everything the page shows from the stored holders, any of which may still be null. It
// can be called in any order by the three subscriptions.
void DiscoverPageModel::sync() {
    bool loading = true;
    bool failed = false;
    if (_discovery) {
        loading = _discovery->isLoading();
        failed = _discovery->hasError();
        // A failed refresh without a value leaves the earlier lists here, so they stay in use
        // below. When the very first load fails there are none, and the empty data sends the rails
        // to the pool.
        if (_discovery->value()) _lastGood = *_discovery->value();
    }
    const DiscoveryData data = (!loading && _lastGood) ? *_lastGood : DiscoveryData{};
    // The library pool (the first page of the library, never the whole
    // list) is read only when some rail has to be filled from it (the server
    // left a list empty, or discovery failed).
    if (!loading && !_poolWanted &&
        (data.guessYouLike.isEmpty() || data.dailyRecommendations.isEmpty() ||
         data.recentListeningRecommendations.isEmpty() || data.moreRecommendations.isEmpty())) {
        // Must be set before listen(), which calls sync() again from inside; otherwise that inner
        // call would subscribe once more, and so on without end. It is not cleared afterwards, so
        // the pool stays followed.
        _poolWanted = true;
        _poolSubscription = ProviderContainer::instance().listen<TracksAsyncValue<QList<Track>>>(
            discoveryLibraryPoolProvider,
            [this](const std::shared_ptr<TracksAsyncValue<QList<Track>>> &value) {
                _pool = value;
                sync();
            },
            true);
        return;  // the first answer above has already synced
    }
    const QList<Track> pool = _pool && _pool->value() ? *_pool->value() : QList<Track>();
    _lists = DiscoveryRecommendations::resolve(data, pool);
    _ranking = _report && _report->value() ? _report->value()->topTracks : QList<RankedTrack>();
    _loading = loading;
    // Set on failure even when the last good lists are the ones shown.
    _showsFallback = failed;
    emit contentChanged();
}

QVariantList DiscoverPageModel::cards(const QList<Track> &tracks, bool numbered) const {
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList out;
    out.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        QVariantMap card = trackCard(tracks.at(i), l10n);
        // Positions are padded to two digits, "01" for index 0 and "10" for index 9; longer
        // numbers are not cut.
        if (numbered) card.insert(QStringLiteral("number"), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        out.append(card);
    }
    return out;
}

QVariantList DiscoverPageModel::ranking() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList out;
    for (qsizetype i = 0; i < _ranking.size() && i < rankingLimit; ++i) {
        QVariantMap card = trackCard(_ranking.at(i).track, l10n);
        card.insert(QStringLiteral("rank"), int(i + 1));
        // Indexes 0 to 2, that is ranks 1 to 3, get the accent.
        card.insert(QStringLiteral("accent"), i < 3);
        out.append(card);
    }
    return out;
}

// The pointer leads into _lists, whose contents the next sync() replaces, so use it at once.
// Unknown names give null; "ranking" is handled by playTile because its elements are RankedTrack.
const QList<Track> *DiscoverPageModel::listNamed(const QString &name) const {
    if (name == QLatin1String("madeForYou")) return &_lists.madeForYou;
    if (name == QLatin1String("daily")) return &_lists.daily;
    if (name == QLatin1String("recentlyAdded")) return &_lists.recentlyAdded;
    if (name == QLatin1String("basedOnRecent")) return &_lists.basedOnRecent;
    if (name == QLatin1String("moreSongs")) return &_lists.moreSongs;
    return nullptr;
}

void DiscoverPageModel::playTile(const QString &list, int index) {
    if (list == QLatin1String("ranking")) {
        // The index comes from the view, so it is checked against the list as it is now, and
        // against the same cap that ranking() applies.
        if (index < 0 || index >= _ranking.size() || index >= rankingLimit) return;
        finishLogged(kDiscoverPageModelModule, _workflow->playNow(_ranking.at(index).track));
        return;
    }
    const QList<Track> *tracks = listNamed(list);
    if (!tracks || index < 0 || index >= tracks->size()) return;
    finishLogged(kDiscoverPageModelModule, _workflow->playNow(tracks->at(index)));
}

void DiscoverPageModel::playDaily() {
    if (_lists.daily.isEmpty()) return;
    finishLogged(kDiscoverPageModelModule, _workflow->playTracks(_lists.daily, 0));
}

QString DiscoverPageModel::searchLocation(const QString &text) const { return discoverySearchLocation(text); }

QString DiscoverPageModel::artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const {
    const int pixels = artworkPixelSize(logicalSize, devicePixelRatio);
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    // Without a current configuration the default server address is used; if that is empty too,
    // the result is an empty source.
    const QString base = config && config->current() ? config->current()->baseUrl : resolveDefaultServerUrl();
    if (base.isEmpty()) return {};
    return ArtworkImages().source(trackArtworkUrl(base, trackId, pixels), trackId, pixels);
}

void DiscoverPageModel::refresh() {
    if (_refreshing) return;
    // Has to be raised before anything is invalidated: the discovery subscription discards the
    // last good lists when a new holder arrives while this is false.
    _refreshing = true;
    emit refreshingChanged();
    runRefresh(QPointer<DiscoverPageModel>(this));
}

QCoro::Task<void> DiscoverPageModel::runRefresh(QPointer<DiscoverPageModel> self) {
    ProviderContainer &container = ProviderContainer::instance();
    // Up to the first co_await this runs inside refresh(), so self is still valid. Following the
    // report again comes before reading _reportYear, so that after a change of year the new year's
    // report is the one reloaded.
    self->listenToReport();
    const int year = self->_reportYear;
    container.invalidate(discoveryProvider);
    container.invalidate(listeningReportProvider(year));
    // Both values are read before either is awaited, so the two loads can overlap instead of
    // running one after the other.
    auto discovery = container.read(discoveryProvider);
    auto report = container.read(listeningReportProvider(year));
    auto discoveryDone = settled(discovery);
    co_await discoveryDone;
    auto reportDone = settled(report);
    co_await reportDone;
    // The page may have gone during either wait. One check is enough because self isn't touched
    // between them.
    if (!self) co_return;
    // Lowered before the signals go out, so a handler that calls refresh() again is not turned
    // away.
    self->_refreshing = false;
    emit self->refreshingChanged();
    emit self->refreshFinished();
}

}  // namespace moravine

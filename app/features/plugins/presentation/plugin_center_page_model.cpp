/*
 * Turns the state of five providers (the plug-in summary, the sound output, casting, and the
 * XiaoAi status and configuration) into the texts, counts and flags the plug-in centre shows.
 * Apart from the refreshing flag the model keeps no copy of that state: the getters read the
 * providers at the moment of the call, and one changed() signal tells the views to ask again.
 * Provider subscriptions run _follow(), which connects to the signals of the current notifier
 * objects. pageShown() and refresh() start coroutines that ask those notifiers for new data.
 */
#include "features/plugins/presentation/plugin_center_page_model.h"

#include "core/diagnostics/diag_log.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/plugins/application/plugin_center_summary.h"
#include "features/plugins/presentation/plugin_page_texts.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

namespace moravine {

namespace {

ProviderContainer &pluginCenterPageModelContainer() { return ProviderContainer::instance(); }

// Returns the summary by value, so a caller can go on using it without holding the controller. No
// controller and a controller without a summary both come back as nullopt, which the subtitles
// show as still detecting.
std::optional<PluginCenterSummary> currentSummary() {
    auto controller = pluginCenterPageModelContainer().read(pluginCenterSummaryProvider);
    return controller ? controller->summary() : std::nullopt;
}

std::optional<LocalOutputStatus> localStatus() {
    auto notifier = pluginCenterPageModelContainer().read(localOutputStatusProvider);
    return notifier ? notifier->value() : std::nullopt;
}

}  // namespace

PluginCenterPageModel::PluginCenterPageModel(QObject *parent) : QObject(parent) {
    // The generic parameter lets one lambda serve five listeners with different notifier types.
    // Its argument is ignored because _follow() reads the providers again itself.
    const auto follow = [this](const auto &) { _follow(); };
    _subscriptions.push_back(pluginCenterPageModelContainer().listen<PluginCenterSummaryController>(pluginCenterSummaryProvider, follow, false));
    _subscriptions.push_back(pluginCenterPageModelContainer().listen<LocalOutputNotifier>(localOutputStatusProvider, follow, false));
    _subscriptions.push_back(pluginCenterPageModelContainer().listen<CastController>(castControllerProvider, follow, false));
    _subscriptions.push_back(pluginCenterPageModelContainer().listen<XiaoAiStatusNotifier>(xiaoAiStatusProvider, follow, false));
    _subscriptions.push_back(pluginCenterPageModelContainer().listen<XiaoAiConfigNotifier>(xiaoAiConfigProvider, follow, false));
    // Makes the first signal connections here, so they do not depend on a listener having run.
    _follow();
}

// Rebuilds the signal connections against the notifier objects the providers hold now. The old
// ones must go first: for a notifier that was not replaced, a second connection would sit beside
// the first and emit changed() twice for one update. A null notifier is skipped and picked up when
// a listener runs this again.
void PluginCenterPageModel::_follow() {
    for (const QMetaObject::Connection &c : _connections) QObject::disconnect(c);
    _connections.clear();
    if (auto summary = pluginCenterPageModelContainer().read(pluginCenterSummaryProvider))
        _connections.push_back(connect(summary.get(), &PluginCenterSummaryController::changed, this, &PluginCenterPageModel::changed));
    if (auto local = pluginCenterPageModelContainer().read(localOutputStatusProvider))
        _connections.push_back(connect(local.get(), &LocalOutputNotifier::stateChanged, this, &PluginCenterPageModel::changed));
    if (auto cast = pluginCenterPageModelContainer().read(castControllerProvider))
        _connections.push_back(connect(cast.get(), &CastController::stateChanged, this, &PluginCenterPageModel::changed));
    if (auto status = pluginCenterPageModelContainer().read(xiaoAiStatusProvider))
        _connections.push_back(connect(status.get(), &XiaoAiStatusNotifier::stateChanged, this, &PluginCenterPageModel::changed));
    if (auto config = pluginCenterPageModelContainer().read(xiaoAiConfigProvider))
        _connections.push_back(connect(config.get(), &XiaoAiConfigNotifier::stateChanged, this, &PluginCenterPageModel::changed));
    // A replaced notifier may already hold different state without signalling it, so the views are
    // told to read again at once.
    emit changed();
}

bool PluginCenterPageModel::hasSummary() const { return currentSummary().has_value(); }

bool PluginCenterPageModel::localOutputOnline() const {
    const auto status = localStatus();
    return status && status->online;
}

// Download and playlist providers count one by one, while lyrics, the sound output and AirPlay add
// at most one each. With 2 download, 1 playlist and 3 lyrics providers, the output online and 4
// speakers known, the result is 2 + 1 + 1 + 1 + 1 = 6. The XiaoAi bridge is not counted.
int PluginCenterPageModel::availableCount() const {
    const auto summary = currentSummary();
    int count = 0;
    if (summary) {
        count += summary->downloadProviderCount + summary->playlistImportProviderCount;
        if (summary->lyricsProviderCount > 0) ++count;
    }
    if (localOutputOnline()) ++count;
    auto cast = pluginCenterPageModelContainer().read(castControllerProvider);
    if (cast && !cast->state().airPlayDevices.isEmpty()) ++count;
    return count;
}

QString PluginCenterPageModel::headerLine() const {
    // The count can be above zero before the summary arrives, from the outputs alone, so the
    // header waits for the summary and does not show a partial number.
    if (!hasSummary()) return AppLocalizations::of().text(QStringLiteral("plugins.center.detecting"));
    return AppLocalizations::of().text(QStringLiteral("plugins.center.available"), {{QStringLiteral("count"), availableCount()}});
}

QString PluginCenterPageModel::downloadSubtitle() const {
    const auto summary = currentSummary();
    if (!summary) return AppLocalizations::of().text(QStringLiteral("plugins.center.detectingSources"));
    if (summary->downloadProviderCount <= 0) return AppLocalizations::of().text(QStringLiteral("plugins.center.noDownloadService"));
    return AppLocalizations::of().text(QStringLiteral("plugins.center.externalServices"), {{QStringLiteral("count"), summary->downloadProviderCount}});
}

bool PluginCenterPageModel::downloadEnabled() const {
    const auto summary = currentSummary();
    return summary && summary->downloadProviderCount > 0;
}

QString PluginCenterPageModel::playlistSubtitle() const {
    const auto summary = currentSummary();
    if (!summary) return AppLocalizations::of().text(QStringLiteral("plugins.center.detectingServices"));
    // Unlike the download card, zero providers gives the local import text here, not one saying
    // that there is no service.
    if (summary->playlistImportProviderCount <= 0) return AppLocalizations::of().text(QStringLiteral("plugins.center.localImport"));
    return AppLocalizations::of().text(QStringLiteral("plugins.center.externalServices"), {{QStringLiteral("count"), summary->playlistImportProviderCount}});
}

QString PluginCenterPageModel::lyricsSubtitle() const {
    const auto summary = currentSummary();
    if (!summary) return AppLocalizations::of().text(QStringLiteral("plugins.center.detectingLyrics"));
    if (summary->lyricsProviderCount <= 0) return AppLocalizations::of().text(QStringLiteral("plugins.center.noLyrics"));
    // Both numbers go into the text, so 3 services of which 2 are healthy pass count 3 and healthy
    // 2.
    return AppLocalizations::of().text(QStringLiteral("plugins.center.lyricsServices"), {{QStringLiteral("count"), summary->lyricsProviderCount}, {QStringLiteral("healthy"), summary->healthyLyricsProviderCount}});
}

QString PluginCenterPageModel::localOutputSubtitle() const {
    const auto status = localStatus();
    // Playing is tested before online, so the track text wins over the plain ready text. A missing
    // title and an empty one are treated alike and give the general audio output text.
    if (status && status->isPlaying()) {
        const QString title = status->title.value_or(QString());
        return title.isEmpty() ? AppLocalizations::of().text(QStringLiteral("plugins.center.audioOutput")) : AppLocalizations::of().text(QStringLiteral("plugins.center.playing"), {{QStringLiteral("name"), title}});
    }
    if (status && status->online) return AppLocalizations::of().text(QStringLiteral("plugins.center.outputReady"));
    return AppLocalizations::of().text(QStringLiteral("plugins.center.outputOff"));
}

QString PluginCenterPageModel::airPlaySubtitle() const {
    auto cast = pluginCenterPageModelContainer().read(castControllerProvider);
    if (!cast) return AppLocalizations::of().text(QStringLiteral("plugins.center.noDevices"));
    // A reference into the controller's own state; the local `cast` keeps the controller alive
    // while it is used.
    const CastState &state = cast->state();
    const std::optional<CastDevice> active = state.activeCastDevice();
    // An active device of another kind falls through, and the card then shows the number of
    // AirPlay speakers found, or none.
    if (active && active->kind == CastDeviceKind::airplay)
        return active->name.isEmpty() ? QStringLiteral("AirPlay") : AppLocalizations::of().text(QStringLiteral("plugins.center.playing"), {{QStringLiteral("name"), active->name}});
    if (!state.airPlayDevices.isEmpty()) return AppLocalizations::of().text(QStringLiteral("plugins.center.airPlayFound"), {{QStringLiteral("count"), int(state.airPlayDevices.size())}});
    return AppLocalizations::of().text(QStringLiteral("plugins.center.noDevices"));
}

QString PluginCenterPageModel::xiaoAiSubtitle() const {
    auto status = pluginCenterPageModelContainer().read(xiaoAiStatusProvider);
    // A reported device name decides the text, and isActive only chooses between playing and
    // connected. A status without a name, or with an empty one, says too little, so the
    // configuration check below decides.
    if (status && status->state().value) {
        const XiaoAiPlaybackStatus &value = *status->state().value;
        const QString device = value.deviceName.value_or(QString());
        if (!device.isEmpty())
            return (value.isActive ? AppLocalizations::of().text(QStringLiteral("plugins.center.playing"), {{QStringLiteral("name"), device}})
                                     : AppLocalizations::of().text(QStringLiteral("plugins.center.connected"), {{QStringLiteral("name"), device}}));
    }
    auto config = pluginCenterPageModelContainer().read(xiaoAiConfigProvider);
    if (config && config->state().isConfigured()) return AppLocalizations::of().text(QStringLiteral("plugins.center.bridgeConfigured"));
    return AppLocalizations::of().text(QStringLiteral("plugins.center.configureBridge"));
}

bool PluginCenterPageModel::hasError() const {
    const auto summary = currentSummary();
    // False while there is no summary; an error shows only once a summary carries one.
    return summary && summary->error;
}

namespace {

// Asks the cast controller for the speakers on the network; a failure is
// only logged (the card shows what is known). Holds the controller itself.
QCoro::Task<void> discoverReceivers(std::shared_ptr<CastController> cast, bool force) {
    // Lets refresh() pass on what it read from the provider without checking it.
    if (!cast) co_return;
    try {
        auto run = cast->discover(force);
        co_await std::move(run);
    } catch (...) {
        DiagLog::diagnostic(QStringLiteral("plugins"), QStringLiteral("airplay_refresh_failed"));
    }
}

}  // namespace

void PluginCenterPageModel::pageShown() {
    // The speakers card reads the receivers the cast controller knows, the
    // same list the cast sheet shows: ask for them once when none is known
    // yet, as the sheet does when it opens, so the card never says "none"
    // while the sheet lists some.
    auto cast = pluginCenterPageModelContainer().read(castControllerProvider);
    // The isDiscovering test keeps a page opened during a running search from asking for another.
    // The returned task is dropped, which does not stop it: a QCoro task starts at once and runs
    // on by itself.
    if (cast && cast->state().airPlayDevices.isEmpty() && !cast->state().isDiscovering)
        discoverReceivers(cast, false);
    auto controller = pluginCenterPageModelContainer().read(pluginCenterSummaryProvider);
    if (!controller) return;
    // The controller is a parameter, not a capture, because a parameter is copied into the
    // coroutine's frame. A capture would live in the temporary lambda, which is gone after this
    // statement while the coroutine may still be suspended.
    [](std::shared_ptr<PluginCenterSummaryController> controller) -> QCoro::Task<void> {
        try {
            auto stale = controller->refreshIfStale();
            co_await std::move(stale);
        } catch (...) {
            // The page shows what it has.
        }
    }(controller);
}

void PluginCenterPageModel::refresh() { _refreshTask(QPointer<PluginCenterPageModel>(this)); }

QCoro::Task<void> PluginCenterPageModel::_refreshTask(QPointer<PluginCenterPageModel> self) {
    // Runs before the first suspension, since QCoro tasks start when called, so `self` is still
    // the object refresh() was called on.
    self->_refreshing = true;
    emit self->changed();
    auto summary = pluginCenterPageModelContainer().read(pluginCenterSummaryProvider);
    auto cast = pluginCenterPageModelContainer().read(castControllerProvider);
    auto local = pluginCenterPageModelContainer().read(localOutputStatusProvider);
    // The three at once; failures of the outputs are only logged.
    auto summaryTask = [](std::shared_ptr<PluginCenterSummaryController> c) -> QCoro::Task<void> {
        if (!c) co_return;
        // No exception may leave this task: the co_await further down would throw it again and
        // skip the lines that lower _refreshing.
        try {
            auto call = c->refresh();
            co_await std::move(call);
        } catch (...) {
        }
    }(summary);
    auto castTask = discoverReceivers(cast, true);
    auto localTask = [](std::shared_ptr<LocalOutputNotifier> c) -> QCoro::Task<void> {
        if (!c) co_return;
        try {
            auto call = c->refresh();
            co_await std::move(call);
        } catch (...) {
            DiagLog::diagnostic(QStringLiteral("plugins"), QStringLiteral("local_output_refresh_failed"));
        }
    }(local);
    // All three tasks have been running since they were created, so the order of these waits does
    // not matter. If they take 1, 5 and 2 seconds, the refresh ends after about 5, not 8.
    co_await std::move(summaryTask);
    co_await std::move(castTask);
    co_await std::move(localTask);
    // The page may have been closed during the waits, which clears the QPointer; the model must
    // not be touched then.
    if (!self) co_return;
    self->_refreshing = false;
    emit self->changed();
}

QVariantMap PluginCenterPageModel::lyricsSheet() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    const auto summary = currentSummary();
    QVariantMap sheet{{QStringLiteral("title"), l10n.text(QStringLiteral("plugins.lyricsSheet.title"))},
                      {QStringLiteral("note"), l10n.text(QStringLiteral("plugins.lyricsSheet.note"))}};
    // A failed summary gives a sheet with title, note and error only; "rows" and "empty" are
    // absent.
    if (summary && summary->error) {
        sheet.insert(QStringLiteral("error"), l10n.text(QStringLiteral("plugins.lyricsSheet.failed"),
                                                        {{QStringLiteral("error"), pluginFailureText(summary->error)}}));
        return sheet;
    }
    QVariantList rows;
    // Without a summary the list stays empty, so the sheet looks the same as with no lyric
    // services. Only the exact status "healthy" sets the flag; any other text still appears in the
    // detail line.
    if (summary)
        for (const LyricsPluginProvider &provider : summary->lyricsProviders)
            rows.append(QVariantMap{{QStringLiteral("name"), provider.displayName},
                                    {QStringLiteral("detail"), provider.adapter + QStringLiteral(" · ") + provider.healthStatus},
                                    {QStringLiteral("healthy"), provider.healthStatus == u"healthy"}});
    if (rows.isEmpty()) sheet.insert(QStringLiteral("empty"), l10n.text(QStringLiteral("plugins.lyricsSheet.empty")));
    // Inserted even when empty, so outside the error case the view finds a list under this key.
    sheet.insert(QStringLiteral("rows"), rows);
    return sheet;
}

}  // namespace moravine

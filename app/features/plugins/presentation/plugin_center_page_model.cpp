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

ProviderContainer &container() { return ProviderContainer::instance(); }

std::optional<PluginCenterSummary> currentSummary() {
    auto controller = container().read(pluginCenterSummaryProvider);
    return controller ? controller->summary() : std::nullopt;
}

std::optional<LocalOutputStatus> localStatus() {
    auto notifier = container().read(localOutputStatusProvider);
    return notifier ? notifier->value() : std::nullopt;
}

}  // namespace

PluginCenterPageModel::PluginCenterPageModel(QObject *parent) : QObject(parent) {
    const auto follow = [this](const auto &) { _follow(); };
    _subscriptions.push_back(container().listen<PluginCenterSummaryController>(pluginCenterSummaryProvider, follow, false));
    _subscriptions.push_back(container().listen<LocalOutputNotifier>(localOutputStatusProvider, follow, false));
    _subscriptions.push_back(container().listen<CastController>(castControllerProvider, follow, false));
    _subscriptions.push_back(container().listen<XiaoAiStatusNotifier>(xiaoAiStatusProvider, follow, false));
    _subscriptions.push_back(container().listen<XiaoAiConfigNotifier>(xiaoAiConfigProvider, follow, false));
    _follow();
}

void PluginCenterPageModel::_follow() {
    for (const QMetaObject::Connection &c : _connections) QObject::disconnect(c);
    _connections.clear();
    if (auto summary = container().read(pluginCenterSummaryProvider))
        _connections.push_back(connect(summary.get(), &PluginCenterSummaryController::changed, this, &PluginCenterPageModel::changed));
    if (auto local = container().read(localOutputStatusProvider))
        _connections.push_back(connect(local.get(), &LocalOutputNotifier::stateChanged, this, &PluginCenterPageModel::changed));
    if (auto cast = container().read(castControllerProvider))
        _connections.push_back(connect(cast.get(), &CastController::stateChanged, this, &PluginCenterPageModel::changed));
    if (auto status = container().read(xiaoAiStatusProvider))
        _connections.push_back(connect(status.get(), &XiaoAiStatusNotifier::stateChanged, this, &PluginCenterPageModel::changed));
    if (auto config = container().read(xiaoAiConfigProvider))
        _connections.push_back(connect(config.get(), &XiaoAiConfigNotifier::stateChanged, this, &PluginCenterPageModel::changed));
    emit changed();
}

bool PluginCenterPageModel::hasSummary() const { return currentSummary().has_value(); }

bool PluginCenterPageModel::localOutputOnline() const {
    const auto status = localStatus();
    return status && status->online;
}

int PluginCenterPageModel::availableCount() const {
    const auto summary = currentSummary();
    int count = 0;
    if (summary) {
        count += summary->downloadProviderCount + summary->playlistImportProviderCount;
        if (summary->lyricsProviderCount > 0) ++count;
    }
    if (localOutputOnline()) ++count;
    auto cast = container().read(castControllerProvider);
    if (cast && !cast->state().airPlayDevices.isEmpty()) ++count;
    return count;
}

QString PluginCenterPageModel::headerLine() const {
    if (!hasSummary()) return QStringLiteral("正在检测插件");
    return QStringLiteral("%1 个插件可用").arg(availableCount());
}

QString PluginCenterPageModel::downloadSubtitle() const {
    const auto summary = currentSummary();
    if (!summary) return QStringLiteral("正在检测音源…");
    if (summary->downloadProviderCount <= 0) return QStringLiteral("未接入 · 需自建 Solara / VERirid");
    return QStringLiteral("已接入 %1 个外部服务").arg(summary->downloadProviderCount);
}

bool PluginCenterPageModel::downloadEnabled() const {
    const auto summary = currentSummary();
    return summary && summary->downloadProviderCount > 0;
}

QString PluginCenterPageModel::playlistSubtitle() const {
    const auto summary = currentSummary();
    if (!summary) return QStringLiteral("正在检测服务…");
    if (summary->playlistImportProviderCount <= 0) return QStringLiteral("支持本地文件导入");
    return QStringLiteral("已接入 %1 个外部服务").arg(summary->playlistImportProviderCount);
}

QString PluginCenterPageModel::lyricsSubtitle() const {
    const auto summary = currentSummary();
    if (!summary) return QStringLiteral("正在检测歌词服务…");
    if (summary->lyricsProviderCount <= 0) return QStringLiteral("未接入 · 可在网页端管理中心添加");
    return QStringLiteral("已接入 %1 个外部歌词服务 · %2 个健康")
        .arg(summary->lyricsProviderCount)
        .arg(summary->healthyLyricsProviderCount);
}

QString PluginCenterPageModel::localOutputSubtitle() const {
    const auto status = localStatus();
    if (status && status->isPlaying()) {
        const QString title = status->title.value_or(QString());
        return title.isEmpty() ? QStringLiteral("音频直出") : QStringLiteral("正在播放 · ") + title;
    }
    if (status && status->online) return QStringLiteral("就绪 · 3.5mm / ALSA 直出");
    return QStringLiteral("服务未启动或未安装");
}

QString PluginCenterPageModel::airPlaySubtitle() const {
    auto cast = container().read(castControllerProvider);
    if (!cast) return QStringLiteral("未发现设备 · 点击管理");
    const CastState &state = cast->state();
    const std::optional<CastDevice> active = state.activeCastDevice();
    if (active && active->kind == CastDeviceKind::airplay)
        return active->name.isEmpty() ? QStringLiteral("AirPlay") : QStringLiteral("正在播放 · ") + active->name;
    if (!state.airPlayDevices.isEmpty()) return QStringLiteral("发现 %1 台 AirPlay 音箱").arg(state.airPlayDevices.size());
    return QStringLiteral("未发现设备 · 点击管理");
}

QString PluginCenterPageModel::xiaoAiSubtitle() const {
    auto status = container().read(xiaoAiStatusProvider);
    if (status && status->state().value) {
        const XiaoAiPlaybackStatus &value = *status->state().value;
        const QString device = value.deviceName.value_or(QString());
        if (!device.isEmpty())
            return (value.isActive ? QStringLiteral("正在播放 · ") : QStringLiteral("已连接 · ")) + device;
    }
    auto config = container().read(xiaoAiConfigProvider);
    if (config && config->state().isConfigured()) return QStringLiteral("桥接服务已配置");
    return QStringLiteral("点击配置小爱音箱桥接");
}

bool PluginCenterPageModel::hasError() const {
    const auto summary = currentSummary();
    return summary && summary->error;
}

void PluginCenterPageModel::pageShown() {
    auto controller = container().read(pluginCenterSummaryProvider);
    if (!controller) return;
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
    self->_refreshing = true;
    emit self->changed();
    auto summary = container().read(pluginCenterSummaryProvider);
    auto cast = container().read(castControllerProvider);
    auto local = container().read(localOutputStatusProvider);
    // The three at once; failures of the outputs are only logged.
    auto summaryTask = [](std::shared_ptr<PluginCenterSummaryController> c) -> QCoro::Task<void> {
        if (!c) co_return;
        try {
            auto call = c->refresh();
            co_await std::move(call);
        } catch (...) {
        }
    }(summary);
    auto castTask = [](std::shared_ptr<CastController> c) -> QCoro::Task<void> {
        if (!c) co_return;
        try {
            auto call = c->discover(true);
            co_await std::move(call);
        } catch (...) {
            DiagLog::diagnostic(QStringLiteral("plugins"), QStringLiteral("airplay_refresh_failed"));
        }
    }(cast);
    auto localTask = [](std::shared_ptr<LocalOutputNotifier> c) -> QCoro::Task<void> {
        if (!c) co_return;
        try {
            auto call = c->refresh();
            co_await std::move(call);
        } catch (...) {
            DiagLog::diagnostic(QStringLiteral("plugins"), QStringLiteral("local_output_refresh_failed"));
        }
    }(local);
    co_await std::move(summaryTask);
    co_await std::move(castTask);
    co_await std::move(localTask);
    if (!self) co_return;
    self->_refreshing = false;
    emit self->changed();
}

QVariantMap PluginCenterPageModel::lyricsSheet() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    const auto summary = currentSummary();
    QVariantMap sheet{{QStringLiteral("title"), l10n.text(QStringLiteral("plugins.lyricsSheet.title"))},
                      {QStringLiteral("note"), l10n.text(QStringLiteral("plugins.lyricsSheet.note"))}};
    if (summary && summary->error) {
        sheet.insert(QStringLiteral("error"), l10n.text(QStringLiteral("plugins.lyricsSheet.failed"),
                                                        {{QStringLiteral("error"), pluginFailureText(summary->error)}}));
        return sheet;
    }
    QVariantList rows;
    if (summary)
        for (const LyricsPluginProvider &provider : summary->lyricsProviders)
            rows.append(QVariantMap{{QStringLiteral("name"), provider.displayName},
                                    {QStringLiteral("detail"), provider.adapter + QStringLiteral(" · ") + provider.healthStatus},
                                    {QStringLiteral("healthy"), provider.healthStatus == u"healthy"}});
    if (rows.isEmpty()) sheet.insert(QStringLiteral("empty"), l10n.text(QStringLiteral("plugins.lyricsSheet.empty")));
    sheet.insert(QStringLiteral("rows"), rows);
    return sheet;
}

}  // namespace moravine

/*
 * Presents the transcoding settings as selectable rows and writes a choice back. The getters work
 * from the providers' current values on each read, so one changed signal is enough to make QML
 * read them again; only the extension and the count of running applies are kept here. A choice
 * edits a copy of the current settings and hands it to a guarded coroutine, which saves, reloads
 * the track and reports the outcome through applied.
 */
#include "features/player/presentation/playback_quality_model.h"

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/player/application/player_controller.h"
#include "features/player/presentation/player_display_format.h"
#include "l10n/app_localizations.h"

namespace moravine {

PlaybackQualityModel::PlaybackQualityModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    // The provider callbacks capture this QPointer instead of the bare pointer, so one that
    // arrives after the model is destroyed returns at once.
    QPointer<PlaybackQualityModel> guard(this);
    auto settings = c.read(playbackTranscodingProvider);
    _settingsConnection = connect(settings.get(), &PlaybackTranscodingController::changed, this, &PlaybackQualityModel::changed);
    auto config = c.read(serverConfigControllerProvider);
    _configConnection = connect(config.get(), &ServerConfigController::stateChanged, this, &PlaybackQualityModel::changed);
    _settingsSubscription = c.listen<PlaybackTranscodingController>(playbackTranscodingProvider, [guard](const auto &value) {
        if (!guard) return;
        // The provider may hand over another controller object. Dropping the stored connection
        // first keeps the former one from still triggering changed, and avoids a double connection
        // if the object is the same.
        disconnect(guard->_settingsConnection);
        guard->_settingsConnection = connect(value.get(), &PlaybackTranscodingController::changed, guard.data(),
                                             &PlaybackQualityModel::changed);
        // The new controller's values may already differ without it having signalled, so the rows
        // are refreshed here.
        Q_EMIT guard->changed();
    });
    _configSubscription = c.listen<ServerConfigController>(serverConfigControllerProvider, [guard](const auto &value) {
        if (!guard) return;
        disconnect(guard->_configConnection);
        guard->_configConnection = connect(value.get(), &ServerConfigController::stateChanged, guard.data(),
                                           &PlaybackQualityModel::changed);
        Q_EMIT guard->changed();
    });
}

void PlaybackQualityModel::setExtension(const QString &extension) {
    if (extension == _extension) return;
    _extension = extension;
    Q_EMIT changed();
}

PlaybackTranscodingSettings PlaybackQualityModel::settings() const {
    return ProviderContainer::instance().read(playbackTranscodingProvider)->settingsOrDefaults();
}

bool PlaybackQualityModel::isLan() const {
    const auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    // Without a current server configuration this is false, so the WAN strategy is the one that
    // counts.
    return config && config->current() && config->current()->isLan();
}

bool PlaybackQualityModel::directSelected() const { return !isTranscodingInEffect(settings(), isLan()); }

bool PlaybackQualityModel::transcodeSelected() const {
    // This looks at the explicit switch only. When transcoding is in effect through the network
    // strategy alone, both this and directSelected are false; they are never both true.
    const auto s = settings();
    return s.enabled && !s.forceDirect;
}

QVariantList PlaybackQualityModel::presetRows() const {
    const auto s = settings();
    const bool inEffect = isTranscodingInEffect(s, isLan());
    QVariantList rows;
    for (const QualityPreset &preset : qualityPresets()) {
        // A preset that matches the stored format and bitrate stays unmarked while playback is
        // direct. The bitrate is compared as text, such as "320k".
        const bool selected = inEffect && !s.forceDirect && s.format == preset.format && s.bitrate == preset.bitrate;
        rows.append(QVariantMap{{QStringLiteral("key"), preset.key()},
                                {QStringLiteral("title"), preset.title()},
                                {QStringLiteral("subtitle"), preset.description},
                                {QStringLiteral("badge"), preset.badge},
                                {QStringLiteral("selected"), selected}});
    }
    return rows;
}

QString PlaybackQualityModel::sourceTitle() const {
    return qualitySourceRowTitle(_extension.isEmpty() ? std::nullopt : std::optional<QString>(_extension));
}

void PlaybackQualityModel::applyDirect() {
    // Clearing enabled alone would not be enough, since a network strategy of transcode would
    // still apply; forceDirect overrides both.
    startApply(settings().copyWith({.enabled = false, .forceDirect = true}));
}

void PlaybackQualityModel::applyTranscode() {
    startApply(settings().copyWith({.enabled = true, .forceDirect = false}));
}

void PlaybackQualityModel::applyPreset(int index) {
    const QList<QualityPreset> presets = qualityPresets();
    // An index outside the list is ignored without an applied signal. Indexes match presetRows
    // because both use the order of qualityPresets.
    if (index < 0 || index >= presets.size()) return;
    const QualityPreset preset = presets.at(index);
    startApply(settings().copyWith(
        {.enabled = true, .format = preset.format, .bitrate = preset.bitrate, .forceDirect = false}));
}

QCoro::Task<void> PlaybackQualityModel::apply(PlaybackTranscodingSettings settings) {
    auto transcoding = ProviderContainer::instance().read(playbackTranscodingProvider);
    auto player = ProviderContainer::instance().read(playerControllerProvider);
    auto save = transcoding->save(std::move(settings));
    // The reload opens the stream under the saved settings, so the save must finish first. If it
    // throws, the reload is skipped; if the reload throws, the settings stay saved.
    co_await save;
    auto reload = player->reloadCurrentRemoteSource();
    co_await reload;
}

void PlaybackQualityModel::startApply(PlaybackTranscodingSettings settings) {
    // A QCoro task starts at once and keeps running after its Task object is dropped, so nothing
    // has to hold the result.
    applyGuarded(QPointer<PlaybackQualityModel>(this), std::move(settings));
}

QCoro::Task<void> PlaybackQualityModel::applyGuarded(QPointer<PlaybackQualityModel> self,
                                                     PlaybackTranscodingSettings settings) {
    if (!self) co_return;
    // A counter rather than a flag lets applies overlap: two at once go 1, 2, 1, 0, and the count
    // reaches 0 only when both are done.
    ++self->_running;
    Q_EMIT self->applyingChanged();
    bool ok = true;
    try {
        auto task = apply(std::move(settings));
        co_await task;
    } catch (...) {
        ok = false;
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("quality_apply_failed"), {}, std::current_exception());
    }
    // The model may have been destroyed during the await, so the pointer is checked again before
    // any member is touched.
    if (!self) co_return;
    --self->_running;
    Q_EMIT self->applyingChanged();
    // Sent after the count drops, so a handler reading runningApplies no longer sees this apply.
    Q_EMIT self->applied(ok);
}

}  // namespace moravine

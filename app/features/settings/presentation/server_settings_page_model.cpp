/*
 * Gives the settings page one QObject over several application controllers: it listens to their
 * providers, keeps the latest pointer of each and emits changed() so that QML reads the values
 * again. Reads go through to those controllers, except for the desktop lyric opacity, colour and
 * alignment, which have local copies so that a choice shows before it is stored. Writes run as
 * detached coroutines holding the page through a QPointer, so a save can outlive the page and just
 * its report is dropped. _savePreference is the common path that logs a failure and turns it into
 * saveFailed.
 */
#include "features/settings/presentation/server_settings_page_model.h"

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/theme/color_scheme.h"
#include "core/network/api_error.h"
#include "core/routing/app_router.h"
#include "core/routing/router_provider.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/lyrics/application/desktop_lyrics_capability.h"
#include "features/lyrics/application/desktop_lyrics_controller.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/offline/application/playback_cache_controller.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"
#include "l10n/app_localizations.h"
#include "features/lyrics/presentation/lyrics_overlay_notes.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <functional>

namespace moravine {

namespace {

const QString kServerSettingsPageModelModule = QStringLiteral("settings");
// Read by the constructor and written by openAboutPage(). Renaming the key would bring the dot
// back for users who have already opened the page.
const QString kAboutViewedKey = QStringLiteral("about_page_viewed");

using Setter = std::function<QCoro::Task<void>(PlayerPreferencesController &, const QVariant &)>;

template <typename E>
std::optional<E> enumOf(const QVariant &value) {
    return exactFromName<E>(std::optional<QString>(value.toString()));
}

// Each savable field with its setter. Enumeration setters answer nothing for
// an unknown name (an empty choice is ignored).
const QList<std::pair<QString, Setter>> &setters() {
    using C = PlayerPreferencesController;
    // Built once, on first use. The names are the strings QML passes to save(), so renaming one
    // breaks its callers, and savableFields() lists them in this order.
    static const QList<std::pair<QString, Setter>> table = [] {
        QList<std::pair<QString, Setter>> t;
        // The helpers below wrap a member function of the controller in the common Setter shape.
        // Each lambda captures the member pointer by value because the helper's own parameters are
        // gone by the time save() calls it. The task is returned, not awaited, so the caller
        // decides how a failure is handled.
        const auto flag = [&t](const char *name, QCoro::Task<void> (C::*setter)(bool)) {
            t.append({QString::fromLatin1(name), [setter](C &c, const QVariant &v) { return (c.*setter)(v.toBool()); }});
        };
        const auto real = [&t](const char *name, QCoro::Task<void> (C::*setter)(double)) {
            t.append({QString::fromLatin1(name), [setter](C &c, const QVariant &v) { return (c.*setter)(v.toDouble()); }});
        };
        // QML numbers arrive as doubles, so whole numbers are rounded rather than cut off. Colours
        // need the 64-bit type: opaque black, 0xFF000000, is 4278190080, which is too large for a
        // signed 32-bit int but exact in a double.
        const auto whole = [&t](const char *name, QCoro::Task<void> (C::*setter)(qint64)) {
            t.append({QString::fromLatin1(name),
                      [setter](C &c, const QVariant &v) { return (c.*setter)(qint64(std::llround(v.toDouble()))); }});
        };
        const auto choice = [&t]<typename E>(const char *name, QCoro::Task<void> (C::*setter)(E)) {
            t.append({QString::fromLatin1(name), [setter](C &c, const QVariant &v) -> QCoro::Task<void> {
                          const std::optional<E> e = enumOf<E>(v);
                          // An already finished task stands for "nothing to do". It counts as a
                          // successful save, so an unknown name neither changes the setting nor
                          // reports an error. The inner lambda captures nothing, so its coroutine
                          // frame depends on no object that dies here.
                          if (!e) return []() -> QCoro::Task<void> { co_return; }();
                          return (c.*setter)(*e);
                      }});
        };
        choice("themeMode", &C::setThemeMode);
        choice("accentScheme", &C::setAccentScheme);
        // Saving opacity, colour or alignment through this table calls the controller's setter
        // alone. The dedicated methods such as setDesktopLyricsColor() also update the local copy
        // at once and restyle an open panel after the save.
        real("desktopLyricsBackgroundOpacity", &C::setDesktopLyricsBackgroundOpacity);
        whole("lyricsColorArgb", &C::setLyricsColorArgb);
        whole("inAppLyricsColorArgb", &C::setInAppLyricsColorArgb);
        flag("wordByWordEnabled", &C::setWordByWordEnabled);
        choice("wordByWordRenderMode", &C::setWordByWordRenderMode);
        flag("wordBounceEnabled", &C::setWordBounceEnabled);
        flag("synthesizeWordTimingEnabled", &C::setSynthesizeWordTimingEnabled);
        whole("inAppWordLyricsColorArgb", &C::setInAppWordLyricsColorArgb);
        flag("desktopWordByWordEnabled", &C::setDesktopWordByWordEnabled);
        whole("desktopWordLyricsColorArgb", &C::setDesktopWordLyricsColorArgb);
        real("inAppLyricsFontSize", &C::setInAppLyricsFontSize);
        real("desktopLyricsFontSize", &C::setDesktopLyricsFontSize);
        choice("desktopLyricsAlignment", &C::setDesktopLyricsAlignment);
        choice("inAppLyricsAlignment", &C::setInAppLyricsAlignment);
        choice("desktopLyricsLineMode", &C::setDesktopLyricsLineMode);
        whole("inAppLyricsLineCount", &C::setInAppLyricsLineCount);
        flag("lyricsScreenKeepAwake", &C::setLyricsScreenKeepAwake);
        flag("resetPositionOnOpen", &C::setResetPositionOnOpen);
        flag("desktopLyricsPositionLocked", &C::setDesktopLyricsPositionLocked);
        flag("backgroundPlaybackProtection", &C::setBackgroundPlaybackProtection);
        choice("spectrumVerdictMode", &C::setSpectrumVerdictMode);
        flag("autoPlayOnLaunch", &C::setAutoPlayOnLaunch);
        flag("seamlessRoaming", &C::setSeamlessRoaming);
        flag("syncPreferences", &C::setSyncPreferences);
        flag("autoCheckUpdates", &C::setAutoCheckUpdates);
        flag("separateAlbumDiscs", &C::setSeparateAlbumDiscs);
        flag("foldersBrowseEnabled", &C::setFoldersBrowseEnabled);
        flag("musicDownloadSearchEnabled", &C::setMusicDownloadSearchEnabled);
        flag("audiobookModeEnabled", &C::setAudiobookModeEnabled);
        flag("autoHideLibraryChrome", &C::setAutoHideLibraryChrome);
        flag("compactModeEnabled", &C::setCompactModeEnabled);
        flag("compactUiEnabled", &C::setCompactUiEnabled);
        flag("showPlaybackInfoChips", &C::setShowPlaybackInfoChips);
        // The field name is free to differ from the setter's name, here and on the next line; what
        // counts is the string that callers pass.
        choice("secondScreen", &C::setPlayerSecondScreen);
        choice("desktopSidePanel", &C::setDesktopPlayerSidePanel);
        real("initialRailBackgroundOpacity", &C::setInitialRailBackgroundOpacity);
        real("musicVolume", &C::setMusicVolume);
        real("audiobookVolume", &C::setAudiobookVolume);
        flag("concurrentPlaybackEnabled", &C::setConcurrentPlaybackEnabled);
        flag("glassNavigationEnabled", &C::setGlassNavigationEnabled);
        flag("liquidGlassEnabled", &C::setLiquidGlassEnabled);
        flag("taskbarLyricsEnabled", &C::setTaskbarLyricsEnabled);
        flag("taskbarLyricsWordByWordEnabled", &C::setTaskbarLyricsWordByWordEnabled);
        whole("taskbarLyricsColorArgb", &C::setTaskbarLyricsColorArgb);
        real("taskbarLyricsFontSize", &C::setTaskbarLyricsFontSize);
        flag("taskbarLyricsFollowTheme", &C::setTaskbarLyricsFollowTheme);
        flag("onlineLyricsEnabled", &C::setOnlineLyricsEnabled);
        choice("onlineLyricsMode", &C::setOnlineLyricsMode);
        choice("layoutStyle", &C::setLayoutStyle);
        flag("drivingModeEnabled", &C::setDrivingModeEnabled);
        return t;
    }();
    return table;
}

// Makes a task that fails with the given error when awaited. The co_return is never reached but
// must stay: it makes this function a coroutine, so the throw is stored in the task. Without it
// the exception would leave the call itself.
QCoro::Task<void> serverSettingsPageModelFailWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

// Runs a synchronous store as a task (its throw becomes the task's failure).
QCoro::Task<void> runNow(const std::function<void()> &work) {
    // The work is done before this function returns, and so the reference to it need not live any
    // longer. Making this function itself a coroutine would be no gain: both outcomes are already
    // known and are returned as a finished or a failed task.
    try {
        work();
    } catch (...) {
        return serverSettingsPageModelFailWith(std::current_exception());
    }
    return []() -> QCoro::Task<void> { co_return; }();
}

// The value named exactly `name`, else none.
template <typename E, std::size_t N>
std::optional<E> namedValue(const QString &name, QString (*nameOf)(E), const std::array<E, N> &values) {
    // Only the listed values can be found. An enumerator added to the type stays refused until it
    // is also added to the array at the call.
    for (E value : values)
        if (nameOf(value) == name) return value;
    return std::nullopt;
}

QString serverSettingsPageModelStatusName(TracksAsyncNotifier::Status status) {
    switch (status) {
    case TracksAsyncNotifier::Status::loading: return QStringLiteral("loading");
    case TracksAsyncNotifier::Status::data: return QStringLiteral("data");
    case TracksAsyncNotifier::Status::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status is not handled.
    return QStringLiteral("loading");
}

}  // namespace

ServerSettingsPageModel::ServerSettingsPageModel(QObject *parent) : QObject(parent) {
    // Texts are looked up each time a getter runs, so after a language change it is enough to have
    // QML read them again.
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &ServerSettingsPageModel::changed);
    _follow();
    _syncLocalCopies();
    // The flag is read once; until then the dot shows.
    try {
        // A missing key counts as not viewed. A store that throws is logged and no more, since a
        // dot is no reason to keep the settings page from opening.
        _aboutViewed = ProviderContainer::instance().read(preferenceStoreProvider)->getBool(kAboutViewedKey).value_or(false);
    } catch (const std::exception &e) {
        DiagLog::warn(kServerSettingsPageModelModule, QStringLiteral("about_viewed_read_failed"), {}, e);
    }
}

ServerSettingsPageModel::~ServerSettingsPageModel() = default;

void ServerSettingsPageModel::_follow() {
    ProviderContainer &container = ProviderContainer::instance();
    // The callback keeps the page and the slot's address as raw pointers, so a subscription must
    // not outlive the page; that is why they are held in _subscriptions. A slot is null until its
    // first value arrives, hence the null checks in the getters and setters.
    const auto follow = [this, &container]<typename T>(const Provider<T> &provider, std::shared_ptr<T> *slot) {
        std::function<void(const std::shared_ptr<T> &)> onValue = [this, slot](const std::shared_ptr<T> &value) {
            *slot = value;
            // The copies are brought up to date before changed() goes out, because QML reads them
            // in answer to that signal.
            _syncLocalCopies();
            emit changed();
        };
        _subscriptions.push_back(container.listen(provider, onValue, true));
    };
    follow(serverConfigControllerProvider, &_config);
    follow(playerPreferencesProvider, &_preferences);
    follow(authControllerProvider, &_auth);
    follow(playbackTranscodingProvider, &_transcoding);
    follow(autoDownloadPlaybackControllerProvider, &_autoDownload);
    follow(autoCachePlaybackControllerProvider, &_autoCache);
    follow(playbackCacheControllerProvider, &_cache);
    follow(desktopLyricsCapabilityProvider, &_capability);
    // Watched to keep the tray lyric driver alive, and asked where the line shows.
    follow(taskbarLyricsOverlayProvider, &_taskbar);
    // Callbacks are what fill _taskbar, so this test counts on the listen above having already
    // delivered a value. The overlay is asked here and not in the callback, which makes it one
    // question per page.
    if (_taskbar) _askTraySupport(QPointer<ServerSettingsPageModel>(this), _taskbar);
}

QCoro::Task<void> ServerSettingsPageModel::_askTraySupport(QPointer<ServerSettingsPageModel> self,
                                                          std::shared_ptr<TaskbarLyricsOverlay> overlay) {
    // If the question throws, the default-constructed value is stored all the same. The note
    // therefore leaves its "checking" text whether or not an answer came. The overlay is passed in
    // as a shared pointer, which keeps it alive during the wait.
    TaskbarLyricsSupport support;
    try {
        auto asking = overlay->support();
        support = co_await std::move(asking);
    } catch (...) {
    }
    // The page may have been closed while the overlay was being asked.
    if (!self) co_return;
    self->_traySupport = support;
    emit self->changed();
}

QString ServerSettingsPageModel::trayLyricsNote() const {
    // The order matters: an unset value means the question is still open, and the tray flags mean
    // something only once the host has answered. Whether a label can be shown is asked last, when
    // a tray is known to exist.
    if (!_traySupport) return catalogText("settings.capability.trayChecking");
    if (!_traySupport->hostAnswered) return catalogText("settings.capability.trayHostUnavailable");
    if (!_traySupport->trayAvailable) return catalogText("settings.capability.trayUnavailable");
    return catalogText(_traySupport->canShowLabel ? "settings.capability.trayLabel"
                                                  : "settings.capability.trayNoLabel");
}

// ---- frame --------------------------------------------------------------------------

QString ServerSettingsPageModel::configStatus() const {
    if (!_config) return QStringLiteral("loading");
    switch (_config->status()) {
    case ServerConfigController::Status::loading: return QStringLiteral("loading");
    // A data status without a configuration still reads as loading, so QML that sees "data" can
    // count on a current configuration being there.
    case ServerConfigController::Status::data: return _config->current() ? QStringLiteral("data") : QStringLiteral("loading");
    case ServerConfigController::Status::error: return QStringLiteral("error");
    }
    return QStringLiteral("loading");
}

QString ServerSettingsPageModel::configErrorText() const {
    if (!_config || !_config->loadError()) return {};
    return catalogText("settings.configLoadFailed") + FailureText::ofAny(_config->loadError());
}

QString ServerSettingsPageModel::accountSubtitle() const {
    // Empty unless isFnos() holds for the current configuration, as only then is there a
    // connection mode to show.
    if (!_config || !_config->current() || !_config->current()->isFnos()) return {};
    return catalogText("settings.connectionModePrefix") + fnosConnectionModeLabel(_config->current()->connectionMode());
}

QString ServerSettingsPageModel::preferencesStatus() const {
    // Loading is tested first, so a reload shows as "loading" even when an earlier record exists.
    // What remains without a record is reported as an error.
    if (!_preferences || _preferences->isLoading()) return QStringLiteral("loading");
    if (_preferences->record()) return QStringLiteral("data");
    return QStringLiteral("error");
}

QString ServerSettingsPageModel::preferencesErrorText() const {
    if (!_preferences || !_preferences->hasError()) return {};
    return catalogText("settings.preferencesLoadFailed",
                       {{QStringLiteral("error"), FailureText::ofAny(_preferences->loadError())}});
}

PlayerPreferences ServerSettingsPageModel::prefs() const {
    // Returned by value, with default preferences until the controller has arrived. Callers can
    // read fields without a check of their own.
    return _preferences ? _preferences->preferences() : PlayerPreferences();
}

bool ServerSettingsPageModel::isAdmin() const {
    // Each missing link (controller, state, session or role) means not an administrator. The role
    // must match exactly, including its case.
    if (!_auth || !_auth->state() || !_auth->state()->session) return false;
    const std::optional<QString> &role = _auth->state()->session->role;
    return role && *role == QLatin1String("admin");
}

// ---- saving preferences -------------------------------------------------------------

QStringList ServerSettingsPageModel::savableFields() {
    // The names come from the same table that save() searches, so the two cannot drift apart.
    QStringList names;
    for (const auto &[name, setter] : setters()) names.append(name);
    return names;
}

// Needs no page object, which lets _savePreference build the text in a static coroutine.
QString ServerSettingsPageModel::saveFailedText(std::exception_ptr error) {
    return catalogText("settings.saveFailed", {{QStringLiteral("error"), FailureText::ofAny(error)}});
}

// Awaits a save and answers whether it was stored. Every exception ends here, which matters
// because callers start these coroutines and drop the task, so nobody is left to receive one. The
// failure is logged even when the page has gone; the signal needs a living page.
QCoro::Task<bool> ServerSettingsPageModel::_savePreference(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                                           QString setting) {
    try {
        co_await std::move(save);
        co_return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        DiagLog::error(kServerSettingsPageModelModule, QStringLiteral("operation_failed"), {{QStringLiteral("setting"), setting}}, error);
        if (self) emit self->saveFailed(saveFailedText(error));
        co_return false;
    }
}

// For saves with nothing to do afterwards. Callers discard the returned task: a QCoro task starts
// when it is called and runs to its end without being held.
QCoro::Task<void> ServerSettingsPageModel::_run(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                                QString setting) {
    auto savePreference = _savePreference(self, std::move(save), std::move(setting));
    co_await std::move(savePreference);
}

void ServerSettingsPageModel::save(const QString &field, const QVariant &value, const QString &setting) {
    if (!_preferences) return;
    for (const auto &[name, setter] : setters()) {
        if (name != field) continue;
        // A setter can also throw before it has returned a task. That throw becomes a failed task
        // here, so both kinds of failure reach _savePreference and are reported alike. The lambda
        // may capture by reference because it is an ordinary function that has finished before the
        // next statement.
        QCoro::Task<void> task = [&]() -> QCoro::Task<void> {
            try {
                return setter(*_preferences, value);
            } catch (...) {
                return serverSettingsPageModelFailWith(std::current_exception());
            }
        }();
        _run(QPointer<ServerSettingsPageModel>(this), std::move(task), setting);
        return;
    }
    // An unknown field is a mistake in the caller, so it goes to the log and not to the user.
    DiagLog::warn(kServerSettingsPageModelModule, QStringLiteral("unknown_setting"), {{QStringLiteral("field"), field}});
}

void ServerSettingsPageModel::setMediaVolumeUnified(bool value, const QString &setting) {
    if (!_preferences) return;
    // Not in the setter table because the controller also needs the current player mode, which is
    // taken from the preferences at the time of the call.
    _run(QPointer<ServerSettingsPageModel>(this), _preferences->setMediaVolumeUnified(value, prefs().playerMode), setting);
}

void ServerSettingsPageModel::toggleInfoSection(const QString &section, bool enabled, const QString &setting) {
    // A section needs both its name and an on/off value, which does not fit the table's single
    // value. An unknown section name is ignored.
    const std::optional<PlayerInfoSection> value = exactFromName<PlayerInfoSection>(std::optional<QString>(section));
    if (!_preferences || !value) return;
    _run(QPointer<ServerSettingsPageModel>(this), _preferences->toggleInfoSection(*value, enabled), setting);
}

// ---- storage ---------------------------------------------------------------------------

bool ServerSettingsPageModel::autoDownload() const { return _autoDownload && _autoDownload->isEnabled(); }
bool ServerSettingsPageModel::autoCache() const { return _autoCache && _autoCache->isEnabled(); }

QString ServerSettingsPageModel::cacheStatus() const {
    if (!_cache) return QStringLiteral("loading");
    // A known state wins over an error, so the page keeps showing the cache figures when a later
    // operation fails. cacheErrorText() follows the same order and stays empty while there is a
    // state.
    if (_cache->state()) return QStringLiteral("data");
    if (_cache->error()) return QStringLiteral("error");
    return QStringLiteral("loading");
}

QString ServerSettingsPageModel::cacheErrorText() const {
    if (!_cache || _cache->state() || !_cache->error()) return {};
    return catalogText("settings.storage.cacheReadFailed") + FailureText::ofAny(_cache->error());
}

double ServerSettingsPageModel::cacheQuotaBytes() const {
    // A double because QML numbers are doubles; byte counts stay exact up to 2^53. The 0 also
    // stands for "not known yet", so cacheStatus() has to be consulted to tell it from a real 0.
    return _cache && _cache->state() ? double(_cache->state()->quotaBytes) : 0;
}
double ServerSettingsPageModel::cacheUsedBytes() const {
    return _cache && _cache->state() ? double(_cache->state()->usedBytes) : 0;
}
bool ServerSettingsPageModel::cacheAvailable() const { return _cache && _cache->state() && _cache->state()->available; }

void ServerSettingsPageModel::setAutoDownload(bool value, const QString &setting) {
    if (!_autoDownload) return;
    // The lambda holds its own shared pointer and not the page. setEnabled() is an ordinary call,
    // so runNow() carries it out at once and passes on a throw as a failed task, which _run then
    // reports like any other save.
    const auto target = _autoDownload;
    _run(QPointer<ServerSettingsPageModel>(this), runNow([target, value] { target->setEnabled(value); }), setting);
}

void ServerSettingsPageModel::setAutoCache(bool value, const QString &setting) {
    if (!_autoCache) return;
    const auto target = _autoCache;
    _run(QPointer<ServerSettingsPageModel>(this), runNow([target, value] { target->setEnabled(value); }), setting);
}

void ServerSettingsPageModel::setCacheQuota(double bytes, const QString &setting) {
    if (!_cache) return;
    // The quota arrives as a QML double and is rounded to whole bytes. The controller's slot stays
    // as it is; a new quota shows when the provider delivers it.
    _run(QPointer<ServerSettingsPageModel>(this), _cache->setQuotaBytes(qint64(std::llround(bytes))), setting);
}

void ServerSettingsPageModel::clearCache() { _clearTask(QPointer<ServerSettingsPageModel>(this)); }

QCoro::Task<void> ServerSettingsPageModel::_clearTask(QPointer<ServerSettingsPageModel> self) {
    // A copy of the pointer keeps the controller alive during the wait even if the page is closed.
    // self can be used unchecked here because this part still runs inside clearCache().
    const auto cache = self->_cache;
    if (!cache) co_return;
    // This does not go through _savePreference because the failure has its own text and a success
    // is announced as well.
    try {
        auto clear = cache->clear();
        co_await std::move(clear);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        DiagLog::error(kServerSettingsPageModelModule, QStringLiteral("operation_failed"), {{QStringLiteral("setting"), QStringLiteral("clear_cache")}}, error);
        if (self) emit self->saveFailed(catalogText("settings.storage.clearFailed") + FailureText::ofAny(error));
        co_return;
    }
    if (self) emit self->notice(catalogText("settings.storage.cleared"));
}

QString ServerSettingsPageModel::formatStorageBytes(double bytes) {
    // Units are powers of 1024: 1610612736 bytes give "1.5 GB", 5242880 give "5 MB" and 524288
    // give "512 KB". Only gigabytes have a decimal. Below one megabyte the value is rounded to
    // whole kilobytes, so 500 bytes show as "0 KB".
    constexpr double gib = 1073741824.0, mib = 1048576.0, kib = 1024.0;
    if (bytes >= gib) return QString::number(bytes / gib, 'f', 1) + QStringLiteral(" GB");
    if (bytes < mib) return QString::number(bytes / kib, 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes / mib, 'f', 0) + QStringLiteral(" MB");
}

// ---- transcoding -------------------------------------------------------------------------

QVariantMap ServerSettingsPageModel::transcoding() const {
    const PlaybackTranscodingSettings s = _transcoding ? _transcoding->settingsOrDefaults() : PlaybackTranscodingSettings();
    // Transcoding counts as available until a session says otherwise, so the controls are not shut
    // off while the sign-in state is still unknown.
    bool available = true;
    if (_auth && _auth->state() && _auth->state()->session) available = _auth->state()->session->transcodingAvailable;
    // Except for "available" and "bitrate", these keys are also the field names that
    // saveTranscoding() accepts. A bitrate goes through submitBitrate().
    return {{QStringLiteral("available"), available},
            {QStringLiteral("format"), playbackTranscodingFormatName(s.format)},
            {QStringLiteral("bitrate"), s.bitrate},
            {QStringLiteral("lanStrategy"), playbackStrategyName(s.lanStrategy)},
            {QStringLiteral("wanStrategy"), playbackStrategyName(s.wanStrategy)},
            {QStringLiteral("strmStrategy"), strmPlaybackStrategyName(s.strmStrategy)}};
}

QString ServerSettingsPageModel::normalizedBitrate(const QString &text) {
    // Two or three digits without a leading zero, then "k". At most 999 can be captured, so
    // toInt() cannot overflow. " 320K " is trimmed and lowered to "320k" and accepted; "8k" and
    // "064k" fail the pattern, while "31k" and "999k" pass it and fail the range of 32 to 512. An
    // empty result means refused.
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{1,2})k$"));
    const QString value = text.trimmed().toLower();
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch()) return {};
    const int number = match.captured(1).toInt();
    if (number < 32 || number > 512) return {};
    return value;
}

QCoro::Task<void> ServerSettingsPageModel::_transcodingTask(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                                            QString setting) {
    auto savePreference = _savePreference(self, std::move(save), setting);
    // A failed save ends here, as the stream settings have not changed. After a successful one the
    // reload goes ahead even if the page has been closed, because it concerns the player and not
    // the page.
    if (!co_await std::move(savePreference)) co_return;
    // Reopen the playing track when its stream address changes; without a
    // player nothing plays and nothing needs reopening.
    ProviderContainer &container = ProviderContainer::instance();
    if (!container.exists(playerControllerProvider)) co_return;
    const auto player = container.read(playerControllerProvider);
    // The settings are already stored at this point. A reload that fails is therefore logged and
    // not shown as a failed save.
    try {
        auto reloadCurrentRemoteSource = player->reloadCurrentRemoteSource();
        co_await std::move(reloadCurrentRemoteSource);
    } catch (const std::exception &e) {
        DiagLog::warn(kServerSettingsPageModelModule, QStringLiteral("reload_source_failed"), {}, e);
    }
}

void ServerSettingsPageModel::saveTranscoding(const QString &field, const QString &value, const QString &setting) {
    if (!_transcoding || value.isEmpty()) return;
    // The settings are saved as a whole, so the change starts from the current set. Building a
    // fresh one would reset the other fields.
    PlaybackTranscodingSettings next = _transcoding->settingsOrDefaults();
    if (field == QLatin1String("format")) {
        const auto format = namedValue(value, playbackTranscodingFormatName,
                                       std::array{PlaybackTranscodingFormat::mp3, PlaybackTranscodingFormat::aac,
                                                  PlaybackTranscodingFormat::opus, PlaybackTranscodingFormat::wav});
        // A name outside the list leaves without saving or reporting, as do the strategy branches
        // below.
        if (!format) return;
        next.format = *format;
    } else if (field == QLatin1String("lanStrategy") || field == QLatin1String("wanStrategy")) {
        // Both networks choose from the same two values; the conditional after the check picks the
        // member to assign.
        const auto strategy =
            namedValue(value, playbackStrategyName, std::array{PlaybackStrategy::direct, PlaybackStrategy::transcode});
        if (!strategy) return;
        (field == QLatin1String("lanStrategy") ? next.lanStrategy : next.wanStrategy) = *strategy;
    } else if (field == QLatin1String("strmStrategy")) {
        const auto strategy = namedValue(value, strmPlaybackStrategyName,
                                         std::array{StrmPlaybackStrategy::redirect, StrmPlaybackStrategy::proxy});
        if (!strategy) return;
        next.strmStrategy = *strategy;
    } else {
        // A bitrate also ends up here when sent through this method, since it has to pass the
        // check in submitBitrate().
        return;
    }
    _transcodingTask(QPointer<ServerSettingsPageModel>(this), _transcoding->save(next), setting);
}

bool ServerSettingsPageModel::submitBitrate(const QString &text, const QString &setting) {
    const QString bitrate = normalizedBitrate(text);
    // The result says whether the text was accepted, not whether it was stored. A save that fails
    // later is reported through saveFailed.
    if (bitrate.isEmpty() || !_transcoding) return false;
    PlaybackTranscodingSettings next = _transcoding->settingsOrDefaults();
    next.bitrate = bitrate;
    _transcodingTask(QPointer<ServerSettingsPageModel>(this), _transcoding->save(next), setting);
    return true;
}

// ---- desktop lyric capability ---------------------------------------------------------------

QString ServerSettingsPageModel::capabilityStatus() const {
    return _capability ? serverSettingsPageModelStatusName(_capability->status()) : QStringLiteral("loading");
}

QVariantMap ServerSettingsPageModel::capability() const {
    // The map has three shapes: empty while nothing is known, just errorText after a failure
    // without a value, and notes with rows once there is a value. An existing value wins over an
    // error.
    if (!_capability || !_capability->value()) {
        if (_capability && _capability->hasError())
            return {{QStringLiteral("errorText"),
                     catalogText("settings.capability.loadFailed") + FailureText::ofAny(_capability->error())}};
        return {};
    }
    const LyricsOverlayCapability &c = *_capability->value();
    // Without an answer there is nothing to list: the flags are not the
    // host's, and the platform's note would claim a panel that is not there.
    if (!c.hostAnswered)
        return {{QStringLiteral("notes"), catalogText("settings.capability.hostUnavailable")},
                {QStringLiteral("rows"), QVariantList()},
                {QStringLiteral("hostAnswered"), false},
                {QStringLiteral("supportsLockPosition"), false}};
    // Takes catalogue keys, not texts, and translates them on each call, so the table follows a
    // language change. The wording for yes and no is passed in because the permission row reads
    // "required" where the others read "supported".
    const auto row = [](const char *label, bool flag, const char *yes, const char *no) {
        return QVariantMap{{QStringLiteral("label"), catalogText(label)},
                           {QStringLiteral("value"), catalogText(flag ? yes : no)}};
    };
    const QVariantList rows{
        row("settings.capability.systemOverlay", c.supportsSystemOverlay, "settings.capability.supported", "settings.capability.notSupported"),
        row("settings.capability.transparentWindow", c.supportsTransparentWindow, "settings.capability.supported", "settings.capability.notSupported"),
        row("settings.capability.clickThrough", c.supportsClickThrough, "settings.capability.supported", "settings.capability.notSupported"),
        row("settings.capability.lockPosition", c.supportsLockPosition, "settings.capability.supported", "settings.capability.notSupported"),
        row("settings.capability.runtimePermission", c.requiresRuntimePermission, "settings.capability.required", "settings.capability.notRequired"),
    };
    return {{QStringLiteral("notes"), LyricsOverlayCapabilityL10n::localizedNotes(c.platform, c.supportsSystemOverlay, c.supportsTransparentWindow, c.supportsLockPosition, AppLocalizations::of())},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("hostAnswered"), true},
            {QStringLiteral("supportsLockPosition"), c.supportsLockPosition}};
}

// ---- lyric section -------------------------------------------------------------------------

double ServerSettingsPageModel::inAppLyricsFontSize() const { return prefs().inAppLyricsFontSize; }
double ServerSettingsPageModel::desktopLyricsFontSize() const { return prefs().desktopLyricsFontSize; }

void ServerSettingsPageModel::_syncLocalCopies() {
    // Without a record the copies keep what they have. The default preferences are not taken over,
    // as they would pass for stored choices.
    if (!_preferences || !_preferences->record()) return;
    const PlayerPreferences &p = *_preferences->record();
    // A copy follows its input only when the input itself changed, so a value
    // the user just chose survives rebuilds that bring the old stored value.
    if (!_opacityInput || *_opacityInput != p.desktopLyricsBackgroundOpacity) {
        // With 0.5 stored, a choice of 0.8 sets the copy to 0.8 while this input stays 0.5. A
        // rebuild that still brings 0.5 finds no change and leaves the copy alone; once 0.8
        // arrives, both agree.
        _opacityInput = p.desktopLyricsBackgroundOpacity;
        // The copy is limited to 0 to 1, but the input above keeps the raw value. A stored 1.4
        // shows as 1.0 and still compares equal to itself on the next rebuild.
        _backgroundOpacity = qBound(0.0, p.desktopLyricsBackgroundOpacity, 1.0);
    }
    if (!_colorInput || *_colorInput != p.lyricsColorArgb) {
        _colorInput = p.lyricsColorArgb;
        _lyricsColorArgb = p.lyricsColorArgb;
    }
    if (!_alignmentInput || *_alignmentInput != p.desktopLyricsAlignment) {
        _alignmentInput = p.desktopLyricsAlignment;
        _desktopLyricsAlignment = p.desktopLyricsAlignment;
    }
}

void ServerSettingsPageModel::_applyDesktopLyricsStyle(std::optional<double> fontSize) {
    ProviderContainer &container = ProviderContainer::instance();
    // No controller: the panel was never opened, there is nothing to restyle.
    if (!container.exists(desktopLyricsControllerProvider)) return;
    const auto controller = container.read(desktopLyricsControllerProvider);
    // Colour, opacity and alignment come from the local copies, the size from the argument or else
    // the preferences. A caller that has just saved a size passes it in, so the result does not
    // depend on whether prefs() already holds it.
    const double size = fontSize.value_or(prefs().desktopLyricsFontSize);
    // The cast goes by number, so both alignment enumerations must keep the same values in the
    // same order.
    const auto alignment = LyricsTextAlignment(int(_desktopLyricsAlignment));
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object and be gone after the
    // first suspension.
    [](std::shared_ptr<DesktopLyricsController> c, LyricsTextAlignment a, qint64 colour, double opacity,
       double size) -> QCoro::Task<void> {
        auto restyle = c->applyDesktopLyricsStyle(a, colour, opacity, size);
        co_await std::move(restyle);
    }(controller, alignment, _lyricsColorArgb, _backgroundOpacity, size);
}

QCoro::Task<void> ServerSettingsPageModel::_styleTask(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                                      QString setting, std::optional<double> fontSize) {
    auto savePreference = _savePreference(self, std::move(save), std::move(setting));
    const bool stored = co_await std::move(savePreference);
    // The panel is restyled only when the choice was stored and the page still exists, because the
    // style is read from the page's copies. They are read now and not when the save began, so
    // after two quick choices each restyle uses the newest values.
    if (!stored || !self) co_return;
    self->_applyDesktopLyricsStyle(fontSize);
}

void ServerSettingsPageModel::setDesktopLyricsColor(double argb, const QString &setting) {
    const auto value = qint64(std::llround(argb));
    // The comparison is with the local copy, so choosing the same colour twice saves it once, even
    // while the first save is still running.
    if (!_preferences || value == _lyricsColorArgb) return;
    // The copy changes and is announced before the save starts, so the page shows the choice
    // without waiting for storage.
    _lyricsColorArgb = value;
    emit changed();
    _styleTask(QPointer<ServerSettingsPageModel>(this), _preferences->setLyricsColorArgb(value), setting, std::nullopt);
}

void ServerSettingsPageModel::setDesktopLyricsAlignmentChoice(const QString &alignment, const QString &setting) {
    const std::optional<LyricsAlignment> value = exactFromName<LyricsAlignment>(std::optional<QString>(alignment));
    // An unknown name, or the alignment already chosen, saves nothing.
    if (!_preferences || !value || *value == _desktopLyricsAlignment) return;
    _desktopLyricsAlignment = *value;
    emit changed();
    _styleTask(QPointer<ServerSettingsPageModel>(this), _preferences->setDesktopLyricsAlignment(*value), setting,
               std::nullopt);
}

void ServerSettingsPageModel::setDesktopLyricsOpacity(double opacity, const QString &setting) {
    if (!_preferences) return;
    // Unlike colour and alignment, opacity is not compared with the copy first, so each call
    // starts a save.
    _backgroundOpacity = opacity;
    emit changed();
    _styleTask(QPointer<ServerSettingsPageModel>(this), _preferences->setDesktopLyricsBackgroundOpacity(opacity), setting,
               std::nullopt);
}

void ServerSettingsPageModel::stepDesktopLyricsFontSize(int delta) {
    if (!_preferences) return;
    // The step is added to the stored size: 24 with a delta of 2 asks for 26. No range is checked
    // here; a refusal comes from the controller as an exception, and the panel then keeps its
    // size.
    const double size = prefs().desktopLyricsFontSize + delta;
    // The size is changed directly: a refused size is not reported.
    [](QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save, double size) -> QCoro::Task<void> {
        try {
            co_await std::move(save);
        } catch (const std::exception &e) {
            DiagLog::warn(kServerSettingsPageModelModule, QStringLiteral("font_size_refused"), {}, e);
            co_return;
        }
        // The new size is handed over explicitly, together with the page's current colour, opacity
        // and alignment.
        if (self) self->_applyDesktopLyricsStyle(size);
    }(QPointer<ServerSettingsPageModel>(this), _preferences->setDesktopLyricsFontSize(size), size);
}

void ServerSettingsPageModel::stepInAppLyricsFontSize(int delta) {
    if (!_preferences) return;
    // The coroutine takes no page pointer: there is no panel to restyle afterwards and a refusal
    // goes only to the log.
    [](QCoro::Task<void> save) -> QCoro::Task<void> {
        try {
            co_await std::move(save);
        } catch (const std::exception &e) {
            DiagLog::warn(kServerSettingsPageModelModule, QStringLiteral("font_size_refused"), {}, e);
        }
    }(_preferences->setInAppLyricsFontSize(prefs().inAppLyricsFontSize + delta));
}

QCoro::Task<void> ServerSettingsPageModel::_lockTask(QPointer<ServerSettingsPageModel> self, bool locked, QString setting) {
    const auto overlay = ProviderContainer::instance().read(desktopLyricsOverlayProvider);
    // The panel locks or unlocks at once; the status never throws.
    auto setLocked = overlay->setLocked(locked);
    co_await std::move(setLocked);
    // The page pointer is needed to reach the preferences, and the page may have closed while the
    // panel was switching. The panel is switched first and the setting stored second, so a failed
    // save is reported but does not turn the lock back.
    if (!self || !self->_preferences) co_return;
    auto save = self->_preferences->setDesktopLyricsPositionLocked(locked);
    auto savePreference = _savePreference(self, std::move(save), std::move(setting));
    co_await std::move(savePreference);

}

void ServerSettingsPageModel::setDesktopLyricsPositionLocked(bool locked, const QString &setting) {
    _lockTask(QPointer<ServerSettingsPageModel>(this), locked, setting);
}

// ---- about -----------------------------------------------------------------------------------

void ServerSettingsPageModel::openAboutPage() {
    try {
        ProviderContainer::instance().read(preferenceStoreProvider)->set(kAboutViewedKey, true);
    } catch (const std::exception &e) {
        DiagLog::warn(kServerSettingsPageModelModule, QStringLiteral("about_viewed_write_failed"), {}, e);
    }
    // Set even when the write failed, so the dot goes away for this page and the about page opens
    // in either case.
    _aboutViewed = true;
    emit changed();
    ProviderContainer::instance().read(routerProvider)->push(QStringLiteral("/about"));
}

QColor ServerSettingsPageModel::accentPrimary(const QString &scheme, bool dark) {
    // Works out the colour for any scheme by name without selecting it. An unknown name falls back
    // to violet, so QML is given a usable colour whatever it passes.
    const auto value = exactFromName<PlayerAccentScheme>(std::optional<QString>(scheme));
    return ColorScheme::fromSeed(seedColor(value.value_or(PlayerAccentScheme::violet)), dark).primary;
}

// ---- colours ---------------------------------------------------------------------------------

QString ServerSettingsPageModel::formatArgb(double argb) {
    // Keeps the low 32 bits and pads to eight digits, so that alpha is always written: 4278190080
    // gives "#FF000000" and 255 gives "#000000FF".
    const auto value = quint32(qint64(std::llround(argb)) & 0xFFFFFFFFLL);
    return QStringLiteral("#") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

double ServerSettingsPageModel::parseArgb(const QString &text) {
    QString value = text.trimmed();
    if (value.startsWith(QLatin1Char('#'))) value.remove(0, 1);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{8}$"));
    // -1 means "not a colour" and cannot clash with a real one, as those run from 0 to 4294967295.
    // All eight digits are required: "#FF8800" is refused because it has no alpha.
    if (!hex.match(value).hasMatch()) return -1;
    // Read as a 64-bit number because an opaque colour does not fit a signed 32-bit int:
    // "#FF00FF00" becomes 4278255360, which a double holds exactly.
    return double(value.toULongLong(nullptr, 16));
}

}  // namespace moravine

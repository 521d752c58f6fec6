#pragma once
// ServerSettingsPageModel: what the settings hub (/settings) shows and does.
//
// The page stores nothing itself. Every preference control hands its new
// value to save(field, value, setting): the setter of the same field of the
// preferences controller runs, and a failure is written to the diagnostic
// log (with the setting's name) and announced by saveFailed(). The
// storage card (automatic download and caching, the cache quota) and the
// transcoding card go to their own controllers and report their failures
// the same way.
//
// The desktop lyric panel's style (base colour, alignment, background
// opacity and font size) is kept in local copies so that a change shows at
// once; the panel is restyled only after the value was stored.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when the
// page has gone.

#include "core/providers/provider_container.h"
#include "features/lyrics/desktop_lyrics/lyrics_overlay_status.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"
#include "features/preferences/domain/player_preferences.h"
#include "library/application/tracks_async_value.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class AuthController;
class DesktopLyricsOverlay;
class PlaybackAutomaticSetting;
class PlaybackCacheController;
class PlaybackTranscodingController;
class PlayerPreferencesController;
class ServerConfigController;
class TaskbarLyricsOverlay;

class ServerSettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "data" or "error".
    Q_PROPERTY(QString configStatus READ configStatus NOTIFY changed)
    Q_PROPERTY(QString configErrorText READ configErrorText NOTIFY changed)
    // The connection mode's label for an fnOS server, else empty.
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY changed)
    Q_PROPERTY(QString preferencesStatus READ preferencesStatus NOTIFY changed)
    Q_PROPERTY(QString preferencesErrorText READ preferencesErrorText NOTIFY changed)
    Q_PROPERTY(moravine::PlayerPreferences prefs READ prefs NOTIFY changed)
    // The session's role is exactly "admin".
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool aboutViewed READ aboutViewed NOTIFY changed)
    // Transcoding: {available, format, bitrate, lanStrategy, wanStrategy, strmStrategy}.
    Q_PROPERTY(QVariantMap transcoding READ transcoding NOTIFY changed)
    // Storage.
    Q_PROPERTY(bool autoDownload READ autoDownload NOTIFY changed)
    Q_PROPERTY(bool autoCache READ autoCache NOTIFY changed)
    Q_PROPERTY(QString cacheStatus READ cacheStatus NOTIFY changed)
    Q_PROPERTY(QString cacheErrorText READ cacheErrorText NOTIFY changed)
    Q_PROPERTY(double cacheQuotaBytes READ cacheQuotaBytes NOTIFY changed)
    Q_PROPERTY(double cacheUsedBytes READ cacheUsedBytes NOTIFY changed)
    Q_PROPERTY(bool cacheAvailable READ cacheAvailable NOTIFY changed)
    // Desktop lyric capability: status and {notes, rows: [{label, value}], supportsLockPosition}.
    Q_PROPERTY(QString capabilityStatus READ capabilityStatus NOTIFY changed)
    Q_PROPERTY(QVariantMap capability READ capability NOTIFY changed)
    // Where the tray lyric shows on this desktop, in plain words (asked of
    // the tray host once per page).
    Q_PROPERTY(QString trayLyricsNote READ trayLyricsNote NOTIFY changed)
    // Lyric section.
    Q_PROPERTY(double inAppLyricsFontSize READ inAppLyricsFontSize NOTIFY changed)
    Q_PROPERTY(double desktopLyricsFontSize READ desktopLyricsFontSize NOTIFY changed)
    Q_PROPERTY(double desktopBackgroundOpacity READ desktopBackgroundOpacity NOTIFY changed)
    Q_PROPERTY(double desktopLyricsColorArgb READ desktopLyricsColorArgb NOTIFY changed)
    Q_PROPERTY(QString desktopLyricsAlignment READ desktopLyricsAlignment NOTIFY changed)

public:
    explicit ServerSettingsPageModel(QObject *parent = nullptr);
    ~ServerSettingsPageModel() override;

    QString configStatus() const;
    QString configErrorText() const;
    QString accountSubtitle() const;
    QString preferencesStatus() const;
    QString preferencesErrorText() const;
    PlayerPreferences prefs() const;
    bool isAdmin() const;
    bool aboutViewed() const { return _aboutViewed; }
    QVariantMap transcoding() const;
    bool autoDownload() const;
    bool autoCache() const;
    QString cacheStatus() const;
    QString cacheErrorText() const;
    double cacheQuotaBytes() const;
    double cacheUsedBytes() const;
    bool cacheAvailable() const;
    QString capabilityStatus() const;
    QVariantMap capability() const;
    QString trayLyricsNote() const;
    double inAppLyricsFontSize() const;
    double desktopLyricsFontSize() const;
    double desktopBackgroundOpacity() const { return _backgroundOpacity; }
    double desktopLyricsColorArgb() const { return double(_lyricsColorArgb); }
    QString desktopLyricsAlignment() const { return enumName(_desktopLyricsAlignment); }

    // The fields save() knows, in record order (tests walk them).
    static QStringList savableFields();

    // Stores one preference through its setter; `setting` names it in the
    // failure text. An enumeration value is given by its name; an unknown
    // name is ignored.
    Q_INVOKABLE void save(const QString &field, const QVariant &value, const QString &setting);
    Q_INVOKABLE void setMediaVolumeUnified(bool value, const QString &setting);
    Q_INVOKABLE void toggleInfoSection(const QString &section, bool enabled, const QString &setting);

    // The storage card.
    Q_INVOKABLE void setAutoDownload(bool value, const QString &setting);
    Q_INVOKABLE void setAutoCache(bool value, const QString &setting);
    Q_INVOKABLE void setCacheQuota(double bytes, const QString &setting);
    Q_INVOKABLE void clearCache();

    // The transcoding card: one field changed ("format", "lanStrategy",
    // "wanStrategy", "strmStrategy"), saved, then the playing source is
    // reopened.
    Q_INVOKABLE void saveTranscoding(const QString &field, const QString &value, const QString &setting);
    // Saves the bit rate when it is 32k..512k (trimmed, any case); answers
    // whether it was accepted.
    Q_INVOKABLE bool submitBitrate(const QString &text, const QString &setting);

    // The desktop panel's style and lock.
    Q_INVOKABLE void setDesktopLyricsColor(double argb, const QString &setting);
    Q_INVOKABLE void setDesktopLyricsAlignmentChoice(const QString &alignment, const QString &setting);
    Q_INVOKABLE void setDesktopLyricsOpacity(double opacity, const QString &setting);
    Q_INVOKABLE void stepDesktopLyricsFontSize(int delta);
    Q_INVOKABLE void stepInAppLyricsFontSize(int delta);
    Q_INVOKABLE void setDesktopLyricsPositionLocked(bool locked, const QString &setting);

    // Marks the About page as viewed and opens it.
    Q_INVOKABLE void openAboutPage();

    // The primary colour of an accent scheme in the light or dark theme.
    Q_INVOKABLE static QColor accentPrimary(const QString &scheme, bool dark);
    // "#AARRGGBB".
    Q_INVOKABLE static QString formatArgb(double argb);
    // The value of "#AARRGGBB" / "AARRGGBB" (trimmed, either case), or -1.
    Q_INVOKABLE static double parseArgb(const QString &text);
    // "1.5 GB", "128 MB", "2 KB".
    Q_INVOKABLE static QString formatStorageBytes(double bytes);
    // "32k".."512k" without a leading zero, after trimming and lower-casing;
    // empty when refused.
    static QString normalizedBitrate(const QString &text);

    // The text shown when a save fails.
    static QString saveFailedText(std::exception_ptr error);

Q_SIGNALS:
    void changed();
    // A save failed; the text names the setting.
    void saveFailed(const QString &text);
    // A short note (the cache was cleared).
    void notice(const QString &text);

private:
    void _follow();
    void _syncLocalCopies();
    static QCoro::Task<bool> _savePreference(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                             QString setting);
    static QCoro::Task<void> _run(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save, QString setting);
    static QCoro::Task<void> _transcodingTask(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                              QString setting);
    static QCoro::Task<void> _styleTask(QPointer<ServerSettingsPageModel> self, QCoro::Task<void> save,
                                        QString setting, std::optional<double> fontSize);
    static QCoro::Task<void> _lockTask(QPointer<ServerSettingsPageModel> self, bool locked, QString setting);
    static QCoro::Task<void> _clearTask(QPointer<ServerSettingsPageModel> self);
    void _applyDesktopLyricsStyle(std::optional<double> fontSize);
    static QCoro::Task<void> _askTraySupport(QPointer<ServerSettingsPageModel> self,
                                             std::shared_ptr<TaskbarLyricsOverlay> overlay);

    std::shared_ptr<ServerConfigController> _config;
    std::shared_ptr<PlayerPreferencesController> _preferences;
    std::shared_ptr<AuthController> _auth;
    std::shared_ptr<PlaybackTranscodingController> _transcoding;
    std::shared_ptr<PlaybackAutomaticSetting> _autoDownload;
    std::shared_ptr<PlaybackAutomaticSetting> _autoCache;
    std::shared_ptr<PlaybackCacheController> _cache;
    std::shared_ptr<TracksAsyncValue<LyricsOverlayCapability>> _capability;
    std::shared_ptr<TaskbarLyricsOverlay> _taskbar;
    std::optional<TaskbarLyricsSupport> _traySupport;
    std::vector<ProviderSubscription> _subscriptions;

    bool _aboutViewed = false;
    // Local copies of the panel style and the inputs they were last taken from.
    double _backgroundOpacity = 0.35;
    qint64 _lyricsColorArgb = 0xFFFFFFFF;
    LyricsAlignment _desktopLyricsAlignment = LyricsAlignment::center;
    std::optional<double> _opacityInput;
    std::optional<qint64> _colorInput;
    std::optional<LyricsAlignment> _alignmentInput;
};

}  // namespace moravine

#pragma once
// LocalMusicController: everything the app knows about audio files on this
// computer: the folders to scan, the tracks found there ("local:" + path),
// the minimum clip length, which files were uploaded to the server, metadata
// and lyrics chosen for local files from the server's scraping service, and
// the progress and error texts of scans and uploads.
//
// State is kept in the preference store under six keys (see the key
// constants). Scans run on a worker of the global thread pool and report
// progress back to the UI thread; uploads run one at a time (a second
// upload waits for the first; a file asked for again while it uploads or
// waits is not sent twice).
//
// Owned by localMusicControllerProvider (a shared_ptr): coroutines hold
// `self` across their waits.

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"
#include "features/local_music/domain/local_audio_scanner.h"
#include "features/scrape/data/scrape_api.h"
#include "library/domain/track.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PreferenceStore;
class ProviderContainer;

struct LocalMusicStatePatch;

struct LocalMusicState {
    QStringList directories;                 // configured folders, in the order added
    QList<Track> tracks;                     // ids "local:" + file path, scraped metadata applied
    bool isScanning = false;
    std::optional<QString> scanProgress;     // transient
    QSet<QString> uploadedFilePaths;
    std::optional<QString> uploadingTrackId; // set only by uploads
    std::optional<double> uploadProgress;    // 0..1, set only by uploads
    std::optional<QString> errorMessage;     // transient
    bool isInitialized = false;
    int minDurationSeconds = 30;             // 0: no filter
    int ignoredCount = 0;
    std::optional<QString> scanSummary;      // kept until cleared or replaced
    QHash<QString, QJsonObject> scrapedMetadataByPath;
    // Lyric text by track id and by file path.
    QHash<QString, QString> localLyrics;

    // Fields given replace; scanProgress and errorMessage clear unless given;
    // scanSummary stays unless given or clearScanSummary; the upload fields
    // change only when the patch names them.
    LocalMusicState copyWith(const LocalMusicStatePatch &patch) const;
};

struct LocalMusicStatePatch {
    std::optional<QStringList> directories;
    std::optional<QList<Track>> tracks;
    std::optional<bool> isScanning;
    std::optional<QString> scanProgress;
    std::optional<QSet<QString>> uploadedFilePaths;
    std::optional<std::optional<QString>> uploadingTrackId;
    std::optional<std::optional<double>> uploadProgress;
    std::optional<QString> errorMessage;
    std::optional<bool> isInitialized;
    std::optional<int> minDurationSeconds;
    std::optional<int> ignoredCount;
    std::optional<QString> scanSummary;
    bool clearScanSummary = false;
    std::optional<QHash<QString, QJsonObject>> scrapedMetadataByPath;
    std::optional<QHash<QString, QString>> localLyrics;
};

// What the controller needs of the rest of the app; tests give their own.
struct LocalMusicEnvironment {
    // The folders and the minimum length (preferences).
    std::shared_ptr<PreferenceStore> prefs;
    // The track index, scraped metadata and uploaded paths, and the chosen
    // lyrics: state stores of their own (state_store_provider.h); `prefs`
    // when not given.
    std::shared_ptr<PreferenceStore> library;
    std::shared_ptr<PreferenceStore> lyrics;
    // Sign-in state, the shared HTTP client and the server track list.
    QPointer<ProviderContainer> container;
    // The folder dialog; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickDirectory;
    // The standard audio folders a whole-device scan adds.
    std::function<QStringList()> standardDirectories;
};

class LocalMusicController : public QObject, public std::enable_shared_from_this<LocalMusicController> {
    Q_OBJECT
public:
    static inline const QString directoriesKey = QStringLiteral("local_music_directories_v1");
    static inline const QString uploadedPathsKey = QStringLiteral("local_music_uploaded_paths_v1");
    static inline const QString scrapedMetadataKey = QStringLiteral("local_music_scraped_metadata_v1");
    static inline const QString lyricsKey = QStringLiteral("local_music_lyrics_v1");
    static inline const QString cachedTracksKey = QStringLiteral("local_music_cached_tracks_v1");
    static inline const QString minDurationKey = QStringLiteral("local_music_min_duration_seconds_v1");
    static constexpr double autoScrapeConfidence = 0.6;

    // Without an environment the controller holds its initial state and does
    // nothing (a stand-in for code that only reads the state).
    explicit LocalMusicController(LocalMusicState state = {}, QObject *parent = nullptr);
    explicit LocalMusicController(LocalMusicEnvironment environment, QObject *parent = nullptr);
    ~LocalMusicController() override;

    const LocalMusicState &state() const { return _state; }

    // Loads the stored state in one change; with folders but no stored
    // tracks it starts a folder scan.
    void init();

    QCoro::Task<void> scan();
    QCoro::Task<void> scanAll(std::optional<int> minDurationSeconds = std::nullopt);
    // Throw when the folder list cannot be stored (then no rescan runs).
    QCoro::Task<void> addDirectory(QString path);
    QCoro::Task<void> removeDirectory(QString path);
    QCoro::Task<std::optional<QString>> pickDirectory();
    void setMinDurationSeconds(int seconds);
    void clearScanSummary();

    QCoro::Task<bool> uploadTrack(Track track);
    QCoro::Task<int> uploadTracks(QList<Track> tracks);

    QCoro::Task<int> batchAutoScrapeTracks(QList<Track> tracks, std::shared_ptr<ScrapeApi> api);
    ScrapeApplyResult applyScrapedMetadata(const ScrapeCandidate &candidate, const QList<ScrapeField> &fields,
                                           const Track &track);

    // The scanned track with this id, if any.
    std::optional<Track> scannedTrack(const QString &trackId) const;

    static QJsonObject trackToJson(const Track &track);
    static Track trackFromJson(const QJsonObject &json);  // throws json::JsonTypeError
    static Track mergeScrapedMetadata(const Track &track, const std::optional<QJsonObject> &metadata);
    static QString readableDirectoryName(const QString &path);

Q_SIGNALS:
    void stateChanged();

private:
    void _publish(const LocalMusicStatePatch &patch);
    void _saveTracks();
    // Ends a scan: the found tracks with their scraped metadata become the list.
    // What the end of a scan says: the failure's prefix, and the summary
    // without a minimum duration ("%1" found) and with one ("%2" ignored
    // under "%3" seconds).
    struct ScanTexts {
        QString failed;
        QString unlimited;
        QString limited;
    };
    // The failure, else the tracks found with their summary.
    // A scan's progress texts, posted to the controller from the scan's
    // thread (throttled).
    bool _restartIfFoldersChanged(const QStringList &scanned);
    static std::function<void(QString, bool)> _scanProgress(const std::shared_ptr<LocalMusicController> &self);
    void _finishScan(const std::optional<QString> &error, const LocalScanResult &result, int minimum,
                     const ScanTexts &texts);
    void _publishScanResult(const QList<Track> &found, int ignoredCount, const QString &summary);
    void _saveDirectories();  // throws
    // Throws PreferenceWriteError once the store could not write it.
    static QCoro::Task<void> _saveUploadedPaths(std::shared_ptr<LocalMusicController> self);
    void _saveScrapedMetadata();
    void _saveLocalLyrics();
    static QCoro::Task<bool> _upload(std::shared_ptr<LocalMusicController> self, Track track);

    LocalMusicState _state;
    LocalMusicEnvironment _env;
    bool _wired = false;
    std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
    SerialQueue _uploads{QStringLiteral("local_music_uploads")};
    QHash<QString, int> _uploadsPending;  // requests uploading or waiting, by path
    QSet<QString> _lastUploadFailed;      // paths whose latest upload failed
};

extern const Provider<LocalMusicController> localMusicControllerProvider;

}  // namespace moravine

/*
 * Keeps the list of local audio tracks, built by scanning folders on a worker thread, and shares
 * it as one immutable-style state. Callers change that state through patches: _publish applies a
 * patch and then signals. init loads the stored keys once; scan and scanAll copy what they need,
 * run the scanner in the background, come back on the event loop and either run again, if the
 * folders changed meanwhile, or publish and save the result. Scraped metadata is laid over tracks
 * by path, both on load and after a scan. The controller must be owned by a shared_ptr, since its
 * coroutines hold one across suspensions.
 */
#include "features/local_music/application/local_music_controller.h"

#include "core/desktop/portal_file_chooser.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/local_music/domain/local_audio_scanner.h"
#include "library/application/tracks_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <cmath>
#include <stdexcept>

namespace moravine {

namespace {

const QString kLocalMusicControllerModule = QStringLiteral("local_music");

// Anything that is not an array goes through toObject, so a plain text or number would be written
// as an empty object; callers pass arrays and objects.
QString localMusicControllerCompactJson(const QJsonValue &value) {
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Store for tracks, uploaded paths and scraped metadata. Without a store of its own the
// environment falls back to the preferences, so reads and writes must both go through here to meet
// in the same place.
const std::shared_ptr<PreferenceStore> &libraryStore(const LocalMusicEnvironment &env) {
    return env.library ? env.library : env.prefs;
}

// Same fallback as libraryStore, but for the lyrics, which can live in a third store.
const std::shared_ptr<PreferenceStore> &lyricsStore(const LocalMusicEnvironment &env) {
    return env.lyrics ? env.lyrics : env.prefs;
}

// An absent key gives Undefined, which toArray and toObject turn into an empty container, so
// callers need no case for it. Text that is not JSON throws, and init catches that per key.
QJsonValue parseStoredJson(const std::shared_ptr<PreferenceStore> &prefs, const QString &key) {
    const std::optional<QString> text = prefs->getString(key);  // another type throws
    if (!text) return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error("stored local music value is not JSON");
    if (document.isArray()) return document.array();
    return document.object();
}

// Commas, slashes, semicolons and white space all separate, and runs of them count as one: "Rock,
// Pop/Jazz" gives Rock, Pop, Jazz. A space inside a name splits it too, so "Hip Hop" gives two
// entries.
QStringList splitGenres(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[,/;\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// Absent and null both mean "no value", which matches the nulls trackToJson writes. Any other type
// that is not text throws, and the throw ends the read of the list the track belongs to.
std::optional<QString> localMusicControllerOptionalText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isString()) throw std::runtime_error(std::string("stored local track field is not text: ") + key);
    return value.toString();
}

// Unlike the text fields, a value of the wrong type is treated as absent and does not throw.
// Fractions are cut toward zero, so 215.9 becomes 215.
std::optional<qint64> optionalInteger(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return qint64(std::trunc(value.toDouble()));
}

// Runs `apply` on the UI thread with the controller, if it still exists.
void postToController(const std::weak_ptr<LocalMusicController> &weak,
                      std::function<void(LocalMusicController &)> apply) {
    // The application object is the context, so the queued call runs on its thread whichever
    // thread posted it. The weak pointer is locked only when the call runs: a waiting call does
    // not keep the controller alive, and one that arrives after its end does nothing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, apply = std::move(apply)]() {
            if (auto controller = weak.lock()) apply(*controller);
        },
        Qt::QueuedConnection);
}

// When error is set, result is still the empty default and must not be published as a scan that
// found nothing.
struct ScanOutcome {
    LocalScanResult result;
    std::optional<QString> error;
};

// Runs a scan off the UI thread; what it throws becomes the outcome's error.
QFuture<ScanOutcome> runScanInBackground(std::function<LocalScanResult()> scan) {
    // The scan function is moved into the task, so everything it captured lives as long as the
    // worker needs it.
    return QtConcurrent::run([scan = std::move(scan)]() {
        ScanOutcome outcome;
        // The catch is inside the worker, so the awaiting coroutine gets a plain value and has a
        // single path to follow, with the failure carried as text.
        try {
            outcome.result = scan();
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome.error = QStringLiteral("unknown error");
        }
        return outcome;
    });
}

// The worker's outcome, taken on a later turn of the event loop even when the
// worker is already done: a scan always reports "scanning" to whoever started
// it, and folder changes made meanwhile are seen before the result lands.
QCoro::Task<ScanOutcome> finishedLater(QFuture<ScanOutcome> work) {
    // The watcher lives in the coroutine frame and so survives the wait. Its finished signal is
    // delivered through this thread's event loop, so awaiting it right after setFuture does not
    // miss it.
    QFutureWatcher<ScanOutcome> watcher;
    watcher.setFuture(work);
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    co_await std::move(finished);

    // The future has finished by now, so result returns without blocking the UI thread.
    co_return work.result();
}

}  // namespace

// ---- state ------------------------------------------------------------------------

LocalMusicState LocalMusicState::copyWith(const LocalMusicStatePatch &patch) const {
    // Starts from a full copy, so a field the patch leaves unset keeps its value; scanProgress and
    // errorMessage are the two exceptions.
    LocalMusicState next = *this;
    if (patch.directories) next.directories = *patch.directories;
    if (patch.tracks) next.tracks = *patch.tracks;
    if (patch.isScanning) next.isScanning = *patch.isScanning;
    // Assigned without a test: a patch that carries no progress text clears the old one. A caller
    // that wants the text to stay must put it in its patch.
    next.scanProgress = patch.scanProgress;
    if (patch.uploadedFilePaths) next.uploadedFilePaths = *patch.uploadedFilePaths;
    if (patch.uploadingTrackId) next.uploadingTrackId = *patch.uploadingTrackId;
    if (patch.uploadProgress) next.uploadProgress = *patch.uploadProgress;
    // Cleared in the same way, so an error lasts only until the next patch of any kind.
    next.errorMessage = patch.errorMessage;
    if (patch.isInitialized) next.isInitialized = *patch.isInitialized;
    if (patch.minDurationSeconds) next.minDurationSeconds = *patch.minDurationSeconds;
    if (patch.ignoredCount) next.ignoredCount = *patch.ignoredCount;
    // A new summary wins over the clear flag; with neither, the old summary stays. The flag is
    // needed because an unset summary already means "keep".
    if (patch.scanSummary)
        next.scanSummary = patch.scanSummary;
    else if (patch.clearScanSummary)
        next.scanSummary.reset();
    if (patch.scrapedMetadataByPath) next.scrapedMetadataByPath = *patch.scrapedMetadataByPath;
    if (patch.localLyrics) next.localLyrics = *patch.localLyrics;
    return next;
}

// ---- controller -------------------------------------------------------------------

LocalMusicController::LocalMusicController(LocalMusicState state, QObject *parent)
    : QObject(parent), _state(std::move(state)) {}

// Preferences decide whether the controller is wired. Without them init, the scans, the folder
// changes and the saves return early, while setMinDurationSeconds still changes the state in
// memory.
LocalMusicController::LocalMusicController(LocalMusicEnvironment environment, QObject *parent)
    : QObject(parent), _env(std::move(environment)), _wired(_env.prefs != nullptr) {
    // Set here so that scanAll has standard folders to walk even when the environment names no
    // source for them.
    if (!_env.standardDirectories) _env.standardDirectories = &LocalAudioScanner::getStandardAudioDirectories;
    // A running scan ends early when the app quits, so that the worker does
    // not hold up the exit while it walks a large folder.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [stop = _stop]() { stop->store(true); });
}

// The worker holds its own reference to the flag, so it can go on reading it after the controller
// has gone.
LocalMusicController::~LocalMusicController() { _stop->store(true); }

// The state is replaced before the signal, so a slot that reads it during the signal sees the new
// one. Slots called directly run inside this call, and code after a _publish must expect that they
// may have changed things.
void LocalMusicController::_publish(const LocalMusicStatePatch &patch) {
    _state = _state.copyWith(patch);
    Q_EMIT stateChanged();
}

// Searches in list order and returns a copy, so changing the result does not touch the state.
// Should two tracks share an id, the first one wins.
std::optional<Track> LocalMusicController::scannedTrack(const QString &trackId) const {
    for (const Track &track : _state.tracks)
        if (track.id == trackId) return track;
    return std::nullopt;
}

// The counterpart of trackFromJson: a key renamed in one must be renamed in the other, or the
// field is lost at the next start. Missing values are written as null. The added time is written
// as local time and read back as local time.
QJsonObject LocalMusicController::trackToJson(const Track &track) {
    auto text = [](const std::optional<QString> &value) { return value ? QJsonValue(*value) : QJsonValue(); };
    return QJsonObject{
        {QStringLiteral("id"), track.id},
        {QStringLiteral("title"), track.title},
        {QStringLiteral("artist"), text(track.artist)},
        {QStringLiteral("album"), text(track.album)},
        {QStringLiteral("genres"), QJsonArray::fromStringList(track.genres)},
        {QStringLiteral("artworkUrl"), text(track.artworkUrl)},
        {QStringLiteral("fileName"), text(track.fileName)},
        {QStringLiteral("extension"), text(track.extension)},
        {QStringLiteral("format"), text(track.format)},
        {QStringLiteral("path"), text(track.path)},
        {QStringLiteral("sizeBytes"), track.sizeBytes ? QJsonValue(*track.sizeBytes) : QJsonValue()},
        {QStringLiteral("durationSeconds"), track.durationSeconds ? QJsonValue(*track.durationSeconds) : QJsonValue()},
        {QStringLiteral("addedAt"),
         track.addedAt ? QJsonValue(track.addedAt->toLocalTime().toString(Qt::ISODateWithMs)) : QJsonValue()},
    };
}

// A missing id becomes an empty text and a missing title the untitled one, so neither makes the
// track unreadable. A text field that holds another type does, through the throw in the helper.
Track LocalMusicController::trackFromJson(const QJsonObject &json) {
    Track track(localMusicControllerOptionalText(json, "id").value_or(QString()),
                localMusicControllerOptionalText(json, "title").value_or(QString(Track::untitledTitle)));
    track.artist = localMusicControllerOptionalText(json, "artist");
    track.album = localMusicControllerOptionalText(json, "album");
    // An entry that is not text is converted instead of dropped: a stored number 80 becomes "80".
    for (const QJsonValue &genre : json.value(QLatin1String("genres")).toArray())
        track.genres << (genre.isString() ? genre.toString() : genre.toVariant().toString());
    track.artworkUrl = localMusicControllerOptionalText(json, "artworkUrl");
    track.fileName = localMusicControllerOptionalText(json, "fileName");
    track.extension = localMusicControllerOptionalText(json, "extension");
    track.format = localMusicControllerOptionalText(json, "format");
    track.path = localMusicControllerOptionalText(json, "path");
    track.sizeBytes = optionalInteger(json, "sizeBytes");
    if (auto seconds = optionalInteger(json, "durationSeconds")) track.durationSeconds = int(*seconds);
    // A time that neither format can read leaves addedAt unset; it does not cost the track.
    if (auto added = localMusicControllerOptionalText(json, "addedAt")) {
        QDateTime time = QDateTime::fromString(*added, Qt::ISODateWithMs);
        if (!time.isValid()) time = QDateTime::fromString(*added, Qt::ISODate);
        if (time.isValid()) track.addedAt = time;
    }
    return track;
}

// Overlays stored metadata on a copy, leaving the input as it was. The metadata has one "genre"
// text, which is split into the track's list: "Rock/Pop" replaces all genres with Rock and Pop,
// and an empty text keeps the old ones.
Track LocalMusicController::mergeScrapedMetadata(const Track &track, const std::optional<QJsonObject> &metadata) {
    if (!metadata) return track;
    Track merged = track;
    const QJsonValue genre = metadata->value(QLatin1String("genre"));
    if (genre.isString() && !genre.toString().isEmpty()) merged.genres = splitGenres(genre.toString());
    // These fields are replaced whenever the value is text, even an empty one, unlike the genre.
    // Null, a missing key or another type keeps the track's own value.
    auto replace = [&](const char *key, auto apply) {
        const QJsonValue value = metadata->value(QLatin1String(key));
        if (value.isString()) apply(value.toString());
    };
    replace("title", [&](const QString &v) { merged.title = v; });
    replace("artist", [&](const QString &v) { merged.artist = v; });
    replace("album", [&](const QString &v) { merged.album = v; });
    replace("artwork_url", [&](const QString &v) { merged.artworkUrl = v; });
    return merged;
}

// Splits on both slash kinds and ignores a trailing one: "/music/Jazz/" gives "Jazz". A path with
// no parts, such as "/", is returned whole so that the name is not empty.
QString LocalMusicController::readableDirectoryName(const QString &path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? path : parts.last();
}

// Gathers all values into locals and publishes them in one patch, so listeners do not see a
// half-loaded state.
void LocalMusicController::init() {
    if (!_wired) return;
    LocalMusicStatePatch patch;
    // Set whatever the reads below bring: a key that cannot be read is logged and still counts as
    // initialized.
    patch.isInitialized = true;
    // Each key is read on its own: one damaged value costs only itself, and
    // the keys that read well are kept (and later saved) as they were.
    const auto readKey = [this](const QString &key, const std::function<void()> &read) {
        // A throw ends only this key's reader. What the reader had already put into its local
        // before the throw stays there.
        try {
            read();
        } catch (const std::exception &e) {
            DiagLog::warn(kLocalMusicControllerModule, QStringLiteral("load_failed"), {{QStringLiteral("key"), key}}, DiagError(e));
        }
    };
    QStringList directories;
    readKey(directoriesKey, [&] {
        for (const QJsonValue &item : parseStoredJson(_env.prefs, directoriesKey).toArray())
            if (item.isString()) directories << item.toString();
    });
    QSet<QString> uploaded;
    readKey(uploadedPathsKey, [&] {
        for (const QJsonValue &item : parseStoredJson(libraryStore(_env), uploadedPathsKey).toArray())
            if (item.isString()) uploaded.insert(item.toString());
    });
    // Has to be read before the cached tracks, because their reader below looks up this map by
    // path.
    QHash<QString, QJsonObject> scraped;
    readKey(scrapedMetadataKey, [&] {
        const QJsonObject scrapedJson = parseStoredJson(libraryStore(_env), scrapedMetadataKey).toObject();
        for (auto it = scrapedJson.constBegin(); it != scrapedJson.constEnd(); ++it)
            if (it.value().isObject()) scraped.insert(it.key(), it.value().toObject());
    });
    QHash<QString, QString> lyrics;
    readKey(lyricsKey, [&] {
        const QJsonObject lyricsJson = parseStoredJson(lyricsStore(_env), lyricsKey).toObject();
        for (auto it = lyricsJson.constBegin(); it != lyricsJson.constEnd(); ++it)
            if (it.value().isString()) lyrics.insert(it.key(), it.value().toString());
    });
    QList<Track> tracks;
    // Scraped metadata is applied again on load, so the separate map decides over what the cached
    // track says. Entries that are not objects are skipped, and a track without a path looks up
    // the empty key.
    readKey(cachedTracksKey, [&] {
        for (const QJsonValue &item : parseStoredJson(libraryStore(_env), cachedTracksKey).toArray()) {
            if (!item.isObject()) continue;
            const Track track = trackFromJson(item.toObject());
            const QString key = track.path.value_or(QString());
            tracks << mergeScrapedMetadata(track, scraped.contains(key) ? std::optional(scraped.value(key)) : std::nullopt);
        }
    });
    std::optional<qint64> minimum;
    readKey(minDurationKey, [&] { minimum = _env.prefs->getInt(minDurationKey); });
    patch.directories = directories;
    patch.uploadedFilePaths = uploaded;
    patch.scrapedMetadataByPath = scraped;
    patch.localLyrics = lyrics;
    patch.tracks = tracks;
    // Clamped as a 64-bit value before the cast, so a huge stored number cannot overflow int. A
    // stored -5 becomes 0, and a missing or unreadable value becomes 30 seconds.
    patch.minDurationSeconds = minimum ? int(std::clamp<qint64>(*minimum, 0, 1 << 30)) : 30;
    _publish(patch);
    // Scans on its own only when folders are known but no tracks were loaded; otherwise the cached
    // list is shown without a walk. The returned task is not awaited, as the coroutine keeps its
    // own reference to the controller. For that reason init cannot be called from a constructor.
    if (!_state.directories.isEmpty() && _state.tracks.isEmpty()) scan();
}

// ---- scans ------------------------------------------------------------------------

QCoro::Task<void> LocalMusicController::scan() {
    // Holds the controller for the whole coroutine: the caller may let go of it while the scan is
    // suspended.
    auto self = shared_from_this();
    // One scan at a time. A call during a scan returns at once, and folder changes are not lost by
    // that, because the running scan compares the folders when it ends.
    if (!self->_wired || self->_state.isScanning) co_return;
    if (self->_state.directories.isEmpty()) {
        LocalMusicStatePatch patch;
        patch.errorMessage = AppLocalizations::of().text(QStringLiteral("localMusic.noFolders"));
        patch.clearScanSummary = true;
        self->_publish(patch);
        co_return;
    }
    // Copies for the worker, which must not read the state that the UI thread changes. The folder
    // copy is also what the finished scan is compared with.
    const int minimum = self->_state.minDurationSeconds;
    const QStringList directories = self->_state.directories;
    {
        // Published before the worker starts: the flag closes the guard above to a second call,
        // and progress texts are dropped while it is not set.
        LocalMusicStatePatch patch;
        patch.isScanning = true;
        patch.scanProgress = AppLocalizations::of().text(QStringLiteral("localMusic.preparingFolderScan"));
        self->_publish(patch);
    }
    const auto progress = _scanProgress(self);
    const auto stop = self->_stop;
    // The progress texts are looked up here, on the GUI thread; the scan fills them in.
    const QString scanningText = AppLocalizations::of().text(QStringLiteral("localMusic.scanningFolder"));
    const QString foundText = AppLocalizations::of().text(QStringLiteral("localMusic.foundSoFar"));
    auto work = runScanInBackground([directories, minimum, progress, stop, scanningText, foundText]() {
        LocalAudioScanner scanner;
        LocalScanSeen seen;
        LocalScanResult result;
        for (const QString &folder : directories) {
            // The flag is tested between folders here and also handed to the scanner for use
            // within one. Stopping yields the tracks gathered so far, not an error.
            if (stop->load()) break;
            // Passed as an "always" text, so a change of folder shows even inside the 100 ms
            // window; the counts below are subject to it.
            progress(QString(scanningText).replace(QStringLiteral("{name}"), readableDirectoryName(folder)), true);
            const LocalScanResult part = scanner.scanDirectoryWithFilter(
                folder, minimum,
                [&](const QString &, int count) { progress(QString(foundText).replace(QStringLiteral("{count}"), QString::number(count)), false); },
                seen, stop.get());
            result.tracks += part.tracks;
            result.ignoredCount += part.ignoredCount;
        }
        // Sorted once over the joined list, since the parts arrive folder by folder and sorting
        // each part alone would not order the whole.
        LocalAudioScanner::sortByTitle(result.tracks);
        return result;
    });
    auto finishing = finishedLater(std::move(work));
    // The UI thread is free from here until the worker is done. Folders and settings may have
    // changed by the time the next line runs.
    const ScanOutcome outcome = co_await std::move(finishing);
    // The nested call reads the folders afresh and does its own finishing, so this one must return
    // without publishing its outcome.
    if (self->_restartIfFoldersChanged(directories)) {
        auto again = self->scan();
        co_await std::move(again);
        co_return;
    }
    self->_finishScan(outcome.error, outcome.result, minimum,
                      {QStringLiteral("localMusic.folderScanFailed"), QStringLiteral("localMusic.folderScanDone"),
                       QStringLiteral("localMusic.folderScanDoneFiltered")});
}

// Scans the standard folders together with the chosen ones, so an empty folder list is no error
// here as it is in scan. A given minimum also becomes the state's minimum, but this method does
// not store it in the preferences.
QCoro::Task<void> LocalMusicController::scanAll(std::optional<int> minDurationSeconds) {
    auto self = shared_from_this();
    if (!self->_wired || self->_state.isScanning) co_return;
    const int minimum = minDurationSeconds.value_or(self->_state.minDurationSeconds);
    const QStringList directories = self->_state.directories;
    // Asked for on the calling thread, before the work is handed over; the worker gets the
    // finished list.
    const QStringList standard = self->_env.standardDirectories ? self->_env.standardDirectories() : QStringList();
    {
        LocalMusicStatePatch patch;
        patch.isScanning = true;
        patch.minDurationSeconds = minimum;
        patch.scanProgress = AppLocalizations::of().text(QStringLiteral("localMusic.preparingDeviceScan"));
        self->_publish(patch);
    }
    const auto progress = _scanProgress(self);
    const auto stop = self->_stop;
    const QString scanningText = AppLocalizations::of().text(QStringLiteral("localMusic.scanningDeviceFolder"));
    auto work = runScanInBackground([directories, standard, minimum, progress, stop, scanningText]() {
        // A new folder always shows.
        QString lastText;
        return LocalAudioScanner().scanAllDeviceAudio(
            directories, minimum,
            [&](const QString &text, int) {
                // A text that differs from the last one passes at once, while a repeated one is
                // subject to the time limit. The lambda refers to lastText in the worker's frame,
                // which lasts until scanAllDeviceAudio returns.
                progress(text, text != lastText);
                lastText = text;
            },
            standard, stop.get(), scanningText);
    });
    auto finishing = finishedLater(std::move(work));
    const ScanOutcome outcome = co_await std::move(finishing);
    if (self->_restartIfFoldersChanged(directories)) {
        // Passes the minimum on, so the second run uses the one this scan was started with even if
        // the setting was changed meanwhile.
        auto again = self->scanAll(minimum);
        co_await std::move(again);
        co_return;
    }
    self->_finishScan(outcome.error, outcome.result, minimum,
                      {QStringLiteral("localMusic.deviceScanFailed"), QStringLiteral("localMusic.deviceScanDone"),
                       QStringLiteral("localMusic.deviceScanDoneFiltered")});
}

// Compares whole lists, so a different order counts as a change as well. Once the stop flag is set
// it answers false, because another run would only hold up the exit.
bool LocalMusicController::_restartIfFoldersChanged(const QStringList &scanned) {
    // A folder added or removed while the scan ran: its result is stale (it
    // lacks the new folder or holds the removed one), so it is dropped and
    // the scan runs again over the folders as they are now.
    if (_state.directories == scanned || _stop->load()) return false;
    // The flag has to go down first, or the scan started next would return at its own guard and
    // leave the state scanning for good.
    LocalMusicStatePatch patch;
    patch.isScanning = false;
    _publish(patch);
    return true;
}

std::function<void(QString, bool)> LocalMusicController::_scanProgress(const std::shared_ptr<LocalMusicController> &self) {
    // Progress reaches the UI at most every 100 ms (a text per file would
    // rebuild every view of the state thousands of times); `always` texts
    // (a new folder) show at once.
    const std::weak_ptr<LocalMusicController> weak = self;
    // Shared so that copies of the returned function keep one clock. It is invalid until first
    // started, so the first text passes without waiting.
    auto lastPost = std::make_shared<QElapsedTimer>();
    return [weak, lastPost](QString text, bool always) {
        if (!always && lastPost->isValid() && lastPost->elapsed() < 100) return;
        // An "always" text restarts the window too: after a new folder at 0 ms, a count at 40 ms
        // is dropped and one at 110 ms is posted.
        lastPost->start();
        postToController(weak, [text](LocalMusicController &c) {
            // A text still queued when the scan has ended is dropped here. Published late, it
            // would show progress for a scan that is over and, having no error in its patch, wipe
            // the error message.
            if (!c._state.isScanning) return;
            LocalMusicStatePatch patch;
            patch.scanProgress = text;
            c._publish(patch);
        });
    };
}

void LocalMusicController::_finishScan(const std::optional<QString> &error, const LocalScanResult &result, int minimum,
                                       const ScanTexts &texts) {
    // A failed scan leaves the track list and the stored cache alone; only the flag and the error
    // text change.
    if (error) {
        LocalMusicStatePatch patch;
        patch.isScanning = false;
        patch.errorMessage = AppLocalizations::of().text(texts.failed, {{QStringLiteral("error"), *error}});
        _publish(patch);
        return;
    }
    const int n = int(result.tracks.size());
    // With a minimum below 1 no file is too short, so the text gives the count alone. Otherwise it
    // also tells how many files were skipped and the limit in seconds, which is the one this scan
    // used and not the current setting.
    const QString summary =
        minimum < 1 ? AppLocalizations::of().text(texts.unlimited, {{QStringLiteral("count"), n}})
                    : AppLocalizations::of().text(texts.limited, {{QStringLiteral("count"), n},
                                                       {QStringLiteral("ignored"),
                                                        AppLocalizations::of().text(
                                                            QStringLiteral("localMusic.shortFilesSkipped"),
                                                            {{QStringLiteral("count"), result.ignoredCount}})},
                                                       {QStringLiteral("seconds"), minimum}});
    _publishScanResult(result.tracks, result.ignoredCount, summary);
}

// Uses the scraped metadata as it is now, not as it was when the scan began, so entries added
// during the scan are applied.
void LocalMusicController::_publishScanResult(const QList<Track> &found, int ignoredCount, const QString &summary) {
    QList<Track> tracks;
    for (const Track &track : found) {
        const QString key = track.path.value_or(QString());
        const auto &scraped = _state.scrapedMetadataByPath;
        tracks << mergeScrapedMetadata(track, scraped.contains(key) ? std::optional(scraped.value(key)) : std::nullopt);
    }
    // Tracks, summary and the cleared flag travel in one patch, so no listener sees the scan ended
    // with the old list still in place.
    LocalMusicStatePatch patch;
    patch.tracks = tracks;
    patch.ignoredCount = ignoredCount;
    patch.scanSummary = summary;
    patch.isScanning = false;
    _publish(patch);
    // Comes after the publish because it writes the tracks held in the state, which now include
    // the scraped metadata.
    _saveTracks();
}

// ---- folders and settings ----------------------------------------------------------

QCoro::Task<void> LocalMusicController::addDirectory(QString path) {
    auto self = shared_from_this();
    // Duplicates are compared as exact text after trimming: " /music" matches a stored "/music",
    // but "/music/" counts as another folder.
    const QString trimmed = path.trimmed();
    if (!self->_wired || trimmed.isEmpty() || self->_state.directories.contains(trimmed)) co_return;
    LocalMusicStatePatch patch;
    patch.directories = self->_state.directories + QStringList{trimmed};
    // Published before the rescan is requested. If a scan is already running, the rescan below
    // returns at once and the running one sees the longer list when it ends.
    self->_publish(patch);
    self->_saveDirectories();
    auto rescan = self->scan();
    co_await std::move(rescan);
}

QCoro::Task<void> LocalMusicController::removeDirectory(QString path) {
    auto self = shared_from_this();
    if (!self->_wired) co_return;
    QStringList directories = self->_state.directories;
    // Matches the stored text exactly and does no trimming, so the path has to be given as the
    // state lists it. An unknown path changes nothing but still leads to a rescan.
    directories.removeAll(path);
    LocalMusicStatePatch patch;
    patch.directories = directories;
    self->_publish(patch);
    self->_saveDirectories();
    auto rescan = self->scan();
    co_await std::move(rescan);
}

// Only asks: the folder is returned and not added, so the caller passes it to addDirectory. No
// chooser, a cancelled one, a blank answer and a failure all come back as no value, the failure
// with a log entry.
QCoro::Task<std::optional<QString>> LocalMusicController::pickDirectory() {
    auto self = shared_from_this();
    if (!self->_env.pickDirectory) co_return std::nullopt;
    try {
        auto ask = self->_env.pickDirectory();
        const std::optional<QString> chosen = co_await std::move(ask);
        if (!chosen || chosen->trimmed().isEmpty()) co_return std::nullopt;
        co_return chosen->trimmed();
    } catch (const std::exception &e) {
        DiagLog::warn(kLocalMusicControllerModule, QStringLiteral("pick_directory_failed"), {}, DiagError(e));
        co_return std::nullopt;
    }
}

// The new limit applies from the next scan; the present list is not filtered again and a running
// scan keeps its own copy. Negative input becomes 0. A failed save is logged, and the value still
// holds for this session.
void LocalMusicController::setMinDurationSeconds(int seconds) {
    LocalMusicStatePatch patch;
    patch.minDurationSeconds = std::max(0, seconds);
    _publish(patch);
    if (!_wired) return;
    try {
        _env.prefs->set(minDurationKey, qint64(_state.minDurationSeconds));
    } catch (const std::exception &e) {
        DiagLog::warn(kLocalMusicControllerModule, QStringLiteral("save_failed"), {{QStringLiteral("key"), minDurationKey}}, DiagError(e));
    }
}

// The otherwise empty patch also takes away a shown error or progress text, as copyWith clears
// those when they are not given.
void LocalMusicController::clearScanSummary() {
    LocalMusicStatePatch patch;
    patch.clearScanSummary = true;
    _publish(patch);
}

// ---- storage ----------------------------------------------------------------------

void LocalMusicController::_saveTracks() {
    if (!_wired) return;
    try {
        QJsonArray list;
        for (const Track &track : _state.tracks) list.append(trackToJson(track));
        libraryStore(_env)->set(cachedTracksKey, localMusicControllerCompactJson(list));
    } catch (const std::exception &e) {
        DiagLog::warn(kLocalMusicControllerModule, QStringLiteral("save_failed"), {{QStringLiteral("key"), cachedTracksKey}}, DiagError(e));
    }
}

// Unlike the other saves this one does not catch, so a storage failure leaves through addDirectory
// or removeDirectory before their rescan, with the new folders already published.
void LocalMusicController::_saveDirectories() {
    if (!_wired) return;
    _env.prefs->set(directoriesKey, localMusicControllerCompactJson(QJsonArray::fromStringList(_state.directories)));
}

// The whole map is rewritten under one key, in the store init reads it from.
void LocalMusicController::_saveScrapedMetadata() {
    if (!_wired) return;
    try {
        QJsonObject map;
        for (auto it = _state.scrapedMetadataByPath.constBegin(); it != _state.scrapedMetadataByPath.constEnd(); ++it)
            map.insert(it.key(), it.value());
        libraryStore(_env)->set(scrapedMetadataKey, localMusicControllerCompactJson(map));
    } catch (const std::exception &e) {
        DiagLog::warn(kLocalMusicControllerModule, QStringLiteral("save_failed"), {{QStringLiteral("key"), scrapedMetadataKey}}, DiagError(e));
    }
}

// Goes to the lyrics store and not to the library store, matching the read in init.
void LocalMusicController::_saveLocalLyrics() {
    if (!_wired) return;
    try {
        QJsonObject map;
        for (auto it = _state.localLyrics.constBegin(); it != _state.localLyrics.constEnd(); ++it)
            map.insert(it.key(), it.value());
        lyricsStore(_env)->set(lyricsKey, localMusicControllerCompactJson(map));
    } catch (const std::exception &e) {
        DiagLog::warn(kLocalMusicControllerModule, QStringLiteral("save_failed"), {{QStringLiteral("key"), lyricsKey}}, DiagError(e));
    }
}

// ---- provider ---------------------------------------------------------------------

namespace {

// Any reply code other than 0 counts as no choice, as do an empty list and an address that is not
// a local file.
QCoro::Task<std::optional<QString>> askForFolder() {
    QVariantMap options{
        {QStringLiteral("accept_label"), AppLocalizations::of().text(QStringLiteral("localMusic.choose"))},
        {QStringLiteral("directory"), true},
        {QStringLiteral("multiple"), false},
    };
    auto ask = askPortalFileChooser(QStringLiteral("OpenFile"), AppLocalizations::of().text(QStringLiteral("localMusic.choose")), std::move(options),
                                    QStringLiteral("folder chooser"));
    const PortalChooserReply reply = co_await std::move(ask);
    if (reply.code != 0) co_return std::nullopt;
    const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) co_return std::nullopt;
    const QUrl chosen(uris.first());
    if (!chosen.isLocalFile()) co_return std::nullopt;
    // Decodes the address into a file path, so "My%20Music" becomes "My Music"; the scanner works
    // on paths.
    co_return chosen.toLocalFile();
}

}  // namespace

// The one place that wires the stores, the portal chooser and the standard folders to a
// controller, kept alive for the container's life.
const Provider<LocalMusicController> localMusicControllerProvider(
    QStringLiteral("localMusicControllerProvider"),
    [](ProviderRef &ref) {
        LocalMusicEnvironment environment;
        environment.prefs = ref.read(preferenceStoreProvider);
        environment.library = ref.read(localLibraryStateStoreProvider);
        environment.lyrics = ref.read(lyricOverridesStateStoreProvider);
        environment.container = &ref.container();
        environment.pickDirectory = askForFolder;
        environment.standardDirectories = &LocalAudioScanner::getStandardAudioDirectories;
        // Has to be a shared_ptr before init runs, because init may start a scan, which calls
        // shared_from_this.
        auto controller = std::make_shared<LocalMusicController>(std::move(environment));
        // Runs before the changes are bound, so the publishes made while loading are not reported;
        // the first reader already gets the loaded state.
        controller->init();
        ref.bindChanges(controller.get(), &LocalMusicController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine

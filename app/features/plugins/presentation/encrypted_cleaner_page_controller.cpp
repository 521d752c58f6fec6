/*
 * Drives a scan for encrypted tracks and their removal after a confirmation. A scan fills _result
 * and ticks the tracks that count as safely deletable; the rows, badges and summary are worked out
 * from _result on each read. Removal takes two calls: askPrune() freezes the ticked ids and the
 * delete-files choice for the dialog, then prune() sends that frozen copy. The server's answer
 * decides which tracks leave the list. Both coroutines hold a QPointer, test it after the wait,
 * and finish with changed().
 */
#include "features/plugins/presentation/encrypted_cleaner_page_controller.h"

#include "features/management/application/library_admin_providers.h"
#include "features/plugins/data/library_cleanup_api.h"
#include "features/plugins/presentation/plugin_page_texts.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/data/libraries_api.h"
#include "library/domain/library_summary.h"
#include "l10n/app_localizations.h"

#include <QColor>
#include <QSet>
#include <QVariantMap>

namespace moravine {

namespace {

// U+3000 is the wide ideographic space, placed on both sides of the dot; scanBreakdown() and
// statusLine() join their parts with it.
const QString kSeparator = QStringLiteral("\u3000·\u3000");

// Matches on the start of the trimmed, lower-cased name, so a longer format name with the same
// beginning still finds its service. An empty result means no known service, and formatBadge()
// then shows the server's own text. formatTone() tests the same prefixes, so a service added here
// needs a colour there too.
QString serviceName(const QString &detectedFormat) {
    const QString format = detectedFormat.trimmed().toLower();
    if (format.startsWith(QLatin1String("netease"))) return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.netease"));
    if (format.startsWith(QLatin1String("qq"))) return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.qq"));
    if (format.startsWith(QLatin1String("kugou"))) return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.kugou"));
    if (format.startsWith(QLatin1String("kuwo"))) return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.kuwo"));
    return {};
}

// The top byte of the value is the alpha: 0x29EF4444 becomes "#29ef4444", the #AARRGGBB form that
// QML reads as a colour.
QString argb(quint32 value) { return QColor::fromRgba(value).name(QColor::HexArgb); }

}  // namespace

// The listener ignores the value it is given and goes through _followLibraries(), which reads the
// provider itself. The direct call at the end makes the first connection.
EncryptedCleanerPageController::EncryptedCleanerPageController(QObject *parent) : QObject(parent) {
    _librariesSubscription = ProviderContainer::instance().listen<TracksAsyncValue<QList<LibrarySummary>>>(
        librariesProvider, [this](const std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> &) { _followLibraries(); },
        false);
    _followLibraries();
}

// Ties librariesChanged to the notifier the provider holds now. The old connection is cut first;
// otherwise repeated calls would stack connections and one change would be signalled several
// times. The closing emit is needed because the list may already differ under the new notifier.
void EncryptedCleanerPageController::_followLibraries() {
    QObject::disconnect(_librariesConnection);
    auto libraries = ProviderContainer::instance().read(librariesProvider);
    if (libraries)
        _librariesConnection = connect(libraries.get(), &TracksAsyncNotifier::changed, this,
                                       &EncryptedCleanerPageController::librariesChanged);
    emit librariesChanged();
}

QVariantList EncryptedCleanerPageController::libraries() const {
    // The first row has an empty id and stands for all libraries; _scanTask() turns a blank id
    // into no library filter. Until the libraries have a value, this row is the whole list.
    QVariantList list{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("name"), AppLocalizations::of().text(QStringLiteral("plugins.encrypted.allLibraries"))}}};
    auto libraries = ProviderContainer::instance().read(librariesProvider);
    if (libraries && libraries->value())
        for (const LibrarySummary &library : musicLibraries(*libraries->value()))
            list.append(QVariantMap{{QStringLiteral("id"), library.id}, {QStringLiteral("name"), library.name}});
    return list;
}

void EncryptedCleanerPageController::setLibraryId(const QString &id) {
    if (id == _libraryId || busy()) return;
    _libraryId = id;
    emit changed();
}

// Refused only while a prune runs; a change during a scan is accepted. askPrune() copies the
// value, so a later change does not reach a confirmation that is already open.
void EncryptedCleanerPageController::setDeleteFiles(bool value) {
    if (value == _deleteFiles || _pruning) return;
    _deleteFiles = value;
    emit changed();
}

QVariantList EncryptedCleanerPageController::tracks() const {
    QVariantList list;
    if (!_result) return list;
    for (const EncryptedTrack &track : _result->tracks) {
        // The pair holds the text colour first and the background second, in the order
        // formatTone() returns them.
        const auto [text, background] = formatTone(track.detectedFormat);
        QStringList detail{track.artist.isEmpty() ? AppLocalizations::of().text(QStringLiteral("plugins.encrypted.unknownArtist")) : track.artist,
                           formatEncryptedSize(track.sizeBytes), track.reason};
        // The file name takes the place of an empty title, so the row still shows which file is
        // meant.
        list.append(QVariantMap{{QStringLiteral("id"), track.id},
                                {QStringLiteral("title"), track.title.isEmpty() ? track.fileName : track.title},
                                {QStringLiteral("badge"), formatBadge(track)},
                                {QStringLiteral("badgeColor"), argb(text)},
                                {QStringLiteral("badgeBackground"), argb(background)},
                                {QStringLiteral("detail"), detail.join(QStringLiteral(" · "))},
                                {QStringLiteral("status"), statusLine(track)},
                                {QStringLiteral("playable"), track.confirmedPlayable()},
                                {QStringLiteral("path"), track.path},
                                {QStringLiteral("selected"), _selected.contains(track.id)}});
    }
    return list;
}

QString EncryptedCleanerPageController::summaryTitle() const {
    return _result ? AppLocalizations::of().text(QStringLiteral("plugins.encrypted.found"), {{QStringLiteral("count"), _result->totalCount}}) : QString();
}

QString EncryptedCleanerPageController::summaryLine() const {
    if (!_result) return {};
    // The breakdown brings its own leading separator, or is empty, so it can be appended directly
    // to the size text.
    return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.totalSize"), {{QStringLiteral("size"), formatEncryptedSize(_result->totalSizeBytes)}}) + scanBreakdown(*_result);
}

// Reads the copies made by askPrune(), not the live ticks or switch, so the number and the wording
// match what prune() will send.
QString EncryptedCleanerPageController::confirmText() const {
    const int n = int(_pendingIds.size());
    if (_pendingDeleteFiles)
        return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.confirmDelete"), {{QStringLiteral("count"), n}});
    return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.confirmIndex"), {{QStringLiteral("count"), n}});
}

// The tests are independent and not exclusive: a track that is both reported and confirmed broken
// adds one to each count, so the figures need not add up to the number of tracks. Zero counts are
// left out. With two DRM tracks and one unconfirmed, the text is the separator, the first part,
// the separator and the second part.
QString EncryptedCleanerPageController::scanBreakdown(const EncryptedTrackScanResult &result) {
    if (result.tracks.isEmpty()) return {};
    int drm = 0, broken = 0, reported = 0, decodable = 0, unknown = 0;
    for (const EncryptedTrack &track : result.tracks) {
        if (track.isDrmCertain()) ++drm;
        if (track.confirmedBroken()) ++broken;
        if (track.reportedCount > 0) ++reported;
        if (track.confirmedPlayable()) ++decodable;
        if (track.unconfirmed()) ++unknown;
    }
    QStringList parts;
    if (drm > 0) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.countDrm"), {{QStringLiteral("count"), drm}});
    if (broken > 0) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.countBroken"), {{QStringLiteral("count"), broken}});
    if (reported > 0) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.countReported"), {{QStringLiteral("count"), reported}});
    if (decodable > 0) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.countDecodable"), {{QStringLiteral("count"), decodable}});
    if (unknown > 0) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.countUnknown"), {{QStringLiteral("count"), unknown}});
    if (parts.isEmpty()) return {};
    return kSeparator + parts.join(kSeparator);
}

// Several states can hold for one track, and they are joined in this fixed order. The pending text
// appears when none of them holds.
QString EncryptedCleanerPageController::statusLine(const EncryptedTrack &track) {
    QStringList parts;
    if (track.reportedCount > 0) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.reportedTimes"), {{QStringLiteral("count"), track.reportedCount}});
    if (track.confirmedBroken()) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.confirmedBroken"));
    if (track.confirmedPlayable()) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.confirmedPlayable"));
    if (track.unconfirmed()) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.unconfirmed"));
    if (track.isDrmCertain()) parts << AppLocalizations::of().text(QStringLiteral("plugins.encrypted.drmCertain"));
    return parts.isEmpty() ? AppLocalizations::of().text(QStringLiteral("plugins.encrypted.pending")) : parts.join(kSeparator);
}

QString EncryptedCleanerPageController::formatBadge(const EncryptedTrack &track) {
    const QString service = serviceName(track.detectedFormat);
    const QString display = track.formatDisplay.trimmed();
    QString variant;
    const qsizetype open = display.indexOf(QLatin1Char('('));
    if (open >= 0) {
        // The search starts behind the opening bracket and gives -1 when there is no closing one,
        // which the next test rejects. In "Name (V2)" open is 5 and close is 8, so mid(6, 2)
        // yields "V2".
        const qsizetype close = display.indexOf(QLatin1Char(')'), open + 1);
        if (close > open) variant = display.mid(open + 1, close - open - 1).trimmed();
    }
    // Service and variant are used only when both are known. A known service without a bracketed
    // variant falls back to the display text, and an empty display text to the unknown-format
    // label.
    if (!service.isEmpty() && !variant.isEmpty()) return service + QLatin1Char(' ') + variant;
    if (!display.isEmpty()) return display;
    return AppLocalizations::of().text(QStringLiteral("plugins.encrypted.unknownFormat"));
}

// Gives the text colour and the badge background as 0xAARRGGBB. The text is opaque (FF) and the
// background is a faint tint: alpha 0x29 is 41 of 255, about 16 percent. Unmatched formats get
// grey.
std::pair<quint32, quint32> EncryptedCleanerPageController::formatTone(const QString &detectedFormat) {
    const QString format = detectedFormat.trimmed().toLower();
    if (format.startsWith(QLatin1String("netease"))) return {0xFFF87171u, 0x29EF4444u};
    if (format.startsWith(QLatin1String("qq"))) return {0xFFC084FCu, 0x2EA855F7u};
    if (format.startsWith(QLatin1String("kugou"))) return {0xFF38BDF8u, 0x2938BDF8u};
    if (format.startsWith(QLatin1String("kuwo"))) return {0xFFFBBF24u, 0x29FBBF24u};
    return {0xFF9CA3AFu, 0x339CA3AFu};
}

// deleteFiles must be the value that was sent with the request, since it picks between the
// deleted-files count and the files-kept sentence. The pieces are appended with nothing in
// between, and the skipped, unconfirmed and failed parts appear only when their lists are not
// empty.
QString EncryptedCleanerPageController::pruneMessage(const EncryptedTrackPruneResult &result, bool deleteFiles) {
    QString message = AppLocalizations::of().text(QStringLiteral("plugins.encrypted.pruned"), {{QStringLiteral("count"), result.prunedCount}});
    message += deleteFiles ? AppLocalizations::of().text(QStringLiteral("plugins.encrypted.filesDeleted"), {{QStringLiteral("count"), result.deletedFilesCount}}) : AppLocalizations::of().text(QStringLiteral("plugins.encrypted.filesKept"));
    if (!result.skippedIds.isEmpty()) message += AppLocalizations::of().text(QStringLiteral("plugins.encrypted.skipped"), {{QStringLiteral("count"), int(result.skippedIds.size())}});
    if (!result.unconfirmedIds.isEmpty())
        message += AppLocalizations::of().text(QStringLiteral("plugins.encrypted.unconfirmedKept"), {{QStringLiteral("count"), int(result.unconfirmedIds.size())}});
    if (!result.failures.isEmpty()) message += AppLocalizations::of().text(QStringLiteral("plugins.encrypted.deleteFailed"), {{QStringLiteral("count"), int(result.failures.size())}});
    return message;
}

// Replaces the whole selection, including ticks set by hand, and leaves it empty when there is no
// result. It does not emit changed(); the callers do that once their own state is complete.
void EncryptedCleanerPageController::_selectSafelyDeletable() {
    _selected.clear();
    if (!_result) return;
    for (const EncryptedTrack &track : _result->tracks)
        if (track.safelyDeletable() && !_selected.contains(track.id)) _selected << track.id;
}

void EncryptedCleanerPageController::toggleTrack(const QString &id) {
    if (_pruning) return;
    // removeOne() returns false when the id was not ticked, and then it is added at the end, so
    // _selected keeps the order of ticking.
    if (!_selected.removeOne(id)) _selected << id;
    emit changed();
}

void EncryptedCleanerPageController::toggleSelectAll() {
    if (!_result || _pruning) return;
    if (_selected.size() == _result->tracks.size()) {
        _selected.clear();
    } else {
        // A partial selection is emptied before it is refilled, so the ids end up in the order of
        // the result and not in the order they were ticked.
        _selected.clear();
        for (const EncryptedTrack &track : _result->tracks)
            if (!_selected.contains(track.id)) _selected << track.id;
    }
    emit changed();
}

void EncryptedCleanerPageController::selectConfirmed() {
    if (_pruning) return;
    _selectSafelyDeletable();
    emit changed();
}

void EncryptedCleanerPageController::scan() {
    if (busy()) return;
    // The library id is passed by value, so the coroutine has its own copy for as long as the
    // request runs.
    _scanTask(QPointer<EncryptedCleanerPageController>(this), _libraryId);
}

QCoro::Task<void> EncryptedCleanerPageController::_scanTask(QPointer<EncryptedCleanerPageController> self, QString libraryId) {
    self->_scanning = true;
    self->_errorText.clear();
    self->_resultMessage.clear();
    emit self->changed();
    auto api = ProviderContainer::instance().read(encryptedCleanerApiProvider);
    try {
        // A blank id becomes nullopt, which is how the "all libraries" row reaches the API. The
        // call is made inside the try block, so an exception thrown while it is being set up is
        // reported like a failed request.
        auto call = api->scanEncryptedTracks(libraryId.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(libraryId));
        EncryptedTrackScanResult result = co_await std::move(call);
        if (!self) co_return;
        // The result comes first, because _selectSafelyDeletable() reads _result to choose the
        // ticks. A failed scan skips both lines and keeps the earlier list and selection.
        self->_result = std::move(result);
        self->_selectSafelyDeletable();
    } catch (...) {
        if (!self) co_return;
        // The exception is turned into text here and not passed on; letting it escape would skip
        // the reset of _scanning below.
        self->_errorText = AppLocalizations::of().text(QStringLiteral("plugins.encrypted.scanFailed"), {{QStringLiteral("error"), pluginFailureText(std::current_exception())}});
    }
    self->_scanning = false;
    emit self->changed();
}

// Returns false when there is nothing to confirm or a prune is running, so the caller can leave
// its dialog closed. Otherwise it freezes the ids and the delete choice, and changed() lets
// confirmText() be read again before the dialog shows it.
bool EncryptedCleanerPageController::askPrune() {
    if (_pruning || _selected.isEmpty()) return false;
    _pendingIds = _selected;
    _pendingDeleteFiles = _deleteFiles;
    emit changed();
    return true;
}

void EncryptedCleanerPageController::prune() {
    if (_pruning || _pendingIds.isEmpty()) return;
    // Taking the ids out empties _pendingIds, so one confirmation leads to one request: a second
    // call finds nothing pending and returns. After a failure askPrune() has to be called again.
    const QStringList ids = std::exchange(_pendingIds, QStringList());
    _pruneTask(QPointer<EncryptedCleanerPageController>(this), ids, _pendingDeleteFiles);
}

QCoro::Task<void> EncryptedCleanerPageController::_pruneTask(QPointer<EncryptedCleanerPageController> self, QStringList ids,
                                                            bool deleteFiles) {
    self->_pruning = true;
    self->_errorText.clear();
    self->_resultMessage.clear();
    emit self->changed();
    ProviderContainer &container = ProviderContainer::instance();
    auto api = container.read(encryptedCleanerApiProvider);
    try {
        auto call = api->pruneEncryptedTracks(ids, deleteFiles);
        EncryptedTrackPruneResult answer = co_await std::move(call);
        if (!self) co_return;
        self->_resultMessage = pruneMessage(answer, deleteFiles);
        // What the server removed leaves the list; what it kept stays ticked.
        const QSet<QString> pruned(answer.prunedIds.begin(), answer.prunedIds.end());
        // Filters by the ids the server reports as removed, not by those sent. If a, b and c were
        // sent and a and c come back, b stays listed and ticked. Count and total size are worked
        // out again from the remaining tracks, so the summary agrees with the rows.
        if (self->_result) {
            EncryptedTrackScanResult rebuilt;
            for (const EncryptedTrack &track : self->_result->tracks) {
                if (pruned.contains(track.id)) continue;
                rebuilt.tracks.append(track);
                rebuilt.totalSizeBytes += track.sizeBytes;
            }
            rebuilt.totalCount = rebuilt.tracks.size();
            self->_result = std::move(rebuilt);
        }
        self->_selected.removeIf([&](const QString &id) { return pruned.contains(id); });
        container.invalidate(paginatedTracksProvider);
        container.invalidate(librariesProvider);
        container.invalidate(adminLibrariesProvider);
    } catch (...) {
        if (!self) co_return;
        // On failure the list and the ticks stay as they were, because they are changed only after
        // an answer has arrived.
        self->_errorText = AppLocalizations::of().text(QStringLiteral("plugins.encrypted.pruneFailed"), {{QStringLiteral("error"), pluginFailureText(std::current_exception())}});
    }
    self->_pruning = false;
    emit self->changed();
}

}  // namespace moravine

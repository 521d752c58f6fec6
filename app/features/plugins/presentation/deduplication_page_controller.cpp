/*
 * Drives a duplicate search and the hiding of what it finds. scan() starts a coroutine that stores
 * the server's groups in _result and ticks the listed duplicates in _selected; groups() and
 * selectedIds() are worked out from those two on each read. hide() sends ids, marks the shared
 * lists stale, then cuts the same ids from _result and _selected. Changes of state end in
 * changed(), which makes QML read the properties again. _scanning and _hiding are set before the
 * first wait, so a second scan or a second hide cannot start meanwhile.
 */
#include "features/plugins/presentation/deduplication_page_controller.h"

#include "core/providers/provider_container.h"
#include "features/management/application/library_admin_providers.h"
#include "features/plugins/data/library_cleanup_api.h"
#include "features/plugins/presentation/plugin_page_texts.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"
#include "library/data/libraries_api.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

namespace moravine {

namespace {

QVariantMap trackRow(const Track &track) {
    return QVariantMap{{QStringLiteral("id"), track.id},
                       {QStringLiteral("title"), track.title},
                       {QStringLiteral("details"), DeduplicationPageController::formatTrackDetails(track)},
                       {QStringLiteral("path"), track.path.value_or(QString())}};
}

}  // namespace

DeduplicationPageController::DeduplicationPageController(QObject *parent) : QObject(parent) {}

// A value outside duplicateStrategies() is ignored. So is a change during a scan or a hide, which
// keeps the shown choice equal to the one the running scan was started with.
void DeduplicationPageController::setStrategy(const QString &strategy) {
    if (strategy == _strategy || !duplicateStrategies().contains(strategy) || _scanning || _hiding) return;
    _strategy = strategy;
    emit changed();
}

QVariantList DeduplicationPageController::strategies() const {
    const QStringList labels{AppLocalizations::of().text(QStringLiteral("plugins.dedup.keepLargest")), AppLocalizations::of().text(QStringLiteral("plugins.dedup.keepSmallest")),
                             AppLocalizations::of().text(QStringLiteral("plugins.dedup.keepBitrate")), AppLocalizations::of().text(QStringLiteral("plugins.dedup.keepSampleRate"))};
    QVariantList list;
    const QStringList &values = duplicateStrategies();
    // Labels are paired with values by position, so the label list above must follow the order of
    // duplicateStrategies(). The double bound drops a value that has no label instead of reading
    // past the end.
    for (qsizetype i = 0; i < values.size() && i < labels.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("value"), values.at(i)}, {QStringLiteral("label"), labels.at(i)}});
    return list;
}

QVariantList DeduplicationPageController::groups() const {
    QVariantList list;
    if (!_result) return list;
    for (const DuplicateGroup &group : _result->groups) {
        QVariantList duplicates;
        for (const Track &track : group.duplicateTracks) {
            QVariantMap row = trackRow(track);
            // Ticks live in _selected and not in the result, so each row looks its own up; a
            // toggle therefore needs changed() to have the groups read again.
            row.insert(QStringLiteral("selected"), _selected.contains(track.id));
            duplicates.append(row);
        }
        list.append(QVariantMap{{QStringLiteral("title"), group.title},
                                {QStringLiteral("artist"), group.artist},
                                {QStringLiteral("keep"), trackRow(group.keepTrack)},
                                {QStringLiteral("duplicates"), duplicates}});
    }
    return list;
}

// _selected is a set without an order, so the result is walked instead. An id listed in two groups
// is given once, and a ticked id the result does not list is left out.
QStringList DeduplicationPageController::selectedIds() const {
    // In the order the result lists them.
    QStringList ids;
    for (const QString &id : _allDuplicateIds())
        if (_selected.contains(id) && !ids.contains(id)) ids << id;
    return ids;
}

QStringList DeduplicationPageController::_allDuplicateIds() const {
    QStringList ids;
    if (!_result) return ids;
    for (const DuplicateGroup &group : _result->groups)
        for (const Track &track : group.duplicateTracks) ids << track.id;
    return ids;
}

QString DeduplicationPageController::formatTrackDetails(const Track &track) {
    QStringList parts;
    QString format = track.format.value_or(QString());
    // The extension stands in when the format is missing or empty.
    if (format.isEmpty()) format = track.extension.value_or(QString());
    if (!format.isEmpty()) parts << format.toUpper();
    // 44100 gives "44.1 kHz"; below, 31457280 bytes give "30.0 MB", as a megabyte is counted as
    // 1048576 bytes.
    if (track.sampleRateHz) parts << QString::number(*track.sampleRateHz / 1000.0, 'f', 1) + QStringLiteral(" kHz");
    if (track.sizeBytes) parts << QString::number(double(*track.sizeBytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (track.durationSeconds) {
        const int seconds = *track.durationSeconds;
        // Seconds are padded to two digits: 245 gives 4 and 5, shown as "4:05". Hours are not
        // split off, so 3725 reads "62:05".
        parts << QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return parts.join(QStringLiteral(" · "));
}

void DeduplicationPageController::toggleTrack(const QString &id) {
    if (_hiding) return;
    // remove() returns false when the id was not in the set, which is the case where it has to be
    // added.
    if (!_selected.remove(id)) _selected.insert(id);
    emit changed();
}

void DeduplicationPageController::toggleSelectAll() {
    if (!_result || _hiding) return;
    const QStringList all = _allDuplicateIds();
    // Goes through a set so that an id listed in several groups counts once when compared with
    // _selected, itself a set. A partial selection becomes a full one.
    const QSet<QString> every(all.begin(), all.end());
    if (_selected.size() == every.size())
        _selected.clear();
    else
        _selected = every;
    emit changed();
}

void DeduplicationPageController::scan() {
    if (_scanning || _hiding) return;
    // A QCoro task starts at once and runs to its end even when the returned task is dropped, so
    // _scanning is already true when this call returns.
    _scanTask(QPointer<DeduplicationPageController>(this), _strategy);
}

// Static, with a guarded pointer in place of this, because the page may be destroyed during the
// wait. Up to co_await the code runs inside scan(), where self is still alive; after it, self must
// be tested before use.
QCoro::Task<void> DeduplicationPageController::_scanTask(QPointer<DeduplicationPageController> self, QString strategy) {
    self->_scanning = true;
    self->_errorText.clear();
    emit self->changed();
    auto api = ProviderContainer::instance().read(deduplicationApiProvider);
    try {
        auto call = api->scanDuplicates(strategy);
        DuplicateScanResult result = co_await std::move(call);
        if (!self) co_return;
        // Result and ticks are replaced only after a successful answer; a failed scan leaves the
        // previous ones in place beside the error text.
        self->_result = std::move(result);
        const QStringList ids = self->_allDuplicateIds();
        self->_selected = QSet<QString>(ids.begin(), ids.end());
    } catch (...) {
        if (!self) co_return;
        self->_errorText = AppLocalizations::of().text(QStringLiteral("plugins.dedup.scanFailed"), {{QStringLiteral("error"), pluginFailureText(std::current_exception())}});
    }
    self->_scanning = false;
    emit self->changed();
}

void DeduplicationPageController::hideSelected() { hide(selectedIds()); }

void DeduplicationPageController::hide(const QStringList &ids) {
    if (ids.isEmpty() || _hiding) return;
    _hideTask(QPointer<DeduplicationPageController>(this), ids);
}

QCoro::Task<void> DeduplicationPageController::_hideTask(QPointer<DeduplicationPageController> self, QStringList ids) {
    self->_hiding = true;
    self->_errorText.clear();
    emit self->changed();
    ProviderContainer &container = ProviderContainer::instance();
    auto api = container.read(deduplicationApiProvider);
    try {
        auto call = api->batchHideDuplicates(ids);
        const qint64 count = co_await std::move(call);
        // The server has hidden the tracks by now whether or not the page still exists, so the
        // shared lists are marked stale before self is tested.
        container.invalidate(hiddenTracksProvider);
        container.invalidate(paginatedTracksProvider);
        container.invalidate(librariesProvider);
        container.invalidate(adminLibrariesProvider);
        if (!self) co_return;
        emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("plugins.dedup.hidden"), {{QStringLiteral("count"), count}}));
        if (self->_result) {
            // Exactly the ids that were sent leave the result.
            const QSet<QString> sent(ids.begin(), ids.end());
            DuplicateScanResult rebuilt;
            rebuilt.strategy = self->_result->strategy;
            // Works on a copy of each group, and a group left without duplicates is dropped. With
            // groups {a, b} and {c}, hiding a and c leaves one group and one duplicate, and the
            // totals are counted anew from that.
            for (DuplicateGroup group : self->_result->groups) {
                group.duplicateTracks.removeIf([&](const Track &track) { return sent.contains(track.id); });
                if (group.duplicateTracks.isEmpty()) continue;
                rebuilt.totalDuplicateTracks += group.duplicateTracks.size();
                rebuilt.groups.append(std::move(group));
            }
            rebuilt.totalGroups = rebuilt.groups.size();
            self->_result = std::move(rebuilt);
        }
        // Removes just the sent ids, so hiding a single row keeps the other ticks. After a failure
        // this is not reached and the ticks stay for another try.
        for (const QString &id : ids) self->_selected.remove(id);
    } catch (...) {
        if (!self) co_return;
        self->_errorText = AppLocalizations::of().text(QStringLiteral("plugins.dedup.hideFailed"), {{QStringLiteral("error"), pluginFailureText(std::current_exception())}});
    }
    self->_hiding = false;
    emit self->changed();
}

}  // namespace moravine

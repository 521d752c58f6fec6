/*
 * Turns the offline downloads controller's state into what QML shows and turns clicks into
 * controller calls. Both the page model and the button model listen to the controller's provider,
 * and on a change each re-reads the controller in its own _sync(), storing a copy that the getters
 * answer from. The page's _sync() also builds one card map per task and hands them to the list
 * model, which works out what changed. Actions run as coroutines that may outlive the view, so
 * they hold it through a QPointer and test it after the await. An action does not update the
 * models' task data itself; new values come in through _sync().
 */
#include "features/offline/presentation/offline_downloads_page_model.h"

#include "core/diagnostics/diag_log.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/domain/offline_errors.h"
#include "library/application/track_action_ports.h"
#include "library/presentation/track_lookup.h"
#include "l10n/app_localizations.h"

#include <QPointer>

#include <algorithm>

namespace moravine {

namespace {

const QString kOfflineDownloadsPageModelModule = QStringLiteral("offline");

// Gets the text by rethrowing and letting the handlers sort the type, so their order matters: the
// download exception comes first to use its own message field. A null pointer gives an empty
// string, which callers treat as no error.
QString offlineDownloadsPageModelErrorTextOf(const std::exception_ptr &error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const OfflineDownloadException &e) {
        return e.message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached only through the empty catch-all above, for something thrown that matches neither
    // named type.
    return QStringLiteral("Unknown error");
}

std::shared_ptr<OfflineDownloadsController> controller() {
    return ProviderContainer::instance().read(offlineDownloadsControllerProvider);
}

// Runs an action of the page; a failure is logged (and, with `onFailure`,
// shown) unless the view has gone.
QCoro::Task<void> offlineDownloadsPageModelRunAction(QCoro::Task<void> action, QPointer<QObject> view,
                            std::function<void(const QString &)> onFailure = {},
                            std::function<void()> onSuccess = {}) {
    // The failure is kept here and handled after the try block, so an exception thrown by
    // onSuccess is not mistaken for a failure of the action.
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The view is tested after the await because it may have been destroyed while the action
        // was suspended.
        if (view && onSuccess) onSuccess();
        co_return;
    }
    // Logging does not depend on the view: a failure after the page closed still reaches the log,
    // and only the callback below is skipped.
    DiagLog::warn(kOfflineDownloadsPageModelModule, QStringLiteral("fallback_after_error"), {}, DiagError(failure));
    if (view && onFailure) onFailure(offlineDownloadsPageModelErrorTextOf(failure));
}

}  // namespace

// The unit is chosen on the exact byte count, before rounding: 1023 gives "1023 B", 1024 gives
// "1.0 KB", 1536 gives "1.5 KB", and 1048575 is still in the KB range and gives "1024.0 KB".
QString formatOfflineBytes(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1'048'576) return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    if (bytes < 1'073'741'824) return QStringLiteral("%1 MB").arg(double(bytes) / 1'048'576.0, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / 1'073'741'824.0, 0, 'f', 1);
}

// Minutes are not split into hours, and seconds are padded to two digits with zeros: 65 gives
// "1:05".
QString formatOfflineDuration(qint64 seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString offlineStatusLabel(OfflineDownloadStatus status) {
    switch (status) {
    case OfflineDownloadStatus::queued: return AppLocalizations::of().text(QStringLiteral("offline.statusQueued"));
    case OfflineDownloadStatus::downloading: return AppLocalizations::of().text(QStringLiteral("offline.statusDownloading"));
    case OfflineDownloadStatus::paused: return AppLocalizations::of().text(QStringLiteral("offline.statusPaused"));
    case OfflineDownloadStatus::failed: return AppLocalizations::of().text(QStringLiteral("offline.statusFailed"));
    case OfflineDownloadStatus::completed: return AppLocalizations::of().text(QStringLiteral("offline.statusCompleted"));
    }
    // Reached only by a value outside the enumerators above. With no default case, the compiler
    // can warn when a new status has no label.
    return {};
}

// The keys are the contract with the QML delegate. "trackId" is also what setCards() uses to
// recognise a row, and the whole map is compared there, so any value added here causes a row
// update when it changes.
QVariantMap offlineTaskCard(const OfflineDownloadTask &task) {
    const OfflineTrackSnapshot &snapshot = task.trackSnapshot;
    QStringList details;
    if (auto artist = snapshot.displayArtist()) details << *artist;
    if (auto album = snapshot.displayAlbum()) details << *album;
    // For a downloading task with 1536 of 3145728 bytes and a length of 185 seconds, the line
    // becomes the status label followed by " · 1.5 KB / 3.0 MB · 3:05". Total and length are left
    // out when they are absent.
    QString line = offlineStatusLabel(task.status) + QStringLiteral(" · ") + formatOfflineBytes(task.downloadedBytes);
    if (task.totalBytes) line += QStringLiteral(" / ") + formatOfflineBytes(*task.totalBytes);
    if (snapshot.durationSeconds) line += QStringLiteral(" · ") + formatOfflineDuration(*snapshot.durationSeconds);
    // Stricter than the test for the text above: a total of 0 is still printed, but must not be
    // used as a divisor. Without a positive total, progress is -1 rather than a fraction.
    const bool knownTotal = task.totalBytes && *task.totalBytes > 0;
    QString action;
    // Queued, paused and failed tasks all get "resume", while a completed one keeps the empty
    // action. The button model differs here: it offers "cancel" for a queued task.
    if (task.status == OfflineDownloadStatus::downloading)
        action = QStringLiteral("pause");
    else if (task.status != OfflineDownloadStatus::completed)
        action = QStringLiteral("resume");
    return {{QStringLiteral("trackId"), task.trackId},
            {QStringLiteral("title"), snapshot.displayTitle()},
            {QStringLiteral("details"), details.join(QStringLiteral(" · "))},
            {QStringLiteral("artworkUrl"), snapshot.artworkUrl.value_or(QString())},
            {QStringLiteral("status"), offlineDownloadStatusName(task.status)},
            {QStringLiteral("statusLine"), line},
            {QStringLiteral("progress"),
             knownTotal ? std::clamp(double(task.downloadedBytes) / double(*task.totalBytes), 0.0, 1.0) : -1.0},
            {QStringLiteral("action"), action},
            {QStringLiteral("errorMessage"), task.errorMessage.value_or(QString())}};
}

// ---- cards ----

QVariant OfflineDownloadTaskListModel::data(const QModelIndex &index, int role) const {
    // The cards are served under Qt::UserRole alone, the role named "card"; any other role, or a
    // row past the end, gives an invalid QVariant.
    if (!index.isValid() || index.row() >= _cards.size() || role != Qt::UserRole) return {};
    return _cards.at(index.row());
}

// Chooses between a full reset and single row updates by comparing the track ids of the old and
// new lists in order. Ids a, b followed by b, a count as a different list and cause a reset, since
// rows are matched by position.
void OfflineDownloadTaskListModel::setCards(const QList<QVariantMap> &cards) {
    const auto idsOf = [](const QList<QVariantMap> &list) {
        QStringList ids;
        for (const QVariantMap &card : list) ids << card.value(QStringLiteral("trackId")).toString();
        return ids;
    };
    if (idsOf(cards) != idsOf(_cards)) {
        // Must be worked out before the assignment below, after which both sizes are equal.
        const bool countChanges = cards.size() != _cards.size();
        beginResetModel();
        // The replacement has to sit between beginResetModel() and endResetModel(), as views may
        // read the model again as soon as the reset ends.
        _cards = cards;
        endResetModel();
        if (countChanges) emit countChanged();
        return;
    }
    // Equal id lists mean equal lengths, so one row number is valid in both lists from here on.
    for (qsizetype row = 0; row < cards.size(); ++row) {
        if (cards.at(row) == _cards.at(row)) continue;
        // Stored before the signal, because a view answers dataChanged by calling data(). If only
        // the second of three tasks advanced, row 1 alone is signalled and the other delegates
        // stay untouched.
        _cards[row] = cards.at(row);
        emit dataChanged(index(int(row)), index(int(row)), {Qt::UserRole});
    }
}

// ---- page --------------------------------------------------------------------------

OfflineDownloadsPageModel::OfflineDownloadsPageModel(QObject *parent) : QObject(parent) {
    // The callback ignores the value it is given; _sync() reads the controller itself, so the
    // first fill below and later updates take the same path.
    _subscription = ProviderContainer::instance().listen<OfflineDownloadsController>(
        offlineDownloadsControllerProvider, [this](const auto &) { _sync(); }, false);
    _sync();
}

// Copies the controller's state in three steps, each with its own change test: the overview
// fields, the cards, then whether a transfer can be offered. It can therefore be called at any
// time, as transferDownloads() does, without signalling overview or transfer values that stayed
// the same.
void OfflineDownloadsPageModel::_sync() {
    const auto c = controller();
    QString status = QStringLiteral("loading");
    QString error;
    // State wins over error: if the controller has both, the page shows the data and errorText
    // stays empty. With neither, the status remains "loading".
    if (c->state())
        status = QStringLiteral("data");
    else if (c->error()) {
        status = QStringLiteral("error");
        error = offlineDownloadsPageModelErrorTextOf(c->error());
    }
    const auto &state = c->state();
    const bool signedIn = state && state->signedIn;
    const qint64 quota = state ? state->quotaBytes : 0;
    const qint64 used = state ? state->usedBytes : 0;
    const QString directory = state ? state->directoryPath : QString();
    const QString problem = state ? state->directoryWriteProblem : QString();
    // One signal serves all these properties, so it is sent once and only if at least one differs.
    // The fields are assigned first, because bindings call the getters while the signal is being
    // delivered. A new overview field must be added both to this test and to the assignments.
    if (status != _status || error != _errorText || signedIn != _signedIn || quota != _quota || used != _used ||
        directory != _directory || problem != _directoryProblem) {
        _directoryProblem = problem;
        _status = status;
        _errorText = error;
        _signedIn = signedIn;
        _quota = quota;
        _used = used;
        _directory = directory;
        emit overviewChanged();
    }
    // Stays empty while there is no state or nobody is signed in, which clears cards left from
    // before.
    QList<QVariantMap> cards;
    if (state && state->signedIn)
        for (const OfflineDownloadTask &task : state->orderedTasks()) cards.append(offlineTaskCard(task));
    _tasks.setCards(cards);

    // A remembered former folder other than the one in use.
    bool canTransfer = false;
    // Signed out, the store is not asked and canTransfer falls back to false. A std::exception
    // while reading is logged and also leaves it false, so the rest of the page still works.
    if (signedIn) {
        try {
            const auto store = ProviderContainer::instance().read(offlineDownloadDirectoryStoreProvider);
            const std::optional<QString> source = store ? store->readMigrationSource() : std::nullopt;
            // The remembered path is normalized before it is compared, so another spelling that
            // normalizes to the folder in use does not offer a move. A blank path counts as none.
            canTransfer = source && !source->trimmed().isEmpty() && normalizeSelectedDownloadDirectory(*source) != directory;
        } catch (const std::exception &e) {
            DiagLog::warn(kOfflineDownloadsPageModelModule, QStringLiteral("migration_source_unreadable"), {}, DiagError(e));
        }
    }
    if (canTransfer != _canTransfer) {
        _canTransfer = canTransfer;
        emit transferChanged();
    }
}

QString OfflineDownloadsPageModel::transferLabel() const {
    // Both are needed: between the start of a move and its first report there are no numbers yet,
    // so the ordinary button text is kept.
    if (_transferring && _transferProgress)
        return AppLocalizations::of().text(QStringLiteral("offline.transferring"),
                                          {{QStringLiteral("completed"), _transferProgress->completed},
                                           {QStringLiteral("total"), _transferProgress->total}});
    return AppLocalizations::of().text(QStringLiteral("offline.transferButton"));
}

void OfflineDownloadsPageModel::transferDownloads() {
    // Keeps moves from overlapping. The flag is set before the coroutine starts and cleared only
    // at its end, after success and failure alike.
    if (_transferring) return;
    _transferring = true;
    _transferProgress.reset();
    emit transferChanged();
    const QPointer<OfflineDownloadsPageModel> self(this);
    // The view is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would live in the lambda object, which is gone at the end of this
    // statement although the coroutine may still be suspended.
    [](QPointer<OfflineDownloadsPageModel> view) -> QCoro::Task<void> {
        // Reports may arrive after the page has closed, so the callback holds a QPointer of its
        // own and drops them then.
        const auto onProgress = [view](OfflineCacheTransferProgress progress) {
            if (!view) return;
            view->_transferProgress = progress;
            emit view->transferChanged();
        };
        QString message;
        try {
            // The controller is fetched inside the try block, so a failure there also ends in the
            // message below and the transferring flag is still cleared.
            auto moving = controller()->transferDownloadsToCurrentDirectory(onProgress);
            const OfflineCacheTransferResult result = co_await std::move(moving);
            const AppLocalizations &l10n = AppLocalizations::of();
            // Only when both counts are 0 was nothing moved. With 3 entries and 1 partial the
            // message is the moved text with 3, the partials text with 1, then the closing text;
            // with no partials the middle part is left out.
            if (result.movedEntries + result.movedPartials == 0) {
                message = l10n.text(QStringLiteral("offline.transferNothing"));
            } else {
                message = l10n.text(QStringLiteral("offline.transferMoved"), {{QStringLiteral("count"), result.movedEntries}});
                if (result.movedPartials != 0)
                    message += l10n.text(QStringLiteral("offline.transferMovedPartials"),
                                         {{QStringLiteral("count"), result.movedPartials}});
                message += l10n.text(QStringLiteral("offline.transferMovedEnd"));
            }
        } catch (...) {
            message = AppLocalizations::of().text(QStringLiteral("offline.transferFailed"),
                                                  {{QStringLiteral("error"), offlineDownloadsPageModelErrorTextOf(std::current_exception())}});
        }
        // Closed meanwhile: the move ran to its end, nothing is told.
        if (!view) co_return;
        // The flag and progress are cleared before the signal so that transferLabel() reads the
        // idle text. _sync() then checks again whether a former folder remains to be moved, and
        // the message comes last, when the page is up to date.
        view->_transferring = false;
        view->_transferProgress.reset();
        emit view->transferChanged();
        view->_sync();
        emit view->messageRequested(message);
    }(self);
}

QString OfflineDownloadsPageModel::status() const { return _status; }
// The raw text is stored and wrapped in the translated sentence on reading; an empty one stays
// empty so the page has no sentence without a cause.
QString OfflineDownloadsPageModel::errorText() const {
    return _errorText.isEmpty() ? QString() : AppLocalizations::of().text(QStringLiteral("offline.readFailed"), {{QStringLiteral("error"), _errorText}});
}
bool OfflineDownloadsPageModel::signedIn() const { return _signedIn; }
double OfflineDownloadsPageModel::quotaBytes() const { return double(_quota); }
double OfflineDownloadsPageModel::usedBytes() const { return double(_used); }
QString OfflineDownloadsPageModel::usageText() const {
    return formatOfflineBytes(_used) + QStringLiteral(" / ") + formatOfflineBytes(_quota);
}
double OfflineDownloadsPageModel::usageFraction() const {
    // A quota of 0 reads as full, which also avoids dividing by zero. It applies before the first
    // state arrives too, as _quota starts at 0. Otherwise 512 MB of 2 GB gives 0.25, and use above
    // the quota is held at 1.0.
    if (_quota <= 0) return 1.0;
    return std::clamp(double(_used) / double(_quota), 0.0, 1.0);
}
QString OfflineDownloadsPageModel::directoryText() const {
    // An empty directory stands for the app's own storage, and the same text shows while no state
    // has been read.
    return _directory.isEmpty() ? AppLocalizations::of().text(QStringLiteral("offline.appStorage")) : _directory;
}

void OfflineDownloadsPageModel::setQuotaBytes(double bytes) {
    // QML passes a double, rounded here to whole bytes. _quota is left alone: the new value shows
    // once _sync() reads it from the controller. No failure callback is passed, so an error is
    // logged but not shown.
    auto task = controller()->setQuotaBytes(qint64(std::llround(bytes)));
    offlineDownloadsPageModelRunAction(std::move(task), this);
}

void OfflineDownloadsPageModel::selectDirectory() {
    const QPointer<OfflineDownloadsPageModel> self(this);
    // Takes the view as a parameter for the same lifetime reason as the coroutine in
    // transferDownloads(). A usable choice gives no message.
    [](QPointer<OfflineDownloadsPageModel> view) -> QCoro::Task<void> {
        bool usable = false;
        bool noChooser = false;
        try {
            auto pick = controller()->selectDownloadDirectory();
            usable = co_await std::move(pick);
        } catch (const std::exception &e) {
            // No folder chooser could be asked (no desktop portal on the
            // session bus): the access rights are not what is wrong.
            noChooser = true;
            DiagLog::warn(kOfflineDownloadsPageModelModule, QStringLiteral("fallback_after_error"), {}, DiagError(e));
        }
        // The missing chooser has to be tested first: after an exception usable is still false
        // too, and the second branch would blame the folder.
        if (view && noChooser)
            emit view->messageRequested(AppLocalizations::of().text(QStringLiteral("offline.chooserUnavailable")));
        else if (view && !usable) emit view->messageRequested(AppLocalizations::of().text(QStringLiteral("offline.directoryUnusable")));
    }(self);
}

// Like resume() and deleteTask() below, this only logs a failure; the button model passes a
// callback for the same calls and shows it.
void OfflineDownloadsPageModel::pause(const QString &trackId) { offlineDownloadsPageModelRunAction(controller()->pause(trackId), this); }
void OfflineDownloadsPageModel::resume(const QString &trackId) { offlineDownloadsPageModelRunAction(controller()->resume(trackId), this); }
void OfflineDownloadsPageModel::deleteTask(const QString &trackId) {
    offlineDownloadsPageModelRunAction(controller()->deleteDownload(trackId), this);
}

void OfflineDownloadsPageModel::play(const QString &trackId) {
    const auto &state = controller()->state();
    const OfflineDownloadTask *task = state ? state->task(trackId) : nullptr;
    // The status is checked against the controller's present state, not the card that was clicked,
    // which may be out of date. An unknown id or an unfinished download does nothing.
    if (!task || task->status != OfflineDownloadStatus::completed) return;
    auto player = ProviderContainer::instance().read(trackPlaybackProvider);
    // The track to play is rebuilt from the snapshot kept with the download, so no page or library
    // lookup is needed here.
    offlineDownloadsPageModelRunAction(player->select(task->trackSnapshot.toTrack(trackId)), this);
}

// ---- button --------------------------------------------------------------------------

OfflineDownloadButtonModel::OfflineDownloadButtonModel(QObject *parent) : QObject(parent) {}

void OfflineDownloadButtonModel::setTrackId(const QString &trackId) {
    if (trackId == _trackId) return;
    _trackId = trackId;
    // The old subscription goes first, and an empty id gets no new one, so a button without a
    // track does not follow the controller.
    _subscription.reset();
    if (!_trackId.isEmpty())
        _subscription = ProviderContainer::instance().listen<OfflineDownloadsController>(
            offlineDownloadsControllerProvider, [this](const auto &) { _sync(); }, false);
    emit trackIdChanged();
    // Reads the new track's task at once instead of waiting for the controller's next change;
    // without it the button would keep showing the previous track's task.
    _sync();
}

void OfflineDownloadButtonModel::setTitle(const QString &title) {
    if (title == _title) return;
    _title = title;
    // title shares its notify signal with trackId, so bindings on either are evaluated again.
    emit trackIdChanged();
}

void OfflineDownloadButtonModel::_sync() {
    const auto c = controller();
    _loading = c->isLoading();
    // Cleared before the lookup so that a deleted download, or an emptied id, turns the button
    // back to "download". The task is then copied, so the getters do not depend on the
    // controller's list between updates.
    _task.reset();
    if (c->state() && !_trackId.isEmpty())
        if (const OfflineDownloadTask *task = c->state()->task(_trackId)) _task = *task;
    emit changed();
}

// The returned word is also what trigger() dispatches on, so a new one needs a branch there. No
// task means the track has not been downloaded or queued.
QString OfflineDownloadButtonModel::action() const {
    if (!_task) return QStringLiteral("download");
    switch (_task->status) {
    case OfflineDownloadStatus::queued: return QStringLiteral("cancel");
    case OfflineDownloadStatus::downloading: return QStringLiteral("pause");
    case OfflineDownloadStatus::paused:
    case OfflineDownloadStatus::failed: return QStringLiteral("resume");
    case OfflineDownloadStatus::completed: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

// Finer than action(): paused and failed both resume, but show different glyphs.
QString OfflineDownloadButtonModel::glyph() const {
    if (!_task) return QStringLiteral("download");
    switch (_task->status) {
    case OfflineDownloadStatus::queued: return QStringLiteral("hourglass");
    case OfflineDownloadStatus::downloading: return QStringLiteral("pause");
    case OfflineDownloadStatus::paused: return QStringLiteral("playCircle");
    case OfflineDownloadStatus::failed: return QStringLiteral("refresh");
    case OfflineDownloadStatus::completed: return QStringLiteral("downloadDone");
    }
    return {};
}

QString OfflineDownloadButtonModel::tooltip() const {
    if (!_task) return AppLocalizations::of().text(QStringLiteral("offline.buttonDownload"));
    switch (_task->status) {
    case OfflineDownloadStatus::queued: return AppLocalizations::of().text(QStringLiteral("offline.buttonQueued"));
    case OfflineDownloadStatus::downloading: return AppLocalizations::of().text(QStringLiteral("offline.buttonDownloading"));
    case OfflineDownloadStatus::paused: return AppLocalizations::of().text(QStringLiteral("offline.buttonPaused"));
    case OfflineDownloadStatus::failed: return AppLocalizations::of().text(QStringLiteral("offline.buttonFailed"));
    case OfflineDownloadStatus::completed: return AppLocalizations::of().text(QStringLiteral("offline.buttonCompleted"));
    }
    return {};
}

// A completed download is disabled through "none". While the controller loads, a missing task does
// not yet prove that there is no download, so starting one is held back; a known task stays
// usable. _loading starts as true, so a button not yet given a track is disabled.
bool OfflineDownloadButtonModel::isEnabled() const {
    if (action() == QLatin1String("none")) return false;
    return !(_loading && !_task);
}

bool OfflineDownloadButtonModel::downloading() const {
    return _task && _task->status == OfflineDownloadStatus::downloading;
}

double OfflineDownloadButtonModel::progress() const {
    // A missing or zero total gives -1, the same marker the cards use, and keeps the division
    // below from a zero divisor.
    if (!_task || !_task->totalBytes || *_task->totalBytes <= 0) return -1.0;
    return std::clamp(double(_task->downloadedBytes) / double(*_task->totalBytes), 0.0, 1.0);
}

void OfflineDownloadButtonModel::setTracks(QObject *tracks) {
    if (_tracks == tracks) return;
    // Held as a QPointer, so it becomes null when the page object is destroyed and trigger() then
    // falls back to the player.
    _tracks = tracks;
    emit tracksChanged();
}

void OfflineDownloadButtonModel::trigger() {
    // Checked here as well as in QML, since the method can be invoked whatever the button looks
    // like.
    if (!isEnabled()) return;
    const QString act = action();
    auto c = controller();
    const QPointer<OfflineDownloadButtonModel> self(this);
    // Shared by all four actions as their failure callback; it runs after trigger() has returned,
    // hence the QPointer in place of a plain this.
    const auto show = [self](const QString &error) {
        if (self) emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("offline.actionFailed"), {{QStringLiteral("error"), error}}));
    };
    if (act == QLatin1String("download")) {
        // The whole track, as the page shows it or else as the player has
        // it (it carries the details a download keeps); only without either
        // the id and title this button was given.
        Track track(_trackId, _title);
        // Gives null both when no page is set and when the object is not a TrackLookup; either way
        // the next source is tried.
        const auto *lookup = dynamic_cast<const TrackLookup *>(_tracks.data());
        auto player = ProviderContainer::instance().read(trackPlaybackProvider);
        // The player's current track counts only if its id matches: with track A on the button and
        // B playing, B is ignored and A's id and title are used.
        if (const std::optional<Track> shown = lookup ? lookup->lookupTrack(_trackId) : std::nullopt) {
            track = *shown;
        } else if (const std::optional<Track> current = player ? player->currentTrack() : std::nullopt;
                   current && current->id == _trackId) {
            track = *current;
        }
        // The user hears that it started: the button alone changes quietly.
        const QString title = track.title;
        offlineDownloadsPageModelRunAction(c->downloadTrack(track), this, show, [self, title] {
            if (self)
                emit self->messageRequested(
                    AppLocalizations::of().text(QStringLiteral("offline.downloadStarted"), {{QStringLiteral("title"), title}}));
        });
    } else if (act == QLatin1String("cancel")) {
        // Cancelling a queued download means deleting its task, the same call the page uses to
        // delete one.
        offlineDownloadsPageModelRunAction(c->deleteDownload(_trackId), this, show);
    } else if (act == QLatin1String("pause")) {
        offlineDownloadsPageModelRunAction(c->pause(_trackId), this, show);
    } else if (act == QLatin1String("resume")) {
        offlineDownloadsPageModelRunAction(c->resume(_trackId), this, show);
    }
}

}  // namespace moravine

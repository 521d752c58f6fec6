/*
 * Drives the update dialog as a set of phases: a check leads to upToDate, available or failed, and
 * a download leads from available to ready or failed. Installing stays in ready and checks the
 * file again before opening it. The slow steps are coroutines that reach the model through a
 * QPointer and test it after each wait, because the dialog may close meanwhile. Public methods
 * guard on phase and busy flags before starting one. Outside services come in as functions in
 * Dependencies, whose defaults are built at the end.
 */
#include "features/updates/presentation/update_dialog_model.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/error_text.h"
#include "core/network/http_failure.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"
#include "core/providers/provider_container.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/updates/application/update_check.h"
#include "features/updates/application/update_service_config.h"
#include "l10n/app_localizations.h"

#include <QDesktopServices>
#include <QPointer>

#include <cmath>

namespace moravine {

namespace {

// Rethrows the error to sort it by type. Download and format errors already carry text meant for
// the user, and network failures get wording about the update service. Cancelled or unknown
// network failures and all other types drop through to the general text at the end.
QString updateDialogModelFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UpdateDownloadException &e) {
        return e.message();
    } catch (const UpdateFormatError &e) {
        return e.message();
    } catch (const HttpFailure &failure) {
        // The update service, not the music server, failed to answer.
        switch (failure.kind()) {
            case HttpFailureKind::connectionError: return catalogText("update.failure.offline");
            case HttpFailureKind::connectionTimeout:
            case HttpFailureKind::sendTimeout:
            case HttpFailureKind::receiveTimeout: return catalogText("update.failure.timedOut");
            case HttpFailureKind::badCertificate: return catalogText("update.failure.certificate");
            case HttpFailureKind::badResponse:
                if (failure.response())
                    return catalogText("update.failure.status",
                                       {{QStringLiteral("code"), failure.response()->statusCode}});
                // A bad response with no status to report is described as an unusable manifest.
                return catalogText("update.manifestInvalid");
            case HttpFailureKind::cancel:
            case HttpFailureKind::unknown: break;
        }
    } catch (...) {
    }
    return FailureText::ofAny(error);
}

// A choice that could not be kept (the preference store failed, whatever
// the reason): what the user can do about it; the reason goes to the log.
QString storeFailureText(std::exception_ptr error) {
    DiagLog::warn(QStringLiteral("updates"), QStringLiteral("store_failed"), {}, errorTextOf(error));
    return catalogText("update.storeFailed");
}

}  // namespace

UpdateDialogModel::UpdateDialogModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), _deps(std::move(dependencies)) {}

// _downloader is set only while _download is waiting, so in other phases there is nothing to
// cancel. The coroutine holds its own shared pointer, which keeps the downloader alive until the
// coroutine ends.
UpdateDialogModel::~UpdateDialogModel() {
    // Closing the dialog ends its download.
    if (_downloader) _downloader->cancel();
}

// A result fetched earlier saves a second request and is judged just like a fresh one.
void UpdateDialogModel::start(std::optional<UpdateCheckResult> prefetched) {
    if (prefetched) {
        _showResult(std::move(*prefetched));
        return;
    }
    _check(this);
}

QString UpdateDialogModel::phaseName() const {
    switch (_phase) {
    case Phase::checking: return QStringLiteral("checking");
    case Phase::upToDate: return QStringLiteral("upToDate");
    case Phase::available: return QStringLiteral("available");
    case Phase::downloading: return QStringLiteral("downloading");
    case Phase::ready: return QStringLiteral("ready");
    case Phase::failed: return QStringLiteral("failed");
    }
    return {};
}

QString UpdateDialogModel::packageVersion() const {
    return _result && _result->package ? _result->package->version : QString();
}

QString UpdateDialogModel::packageName() const { return _result && _result->package ? _result->package->name : QString(); }

// Empty when the manifest announced no size, which the parser stores as 0.
QString UpdateDialogModel::sizeText() const {
    if (!_result || !_result->package || _result->package->size <= 0) return {};
    return formatSize(_result->package->size);
}

QStringList UpdateDialogModel::highlights() const { return _result ? _result->highlights : QStringList(); }

bool UpdateDialogModel::isCheckable() const { return _result && _result->package && _result->package->isCheckable(); }

bool UpdateDialogModel::hasFraction() const { return _progress && _progress->fraction(); }

// 0 stands for "not known" as well as for "nothing yet"; hasFraction tells the two apart.
double UpdateDialogModel::fraction() const { return hasFraction() ? *_progress->fraction() : 0.0; }

QString UpdateDialogModel::progressText() const {
    if (!hasFraction()) return catalogText("update.progressUnknown");
    return catalogText("update.progress", {{QStringLiteral("percent"), qint64(std::round(fraction() * 100))}});
}

// Steps of 1024, with 1048576 being 1024 * 1024: 1572864 bytes read "1.5 MB", 2048 read "2 KB" and
// 500 read "500 B".
QString UpdateDialogModel::formatSize(qint64 bytes) {
    if (bytes >= 1048576) return QString::number(double(bytes) / 1024 / 1024, 'f', 1) + QStringLiteral(" MB");
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    return QString::number(double(bytes) / 1024, 'f', 0) + QStringLiteral(" KB");
}

void UpdateDialogModel::_showResult(UpdateCheckResult result) {
    try {
        // Must run before the move, which empties `result`. It throws when a version part is too
        // large; _result then keeps its earlier value and the phase becomes failed.
        const bool newer = result.isNewer();
        _result = std::move(result);
        _phase = newer ? Phase::available : Phase::upToDate;
    } catch (...) {
        _error = updateDialogModelFailureText(std::current_exception());
        _phase = Phase::failed;
    }
    emit changed();
}

// Goes back to the check whatever failed, so after a failed download the user passes through
// available again.
void UpdateDialogModel::retry() {
    if (_phase != Phase::failed) return;
    _check(this);
}

// The part before the wait runs at once inside the caller, so the model is known to exist there.
// After the wait nothing may touch `self` until it has been tested.
QCoro::Task<void> UpdateDialogModel::_check(QPointer<UpdateDialogModel> self) {
    self->_phase = Phase::checking;
    self->_error.clear();
    emit self->changed();
    std::optional<UpdateCheckResult> result;
    QString error;
    try {
        auto check = self->_deps.check();
        result = co_await std::move(check);
    } catch (...) {
        error = updateDialogModelFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (result) {
        // The phase can still end as failed here, when the version can't be compared.
        self->_showResult(std::move(*result));
        co_return;
    }
    self->_error = error;
    self->_phase = Phase::failed;
    emit self->changed();
}

// A package without a usable checksum is never downloaded from here. _download leaves the
// available phase before its first wait, so a second click is refused and this dialog runs one
// download at a time, as the shared part file requires.
void UpdateDialogModel::download() {
    if (_phase != Phase::available || !isCheckable()) return;
    _download(this);
}

QCoro::Task<void> UpdateDialogModel::_download(QPointer<UpdateDialogModel> self) {
    self->_phase = Phase::downloading;
    self->_progress.reset();
    self->_error.clear();
    emit self->changed();
    // A copy, so the coroutine does not depend on the model's _result while it waits.
    const UpdatePackage package = *self->_result->package;
    auto downloader = self->_deps.makeDownloader();
    self->_downloader = downloader;
    std::optional<UpdateDownloadResult> result;
    QString error;
    try {
        // The callback holds a QPointer because a report may arrive after the model is gone.
        auto run = downloader->download(package, [self](UpdateDownloadProgress progress) {
            if (!self) return;
            self->_progress = progress;
            emit self->changed();
        });
        result = co_await std::move(run);
    } catch (...) {
        error = updateDialogModelFailureText(std::current_exception());
    }
    if (!self) co_return;
    // Clears only the downloader that this run stored.
    if (self->_downloader == downloader) self->_downloader.reset();
    if (result) {
        self->_downloadResult = result;
        // Ready means that the download finished, not that it was verified; that flag stays in
        // _downloadResult, and install() refuses without it.
        self->_phase = Phase::ready;
    } else {
        self->_error = error;
        self->_phase = Phase::failed;
    }
    emit self->changed();
}

// _opening blocks a second click while the file is being checked or opened. The phase stays ready
// throughout, so the user can try again after a refusal or a failed opening.
void UpdateDialogModel::install() {
    if (_phase != Phase::ready || !_downloadResult || !_downloadResult->verified || _opening || !isCheckable()) return;
    _install(this);
}

QCoro::Task<void> UpdateDialogModel::_install(QPointer<UpdateDialogModel> self) {
    self->_opening = true;
    self->_error.clear();
    emit self->changed();
    const QString file = self->_downloadResult->file;
    // The file may have changed since it was downloaded: check it once more
    // right before it is handed over.
    auto verify = verifyUpdateFile(file, self->_result->package->sha256);
    // Hashing a large package takes time, so the dialog may close during this wait; the file is
    // then not opened.
    const bool verified = co_await std::move(verify);
    if (!self) co_return;
    if (!verified) {
        self->_error = catalogText("update.refusedUnverified", {{QStringLiteral("path"), file}});
    } else if (!self->_deps.openUrl || !self->_deps.openUrl(QUrl::fromLocalFile(file))) {
        self->_error = catalogText("update.cannotOpen", {{QStringLiteral("path"), file}});
    }
    self->_opening = false;
    emit self->changed();
}

// _storing is shared with ignoreAllUpdates, so only one of the two choices is stored at a time.
void UpdateDialogModel::ignoreThisVersion() {
    if (_phase != Phase::available || _storing) return;
    _ignoreThisVersion(this);
}

// Stores one of the dialog's choices with the busy flag up: true when it
// was stored and the dialog is still there; a failure is shown on it.
QCoro::Task<bool> UpdateDialogModel::_store(QPointer<UpdateDialogModel> self, Step step) {
    self->_storing = true;
    std::exception_ptr failure;
    try {
        // Called inside the try so that an exception thrown before the task exists is handled like
        // one from the task.
        auto store = step();
        co_await std::move(store);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString error = failure ? storeFailureText(failure) : QString();  // logged even when the dialog is gone
    if (!self) co_return false;
    // Lowered on failure too, so the choice can be made again.
    self->_storing = false;
    if (!failure) co_return true;
    self->_error = error;
    emit self->changed();
    co_return false;
}

QCoro::Task<void> UpdateDialogModel::_ignoreThisVersion(QPointer<UpdateDialogModel> self) {
    const QString version = self->packageVersion();
    if (!version.isEmpty()) {
        // The function and the version are captured by value, so the step does not reach into the
        // model.
        auto storing = _store(self, [skip = self->_deps.skipVersion, version]() { return skip(version); });
        const bool stored = co_await std::move(storing);
        // On false the dialog either shows the error already or is gone. True also means the model
        // still exists, so `self` needs no further test below.
        if (!stored) co_return;
    }
    emit self->closeRequested(QString());
}

void UpdateDialogModel::ignoreAllUpdates() {
    if (_phase != Phase::available || _storing) return;
    _ignoreAllUpdates(this);
}

QCoro::Task<void> UpdateDialogModel::_ignoreAllUpdates(QPointer<UpdateDialogModel> self) {
    auto storing = _store(self, [setAutoCheck = self->_deps.setAutoCheck]() { return setAutoCheck(false); });
    const bool stored = co_await std::move(storing);
    if (!stored) co_return;
    // Closes with a text, where ignoring one version closes with an empty one; showUpdateDialog
    // shows a notice only for a text that is not empty.
    emit self->closeRequested(catalogText("update.autoCheckOff"));
}

// The configured page stands in until a check has given a result, so the button also works after a
// failed first check.
void UpdateDialogModel::openDownloadPage() {
    _open(_result ? _result->downloadUrl : _deps.downloadPageFallback);
}

void UpdateDialogModel::openNotes() {
    if (_result) _open(_result->notesUrl);
}

// The https test is repeated here because the fallback pages reach this point without passing the
// manifest reader's test. Problems are reported as a message and leave the phase and error text
// alone.
void UpdateDialogModel::_open(const QUrl &url) {
    if (!isSecureUpdateUrl(url)) {
        emit messageRequested(catalogText("update.refusedNotHttps"));
        return;
    }
    if (!_deps.openUrl || !_deps.openUrl(url)) emit messageRequested(catalogText("update.linkFailed"));
}

// The preferences are looked up at each call, while the fallback page is read once, here. Each
// download gets a new downloader, so an earlier cancel does not carry over.
UpdateDialogModel::Dependencies defaultUpdateDialogDependencies() {
    UpdateDialogModel::Dependencies deps;
    deps.check = [] { return checkForUpdates(currentUpdatePlatform()); };
    deps.makeDownloader = [] { return UpdateDownloader::create(); };
    deps.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    deps.skipVersion = [](QString version) {
        return ProviderContainer::instance().read(playerPreferencesProvider)->skipUpdateVersion(std::move(version));
    };
    deps.setAutoCheck = [](bool value) {
        return ProviderContainer::instance().read(playerPreferencesProvider)->setAutoCheckUpdates(value);
    };
    deps.downloadPageFallback = ProviderContainer::instance().read(updateServiceConfigProvider)->downloadPageUri;
    return deps;
}

}  // namespace moravine

/*
 * Runs the about page's actions as coroutines started from plain methods: opening links, checking
 * for updates, exporting diagnostics and showing the sponsor dialog. The update check and the
 * export each set a busy flag, announce it, wait, then clear it, and the flag turns away a second
 * start meanwhile. The model may be destroyed during a wait, so its coroutines hold it through a
 * QPointer and test that before touching it again.
 */
#include "features/settings/presentation/about_page_model.h"

#include "core/desktop/external_links.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/diagnostics_platform.h"
#include "features/sponsor/application/sponsor_prompt.h"
#include "features/updates/application/update_check.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QUrl>

#ifndef MORAVINE_REPOSITORY_URL
// This and the defaults below apply only when the build defines no value. An override must be a
// quoted string literal, since QStringLiteral needs one at compile time.
#define MORAVINE_REPOSITORY_URL "https://github.com/moravine/moravine"
#endif
#ifndef MORAVINE_AUTHOR_URL
#define MORAVINE_AUTHOR_URL "https://github.com/moravine"
#endif
#ifndef MORAVINE_CONTACT_ADDRESS
#define MORAVINE_CONTACT_ADDRESS "hello@moravine.app"
#endif
#ifndef MORAVINE_QQ_GROUP_NUMBER
#define MORAVINE_QQ_GROUP_NUMBER "865237491"
#endif
#ifndef MORAVINE_QQ_GROUP_URL
#define MORAVINE_QQ_GROUP_URL "https://qm.qq.com/q/moravine"
#endif

namespace moravine {

namespace {}  // namespace

QString AboutLinks::repositoryUri() { return QStringLiteral(MORAVINE_REPOSITORY_URL); }
QString AboutLinks::authorUri() { return QStringLiteral(MORAVINE_AUTHOR_URL); }
QString AboutLinks::contactAddress() { return QStringLiteral(MORAVINE_CONTACT_ADDRESS); }
QString AboutLinks::contactUri() { return QStringLiteral("mailto:") + contactAddress(); }
QString AboutLinks::qqGroupUri() { return QStringLiteral(MORAVINE_QQ_GROUP_URL); }
QString AboutLinks::qqGroupNumber() { return QStringLiteral(MORAVINE_QQ_GROUP_NUMBER); }

AboutPageModel::AboutPageModel(QObject *parent) : QObject(parent) {}

void AboutPageModel::openUri(const QString &uri) { _openUri(QPointer<AboutPageModel>(this), QUrl(uri)); }

QCoro::Task<void> AboutPageModel::_openUri(QPointer<AboutPageModel> self, QUrl url) {
    auto opening = openExternalLink(url);
    const ExternalLinkOutcome outcome = co_await std::move(opening);
    if (!self) co_return;
    // Only these two outcomes produce a message; any other ends silently.
    if (outcome == ExternalLinkOutcome::copied) emit self->message(linkCopiedMessage(url), 6000);
    if (outcome == ExternalLinkOutcome::failed) emit self->message(catalogText("about.openFailed"), 4000);
}

void AboutPageModel::checkForUpdates(QQuickItem *context) {
    if (_checking || !context) return;
    _check(QPointer<AboutPageModel>(this), QPointer<QQuickItem>(context));
}

QCoro::Task<void> AboutPageModel::_check(QPointer<AboutPageModel> self, QPointer<QQuickItem> context) {
    // A QCoro task starts running at once, so the flag is set before checkForUpdates returns and
    // self is still valid here. A second call then stops at the guard.
    self->_checking = true;
    emit self->changed();
    try {
        auto dialog = showUpdateDialog(context.data(), std::nullopt);
        co_await std::move(dialog);
    } catch (const std::exception &e) {
        // A failed dialog is only logged; execution continues below so that the busy flag is
        // cleared.
        DiagLog::warn(QStringLiteral("about"), QStringLiteral("update_dialog_failed"), {}, e);
    }
    if (!self) co_return;
    self->_checking = false;
    emit self->changed();
}

void AboutPageModel::exportDiagnostics() {
    if (_exporting) return;
    _export(QPointer<AboutPageModel>(this));
}

QCoro::Task<void> AboutPageModel::_export(QPointer<AboutPageModel> self) {
    self->_exporting = true;
    emit self->changed();
    // Stays empty when the export throws, which tells failure apart from a cancelled export: the
    // first shows an error, the second shows nothing.
    std::optional<DiagnosticExportResult> result;
    try {
        auto exportRecentLog = DiagnosticsPlatform::exportRecentLog();
        result = co_await std::move(exportRecentLog);
    } catch (const std::exception &e) {
        DiagLog::warn(QStringLiteral("about"), QStringLiteral("diagnostics_export_failed"), {}, e);
    }
    if (!self) co_return;
    // Cleared and announced before the message goes out, so a handler of that message already
    // finds the model idle.
    self->_exporting = false;
    emit self->changed();
    if (!result) {
        emit self->message(catalogText("about.exportFailed"), 6000);
    } else if (!result->cancelled) {
        emit self->message(
            (result->usedFallback ? catalogText("about.exportedFallback") : catalogText("about.exported")) +
                result->path,
            6000);
    }
}

void AboutPageModel::openSponsorDialog(QQuickItem *context) {
    if (!context) return;
    // The item is a parameter rather than a capture: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda at the end of this statement. The
    // model itself is not used, so no pointer to it is needed.
    [](QPointer<QQuickItem> item) -> QCoro::Task<void> {
        try {
            auto dialog = showSponsorDialog(item.data());
            co_await std::move(dialog);
        } catch (const std::exception &e) {
            DiagLog::warn(QStringLiteral("about"), QStringLiteral("sponsor_dialog_failed"), {}, e);
        }
    }(QPointer<QQuickItem>(context));
}

}  // namespace moravine

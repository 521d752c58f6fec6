/*
 * Turns the calls of a music download API into lists, flags and messages that a QML page can bind
 * to. Each user action starts a detached coroutine that reads the API from the provider container,
 * awaits one or two calls and then writes the members and emits changed(). Refresh and search
 * failures are kept in _error, while failures of queueing, cancelling and removing go out as
 * messages. Queueing a hit takes two steps: qualitiesOf() remembers the hit, then download() uses
 * it up.
 */
#include "features/plugins/presentation/music_download_page_controller.h"

#include "core/providers/provider_container.h"
#include "features/plugins/data/music_download_api.h"
#include "features/plugins/presentation/plugin_page_texts.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

#include <cmath>

namespace moravine {

MusicDownloadPageController::MusicDownloadPageController(QObject *parent) : QObject(parent) {}

// The first entry has an empty id, which equals the initial _selectedProvider; search() turns that
// id into nullopt, so no single source is named in the call.
QVariantList MusicDownloadPageController::providers() const {
    QVariantList list{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("name"), AppLocalizations::of().text(QStringLiteral("plugins.download.allSources"))}}};
    for (const MusicDownloadProvider &provider : _providers)
        list.append(QVariantMap{{QStringLiteral("id"), provider.id}, {QStringLiteral("name"), provider.displayName}});
    return list;
}

void MusicDownloadPageController::setSelectedProvider(const QString &id) {
    if (id == _selectedProvider) return;
    _selectedProvider = id;
    emit changed();
}

// Empty parts are dropped before joining, so no separator is left dangling: artist "A", no album
// and source "S" give "A · S".
QString MusicDownloadPageController::hitDetail(const MusicDownloadTrack &hit) {
    QStringList parts;
    for (const QString &part : {hit.artist, hit.album, hit.source})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" · "));
}

// An error message wins over progress. Otherwise 512 of 2048 bytes gives "25%" after the status,
// and a total of 0 gives the bare status, which also keeps the division away from zero.
QString MusicDownloadPageController::jobStatusLine(const MusicDownloadJob &job) {
    if (!job.errorMessage.isEmpty()) return job.status + QStringLiteral(" · ") + job.errorMessage;
    if (job.totalBytes > 0)
        return job.status + QStringLiteral(" · ") +
               QString::number(std::llround(double(job.progressBytes) * 100.0 / double(job.totalBytes))) + QLatin1Char('%');
    return job.status;
}

// Keeps the order of _results, because a row's place here is the index that qualitiesOf() takes.
QVariantList MusicDownloadPageController::results() const {
    QVariantList list;
    for (const MusicDownloadTrack &hit : _results)
        list.append(QVariantMap{{QStringLiteral("id"), hit.id},
                                {QStringLiteral("title"), hit.title},
                                {QStringLiteral("detail"), hitDetail(hit)},
                                {QStringLiteral("coverUrl"), hit.coverUrl}});
    return list;
}

QVariantList MusicDownloadPageController::jobs() const {
    QVariantList list;
    for (const MusicDownloadJob &job : _jobs)
        list.append(QVariantMap{{QStringLiteral("id"), job.id},
                                {QStringLiteral("title"), job.title},
                                {QStringLiteral("status"), jobStatusLine(job)},
                                {QStringLiteral("running"), job.isRunning()}});
    return list;
}

QString MusicDownloadPageController::errorText() const { return musicDownloadFailureText(_error); }

void MusicDownloadPageController::refresh() { _refreshTask(QPointer<MusicDownloadPageController>(this)); }

// The task runs at once up to its first suspension, still inside refresh(), so self needs no check
// until after the awaits.
QCoro::Task<void> MusicDownloadPageController::_refreshTask(QPointer<MusicDownloadPageController> self) {
    self->_loading = true;
    emit self->changed();
    auto api = ProviderContainer::instance().read(musicDownloadApiProvider);
    // Both asked at once; each failure is caught inside its own task so
    // that neither is left unawaited.
    std::exception_ptr failure;
    // The lambda captures nothing and takes the API as a parameter, which lives in the coroutine's
    // frame; a capture would die with the temporary lambda. The reference to failure holds because
    // this outer frame awaits both tasks before it ends.
    auto providersTask = [](std::shared_ptr<MusicDownloadApi> api, std::exception_ptr &failure)
        -> QCoro::Task<std::optional<QList<MusicDownloadProvider>>> {
        try {
            auto call = api->providers();
            co_return co_await std::move(call);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        co_return std::nullopt;
    }(api, failure);
    auto jobsTask = [](std::shared_ptr<MusicDownloadApi> api, std::exception_ptr &failure)
        -> QCoro::Task<std::optional<QList<MusicDownloadJob>>> {
        try {
            auto call = api->jobs();
            co_return co_await std::move(call);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        co_return std::nullopt;
    }(api, failure);
    std::optional<QList<MusicDownloadProvider>> providers = co_await std::move(providersTask);
    std::optional<QList<MusicDownloadJob>> jobs = co_await std::move(jobsTask);
    if (!self) co_return;
    // Both lists are replaced together or not at all: if one call fails, the other's answer is
    // dropped, the old lists stay and the first failure caught is shown.
    if (providers && jobs) {
        self->_providers = std::move(*providers);
        self->_jobs = std::move(*jobs);
        self->_error = nullptr;
    } else {
        self->_error = failure;
    }
    self->_loading = false;
    emit self->changed();
}

void MusicDownloadPageController::search(const QString &query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return;
    _searchTask(QPointer<MusicDownloadPageController>(this), trimmed,
                _selectedProvider.isEmpty() ? std::nullopt : std::optional<QString>(_selectedProvider));
}

QCoro::Task<void> MusicDownloadPageController::_searchTask(QPointer<MusicDownloadPageController> self, QString query,
                                                         std::optional<QString> provider) {
    // A counter, not a flag, because searches can overlap: with two under way, the first to end
    // leaves 1 and searching() stays true.
    ++self->_searching;
    emit self->changed();
    auto api = ProviderContainer::instance().read(musicDownloadApiProvider);
    try {
        auto call = api->search(query, provider);
        QList<MusicDownloadTrack> hits = co_await std::move(call);
        if (!self) co_return;
        self->_results = std::move(hits);
        self->_error = nullptr;
    } catch (...) {
        if (!self) co_return;
        self->_error = std::current_exception();
    }
    --self->_searching;
    emit self->changed();
}

// The old hit is cleared first, so a bad index leaves download() nothing to queue. The hit is
// copied, since a later search replaces _results.
QVariantList MusicDownloadPageController::qualitiesOf(int resultIndex) {
    QVariantList list;
    _sheetHit.reset();
    if (resultIndex < 0 || resultIndex >= _results.size()) return list;
    _sheetHit = _results.at(resultIndex);
    for (const MusicDownloadQuality &quality : _sheetHit->qualities)
        list.append(QVariantMap{{QStringLiteral("id"), quality.id}, {QStringLiteral("label"), quality.label}});
    if (list.isEmpty()) emit messageRequested(AppLocalizations::of().text(QStringLiteral("plugins.download.noQuality")));
    return list;
}

void MusicDownloadPageController::download(int qualityIndex) {
    if (!_sheetHit) return;
    // Taking the hit out lets one opened sheet queue at most once; an index out of range uses it
    // up as well.
    const MusicDownloadTrack hit = *std::exchange(_sheetHit, std::nullopt);
    if (qualityIndex < 0 || qualityIndex >= hit.qualities.size()) return;
    _enqueueTask(QPointer<MusicDownloadPageController>(this), hit, hit.qualities.at(qualityIndex));
}

QCoro::Task<void> MusicDownloadPageController::_enqueueTask(QPointer<MusicDownloadPageController> self,
                                                          MusicDownloadTrack hit, MusicDownloadQuality quality) {
    auto api = ProviderContainer::instance().read(musicDownloadApiProvider);
    try {
        auto call = api->enqueue(std::move(hit), std::move(quality));
        co_await std::move(call);
        if (!self) co_return;
        emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("plugins.download.queued")));
        // The new job appears in the list only through this reload.
        self->refresh();
    } catch (...) {
        if (!self) co_return;
        emit self->messageRequested(musicDownloadFailureText(std::current_exception()));
    }
}

void MusicDownloadPageController::cancel(const QString &jobId) {
    _jobTask(QPointer<MusicDownloadPageController>(this), jobId, true);
}

void MusicDownloadPageController::remove(const QString &jobId) {
    _jobTask(QPointer<MusicDownloadPageController>(this), jobId, false);
}

QCoro::Task<void> MusicDownloadPageController::_jobTask(QPointer<MusicDownloadPageController> self, QString jobId,
                                                      bool cancel) {
    auto api = ProviderContainer::instance().read(musicDownloadApiProvider);
    try {
        // Both calls share the same handling: success reloads the lists, failure becomes a message
        // and leaves _error as it was.
        auto call = cancel ? api->cancel(jobId) : api->remove(jobId);
        co_await std::move(call);
        if (!self) co_return;
        self->refresh();
    } catch (...) {
        if (!self) co_return;
        emit self->messageRequested(musicDownloadFailureText(std::current_exception()));
    }
}

}  // namespace moravine

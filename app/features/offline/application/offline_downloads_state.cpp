// The downloads state's values and the providers derived from the
// controller (one task, the overview, the completed downloads).

#include "features/offline/application/offline_downloads_controller.h"

#include "core/providers/provider_container.h"

#include <QPointer>

#include <algorithm>

namespace moravine {

namespace {

// A derived value is announced only when this comparison fails, so a field of OfflineDownloadTask
// left out here could change without the task and completed-downloads providers telling anyone. A
// new field that listeners show has to be added to the list.
bool sameTask(const OfflineDownloadTask &a, const OfflineDownloadTask &b) {
    return a.id == b.id && a.scope == b.scope && a.trackId == b.trackId && a.sourceUri == b.sourceUri &&
           a.status == b.status && a.downloadedBytes == b.downloadedBytes && a.totalBytes == b.totalBytes &&
           a.metadata == b.metadata && a.trackSnapshot == b.trackSnapshot && a.errorMessage == b.errorMessage;
}

// Compares position by position, so the same tasks in another order count as a change.
bool sameTasks(const QList<OfflineDownloadTask> &a, const QList<OfflineDownloadTask> &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameTask(a.at(i), b.at(i))) return false;
    return true;
}

}  // namespace

// ---- state ----------------------------------------------------------------------

const OfflineDownloadTask *OfflineDownloadsState::task(const QString &trackId) const {
    // The pointer leads into the tasks list, so it holds only while this state lives and the list
    // is not modified; copy the task to keep it. The first match wins.
    for (const OfflineDownloadTask &t : tasks)
        if (t.trackId == trackId) return &t;
    return nullptr;
}

// Sorts a copy and leaves the stored order alone. QString's < compares code units, so "t10" comes
// before "t2".
QList<OfflineDownloadTask> OfflineDownloadsState::orderedTasks() const {
    QList<OfflineDownloadTask> sorted = tasks;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const OfflineDownloadTask &a, const OfflineDownloadTask &b) { return a.trackId < b.trackId; });
    return sorted;
}

// Leaves this state untouched and returns a changed copy. A task with the same trackId is replaced
// where it stands, otherwise the new one goes to the end: from [a, b], a new b gives [a, b'] and c
// gives [a, b, c].
OfflineDownloadsState OfflineDownloadsState::withTask(const OfflineDownloadTask &task) const {
    OfflineDownloadsState copy = *this;
    for (OfflineDownloadTask &t : copy.tasks)
        if (t.trackId == task.trackId) {
            t = task;
            return copy;
        }
    copy.tasks.append(task);
    return copy;
}

// An id that no task has simply yields an equal copy.
OfflineDownloadsState OfflineDownloadsState::withoutTask(const QString &trackId) const {
    OfflineDownloadsState copy = *this;
    copy.tasks.removeIf([&](const OfflineDownloadTask &t) { return t.trackId == trackId; });
    return copy;
}

OfflineDownloadsOverview OfflineDownloadsOverview::fromState(const OfflineDownloadsState &state) {
    // The values are matched by position, so their order must follow the members of
    // OfflineDownloadsOverview.
    OfflineDownloadsOverview overview{state.quotaBytes, state.usedBytes, state.signedIn, state.directoryPath, {},
                                      state.directoryWriteProblem};
    for (const OfflineDownloadTask &t : state.tasks) overview.trackIds.append(t.trackId);
    // Sorting makes the ids independent of the order of the tasks, so a mere reordering gives the
    // same overview.
    std::sort(overview.trackIds.begin(), overview.trackIds.end());
    return overview;
}

// ---- providers ---------------------------------------------------------------------



namespace {

// A derived value that tells its listeners only when it changed: it
// listens to the controller and announces a change itself.
template <typename T, typename Compute, typename Same>
std::shared_ptr<T> derived(ProviderRef &ref, const ProviderBase &self, Compute compute, Same same) {
    auto value = std::make_shared<T>(compute(ref.read(offlineDownloadsControllerProvider)));
    const QPointer<ProviderContainer> container(&ref.container());
    // The listener holds the value weakly, so it does not keep it alive; once the last holder lets
    // go, the callback returns without computing anything.
    const std::weak_ptr<T> weak = value;
    // Only the address is kept for the later announcement, so the provider passed as self has to
    // outlive the listener.
    const ProviderBase *selfPtr = &self;
    ref.listen<OfflineDownloadsController>(
        offlineDownloadsControllerProvider,
        [weak, container, selfPtr, compute, same](const std::shared_ptr<OfflineDownloadsController> &controller) {
            auto alive = weak.lock();
            if (!alive || !container) return;
            T next = compute(controller);
            // An equal result stops here without an announcement. Otherwise the value is
            // overwritten in place before notifyChanged(), so listeners that read on being told
            // find the new content.
            if (same(*alive, next)) return;
            *alive = std::move(next);
            container->notifyChanged(*selfPtr);
        });
    return value;
}

}  // namespace

const ProviderFamily<OfflineDownloadTaskValue, QString> offlineDownloadTaskProvider(
    QStringLiteral("offlineDownloadTaskProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        return derived<OfflineDownloadTaskValue>(
            ref, offlineDownloadTaskProvider(trackId),
            [trackId](const std::shared_ptr<OfflineDownloadsController> &c) {
                OfflineDownloadTaskValue v;
                // The task is copied out of the state, because the pointer from task() would not
                // survive a later change of the list.
                if (c && c->state())
                    if (const OfflineDownloadTask *t = c->state()->task(trackId)) v.task = *t;
                return v;
            },
            [](const OfflineDownloadTaskValue &a, const OfflineDownloadTaskValue &b) {
                // One side with a task and the other without is a change; two empty values are
                // equal.
                if (a.task.has_value() != b.task.has_value()) return false;
                return !a.task || sameTask(*a.task, *b.task);
            });
    },
    ProviderLifetime::autoDispose);

const Provider<OfflineDownloadsOverviewValue> offlineDownloadsOverviewProvider(
    QStringLiteral("offlineDownloadsOverviewProvider"),
    [](ProviderRef &ref) {
        return derived<OfflineDownloadsOverviewValue>(
            ref, offlineDownloadsOverviewProvider,
            [](const std::shared_ptr<OfflineDownloadsController> &c) {
                OfflineDownloadsOverviewValue v;
                // Without a controller the overview counts as loading, with its other members left
                // at their defaults.
                v.loading = !c || c->isLoading();
                if (c && c->state()) v.overview = OfflineDownloadsOverview::fromState(*c->state());
                if (c) v.error = c->error();
                return v;
            },
            [](const OfflineDownloadsOverviewValue &a, const OfflineDownloadsOverviewValue &b) {
                return a.loading == b.loading && a.error == b.error && a.overview == b.overview;
            });
    },
    ProviderLifetime::keepAlive);

const Provider<OfflineCompletedDownloadTasks> offlineCompletedDownloadTasksProvider(
    QStringLiteral("offlineCompletedDownloadTasksProvider"),
    [](ProviderRef &ref) {
        return derived<OfflineCompletedDownloadTasks>(
            ref, offlineCompletedDownloadTasksProvider,
            [](const std::shared_ptr<OfflineDownloadsController> &c) {
                OfflineCompletedDownloadTasks v;
                if (c && c->state())
                    for (const OfflineDownloadTask &t : c->state()->tasks)
                        if (t.status == OfflineDownloadStatus::completed) v.tasks.append(t);
                return v;
            },
            [](const OfflineCompletedDownloadTasks &a, const OfflineCompletedDownloadTasks &b) {
                return sameTasks(a.tasks, b.tasks);
            });
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine

#pragma once
// The state holders of library administration: the administrator's full
// library list, the scanner's status and the watcher. Each holds one answer
// (loading, then a value or a failure) until it is invalidated or nothing
// watches it any more; the management page and the library event refresh
// invalidate them after changes.

#include "core/providers/provider.h"
#include "features/management/domain/library_admin_models.h"
#include "library/application/tracks_async_value.h"

#include <QList>

namespace moravine {

extern const Provider<TracksAsyncValue<QList<LibrarySummary>>> adminLibrariesProvider;
extern const Provider<TracksAsyncValue<LibraryStatus>> libraryStatusProvider;
extern const Provider<TracksAsyncValue<LibraryWatchStatus>> libraryWatchStatusProvider;

}  // namespace moravine

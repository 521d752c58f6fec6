#pragma once
// The server's libraries as the signed-in user sees them (GET
// /api/v1/libraries). The library switcher of the tracks page offers the
// music libraries; a stored selection that names none of them reads as
// every library (resolveMusicLibrarySelection).

#include "core/providers/provider.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/library_summary.h"

#include <QList>

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

// GET /api/v1/libraries: its "libraries" list, items that are not objects
// skipped, in the server's order. Any failure (a body that is not an object,
// a list that is not a list, one bad record) is an ApiError.
QCoro::Task<QList<LibrarySummary>> fetchVisibleLibraries(std::shared_ptr<HttpClient> client);

// The visible libraries, loaded through the shared HTTP client; released
// when nothing watches it. Invalidated after library changes so that its
// next reader fetches again.
extern const Provider<TracksAsyncValue<QList<LibrarySummary>>> librariesProvider;

}  // namespace moravine

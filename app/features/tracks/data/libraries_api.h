#pragma once
// The server's libraries as the signed-in user sees them (GET
// /api/v1/libraries) and the helpers that pick the music and music-video
// libraries out of that list. The library switcher of the tracks page offers
// the music libraries; a stored selection that names none of them reads as
// every library.

#include "core/providers/provider.h"
#include "features/tracks/application/tracks_async_value.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

struct LibrarySummary {
    QString id;
    QString name;
    int trackCount = 0;
    QString kind;  // as received; compare through normalizedLibraryKind
    int directoryCount = 0;  // mounted directories ("directories" list; 0 without one)

    // "id", "name" and "kind" as text (a number 7 reads as "7", missing or
    // null as empty), "track_count" as a whole number (missing or null: 0).
    // A track count that is not a number fails with ApiError.
    static LibrarySummary fromJson(const QJsonObject &json);
};

// The kind trimmed and lower-cased; "music" for a blank kind.
QString normalizedLibraryKind(const QString &kind);
bool isMusicVideoLibrary(const LibrarySummary &library);
// The libraries of kind music, in list order.
QList<LibrarySummary> musicLibraries(const QList<LibrarySummary> &libraries);
// "all" for an all-libraries id; the trimmed id when a music library of the
// list has it; "all" otherwise.
QString resolveMusicLibrarySelection(const std::optional<QString> &libraryId,
                                     const QList<LibrarySummary> &libraries);

// GET /api/v1/libraries: its "libraries" list, items that are not objects
// skipped. Any failure (a body that is not an object, a list that is not a
// list, one bad record) is an ApiError.
QCoro::Task<QList<LibrarySummary>> fetchVisibleLibraries(std::shared_ptr<HttpClient> client);

// The visible libraries, loaded through the shared HTTP client; released
// when nothing watches it.
extern const Provider<TracksAsyncValue<QList<LibrarySummary>>> librariesProvider;

}  // namespace moravine

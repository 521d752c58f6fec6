#pragma once
// What the tracks API's files share: its module name for the logs, the
// library filter, the error mapping, and the calls one
// file makes of the other's (the whole list's groups, in
// tracks_api_group_index.cpp, fall back to the id list and its batches).

#include "core/network/api_error.h"
#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "library/data/tracks_api.h"
#include "library/domain/library_group_index.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

namespace tracks_calls {

extern const QString kTracksApiModule;

void addLibrary(HttpQueryItems &query, const std::optional<QString> &libraryId);
// Logs the failure in flight as an error of `action` and gives the ApiError
// to throw.
ApiError loggedApiError(const QString &action, std::exception_ptr failure);
// The failure of the HTTP client, if that is what `failure` is.
std::optional<HttpFailure> asHttpFailure(const std::exception_ptr &failure);

// The id list, then the tracks in batches: for a server whose unpaged list
// is not there.
QCoro::Task<TrackList> fetchAllTracksByIdListImpl(std::shared_ptr<HttpClient> client,
                                                  std::optional<QString> libraryId);
// The groups of the whole library, read from the unpaged list as it streams
// in (or from the id list and its batches where the server has no unpaged
// list).
QCoro::Task<LibraryGroupIndex> fetchLibraryGroupIndexImpl(std::shared_ptr<HttpClient> client,
                                                          std::optional<QString> libraryId);

}  // namespace tracks_calls
}  // namespace moravine

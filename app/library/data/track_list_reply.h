#pragma once
// Reading the track list's replies: a page or a whole list asked for as raw
// JSON, read straight from its bytes (on a worker where it may be large),
// and the whole list in its compact form, also as it arrives.

#include "core/network/http_client.h"
#include "library/domain/library_group_index.h"
#include "library/domain/library_group_stream.h"
#include "library/domain/track.h"

#include <QCoroTask>
#include <QJsonValue>

#include <memory>

namespace moravine {

// A body that says it is JSON and does not parse (cut off, or a page of
// another kind) is a failed reply, not an empty list.
QJsonValue decodeTrackListBody(const QByteArray &body);

// A track-list reply, asked for as raw JSON: read straight from its bytes
// when it is JSON (large lists need no document), else an empty list.
TrackList trackListOf(const HttpResponseData &reply);

// The same on a worker: a reply of any size never holds up the window.
QCoro::Task<TrackList> readTrackListOnWorker(HttpResponseData reply);

// A whole-list reply in its compact form: straight from its bytes when the
// scanner reads them, else from the list read whole (the same rows, and the
// error of a malformed reply).
LibraryGroupIndex groupIndexOf(const HttpResponseData &reply);

// The whole list as it arrives: the pieces of an accepted reply that says
// it is large go to a stream of its own (one for each attempt), which reads
// them on its threads while the rest is in transit, so the body itself is
// never kept; a smaller one is kept and read once it is in.
struct StreamedTrackList {
    // Below this a list is read at once: threads would cost more than they gain.
    static constexpr qint64 kStreamFrom = 4 * 1024 * 1024;

    HttpResponseData reply;  // the accepted reply, its body only when kept
    std::shared_ptr<LibraryGroupStream> stream;

    // The whole list's GET, its accepted body going to `into` piece by piece.
    static HttpRequest request(const std::shared_ptr<StreamedTrackList> &into, const HttpQueryItems &query);
};

}  // namespace moravine

// The whole library's groups (albums, artists, ...), read from the unpaged
// track list on workers as its bytes arrive.

#include "library/data/tracks_api_calls.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/async/on_worker.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/network/http_transport.h"
#include "library/data/track_list_reply.h"
#include "library/domain/library_group_stream.h"

#include <QThreadPool>

#include <utility>

namespace moravine::tracks_calls {

namespace {

// The unpaged list, read whole where the stream could not read it.
const QString kWholeTrackListPath = QStringLiteral("/api/v1/tracks");

// The pages of memory the process freed, handed back to the system.
void handBackHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

QCoro::Task<LibraryGroupIndex> fetchLibraryGroupIndexImpl(std::shared_ptr<HttpClient> client,
                                                          std::optional<QString> libraryId) {
    std::exception_ptr failure;
    try {
        HttpQueryItems query;
        addLibrary(query, libraryId);
        auto received = std::make_shared<StreamedTrackList>();
        auto sending = client->send(StreamedTrackList::request(received, query));
        co_await std::move(sending);
        std::optional<LibraryGroupIndex> streamed;
        bool handedBack = false;
        if (std::shared_ptr<LibraryGroupStream> stream = std::exchange(received->stream, nullptr)) {
            // The stream, its threads and the body's buffer are freed beside,
            // not on the way to the lists; the heap is handed back once they
            // are.
            auto finishing = onWorker([stream = std::move(stream)]() mutable {
                std::optional<LibraryGroupIndex> index = stream->finish();
                QThreadPool::globalInstance()->start([stream = std::move(stream)]() mutable {
                    stream.reset();
                    handBackHeap();
                });
                return index;
            });
            streamed = co_await std::move(finishing);
            handedBack = bool(streamed);
        } else {
            auto reading = onWorker([reply = std::exchange(received->reply, HttpResponseData())]() mutable {
                LibraryGroupIndex index = groupIndexOf(reply);
                reply = HttpResponseData();
                return index;
            });
            streamed = co_await std::move(reading);
        }
        if (!streamed) {
            // A body the stream does not read is asked for again and read
            // whole: the same rows, or the error of a malformed reply.
            DiagLog::diagnostic(kTracksApiModule, QStringLiteral("all_tracks_read_whole"), {});
            auto again = client->send(HttpRequest::get(kWholeTrackListPath, query).withResponseType(HttpResponseType::rawJson));
            HttpResponseData reply = co_await std::move(again);
            auto reading = onWorker([reply = std::move(reply)]() mutable {
                LibraryGroupIndex index = groupIndexOf(reply);
                reply = HttpResponseData();
                return index;
            });
            streamed = co_await std::move(reading);
        }
        LibraryGroupIndex index = *std::move(streamed);
        // The reply and its readers' scratch are freed by now; their pages
        // stay with the process unless the heap is handed back.
        if (!handedBack) QThreadPool::globalInstance()->start(handBackHeap);
        co_return index;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<HttpFailure> httpFailure = asHttpFailure(failure);
    const int status = httpFailure && httpFailure->response() ? httpFailure->response()->statusCode : 0;
    if (status != 404 && status != 405 && status != 501)
        throw loggedApiError(QStringLiteral("operation_failed"), failure);
    DiagLog::diagnostic(kTracksApiModule, QStringLiteral("all_tracks_by_id_list"), {{"status", status}});
    auto fetching = fetchAllTracksByIdListImpl(client, libraryId);
    TrackList list = co_await std::move(fetching);
    auto reducing = onWorker([tracks = std::move(list.tracks)]() { return LibraryGroupIndex::fromTracks(tracks); });
    co_return co_await std::move(reducing);
}

}  // namespace moravine::tracks_calls

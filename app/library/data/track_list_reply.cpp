#include "library/data/track_list_reply.h"

#include "core/async/on_worker.h"
#include "core/network/http_transport.h"

#include <stdexcept>

namespace moravine {

namespace {
const QString kWholeListPath = QStringLiteral("/api/v1/tracks");
}  // namespace

// A body that says it is JSON and does not parse (cut off, or a page of
// another kind) is a failed reply, not an empty list.
QJsonValue decodeTrackListBody(const QByteArray &body) {
    QJsonValue value = decodeJsonBody(body);
    if (value.isUndefined() && !body.trimmed().isEmpty())
        throw std::runtime_error("The track list reply is not valid JSON");
    return value;
}

// A track-list reply, asked for as raw JSON: read straight from its bytes
// when it is JSON (large lists need no document), else an empty list.
TrackList trackListOf(const HttpResponseData &reply) {
    if (!isJsonContentType(reply.headers.value("Content-Type"))) return TrackList::fromJson(QJsonValue::Undefined);
    return TrackList::fromJsonBody(reply.body, decodeTrackListBody);
}

// The same on a worker: a reply of any size (a page the server filled with
// far more than was asked for, a whole library) never holds up the window.
QCoro::Task<TrackList> readTrackListOnWorker(HttpResponseData reply) {
    auto reading = onWorker([reply = std::move(reply)]() {
        TrackList list = trackListOf(reply);
        list.tracks.squeeze();
        return list;
    });
    co_return co_await std::move(reading);
}

// A whole-list reply in its compact form: straight from its bytes when the
// scanner reads them, else from the list read whole (the same rows, and the
// error of a malformed reply).
LibraryGroupIndex groupIndexOf(const HttpResponseData &reply) {
    if (isJsonContentType(reply.headers.value("Content-Type")))
        if (std::optional<LibraryGroupIndex> index = LibraryGroupIndex::fromJsonBody(reply.body))
            return *std::move(index);
    return LibraryGroupIndex::fromTracks(trackListOf(reply).tracks);
}

HttpRequest StreamedTrackList::request(const std::shared_ptr<StreamedTrackList> &into, const HttpQueryItems &query) {
    HttpRequest request = HttpRequest::get(kWholeListPath, query).withResponseType(HttpResponseType::rawJson);
    HttpDownloadTarget pieces;  // no path: no file, the pieces only
    pieces.onAccepted = [into](int status, const HttpHeaders &headers) -> std::optional<qint64> {
        into->reply = HttpResponseData();
        into->reply.statusCode = status;
        into->reply.headers = headers;
        bool announced = false;
        const qint64 length = headers.value("Content-Length").trimmed().toLongLong(&announced);
        const bool large = !announced || length >= kStreamFrom;
        into->stream = large && isJsonContentType(headers.value("Content-Type"))
                           ? std::make_shared<LibraryGroupStream>()
                           : nullptr;
        return 0;
    };
    pieces.onChunk = [into](const QByteArray &piece) {
        if (into->stream) into->stream->feed(piece);
        else into->reply.body += piece;
    };
    // Or, received whole into one buffer, where its bytes lie: the stream
    // cuts and reads them there (no piece is copied out).
    pieces.onArrivedInPlace = [into](const QSharedPointer<char> &whole, qint64 arrived) {
        if (into->stream) {
            into->stream->arrivedInPlace(whole, arrived);
            return;
        }
        QByteArray &body = into->reply.body;
        if (arrived > body.size()) body.append(whole.data() + body.size(), arrived - body.size());
    };
    // Read on the transport's own thread: the pieces keep coming while the
    // window builds the page that asked for them. `into` is the caller's
    // again once the call has ended.
    pieces.readOnOwnThread = true;
    request.download = std::move(pieces);
    return request;
}

}  // namespace moravine

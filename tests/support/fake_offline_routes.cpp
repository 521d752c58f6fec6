/*
 * Answers the offline, stream, lyrics and artwork requests of a music client from one shared
 * backend that a test fills and adjusts. Media requests go through answer(), which records them,
 * picks between an error, a 416, a partial and a full reply, and then sends the body at once or in
 * timed pieces. Lyrics and artwork are plain lookups that leave no entry in the backend's own
 * record. The backend is read anew for each request, so a setting changed between two requests
 * affects the second.
 */
#include "support/fake_offline_routes.h"

#include "support/fake_stream_routes.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>

namespace moravine::test {

// Gives 64 lower-case hex digits, the form that answer() uses for the default version and, in
// quotes, for the default ETag.
QByteArray FakeOfflineMediaBackend::sha256Hex(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// An unknown id gets a generated tone that is stored on first use, so later requests, resumed ones
// included, see the same bytes and hash. The id's hash picks a pitch from 220 to 659, which makes
// the bytes of different tracks likely to differ.
FakeOfflineMediaBackend::Media &FakeOfflineMediaBackend::mediaFor(const QString &trackId) {
    auto it = media.find(trackId);
    if (it == media.end()) {
        Media tone;
        tone.bytes = generateToneWav(1000, 22050, 220.0 + double(qHash(trackId) % 440));
        it = media.insert(trackId, tone);
    }
    return *it;
}

namespace {

// Writes `body` in pieces, then ends the reply (a sized reply that got
// fewer bytes than announced is thereby cut short).
void trickle(HttpResponder responder, QByteArray body, int pieceBytes, int delayMs) {
    // Ends the chain of timers once the client has gone. Until then the responder copy held by
    // each timer keeps the request open.
    if (!responder.isConnected()) return;
    if (body.isEmpty()) {
        responder.endStream();
        return;
    }
    // pieceBytes must be above zero, or the rest would never shrink. A 10-byte body in pieces of 4
    // goes out as 4, 4 and 2 bytes, and the reply ends one delay after the last piece.
    responder.writeChunk(body.left(pieceBytes));
    QTimer::singleShot(delayMs, [responder, rest = body.mid(pieceBytes), pieceBytes, delayMs] {
        trickle(responder, rest, pieceBytes, delayMs);
    });
}

}  // namespace

void FakeOfflineMediaBackend::answer(const QString &kind, const RecordedRequest &request, HttpResponder responder) {
    Request record;
    record.kind = kind;
    record.trackId = request.param(QStringLiteral("id"));
    record.embed = request.queryValue(QStringLiteral("embed"));
    record.accessToken = request.queryValue(QStringLiteral("access_token"));
    record.range = request.header("Range");
    record.ifRange = request.header("If-Range");

    const bool missing = kind == QLatin1String("offline") ? offlineMissing.contains(record.trackId)
                                                           : streamMissing.contains(record.trackId);
    // A forced status applies to every track and also replaces the 404 of a missing one.
    if (missing || forcedStatus) {
        record.status = forcedStatus.value_or(404);
        requests.append(record);
        responder.reply(HttpResponse::error(record.status, QStringLiteral("Not available"), QStringLiteral("not_found")));
        return;
    }
    const Media &item = mediaFor(record.trackId);
    const QByteArray hash = sha256Hex(item.bytes);
    // An unset ETag or version falls back to the hash, while one set to an empty value leaves its
    // header out.
    const QByteArray eTag = item.eTag.value_or('"' + hash + '"');
    const QByteArray version = item.mediaVersion.value_or(hash);

    HttpHeaders headers;
    headers.emplaceBack("Accept-Ranges", "bytes");
    if (!eTag.isEmpty()) headers.emplaceBack("ETag", eTag);
    if (!version.isEmpty()) headers.emplaceBack("X-Media-Version", version);
    if (!item.digest.isEmpty()) headers.emplaceBack("Digest", item.digest);
    if (!item.lastModified.isEmpty()) headers.emplaceBack("Last-Modified", item.lastModified);

    int status = 200;
    QByteArray body = item.bytes;
    const qint64 size = item.bytes.size();
    // A range counts only if If-Range is absent, ignored by setting, or equal byte for byte to the
    // current ETag or date. Otherwise the client gets the whole body with 200, so it cannot join
    // old and new bytes.
    const bool validatorMatches = record.ifRange.isEmpty() || ignoreIfRange ||
                                  (!eTag.isEmpty() && record.ifRange == eTag) ||
                                  (!item.lastModified.isEmpty() && record.ifRange == item.lastModified);
    const bool rangeApplies = !record.range.isEmpty() && validatorMatches;
    if (rangeApplies && record.range.startsWith("bytes=") && record.range.endsWith('-')) {
        bool ok = false;
        // Only open-ended ranges are honoured: "bytes=100-" has 10 characters, so 3 are taken from
        // position 6, giving 100. With 1000 bytes that yields 900 bytes and "bytes 100-999/1000".
        // Forms such as "bytes=0-99" get the full 200 reply.
        const qint64 start = record.range.mid(6, record.range.size() - 7).toLongLong(&ok);
        // A start equal to the size is already past the last byte, so resuming a complete file
        // gets 416.
        if (ok && start >= size) {
            record.status = 416;
            requests.append(record);
            responder.reply(HttpResponse::empty(416).withHeader("Content-Range", "bytes */" + QByteArray::number(size)));
            return;
        }
        if (ok) {
            status = 206;
            body = item.bytes.mid(start);
            headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(start) + '-' +
                                                     QByteArray::number(size - 1) + '/' + QByteArray::number(size));
        }
    }
    record.status = status;
    // Recorded before anything is sent, so the entry is there when the client sees the reply.
    requests.append(record);

    // Error and 416 replies return earlier and do not use up a cut.
    const bool cut = cutReplies > 0 && cutAfterBytes >= 0;
    if (cut) --cutReplies;
    if (chunked) {
        responder.beginStream(status, item.contentType, headers);
    } else {
        // Announces the full length even when the reply is cut: with 900 bytes and a cut after
        // 100, the client is promised 900 and sees the connection close after 100.
        responder.beginSizedStream(body.size(), status, item.contentType, headers);
    }
    const QByteArray sent = cut ? body.left(cutAfterBytes) : body;
    if (trickleChunkBytes > 0) {
        trickle(responder, sent, trickleChunkBytes, trickleDelayMs);
        return;
    }
    responder.writeChunk(sent);
    responder.endStream();
}

// The route handlers share ownership of the backend with the caller, so it lives as long as either
// needs it. Without serveStream, a stream route registered earlier stays as it was.
std::shared_ptr<FakeOfflineMediaBackend> registerOfflineRoutes(FakeMoravineServer &server, bool serveStream) {
    auto backend = std::make_shared<FakeOfflineMediaBackend>();
    server.routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/offline"),
                         [backend](const RecordedRequest &request, HttpResponder responder) {
                             backend->answer(QStringLiteral("offline"), request, std::move(responder));
                         });
    if (serveStream) {
        server.routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/stream"),
                             [backend](const RecordedRequest &request, HttpResponder responder) {
                                 backend->answer(QStringLiteral("stream"), request, std::move(responder));
                             });
    }
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"), [backend](const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        // A status set for a track wins over lyrics stored for it.
        if (backend->lyricsStatus.contains(id))
            return HttpResponse::error(backend->lyricsStatus.value(id), QStringLiteral("Lyrics failed"));
        if (!backend->lyrics.contains(id)) return HttpResponse::error(404, QStringLiteral("No lyrics"), QStringLiteral("not_found"));
        return HttpResponse::json(backend->lyrics.value(id));
    });
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [backend](const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        if (!backend->artwork.contains(id)) return HttpResponse::error(404, QStringLiteral("No artwork"), QStringLiteral("not_found"));
        return HttpResponse::bytes(backend->artwork.value(id), "image/png");
    });
    return backend;
}

}  // namespace moravine::test

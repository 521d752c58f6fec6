#pragma once
// Offline media of the fake Moravine server:
//
//   GET /api/v1/tracks/:id/offline   (embed=tags is recorded)
//   GET /api/v1/tracks/:id/stream    (only with serveStream; else leave it to fake_stream_routes)
//   GET /api/v1/tracks/:id/lyrics    GET /api/v1/tracks/:id/artwork
//
// Each track's media is a real WAV tone unless a test sets its bytes. The
// reply carries "ETag" (the quoted SHA-256 of the bytes, unless the test
// gives another), "X-Media-Version" (the SHA-256 unless set) and "Accept-
// Ranges: bytes"; a single "Range: bytes=N-" is answered 206 with
// Content-Range, 416 past the end, and a full 200 when "If-Range" names
// another ETag (the media changed). Tests can cut the next replies short
// (the connection closes after `cutAfterBytes` body bytes), trickle a body
// in small pieces, drop Content-Length (chunked), and change a track's
// bytes between requests.
//
//   auto offline = registerOfflineRoutes(server);
//   offline->cutAfterBytes = 5000; offline->cutReplies = 1;
//   ... download, then download again: the second request has a Range ...
//   QCOMPARE(offline->requests.last().range, "bytes=5000-");

#include "support/fake_moravine_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

class FakeOfflineMediaBackend {
public:
    struct Media {
        QByteArray bytes;
        std::optional<QByteArray> eTag;          // default: "\"<sha256>\""; empty: none sent
        std::optional<QByteArray> mediaVersion;  // default: <sha256>; empty: none sent
        QByteArray digest;                       // sent as Digest when not empty
        QByteArray contentType = "audio/wav";
        QByteArray lastModified;                 // sent as Last-Modified when not empty
    };

    struct Request {
        QString kind;  // "offline" or "stream"
        QString trackId;
        QString embed;
        QString accessToken;
        QByteArray range;
        QByteArray ifRange;
        int status = 0;
    };

    QHash<QString, Media> media;       // by track id; a missing id gets a tone
    QSet<QString> offlineMissing;      // /offline answers 404 for these
    QSet<QString> streamMissing;       // /stream answers 404 for these
    std::optional<int> forcedStatus;   // every media reply answers this status
    qint64 cutAfterBytes = -1;         // with cutReplies > 0: body cut after this many bytes
    int cutReplies = 0;                // how many of the next replies are cut
    bool chunked = false;              // no Content-Length (a chunked body)
    bool ignoreIfRange = false;        // serves a Range whatever "If-Range" names (a careless server)
    int trickleChunkBytes = 0;         // > 0: the body goes out in pieces of this size
    int trickleDelayMs = 20;           // between pieces
    QList<Request> requests;

    QHash<QString, QJsonObject> lyrics;   // by track id; missing: 404
    QHash<QString, int> lyricsStatus;     // forced status for a track's lyrics
    QHash<QString, QByteArray> artwork;   // by track id; missing: 404

    Media &mediaFor(const QString &trackId);
    static QByteArray sha256Hex(const QByteArray &bytes);

    void answer(const QString &kind, const RecordedRequest &request, HttpResponder responder);
};

std::shared_ptr<FakeOfflineMediaBackend> registerOfflineRoutes(FakeMoravineServer &server, bool serveStream = true);

}  // namespace moravine::test

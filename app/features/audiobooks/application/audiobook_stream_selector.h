#pragma once
// AudiobookStreamSelector: the address a chapter's track is streamed from.
//
//   <server>/api/v1/tracks/<id>/stream?seek_nonce=<n>[&proxy=1]&access_token=…
//
// Every address carries a fresh `seek_nonce`, so the engine never reuses a
// stream it opened before. A .strm chapter (a remote stream the server
// relays) goes through the server (`proxy=1`). Asked for a place past its
// start, it is started there by the server (`start_ms`, transcoded to AAC
// 128k) when the server says it can (`seek_stream` of its status);
// otherwise the engine starts the plain stream at that offset. The answer
// is kept for the server that gave it: after a switch to another server it
// is asked again; a failed question is asked again next time.
//
// The address carries the media token: it goes to the engine only, never
// to a log or the screen.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class AudiobookApi;

struct AudiobookStreamSelection {
    QUrl uri;
    // Where the engine starts in the stream.
    qint64 startOffsetMs = 0;
    // The chapter position at the stream's start (a time-shifted stream).
    qint64 absolutePositionMs = 0;
};

class AudiobookStreamSelector {
public:
    struct Hooks {
        // The audiobook API of the current server (may answer null).
        std::function<std::shared_ptr<AudiobookApi>()> api;
        // The active server's base URL.
        std::function<QString()> serverBaseUrl;
    };

    explicit AudiobookStreamSelector(Hooks hooks);

    // The stream of `trackId` for a start at `absolutePositionMs`. Never
    // fails: without an answer about time shifts the plain stream is used.
    QCoro::Task<AudiobookStreamSelection> select(QString trackId, qint64 absolutePositionMs, bool isStrm);
    // Forgets the answer about time shifts.
    void forgetServer();

private:
    struct Shared {
        Hooks hooks;
        quint64 nonce = 0;
        bool seekStreamSupported = false;
        // Whose answer seekStreamSupported is: the API and the server.
        std::weak_ptr<AudiobookApi> answeredBy;
        QString answeredFor;
    };
    static QCoro::Task<AudiobookStreamSelection> run(std::shared_ptr<Shared> shared, QString trackId,
                                                     qint64 absolutePositionMs, bool isStrm);
    static QCoro::Task<bool> supportsSeekStream(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

}  // namespace moravine

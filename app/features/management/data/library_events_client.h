#pragma once
// The connection to the server's library event stream: a plain streaming
// GET of /api/v1/library/events outside the shared HTTP client. It sends no
// bearer token and no relay headers; the media access token in its query is
// its only credential.
//
// StreamingLibraryEventsClient keeps one connection open for as long as the
// stream object it returns lives, and reconnects on its own: after a failed
// attempt, an HTTP error, malformed bytes, or a dropped or ended connection,
// it waits 1 s, then 2, 4, 8, 16 and 30 s at most; every event delivered
// brings the next wait back to 1 s. A quiet connection is never dropped by
// the client: the server may stay silent for as long as nothing changes.
// Each attempt builds its URL anew, so it carries the media token current at
// that moment (a media token expires; an expired one is not retried for
// ever). None of these failures reaches the listener.
//
// The first failure after a connection that delivered events is noted once
// in the diagnostic log, through DiagLog, which redacts the token.

#include "core/providers/provider.h"
#include "features/management/data/library_event_parser.h"
#include "features/management/domain/library_event.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace moravine {

// <base URL>/api/v1/library/events?access_token=<effective media token>
// (no token parameter without a token). A blank base URL gives the
// unconfigured placeholder host; an invalid one throws ServerUrlError.
QUrl buildLibraryEventsUri(const QString &serverBaseUrl);

// The lines of one connection. Emits lineReceived for each line, then
// exactly one ended(): with an empty text when the body ended normally, or
// the failure's text. cancel() stops it without a further signal.
class LibraryEventLineSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void cancel() = 0;
    // The status the server answered with when it refused the stream; 0
    // while none is known.
    virtual int refusedStatus() const { return 0; }

Q_SIGNALS:
    void lineReceived(const QString &line);
    void ended(const QString &failure);
};

class StreamingLibraryEventsTransport {
public:
    virtual ~StreamingLibraryEventsTransport() = default;
    // Opens one connection of its own: GET with "accept: text/event-stream"
    // and "cache-control: no-cache". A status other than 200 ends it with
    // "Library events request failed with status <status>."; a 200 body is
    // read as strict UTF-8 lines. The source is a child of `parent`.
    virtual LibraryEventLineSource *open(const QUrl &uri, QObject *parent);
};

// The plain timer wait between attempts; replaceable so that tests can run
// the reconnect rule on a clock of their own. `done` runs after `delay`,
// unless `context` has gone by then.
using LibraryEventsWait = std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> done)>;

struct LibraryEventsClientOptions {
    std::shared_ptr<StreamingLibraryEventsTransport> transport = std::make_shared<StreamingLibraryEventsTransport>();
    std::chrono::milliseconds initialDelay{1000};
    std::chrono::milliseconds maxDelay{30'000};
    LibraryEventsWait wait;  // empty: a plain timer
    // Asks for a new media token. A 401 (the token in the URL is no longer
    // accepted) calls it once, and the next attempt follows at once with the
    // URL built anew; until an event arrives again, further 401s wait as
    // any failure does. Empty: never asked.
    std::function<QCoro::Task<void>()> renewMediaToken;
};

class LibraryEventsClient {
public:
    virtual ~LibraryEventsClient() = default;
    // The events of the URL that `uri` builds at every attempt. The stream
    // never fails or ends by itself; destroying it stops everything.
    virtual std::shared_ptr<LibraryEventStream> events(std::function<QUrl()> uri) = 0;
};

class StreamingLibraryEventsClient final : public LibraryEventsClient {
public:
    explicit StreamingLibraryEventsClient(LibraryEventsClientOptions options = {});
    std::shared_ptr<LibraryEventStream> events(std::function<QUrl()> uri) override;

    const LibraryEventsClientOptions &options() const { return _options; }

private:
    LibraryEventsClientOptions _options;
};

// The app's one client (1 s first wait, 30 s at most).
extern const Provider<LibraryEventsClient> libraryEventsClientProvider;

}  // namespace moravine

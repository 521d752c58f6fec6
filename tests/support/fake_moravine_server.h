#pragma once
// FakeMoravineServer: an in-process HTTP/1.1 server on the loopback interface
// that plays the Moravine music server in tests and in the stand-alone demo
// server. Each test registers the routes it needs, tells each route how to
// answer and afterwards reads the record of what the client sent.
//
// Why a small QTcpServer-based server and not QHttpServer: Qt 6.4's
// QHttpServer keeps a whole response in memory, has no chunked replies (which
// server-sent events need), cannot hold a request open and answer it later
// while the connection stays usable for keep-alive, and gives no clean way to
// drop a connection without a reply. Tests need exact control over all of
// that, and HTTP/1.1 framing for one client library is a few hundred lines.
//
// Behaviour in short:
// - listens only on loopback addresses (127.0.0.0/8, ::1), on a random port
//   unless one is given; any number of instances can run at once;
// - keep-alive: HTTP/1.1 connections stay open unless the client sends
//   "Connection: close"; requests on one connection are answered in order;
// - request bodies may come with Content-Length or chunked;
// - routes match by method ("*" for any) and path pattern: exact segments,
//   ":name" segments (available as params) and a trailing "*" (the rest of
//   the path, param "*"); the first matching route in registration order
//   answers, and registering the same method and pattern again replaces the
//   earlier handler in place;
// - unknown routes answer 404 with a JSON error body;
// - GET /healthz answers {"status":"ok"} out of the box (tests may override).
//
// Note for tests that drop connections: QNetworkAccessManager sends a request
// again when the connection closes before any reply byte, so a dropping route
// sees the same request more than once (twice with Qt 6.4).

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

class QTcpServer;

namespace moravine::test {

class HttpConnection;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;            // as sent, e.g. "GET"
    QByteArray target;            // the request target as sent (path and query, still encoded)
    QString path;                 // the path, percent-decoded, without the query
    QUrlQuery query;              // the query as sent
    HttpHeaders headers;          // in order, names as sent
    QByteArray body;              // the body with any chunked framing removed
    QHash<QString, QString> params;  // values of ":name" segments and of a trailing "*"
    int connectionId = 0;         // which connection of this server carried it (1, 2, ...)

    // First value of a header, looked up without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // Fully decoded value of a query item; empty when absent.
    QString queryValue(const QString &key) const;
    QString param(const QString &name) const { return params.value(name); }
    // The body parsed as JSON; a null value when it is not JSON.
    QJsonValue json() const;
    QJsonObject jsonObject() const { return json().toObject(); }
};

// What a route answers. Build one with the static functions and refine it with
// the with...() functions, e.g.
//   return HttpResponse::json(QJsonObject{{"id", 1}}).withHeader("X-Foo", "bar");
class HttpResponse {
public:
    HttpResponse() = default;

    static HttpResponse json(const QJsonValue &body, int status = 200);
    static HttpResponse bytes(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static HttpResponse text(const QString &body, int status = 200);
    // The bytes of a file: honours a single "Range: bytes=..." request (206
    // with Content-Range, 416 when it cannot be satisfied, the whole body
    // otherwise) and announces "Accept-Ranges: bytes".
    static HttpResponse ranged(const QByteArray &body, const QByteArray &contentType);
    // {"error": code, "message": message} with the given status.
    static HttpResponse error(int status, const QString &message, const QString &code = QString());
    // An empty body with the given status.
    static HttpResponse empty(int status);
    // 301 or 302 (or any status) with a Location header and an empty body.
    static HttpResponse redirect(const QString &location, int status = 302);
    // Closes the connection without writing anything.
    static HttpResponse drop();

    // Adds a header (add a name twice to send it twice). "Content-Type"
    // replaces the content type. Content-Length, Transfer-Encoding and
    // Connection are the server's own: setting them is refused with a warning.
    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
    // Waits this long (without blocking the event loop) before answering or dropping.
    HttpResponse &withDelay(int milliseconds);

    int status() const { return _status; }
    const QByteArray &body() const { return _body; }
    const QByteArray &contentType() const { return _contentType; }
    const HttpHeaders &headers() const { return _headers; }
    int delayMs() const { return _delayMs; }
    bool isDrop() const { return _drop; }
    bool isRanged() const { return _ranged; }

private:
    int _status = 200;
    QByteArray _body;
    QByteArray _contentType;
    HttpHeaders _headers;
    int _delayMs = 0;
    bool _drop = false;
    bool _ranged = false;
};

struct ResponderState;

// A handle to a request that is still open, given to deferred routes. Copies
// share one request. Answer it once with reply() or drop(), or stream a
// chunked body with beginStream(), writeChunk() and endStream(). When the
// last copy goes away without an answer the server answers 500 (or ends an
// open stream), so a forgetful test cannot hang a client. Every function is
// a no-op once the client has gone.
class HttpResponder {
public:
    HttpResponder() = default;

    bool isConnected() const;  // the client is still waiting on this request
    bool hasAnswered() const;  // reply(), drop() or beginStream() was called
    // Bytes written to the connection that the client has not taken yet (0
    // once it has gone), so that a long stream can be paced.
    qint64 bytesToWrite() const;

    void reply(const HttpResponse &response);
    void drop();

    void beginStream(int status = 200, const QByteArray &contentType = "text/event-stream",
                     const HttpHeaders &headers = {});
    void writeChunk(const QByteArray &data);
    void endStream();

    // Like beginStream, but the reply announces a body of `contentLength`
    // bytes (Content-Length, no chunking, whatever it then sends):
    // writeChunk writes raw bytes of it and endStream closes the connection.
    // For replies that lie about their size, or trickle a body.
    void beginSizedStream(qint64 contentLength, int status = 200,
                          const QByteArray &contentType = "application/json", const HttpHeaders &headers = {});

private:
    friend class FakeMoravineServer;
    explicit HttpResponder(std::shared_ptr<ResponderState> state) : _state(std::move(state)) {}
    std::shared_ptr<ResponderState> _state;
};

class FakeMoravineServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const RecordedRequest &)>;
    using DeferredHandler = std::function<void(const RecordedRequest &, HttpResponder)>;

    explicit FakeMoravineServer(QObject *parent = nullptr);
    ~FakeMoravineServer() override;

    // Starts listening. Refuses any address that is not loopback. Port 0 picks
    // a free port; port() tells which.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    // Stops listening and closes every open connection: clients now see
    // "connection refused" on this port.
    void stop();
    // Listens again on the address and port of the last successful listen().
    bool restart();
    bool isListening() const;
    QString errorString() const { return _errorString; }

    QHostAddress address() const { return _address; }
    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>" (no trailing slash).
    QUrl baseUrl() const;
    // baseUrl() followed by a path that may carry a query ("/api/x?y=1").
    QUrl url(const QString &pathAndQuery) const;

    // Routes. method is "GET", "POST", ... or "*" for any.
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    void route(const QByteArray &method, const QString &pattern, const HttpResponse &response);
    void routeDeferred(const QByteArray &method, const QString &pattern, DeferredHandler handler);
    bool removeRoute(const QByteArray &method, const QString &pattern);
    // Back to the routes every fake answers out of the box.
    void resetRoutes();

    // The record of received requests, oldest first.
    QList<RecordedRequest> requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int requestCount() const { return int(_requests.size()); }
    int requestCount(const QString &path) const { return int(requestsTo(path).size()); }
    // The latest request (to the path); an empty record when there is none.
    RecordedRequest lastRequest() const;
    RecordedRequest lastRequest(const QString &path) const;
    void clearRequests() { _requests.clear(); }

    // Connections accepted since construction.
    int connectionCount() const { return _connectionSerial; }
    // Bytes written to clients (heads and bodies) since construction.
    qint64 bytesSent() const { return _bytesSent; }

signals:
    void requestReceived(const moravine::test::RecordedRequest &request);
    // A route's handler answered with a success in JSON (the body as sent),
    // for tests that tell the server's data from the app's own texts.
    void jsonReplied(const QByteArray &body);

private:
    friend class HttpConnection;

    struct Route {
        QByteArray method;
        QString pattern;
        Handler handler;
        DeferredHandler deferred;
    };

    void registerBaseRoutes();
    void addRoute(Route route);
    void onNewConnection();
    void dispatch(HttpConnection *connection, quint64 serial, RecordedRequest request);

    QTcpServer *_server = nullptr;
    QHostAddress _address;
    quint16 _port = 0;
    QString _errorString;
    QList<Route> _routes;
    QList<RecordedRequest> _requests;
    QList<QPointer<HttpConnection>> _connections;
    int _connectionSerial = 0;
    qint64 _bytesSent = 0;
};

}  // namespace moravine::test

Q_DECLARE_METATYPE(moravine::test::RecordedRequest)

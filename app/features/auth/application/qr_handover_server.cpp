/*
 * Runs a small HTTP server that takes one encrypted session from another device and passes it on
 * through handoverReceived. Each accepted socket gets a Connection record in _connections;
 * onReadyRead gathers the request there, parseHead reads its head, handle judges the complete
 * request against the current offer, and answer replies and closes. Clients can connect once
 * listen has succeeded, but a session is accepted only while setOffer's offer is held. Timers and
 * a connection limit bound what clients can occupy, and stop ends everything except replies under
 * way.
 */
#include "features/auth/application/qr_handover_server.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "features/auth/domain/qr_session_envelope.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace moravine {

const Provider<QrHandoverOptions> qrHandoverOptionsProvider(
    "qrHandoverOptionsProvider", [](ProviderRef &) { return std::make_shared<QrHandoverOptions>(); },
    ProviderLifetime::keepAlive);

struct QrHandoverServer::Connection {
    // Accept order: the lowest is the oldest.
    quint64 order = 0;
    QByteArray buffer;  // the head while it is read, then the body
    bool headRead = false;
    QByteArray method;
    QByteArray path;
    qint64 contentLength = 0;
    // Answered already; the connection closes once the answer is out.
    bool answered = false;
    // Restarted by every arrival; closes a silent connection.
    QTimer *idle = nullptr;
};

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    default: return "Error";
    }
}

QByteArray errorBody(const char *code) {
    return OrderedJsonObject{{QStringLiteral("error"), QLatin1String(code)}}.toCompactJson();
}

}  // namespace

QrHandoverServer::QrHandoverServer(QObject *parent) : QObject(parent) {}

QrHandoverServer::~QrHandoverServer() { stop(); }

// Does nothing while a server exists. _server is set only after the bind succeeded, so a call that
// threw can be repeated, for example with another port.
void QrHandoverServer::listen(const QHostAddress &address, quint16 port) {
    if (_server) return;
    auto *server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        const QString error = server->errorString();
        delete server;
        throw QrHandoverServerError(AppLocalizations::of().text(
            QStringLiteral("qr.serverBindFailed"),
            {{QStringLiteral("address"), address.toString()}, {QStringLiteral("port"), port}, {QStringLiteral("error"), error}}));
    }
    _server = server;
    connect(_server, &QTcpServer::newConnection, this, &QrHandoverServer::onNewConnection);
    connect(_server, &QTcpServer::acceptError, this, &QrHandoverServer::onAcceptError);
}

bool QrHandoverServer::isListening() const { return _server && _server->isListening(); }
QHostAddress QrHandoverServer::address() const { return _server ? _server->serverAddress() : QHostAddress(); }
quint16 QrHandoverServer::port() const { return _server ? _server->serverPort() : 0; }

void QrHandoverServer::setOffer(QrHandoverOffer offer) { _offer = std::move(offer); }
void QrHandoverServer::clearOffer() { _offer.reset(); }

void QrHandoverServer::stop() {
    _offer.reset();
    if (_server) {
        // Later: a socket of the server may be in the middle of a signal.
        _server->disconnect(this);
        _server->close();
        _server->deleteLater();
        _server = nullptr;
    }
    // The map is emptied before any socket is touched, so a timer or handler that still reaches
    // drop or onReadyRead finds no entry and returns.
    const auto connections = _connections;
    _connections.clear();
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        QTcpSocket *socket = it.key();
        socket->disconnect(this);
        if (it.value()->answered && socket->state() != QAbstractSocket::UnconnectedState) {
            // An answer on its way (the 200 of a hand-over) is still sent:
            // the socket leaves the closing server and goes once it is out.
            socket->setParent(this);
            // Connected before disconnectFromHost, which can emit disconnected at once when
            // nothing is left to write. The timer below is needed because drop no longer acts on a
            // socket outside _connections.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(_limits.idleTimeout, socket, [socket] { socket->abort(); });
            socket->disconnectFromHost();
            continue;
        }
        socket->abort();
        socket->deleteLater();
    }
}

void QrHandoverServer::onNewConnection() {
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        // Room for the newcomer: the oldest connection goes.
        while (!_connections.isEmpty() && _connections.size() >= qMax(1, _limits.maxConnections))
            drop(oldestConnection());
        auto connection = std::make_shared<Connection>();
        connection->order = ++_accepted;
        connection->idle = new QTimer(socket);
        connection->idle->setSingleShot(true);
        connection->idle->setInterval(_limits.idleTimeout);
        connect(connection->idle, &QTimer::timeout, this, [this, socket] { drop(socket); });
        connection->idle->start();
        // Unlike the idle timer, this one is not restarted, so a client that sends one byte at a
        // time still ends at requestDeadline. The socket is its context, so it cannot fire once
        // the socket is deleted.
        QTimer::singleShot(_limits.requestDeadline, socket, [this, socket] { drop(socket); });
        _connections.insert(socket, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        // Bytes that arrived before readyRead was connected raised no signal this object could
        // hear, so they are fetched here.
        if (socket->bytesAvailable() > 0) onReadyRead(socket);
    }
}

void QrHandoverServer::onAcceptError() {
    // Accepting failed (no descriptors left): Qt has paused it. Try again in
    // a moment instead of failing in a tight loop or staying deaf.
    if (!_server) return;
    _server->pauseAccepting();
    QPointer<QTcpServer> server(_server);
    QTimer::singleShot(_limits.acceptRetryDelay, this, [server] {
        if (server) server->resumeAccepting();
    });
}

QTcpSocket *QrHandoverServer::oldestConnection() const {
    // Unanswered connections go first; an answer on its way is kept if it can be.
    QTcpSocket *oldest = nullptr;
    const Connection *best = nullptr;
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it) {
        const Connection *c = it.value().get();
        // With 1 answered and 2 and 3 waiting, 2 is chosen, in whatever order the map is walked.
        // An answered connection is chosen only when all are answered, again by lowest order.
        const bool better = !best || (best->answered && !c->answered) ||
                            (best->answered == c->answered && c->order < best->order);
        if (better) {
            best = c;
            oldest = it.key();
        }
    }
    return oldest;
}

// Cuts a connection at once. The remove is also the guard: a timer that fires for a socket already
// dropped or disconnected finds no entry, and nothing happens.
void QrHandoverServer::drop(QTcpSocket *socket) {
    if (!socket || !_connections.remove(socket)) return;
    // abort emits disconnected straight away; without this line onDisconnected would run inside
    // drop.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void QrHandoverServer::onDisconnected(QTcpSocket *socket) {
    _connections.remove(socket);
    socket->disconnect(this);
    socket->deleteLater();
}

// Expects the blank line to be in the buffer already, which onReadyRead checks. False means a
// malformed head and becomes a 400. On success the head is cut off, so that buffer holds just the
// body bytes that arrived with it.
bool QrHandoverServer::parseHead(Connection &c) {
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return false;
    c.method = requestLine[0];
    // The query is left out: "/authorize?x=1" gives "/authorize", the form that handle compares
    // with.
    c.path = requestLine[1].left(requestLine[1].indexOf('?') < 0 ? requestLine[1].size() : requestLine[1].indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            c.contentLength = value.toLongLong(&ok);
            if (!ok || c.contentLength < 0) return false;
        } else if (name == "transfer-encoding") {
            c.contentLength = -1;  // only sized bodies are read
        }
    }
    c.buffer.remove(0, end + 4);
    c.headRead = true;
    return true;
}

void QrHandoverServer::onReadyRead(QTcpSocket *socket) {
    const auto found = _connections.find(socket);
    if (found == _connections.end()) return;
    // answer can lead to onDisconnected, which removes the map entry; this copy keeps the
    // Connection alive until the function returns.
    const std::shared_ptr<Connection> keep = found.value();
    Connection &c = *keep;

    if (c.answered) {
        // Nothing more is wanted from this client.
        socket->skip(socket->bytesAvailable());
        return;
    }
    c.idle->start();

    if (!c.headRead) {
        // The 4 leaves room for the blank line, so a head of exactly kMaxHeaderBytes still passes.
        // The read may take in the start of the body as well.
        c.buffer += socket->read(kMaxHeaderBytes + 4 - c.buffer.size());
        if (!c.buffer.contains("\r\n\r\n")) {
            if (c.buffer.size() >= kMaxHeaderBytes + 4) answer(socket, c, {400, errorBody("bad_request")});
            return;
        }
        if (!parseHead(c)) {
            answer(socket, c, {400, errorBody("bad_request")});
            return;
        }
        if (c.contentLength < 0) {
            answer(socket, c, {411, errorBody("length_required")});
            return;
        }
        if (c.contentLength > kMaxBodyBytes) {
            answer(socket, c, {413, errorBody("payload_too_large")});
            return;
        }
    }
    // With a length of 100 and 30 bytes held, at most 70 are read. If fewer come, the next
    // readyRead continues here, since headRead is set.
    if (c.buffer.size() < c.contentLength) c.buffer += socket->read(c.contentLength - c.buffer.size());
    if (c.buffer.size() < c.contentLength) return;
    c.buffer.truncate(c.contentLength);

    // handle fills this only when it accepts a hand-over, so it also decides whether the signal is
    // sent.
    std::optional<QVariantMap> session;
    const Answer result = handle(c, &session);
    answer(socket, c, result);
    // The other device is told the session was accepted: from now on it is
    // handed over whatever happens to this server (passed on from the event
    // loop, outside the socket's signal).
    if (session)
        QMetaObject::invokeMethod(
            this, [this, session = *session] { Q_EMIT handoverReceived(session); }, Qt::QueuedConnection);
}

// Judges a complete request. A refusal leaves the offer in place, so the other device can try
// again while it is held and has not expired; only a successful decryption consumes it.
QrHandoverServer::Answer QrHandoverServer::handle(const Connection &c, std::optional<QVariantMap> *session) {
    if (c.method == "OPTIONS") return {200, {}};
    if (c.path != "/authorize" || c.method != "POST") return {404, errorBody("not_found")};
    if (_handoverInProgress) return {409, errorBody("handover_in_progress")};
    if (!_offer || _offer->id.isEmpty() || _offer->challenge.isEmpty()) return {409, errorBody("session_not_ready")};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The limit itself counts as expired: for an expiry of 5000 the answer at 5000 is 410, while
    // at 4999 the request goes on. An offer without an expiry skips this check.
    if (_offer->expiresAtMs && now >= *_offer->expiresAtMs) return {410, errorBody("expired")};

    const auto decryptFailed = [](const QString &detail) -> Answer {
        return {400, OrderedJsonObject{{QStringLiteral("error"), QStringLiteral("decrypt_failed")},
                                       {QStringLiteral("detail"), detail}}
                         .toCompactJson()};
    };
    // Stateless makes a sequence cut off at the end of the body an error; otherwise the decoder
    // would keep it for a next call. The conversion to QString does the decoding, so hasError is
    // asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(c.buffer);
    if (decoder.hasError()) return decryptFailed(QStringLiteral("invalid_utf8"));
    const std::optional<QJsonValue> body = json::tryParseBody(text.toUtf8());
    if (!body) return decryptFailed(QStringLiteral("invalid_json"));
    if (!body->isObject()) return {400, errorBody("invalid_payload")};

    const QJsonObject object = body->toObject();
    const QrAuthorizationValidator validator{_offer->id, _offer->challenge, _offer->expiresAtMs};
    if (const auto failure = validator.validate(object, now)) return {failure->status(), failure->toJson()};

    try {
        const QString envelope = json::readTextForm(object.value(QLatin1String("encrypted"))).value_or(QString());
        *session = decryptQrSessionEnvelope(envelope, _offer->keys).toVariantMap();
    } catch (const QrAuthorizationFailure &failure) {
        return decryptFailed(failure.toString());
    }
    // From here a second request gets handover_in_progress; that check comes before the one for
    // the offer, which would otherwise answer session_not_ready.
    _handoverInProgress = true;
    _offer.reset();
    return {200, OrderedJsonObject{{QStringLiteral("ok"), true}}.toCompactJson()};
}

// Queues the whole reply and begins the close. Setting answered makes onReadyRead throw away
// whatever arrives later, and lets stop and oldestConnection spare the socket while the reply is
// still going out.
void QrHandoverServer::answer(QTcpSocket *socket, Connection &c, const Answer &result) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(result.status) + ' ' + reason(result.status) + "\r\n";
    out += "Access-Control-Allow-Origin: *\r\n";
    out += "Access-Control-Allow-Methods: POST, OPTIONS\r\n";
    out += "Access-Control-Allow-Headers: *\r\n";
    if (!result.body.isEmpty()) out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(result.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += result.body;
    c.answered = true;
    c.buffer.clear();
    socket->write(out);
    // Closed once the answer is out, without reading what the client still
    // sends (a body over the limit is not drained); the idle timer ends a
    // close that does not finish.
    socket->skip(socket->bytesAvailable());
    c.idle->start();
    socket->disconnectFromHost();
}

}  // namespace moravine

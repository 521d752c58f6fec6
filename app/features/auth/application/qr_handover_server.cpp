#include "features/auth/application/qr_handover_server.h"

#include "core/json/json_reader.h"
#include "features/auth/domain/qr_json.h"
#include "features/auth/domain/qr_session_envelope.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

namespace moravine {

const Provider<QrHandoverOptions> qrHandoverOptionsProvider(
    "qrHandoverOptionsProvider", [](ProviderRef &) { return std::make_shared<QrHandoverOptions>(); },
    ProviderLifetime::keepAlive);

struct QrHandoverServer::Connection {
    QByteArray buffer;  // the head while it is read, then the body
    bool headRead = false;
    QByteArray method;
    QByteArray path;
    qint64 contentLength = 0;
    // Answered already; what still comes is read and dropped.
    bool answered = false;
    qint64 toDiscard = 0;
    // A hand-over to pass on once the connection has closed.
    std::optional<QVariantMap> session;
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

QByteArray errorBody(const char *code) { return qrJsonObject({{QStringLiteral("error"), qrJsonString(QLatin1String(code))}}); }

}  // namespace

QrHandoverServer::QrHandoverServer(QObject *parent) : QObject(parent) {}

QrHandoverServer::~QrHandoverServer() { stop(); }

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
    const auto sockets = _connections.keys();
    _connections.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void QrHandoverServer::onNewConnection() {
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        _connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        if (socket->bytesAvailable() > 0) onReadyRead(socket);
    }
}

void QrHandoverServer::onDisconnected(QTcpSocket *socket) {
    const auto connection = _connections.take(socket);
    socket->deleteLater();
    // Passed on from the event loop, outside the socket's signal.
    if (connection && connection->session)
        QMetaObject::invokeMethod(
            this, [this, session = *connection->session] { Q_EMIT handoverReceived(session); }, Qt::QueuedConnection);
}

bool QrHandoverServer::parseHead(Connection &c) {
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return false;
    c.method = requestLine[0];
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
    const std::shared_ptr<Connection> keep = found.value();
    Connection &c = *keep;

    if (c.answered) {
        const qint64 dropped = socket->skip(socket->bytesAvailable());
        c.toDiscard -= qMax<qint64>(dropped, 0);
        if (c.toDiscard <= 0 && socket->state() == QAbstractSocket::ConnectedState) socket->disconnectFromHost();
        return;
    }

    if (!c.headRead) {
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
            c.toDiscard = c.contentLength - c.buffer.size();
            answer(socket, c, {413, errorBody("payload_too_large")});
            return;
        }
    }
    if (c.buffer.size() < c.contentLength) c.buffer += socket->read(c.contentLength - c.buffer.size());
    if (c.buffer.size() < c.contentLength) return;
    c.buffer.truncate(c.contentLength);

    std::optional<QVariantMap> session;
    const Answer result = handle(c, &session);
    c.session = std::move(session);
    answer(socket, c, result);
}

QrHandoverServer::Answer QrHandoverServer::handle(const Connection &c, std::optional<QVariantMap> *session) {
    if (c.method == "OPTIONS") return {200, {}};
    if (c.path != "/authorize" || c.method != "POST") return {404, errorBody("not_found")};
    if (_handoverInProgress) return {409, errorBody("handover_in_progress")};
    if (!_offer || _offer->id.isEmpty() || _offer->challenge.isEmpty()) return {409, errorBody("session_not_ready")};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (_offer->expiresAtMs && now >= *_offer->expiresAtMs) return {410, errorBody("expired")};

    const auto decryptFailed = [](const QString &detail) -> Answer {
        return {400, qrJsonObject({{QStringLiteral("error"), qrJsonString(QStringLiteral("decrypt_failed"))},
                                   {QStringLiteral("detail"), qrJsonString(detail)}})};
    };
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
        const QString envelope = qrTextForm(object.value(QLatin1String("encrypted"))).value_or(QString());
        *session = decryptQrSessionEnvelope(envelope, _offer->keys).toVariantMap();
    } catch (const QrAuthorizationFailure &failure) {
        return decryptFailed(failure.toString());
    }
    _handoverInProgress = true;
    _offer.reset();
    return {200, qrJsonObject({{QStringLiteral("ok"), QByteArrayLiteral("true")}})};
}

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
    if (c.toDiscard > 0) c.toDiscard -= qMax<qint64>(socket->skip(socket->bytesAvailable()), 0);
    if (c.toDiscard <= 0) socket->disconnectFromHost();
}

}  // namespace moravine

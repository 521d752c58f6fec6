/*
 * Takes each connection from the server socket to serve(), which gathers bytes until the head and
 * the declared body are there, records the request, and writes what the handler returns. It all
 * runs in signal handlers on the event loop, so a test must keep that loop turning while it waits
 * for an answer.
 */
#include "support/raw_http_responder.h"

#include <QTcpSocket>

namespace moravine::test {

QByteArray RawHttpRequest::header(QByteArrayView name) const {
    // Names were stored as sent, so the comparison folds case. With duplicates the first one wins.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

RawHttpResponder::RawHttpResponder(QObject *parent) : QObject(parent) {
    // Set before a connection can arrive, because calling an empty std::function throws.
    _handler = [](const RawHttpRequest &) { return answer(404); };
    // One signal may stand for several waiting sockets, so the loop takes them until none is left.
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) serve(socket);
    });
}

bool RawHttpResponder::listen(const QHostAddress &address, quint16 port) { return _server.listen(address, port); }

QString RawHttpResponder::baseUrl() const {
    const QHostAddress address = _server.serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(_server.serverPort());
}

QByteArray RawHttpResponder::answer(int status, const QByteArray &body,
                                    const QList<std::pair<QByteArray, QByteArray>> &headers, bool withLength) {
    QByteArray reason = "OK";
    if (status >= 300 && status < 400) reason = "Found";
    if (status >= 400) reason = "Error";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto &[name, value] : headers) out += name + ": " + value + "\r\n";
    // Without a length the client has to take the closing of the connection as the end of the
    // body.
    if (withLength) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

void RawHttpResponder::serve(QTcpSocket *socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The lambda shares ownership of the buffer, so it lasts across readyRead signals, one buffer
    // per connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // TCP may split the request anywhere, so nothing is parsed until the blank line has come.
        // Parsing then starts over on each later signal.
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        RawHttpRequest request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        // value() gives an empty array for a missing part, so a short request line leaves method
        // or path empty.
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        // With the blank line found at 100 and a declared length of 20, 124 bytes are needed: 100
        // of head, 4 of separator, 20 of body.
        if (buffer->size() < headEnd + 4 + length) return;  // the body is still coming
        request.body = buffer->mid(headEnd + 4, length);
        request.peer = socket->peerAddress();
        // Emptied so that bytes arriving later cannot make the same request count twice.
        buffer->clear();
        // Recorded before the handler runs, so the handler already finds this request last in the
        // list.
        requests.append(request);
        socket->write(_handler(request));
        // Closes once the written bytes have gone out, so the answer is not cut off.
        socket->disconnectFromHost();
    });
}

}  // namespace moravine::test

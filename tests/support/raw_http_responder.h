#pragma once
// A small HTTP/1.1 responder on a raw TCP socket, for peers that are not the
// Moravine server (LAN devices): every request is recorded as it arrived
// (method, path, header lines with their own spelling, body, the peer's
// address), and the handler answers it with raw bytes (status line, headers
// and body written as given), so a test can send answers no well-behaved
// server library would (odd header spelling, faults with any status,
// oversized bodies). Each connection carries one request and is closed after
// the answer.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <utility>

namespace moravine::test {

struct RawHttpRequest {
    QByteArray method;
    QByteArray path;  // the request target as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;

    // The first header value named `name` (any letter case); empty when absent.
    QByteArray header(QByteArrayView name) const;
};

class RawHttpResponder : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const RawHttpRequest &request)>;

    explicit RawHttpResponder(QObject *parent = nullptr);

    // Listens on `address` (a free port when `port` is 0).
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    quint16 port() const { return _server.serverPort(); }
    QString baseUrl() const;

    // Answers every request; the default answers 404 with an empty body.
    void setHandler(Handler handler) { _handler = std::move(handler); }

    QList<RawHttpRequest> requests;

    // A whole answer: "HTTP/1.1 <status> <reason>", the headers, a
    // Content-Length for `body` (unless `withLength` is false) and the body.
    static QByteArray answer(int status, const QByteArray &body = {},
                             const QList<std::pair<QByteArray, QByteArray>> &headers = {}, bool withLength = true);

private:
    void serve(class QTcpSocket *socket);

    QTcpServer _server;
    Handler _handler;
};

}  // namespace moravine::test

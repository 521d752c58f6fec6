#pragma once
// QrHandoverServer: the small HTTP server that receives a session from
// another device while this device shows a QR offer. It listens on the one
// LAN address the offer advertises and answers POST /authorize:
//
//   OPTIONS (any path)                    200, no body
//   other path or method                  404 {"error":"not_found"}
//   a hand-over is being restored         409 {"error":"handover_in_progress"}
//   no open offer                         409 {"error":"session_not_ready"}
//   offer expired                         410 {"error":"expired"}
//   body is not a JSON object             400 {"error":"invalid_payload"}
//   QrAuthorizationValidator refuses      its status and JSON form
//   envelope opens                        200 {"ok":true}
//   body not JSON / envelope fails        400 {"error":"decrypt_failed","detail":<code>}
//   body over 64 KiB                      413 {"error":"payload_too_large"}
//
// Every answer carries the CORS headers Access-Control-Allow-Origin "*",
// Access-Control-Allow-Methods "POST, OPTIONS" and Access-Control-Allow-Headers
// "*", and closes the connection. Answers never carry internal error texts.
// A body that is too large is answered 413 and the connection closed at once,
// without reading the rest.
//
// The server is reachable by anything on the LAN, so it holds no connection
// for long (QrHandoverLimits): a connection that sends nothing for the idle
// time, or has not completed its request by the request deadline, is closed;
// at most maxConnections are open, and a new one beyond that closes the
// oldest. When accepting fails (no descriptors left), accepting pauses for a
// moment instead of failing again at once.
//
// The first request that reaches 200 consumes the offer, and handoverReceived()
// hands the session map on as soon as that answer is written, even when the
// server is stopped right after: the other device was told it was accepted.
// Until finishHandover() every further hand-over request gets 409.

#include "core/crypto/crypto.h"
#include "core/network/lan_address.h"
#include "core/providers/provider.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>

#include <memory>
#include <optional>
#include <stdexcept>

class QTcpServer;
class QTcpSocket;

namespace moravine {

// Where the hand-over server listens.
struct QrHandoverOptions {
    // 48765 on every device; 0 picks a free port (tests).
    quint16 port = 48765;
    // Replaces the LAN address lookup (tests: a loopback address).
    std::optional<LanAddressPick> address;
};

extern const Provider<QrHandoverOptions> qrHandoverOptionsProvider;

// How long and how many connections the server holds.
struct QrHandoverLimits {
    // Closed when nothing arrives for this long.
    std::chrono::milliseconds idleTimeout{5'000};
    // Closed when the request is not complete this long after the connection
    // was accepted (a client sending a byte now and then).
    std::chrono::milliseconds requestDeadline{15'000};
    // Open connections at most; one more closes the oldest.
    int maxConnections = 16;
    // Pause after a failed accept.
    std::chrono::milliseconds acceptRetryDelay{200};
};

// The open offer as the server checks it.
struct QrHandoverOffer {
    QString id;
    QString challenge;
    crypto::X25519KeyPair keys;
    // Local clock, ms since the Unix epoch; none: never expires.
    std::optional<qint64> expiresAtMs;
};

// The server could not listen; message() is shown to the user.
class QrHandoverServerError : public std::runtime_error {
public:
    explicit QrHandoverServerError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

class QrHandoverServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

    explicit QrHandoverServer(QObject *parent = nullptr);
    ~QrHandoverServer() override;

    // Applies to connections accepted afterwards (tests shorten them).
    void setLimits(QrHandoverLimits limits) { _limits = limits; }
    QrHandoverLimits limits() const { return _limits; }
    // Connections accepted and not yet closed.
    int openConnectionCount() const { return int(_connections.size()); }

    // Listens on address:port (port 0: a free one). Throws
    // QrHandoverServerError when the port cannot be bound.
    void listen(const QHostAddress &address, quint16 port);
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;

    void setOffer(QrHandoverOffer offer);
    void clearOffer();
    bool hasOffer() const { return _offer.has_value(); }

    // The hand-over passed on by handoverReceived() is over.
    void finishHandover() { _handoverInProgress = false; }
    bool handoverInProgress() const { return _handoverInProgress; }

    // Closes the server, drops open connections and forgets the offer.
    void stop();

Q_SIGNALS:
    // A request was answered 200: the session map (delivered from the event
    // loop, after the answer was written).
    void handoverReceived(const QVariantMap &session);

private:
    struct Connection;
    struct Answer {
        int status = 200;
        QByteArray body;  // empty: no body
    };

    void onNewConnection();
    void onAcceptError();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    // Drops the connection without an answer (timeouts, the cap).
    void drop(QTcpSocket *socket);
    QTcpSocket *oldestConnection() const;
    bool parseHead(Connection &connection);
    Answer handle(const Connection &connection, std::optional<QVariantMap> *session);
    void answer(QTcpSocket *socket, Connection &connection, const Answer &answer);

    QTcpServer *_server = nullptr;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> _connections;
    std::optional<QrHandoverOffer> _offer;
    bool _handoverInProgress = false;
    QrHandoverLimits _limits;
    quint64 _accepted = 0;
};

}  // namespace moravine

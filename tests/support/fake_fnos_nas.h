#pragma once
// FakeFnosNas: the sign-in WebSocket of an fnOS NAS, on 127.0.0.1 only.
//
// It answers "get_key" with the public half of an RSA key it made itself
// (OpenSSL, 2048 bits, one per test process), decrypts every encrypted login envelope with its
// private key the way a NAS would (RSA PKCS#1 v1.5 for the AES key text,
// AES-256-CBC for the payload) and answers "do_login" through a handler the
// test sets. It records the handshake headers, the envelopes and the exact
// decrypted payload text.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace moravine::test {

// No Q_OBJECT: the stand-alone fake server links this library without
// OpenSSL, and a meta-object would pull this file (and OpenSSL) in.
class FakeFnosNas : public QObject {
public:
    enum class KeyReply {
        publicKey,   // {"reqid":"get_key","pub":<PEM>,"si":<si>}
        emptyKey,    // {"reqid":"get_key","pub":""}
        silence,     // no answer at all
        notJson,     // a text message that is not JSON
        badUtf8,     // a binary message that is not UTF-8
        close,       // the NAS closes the socket
    };

    struct Handshake {
        QString path;
        QString query;
        QByteArray origin;
        QByteArray cookie;
    };

    // One decrypted login: the envelope as received and the payload text.
    struct Login {
        QJsonObject envelope;
        QByteArray envelopeText;  // the message as sent
        QByteArray payloadText;   // the decrypted plaintext, exactly
        QString error;            // why decryption failed, when it did
    };

    using LoginHandler = std::function<QJsonObject(const QJsonObject &payload)>;

    explicit FakeFnosNas(QObject *parent = nullptr);
    ~FakeFnosNas() override;

    bool listen();
    quint16 port() const;
    // "127.0.0.1:<port>"
    QString host() const;
    QString publicKeyPem() const { return _publicPem; }

    KeyReply keyReply = KeyReply::publicKey;
    QString si = QStringLiteral("si-value-1");
    // Sent as "pub" instead of the real key when not empty.
    QString publicKeyOverride;
    // The reply to a decrypted login. Default: a token for user "alice" with
    // password "secret", errno 131072 for anything else.
    LoginHandler onLogin;
    // Answer the key request this many milliseconds late.
    int keyReplyDelayMs = 0;

    QList<Handshake> handshakes() const { return _handshakes; }
    QList<Login> logins() const { return _logins; }
    int loginCount() const { return int(_logins.size()); }
    int openConnections() const;
    // Messages other than "get_key" and encrypted logins.
    QList<QByteArray> otherMessages() const { return _other; }

    // Decrypts an envelope with this NAS's private key (for tests that build
    // envelopes themselves). Throws std::runtime_error when it cannot.
    QByteArray decryptEnvelope(const QJsonObject &envelope) const;

private:
    void accept();
    void handleText(QWebSocket *socket, const QString &message);
    void answerKey(QWebSocket *socket);

    struct KeyHolder;
    std::unique_ptr<KeyHolder> _key;
    QString _publicPem;
    QWebSocketServer *_server;
    QList<QWebSocket *> _sockets;
    QList<Handshake> _handshakes;
    QList<Login> _logins;
    QList<QByteArray> _other;
};

}  // namespace moravine::test

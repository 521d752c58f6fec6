/*
 * Plays the server side of a two-step login over a plain WebSocket: it hands out an RSA public
 * key, then takes an envelope encrypted for it. accept() records the handshake and ties the
 * socket's text messages to handleText(), which sorts them into key requests, encrypted logins and
 * the rest. A login passes through decryptEnvelope() to onLogin, whose result goes back on the
 * same socket. Instances share one process-wide key but keep their own settings and records. Call
 * listen() before port() or host(), since the port is chosen there.
 */
#include "support/fake_fnos_nas.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace moravine::test {

namespace {

// Deleters like this one let unique_ptr free OpenSSL objects when a function throws halfway.
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO *p) const { BIO_free(p); }
};
struct EncoderCtxFree {
    void operator()(OSSL_ENCODER_CTX *p) const { OSSL_ENCODER_CTX_free(p); }
};

QByteArray rsaDecrypt(EVP_PKEY *key, const QByteArray &ciphertext) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        throw std::runtime_error("RSA decrypt set-up failed");
    // The buffer starts at the modulus size, 256 bytes for a 2048-bit key. The plaintext is
    // shorter because the padding is removed, so a 32-byte AES key cuts it to 32.
    QByteArray out(EVP_PKEY_get_size(key), '\0');
    size_t length = size_t(out.size());
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                         reinterpret_cast<const unsigned char *>(ciphertext.constData()),
                         size_t(ciphertext.size())) != 1)
        throw std::runtime_error("RSA decrypt failed");
    out.truncate(qsizetype(length));
    return out;
}

QByteArray aesCbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &ciphertext) {
    // OpenSSL reads 32 key bytes and 16 IV bytes from bare pointers, so a shorter array would be
    // read past its end.
    if (key.size() != 32 || iv.size() != 16) throw std::runtime_error("bad AES key or IV size");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v) != 1)
        throw std::runtime_error("AES set-up failed");
    // Final writes behind what Update produced and drops the padding. For 40 bytes of plaintext,
    // the 48-byte ciphertext gives 32 from Update and 8 from Final, so the result is cut to 40.
    QByteArray out(ciphertext.size() + 16, '\0');
    int length = 0;
    int tail = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                          reinterpret_cast<const unsigned char *>(ciphertext.constData()), int(ciphertext.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + length, &tail) != 1)
        throw std::runtime_error("AES decrypt failed");
    out.truncate(length + tail);
    return out;
}

QByteArray strictBase64(const QJsonValue &value) {
    const auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    // A missing or non-string field becomes an empty string, which decodes without error, so
    // emptiness is checked separately.
    if (!result || value.toString().isEmpty()) throw std::runtime_error("not base64");
    return result.decoded;
}

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

struct FakeFnosNas::KeyHolder {
    EVP_PKEY *key = nullptr;
    ~KeyHolder() { EVP_PKEY_free(key); }
};

FakeFnosNas::FakeFnosNas(QObject *parent)
    : QObject(parent), _key(std::make_unique<KeyHolder>()),
      _server(new QWebSocketServer(QStringLiteral("fake-fnos-nas"), QWebSocketServer::NonSecureMode, this)) {
    // One key per test process: making a 2048-bit key takes a while.
    static EVP_PKEY *const processKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    // Each KeyHolder frees one reference, so each instance takes its own. Without that, destroying
    // the first fake would free the key the static pointer still refers to.
    if (!processKey || EVP_PKEY_up_ref(processKey) != 1) throw std::runtime_error("RSA key generation failed");
    _key->key = processKey;
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    std::unique_ptr<OSSL_ENCODER_CTX, EncoderCtxFree> encoder(OSSL_ENCODER_CTX_new_for_pkey(
        _key->key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo", nullptr));
    if (!bio || !encoder || OSSL_ENCODER_to_bio(encoder.get(), bio.get()) != 1)
        throw std::runtime_error("PEM encoding failed");
    char *data = nullptr;
    // The BIO keeps ownership of these bytes and does not terminate them, so they are copied by
    // length before it is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    _publicPem = QString::fromLatin1(data, length);

    onLogin = [](const QJsonObject &payload) {
        if (payload.value(QLatin1String("user")).toString() == QLatin1String("alice") &&
            payload.value(QLatin1String("password")).toString() == QLatin1String("secret"))
            return QJsonObject{{"reqid", "do_login"},
                               {"result", "succ"},
                               {"data", QJsonObject{{"token", "tok-1"}, {"longToken", "long-1"}}}};
        return QJsonObject{{"reqid", "do_login"}, {"result", "fail"}, {"errno", 131072}};
    };
    connect(_server, &QWebSocketServer::newConnection, this, &FakeFnosNas::accept);
}

// Defined here because unique_ptr needs the complete KeyHolder to delete it.
FakeFnosNas::~FakeFnosNas() = default;

bool FakeFnosNas::listen() { return _server->listen(QHostAddress(QHostAddress::LocalHost), 0); }

quint16 FakeFnosNas::port() const { return _server->serverPort(); }

QString FakeFnosNas::host() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

int FakeFnosNas::openConnections() const {
    int open = 0;
    // Closed sockets stay in _sockets, so the state decides what counts.
    for (QWebSocket *socket : _sockets)
        if (socket->state() == QAbstractSocket::ConnectedState) ++open;
    return open;
}

void FakeFnosNas::accept() {
    while (QWebSocket *socket = _server->nextPendingConnection()) {
        // Reparenting makes the fake the owner, so the pointers kept in _sockets last as long as
        // it does.
        socket->setParent(this);
        _sockets.append(socket);
        const QNetworkRequest request = socket->request();
        _handshakes.append({request.url().path(), request.url().query(), socket->origin().toUtf8(),
                            request.rawHeader("Cookie")});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &message) { handleText(socket, message); });
    }
}

// The reply settings are read when the answer goes out, so a change made during keyReplyDelayMs
// still takes effect.
void FakeFnosNas::answerKey(QWebSocket *socket) {
    switch (keyReply) {
    case KeyReply::publicKey:
        socket->sendTextMessage(QString::fromUtf8(
            compact(QJsonObject{{"reqid", "get_key"},
                                {"pub", publicKeyOverride.isEmpty() ? _publicPem : publicKeyOverride},
                                {"si", si},
                                {"result", "succ"}})));
        break;
    case KeyReply::emptyKey:
        socket->sendTextMessage(QString::fromUtf8(compact(QJsonObject{{"reqid", "get_key"}, {"pub", ""}})));
        break;
    case KeyReply::silence: break;
    case KeyReply::notJson: socket->sendTextMessage(QStringLiteral("<html>not json</html>")); break;
    // The byte 0xff never occurs in UTF-8 and a QString message could not carry it, hence the
    // binary frame.
    case KeyReply::badUtf8: socket->sendBinaryMessage(QByteArray("{\"reqid\":\"\xff\xfe\"}")); break;
    case KeyReply::close: socket->close(); break;
    }
}

void FakeFnosNas::handleText(QWebSocket *socket, const QString &message) {
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    if (object.value(QLatin1String("reqid")) == QLatin1String("get_key")) {
        if (keyReplyDelayMs > 0)
            QTimer::singleShot(keyReplyDelayMs, socket, [this, socket] { answerKey(socket); });
        else
            answerKey(socket);
        return;
    }
    // Text that is not a JSON object parses to an empty object and so ends up here too.
    if (object.value(QLatin1String("req")) != QLatin1String("encrypted")) {
        _other.append(message.toUtf8());
        return;
    }
    Login login{object, message.toUtf8(), {}, {}};
    try {
        login.payloadText = decryptEnvelope(object);
    } catch (const std::exception &error) {
        // A failed envelope is still recorded, with its reason, and gets errno 8192 without
        // reaching onLogin.
        login.error = QString::fromUtf8(error.what());
    }
    // Appended before onLogin runs, so the handler already finds this login in loginCount().
    _logins.append(login);
    const QJsonObject payload = QJsonDocument::fromJson(login.payloadText).object();
    QJsonObject reply = login.error.isEmpty()
                            ? onLogin(payload)
                            : QJsonObject{{"reqid", "do_login"}, {"result", "fail"}, {"errno", 8192}};
    socket->sendTextMessage(QString::fromUtf8(compact(reply)));
}

QByteArray FakeFnosNas::decryptEnvelope(const QJsonObject &envelope) const {
    const QByteArray keyText = rsaDecrypt(_key->key, strictBase64(envelope.value(QLatin1String("rsa"))));
    const QByteArray iv = strictBase64(envelope.value(QLatin1String("iv")));
    return aesCbcDecrypt(keyText, iv, strictBase64(envelope.value(QLatin1String("aes"))));
}

}  // namespace moravine::test

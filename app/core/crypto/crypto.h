#pragma once
// Cryptographic building blocks: digests, AES-256 (CBC and GCM), RSA PKCS#1
// v1.5 encryption, X25519 key agreement, secure random data, base64 and UUIDs.
//
// Every function either returns a correct result or throws CryptoError with a
// message that says what was wrong; none of them logs its inputs. All of them
// are pure and may be called from any thread.
//
// Digests are Qt's own. The rest is OpenSSL's libcrypto, which is opened on
// first use (by sign-in and pairing, never on the way to the first window):
// loading it costs every start about 10 ms otherwise. When it cannot be
// opened, those functions throw CryptoError saying so.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <stdexcept>

class QCryptographicHash;
class QIODevice;

namespace moravine::crypto {

class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// ---- Digests ---------------------------------------------------------------

QByteArray sha256(QByteArrayView data);  // 32 raw bytes
QString sha256Hex(QByteArrayView data);  // 64 lower-case hex digits
QByteArray md5(QByteArrayView data);     // 16 raw bytes
QString md5Hex(QByteArrayView data);     // 32 lower-case hex digits

// SHA-256 over data given piece by piece (large files). result() may be
// asked at any time; it does not end the hashing, more data may follow.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher &&) noexcept;
    Sha256Hasher &operator=(Sha256Hasher &&) noexcept;
    Sha256Hasher(const Sha256Hasher &) = delete;
    Sha256Hasher &operator=(const Sha256Hasher &) = delete;

    void addData(QByteArrayView data);
    // Reads the device from its current position to its end.
    // Throws CryptoError when the device is not readable or a read fails.
    void addData(QIODevice &device);
    QByteArray result() const;
    QString hexResult() const;
    qint64 bytesHashed() const { return _bytes; }
    void reset();

private:
    std::unique_ptr<QCryptographicHash> _hash;
    qint64 _bytes = 0;
};

// SHA-256 of a whole file as lower-case hex. Throws CryptoError when the
// file cannot be opened or read.
QString sha256FileHex(const QString &path);

// ---- AES-256-CBC with PKCS#7 padding ----------------------------------------
// key: 32 bytes, iv: 16 bytes; other sizes are refused.

QByteArray aes256CbcEncrypt(QByteArrayView plaintext, QByteArrayView key, QByteArrayView iv);
// Throws CryptoError on a ciphertext that is not whole blocks or whose padding
// is wrong (which is also what a wrong key or IV usually gives).
QByteArray aes256CbcDecrypt(QByteArrayView ciphertext, QByteArrayView key, QByteArrayView iv);

// ---- AES-256-GCM ------------------------------------------------------------
// key: 32 bytes, nonce: 12 bytes, tag: 16 bytes; other sizes are refused.

struct GcmSealed {
    QByteArray ciphertext;  // as long as the plaintext
    QByteArray tag;         // 16 bytes
};

GcmSealed aes256GcmEncrypt(QByteArrayView plaintext, QByteArrayView key, QByteArrayView nonce,
                           QByteArrayView aad = {});
// Throws CryptoError ("authentication failed") when the tag does not match
// the key, nonce, ciphertext and AAD; no plaintext is returned then.
QByteArray aes256GcmDecrypt(QByteArrayView ciphertext, QByteArrayView key, QByteArrayView nonce,
                            QByteArrayView tag, QByteArrayView aad = {});

// ---- RSA --------------------------------------------------------------------

// RSAES-PKCS1-v1_5 encryption of message under a PEM public key, either a
// "BEGIN PUBLIC KEY" (SubjectPublicKeyInfo) or a "BEGIN RSA PUBLIC KEY"
// (PKCS#1) block. Returns the ciphertext (the key's modulus size in bytes).
// Throws CryptoError for a key that does not parse or is not RSA, and for a
// message longer than the key size minus 11 bytes.
QByteArray rsaPkcs1v15Encrypt(QByteArrayView message, const QString &publicKeyPem);

// ---- X25519 -----------------------------------------------------------------

class X25519KeyPair {
public:
    static constexpr qsizetype KeySize = 32;

    // A fresh key pair from the secure random source.
    static X25519KeyPair generate();
    // The key pair of a 32-byte private key (any other size is refused).
    static X25519KeyPair fromPrivateKey(QByteArrayView privateKey);

    QByteArray privateKey() const { return _privateKey; }  // 32 bytes
    QByteArray publicKey() const { return _publicKey; }    // 32 bytes

    // X25519 of this private key and the peer's 32-byte public key. Throws
    // CryptoError for a key of another size and when the result is all zero
    // (a low-order peer key, which would give an attacker-known secret).
    QByteArray sharedSecret(QByteArrayView peerPublicKey) const;

private:
    X25519KeyPair(QByteArray privateKey, QByteArray publicKey);
    QByteArray _privateKey;
    QByteArray _publicKey;
};

// ---- Secure random data -----------------------------------------------------

QByteArray randomBytes(qsizetype count);
// count characters, each drawn uniformly from alphabet (no modulo bias).
QString randomString(qsizetype count, QStringView alphabet);

// ---- Base64 -----------------------------------------------------------------
// Decoding accepts text with all, part or none of its trailing "=" padding, and throws
// CryptoError for any character outside the alphabet (white space included),
// misplaced "=", or a length that no encoding can have.

QString toBase64(QByteArrayView data, bool padding = true);
QString toBase64Url(QByteArrayView data, bool padding = false);
QByteArray fromBase64(QStringView text);
QByteArray fromBase64Url(QStringView text);

// ---- UUID -------------------------------------------------------------------

// A random (version 4) UUID: 36 lower-case characters with dashes.
QString uuidV4();

}  // namespace moravine::crypto

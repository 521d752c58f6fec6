/*
 * Hashes, encrypts, agrees on keys, draws random data and converts base64, with Qt doing the
 * digests, base64 and UUIDs and OpenSSL the rest. The OpenSSL-backed functions first call
 * libcrypto(), which loads the library once per process and hands out a table of function
 * pointers, or throws the stored load error. They check lengths themselves before passing raw
 * pointers on, hold OpenSSL objects in the unique_ptr aliases below, and turn a failed call into a
 * CryptoError through fail(). Besides that table, they share OpenSSL's per-thread error queue,
 * which has to be emptied after a failure.
 */
#include "core/crypto/crypto.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <dlfcn.h>

namespace moravine::crypto {

// toStdString() stores the text as UTF-8, which is what message() reads back; another encoding
// here would garble non-ASCII file names or error texts.
CryptoError::CryptoError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace {

// ---- libcrypto, opened on first use --------------------------------------------

// The OpenSSL 3 library's name in the loader's search path (its soname).
constexpr const char *kLibCryptoName = "libcrypto.so.3";

// The functions this file calls, each typed after OpenSSL's own declaration.
#define MORAVINE_LIBCRYPTO_FUNCTIONS(X)                                                      \
    X(ERR_clear_error) X(ERR_error_string_n) X(ERR_get_error)                                \
    X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new)                      \
    X(EVP_CipherFinal_ex) X(EVP_CipherInit_ex) X(EVP_CipherUpdate)                           \
    X(EVP_DecryptFinal_ex) X(EVP_DecryptUpdate) X(EVP_EncryptFinal_ex) X(EVP_EncryptUpdate)  \
    X(EVP_PKEY_CTX_free) X(EVP_PKEY_CTX_new_from_pkey) X(EVP_PKEY_CTX_set_rsa_padding)       \
    X(EVP_PKEY_derive) X(EVP_PKEY_derive_init) X(EVP_PKEY_derive_set_peer)                   \
    X(EVP_PKEY_encrypt) X(EVP_PKEY_encrypt_init) X(EVP_PKEY_free)                            \
    X(EVP_PKEY_get_raw_public_key) X(EVP_PKEY_get_size) X(EVP_PKEY_is_a)                     \
    X(EVP_PKEY_new_raw_private_key) X(EVP_PKEY_new_raw_public_key)                           \
    X(EVP_aes_256_cbc) X(EVP_aes_256_gcm) X(OPENSSL_cleanse) X(RAND_bytes)                   \
    X(d2i_PUBKEY) X(d2i_PublicKey)

// One pointer per name in the list above. A new OpenSSL call needs its name added there first,
// after which both the slot and its lookup follow from the macro.
struct LibCrypto {
// decltype only takes the type from OpenSSL's header and never uses the function, so no link-time
// dependency on libcrypto arises.
#define MORAVINE_LIBCRYPTO_SLOT(name) decltype(&::name) name = nullptr;
    MORAVINE_LIBCRYPTO_FUNCTIONS(MORAVINE_LIBCRYPTO_SLOT)
#undef MORAVINE_LIBCRYPTO_SLOT
};

// Result of the single load attempt. The table may be partly filled when error is set, so callers
// that use the functions go through libcrypto(), which checks error first.
struct LoadedLibCrypto {
    LibCrypto api;
    QString error;  // empty once every function was found
};

// Reports failure through the error field instead of throwing, so that the outcome can be stored
// once and raised again on later calls.
LoadedLibCrypto loadLibCrypto()
{
    LoadedLibCrypto loaded;
    // Kept open for the rest of the process, as a linked library would be.
    void *library = dlopen(kLibCryptoName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror() may return null and clears its message when read, so it is called once and its
        // result kept.
        const char *reason = dlerror();
        loaded.error = QStringLiteral("Cannot open OpenSSL's %1: %2")
                           .arg(QLatin1String(kLibCryptoName),
                                QString::fromLocal8Bit(reason ? reason : "unknown reason"));
        return loaded;
    }
    // Collects all absent names before reporting, so that one message shows the full gap between
    // the library and the list.
    QStringList missing;
// #name turns the list entry into the string dlsym looks up, so the slot, its type and the symbol
// cannot drift apart.
#define MORAVINE_LIBCRYPTO_RESOLVE(name)                                                    \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));          \
    if (!loaded.api.name)                                                                   \
        missing.append(QStringLiteral(#name));
    MORAVINE_LIBCRYPTO_FUNCTIONS(MORAVINE_LIBCRYPTO_RESOLVE)
#undef MORAVINE_LIBCRYPTO_RESOLVE
    if (!missing.isEmpty()) {
        loaded.error = QStringLiteral("OpenSSL's %1 lacks %2")
                           .arg(QLatin1String(kLibCryptoName), missing.join(QStringLiteral(", ")));
    }
    return loaded;
}

// The function-local static is initialised once even when several threads arrive together. A
// failed load is kept too: later calls see the same error and do not try again.
const LoadedLibCrypto &loadedLibCrypto()
{
    static const LoadedLibCrypto loaded = loadLibCrypto();
    return loaded;
}

// The library's functions; throws CryptoError when it cannot be used.
const LibCrypto &libcrypto()
{
    const LoadedLibCrypto &loaded = loadedLibCrypto();
    if (!loaded.error.isEmpty())
        throw CryptoError(loaded.error);
    return loaded.api;
}

// ---- RAII for OpenSSL objects ------------------------------------------------

// Only objects OpenSSL made are freed, so the library is loaded by then.
struct CipherCtxFree {
    // The deleters read the table directly rather than through libcrypto(), because that one can
    // throw and these run inside destructors.
    void operator()(EVP_CIPHER_CTX *p) const { loadedLibCrypto().api.EVP_CIPHER_CTX_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *p) const { loadedLibCrypto().api.EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *p) const { loadedLibCrypto().api.EVP_PKEY_CTX_free(p); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

const unsigned char *bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char *>(data.data());
}

// Non-const data() detaches a shared QByteArray first, so writing through this pointer does not
// change other copies. The array must already have its full size, since OpenSSL writes into it
// without resizing.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// The oldest queued OpenSSL error as text; empties the queue so that one
// failure never shows up in the message of a later one.
QString takeOpenSslError()
{
    const LibCrypto &ssl = libcrypto();
    // ERR_get_error() removes the oldest entry and returns 0 for an empty queue; fail() then uses
    // its own text without a detail in brackets.
    const unsigned long code = ssl.ERR_get_error();
    ssl.ERR_clear_error();
    if (code == 0)
        return {};
    char buffer[256];
    ssl.ERR_error_string_n(code, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

// For use right after a failed OpenSSL call, while the queue still describes it. Checks made by
// this code throw CryptoError directly, as they leave nothing in the queue.
[[noreturn]] void fail(const QString &what)
{
    const QString detail = takeOpenSslError();
    throw CryptoError(detail.isEmpty() ? what : what + QStringLiteral(" (") + detail + u')');
}

// The EVP init calls receive keys and IVs as bare pointers and read the number of bytes the cipher
// expects, so a short value would be read past its end without this check.
void requireSize(QByteArrayView value, qsizetype size, const char *what)
{
    if (value.size() != size) {
        throw CryptoError(QStringLiteral("%1 must be %2 bytes, got %3")
                              .arg(QLatin1String(what))
                              .arg(size)
                              .arg(value.size()));
    }
}

// OpenSSL's update calls take int lengths. The margin of 64 keeps sums such as inLength + 16 in
// the callers within int as well.
int intLength(QByteArrayView data)
{
    if (data.size() > INT_MAX - 64)
        throw CryptoError(QStringLiteral("Input of %1 bytes is too large").arg(data.size()));
    return int(data.size());
}

}  // namespace

// ---- Digests -----------------------------------------------------------------

QByteArray sha256(QByteArrayView data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QString sha256Hex(QByteArrayView data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

QByteArray md5(QByteArrayView data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QString md5Hex(QByteArrayView data)
{
    return QString::fromLatin1(md5(data).toHex());
}

Sha256Hasher::Sha256Hasher() : _hash(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256)) {}

// The destructor and moves are defaulted here, not in the header, because the header only
// forward-declares QCryptographicHash and unique_ptr needs the complete type to delete it.
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher &&) noexcept = default;
Sha256Hasher &Sha256Hasher::operator=(Sha256Hasher &&) noexcept = default;

void Sha256Hasher::reset()
{
    // A moved-from hasher has no _hash. reset() gives it a new one and so makes it usable again,
    // while addData() and result() throw in that state.
    if (_hash)
        _hash->reset();
    else
        _hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    _bytes = 0;
}

void Sha256Hasher::addData(QByteArrayView data)
{
    if (!_hash)
        throw CryptoError(QStringLiteral("SHA-256 hasher was moved from"));
    _hash->addData(data);
    _bytes += data.size();
}

void Sha256Hasher::addData(QIODevice &device)
{
    if (!device.isReadable())
        throw CryptoError(QStringLiteral("Cannot hash a device that is not open for reading"));
    // Reads in pieces of 256 KiB, so memory use does not grow with the file. A 600 KiB file read
    // in full pieces comes as 256, 256 and 88 KiB, then 0 ends the loop.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        // A negative count is a read error and must not pass as the end, or the digest of a
        // partial file would be returned as the whole file's.
        if (n < 0) {
            throw CryptoError(QStringLiteral("Reading failed while hashing: %1")
                                  .arg(device.errorString()));
        }
        if (n == 0)
            break;
        // Goes through the other overload so that _bytes counts this data too.
        addData(QByteArrayView(buffer.constData(), n));
    }
}

QByteArray Sha256Hasher::result() const
{
    if (!_hash)
        throw CryptoError(QStringLiteral("SHA-256 hasher was moved from"));
    // Qt finishes a copy of the state: more data may still be added.
    return _hash->result();
}

QString Sha256Hasher::hexResult() const
{
    return QString::fromLatin1(result().toHex());
}

QString sha256FileHex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CryptoError(
            QStringLiteral("Cannot open %1 for hashing: %2").arg(path, file.errorString()));
    }
    Sha256Hasher hasher;
    hasher.addData(file);
    return hasher.hexResult();
}

// ---- AES-256-CBC -------------------------------------------------------------

namespace {

// Does both directions with the EVP_Cipher calls, whose last init argument picks encryption (1) or
// decryption (0). Padding stays at OpenSSL's default, PKCS#7.
QByteArray aesCbc(QByteArrayView input, QByteArrayView key, QByteArrayView iv, bool encrypt)
{
    const LibCrypto &ssl = libcrypto();
    requireSize(key, 32, "AES-256-CBC key");
    requireSize(iv, 16, "AES-256-CBC IV");
    const int inLength = intLength(input);
    // Padding adds 1 to 16 bytes, so even an empty plaintext encrypts to one block; an empty or
    // uneven ciphertext cannot be valid.
    if (!encrypt && (inLength == 0 || inLength % 16 != 0)) {
        throw CryptoError(
            QStringLiteral("AES-256-CBC ciphertext must be a non-empty multiple of 16 bytes, got %1")
                .arg(inLength));
    }
    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new());
    if (!ctx)
        fail(QStringLiteral("Cannot create an AES-256-CBC context"));
    if (ssl.EVP_CipherInit_ex(ctx.get(), ssl.EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv),
                          encrypt ? 1 : 0) != 1) {
        fail(QStringLiteral("Cannot start AES-256-CBC"));
    }
    // One spare block covers the padding. For 20 bytes of plaintext the buffer has 36: the update
    // writes 16, the final call 16 more, and the result is cut to 32. Decrypting those 32 gives
    // 16, then the last 4.
    QByteArray out(inLength + 16, Qt::Uninitialized);
    int written = 0;
    if (ssl.EVP_CipherUpdate(ctx.get(), bytes(out), &written, bytes(input), inLength) != 1)
        fail(QStringLiteral("AES-256-CBC failed"));
    int last = 0;
    if (ssl.EVP_CipherFinal_ex(ctx.get(), bytes(out) + written, &last) != 1) {
        if (encrypt)
            fail(QStringLiteral("AES-256-CBC failed"));
        // On decryption a failed final call means bad padding, so a plain message replaces
        // OpenSSL's. The queue is emptied by hand because fail(), which would do it, is not used.
        ssl.ERR_clear_error();
        throw CryptoError(
            QStringLiteral("AES-256-CBC decryption failed: bad padding (wrong key, IV or data)"));
    }
    out.truncate(written + last);
    return out;
}

}  // namespace

QByteArray aes256CbcEncrypt(QByteArrayView plaintext, QByteArrayView key, QByteArrayView iv)
{
    return aesCbc(plaintext, key, iv, true);
}

QByteArray aes256CbcDecrypt(QByteArrayView ciphertext, QByteArrayView key, QByteArrayView iv)
{
    return aesCbc(ciphertext, key, iv, false);
}

// ---- AES-256-GCM -------------------------------------------------------------

namespace {

// Common start of both GCM directions: checks sizes, sets key and nonce and feeds the additional
// data. The returned context is ready for the text itself, which must come after the additional
// data.
CipherCtx startGcm(QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, bool encrypt)
{
    const LibCrypto &ssl = libcrypto();
    requireSize(key, 32, "AES-256-GCM key");
    requireSize(nonce, 12, "AES-256-GCM nonce");
    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new());
    if (!ctx)
        fail(QStringLiteral("Cannot create an AES-256-GCM context"));
    // 12 bytes is the cipher's default IV length, so no length control is needed.
    if (ssl.EVP_CipherInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce),
                          encrypt ? 1 : 0) != 1) {
        fail(QStringLiteral("Cannot start AES-256-GCM"));
    }
    // A null output pointer tells OpenSSL that these bytes are authenticated but not encrypted.
    // The count it reports is no output length and is dropped.
    if (!aad.isEmpty()) {
        int ignored = 0;
        if (ssl.EVP_CipherUpdate(ctx.get(), nullptr, &ignored, bytes(aad), intLength(aad)) != 1)
            fail(QStringLiteral("AES-256-GCM failed on the additional data"));
    }
    return ctx;
}

}  // namespace

// The caller must use a new nonce for every message under one key; repeating a pair breaks both
// the secrecy and the authentication of GCM. The nonce is not part of the result, so the caller
// has to keep it for decryption.
GcmSealed aes256GcmEncrypt(QByteArrayView plaintext, QByteArrayView key, QByteArrayView nonce,
                           QByteArrayView aad)
{
    const LibCrypto &ssl = libcrypto();
    CipherCtx ctx = startGcm(key, nonce, aad, true);
    const int inLength = intLength(plaintext);
    GcmSealed sealed;
    sealed.ciphertext = QByteArray(inLength + 16, Qt::Uninitialized);
    int written = 0;
    // An empty plaintext skips the update and leaves written at 0. The ciphertext is then empty,
    // and the tag still authenticates the additional data.
    if (inLength > 0
        && ssl.EVP_EncryptUpdate(ctx.get(), bytes(sealed.ciphertext), &written, bytes(plaintext),
                             inLength) != 1) {
        fail(QStringLiteral("AES-256-GCM encryption failed"));
    }
    int last = 0;
    if (ssl.EVP_EncryptFinal_ex(ctx.get(), bytes(sealed.ciphertext) + written, &last) != 1)
        fail(QStringLiteral("AES-256-GCM encryption failed"));
    sealed.ciphertext.truncate(written + last);
    sealed.tag = QByteArray(16, Qt::Uninitialized);
    // The tag exists only after the final call, so this step cannot move up.
    if (ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, sealed.tag.data()) != 1)
        fail(QStringLiteral("Cannot read the AES-256-GCM tag"));
    return sealed;
}

// The update already writes plaintext, but the tag is compared only in the final call. Nothing in
// out may be used or returned before that call succeeds.
QByteArray aes256GcmDecrypt(QByteArrayView ciphertext, QByteArrayView key, QByteArrayView nonce,
                            QByteArrayView tag, QByteArrayView aad)
{
    const LibCrypto &ssl = libcrypto();
    requireSize(tag, 16, "AES-256-GCM tag");
    CipherCtx ctx = startGcm(key, nonce, aad, false);
    const int inLength = intLength(ciphertext);
    QByteArray out(inLength + 16, Qt::Uninitialized);
    int written = 0;
    if (inLength > 0
        && ssl.EVP_DecryptUpdate(ctx.get(), bytes(out), &written, bytes(ciphertext), inLength) != 1) {
        fail(QStringLiteral("AES-256-GCM decryption failed"));
    }
    // The control call takes a non-const pointer, hence a copy of the tag. It has to be set before
    // the final call, which checks against it.
    QByteArray tagCopy = tag.toByteArray();
    if (ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1)
        fail(QStringLiteral("Cannot set the AES-256-GCM tag"));
    int last = 0;
    if (ssl.EVP_DecryptFinal_ex(ctx.get(), bytes(out) + written, &last) != 1) {
        ssl.ERR_clear_error();
        // The output may hold unauthenticated plaintext: wipe it before it goes.
        ssl.OPENSSL_cleanse(out.data(), size_t(out.size()));
        throw CryptoError(QStringLiteral(
            "AES-256-GCM authentication failed: the tag does not match the data"));
    }
    out.truncate(written + last);
    return out;
}

// ---- RSA ---------------------------------------------------------------------

namespace {

// Tells parseRsaPublicKey which DER structure the block holds, as the two need different OpenSSL
// parsers.
enum class PemKind { SubjectPublicKeyInfo, Pkcs1 };

// The DER bytes of the first public-key PEM block in text.
QByteArray pemBody(const QString &text, PemKind &kind)
{
    static const QString begin = QStringLiteral("-----BEGIN ");
    const qsizetype start = text.indexOf(begin);
    if (start < 0)
        throw CryptoError(QStringLiteral("Invalid RSA public key: no PEM \"BEGIN\" line"));
    // For "-----BEGIN RSA PUBLIC KEY-----" at the start of the text, the label runs from 11 to 25
    // and the body begins at 30, after the five closing dashes. Only the first BEGIN line is
    // examined: a block of another kind there is refused, not skipped.
    const qsizetype labelStart = start + begin.size();
    const qsizetype labelEnd = text.indexOf(QStringLiteral("-----"), labelStart);
    if (labelEnd < 0)
        throw CryptoError(QStringLiteral("Invalid RSA public key: broken PEM \"BEGIN\" line"));
    const QString label = text.mid(labelStart, labelEnd - labelStart);
    if (label == QLatin1String("PUBLIC KEY"))
        kind = PemKind::SubjectPublicKeyInfo;
    else if (label == QLatin1String("RSA PUBLIC KEY"))
        kind = PemKind::Pkcs1;
    else
        throw CryptoError(QStringLiteral("Unsupported PEM block \"%1\": expected a public key")
                              .arg(label.left(40)));

    const qsizetype bodyStart = labelEnd + 5;
    // The END line must carry the same label as the BEGIN line, so a block closed by a different
    // label is refused.
    const QString end = QStringLiteral("-----END ") + label + QStringLiteral("-----");
    const qsizetype bodyEnd = text.indexOf(end, bodyStart);
    if (bodyEnd < 0)
        throw CryptoError(QStringLiteral("Invalid RSA public key: no PEM \"END\" line"));
    QString body = text.mid(bodyStart, bodyEnd - bodyStart);
    // Line breaks and indentation are normal in PEM, but fromBase64() accepts no white space, so
    // it is taken out first.
    body.remove(QChar(u' '));
    body.remove(QChar(u'\t'));
    body.remove(QChar(u'\r'));
    body.remove(QChar(u'\n'));
    try {
        return fromBase64(body);
    } catch (const CryptoError &e) {
        // Adds the context that this was a key; the base64 message alone would not tell the user
        // which input was wrong.
        throw CryptoError(QStringLiteral("Invalid RSA public key: ") + e.message());
    }
}

Pkey parseRsaPublicKey(const QString &pem)
{
    const LibCrypto &ssl = libcrypto();
    PemKind kind = PemKind::SubjectPublicKeyInfo;
    const QByteArray der = pemBody(pem, kind);
    if (der.isEmpty())
        throw CryptoError(QStringLiteral("Invalid RSA public key: empty PEM block"));
    // The d2i functions move the pointer they are given past what they parsed, so they get this
    // separate variable. der must outlive the call.
    const unsigned char *p = bytes(der);
    Pkey key(kind == PemKind::SubjectPublicKeyInfo
                 ? ssl.d2i_PUBKEY(nullptr, &p, long(der.size()))
                 : ssl.d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size())));
    if (!key)
        fail(QStringLiteral("Invalid RSA public key: the key data does not parse"));
    // A "PUBLIC KEY" block names its own algorithm and may hold, say, an elliptic-curve key that
    // parses well, so the type is checked after parsing.
    if (!ssl.EVP_PKEY_is_a(key.get(), "RSA"))
        throw CryptoError(QStringLiteral("The public key is not an RSA key"));
    return key;
}

}  // namespace

QByteArray rsaPkcs1v15Encrypt(QByteArrayView message, const QString &publicKeyPem)
{
    const LibCrypto &ssl = libcrypto();
    const Pkey key = parseRsaPublicKey(publicKeyPem);
    // The modulus size in bytes, which is also the ciphertext length: 256 for a 2048-bit key.
    const int k = ssl.EVP_PKEY_get_size(key.get());
    if (k <= 11)
        throw CryptoError(QStringLiteral("RSA key is too small"));
    // PKCS#1 v1.5 padding takes at least 11 bytes, so a 2048-bit key carries at most 256 - 11 =
    // 245 bytes of message. Longer data is not split into blocks.
    if (message.size() > k - 11) {
        throw CryptoError(QStringLiteral("Message is too long for RSA key size: %1 > %2")
                              .arg(message.size())
                              .arg(k - 11));
    }
    PkeyCtx ctx(ssl.EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || ssl.EVP_PKEY_encrypt_init(ctx.get()) != 1
        || ssl.EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        fail(QStringLiteral("Cannot start RSA encryption"));
    }
    // length goes in as the buffer's capacity and comes back as the number of bytes written.
    size_t length = size_t(k);
    QByteArray out(k, Qt::Uninitialized);
    if (ssl.EVP_PKEY_encrypt(ctx.get(), bytes(out), &length, bytes(message), size_t(message.size()))
        != 1) {
        fail(QStringLiteral("RSA encryption failed"));
    }
    out.truncate(qsizetype(length));
    return out;
}

// ---- X25519 ------------------------------------------------------------------

X25519KeyPair::X25519KeyPair(QByteArray privateKey, QByteArray publicKey)
    : _privateKey(std::move(privateKey)), _publicKey(std::move(publicKey))
{
}

// Any 32 random bytes make a usable private key, because X25519 fixes the special bits itself when
// it uses the key.
X25519KeyPair X25519KeyPair::generate()
{
    return fromPrivateKey(randomBytes(KeySize));
}

// Derives the public half from the private one, so the two stored halves match. The private bytes
// are kept as given.
X25519KeyPair X25519KeyPair::fromPrivateKey(QByteArrayView privateKey)
{
    const LibCrypto &ssl = libcrypto();
    requireSize(privateKey, KeySize, "X25519 private key");
    Pkey key(ssl.EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey),
                                          size_t(KeySize)));
    if (!key)
        fail(QStringLiteral("Invalid X25519 private key"));
    QByteArray publicKey(KeySize, Qt::Uninitialized);
    size_t length = size_t(KeySize);
    if (ssl.EVP_PKEY_get_raw_public_key(key.get(), bytes(publicKey), &length) != 1
        || length != size_t(KeySize)) {
        fail(QStringLiteral("Cannot compute the X25519 public key"));
    }
    return X25519KeyPair(privateKey.toByteArray(), publicKey);
}

// Both sides obtain the same 32 bytes from their own private and the other's public key. This is
// the raw X25519 output; the function applies no hash or key derivation to it.
QByteArray X25519KeyPair::sharedSecret(QByteArrayView peerPublicKey) const
{
    const LibCrypto &ssl = libcrypto();
    requireSize(peerPublicKey, KeySize, "X25519 public key");
    Pkey own(ssl.EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(_privateKey),
                                          size_t(KeySize)));
    Pkey peer(ssl.EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey),
                                          size_t(KeySize)));
    if (!own || !peer)
        fail(QStringLiteral("Invalid X25519 key"));
    PkeyCtx ctx(ssl.EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    if (!ctx || ssl.EVP_PKEY_derive_init(ctx.get()) != 1
        || ssl.EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) {
        fail(QStringLiteral("Cannot start X25519 key agreement"));
    }
    QByteArray secret(KeySize, '\0');
    size_t length = size_t(KeySize);
    const bool derived = ssl.EVP_PKEY_derive(ctx.get(), bytes(secret), &length) == 1;
    // Emptied whether or not the derivation worked, because the error below uses a fixed text and
    // does not read the queue.
    ssl.ERR_clear_error();
    // OpenSSL itself refuses an all-zero result; the check below keeps that
    // guarantee whatever the library does.
    if (!derived || length != size_t(KeySize) || secret.count('\0') == KeySize) {
        throw CryptoError(QStringLiteral(
            "X25519 key agreement failed: the peer public key is of low order (all-zero shared secret)"));
    }
    return secret;
}

// ---- Secure random data ------------------------------------------------------

QByteArray randomBytes(qsizetype count)
{
    const LibCrypto &ssl = libcrypto();
    // RAND_bytes takes an int count, hence the upper bound. A count of 0 returns an empty array,
    // though libcrypto() must still have loaded.
    if (count < 0 || count > INT_MAX)
        throw CryptoError(QStringLiteral("Invalid random byte count %1").arg(count));
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && ssl.RAND_bytes(bytes(out), int(count)) != 1)
        fail(QStringLiteral("The secure random source failed"));
    return out;
}

QString randomString(qsizetype count, QStringView alphabet)
{
    // One random byte selects one character, so an alphabet beyond 256 entries could not be
    // reached in full, and an empty one would divide by zero below.
    if (alphabet.isEmpty() || alphabet.size() > 256)
        throw CryptoError(QStringLiteral("Random text needs an alphabet of 1 to 256 characters"));
    const int n = int(alphabet.size());
    // Bytes at or above the largest multiple of n below 256 are dropped, so
    // every character is equally likely.
    const int limit = 256 - 256 % n;
    // With 62 characters, 256 % 62 is 8 and limit is 248: byte 247 gives index 61, while 250 is
    // dropped. Without the drop, the first 8 characters would come up more often.
    QString out;
    out.reserve(count);
    while (out.size() < count) {
        // Asks for twice the missing count, and at least 32 bytes, since some are dropped. limit
        // is always above 128, so over half the bytes are expected to count; the outer loop draws
        // again if they fall short.
        const QByteArray pool = randomBytes(qMax<qsizetype>(count - out.size(), 16) * 2);
        for (const char c : pool) {
            const int value = static_cast<unsigned char>(c);
            if (value >= limit)
                continue;
            out.append(alphabet.at(value % n));
            // Stops in mid-pool once the text is complete, as the surplus bytes would make it too
            // long.
            if (out.size() == count)
                break;
        }
    }
    return out;
}

// ---- Base64 ------------------------------------------------------------------

namespace {

QString encode64(QByteArrayView data, QByteArray::Base64Options options, bool padding)
{
    if (!padding)
        options |= QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(data.toByteArray().toBase64(options));
}

// Checks the text itself before Qt decodes it, so errors can name the position and missing padding
// can be accepted. Empty text decodes to an empty array.
QByteArray decode64(QStringView text, bool url)
{
    const char *name = url ? "base64url" : "base64";
    qsizetype dataLength = text.size();
    // Strips "=" only at the end. One in the middle stays and fails the alphabet check below.
    while (dataLength > 0 && text.at(dataLength - 1) == u'=')
        --dataLength;
    const qsizetype padding = text.size() - dataLength;
    QByteArray ascii;
    ascii.reserve(dataLength + 3);
    for (qsizetype i = 0; i < dataLength; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                        || (c >= u'0' && c <= u'9')
                        || (url ? (c == u'-' || c == u'_') : (c == u'+' || c == u'/'));
        if (!ok) {
            throw CryptoError(QStringLiteral("Invalid %1 text: unexpected character at %2")
                                  .arg(QLatin1String(name))
                                  .arg(i));
        }
        ascii.append(char(c));
    }
    // A single left-over character carries 6 bits, too few for a byte. Two give one byte and three
    // give two.
    if (dataLength % 4 == 1) {
        throw CryptoError(QStringLiteral("Invalid %1 text: impossible length %2")
                              .arg(QLatin1String(name))
                              .arg(dataLength));
    }
    // Padding may be left out, in whole or in part, but never overshoot the
    // last group.
    const qsizetype expectedPadding = (4 - dataLength % 4) % 4;
    // "QQ" has two data characters and so may have up to two "=": "QQ", "QQ=" and "QQ==" all
    // decode to "A", while "QQ===" is refused.
    if (padding > expectedPadding) {
        throw CryptoError(
            QStringLiteral("Invalid %1 text: wrong padding").arg(QLatin1String(name)));
    }
    // Restores full padding, so that Qt's decoder gets the same complete form however much the
    // caller left out.
    ascii.append(QByteArray(expectedPadding, '='));
    auto result = QByteArray::fromBase64Encoding(
        ascii, (url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding)
                   | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw CryptoError(QStringLiteral("Invalid %1 text").arg(QLatin1String(name)));
    return result.decoded;
}

}  // namespace

QString toBase64(QByteArrayView data, bool padding)
{
    return encode64(data, QByteArray::Base64Encoding, padding);
}

QString toBase64Url(QByteArrayView data, bool padding)
{
    return encode64(data, QByteArray::Base64UrlEncoding, padding);
}

QByteArray fromBase64(QStringView text)
{
    return decode64(text, false);
}

QByteArray fromBase64Url(QStringView text)
{
    return decode64(text, true);
}

// ---- UUID --------------------------------------------------------------------

QString uuidV4()
{
    // QUuid::createUuid() makes version 4 UUIDs from the system's secure source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace moravine::crypto

// Known-answer tests from the published vectors of each algorithm, plus the
// failure paths callers rely on (wrong sizes, tampering, bad keys, bad text).

#include "core/crypto/crypto.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <functional>
#include <memory>

using namespace moravine::crypto;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Runs f and returns the CryptoError message it throws ("" when none).
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const CryptoError &e) {
        return e.message();
    }
    return {};
}

struct PkeyFree {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO *p) const { BIO_free(p); }
};
struct EncoderCtxFree {
    void operator()(OSSL_ENCODER_CTX *p) const { OSSL_ENCODER_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

QString bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QString::fromLatin1(data, length);
}

// The public half of key as PEM in the given structure: "SubjectPublicKeyInfo"
// ("BEGIN PUBLIC KEY") or "type-specific" ("BEGIN RSA PUBLIC KEY").
QString publicPem(EVP_PKEY *key, const char *structure)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    std::unique_ptr<OSSL_ENCODER_CTX, EncoderCtxFree> ctx(OSSL_ENCODER_CTX_new_for_pkey(
        key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM", structure, nullptr));
    if (!bio || !ctx || OSSL_ENCODER_to_bio(ctx.get(), bio.get()) != 1)
        return {};
    return bioText(bio.get());
}

QByteArray rsaDecrypt(EVP_PKEY *key, const QByteArray &ciphertext)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return "<init failed>";
    }
    QByteArray out(EVP_PKEY_get_size(key), '\0');
    size_t length = size_t(out.size());
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                         reinterpret_cast<const unsigned char *>(ciphertext.constData()),
                         size_t(ciphertext.size()))
        != 1) {
        return "<decrypt failed>";
    }
    out.truncate(qsizetype(length));
    return out;
}

// An X25519 public key: valid PEM and SubjectPublicKeyInfo, but not RSA.
const char *const kX25519SpkiPem = "-----BEGIN PUBLIC KEY-----\n"
                                   "MCowBQYDK2VuAyEAngpq1HLsSEFJ519dUM7rJaBsIyzedRlHDavFtKNtty8=\n"
                                   "-----END PUBLIC KEY-----\n";

}  // namespace

class TestCrypto : public QObject {
    Q_OBJECT

    Pkey _rsa;  // 2048-bit key made once for the RSA tests

private slots:
    void initTestCase()
    {
        _rsa.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)));
        QVERIFY(_rsa);
    }

    // ---- Digests ---------------------------------------------------------------

    void sha256KnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray()
                               << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("448 bits")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
        QTest::newRow("896 bits")
            << QByteArray("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                          "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")
            << "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1";
    }

    void sha256KnownAnswers()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, digest);
        QCOMPARE(sha256Hex(message), digest);
        QCOMPARE(sha256(message), QByteArray::fromHex(digest.toLatin1()));
    }

    void md5KnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("a") << QByteArray("a") << "0cc175b9c0f1b6a831c399e269772661";
        QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("message digest")
            << QByteArray("message digest") << "f96b697d7cb7938d525a2f31aaf161d0";
        QTest::newRow("alphabet")
            << QByteArray("abcdefghijklmnopqrstuvwxyz") << "c3fcd3d76192e4007dfb496cca67e13b";
        QTest::newRow("alphanumeric")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << "d174ab98d277d9f5a5611c2c9f419d9f";
        QTest::newRow("digits x8") << QByteArray("1234567890").repeated(8)
                                   << "57edf4a22be3c955ac49da2e2107b67a";
    }

    void md5KnownAnswers()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, digest);
        QCOMPARE(md5Hex(message), digest);
        QCOMPARE(md5(message), QByteArray::fromHex(digest.toLatin1()));
    }

    void sha256HasherMatchesOneShotInUnevenPieces()
    {
        // One million "a" (the long FIPS 180 message), fed in uneven pieces.
        const QString expected =
            QStringLiteral("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
        const QByteArray million(1000000, 'a');
        Sha256Hasher hasher;
        qsizetype at = 0;
        for (qsizetype piece = 1; at < million.size(); piece = (piece * 3 + 1) % 70001) {
            const qsizetype n = qMin(piece, million.size() - at);
            hasher.addData(QByteArrayView(million).sliced(at, n));
            at += n;
        }
        QCOMPARE(hasher.bytesHashed(), qint64(1000000));
        QCOMPARE(hasher.hexResult(), expected);
        QCOMPARE(sha256Hex(million), expected);
    }

    void sha256HasherResultDoesNotEndHashing()
    {
        Sha256Hasher hasher;
        hasher.addData("ab");
        QCOMPARE(hasher.hexResult(), sha256Hex("ab"));
        hasher.addData("c");
        QCOMPARE(hasher.hexResult(),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        hasher.reset();
        QCOMPARE(hasher.bytesHashed(), qint64(0));
        QCOMPARE(hasher.result(), sha256(""));

        Sha256Hasher moved = std::move(hasher);
        moved.addData("abc");
        QCOMPARE(moved.result(), sha256("abc"));
    }

    void sha256OfFilesAndDevices()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Larger than the read buffer, so several reads are needed.
            for (int i = 0; i < 10; ++i)
                QCOMPARE(file.write(QByteArray(100000, 'a')), qint64(100000));
        }
        QCOMPARE(sha256FileHex(path),
                 QStringLiteral("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"));

        // A device is read from where it stands.
        QByteArray data("xxabc");
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        buffer.seek(2);
        Sha256Hasher hasher;
        hasher.addData(buffer);
        QCOMPARE(hasher.result(), sha256("abc"));

        const QString missing = dir.filePath(QStringLiteral("missing.bin"));
        QVERIFY(errorOf([&] { sha256FileHex(missing); }).contains(missing));
        QBuffer closed;
        QVERIFY(!errorOf([&] { Sha256Hasher().addData(closed); }).isEmpty());
    }

    // ---- AES-256-CBC -------------------------------------------------------------

    void aesCbcKnownAnswer()
    {
        // NIST SP 800-38A F.2.5, CBC-AES256.Encrypt. The plaintext is whole
        // blocks, so PKCS#7 adds one block of sixteen 0x10 bytes at the end.
        const QByteArray key =
            hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plaintext = hex("6bc1bee22e409f96e93d7e117393172a"
                                         "ae2d8a571e03ac9c9eb76fac45af8e51"
                                         "30c81c46a35ce411e5fbc1191a0a52ef"
                                         "f69f2445df4f9b17ad2b417be66c3710");
        const QByteArray published = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                         "9cfc4e967edb808d679f777bc6702c7d"
                                         "39f23369a9d9bacfa530e26304231461"
                                         "b2eb05e2c39be9fcda6c19078c6a9d1b");

        const QByteArray ciphertext = aes256CbcEncrypt(plaintext, key, iv);
        QCOMPARE(ciphertext.size(), 80);
        QCOMPARE(ciphertext.left(64).toHex(), published.toHex());
        // The fifth block chains on the fourth like any other.
        const QByteArray paddingBlock =
            aes256CbcEncrypt(QByteArray(16, '\x10'), key, published.right(16)).left(16);
        QCOMPARE(ciphertext.mid(64).toHex(), paddingBlock.toHex());

        QCOMPARE(aes256CbcDecrypt(ciphertext, key, iv), plaintext);
    }

    void aesCbcRoundTripsAnyLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("cipherLength");
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("1") << 1 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16") << 16 << 32;
        QTest::newRow("17") << 17 << 32;
        QTest::newRow("1000") << 1000 << 1008;
    }

    void aesCbcRoundTripsAnyLength()
    {
        QFETCH(int, length);
        QFETCH(int, cipherLength);
        const QByteArray key = randomBytes(32);
        const QByteArray iv = randomBytes(16);
        const QByteArray plaintext = randomBytes(length);
        const QByteArray ciphertext = aes256CbcEncrypt(plaintext, key, iv);
        QCOMPARE(ciphertext.size(), cipherLength);
        QCOMPARE(aes256CbcDecrypt(ciphertext, key, iv), plaintext);
    }

    void aesCbcRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<QString>("message");
        const QByteArray key(32, 'k');
        const QByteArray iv(16, 'i');
        const QByteArray good = aes256CbcEncrypt("some secret text", key, iv);
        QTest::newRow("AES-128 key") << QByteArray(16, 'k') << iv << good << "key must be 32 bytes";
        QTest::newRow("33-byte key") << QByteArray(33, 'k') << iv << good << "key must be 32 bytes";
        QTest::newRow("12-byte IV") << key << QByteArray(12, 'i') << good << "IV must be 16 bytes";
        QTest::newRow("empty ciphertext") << key << iv << QByteArray() << "multiple of 16";
        QTest::newRow("cut ciphertext") << key << iv << good.left(31) << "multiple of 16";
        // With this key the last block decrypts to bytes that are not padding.
        QTest::newRow("wrong key") << QByteArray(32, 'K') << iv << good << "bad padding";
    }

    void aesCbcRefusesBadInput()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, ciphertext);
        QFETCH(QString, message);
        const QString error = errorOf([&] { aes256CbcDecrypt(ciphertext, key, iv); });
        QVERIFY2(error.contains(message), qPrintable(error));
        if (message.contains(u"must be")) {
            const QString encryptError = errorOf([&] { aes256CbcEncrypt("x", key, iv); });
            QVERIFY2(encryptError.contains(message), qPrintable(encryptError));
        }
    }

    // ---- AES-256-GCM -------------------------------------------------------------

    void aesGcmKnownAnswers_data()
    {
        // The published AES-256 GCM test vectors, cases 13 to 16.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<QByteArray>("tag");
        const QByteArray zeroKey(32, '\0');
        const QByteArray zeroNonce(12, '\0');
        const QByteArray key =
            hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
        const QByteArray nonce = hex("cafebabefacedbaddecaf888");
        const QByteArray plaintext = hex("d9313225f88406e5a55909c5aff5269a"
                                         "86a7a9531534f7da2e4c303d8a318a72"
                                         "1c3c0c95956809532fcf0e2449a6b525"
                                         "b16aedf5aa0de657ba637b391aafd255");
        const QByteArray ciphertext = hex("522dc1f099567d07f47f37a32a84427d"
                                          "643a8cdcbfe5c0c97598a2bd2555d1aa"
                                          "8cb08e48590dbb3da7b08b1056828838"
                                          "c5f61e6393ba7a0abcc9f662898015ad");
        QTest::newRow("13: empty") << zeroKey << zeroNonce << QByteArray() << QByteArray()
                                   << QByteArray() << hex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("14: one zero block")
            << zeroKey << zeroNonce << QByteArray() << QByteArray(16, '\0')
            << hex("cea7403d4d606b6e074ec5d3baf39d18") << hex("d0d1c8a799996bf0265b98b5d48ab919");
        QTest::newRow("15: four blocks") << key << nonce << QByteArray() << plaintext << ciphertext
                                         << hex("b094dac5d93471bdec1a502270e3cc6c");
        QTest::newRow("16: with AAD")
            << key << nonce << hex("feedfacedeadbeeffeedfacedeadbeefabaddad2") << plaintext.left(60)
            << ciphertext.left(60) << hex("76fc6ece0f4e1768cddf8853bb2d551b");
    }

    void aesGcmKnownAnswers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, aad);
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, ciphertext);
        QFETCH(QByteArray, tag);
        const GcmSealed sealed = aes256GcmEncrypt(plaintext, key, nonce, aad);
        QCOMPARE(sealed.ciphertext.toHex(), ciphertext.toHex());
        QCOMPARE(sealed.tag.toHex(), tag.toHex());
        QCOMPARE(aes256GcmDecrypt(ciphertext, key, nonce, tag, aad), plaintext);
    }

    void aesGcmDetectsTampering_data()
    {
        QTest::addColumn<QString>("part");
        for (const char *part : {"ciphertext", "tag", "aad", "nonce", "key", "dropped aad",
                                 "truncated ciphertext"}) {
            QTest::newRow(part) << QString::fromLatin1(part);
        }
    }

    void aesGcmDetectsTampering()
    {
        QFETCH(QString, part);
        QByteArray key = randomBytes(32);
        QByteArray nonce = randomBytes(12);
        QByteArray aad("header");
        const GcmSealed sealed = aes256GcmEncrypt("{\"token\":\"secret\"}", key, nonce, aad);
        QByteArray ciphertext = sealed.ciphertext;
        QByteArray tag = sealed.tag;
        QCOMPARE(aes256GcmDecrypt(ciphertext, key, nonce, tag, aad),
                 QByteArray("{\"token\":\"secret\"}"));

        auto flip = [](QByteArray &b) { b[b.size() / 2] = char(b.at(b.size() / 2) ^ 0x01); };
        if (part == u"ciphertext")
            flip(ciphertext);
        else if (part == u"tag")
            flip(tag);
        else if (part == u"aad")
            flip(aad);
        else if (part == u"nonce")
            flip(nonce);
        else if (part == u"key")
            flip(key);
        else if (part == u"dropped aad")
            aad.clear();
        else
            ciphertext.chop(1);
        const QString error =
            errorOf([&] { aes256GcmDecrypt(ciphertext, key, nonce, tag, aad); });
        QVERIFY2(error.contains(u"authentication failed"), qPrintable(error));
    }

    void aesGcmRefusesWrongSizes_data()
    {
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("nonceSize");
        QTest::addColumn<int>("tagSize");
        QTest::addColumn<QString>("message");
        QTest::newRow("16-byte key") << 16 << 12 << 16 << "key must be 32 bytes";
        QTest::newRow("empty key") << 0 << 12 << 16 << "key must be 32 bytes";
        QTest::newRow("16-byte nonce") << 32 << 16 << 16 << "nonce must be 12 bytes";
        QTest::newRow("8-byte nonce") << 32 << 8 << 16 << "nonce must be 12 bytes";
        QTest::newRow("12-byte tag") << 32 << 12 << 12 << "tag must be 16 bytes";
        QTest::newRow("empty tag") << 32 << 12 << 0 << "tag must be 16 bytes";
    }

    void aesGcmRefusesWrongSizes()
    {
        QFETCH(int, keySize);
        QFETCH(int, nonceSize);
        QFETCH(int, tagSize);
        QFETCH(QString, message);
        const QByteArray key(keySize, 'k');
        const QByteArray nonce(nonceSize, 'n');
        const QString error = errorOf(
            [&] { aes256GcmDecrypt("data", key, nonce, QByteArray(tagSize, 't')); });
        QVERIFY2(error.contains(message), qPrintable(error));
        if (tagSize == 16) {
            const QString encryptError = errorOf([&] { aes256GcmEncrypt("data", key, nonce); });
            QVERIFY2(encryptError.contains(message), qPrintable(encryptError));
        }
    }

    // ---- RSA ---------------------------------------------------------------------

    void rsaEncryptsForThePrivateKey_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("SubjectPublicKeyInfo") << "spki";
        QTest::newRow("PKCS#1") << "pkcs1";
        QTest::newRow("one-line body") << "spki-one-line";
        QTest::newRow("CRLF and surrounding text") << "pkcs1-crlf";
    }

    void rsaEncryptsForThePrivateKey()
    {
        QFETCH(QString, form);
        const QString spki = publicPem(_rsa.get(), "SubjectPublicKeyInfo");
        const QString pkcs1 = publicPem(_rsa.get(), "type-specific");
        QVERIFY(spki.startsWith(u"-----BEGIN PUBLIC KEY-----\n"));
        QVERIFY(pkcs1.startsWith(u"-----BEGIN RSA PUBLIC KEY-----\n"));

        QString pem;
        if (form == u"spki") {
            pem = spki;
        } else if (form == u"pkcs1") {
            pem = pkcs1;
        } else if (form == u"spki-one-line") {
            const QStringList lines = spki.trimmed().split(u'\n');
            pem = lines.first() + u'\n' + lines.mid(1, lines.size() - 2).join(QString()) + u'\n'
                  + lines.last();
        } else {
            pem = QStringLiteral("  key follows:\r\n")
                  + QString(pkcs1).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        }

        const QByteArray keyText = randomString(32, u"0123456789abcdefABCDEF").toUtf8();
        const QByteArray first = rsaPkcs1v15Encrypt(keyText, pem);
        const QByteArray second = rsaPkcs1v15Encrypt(keyText, pem);
        QCOMPARE(first.size(), 256);
        QVERIFY(first != second);  // random padding
        QCOMPARE(rsaDecrypt(_rsa.get(), first), keyText);
        QCOMPARE(rsaDecrypt(_rsa.get(), second), keyText);
    }

    void rsaMessageLengthLimit()
    {
        const QString pem = publicPem(_rsa.get(), "SubjectPublicKeyInfo");
        const QByteArray longest(245, 'm');  // 256 - 11
        QCOMPARE(rsaDecrypt(_rsa.get(), rsaPkcs1v15Encrypt(longest, pem)), longest);
        QCOMPARE(rsaDecrypt(_rsa.get(), rsaPkcs1v15Encrypt("", pem)), QByteArray());
        QCOMPARE(errorOf([&] { rsaPkcs1v15Encrypt(QByteArray(246, 'm'), pem); }),
                 QStringLiteral("Message is too long for RSA key size: 246 > 245"));
    }

    void rsaRefusesBadKeys_data()
    {
        QTest::addColumn<QString>("pem");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << "no PEM";
        QTest::newRow("bare base64") << "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAtq99" << "no PEM";
        QTest::newRow("not RSA") << QString::fromLatin1(kX25519SpkiPem) << "not an RSA key";
        QTest::newRow("private key block")
            << "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VuBCIEIA==\n-----END PRIVATE KEY-----\n"
            << "Unsupported PEM block";
        QTest::newRow("no end line") << "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VuAyEAngpq\n"
                                     << "no PEM \"END\"";
        QTest::newRow("bad base64")
            << "-----BEGIN PUBLIC KEY-----\nMCow*BQYDK2Vu\n-----END PUBLIC KEY-----\n"
            << "Invalid RSA public key";
        QTest::newRow("truncated DER")
            << "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAtq99\n"
               "-----END PUBLIC KEY-----\n"
            << "does not parse";
        QTest::newRow("empty block") << "-----BEGIN RSA PUBLIC KEY-----\n-----END RSA PUBLIC KEY-----"
                                     << "empty PEM block";
    }

    void rsaRefusesBadKeys()
    {
        QFETCH(QString, pem);
        QFETCH(QString, message);
        const QString error = errorOf([&] { rsaPkcs1v15Encrypt("secret", pem); });
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // ---- X25519 ------------------------------------------------------------------

    void x25519KnownAnswers_data()
    {
        // RFC 7748 section 5.2.
        QTest::addColumn<QByteArray>("scalar");
        QTest::addColumn<QByteArray>("u");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("vector 1")
            << hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4")
            << hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")
            << hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
        QTest::newRow("vector 2")
            << hex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d")
            << hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")
            << hex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
    }

    void x25519KnownAnswers()
    {
        QFETCH(QByteArray, scalar);
        QFETCH(QByteArray, u);
        QFETCH(QByteArray, output);
        QCOMPARE(X25519KeyPair::fromPrivateKey(scalar).sharedSecret(u).toHex(), output.toHex());
    }

    void x25519IteratedVector()
    {
        // RFC 7748 section 5.2: k = u = 9, then (k, u) = (X25519(k, u), k).
        QByteArray k(32, '\0');
        k[0] = 9;
        QByteArray u = k;
        for (int i = 1; i <= 1000; ++i) {
            const QByteArray next = X25519KeyPair::fromPrivateKey(k).sharedSecret(u);
            u = k;
            k = next;
            if (i == 1) {
                QCOMPARE(k.toHex(),
                         QByteArray("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
            }
        }
        QCOMPARE(k.toHex(),
                 QByteArray("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
    }

    void x25519DiffieHellman()
    {
        // RFC 7748 section 6.1.
        const auto alice = X25519KeyPair::fromPrivateKey(
            hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
        const auto bob = X25519KeyPair::fromPrivateKey(
            hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
        QCOMPARE(alice.publicKey().toHex(),
                 QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(bob.publicKey().toHex(),
                 QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        const QByteArray shared =
            hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        QCOMPARE(alice.sharedSecret(bob.publicKey()).toHex(), shared.toHex());
        QCOMPARE(bob.sharedSecret(alice.publicKey()).toHex(), shared.toHex());
        QCOMPARE(alice.privateKey(),
                 hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    }

    void x25519GeneratedPairsAgree()
    {
        const auto a = X25519KeyPair::generate();
        const auto b = X25519KeyPair::generate();
        QCOMPARE(a.privateKey().size(), 32);
        QCOMPARE(a.publicKey().size(), 32);
        QVERIFY(a.privateKey() != b.privateKey());
        QVERIFY(a.publicKey() != b.publicKey());
        QCOMPARE(X25519KeyPair::fromPrivateKey(a.privateKey()).publicKey(), a.publicKey());
        QCOMPARE(a.sharedSecret(b.publicKey()), b.sharedSecret(a.publicKey()));
    }

    void x25519RefusesLowOrderPoints_data()
    {
        // Peer keys whose shared secret is all zero for every private key.
        QTest::addColumn<QByteArray>("peer");
        QTest::newRow("0") << QByteArray(32, '\0');
        QTest::newRow("1") << hex("0100000000000000000000000000000000000000000000000000000000000000");
        QTest::newRow("order 8 (a)")
            << hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
        QTest::newRow("order 8 (b)")
            << hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157");
        QTest::newRow("p - 1")
            << hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
        QTest::newRow("p") << hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
        QTest::newRow("p + 1")
            << hex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    }

    void x25519RefusesLowOrderPoints()
    {
        QFETCH(QByteArray, peer);
        const auto pair = X25519KeyPair::generate();
        const QString error = errorOf([&] { pair.sharedSecret(peer); });
        QVERIFY2(error.contains(u"all-zero shared secret"), qPrintable(error));
    }

    void x25519RefusesWrongSizes()
    {
        const auto pair = X25519KeyPair::generate();
        QCOMPARE(errorOf([&] { pair.sharedSecret(QByteArray(31, 'x')); }),
                 QStringLiteral("X25519 public key must be 32 bytes, got 31"));
        QCOMPARE(errorOf([&] { pair.sharedSecret(QByteArray()); }),
                 QStringLiteral("X25519 public key must be 32 bytes, got 0"));
        QCOMPARE(errorOf([&] { X25519KeyPair::fromPrivateKey(QByteArray(33, 'x')); }),
                 QStringLiteral("X25519 private key must be 32 bytes, got 33"));
    }

    // ---- Random data ---------------------------------------------------------------

    void randomBytesAndText()
    {
        QCOMPARE(randomBytes(0).size(), 0);
        QCOMPARE(randomBytes(16).size(), 16);
        QVERIFY(randomBytes(32) != randomBytes(32));
        QVERIFY(!errorOf([] { randomBytes(-1); }).isEmpty());

        const QString alphabet =
            QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        const QString key = randomString(32, alphabet);
        QCOMPARE(key.size(), 32);
        QVERIFY(key != randomString(32, alphabet));
        // Over many draws every character turns up and no other does.
        QSet<QChar> seen;
        for (const QChar c : randomString(20000, alphabet)) {
            QVERIFY(alphabet.contains(c));
            seen.insert(c);
        }
        QCOMPARE(seen.size(), alphabet.size());
        QVERIFY(!errorOf([] { randomString(4, u""); }).isEmpty());
    }

    // ---- Base64 --------------------------------------------------------------------

    void base64Tables_data()
    {
        // RFC 4648 section 10, plus bytes where the two alphabets differ.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QByteArray() << "" << "";
        QTest::newRow("f") << QByteArray("f") << "Zg==" << "Zg";
        QTest::newRow("fo") << QByteArray("fo") << "Zm8=" << "Zm8";
        QTest::newRow("foo") << QByteArray("foo") << "Zm9v" << "Zm9v";
        QTest::newRow("foob") << QByteArray("foob") << "Zm9vYg==" << "Zm9vYg";
        QTest::newRow("fooba") << QByteArray("fooba") << "Zm9vYmE=" << "Zm9vYmE";
        QTest::newRow("foobar") << QByteArray("foobar") << "Zm9vYmFy" << "Zm9vYmFy";
        QTest::newRow("fb ff") << hex("fbff") << "+/8=" << "-_8";
        QTest::newRow("fb ef be") << hex("fbefbe") << "++++" << "----";
        QTest::newRow("ff ff ff") << hex("ffffff") << "////" << "____";
        QTest::newRow("all bytes") << [] {
            QByteArray all;
            for (int i = 0; i < 256; ++i)
                all.append(char(i));
            return all;
        }() << QString() << QString();
    }

    void base64Tables()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, standard);
        QFETCH(QString, url);
        if (!standard.isNull()) {
            QCOMPARE(toBase64(data), standard);
            QCOMPARE(toBase64Url(data), url);
            QString unpadded = standard;
            unpadded.remove(u'=');
            QCOMPARE(toBase64(data, false), unpadded);
            QCOMPARE(toBase64Url(data, true),
                     url + QString(standard.size() - unpadded.size(), u'='));
        }
        // Decoding takes padded and unpadded text alike.
        for (const bool padded : {true, false}) {
            QCOMPARE(fromBase64(toBase64(data, padded)), data);
            QCOMPARE(fromBase64Url(toBase64Url(data, padded)), data);
        }
    }

    void base64RefusesInvalidText_data()
    {
        QTest::addColumn<bool>("url");
        QTest::addColumn<QString>("text");
        QTest::newRow("url character in standard") << false << "-_8=";
        QTest::newRow("standard character in url") << true << "+/8";
        QTest::newRow("space") << false << "Zm9v YmFy";
        QTest::newRow("newline") << false << "Zm9v\nYmFy";
        QTest::newRow("star") << true << "Zm9*";
        QTest::newRow("non-ASCII") << false << "Zm9v\u00e9";
        QTest::newRow("padding in the middle") << false << "Zg==Zm9v";
        QTest::newRow("too much padding") << false << "Zm9v=";
        QTest::newRow("three padding") << false << "Zg===";
        QTest::newRow("impossible length") << true << "Zm9vY";
        QTest::newRow("only padding") << false << "==";
    }

    void base64RefusesInvalidText()
    {
        QFETCH(bool, url);
        QFETCH(QString, text);
        const QString error =
            errorOf([&] { url ? fromBase64Url(text) : fromBase64(text); });
        QVERIFY2(error.startsWith(url ? u"Invalid base64url text" : u"Invalid base64 text"),
                 qPrintable(error));
    }

    void base64AcceptsPartialPadding()
    {
        QCOMPARE(fromBase64(u"Zg="), QByteArray("f"));
        QCOMPARE(fromBase64Url(u"Zg="), QByteArray("f"));
    }

    // ---- UUID ----------------------------------------------------------------------

    void uuidV4Format()
    {
        static const QRegularExpression shape(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 500; ++i) {
            const QString id = uuidV4();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 500);
    }
};

MORAVINE_TEST_CORE_MAIN(TestCrypto)
#include "tst_crypto.moc"

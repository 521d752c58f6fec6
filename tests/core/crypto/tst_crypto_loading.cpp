// OpenSSL's libcrypto is not loaded with the app: it is opened by the first
// cipher, key or random-data call, and digests never need it. This program
// does not link the library itself (see tests/CMakeLists.txt), so what is
// mapped is what the app loaded.

#include "core/crypto/crypto.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

using namespace moravine::crypto;

namespace {

bool libcryptoMapped()
{
    return moravine::test::libraryMapped("/libcrypto.so");
}

}  // namespace

class CryptoLoadingTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first: nothing in this process has used a cipher yet.
    void digestsNeverLoadTheLibrary()
    {
        QVERIFY2(!libcryptoMapped(), "libcrypto was loaded before any use");

        QCOMPARE(sha256Hex("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(md5Hex("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

        // Piece by piece, with a result taken on the way, and from a file.
        Sha256Hasher hasher;
        hasher.addData("a");
        QCOMPARE(hasher.hexResult(), sha256Hex("a"));
        hasher.addData("bc");
        QCOMPARE(hasher.hexResult(), sha256Hex("abc"));
        QCOMPARE(hasher.bytesHashed(), qint64(3));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("data")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300 * 1024, 'x'));
        file.close();
        QCOMPARE(sha256FileHex(file.fileName()), sha256Hex(QByteArray(300 * 1024, 'x')));

        QVERIFY2(!libcryptoMapped(), "a digest loaded libcrypto");
    }

    void theFirstCipherOpensTheLibrary()
    {
        const QByteArray key(32, '\x07');
        const QByteArray nonce(12, '\x01');
        const GcmSealed sealed = aes256GcmEncrypt("secret", key, nonce);
        QVERIFY(libcryptoMapped());
        QCOMPARE(aes256GcmDecrypt(sealed.ciphertext, key, nonce, sealed.tag), QByteArray("secret"));

        // Later calls use the library already opened.
        QCOMPARE(randomBytes(16).size(), 16);
        const X25519KeyPair a = X25519KeyPair::generate();
        const X25519KeyPair b = X25519KeyPair::generate();
        QCOMPARE(a.sharedSecret(b.publicKey()), b.sharedSecret(a.publicKey()));
    }
};

MORAVINE_TEST_CORE_MAIN(CryptoLoadingTest)
#include "tst_crypto_loading.moc"

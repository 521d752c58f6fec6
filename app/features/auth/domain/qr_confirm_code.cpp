/*
 * Derives the six-digit code by hashing the prefixed challenge with SHA-256, then reducing the hex
 * digest with a small string hash. The unsigned arithmetic wraps at 32 bits, and every device must
 * reproduce that.
 */
#include "features/auth/domain/qr_confirm_code.h"

#include "core/crypto/crypto.h"

namespace moravine {

quint32 qrStringHash(const QString &text) {
    quint32 h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= (1u << 30) - 1;
    return h == 0 ? 1 : h;
}

namespace {

QString codeFor(const char *prefix, const QString &challenge) {
    const QString digest = crypto::sha256Hex((QString::fromLatin1(prefix) + challenge).toUtf8());
    // The result lies between 100000 and 999999: a hash of 756227931 leaves 227931 and gives
    // "327931".
    return QString::number(qrStringHash(digest) % 900000u + 100000u);
}

}  // namespace

QString confirmCodeForChallenge(const QString &challenge) { return codeFor(kQrConfirmCodePrefix, challenge); }

QString confirmCodeForPhotoChallenge(const QString &challenge) {
    return codeFor(kQrPhotoConfirmCodePrefix, challenge);
}

}  // namespace moravine

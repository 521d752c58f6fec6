#pragma once
// The six-digit confirmation code of a QR hand-over: both devices show it, so
// that the user can see they talk to each other. Every device computes it the
// same way from the offer's challenge; the prefixes are constants of the
// protocol.

#include <QString>

namespace moravine {

// The prefix of the standard code (14 ASCII characters ending with ":").
inline constexpr char kQrConfirmCodePrefix[] = "moravine-auth:";
// The prefix of the code that photo apps show (20 characters).
inline constexpr char kQrPhotoConfirmCodePrefix[] = "moravine-photo-auth:";

// The 30-bit string hash of the text's UTF-16 code units (one-at-a-time
// mixing with a final avalanche); never 0. "abc" gives 756227931.
quint32 qrStringHash(const QString &text);

// (hash of the lower-case hex SHA-256 of prefix + challenge) mod 900000 +
// 100000, in decimal: always six digits.
QString confirmCodeForChallenge(const QString &challenge);
QString confirmCodeForPhotoChallenge(const QString &challenge);

}  // namespace moravine

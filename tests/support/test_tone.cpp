/*
 * Builds the WAV in memory: the samples first, then a 44-byte header that depends on their length,
 * with its numbers written little-endian.
 */
#include "support/test_tone.h"

#include <QtEndian>

namespace moravine::test {

QByteArray squareToneWav(int seconds) {
    const int rate = 8000;
    const int count = rate * seconds;
    QByteArray samples(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) qToLittleEndian(qint16(((i / 8) % 2) ? 800 : -800), samples.data() + 2 * i);
    QByteArray wav("RIFF");
    const auto le32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto le16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of format chunk and 8 of data
    // header, so one second gives 36 + 16000 = 16036.
    le32(quint32(36 + samples.size()));
    wav += "WAVEfmt ";
    le32(16);
    le16(1);  // PCM
    le16(1);  // mono
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    wav += "data";
    le32(quint32(samples.size()));
    return wav + samples;
}

}  // namespace moravine::test

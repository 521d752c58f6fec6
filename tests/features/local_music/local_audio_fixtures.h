#pragma once
// Small audio files for the local music tests, built byte by byte: ID3v2.3
// and ID3v2.4 tags (no audio frames), FLAC with STREAMINFO and an optional
// Vorbis comment, WAV headers with a data chunk of any size.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtEndian>

#include <utility>

namespace moravine::test {

inline QByteArray syncsafe(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i) {
        bytes[i] = char(value & 0x7f);
        value >>= 7;
    }
    return bytes;
}

inline QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray littleEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Text frame data: encoding 1 (UTF-16 with the FF FE mark, little-endian).
inline QByteArray utf16Text(const QString &text) {
    QByteArray data("\x01\xff\xfe", 3);
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xff));
        data.append(char(c.unicode() >> 8));
    }
    return data;
}

// Text frame data: encoding 3 (UTF-8).
inline QByteArray utf8Text(const QString &text) { return QByteArray("\x03", 1) + text.toUtf8(); }

// An ID3v2 tag of the major version (3 or 4) with the frames, followed by
// `padding` zero bytes inside the tag and `tail` zero bytes after it.
inline QByteArray id3Tag(int version, const QList<std::pair<QByteArray, QByteArray>> &frames, int padding = 64,
                         int tail = 256) {
    QByteArray body;
    for (const auto &[id, data] : frames) {
        body += id;
        body += version == 4 ? syncsafe(quint32(data.size())) : bigEndian32(quint32(data.size()));
        body += QByteArray(2, '\0');
        body += data;
    }
    body += QByteArray(padding, '\0');
    QByteArray tag("ID3");
    tag += char(version);
    tag += '\0';
    tag += '\0';
    tag += syncsafe(quint32(body.size()));
    return tag + body + QByteArray(tail, '\0');
}

inline QByteArray vorbisComment(const QList<QByteArray> &comments) {
    QByteArray block;
    const QByteArray vendor("fixture");
    block += littleEndian32(quint32(vendor.size())) + vendor;
    block += littleEndian32(quint32(comments.size()));
    for (const QByteArray &c : comments) block += littleEndian32(quint32(c.size())) + c;
    return block;
}

// "fLaC", STREAMINFO (rate, total samples), then the comment block if any.
inline QByteArray flacFile(quint32 sampleRate, quint64 totalSamples, const QList<QByteArray> &comments = {}) {
    QByteArray info(34, '\0');
    info[0] = 0x10;  // min block size 4096
    info[2] = 0x10;  // max block size 4096
    // bytes 10..17: 20 bits rate, 3 bits channels-1 (1), 5 bits bps-1 (15), 36 bits samples
    quint64 packed = (quint64(sampleRate) << 44) | (quint64(1) << 41) | (quint64(15) << 36) |
                     (totalSamples & 0xFFFFFFFFFULL);
    for (int i = 0; i < 8; ++i) info[10 + i] = char((packed >> (56 - 8 * i)) & 0xff);
    QByteArray file("fLaC");
    const bool last = comments.isEmpty();
    file += char(last ? 0x80 : 0x00);
    file += char(0);
    file += char(0);
    file += char(34);
    file += info;
    if (!last) {
        const QByteArray block = vorbisComment(comments);
        file += char(0x84);
        file += char((block.size() >> 16) & 0xff);
        file += char((block.size() >> 8) & 0xff);
        file += char(block.size() & 0xff);
        file += block;
    }
    return file;
}

// A PCM WAV file (16-bit stereo, 44.1 kHz: 176,400 bytes a second) whose
// data chunk holds `dataBytes` zero bytes.
inline QByteArray wavFile(quint32 dataBytes) {
    QByteArray fmt;
    fmt += QByteArray("\x01\x00\x02\x00", 4);  // PCM, 2 channels
    fmt += littleEndian32(44100);
    fmt += littleEndian32(176400);
    fmt += QByteArray("\x04\x00\x10\x00", 4);  // block align 4, 16 bits
    QByteArray body("WAVE");
    body += "fmt " + littleEndian32(16) + fmt;
    body += "data" + littleEndian32(dataBytes) + QByteArray(int(dataBytes), '\0');
    return "RIFF" + littleEndian32(quint32(body.size())) + body;
}

inline QString writeFixture(const QString &folder, const QString &name, const QByteArray &bytes) {
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace moravine::test

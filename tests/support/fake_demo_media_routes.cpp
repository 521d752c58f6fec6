/*
 * Serves generated audio and covers for the demo library, with seeking and byte ranges. Samples
 * are a pure function of format and frame number, and file layouts follow from arithmetic, so any
 * slice can be made without building the rest. Registration first rewrites track fields to match
 * what will be served; a stream request is then resolved to a format, a start frame and a byte
 * range, which a timer-driven pump writes in chunks. The announced size and the generated bytes
 * come from separate code and must agree exactly, so change the layout in both.
 */
#include "support/fake_demo_media_routes.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace moravine::test {

namespace {

// RIFF header 12, format chunk 24, data chunk header 8.
constexpr qint64 kWavHeaderBytes = 44;
constexpr qint64 kFlacHeaderBytes = 4 + 4 + 34;  // "fLaC", block header, STREAMINFO
constexpr qint64 kFlacBlock = 4096;              // samples per FLAC frame
// A full FLAC frame without its frame number: sync and codes (4), CRC-8 (1),
// subframe header (1), samples, CRC-16 (2).
constexpr qint64 kFlacFullFrameFixed = 4 + 1 + 1 + 2 * kFlacBlock + 2;
constexpr qint64 kChunkBytes = 64 * 1024;
// Tested before each chunk is written, so the queue can pass this mark by up to one chunk.
constexpr qint64 kMaxQueuedBytes = 512 * 1024;

// Depends on nothing but its arguments, so overlapping ranges and repeated requests give identical
// bytes.
qint16 toneSample(const DemoAudioFormat &format, qint64 frame) {
    const double t = double(frame) / format.sampleRate;
    // A tone and its fifth, pulsing twice a second so meters and the
    // visualiser have something to show.
    const double pulse = 0.7 + 0.3 * std::sin(2.0 * M_PI * 2.0 * t);
    // The pulse peaks at 1.0 and the two amplitudes add up to 0.30, so a sample stays within about
    // 9830 and cannot overflow 16 bits.
    const double value = pulse * (0.22 * std::sin(2.0 * M_PI * format.frequencyHz * t) +
                                  0.08 * std::sin(2.0 * M_PI * format.frequencyHz * 1.5 * t));
    return qint16(std::lround(value * 32767.0));
}

// ---- WAV

QByteArray wavHeader(qint64 frames, int sampleRate) {
    // Uninitialised, so the writes below must cover all 44 bytes.
    QByteArray header(kWavHeaderBytes, Qt::Uninitialized);
    char *p = header.data();
    const qint64 dataBytes = frames * 2;
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    qToLittleEndian(quint32(36 + dataBytes), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    // Length of the format chunk's body, the plain PCM form without extension.
    qToLittleEndian(quint32(16), p + 16);
    qToLittleEndian(quint16(1), p + 20);  // PCM
    qToLittleEndian(quint16(1), p + 22);  // mono
    qToLittleEndian(quint32(sampleRate), p + 24);
    // Bytes per second, followed by bytes per frame and bits per sample; 44100 Hz gives 88200.
    qToLittleEndian(quint32(sampleRate * 2), p + 28);
    qToLittleEndian(quint16(2), p + 32);
    qToLittleEndian(quint16(16), p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian(quint32(dataBytes), p + 40);
    return header;
}

// Returns bytes [offset, end) of the file. firstFrame shifts the tone, while frames is the length
// the header declares. The caller guarantees offset < end <= file size.
QByteArray wavBytes(const DemoAudioFormat &format, qint64 firstFrame, qint64 frames, qint64 offset, qint64 end) {
    QByteArray out;
    out.reserve(end - offset);
    if (offset < kWavHeaderBytes) out += wavHeader(frames, format.sampleRate).mid(offset, std::min(end, kWavHeaderBytes) - offset);
    // Past this point at least one data byte is wanted, which the sample arithmetic below relies
    // on.
    if (end <= kWavHeaderBytes) return out;
    const qint64 dataStart = std::max(offset, kWavHeaderBytes) - kWavHeaderBytes;
    const qint64 dataEnd = end - kWavHeaderBytes;
    // A range may cut samples in half, so whole samples are made and then trimmed. Offset 47 and
    // end 50 want data bytes 3 to 5: samples 1 and 2 are made (bytes 2 to 5) and the first byte is
    // dropped.
    const qint64 firstSample = dataStart / 2;
    // dataEnd is exclusive, hence the - 1 to find the last sample touched.
    const qint64 lastSample = (dataEnd - 1) / 2;
    QByteArray pcm((lastSample - firstSample + 1) * 2, Qt::Uninitialized);
    for (qint64 i = firstSample; i <= lastSample; ++i)
        qToLittleEndian(toneSample(format, firstFrame + i), pcm.data() + (i - firstSample) * 2);
    out += pcm.mid(dataStart - firstSample * 2, dataEnd - dataStart);
    return out;
}

// ---- FLAC (verbatim subframes: the samples as they are, which every decoder reads)

quint8 crc8(const char *data, qint64 size) {
    // FLAC's header checksum: polynomial 0x07, start value 0, highest bit first.
    quint8 crc = 0;
    for (qint64 i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x07) : quint8(crc << 1);
    }
    return crc;
}

quint16 crc16(const char *data, qint64 size) {
    // FLAC's frame checksum: polynomial 0x8005, start value 0, highest bit first.
    quint16 crc = 0;
    for (qint64 i = 0; i < size; ++i) {
        crc ^= quint16(quint8(data[i])) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
    }
    return crc;
}

// FLAC codes frame numbers in the UTF-8 pattern extended to six bytes. The limits must stay equal
// to the bounds in flacFrameStart, or the computed positions drift from the real ones.
int utf8Length(qint64 n) {
    if (n < 0x80) return 1;
    if (n < 0x800) return 2;
    if (n < 0x10000) return 3;
    if (n < 0x200000) return 4;
    if (n < 0x4000000) return 5;
    return 6;
}

// Fills six bits per byte from the end, then the lead byte. 200 takes two bytes: the low six bits
// give 0x88, the remaining 3 gives 0xC3.
QByteArray utf8Number(qint64 n) {
    const int length = utf8Length(n);
    QByteArray out(length, Qt::Uninitialized);
    if (length == 1) {
        out[0] = char(n);
        return out;
    }
    for (int i = length - 1; i > 0; --i) {
        out[i] = char(0x80 | (n & 0x3F));
        n >>= 6;
    }
    // The shift leaves as many leading ones in the low byte as the code has bytes, for example
    // 0xC0 for two; the cast drops the rest.
    out[0] = char((0xFF00 >> length) | n);
    return out;
}

// Rounds up, so 10000 samples make 3 frames and 0 samples make none.
qint64 flacFrameCount(qint64 frames) { return (frames + kFlacBlock - 1) / kFlacBlock; }

// Where frame `n` starts (every frame before it is full).
qint64 flacFrameStart(qint64 n) {
    // Total length of the coded numbers 0 to n - 1: one byte each, plus one more for each number
    // at or above each bound. For n = 130 that is 130 + 2 = 132, so the frame starts at 42 + 130 *
    // 8200 + 132 = 1066174.
    qint64 numberBytes = n;
    for (const qint64 bound : {qint64(0x80), qint64(0x800), qint64(0x10000), qint64(0x200000), qint64(0x4000000)})
        numberBytes += std::max<qint64>(0, n - bound);
    return kFlacHeaderBytes + n * kFlacFullFrameFixed + numberBytes;
}

QByteArray flacHeader(const DemoAudioFormat &format, qint64 frames) {
    // Zero-filled because zero means "unknown" in the fields left unset.
    QByteArray header(kFlacHeaderBytes, '\0');
    char *p = header.data();
    memcpy(p, "fLaC", 4);
    p[4] = char(0x80);  // the last metadata block, STREAMINFO
    // Low byte of a 24-bit big-endian length; the two bytes before it stay zero.
    p[7] = 34;
    // Smallest and largest block size. Equal values announce a fixed block size; the last block
    // may still be shorter.
    qToBigEndian(quint16(kFlacBlock), p + 8);
    qToBigEndian(quint16(kFlacBlock), p + 10);
    // Frame sizes (3 + 3 bytes) unknown: zero.
    const quint64 packed = (quint64(format.sampleRate) << 44) | (quint64(0) << 41) | (quint64(15) << 36) |
                           (quint64(frames) & 0xFFFFFFFFFULL);
    // Sample rate in 20 bits, channels minus one in 3, bits per sample minus one in 5, sample
    // count in 36. Offset 18 follows the 8 bytes of marker and block header, 4 of block sizes and
    // 6 of frame sizes.
    qToBigEndian(packed, p + 18);
    // MD5 of the samples (16 bytes) unknown: zero.
    return header;
}

// Builds frame n of the stream. n must be below flacFrameCount(frames), so there is at least one
// sample.
QByteArray flacFrame(const DemoAudioFormat &format, qint64 firstFrame, qint64 frames, qint64 n) {
    const qint64 begin = n * kFlacBlock;
    const qint64 samples = std::min(kFlacBlock, frames - begin);
    QByteArray frame;
    frame.reserve(kFlacFullFrameFixed + 8);
    frame.append(char(0xFF));
    frame.append(char(0xF8));                                   // fixed block size
    // Code 12 stands for 4096 samples; code 7 says that a 16-bit size follows the frame number.
    frame.append(char(((samples == kFlacBlock ? 12 : 7) << 4)));  // block size; sample rate from STREAMINFO
    frame.append(char(0x08));                                   // mono, 16 bits
    // With a fixed block size FLAC numbers frames here, not samples.
    frame.append(utf8Number(n));
    if (samples != kFlacBlock) {
        char b[2];
        // Stored minus one: of 10000 samples the last frame holds 1808, written as 1807.
        qToBigEndian(quint16(samples - 1), b);
        frame.append(b, 2);
    }
    // Covers all header bytes so far, so it must be added after the number and the optional size.
    frame.append(char(crc8(frame.constData(), frame.size())));
    frame.append(char(0x02));  // verbatim subframe
    const qsizetype at = frame.size();
    frame.resize(at + samples * 2);
    // FLAC samples are big-endian, unlike those of the WAV stream.
    for (qint64 i = 0; i < samples; ++i) qToBigEndian(toneSample(format, firstFrame + begin + i), frame.data() + at + i * 2);
    char c[2];
    // Covers the whole frame including the CRC-8, so it must come last.
    qToBigEndian(crc16(frame.constData(), frame.size()), c);
    frame.append(c, 2);
    return frame;
}

QByteArray flacBytes(const DemoAudioFormat &format, qint64 firstFrame, qint64 frames, qint64 offset, qint64 end) {
    QByteArray out;
    out.reserve(end - offset);
    if (offset < kFlacHeaderBytes)
        out += flacHeader(format, frames).mid(offset, std::min(end, kFlacHeaderBytes) - offset);
    // Also ends an empty stream, which is just the header and has no frame to search for.
    if (end <= kFlacHeaderBytes) return out;
    const qint64 count = flacFrameCount(frames);
    // The frame holding `offset`: the last whose start is at or before it.
    qint64 low = 0;
    qint64 high = count - 1;
    // The header part is already written. Clamping to its end, where frame 0 starts, means the
    // search has a frame to find.
    const qint64 from = std::max(offset, kFlacHeaderBytes);
    while (low < high) {
        // Rounded up so that low = mid makes progress; with low 3 and high 4, rounding down would
        // give 3 forever.
        const qint64 mid = (low + high + 1) / 2;
        if (flacFrameStart(mid) <= from) low = mid;
        else high = mid - 1;
    }
    for (qint64 n = low; n < count; ++n) {
        const qint64 start = flacFrameStart(n);
        if (start >= end) break;
        // Built whole even for a few bytes, because the CRC at its end depends on all of it.
        const QByteArray frame = flacFrame(format, firstFrame, frames, n);
        // Trims the front of the first frame and the back of the last. From byte 50, frame 0 at 42
        // loses its first 8 bytes; frames in between are kept whole.
        const qint64 cutFrom = std::max<qint64>(0, from - start);
        const qint64 cutTo = std::min<qint64>(frame.size(), end - start);
        out += frame.mid(cutFrom, cutTo - cutFrom);
    }
    return out;
}

// ---- Artwork

QByteArray coverPng(int album, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    // 47 shares no factor with 360, so neighbouring albums differ clearly and a hue returns after
    // 360 albums.
    const int hue = (album * 47) % 360;
    const QColor from = QColor::fromHsv(hue, 170, 200);
    const QColor to = QColor::fromHsv((hue + 60) % 360, 200, 70);
    const double rings = 3.0 + album % 5;
    // The ring centre lies between 0.3 and 0.66 of the edge length, derived from the album number
    // so that a cover looks the same each time.
    const double cx = size * (0.3 + 0.4 * ((album * 13) % 10) / 10.0);
    const double cy = size * (0.3 + 0.4 * ((album * 7) % 10) / 10.0);
    for (int y = 0; y < size; ++y) {
        // Valid because RGB32 stores each pixel as one QRgb.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double mix = double(x + y) / (2.0 * size);
            // Distance as a fraction of the edge length, so the ring pattern scales with the
            // picture.
            const double d = std::hypot(x - cx, y - cy) / size;
            const double ring = 0.85 + 0.15 * std::cos(d * rings * 2.0 * M_PI);
            const auto channel = [&](int a, int b) { return std::clamp(int((a + (b - a) * mix) * ring), 0, 255); };
            line[x] = qRgb(channel(from.red(), to.red()), channel(from.green(), to.green()),
                           channel(from.blue(), to.blue()));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// ---- Serving

struct StreamJob {
    HttpResponder responder;
    DemoAudioFormat format;
    // firstFrame counts in the whole track. position and end are byte offsets in the file being
    // served, which begins at that frame; end is exclusive.
    qint64 firstFrame = 0;
    qint64 frames = 0;
    qint64 position = 0;
    qint64 end = 0;
};

// Writes until enough is queued, then comes back by timer until the range is done. The pending
// timer's copy of the pointer keeps the job alive between rounds.
void pump(const std::shared_ptr<StreamJob> &job) {
    // Returning without a new timer drops the job once the client has gone.
    if (!job->responder.isConnected()) return;
    while (job->position < job->end && job->responder.bytesToWrite() < kMaxQueuedBytes) {
        const qint64 length = std::min(kChunkBytes, job->end - job->position);
        job->responder.writeChunk(demoStreamBytes(job->format, job->firstFrame, job->frames, job->position, length));
        job->position += length;
    }
    if (job->position >= job->end) {
        job->responder.endStream();
        return;
    }
    // Going back to the event loop lets the socket drain; looping here would block it.
    QTimer::singleShot(5, [job] { pump(job); });
}

// [first, last] of a single "bytes=" range, or nothing when the header asks
// for none; `unsatisfiable` when it cannot be served.
std::optional<std::pair<qint64, qint64>> byteRange(const QByteArray &header, qint64 size, bool *unsatisfiable) {
    *unsatisfiable = false;
    // Several ranges, or another unit, are treated as no range, and the whole file is sent.
    if (!header.startsWith("bytes=") || header.contains(',')) return std::nullopt;
    const QByteArray spec = header.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0) return std::nullopt;
    bool ok1 = true;
    bool ok2 = true;
    const QByteArray a = spec.left(dash).trimmed();
    const QByteArray b = spec.mid(dash + 1).trimmed();
    qint64 first = 0;
    qint64 last = size - 1;
    if (a.isEmpty()) {
        // Suffix form: "bytes=-500" of 10000 bytes gives 9500 to 9999. A suffix longer than the
        // file starts at 0.
        const qint64 suffix = b.toLongLong(&ok2);
        if (!ok2 || suffix <= 0) return std::nullopt;
        first = std::max<qint64>(0, size - suffix);
    } else {
        first = a.toLongLong(&ok1);
        // An open end such as "bytes=100-" keeps the last byte of the file; an end beyond the file
        // is cut to it.
        if (!b.isEmpty()) last = std::min(size - 1, b.toLongLong(&ok2));
    }
    // Must precede the bounds check, since a failed conversion yields 0 and would pass for a real
    // position.
    if (!ok1 || !ok2) return std::nullopt;
    if (first >= size || first > last) {
        *unsatisfiable = true;
        return std::nullopt;
    }
    return std::make_pair(first, last);
}

void answerStream(const DemoLibrary &library, const DemoOtherTracks &otherTracks, const RecordedRequest &request,
                  HttpResponder responder) {
    const QString id = request.param(QStringLiteral("id"));
    const std::optional<int> index = library.indexOf(id);
    // The callback is optional and is asked just for ids the library does not have.
    const std::optional<DemoAudioFormat> other = !index && otherTracks ? otherTracks(id) : std::nullopt;
    if (!index && !other) {
        responder.reply(HttpResponse::error(404, QStringLiteral("Track not found"), QStringLiteral("not_found")));
        return;
    }
    // Shared, because the pump goes on after this function has returned.
    auto job = std::make_shared<StreamJob>();
    job->format = index ? demoAudioFormat(library, *index) : *other;
    job->frames = job->format.frames();
    HttpHeaders headers{{"Accept-Ranges", "bytes"}};
    if (request.query.hasQueryItem(QStringLiteral("start_ms"))) {
        bool ok = false;
        const qint64 startMs = request.queryValue(QStringLiteral("start_ms")).toLongLong(&ok);
        if (!ok || startMs < 0) {
            responder.reply(HttpResponse::error(400, QStringLiteral("start_ms must be a non-negative integer"),
                                                QStringLiteral("bad_request")));
            return;
        }
        // 1500 ms at 44100 Hz is frame 66150. A start beyond the end leaves zero frames, which is
        // served as a bare header.
        job->firstFrame = std::min(job->frames, startMs * job->format.sampleRate / 1000);
        job->frames -= job->firstFrame;
        // Worked out from the frame, so the client learns the real start after clamping and
        // rounding.
        headers.emplaceBack("X-Moravine-Stream-Origin-Ms",
                            QByteArray::number(job->firstFrame * 1000 / job->format.sampleRate));
    }
    // Taken after the cut: a Range header counts bytes of the shortened file, which has a header
    // of its own.
    const qint64 size = demoStreamSize(job->format, job->frames);
    const QByteArray contentType = job->format.flac ? "audio/flac" : "audio/wav";
    bool unsatisfiable = false;
    const auto range = byteRange(request.header("Range"), size, &unsatisfiable);
    if (unsatisfiable) {
        responder.reply(HttpResponse::empty(416).withHeader("Content-Range", "bytes */" + QByteArray::number(size)));
        return;
    }
    int status = 200;
    job->position = 0;
    job->end = size;
    if (range) {
        status = 206;
        job->position = range->first;
        // The range includes its last byte, end does not: 0-99 becomes position 0, end 100.
        job->end = range->second + 1;
        headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                                 QByteArray::number(range->second) + '/' + QByteArray::number(size));
    }
    job->responder = responder;
    // The length promised here must match what the pump writes.
    responder.beginSizedStream(job->end - job->position, status, contentType, headers);
    // HEAD gets the same status and headers as GET and ends before any audio is made.
    if (request.method == "HEAD") {
        responder.endStream();
        return;
    }
    pump(job);
}

}  // namespace

DemoAudioFormat demoAudioFormat(const DemoLibrary &library, int index) {
    const QJsonObject track = library.track(index);
    DemoAudioFormat format;
    // Whatever is not FLAC will be served as WAV.
    format.flac = track.value(QLatin1String("format")).toString().compare(QLatin1String("flac"), Qt::CaseInsensitive) == 0;
    // A missing rate reads as 44100. The upper limit also fits the 20-bit rate field of the FLAC
    // header.
    format.sampleRate = std::clamp(track.value(QLatin1String("sample_rate")).toInt(44100), 8000, 192000);
    // A positive cue length in milliseconds takes precedence over duration, which is in seconds.
    const qint64 cueMs = track.value(QLatin1String("cue_duration_ms")).toInteger();
    format.durationMs = cueMs > 0 ? cueMs : qint64(track.value(QLatin1String("duration")).toDouble() * 1000);
    // A pitch per track, between A3 and A4 on a pentatonic scale.
    static constexpr std::array<double, 6> kSteps = {0, 2, 4, 7, 9, 12};
    // Steps are semitones above 220 Hz: index 3 is 7 semitones up, about 329.6 Hz. The pitches
    // repeat after six tracks.
    format.frequencyHz = 220.0 * std::pow(2.0, kSteps[size_t(index) % kSteps.size()] / 12.0);
    return format;
}

// Computes the file size without making samples. It has to mirror wavBytes and flacBytes byte for
// byte.
qint64 demoStreamSize(const DemoAudioFormat &format, qint64 frames) {
    if (!format.flac) return kWavHeaderBytes + frames * 2;
    // Without frames there is no last one, and count - 1 below would be negative.
    if (frames <= 0) return kFlacHeaderBytes;
    const qint64 count = flacFrameCount(frames);
    const qint64 lastSamples = frames - (count - 1) * kFlacBlock;
    // Header codes, number, optional block size, CRC-8, subframe header, samples, CRC-16. For
    // 10000 samples this is 3627 bytes after a start at 16444, so 20071 in all.
    const qint64 last = 4 + utf8Length(count - 1) + (lastSamples == kFlacBlock ? 0 : 2) + 1 + 1 + 2 * lastSamples + 2;
    return flacFrameStart(count - 1) + last;
}

QByteArray demoStreamBytes(const DemoAudioFormat &format, qint64 firstFrame, qint64 frames, qint64 offset,
                           qint64 length) {
    const qint64 size = demoStreamSize(format, frames);
    const qint64 end = std::min(size, offset + length);
    // Covers a range outside the file and a length of zero or less, so the builders get a
    // non-empty range.
    if (offset < 0 || offset >= end) return {};
    return format.flac ? flacBytes(format, firstFrame, frames, offset, end)
                       : wavBytes(format, firstFrame, frames, offset, end);
}

// Ten consecutive tracks form an album and each sixth album has no cover: tracks 50 to 59 are the
// first without one.
bool hasDemoArtwork(int trackIndex) { return (trackIndex / 10) % 6 != 5; }

void registerDemoMediaRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library,
                             DemoOtherTracks otherTracks) {
    for (int i = 0; i < library->trackCount(); ++i) {
        const QJsonObject track = library->track(i);
        // Read before the fields are rewritten. Both versions lead to WAV, so later stream
        // requests agree with the size set here.
        DemoAudioFormat format = demoAudioFormat(*library, i);
        if (!format.flac) {
            const auto renamed = [&](const char *key) {
                QString value = track.value(QLatin1String(key)).toString();
                // Replaces the last extension, "a.b.mp3" to "a.b.wav"; a name without a dot stays
                // as it is.
                const qsizetype dot = value.lastIndexOf(QLatin1Char('.'));
                return dot < 0 ? value : value.left(dot) + QStringLiteral(".wav");
            };
            library->setTrackField(i, QStringLiteral("format"), QStringLiteral("WAV"));
            library->setTrackField(i, QStringLiteral("extension"), QStringLiteral("wav"));
            library->setTrackField(i, QStringLiteral("file_name"), renamed("file_name"));
            // A track with a parent_path keeps its path, and below also its size_bytes.
            if (!track.contains(QLatin1String("parent_path")))
                library->setTrackField(i, QStringLiteral("path"), renamed("path"));
            // Mono at 16 bits: 44100 Hz gives 705 kbit/s.
            library->setTrackField(i, QStringLiteral("bitrate_kbps"), int(format.sampleRate * 16 / 1000));
        }
        if (!track.contains(QLatin1String("parent_path")))
            library->setTrackField(i, QStringLiteral("size_bytes"), demoStreamSize(format, format.frames()));
    }
    // Captures the library pointer, so the library lives as long as the routes.
    const auto stream = [library, otherTracks](const RecordedRequest &request, HttpResponder responder) {
        answerStream(*library, otherTracks, request, std::move(responder));
    };
    server.routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/stream"), stream);
    server.routeDeferred("HEAD", QStringLiteral("/api/v1/tracks/:id/stream"), stream);

    // Covers are drawn on first request and kept per album and size, so the ten tracks of an album
    // share one picture.
    auto covers = std::make_shared<QHash<QString, QByteArray>>();
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [library, covers](const RecordedRequest &request) {
        const std::optional<int> index = library->indexOf(request.param(QStringLiteral("id")));
        if (!index || !hasDemoArtwork(*index))
            return HttpResponse::error(404, QStringLiteral("No artwork"), QStringLiteral("not_found"));
        bool ok = false;
        int size = request.queryValue(QStringLiteral("size")).toInt(&ok);
        // A missing or non-numeric size means 512. The limits bound the drawing work and the
        // number of cached variants per album.
        size = ok ? std::clamp(size, 64, 1024) : 512;
        const int album = *index / 10;
        const QString key = QStringLiteral("%1/%2").arg(album).arg(size);
        auto it = covers->find(key);
        if (it == covers->end()) it = covers->insert(key, coverPng(album, size));
        return HttpResponse::bytes(*it, "image/png").withHeader("Cache-Control", "max-age=86400");
    });
}

}  // namespace moravine::test

/*
 * Makes sine tones in memory and serves them as WAV track streams, keeping a record of what was
 * asked. GET and HEAD share one handler, which calls answer() to copy the query and headers into a
 * record, choose 404, 400 or 200, and build the body. Samples are cached per track without a
 * header, so the whole file and a piece from a later start come from the same data. Set
 * toneDurationMs and sampleRate before a track is first requested, since cached samples are not
 * remade.
 */
#include "support/fake_stream_routes.h"

#include <QtEndian>

#include <cmath>

namespace moravine::test {

namespace {

constexpr int kBytesPerFrame = 2;  // 16-bit mono

QByteArray wavHeader(qint64 dataBytes, int sampleRate) {
    QByteArray header;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: a 44-byte header less 8 is 36, plus
    // the samples.
    u32(quint32(36 + dataBytes));
    header.append("WAVE");
    header.append("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(sampleRate));
    u32(quint32(sampleRate * kBytesPerFrame));
    u16(kBytesPerFrame);
    u16(16);
    header.append("data");
    u32(quint32(dataBytes));
    return header;
}

QByteArray tonePcm(int durationMs, int sampleRate, double frequencyHz) {
    // Multiplied in 64 bits, as 22050 Hz times more than about 97 seconds in ms would overflow an
    // int. 4000 ms gives 88200 frames.
    const qint64 frames = qint64(sampleRate) * durationMs / 1000;
    QByteArray pcm(frames * kBytesPerFrame, Qt::Uninitialized);
    for (qint64 i = 0; i < frames; ++i) {
        // At 0.3 of full scale the peak is about 9830, well inside 16 bits.
        const double value = 0.3 * std::sin(2.0 * M_PI * frequencyHz * double(i) / sampleRate);
        qToLittleEndian(qint16(std::lround(value * 32767.0)), pcm.data() + i * kBytesPerFrame);
    }
    return pcm;
}

}  // namespace

QByteArray generateToneWav(int durationMs, int sampleRate, double frequencyHz) {
    const QByteArray pcm = tonePcm(durationMs, sampleRate, frequencyHz);
    return wavHeader(pcm.size(), sampleRate) + pcm;
}

QByteArray FakeStreamBackend::pcmFor(const QString &trackId) {
    auto it = _pcm.find(trackId);
    if (it == _pcm.end()) {
        // A pitch per track, so two tracks never sound (or hash) alike.
        const double frequency = 220.0 + double(qHash(trackId) % 440);
        it = _pcm.insert(trackId, tonePcm(toneDurationMs, sampleRate, frequency));
    }
    return *it;
}

QByteArray FakeStreamBackend::wavFor(const QString &trackId) {
    const QByteArray pcm = pcmFor(trackId);
    return wavHeader(pcm.size(), sampleRate) + pcm;
}

std::pair<QByteArray, qint64> FakeStreamBackend::wavFrom(const QString &trackId, qint64 startMs) {
    const QByteArray pcm = pcmFor(trackId);
    const qint64 totalFrames = pcm.size() / kBytesPerFrame;
    // A start past the end is held at the last frame count, which gives a WAV with no samples.
    // Rounding down can move the start: 1001 ms at 22050 Hz is frame 22072, which is reported as
    // 1000 ms.
    const qint64 frame = std::min(totalFrames, startMs * sampleRate / 1000);
    const qint64 served = frame * 1000 / sampleRate;
    const QByteArray rest = pcm.mid(frame * kBytesPerFrame);
    return {wavHeader(rest.size(), sampleRate) + rest, served};
}

HttpResponse FakeStreamBackend::answer(const RecordedRequest &request) {
    StreamRequest record;
    record.method = request.method;
    record.trackId = request.param(QStringLiteral("id"));
    record.transcode = request.queryValue(QStringLiteral("transcode"));
    record.bitrate = request.queryValue(QStringLiteral("bitrate"));
    record.proxy = request.queryValue(QStringLiteral("proxy"));
    record.startMs = request.queryValue(QStringLiteral("start_ms"));
    record.seekNonce = request.queryValue(QStringLiteral("seek_nonce"));
    record.accessToken = request.queryValue(QStringLiteral("access_token"));
    record.range = request.header("Range");
    record.cookie = request.header("Cookie");

    // Without a library any id is known unless it is listed in missing.
    const bool unknown = missing.contains(record.trackId) || (library && !library->indexOf(record.trackId));
    if (unknown) {
        record.status = 404;
        requests.append(record);
        return HttpResponse::error(404, QStringLiteral("Track not found"), QStringLiteral("not_found"));
    }
    // Tests for the key, not for a value, so an empty "start_ms=" ends in the 400 below.
    if (request.query.hasQueryItem(QStringLiteral("start_ms"))) {
        bool ok = false;
        const qint64 startMs = record.startMs.toLongLong(&ok);
        if (!ok || startMs < 0) {
            record.status = 400;
            requests.append(record);
            return HttpResponse::error(400, QStringLiteral("start_ms must be a non-negative integer"),
                                       QStringLiteral("bad_request"));
        }
        const auto [wav, served] = wavFrom(record.trackId, startMs);
        record.status = 200;
        requests.append(record);
        return HttpResponse::ranged(wav, "audio/wav").withHeader("X-Moravine-Stream-Origin-Ms", QByteArray::number(served));
    }
    record.status = 200;
    requests.append(record);
    return HttpResponse::ranged(wavFor(record.trackId), "audio/wav");
}

std::shared_ptr<FakeStreamBackend> registerStreamRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library,
                                                        std::shared_ptr<FakeStreamBackend> backend) {
    if (!backend) backend = std::make_shared<FakeStreamBackend>();
    if (library) backend->library = std::move(library);
    // The handler shares ownership, so the routes outlive the caller's pointer.
    const auto handler = [backend](const RecordedRequest &request) { return backend->answer(request); };
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/stream"), handler);
    server.route("HEAD", QStringLiteral("/api/v1/tracks/:id/stream"), handler);
    return backend;
}

}  // namespace moravine::test

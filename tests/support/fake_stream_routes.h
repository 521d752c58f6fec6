#pragma once
// The track stream of the fake Moravine server:
//
//   GET|HEAD /api/v1/tracks/:id/stream
//
// answers a real WAV file for every track: a sine tone (its pitch differs by
// track) of toneDurationMs, 16-bit mono PCM. A single "Range: bytes=..."
// request is answered 206 (416 when it cannot be satisfied); the reply
// announces "Accept-Ranges: bytes". With start_ms the stream starts at that
// point (a new WAV of the rest of the tone, the start cut to whole sample
// frames) and both GET and HEAD carry X-Moravine-Stream-Origin-Ms with the
// start actually served. transcode, bitrate and the other query parameters
// are recorded (the audio is the same WAV whatever they say).
//
// A track listed in `missing`, or one the given library does not know,
// answers 404; a start_ms that is not a non-negative integer answers 400.
//
//   auto streams = registerStreamRoutes(server);
//   streams->missing.insert("trk-000002");
//   ... play ...
//   QCOMPARE(streams->requests.last().transcode, "mp3");

#include "support/demo_library.h"
#include "support/fake_moravine_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

// A 16-bit mono PCM WAV file of a sine tone.
QByteArray generateToneWav(int durationMs, int sampleRate = 22050, double frequencyHz = 440.0);

class FakeStreamBackend {
public:
    struct StreamRequest {
        QByteArray method;
        QString trackId;
        QString transcode;
        QString bitrate;
        QString proxy;
        QString startMs;
        QString seekNonce;
        QString accessToken;
        QByteArray range;   // the Range header as sent
        QByteArray cookie;  // the Cookie header as sent
        int status = 0;     // 200, 400 or 404 before ranges are applied
    };

    int toneDurationMs = 4000;
    int sampleRate = 22050;
    QSet<QString> missing;
    QList<StreamRequest> requests;

    // The whole WAV of a track (made once per track).
    QByteArray wavFor(const QString &trackId);
    // The WAV of a track from `startMs` (cut to whole frames), and the start served.
    std::pair<QByteArray, qint64> wavFrom(const QString &trackId, qint64 startMs);

    HttpResponse answer(const RecordedRequest &request);

    std::shared_ptr<DemoLibrary> library;  // when set, unknown ids answer 404

private:
    QHash<QString, QByteArray> _pcm;  // id -> samples without header
    QByteArray pcmFor(const QString &trackId);
};

std::shared_ptr<FakeStreamBackend> registerStreamRoutes(FakeMoravineServer &server,
                                                        std::shared_ptr<DemoLibrary> library = nullptr,
                                                        std::shared_ptr<FakeStreamBackend> backend = nullptr);

}  // namespace moravine::test

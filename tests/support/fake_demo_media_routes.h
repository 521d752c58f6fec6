#pragma once
// The media of the stand-alone demo server, made up on the fly from each
// track's metadata so that what plays matches what the library says:
//
//   GET|HEAD /api/v1/tracks/:id/stream   a tone as long as the track (its
//       "cue_duration_ms", else "duration"), at the track's sample rate, as
//       FLAC for tracks whose format is FLAC and as WAV otherwise (16-bit
//       mono). Bytes are generated as the client reads them, so a long track
//       costs no memory; a single "Range: bytes=..." is answered 206 (416 when
//       it cannot be satisfied). start_ms starts the stream at that point and
//       the reply carries X-Moravine-Stream-Origin-Ms.
//   GET /api/v1/tracks/:id/artwork?size=N
//       a PNG cover per album (N pixels square, 64..1024, 512 by default);
//       the albums of hasDemoArtwork() == false answer 404, as covers missing
//       on a real server do.
//
//   registerDemoMediaRoutes(server, library);
//
// It first makes the library describe what it serves: tracks that are not
// FLAC become WAV files (format, extension, file name, bit rate), and every
// track that has a file of its own gets the size of its stream.
//
// The encoders are also used by tests: demoStreamBytes() gives any byte
// range of a track's stream.

#include "support/demo_library.h"
#include "support/fake_moravine_server.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace moravine::test {

struct DemoAudioFormat {
    bool flac = false;
    int sampleRate = 44100;
    qint64 durationMs = 0;
    double frequencyHz = 440.0;

    qint64 frames() const { return qint64(sampleRate) * durationMs / 1000; }
};

// The stream format of a demo track, from its metadata.
DemoAudioFormat demoAudioFormat(const DemoLibrary &library, int index);
// The size in bytes of the whole stream of `frames` samples.
qint64 demoStreamSize(const DemoAudioFormat &format, qint64 frames);
// Bytes [offset, offset + length) of the stream of `frames` samples starting
// at sample `firstFrame` of the tone.
QByteArray demoStreamBytes(const DemoAudioFormat &format, qint64 firstFrame, qint64 frames, qint64 offset,
                           qint64 length);

bool hasDemoArtwork(int trackIndex);

// Streams of tracks outside the music library (an audiobook's chapters): the
// format of the tone to send for an id, nothing for an unknown one.
using DemoOtherTracks = std::function<std::optional<DemoAudioFormat>(const QString &trackId)>;

void registerDemoMediaRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library,
                             DemoOtherTracks otherTracks = {});

}  // namespace moravine::test

#pragma once
// The visualizer endpoint of the fake Moravine server:
//
//   GET /api/v1/tracks/:id/visualizer
//       {"fps", "bands", "frame_count", "duration_ms", "sample_rate",
//        "band_hz", "cutoff_hz", "spectrum_axis_start_hz",
//        "spectrum_axis_stop_hz", "frames_b64"}
//
// A demo track (known to the library) gets a generated spectrum: 20 frames
// per second for its whole duration, 24 bands on a geometric scale from
// 40 Hz, levels that move with time; its lossy (MP3) tracks fall silent
// above 16 kHz and report no cutoff, so the client detects it. Other ids
// answer 404. `replies` replaces the answer for one id (any JSON, for
// malformed data), `rawBodies` with any text; `failing` answers 500.
//
//   auto visualizer = registerVisualizerRoutes(server, library);
//   visualizer->replies.insert("trk-000003", QJsonObject{{"fps", "x"}});
//   QCOMPARE(visualizer->requests, 1);

#include "support/demo_library.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>

#include <memory>

namespace moravine::test {

class FakeVisualizerBackend {
public:
    static constexpr int fps = 20;
    static constexpr int bands = 24;

    QHash<QString, QJsonValue> replies;
    // Answers this text as the body instead (unreadable replies).
    QHash<QString, QString> rawBodies;
    QSet<QString> failing;
    int requests = 0;

    // The generated reply for a demo track.
    static QJsonObject demoVisualizer(const QJsonObject &track);
};

std::shared_ptr<FakeVisualizerBackend> registerVisualizerRoutes(FakeMoravineServer &server,
                                                                std::shared_ptr<DemoLibrary> library);

}  // namespace moravine::test

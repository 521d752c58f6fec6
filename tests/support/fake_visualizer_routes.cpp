/*
 * Answers visualizer requests with a reply the test has set or with a spectrum computed from the
 * track's own fields. The route handler and the test share one backend object, so entries put into
 * its tables after registration count from the next request on. The generator uses no clock and no
 * randomness, so equal tracks give equal bytes.
 */
#include "support/fake_visualizer_routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace moravine::test {

QJsonObject FakeVisualizerBackend::demoVisualizer(const QJsonObject &track) {
    const int durationMs = track.value(QStringLiteral("duration")).toInt() * 1000;
    const int sampleRate = track.value(QStringLiteral("sample_rate")).toInt(44100);
    const bool lossy = track.value(QStringLiteral("format")).toString() == QLatin1String("MP3");
    const int frameCount = durationMs * fps / 1000;
    QJsonArray bandHz;
    QList<double> centres;
    const double top = sampleRate / 2.0;
    for (int k = 0; k < bands; ++k) {
        // Each centre sits half a step inside its band. At 44100 Hz the first is about 45.6 Hz,
        // the last two about 14.9 and 19.3 kHz, so an MP3 loses just its last band.
        const double centre = 40.0 * std::pow(top / 40.0, (k + 0.5) / bands);
        centres << centre;
        bandHz.append(std::round(centre * 10) / 10);
    }
    QByteArray levels;
    levels.reserve(frameCount * bands);
    for (int j = 0; j < frameCount; ++j) {
        for (int k = 0; k < bands; ++k) {
            double level = 0;
            if (!(lossy && centres.at(k) > 16000)) {
                const double fall = 1.0 - double(k) / (bands * 1.4);
                const double motion = 0.5 + 0.5 * std::sin(j * 0.35 + k * 0.9);
                // A band that is not silenced stays between 28 and 242 as a byte, so 0 stands for
                // silence alone.
                level = std::clamp(fall * (0.35 + 0.6 * motion), 0.0, 1.0);
            }
            // Frame by frame, lowest band first: band k of frame j is byte j * 24 + k. A 3-second
            // track has 60 frames in 1440 bytes.
            levels.append(char(quint8(std::lround(level * 255))));
        }
    }
    return QJsonObject{
        {QStringLiteral("fps"), fps},
        {QStringLiteral("bands"), bands},
        {QStringLiteral("frame_count"), frameCount},
        {QStringLiteral("duration_ms"), durationMs},
        {QStringLiteral("sample_rate"), sampleRate},
        {QStringLiteral("band_hz"), bandHz},
        {QStringLiteral("cutoff_hz"), 0},
        {QStringLiteral("spectrum_axis_start_hz"), 20},
        {QStringLiteral("spectrum_axis_stop_hz"), sampleRate / 2},
        {QStringLiteral("frames_b64"), QString::fromLatin1(levels.toBase64())},
    };
}

std::shared_ptr<FakeVisualizerBackend> registerVisualizerRoutes(FakeMoravineServer &server,
                                                                std::shared_ptr<DemoLibrary> library) {
    auto backend = std::make_shared<FakeVisualizerBackend>();
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/visualizer"),
                 [backend, library](const RecordedRequest &request) {
                     // Counted before any lookup, so failed and replaced answers count too.
                     ++backend->requests;
                     const QString trackId = request.param(QStringLiteral("id"));
                     // The first match wins: `failing`, then `rawBodies`, then `replies`, then the
                     // library.
                     if (backend->failing.contains(trackId))
                         return HttpResponse::error(500, QStringLiteral("Analysis failed"), QStringLiteral("internal"));
                     const auto raw = backend->rawBodies.constFind(trackId);
                     if (raw != backend->rawBodies.constEnd()) return HttpResponse::text(*raw);
                     const auto replaced = backend->replies.constFind(trackId);
                     if (replaced != backend->replies.constEnd()) return HttpResponse::json(*replaced);
                     // With a null library, an id that gets this far answers 404.
                     const std::optional<int> index = library ? library->indexOf(trackId) : std::nullopt;
                     if (!index)
                         return HttpResponse::error(404, QStringLiteral("Track not found"), QStringLiteral("not_found"));
                     return HttpResponse::json(FakeVisualizerBackend::demoVisualizer(library->track(*index)));
                 });
    return backend;
}

}  // namespace moravine::test

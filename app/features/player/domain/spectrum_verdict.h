#pragma once
// What the spectrum panel works out from a track's visualizer data and its
// file: the verdict on its frequency content (does a "lossless" or "hi-res"
// file really reach what its format promises?), the codec family of its
// extension, and the helpers of the spectrogram picture (its URL and width
// bucket, the reason read from a failed reply, the axis positions and
// labels). The texts are in the UI's language.
//
//   SpectrumVerdict v = spectrumVerdictFor(visualizer, visualizer.effectiveCutoffHz(), track);
//   // v.summary ("Full band to 21.8 kHz, lossless"), v.detail, v.severity (0 good, 1 caution, 2 problem)

#include "features/player/domain/track_visualizer.h"
#include "library/domain/track.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace moravine {

struct SpectrumVerdict {
    QString detail;
    QString summary;
    int severity = 0;  // 0 good, 1 caution, 2 problem
    bool operator==(const SpectrumVerdict &) const = default;
};

enum class SpectrumCodecKind { lossless, lossy, unknown };

SpectrumCodecKind spectrumCodecKindOf(const Track &track);
// The extension for the texts: "FLAC" for "flac", "this file" without one.
QString spectrumExtensionLabel(const Track &track);

// The verdict for a track whose effective cutoff is `cutoffHz` (computed
// once per data change by the caller; the scan runs over every frame).
SpectrumVerdict spectrumVerdictFor(const TrackVisualizer &visualizer, int cutoffHz, const Track &track);

// The widths the server renders the spectrogram at.
inline const QList<int> spectrogramWidths{600, 900, 1200, 1800, 2400};
int spectrogramWidthBucket(double availableWidth);
// <base>/api/v1/tracks/<id>/spectrogram?width=<w>&access_token=<token>.
QString spectrogramUrl(const QString &baseUrl, const QString &trackId, int width);

// The reason of a failed spectrogram reply: the "error" member of a JSON
// object, else a non-JSON text body itself (trimmed); none otherwise (and
// none for bytes that are not UTF-8).
std::optional<QString> spectrumErrorMessageFromBytes(const QByteArray &body);
std::optional<QString> spectrumErrorMessageFromText(const QString &body);

// m:ss of whole seconds, minutes unbounded (61:40).
QString spectrumFormatPosition(std::chrono::milliseconds position);
// 950 below 1 kHz, else whole kilohertz with "k" (16k).
QString spectrumShortHz(int hz);
// The height fraction of `hz` on the logarithmic axis [startHz, endHz].
double spectrumAxisPosition(double hz, double startHz, double endHz);
// The frequency axis ticks and their labels ("100", "1k", ...).
inline const QList<int> spectrumAxisTicks{100, 1000, 4000, 8000, 16000, 32000};
QString spectrumTickLabel(int hz);

// The failure texts of the visualizer data: the spectrum panel's verdict
// line and the lyric visualizer's placeholder.
QString spectrumVisualizerErrorText(std::exception_ptr error);
QString visualizerFailureText(std::exception_ptr error);

}  // namespace moravine

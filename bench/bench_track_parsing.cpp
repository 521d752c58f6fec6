// Reading a track-list reply of 10,000 tracks into track records, next to
// what parsing the same bytes with QJsonDocument alone costs. All run in one
// process, five times each; the best time of each and their ratios to the
// parse are printed at the end. The app's way (records straight from the
// bytes) should stay at or below 2; the way through the document (taken for
// replies outside the common form) is printed for comparison.
//
//   cmake --preset release && cmake --build build/release --target bench_track_parsing -j3
//   build/release/bench/bench_track_parsing

#include "best_run_reporter.h"
#include "core/json/json_reader.h"
#include "library/domain/track.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace moravine;

namespace {

constexpr int kTracks = 10000;

// A reply as the server writes it: snake_case keys, numbers as numbers, some
// tracks cut from CUE sheets, some with genres as one text.
QByteArray makeReply(int count) {
    QJsonArray tracks;
    for (int i = 0; i < count; ++i) {
        QJsonObject t;
        t.insert(QStringLiteral("id"), QStringLiteral("trk_%1").arg(i, 6, 10, QLatin1Char('0')));
        t.insert(QStringLiteral("title"), QStringLiteral("Track number %1").arg(i));
        t.insert(QStringLiteral("artist"), QStringLiteral("Artist %1").arg(i % 97));
        t.insert(QStringLiteral("album"), QStringLiteral("Album %1").arg(i % 311));
        if (i % 5 == 0)
            t.insert(QStringLiteral("genre"), QStringLiteral("Jazz"));
        else
            t.insert(QStringLiteral("genres"), QJsonArray{QStringLiteral("Pop"), QStringLiteral("Rock")});
        t.insert(QStringLiteral("duration"), 180 + i % 120);
        t.insert(QStringLiteral("sample_rate"), 44100);
        t.insert(QStringLiteral("added_at"), QStringLiteral("2024-03-01T12:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')));
        t.insert(QStringLiteral("file_name"), QStringLiteral("%1.flac").arg(i));
        t.insert(QStringLiteral("extension"), QStringLiteral("flac"));
        t.insert(QStringLiteral("format"), QStringLiteral("audio/flac"));
        t.insert(QStringLiteral("path"), QStringLiteral("/music/library/album %1/%2.flac").arg(i % 311).arg(i));
        t.insert(QStringLiteral("size_bytes"), 30000000 + i);
        t.insert(QStringLiteral("bitrate_kbps"), 1411);
        t.insert(QStringLiteral("track_number"), i % 12 + 1);
        t.insert(QStringLiteral("disc_number"), 1);
        if (i % 10 == 0) {
            t.insert(QStringLiteral("cue_offset_ms"), (i % 12) * 240000);
            t.insert(QStringLiteral("cue_duration_ms"), 239500);
            t.insert(QStringLiteral("parent_path"), QStringLiteral("/music/library/cue/%1.flac").arg(i / 12));
        }
        tracks.append(t);
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("tracks"), tracks);
    reply.insert(QStringLiteral("total"), count);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

const QByteArray &reply() {
    static const QByteArray bytes = makeReply(kTracks);
    return bytes;
}

void BM_QJsonDocumentParse(benchmark::State &state) {
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(reply());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_QJsonDocumentParse)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ReplyToTrackRecords(benchmark::State &state) {
    for (auto _ : state) {
        TrackList list = TrackList::fromJsonBody(reply(), json::parseBody);
        if (list.tracks.size() != kTracks) state.SkipWithError("wrong number of tracks");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_ReplyToTrackRecords)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ReplyToTrackRecordsThroughDocument(benchmark::State &state) {
    for (auto _ : state) {
        TrackList list = TrackList::fromJson(json::parseBody(reply()));
        if (list.tracks.size() != kTracks) state.SkipWithError("wrong number of tracks");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_ReplyToTrackRecordsThroughDocument)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
    bench::keepFreedMemoryInProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("reply: %d tracks, %lld bytes\n", kTracks, static_cast<long long>(reply().size()));
    bench::BestRunReporter reporter(bench::BestRunReporter::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto parse = reporter.bestSeconds.find("BM_QJsonDocumentParse");
    const auto records = reporter.bestSeconds.find("BM_ReplyToTrackRecords");
    const auto throughDocument = reporter.bestSeconds.find("BM_ReplyToTrackRecordsThroughDocument");
    if (parse == reporter.bestSeconds.end() || records == reporter.bestSeconds.end()) return 0;
    const double ratio = records->second / parse->second;
    std::printf("\nbest of 5 - QJsonDocument parse: %.2f ms\nbest of 5 - reply to track records: %.2f ms\nratio: %.2f (limit 2.00) %s\n",
                parse->second * 1e3, records->second * 1e3, ratio, ratio <= 2.0 ? "OK" : "OVER LIMIT");
    if (throughDocument != reporter.bestSeconds.end())
        std::printf("best of 5 - through the document: %.2f ms (ratio %.2f)\n", throughDocument->second * 1e3,
                    throughDocument->second / parse->second);
    return 0;
}

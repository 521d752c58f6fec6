// Cost of the lenient JSON readers next to the cost of parsing: a reply of
// 10,000 tracks is parsed, then read field by field the way the track record
// reads it (several keys per field, numbers as numbers or text).

#include "best_run_reporter.h"
#include "core/json/json_reader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <optional>

using namespace moravine;

namespace {

// Builds the compact JSON text of a reply with `count` tracks, purely from the index, so each run
// gets the same bytes. The modulo steps make artists and albums repeat (97 and 311 distinct names)
// while ids, titles and paths stay unique. The keys written here decide which lookups in readRow
// find something and which find nothing.
QByteArray makeReply(int count) {
    QJsonArray tracks;
    for (int i = 0; i < count; ++i) {
        QJsonObject t;
        t.insert(QStringLiteral("id"), QStringLiteral("trk_%1").arg(i));
        t.insert(QStringLiteral("title"), QStringLiteral("Track number %1").arg(i));
        t.insert(QStringLiteral("artist"), QStringLiteral("Artist %1").arg(i % 97));
        t.insert(QStringLiteral("album"), QStringLiteral("Album %1").arg(i % 311));
        t.insert(QStringLiteral("genres"), QJsonArray{QStringLiteral("Pop"), QStringLiteral("Rock")});
        // Both number and numeric-text forms, as servers send them.
        if (i % 2)
            t.insert(QStringLiteral("duration"), 180 + i % 120);
        else
            t.insert(QStringLiteral("duration_seconds"), QString::number(180 + i % 120));
        t.insert(QStringLiteral("sample_rate"), 44100);
        t.insert(QStringLiteral("added_at"), QStringLiteral("2024-03-01T12:00:00Z"));
        t.insert(QStringLiteral("file_name"), QStringLiteral("%1.flac").arg(i));
        t.insert(QStringLiteral("extension"), QStringLiteral("flac"));
        t.insert(QStringLiteral("format"), QStringLiteral("audio/flac"));
        t.insert(QStringLiteral("path"), QStringLiteral("/music/library/album/%1.flac").arg(i));
        t.insert(QStringLiteral("size_bytes"), 30000000 + i);
        t.insert(QStringLiteral("bitrate_kbps"), 1411);
        t.insert(QStringLiteral("track_number"), i % 12 + 1);
        t.insert(QStringLiteral("disc_number"), 1);
        tracks.append(t);
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("tracks"), tracks);
    reply.insert(QStringLiteral("total"), count);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// One decoded track. The optional fields keep an absent value apart from zero or empty text; id
// and title are plain because readRow gives them a fallback.
struct Row {
    QString id;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    QStringList genres;
    std::optional<qint64> durationSeconds;
    std::optional<qint64> sampleRateHz;
    std::optional<QString> streamUrl;
    std::optional<QString> artworkUrl;
    std::optional<QString> addedAt;
    std::optional<QString> fileName;
    std::optional<QString> extension;
    std::optional<QString> format;
    std::optional<QString> path;
    std::optional<qint64> sizeBytes;
    std::optional<qint64> bitrateKbps;
    std::optional<qint64> trackNumber;
    std::optional<qint64> discNumber;
    std::optional<qint64> cueOffsetMs;
    std::optional<qint64> cueDurationMs;
    std::optional<QString> parentPath;
};

// Does one reader call per field, each with its list of accepted keys. makeReply writes no stream
// URL, artwork URL, cue or parent path keys, so those calls measure a lookup that finds nothing.
// Adding such keys to the reply would change what is being timed.
Row readRow(const QJsonObject &t) {
    Row r;
    r.id = json::readTextForm(t, {"id"}).value_or(QStringLiteral("null"));
    r.title = json::readStrictText(t, {"title"}).value_or(QStringLiteral("Untitled track"));
    r.artist = json::readStrictText(t, {"artist"});
    r.album = json::readStrictText(t, {"album"});
    r.genres = json::readTextItems(t, {"genres", "genre"});
    const auto seconds = json::readInt64(t, {"durationSeconds", "duration_seconds", "duration"});
    const auto ms = json::readInt64(t, {"durationMs", "duration_ms"});
    r.cueDurationMs = json::readInt64(t, {"cue_duration_ms", "cueDurationMs"});
    // Whole seconds win; milliseconds count only when no seconds were read, and the division drops
    // the remainder, so 1999 ms becomes 1. Both lookups have already run by this point, so each
    // row pays for both.
    r.durationSeconds = seconds ? seconds : (ms ? std::optional<qint64>(*ms / 1000) : std::nullopt);
    r.sampleRateHz = json::readInt64(t, {"sampleRateHz", "sample_rate", "sample_rate_hz"});
    r.streamUrl = json::readStrictText(t, {"streamUrl", "url"});
    r.artworkUrl = json::readStrictText(t, {"artworkUrl"});
    r.addedAt = json::readTrimmedText(t, {"added_at", "addedAt"});
    r.fileName = json::readStrictText(t, {"file_name", "fileName"});
    r.extension = json::readTextForm(t, {"extension", "file_extension"});
    r.format = json::readTextForm(t, {"format", "audio_format", "file_type", "mime_type", "mimeType"});
    r.path = json::readStrictText(t, {"path"});
    r.sizeBytes = json::readInt64(t, {"size_bytes", "sizeBytes"});
    r.bitrateKbps = json::readInt64(t, {"bitrate_kbps", "bitrateKbps"});
    r.trackNumber = json::readInt64(t, {"track_number", "trackNumber"});
    r.discNumber = json::readInt64(t, {"disc_number", "discNumber"});
    r.cueOffsetMs = json::readInt64(t, {"cue_offset_ms", "cueOffsetMs"});
    r.parentPath = json::readStrictText(t, {"parent_path", "parentPath"});
    return r;
}

// The static is built on the first call and kept until the process ends, so the three benchmarks
// work on identical bytes and the returned reference stays valid.
const QByteArray &reply() {
    static const QByteArray bytes = makeReply(10000);
    return bytes;
}

// The baseline: Qt's own parser with no field read. The document is destroyed inside the loop
// body, so freeing it counts as well.
void BM_ParseOnly(benchmark::State &state) {
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(reply());
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// Parses once before the loop, leaving only the field reads and the building and freeing of the
// rows in the measured time.
void BM_ReadRecordsOnly(benchmark::State &state) {
    const QJsonObject parsed = json::parseBody(reply()).toObject();
    for (auto _ : state) {
        QList<Row> rows;
        // Matches the 10,000 tracks made in reply(); if that count grows alone, the list's
        // reallocations enter the timing.
        rows.reserve(10000);
        for (const QJsonObject &t : json::readObjectItems(parsed, {"tracks"})) rows.append(readRow(t));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ReadRecordsOnly)->Unit(benchmark::kMillisecond);

// The whole path from bytes to rows, with the parse repeated in each iteration.
void BM_ParseAndReadRecords(benchmark::State &state) {
    for (auto _ : state) {
        const QJsonObject parsed = json::parseBody(reply()).toObject();
        QList<Row> rows;
        rows.reserve(10000);
        for (const QJsonObject &t : json::readObjectItems(parsed, {"tracks"})) rows.append(readRow(t));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ParseAndReadRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    bench::keepFreedMemoryInProcess();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains is a mistake and ends the run
    // before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

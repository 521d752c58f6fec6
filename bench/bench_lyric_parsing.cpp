// Parsing a bilingual enhanced lyric of 10,000 lines next to one of 1,000
// lines, in one process, five times each; the best time of each and their
// ratio (10,000 ÷ 1,000) are printed at the end. Parsing should grow
// linearly: the ratio should stay at or below 12. A single very long line
// (30,000 and 240,000 characters) is parsed as well.
//
// Each source line is enhanced LRC (a stamp before every word) followed by
// its Chinese translation 200 ms later, so the steady-delay pairing of
// translations runs over every line as well.
//
//   cmake --preset release && cmake --build build/release --target bench_lyric_parsing -j3
//   build/release/bench/bench_lyric_parsing

#include "best_run_reporter.h"
#include "features/lyrics/domain/parsed_lyrics.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace moravine;

namespace {

QString stamp(qint64 ms) {
    return QStringLiteral("[%1:%2.%3]")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

// `lineCount` lines: half enhanced source lines, half their translations.
QString makeLyrics(int lineCount) {
    static const QStringList words = {QStringLiteral("morning"), QStringLiteral("light"), QStringLiteral("on"),
                                      QStringLiteral("the"),     QStringLiteral("river"), QStringLiteral("we"),
                                      QStringLiteral("walk"),    QStringLiteral("home")};
    static const QStringList translations = {QStringLiteral("河上的晨光"), QStringLiteral("我们走在回家的路上"),
                                             QStringLiteral("你写下的每一封信"), QStringLiteral("影子落满花园")};
    QStringList lines;
    lines.reserve(lineCount + 2);
    lines << QStringLiteral("[ti:Benchmark]") << QStringLiteral("[ar:Nobody]");
    for (int i = 0; i < lineCount / 2; ++i) {
        const qint64 start = 1000 + qint64(i) * 3000;  // minutes run to three digits
        QString line;
        for (int w = 0; w < 6; ++w) line += stamp(start + w * 350) + words[(i + w) % words.size()] + QLatin1Char(' ');
        line += stamp(start + 6 * 350);
        lines << line << stamp(start + 200) + translations[i % translations.size()];
    }
    return lines.join(QLatin1Char('\n'));
}

const QString &lyrics(int lineCount) {
    static std::map<int, QString> cache;
    auto it = cache.find(lineCount);
    if (it == cache.end()) it = cache.emplace(lineCount, makeLyrics(lineCount)).first;
    return it->second;
}

void BM_ParseLyrics(benchmark::State &state) {
    const int lineCount = int(state.range(0));
    const QString &text = lyrics(lineCount);
    for (auto _ : state) {
        ParsedLyrics parsed = ParsedLyrics::parse(text);
        if (parsed.lines().size() != lineCount) state.SkipWithError("wrong number of lines");
        // Every source line shares a cue with its translation.
        if (parsed.cues().size() != lineCount / 2) state.SkipWithError("translations not paired");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lineCount);
}
BENCHMARK(BM_ParseLyrics)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);

// One timed line of `length` characters, most of them ordinary spaces
// between short words: the bilingual split looks at every run of spaces, so
// this is where a pass that is not linear in the line's length shows (a
// 240 KB line once took seconds). The printed times should grow about as
// the length does.
void BM_ParseLongLine(benchmark::State &state) {
    const int length = int(state.range(0));
    QString line = QStringLiteral("[00:01.00]");
    while (line.size() < length) line += QStringLiteral("\u3042 ");
    line += QStringLiteral("  \u4e2d\u6587\u6b4c\u8bcd");
    for (auto _ : state) {
        ParsedLyrics parsed = ParsedLyrics::parse(line);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length * 2);
}
BENCHMARK(BM_ParseLongLine)->Arg(30000)->Arg(240000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    bench::keepFreedMemoryInProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("lyrics: 1,000 lines (%lld characters) and 10,000 lines (%lld characters)\n",
                static_cast<long long>(lyrics(1000).size()), static_cast<long long>(lyrics(10000).size()));
    bench::BestRunReporter reporter(bench::BestRunReporter::Key::Arguments);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto small = reporter.bestSeconds.find("1000");
    const auto large = reporter.bestSeconds.find("10000");
    if (small == reporter.bestSeconds.end() || large == reporter.bestSeconds.end()) return 0;
    const double ratio = large->second / small->second;
    std::printf("\nbest of 5 - 1,000 lines: %.3f ms\nbest of 5 - 10,000 lines: %.3f ms\nratio: %.2f (limit 12.00) %s\n",
                small->second * 1e3, large->second * 1e3, ratio, ratio <= 12.0 ? "OK" : "OVER LIMIT");
    return 0;
}

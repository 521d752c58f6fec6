#pragma once
// The render bench's runs at each library size: each is a child process of
// the bench (its own app, server and window), asked with --size and
// --window-ms (and the long-play options) and read back from its RESULT
// line.

#include "bench_child_run.h"
#include "render_bench_diagnostics.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace render_bench {

inline QStringList memoryRunArguments() {
    if (memoryRun.longPlaySeconds <= 0) return {};
    return {QStringLiteral("--long-play"), QString::number(memoryRun.longPlaySeconds), QStringLiteral("--sample-every"),
            QString::number(memoryRun.sampleEverySeconds)};
}

// Takes --long-play and --sample-every (with their values) out of `args`.
inline void takeMemoryRunOptions(QStringList &args) {
    const auto take = [&args](const QString &name, int &into) {
        const qsizetype at = args.indexOf(name);
        if (at < 0) return;
        if (at + 1 < args.size()) into = std::max(0, args.at(at + 1).toInt());
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    };
    take(QStringLiteral("--long-play"), memoryRun.longPlaySeconds);
    take(QStringLiteral("--sample-every"), memoryRun.sampleEverySeconds);
}

inline std::map<QString, QString> runChild(const QString &program, int size, int windowMs) {
    return runBenchChild(program,
                         QStringList{QStringLiteral("--size"), QString::number(size), QStringLiteral("--window-ms"),
                                     QString::number(windowMs)} +
                             memoryRunArguments(),
                         size);
}

inline void printLongRun(const std::map<QString, QString> &small, const std::map<QString, QString> &,
                  const std::function<void(const char *, const char *, const QString &)> &row) {
    if (small.find(QStringLiteral("long_seconds")) == small.end()) return;
    row("long play (s)", "long_seconds", QString());
    row("  RSS first sample (MiB)", "long_rss_first_mib", QString());
    row("  RSS last sample (MiB)", "long_rss_last_mib", QStringLiteral("flat"));
    row("  RSS after malloc_trim (MiB)", "long_rss_trimmed_mib", QString());
    row("  malloc heap in use, first (MiB)", "long_heap_first_mib", QString());
    row("  malloc heap in use, last (MiB)", "long_heap_last_mib", QString());
    row("  items in the window, first", "long_items_first", QString());
    row("  items in the window, last", "long_items_last", QString());
    row("  objects under the root, first", "long_objects_first", QString());
    row("  objects under the root, last", "long_objects_last", QString());
}

}  // namespace render_bench

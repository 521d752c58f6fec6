// What the parsing benches share: freed memory kept in the process, and a
// reporter that keeps each benchmark's best mean time per iteration over its
// repetitions (the least disturbed by other load).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <string>

namespace moravine::bench {

// Each iteration then measures the reading rather than the kernel handing
// pages back between iterations.
inline void keepFreedMemoryInProcess() {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
}

// Console output as usual, plus bestSeconds: keyed by the benchmark's
// function name, or by its arguments when the runs are of one function.
class BestRunReporter : public benchmark::ConsoleReporter {
public:
    enum class Key { Function, Arguments };
    explicit BestRunReporter(Key key) : _key(key) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string name = _key == Key::Function ? run.run_name.function_name : run.run_name.args;
            const auto it = bestSeconds.find(name);
            if (it == bestSeconds.end() || seconds < it->second) bestSeconds[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> bestSeconds;

private:
    Key _key;
};

}  // namespace moravine::bench

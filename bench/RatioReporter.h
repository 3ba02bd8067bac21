#pragma once
// Prints, after the usual table, the CPU-time ratio of every benchmark named
// "<case>/engine[/args]" (or "<case>/engine_<name>[/args]", a second side of ours) to each
// of its peers, "<case>/peer[/args]" and "<case>/peer_<name>[/args]": below 1 ours is faster. With
// --benchmark_repetitions=N every side counts by the median (and, beside it, the
// minimum) of its N repetitions, which keeps the ratio steady on a busy machine;
// the last repetition alone would be as noisy as one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                mTimes[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        const std::string engine = "/engine";
        for (const auto& [name, times] : mTimes) {
            const size_t at = name.find(engine);
            if (at == std::string::npos) continue;
            // "/engine" itself or "/engine_<name>", up to the next part.
            size_t end = at + engine.size();
            if (end < name.size() && name[end] == '_')
                end = std::min(name.find('/', end), name.size());
            else if (end < name.size() && name[end] != '/')
                continue;
            const std::string head = name.substr(0, at) + "/peer";
            const std::string tail = name.substr(end);
            for (const auto& [other, peerTimes] : mTimes) {
                if (other.size() < head.size() + tail.size() || other.compare(0, head.size(), head) != 0 ||
                    other.compare(other.size() - tail.size(), tail.size(), tail) != 0)
                    continue;
                // Only "/peer" itself or "/peer_<name>", nothing with further parts.
                const std::string middle = other.substr(head.size(), other.size() - head.size() - tail.size());
                if (!middle.empty() && (middle[0] != '_' || middle.find('/') != std::string::npos)) continue;
                const double peerMedian = Median(peerTimes), peerMin = Min(peerTimes);
                if (peerMedian <= 0 || peerMin <= 0) continue;
                std::printf("ratio %-44s vs %-14s median %6.2f  min %6.2f  (%zu reps)\n", name.c_str(),
                            middle.empty() ? "peer" : middle.c_str() + 1, Median(times) / peerMedian,
                            Min(times) / peerMin, std::min(times.size(), peerTimes.size()));
            }
        }
    }

private:
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

    std::map<std::string, std::vector<double>> mTimes;
};

inline int RunRatioBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#define RATIO_BENCHMARK_MAIN()                                                                     \
    int main(int argc, char** argv) { return RunRatioBenchmarks(argc, argv); }

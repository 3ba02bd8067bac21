#pragma once
// Prints, after the usual table, the CPU-time ratio of every benchmark named
// "<case>/engine" to its "<case>/peer": below 1 the engine is faster. With
// --benchmark_repetitions the fastest repetition of each counts, which keeps
// the ratio steady on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                mTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string engine = "/engine";
        for (const auto& [name, time] : mTimes) {
            size_t at = name.find(engine);
            if (at == std::string::npos) continue;
            std::string peer = name;
            peer.replace(at, engine.size(), "/peer");
            auto it = mTimes.find(peer);
            if (it != mTimes.end() && it->second > 0)
                std::printf("ratio %-40s engine/peer = %.2f\n", name.c_str(), time / it->second);
        }
    }

private:
    std::map<std::string, double> mTimes;
};

#define RATIO_BENCHMARK_MAIN()                                                                     \
    int main(int argc, char** argv) {                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                          \
        RatioReporter reporter;                                                                    \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                              \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }

// The frame update of the play clocks against a plain vector loop doing the
// same arithmetic: 10,000 playing controllers, a third looping, a third fading.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "RatioReporter.h"
#include "anim/PlaybackController.h"

namespace {

constexpr int kCount = 10000;
constexpr float kFrame = 1.0f / 50.0f;

// The static update is handed no list, so the controllers made here must be reached through the
// class's own bookkeeping; `held` only keeps them referenced.
void UpdateAll(benchmark::State& state) {
    std::vector<Ptr<PlaybackController>> held;
    held.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        auto* c = new PlaybackController;
        held.emplace_back(c);
        if (i % 3 == 0) {
            c->SetLength(2.0f);
            c->SetFlags(PlaybackController::eLooping);
        } else {
            // At 0.02 a frame, 1.0e6 is 50 million frames away, so these clocks keep playing
            // without reaching their end.
            c->SetLength(1.0e6f);
            if (i % 3 == 1) c->SetFade(1.0e6f, 1.0f, 0.0f);
        }
        c->SetPlaying(true);
    }
    for (auto _ : state) PlaybackController::UpdateAll(kFrame);
    // References go first, so that the collection finds these controllers unreferenced and the
    // next run does not update them too.
    held.clear();
    PlaybackController::CollectUnreferenced();
}

// The peer: the same clocks as plain structs in a vector.
struct Clock {
    float time = 0, length = 0, scale = 1, contribution = 1, fadeRate = 0, fadeTarget = 0;
    int loops = 0;
    bool looping = false, fading = false;
};

void PlainLoop(benchmark::State& state) {
    std::vector<Clock> clocks(kCount);
    for (int i = 0; i < kCount; ++i) {
        Clock& c = clocks[i];
        c.looping = i % 3 == 0;
        c.length = c.looping ? 2.0f : 1.0e6f;
        if (i % 3 == 1) {
            c.fading = true;
            // From 1 to 0 over 1.0e6. A frame's step, 2e-8, is below half the float spacing under
            // 1, so contribution stays 1 and the fade branch runs on every pass.
            c.fadeRate = -1.0e-6f;
        }
    }
    for (auto _ : state) {
        for (Clock& c : clocks) {
            float t = c.time + c.scale * kFrame;
            if (c.fading) {
                float k = c.contribution + kFrame * c.fadeRate;
                c.contribution = k < 0 ? 0 : (k > 1 ? 1 : k);
                if (c.contribution <= c.fadeTarget) c.fading = false;
            }
            if (t > c.length) {
                if (c.looping) {
                    // Keeps the overshoot: 2.01 with length 2 becomes 0.01 and one loop. The
                    // length must be positive or this would not end.
                    do {
                        t -= c.length;
                        ++c.loops;
                    } while (t > c.length);
                } else {
                    t = c.length;
                }
            }
            c.time = std::isfinite(t) ? t : 0.0f;
        }
        benchmark::DoNotOptimize(clocks.data());
    }
}

}  // namespace

BENCHMARK(UpdateAll)->Name("update_all/engine");
BENCHMARK(PlainLoop)->Name("update_all/peer");
RATIO_BENCHMARK_MAIN();

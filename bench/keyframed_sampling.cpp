// Sampling keyframed curves frame after frame, against Eigen: a float curve of
// smooth keys against Eigen's cubic interpolating spline through the same points,
// and a rotation curve of knot keys against slerping Eigen quaternions found by
// time. Each pass sweeps 1024 times across the keys.
#include <Eigen/Geometry>
#include <cmath>
#include <unsupported/Eigen/Splines>
#include <vector>

#include "RatioReporter.h"
#include "anim/KeyframedValue.h"

namespace {

// Both the number of samples in a sweep and the divisor of its step, so a sweep starts on the
// first key and stops just short of the last: with 8 keys the final time is 7 * 1023 / 1024, about
// 6.993.
constexpr int kSamples = 1024;

float KeyValue(int i) {
    return std::sin(float(i) * 0.7f) * 10.0f;
}

void EngineFloatCurve(benchmark::State& state) {
    const int n = int(state.range(0));
    KeyframedValue<float> curve;
    for (int i = 0; i < n; ++i)
        curve.AddKey(float(i), KeyValue(i), KeyframedValueInterface::eTangentSmooth);
    const float step = float(n - 1) / kSamples;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int s = 0; s < kSamples; ++s) {
            // The time is set before each read because GetValue takes none; the cast has to name
            // the curve's own value type.
            curve.SetTime(float(s) * step);
            sum += *static_cast<float*>(curve.GetValue());
        }
        // Keeps the sum observable, so the compiler cannot drop the sampling loop as dead work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void PeerFloatCurve(benchmark::State& state) {
    const int n = int(state.range(0));
    using Spline = Eigen::Spline<float, 1>;
    Eigen::Matrix<float, 1, Eigen::Dynamic> points(1, n);
    Eigen::RowVectorXf parameters(n);
    for (int i = 0; i < n; ++i) {
        points(0, i) = KeyValue(i);
        // Key times are scaled to the spline's 0 to 1 range: key 2 of 8 sits at 2/7, so evaluating
        // at s / 1024 matches the engine's time s * 7 / 1024.
        parameters(i) = float(i) / float(n - 1);
    }
    // The fit is cubic, which needs at least four points, and it happens before the timed loop, so
    // only evaluation is measured.
    const Spline spline = Eigen::SplineFitting<Spline>::Interpolate(points, 3, parameters);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int s = 0; s < kSamples; ++s)
            sum += spline(float(s) / kSamples)(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

Eigen::Quaternionf KeyRotation(int i) {
    // The axis cycles through three directions while the angle grows by 0.4 radians a key; it is
    // normalized because AngleAxis expects a unit axis.
    return Eigen::Quaternionf(
        Eigen::AngleAxisf(float(i) * 0.4f, Eigen::Vector3f(1, float(i % 3), 2).normalized()));
}

void EngineRotationCurve(benchmark::State& state) {
    const int n = int(state.range(0));
    KeyframedValue<Quaternion> curve;
    for (int i = 0; i < n; ++i) {
        Eigen::Quaternionf q = KeyRotation(i);
        // Components are passed by name because Eigen's own four-value constructor takes w first.
        curve.AddKey(float(i), Quaternion(q.x(), q.y(), q.z(), q.w()),
                     KeyframedValueInterface::eTangentKnot);
    }
    const float step = float(n - 1) / kSamples;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int s = 0; s < kSamples; ++s) {
            curve.SetTime(float(s) * step);
            sum += static_cast<Quaternion*>(curve.GetValue())->w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

// Keys in time order, found by a walk from the start as the engine's are.
void PeerRotationCurve(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<float> times;
    std::vector<Eigen::Quaternionf> keys;
    for (int i = 0; i < n; ++i) {
        times.push_back(float(i));
        keys.push_back(KeyRotation(i));
    }
    const float step = float(n - 1) / kSamples;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int s = 0; s < kSamples; ++s) {
            const float t = float(s) * step;
            // i is the later key of the segment, so there must be two keys or more. The walk stops
            // at the last key at the latest: t = 2.5 gives i = 3 and u = 0.5, and t = 2 exactly
            // gives i = 3 and u = 0.
            size_t i = 1;
            while (i + 1 < times.size() && !(t < times[i]))
                ++i;
            const float u = (t - times[i - 1]) / (times[i] - times[i - 1]);
            sum += keys[i - 1].slerp(u, keys[i]).w();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

} // namespace

BENCHMARK(EngineFloatCurve)->Name("FloatCurve/engine")->Arg(8)->Arg(64);
BENCHMARK(PeerFloatCurve)->Name("FloatCurve/peer")->Arg(8)->Arg(64);
BENCHMARK(EngineRotationCurve)->Name("RotationCurve/engine")->Arg(8)->Arg(64);
BENCHMARK(PeerRotationCurve)->Name("RotationCurve/peer")->Arg(8)->Arg(64);

RATIO_BENCHMARK_MAIN();

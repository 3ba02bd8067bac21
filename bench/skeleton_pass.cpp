// The skeleton pass of a crowded scene: 40 agents of 60 bones, every bone under
// three clocks (two at priority 0 and weight 0.5, one at priority 1 and weight
// 0.3) playing 300-key position (knot) and rotation (smooth) curves; one
// iteration is 1000 frames of 0.02 s: the clocks advance, every instance poses
// its bones, then every bone's world transform is read. The peer does the same
// work in flat arrays with Eigen: the same key search and splines, a weighted
// blend per bone and a parent-index world pass. "ms_per_frame" is the time of
// one frame (a frame has 20 ms); "heap_bytes_after_warmup" is the engine heap's
// growth over the timed frames.
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "anim/KeyframedValue.h"
#include "anim/SkeletonInstance.h"
#include "core/EngineHeap.h"
#include "resource/ObjCache.h"

namespace {

// Each agent has its own three clocks, so one frame samples 40 x 60 x 3 = 7,200 position curves
// and as many rotation curves. The keys run from 0 to 299 x 0.1 = 29.9 s, while one iteration
// plays 1000 x 0.02 = 20 s.
constexpr int kAgents = 40;
constexpr int kBones = 60;
constexpr int kClips = 3;
constexpr int kKeys = 300;
constexpr float kKeySpacing = 0.1f;
constexpr int kFrames = 1000;
constexpr float kFrameTime = 0.02f;
constexpr int kPriorities[kClips] = {0, 0, 1};
constexpr float kWeights[kClips] = {0.5f, 0.5f, 0.3f};

// The bones form a binary tree laid out like a heap: bone 5 hangs from (5 - 1) / 2 = 2, bone 59
// from 29, and bone 0 is the root with -1. A parent's index is below its child's, which the peer's
// world pass relies on.
int ParentOf(int bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

// A pure function of its indices, so the engine's curves and the peer's arrays get identical keys
// without sharing storage. The bone and clip terms shift the phase so that the curves differ from
// one another.
Vector3 KeyPosition(int clip, int bone, int key) {
    const float t = float(key) * 0.3f + float(bone) + float(clip) * 7.0f;
    return Vector3(std::sin(t), 0.5f + 0.1f * std::cos(t * 1.3f), std::sin(t * 0.7f) * 0.2f);
}

// The peer converts the result of this same function to Eigen, so both sides start from the same
// engine-made quaternions.
Quaternion KeyRotation(int clip, int bone, int key) {
    Quaternion q;
    const float t = float(key) * 0.2f + float(bone) * 0.5f + float(clip);
    q.SetEuler(std::sin(t) * 0.8f, std::cos(t * 0.9f) * 0.8f, std::sin(t * 1.1f) * 0.4f);
    return q;
}

// ---- engine ----

struct EngineScene {
    ObjCache cache;
    Handle<Skeleton> skeleton;
    // Filled clip by clip, so a curve is found at c * kBones + b: clip 1, bone 5 is entry 65. The
    // scene owns the curves and hands the instances raw pointers, so these vectors must outlive
    // the instances.
    std::vector<std::unique_ptr<KeyframedValue<Vector3>>> positions;    // [clip][bone]
    std::vector<std::unique_ptr<KeyframedValue<Quaternion>>> rotations;  // [clip][bone]
    std::vector<Ptr<Node>> parents;
    std::vector<SkeletonInstance*> instances;
    std::vector<Ptr<PlaybackController>> clocks;

    EngineScene() {
        auto* bones = new Skeleton;
        for (int b = 0; b < kBones; ++b) {
            const int p = ParentOf(b);
            // Bones are named by their number and the root gets an empty parent name. The curves
            // below take the same numbers as their names.
            bones->AddEntry(String::FromInt(b), p < 0 ? String() : String::FromInt(p), Vector3(0, 0.5f, 0),
                            Quaternion(0, 0, 0, 1));
        }
        skeleton = Handle<Skeleton>(cache.Create(String("crowd.skl"), bones, GetMetaClassDescription<Skeleton>()));
        // Runs once the entries are all added and before any instance is created from the
        // skeleton.
        bones->Prepare();
        for (int c = 0; c < kClips; ++c)
            for (int b = 0; b < kBones; ++b) {
                auto position = std::make_unique<KeyframedValue<Vector3>>();
                auto rotation = std::make_unique<KeyframedValue<Quaternion>>();
                position->mName = rotation->mName = String::FromInt(b);
                for (int k = 0; k < kKeys; ++k) {
                    // Knot keys match the peer's straight interpolation between two positions, and
                    // the smooth rotation keys match its four-key spline. Changing a tangent mode
                    // here means changing the peer's sampler too.
                    position->AddKey(float(k) * kKeySpacing, KeyPosition(c, b, k), KeyframedValueInterface::eTangentKnot);
                    rotation->AddKey(float(k) * kKeySpacing, KeyRotation(c, b, k),
                                     KeyframedValueInterface::eTangentSmooth);
                }
                positions.push_back(std::move(position));
                rotations.push_back(std::move(rotation));
            }
        for (int a = 0; a < kAgents; ++a) {
            parents.push_back(Node::Create());
            SkeletonInstance* instance = SkeletonInstance::Create(*bones, parents.back());
            instance->mhSkeleton = skeleton;
            instances.push_back(instance);
            for (int c = 0; c < kClips; ++c) {
                auto* clock = new PlaybackController;
                clocks.emplace_back(clock);
                // The loop length equals the time of the last key, 29.9 s, the same length at
                // which the peer wraps its clocks.
                clock->SetLength(float(kKeys - 1) * kKeySpacing);
                clock->mPriority = kPriorities[c];
                clock->mContribution = kWeights[c];
                clock->SetFlags(PlaybackController::eLooping);
                clock->Play();
                // Spreads the agents along the clips so that they search different segments: agent
                // 0 starts at 0 s, agent 39 at 14.43 s. The three clocks of one agent start
                // together.
                clock->SetTime(float(a) * 0.37f);
                for (int b = 0; b < kBones; ++b) {
                    // The 40 agents share one set of curves; only the clocks are their own. Each
                    // clock drives 60 positions and 60 rotations, so an instance receives 360
                    // values.
                    instance->AddValue(Ptr<PlaybackController>(clock), positions[size_t(c * kBones + b)].get());
                    instance->AddValue(Ptr<PlaybackController>(clock), rotations[size_t(c * kBones + b)].get());
                }
            }
        }
    }
    // Teardown goes from users to what they use: instances first, then the scene's clock
    // references, then the collection of unreferenced controllers, and the skeleton handle before
    // its cache shuts down. The curves and parent nodes go afterwards, as members, once no
    // instance is left to point at them.
    ~EngineScene() {
        for (SkeletonInstance* instance : instances) delete instance;
        clocks.clear();
        PlaybackController::CollectUnreferenced();
        skeleton.Clear();
        cache.Shutdown();
    }

    // The order matters: the clocks must move before the instances pose, and the poses must be set
    // before world transforms are read. The sum of heights gives the reads a result that the
    // caller can keep alive.
    float Frame() {
        PlaybackController::UpdateAll(kFrameTime);
        for (SkeletonInstance* instance : instances) instance->Update();
        float sum = 0.0f;
        for (SkeletonInstance* instance : instances)
            for (SkeletonInstance::SklNodeData& bone : instance->mNodes)
                sum += bone.mNode->GetWorldTransform().mTrans.y;
        return sum;
    }
};

void SkeletonPassEngine(benchmark::State& state) {
    EngineScene scene;
    for (int f = 0; f < 10; ++f) scene.Frame();  // warm-up: the mixers' stacks reach their size
    // Taken after set-up and warm-up, so the counter leaves out the memory of building the scene.
    const size_t heapBefore = EngineHeap::Get().GetBytesInUse();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int f = 0; f < kFrames; ++f) sum += scene.Frame();
        benchmark::DoNotOptimize(sum);
    }
    // Both counts become doubles before the subtraction, so a heap that shrank gives a negative
    // number instead of an unsigned wrap.
    state.counters["heap_bytes_after_warmup"] = double(EngineHeap::Get().GetBytesInUse()) - double(heapBefore);
    // An inverted rate is time divided by value. The value is thousands of frames, so seconds per
    // thousand frames reads as milliseconds per frame: 2 iterations in 4 s give 4 / 2 = 2 ms.
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames / 1000.0, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

// ---- peer ----

struct PeerCurves {
    // One table serves every curve because they all have their keys at the same times. The other
    // two arrays hold 300 consecutive keys per curve, starting at (c * kBones + b) * kKeys.
    std::vector<float> times;                  // kKeys
    std::vector<Eigen::Vector3f> positions;    // [clip][bone][key]
    std::vector<Eigen::Quaternionf> rotations;  // [clip][bone][key]
};

// Same search as the curves: the first key later than t.
int Segment(const std::vector<float>& times, float t) {
    // Starts at 1 so that key i - 1 exists. A time equal to a key belongs to the segment after it.
    // The samplers deal with times before the first key and from the last key on beforehand, so
    // their result stays within 1 to 299.
    int i = 1;
    while (i < int(times.size()) && !(t < times[size_t(i)])) ++i;
    return i;
}

Eigen::Quaternionf Slerp(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b, float t) {
    // Unnormalised and able to extrapolate, as the engine's spline pyramid needs.
    float d = a.dot(b);
    Eigen::Quaternionf to = b;
    // A quaternion and its negative are the same rotation, so flipping one end makes the blend
    // take the shorter arc.
    if (d < 0.0f) {
        d = -d;
        to.coeffs() = -to.coeffs();
    }
    float wa = 1.0f - t, wb = t;
    // For nearly equal ends the sine goes to zero and the division would blow up, so the linear
    // weights stay. The test also keeps a dot product rounded above 1 away from acos.
    if (1.0f - d > 0.000001f) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Eigen::Quaternionf out;
    out.coeffs() = a.coeffs() * wa + to.coeffs() * wb;
    return out;
}

// Holds the end keys outside the curve and interpolates linearly inside it. At t = 0.25 the
// segment is i = 3 and u = (0.25 - 0.2) / 0.1 = 0.5, halfway between keys 2 and 3.
Eigen::Vector3f SamplePosition(const PeerCurves& curves, const Eigen::Vector3f* keys, float t) {
    const int n = kKeys;
    if (t < curves.times[0]) return keys[0];
    if (t >= curves.times[size_t(n - 1)]) return keys[n - 1];
    const int i = Segment(curves.times, t);
    const float u = (t - curves.times[size_t(i - 1)]) / (curves.times[size_t(i)] - curves.times[size_t(i - 1)]);
    return keys[i - 1] + (keys[i] - keys[i - 1]) * u;
}

Eigen::Quaternionf SampleRotation(const PeerCurves& curves, const Eigen::Quaternionf* keys, float t) {
    const int n = kKeys;
    if (t < curves.times[0]) return keys[0];
    if (t >= curves.times[size_t(n - 1)]) return keys[n - 1];
    const int i = Segment(curves.times, t);
    float u = (t - curves.times[size_t(i - 1)]) / (curves.times[size_t(i)] - curves.times[size_t(i - 1)]);
    u = std::clamp(u, 0.0f, 1.0f);
    // The spline needs a neighbour on each side of the segment. In the first and the last segment
    // the missing one is replaced by the end key itself.
    const Eigen::Quaternionf& p0 = i >= 2 ? keys[i - 2] : keys[i - 1];
    const Eigen::Quaternionf& p3 = i + 1 < n ? keys[i + 1] : keys[i];
    // The four keys sit at parameters -1, 0, 1 and 2. The outer pairs are therefore extrapolated,
    // with u + 1 from 1 to 2 and u - 1 from -1 to 0. The next level spans two segments, hence the
    // halved parameters. At u = 0 the pyramid yields keys[i - 1] and at u = 1 keys[i], so the
    // curve passes through its keys.
    const Eigen::Quaternionf a1 = Slerp(p0, keys[i - 1], u + 1.0f);
    const Eigen::Quaternionf a2 = Slerp(keys[i - 1], keys[i], u);
    const Eigen::Quaternionf a3 = Slerp(keys[i], p3, u - 1.0f);
    const Eigen::Quaternionf b1 = Slerp(a1, a2, (u + 1.0f) * 0.5f);
    const Eigen::Quaternionf b2 = Slerp(a2, a3, u * 0.5f);
    return Slerp(b1, b2, u).normalized();
}

void SkeletonPassPeer(benchmark::State& state) {
    PeerCurves curves;
    for (int k = 0; k < kKeys; ++k) curves.times.push_back(float(k) * kKeySpacing);
    for (int c = 0; c < kClips; ++c)
        for (int b = 0; b < kBones; ++b)
            for (int k = 0; k < kKeys; ++k) {
                const Vector3 p = KeyPosition(c, b, k);
                const Quaternion q = KeyRotation(c, b, k);
                curves.positions.emplace_back(p.x, p.y, p.z);
                // Eigen's constructor takes w first, although coeffs() stores it last.
                curves.rotations.emplace_back(q.w, q.x, q.y, q.z);
            }
    const float length = float(kKeys - 1) * kKeySpacing;
    std::vector<float> clockTimes(size_t(kAgents * kClips));
    for (int a = 0; a < kAgents; ++a)
        for (int c = 0; c < kClips; ++c) clockTimes[size_t(a * kClips + c)] = float(a) * 0.37f;
    // The locals start at the skeleton's rest pose and persist between frames, since each frame
    // moves them only part of the way to the new pose.
    std::vector<Eigen::Vector3f> localPos(size_t(kAgents * kBones), Eigen::Vector3f(0, 0.5f, 0));
    std::vector<Eigen::Quaternionf> localRot(size_t(kAgents * kBones), Eigen::Quaternionf::Identity());
    std::vector<Eigen::Vector3f> worldPos(size_t(kAgents * kBones));
    std::vector<Eigen::Quaternionf> worldRot(size_t(kAgents * kBones));

    auto frame = [&] {
        for (float& t : clockTimes) {
            t += kFrameTime;
            // One subtraction is enough because a step of 0.02 s is far shorter than the 29.9 s
            // clip.
            if (t > length) t -= length;
        }
        float sum = 0.0f;
        for (int a = 0; a < kAgents; ++a) {
            for (int b = 0; b < kBones; ++b) {
                const size_t at = size_t(a * kBones + b);
                Eigen::Vector3f groupPos = Eigen::Vector3f::Zero();
                // Starts at zero, not identity, because weighted rotations are added to it. The
                // dot product with the first one is then 0, so that one is added unflipped.
                Eigen::Quaternionf groupRot(0, 0, 0, 0);
                Eigen::Vector3f topPos = Eigen::Vector3f::Zero();
                Eigen::Quaternionf topRot = Eigen::Quaternionf::Identity();
                for (int c = 0; c < kClips; ++c) {
                    const float t = clockTimes[size_t(a * kClips + c)];
                    const size_t curve = size_t(c * kBones + b) * kKeys;
                    const Eigen::Vector3f p = SamplePosition(curves, &curves.positions[curve], t);
                    const Eigen::Quaternionf q = SampleRotation(curves, &curves.rotations[curve], t);
                    // Clips 0 and 1 build the lower group; clip 2 is kept apart and laid over it
                    // after the loop. The weights below are literals that repeat kWeights, so the
                    // two must change together.
                    if (kPriorities[c] == 1) {
                        topPos = p;
                        topRot = q;
                        continue;
                    }
                    // Equal weights within the group.
                    groupPos += p * 0.5f;
                    Eigen::Quaternionf half;
                    half.coeffs() = q.coeffs() * 0.5f;
                    // Adds the half with the sign nearer to the running sum; otherwise two similar
                    // rotations of opposite sign would cancel out.
                    groupRot.coeffs() += groupRot.dot(half) < 0.0f ? -half.coeffs() : half.coeffs();
                }
                // The top group over the lower by 0.3 of the mixer's weight 0.5.
                const float f = 0.3f / 0.5f;
                // With f = 0.6, a group height of 0.5 and a top height of 0.6 give 0.56.
                const Eigen::Vector3f pos = groupPos + (topPos - groupPos) * f;
                const Eigen::Quaternionf rot = Slerp(groupRot, topRot, f).normalized();
                // Moves halfway from last frame's local to the blended pose: from 0.5 towards a
                // steady 0.56 it goes to 0.53, then 0.545.
                localPos[at] += (pos - localPos[at]) * 0.5f;
                localRot[at] = Slerp(localRot[at], rot, 0.5f);
            }
            // Ascending order guarantees that the parent's world transform is already this frame's
            // when a child reads it. The parent's rotation turns the child's offset before its
            // position is added.
            for (int b = 0; b < kBones; ++b) {
                const size_t at = size_t(a * kBones + b);
                const int p = ParentOf(b);
                if (p < 0) {
                    worldPos[at] = localPos[at];
                    worldRot[at] = localRot[at];
                } else {
                    const size_t up = size_t(a * kBones + p);
                    worldPos[at] = worldPos[up] + worldRot[up] * localPos[at];
                    worldRot[at] = worldRot[up] * localRot[at];
                }
                sum += worldPos[at].y();
            }
        }
        return sum;
    };
    // The same ten frames as the engine's warm-up, so both timed runs begin at the same clock
    // times.
    for (int f = 0; f < 10; ++f) frame();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int f = 0; f < kFrames; ++f) sum += frame();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames / 1000.0, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

}  // namespace

// The reported time covers a whole iteration of 1000 frames, so 2000 ms there corresponds to an
// ms_per_frame of 2.
BENCHMARK(SkeletonPassEngine)->Name("skeleton_pass/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(SkeletonPassPeer)->Name("skeleton_pass/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();

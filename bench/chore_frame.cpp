// Chores on a crowd.
//
// chore_frame/{engine,peer}/N: N skinned agents of 20 joints. On the engine's
// side each plays its own looping chore of four tracks: three animations of
// rotation curves on every joint, in blocks at the priorities 10, 20 and 30
// (the last weighed by the resource group "upper" at 0.5, to which the upper
// ten joints belong at 1.0), and the agent's own track. A frame is what the
// engine's frame runs for them: the clocks, ChoreInst::UpdateAll, both passes
// of the animation managers and the pose of every skeleton. The peer plays the
// same animations straight through the managers, on clocks of those
// priorities that a plain loop sets each frame from the very same "time" and
// "contribution" curves, each agent's from its own chore as on the engine's
// side (the third animation cut to the upper joints, at half its
// contribution); the same clocks, manager passes and pose follow.
// chore_frame/peer_layered/N is that peer with one more layer, the one a
// chore agent instance is: per agent, a mixer per joint over the joint's
// curves, played on the manager, so each joint mixes that mixer. The engine
// against it is the cost of the chores' own bookkeeping; it against the peer
// is the cost of the layer.
// "heap_allocations_after_warmup" counts the blocks the engine heap handed out
// during the timed frames (0 when a frame allocates nothing); "pose_sum" sums
// the joints' turns after the last frame (not 0: the side poses its agents).
// Goal: the engine within 1.3 times the peer at 100 and 1000 agents.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FrameStages.h"
#include "RatioReporter.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixer.h"
#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "app/StartupTypes.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "core/EngineHeap.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

namespace {

using PC = PlaybackController;

constexpr int kJoints = 20;
constexpr int kUpperFrom = 10;  // joints from here on are in the group "upper"
constexpr int kKeys = 24;
constexpr float kFrameTime = 0.02f;
constexpr float kChoreLength = 4.0f;
constexpr int kTracks = 3;
constexpr float kLengths[kTracks] = {4.0f, 3.0f, 2.0f};
constexpr float kStarts[kTracks] = {0.0f, 0.5f, 1.0f};
constexpr float kFades[kTracks] = {0.0f, 0.25f, 0.5f};
constexpr int kPriorities[kTracks] = {10, 20, 30};
constexpr int kGroupTrack = 2;
constexpr float kGroupAmount = 0.5f;

// Formatted, not concatenated: GCC 12 warns falsely on "literal" + std::string.
String Numbered(const char* format, int n) {
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return String(name);
}

String JointName(int j) { return Numbered("j%d", j); }
int ParentOf(int j) { return j == 0 ? -1 : (j - 1) / 2; }

Quaternion KeyRotation(int clip, int joint, int key) {
    Quaternion q;
    const float t = float(key) * 0.4f + float(joint) * 0.5f + float(clip) * 1.3f;
    q.SetEuler(std::sin(t) * 0.6f, std::cos(t * 0.9f) * 0.6f, std::sin(t * 1.1f) * 0.3f);
    return q;
}

// Clip `clip`: a rotation curve per joint (only the upper joints when `upperOnly`).
Animation* MakeClip(int clip, bool upperOnly) {
    auto* animation = new Animation;
    animation->mLength = kLengths[clip];
    for (int j = upperOnly ? kUpperFrom : 0; j < kJoints; ++j) {
        auto* curve = new KeyframedValue<Quaternion>;
        curve->mName = JointName(j);
        for (int k = 0; k < kKeys; ++k)
            curve->AddKey(kLengths[clip] * float(k) / float(kKeys - 1), KeyRotation(clip, j, k),
                          KeyframedValueInterface::eTangentKnot);
        animation->AddValue(curve);
    }
    return animation;
}

// The cache, start-up's types, the skeleton, the clips and an open scene with
// N skinned agents; the chores of the engine's side.
struct Stage {
    ObjCache cache;
    Handle<Skeleton> skeleton;
    Handle<Animation> clips[kTracks];
    Handle<Animation> upperClip;  // the peer's third clip
    Handle<Scene> scene;
    std::vector<Ptr<Agent>> agents;
    std::vector<SkeletonInstance*> poses;
    std::vector<HandleBase> chores;

    explicit Stage(int n) {
        DescribeFrameTypes(true);
        auto* bones = new Skeleton;
        for (int j = 0; j < kJoints; ++j) {
            const int p = ParentOf(j);
            bones->AddEntry(JointName(j), p < 0 ? String() : JointName(p), Vector3(0, 0.3f, 0), Quaternion(0, 0, 0, 1));
        }
        for (int j = kUpperFrom; j < kJoints; ++j)
            bones->mEntries[j].mResourceGroupMembership[String("upper")] = 1.0f;
        skeleton = Handle<Skeleton>(cache.Create(String("crowd.skl"), bones, GetMetaClassDescription<Skeleton>()));
        bones->Prepare();
        for (int c = 0; c < kTracks; ++c) {
            const std::string name = Numbered("clip%d.anm", c).c_str();
            clips[c] = Handle<Animation>(
                cache.Create(String(name.c_str()), MakeClip(c, false), GetMetaClassDescription<Animation>()));
        }
        upperClip = Handle<Animation>(
            cache.Create(String("upper.anm"), MakeClip(kGroupTrack, true), GetMetaClassDescription<Animation>()));

        auto* room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        room->SetName(String("crowd.scene"));
        scene = Handle<Scene>(cache.Create(String("crowd.scene"), room, GetMetaClassDescription<Scene>()));
        room->Open();
        for (int i = 0; i < n; ++i) {
            const String name = Numbered("a%d", i);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            const Handle<PropertySet> set(
                cache.Create(name + ".prop", props, GetMetaClassDescription<PropertySet>()));
            Ptr<Agent> agent = Agent::Create(name, Ptr<Scene>(room));
            agent->SetProperties(set);
            SkeletonInstance* pose = SkeletonInstance::Create(*bones, agent->GetNode());
            pose->mhSkeleton = skeleton;
            poses.push_back(pose);
            agents.push_back(agent);
        }
    }
    ~Stage() {
        PC::StopAll();
        for (Ptr<Agent>& agent : agents) Agent::Destroy(agent);
        agents.clear();
        PC::CollectUnreferenced();
        chores.clear();
        for (Handle<Animation>& clip : clips) clip.Clear();
        upperClip.Clear();
        if (auto* room = static_cast<Scene*>(scene.GetHandleObjectPointer()); room && room->IsActive()) room->Close();
        scene.Clear();
        skeleton.Clear();
        cache.Shutdown();
        PropertySet::UpdateAll();
    }

    // Agent `i`'s chore: the three clips in their blocks and its own track.
    Chore& MakeChore(int i) {
        auto* chore = new Chore;
        String name = Numbered("c%d.chore", i);
        chores.emplace_back(cache.Create(name, chore, GetMetaClassDescription<Chore>()));
        PerformMetaOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName, nullptr, &name);
        chore->mLength = kChoreLength;
        ChoreAgent& agent = *chore->GetAgent(chore->AddAgent(agents[size_t(i)]->GetName()));
        for (int c = 0; c < kTracks; ++c) {
            ChoreResource& track = *chore->GetResource(chore->AddResource(clips[c].GetObjectName(), 0));
            track.SetPriority(kPriorities[c]);
            track.AddBlock(kStarts[c], kFades[c], KeyframedValueInterface::eTangentKnot, 0.0f, 0.0f, -1.0f);
            if (c == kGroupTrack) track.SetResourceGroupAmount(String("upper"), kGroupAmount);
            agent.AddResourceIndex(track.GetIndex());
        }
        agent.GetAgentResource(true);
        return *chore;
    }

    // The peers' three animations: the clips, the third cut to the upper joints.
    Animation* PeerClip(int c) { return (c == kGroupTrack ? upperClip : clips[c]).GetObject().Get(); }

    void Pose() {
        for (SkeletonInstance* pose : poses) pose->Update();
    }
    // The turn of every joint, summed: both sides pose alike.
    double PoseSum() const {
        double sum = 0.0;
        for (SkeletonInstance* pose : poses)
            for (const SkeletonInstance::SklNodeData& joint : pose->mNodes)
                sum += double(joint.mNode->mLocal.mRot.x + joint.mNode->mLocal.mRot.y);
        return sum;
    }
};

// Frames of the scene, after a warm-up that lets every mixer reach its size.
template <class Frame> void TimeFrames(benchmark::State& state, const Stage& s, Frame frame) {
    for (int warm = 0; warm < 220; ++warm) frame();  // past one loop of the chores
    const uint64_t allocationsBefore = EngineHeap::Get().GetAllocationCount();
    for (auto _ : state) frame();
    // Read before the first counter is stored: storing one allocates.
    const uint64_t allocations = EngineHeap::Get().GetAllocationCount() - allocationsBefore;
    state.counters["heap_allocations_after_warmup"] = double(allocations);
    state.counters["pose_sum"] = s.PoseSum();
}

void ChoreFrameEngine(benchmark::State& state) {
    const int n = int(state.range(0));
    Stage s(n);
    // Every chore made before any plays, as both peers make them before what
    // they play. Made and played in turn, each agent's chore data sits between
    // one agent's played blocks and the next's; that alone made the frame at
    // 1,000 agents slower, by 1.1 to 1.4 times.
    std::vector<Chore*> chores;
    for (int i = 0; i < n; ++i) chores.push_back(&s.MakeChore(i));
    std::vector<Ptr<PC>> controllers;
    for (int i = 0; i < n; ++i) {
        Ptr<PC> controller(new PC);
        chores[size_t(i)]->Play(100, nullptr, controller.Get());
        controller->SetFlags(PC::eLooping);
        controller->Play();
        controllers.push_back(controller);
    }
    TimeFrames(state, s, [&s] {
        PC::UpdateAll(kFrameTime);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(-2);
        AnimationManager::UpdateAll(1);
        s.Pose();
    });
}

// The peer's clocks, three an agent ([agent][track]) at the tracks' lengths
// and priorities, timed each frame by a plain loop from the very "time" and
// "contribution" curves of each agent's own chore, so that both sides read as
// much (the third track's contribution at the group's amount).
struct PeerClocks {
    std::vector<KeyframedValue<float>*> times, contributions;
    std::vector<Ptr<PC>> clocks;
    float time = 0.0f;

    PeerClocks(Stage& s, int n) {
        for (int i = 0; i < n; ++i) {
            Chore& curves = s.MakeChore(i);
            for (int c = 0; c < kTracks; ++c) {
                times.push_back(curves.GetResource(c)->FindControlFloat(String("time")));
                contributions.push_back(curves.GetResource(c)->FindControlFloat(String("contribution")));
            }
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < kTracks; ++c) {
                Ptr<PC> clock(new PC);
                clock->SetLength(kLengths[c]);
                clock->mPriority = kPriorities[c];
                clock->SetFlags(PC::eOwnerTimed);  // timed by Tick, as the chore times its tracks
                clock->Play();
                clocks.push_back(clock);
            }
    }
    PC* Clock(int agent, int track) const { return clocks[size_t(agent * kTracks + track)].Get(); }

    void Tick() {
        constexpr float kScale[kTracks] = {1.0f, 1.0f, kGroupAmount};
        time += kFrameTime;
        if (time > kChoreLength) time -= kChoreLength;
        for (size_t i = 0; i < clocks.size(); i += kTracks)
            for (int c = 0; c < kTracks; ++c) {
                const size_t k = i + size_t(c);
                times[k]->SetTime(time);
                clocks[k]->SetTimePercent(*static_cast<float*>(times[k]->GetValue()));
                contributions[k]->SetTime(time);
                clocks[k]->mContribution = *static_cast<float*>(contributions[k]->GetValue()) * kScale[c];
            }
    }
};

// The frame of both peers: the clocks, the curves' loop, the manager passes and the pose.
void PeerFrame(Stage& s, PeerClocks& clocks) {
    PC::UpdateAll(kFrameTime);
    clocks.Tick();
    AnimationManager::UpdateAll(-2);
    AnimationManager::UpdateAll(1);
    s.Pose();
}

// The peer: the three animations straight on each agent's manager, each under
// its clock, so every joint mixes its tracks' curves itself.
void ChoreFramePeer(benchmark::State& state) {
    const int n = int(state.range(0));
    Stage s(n);
    PeerClocks clocks(s, n);
    for (int i = 0; i < n; ++i) {
        AnimationManager* manager = AnimationManager::Of(s.agents[size_t(i)].Get(), true);
        for (int c = 0; c < kTracks; ++c) manager->AddAnimation(clocks.Clock(i, c), s.PeerClip(c), -1);
    }
    TimeFrames(state, s, [&] { PeerFrame(s, clocks); });
}

// The peer through one more layer, the one a chore agent instance is: each
// agent gets an animation of one mixer per joint over that joint's curves
// under the three clocks, played on its manager under a clock of its own, so
// every joint mixes the agent's mixer, which mixes the curves. Against this
// side the engine's ratio is what the chores' own bookkeeping costs; this
// side against the plain peer is what the layer costs.
void ChoreFramePeerLayered(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<Animation>> layers;  // outlive the stage's mixers that read them
    Stage s(n);
    PeerClocks clocks(s, n);
    std::vector<Ptr<PC>> layerClocks;
    for (int i = 0; i < n; ++i) {
        auto* layer = new Animation;
        layers.emplace_back(layer);
        for (int j = 0; j < kJoints; ++j) {
            auto* mixer = new AnimationMixer<Quaternion, 1>;
            mixer->mName = JointName(j);
            for (int c = 0; c < kTracks; ++c)
                if (AnimationValueInterfaceBase* curve = s.PeerClip(c)->FindValueByName(mixer->mName)) {
                    mixer->mFlags |= curve->mFlags;
                    mixer->AddValue(clocks.Clock(i, c), curve, 1.0f, nullptr);
                }
            layer->AddValue(mixer);
        }
        Ptr<PC> clock(new PC);
        clock->SetLength(kChoreLength);
        clock->SetFlags(PC::eLooping);
        clock->Play();
        AnimationManager::Of(s.agents[size_t(i)].Get(), true)->AddAnimation(clock.Get(), layer, -1);
        layerClocks.push_back(clock);
    }
    TimeFrames(state, s, [&] { PeerFrame(s, clocks); });
}

}  // namespace

BENCHMARK(ChoreFrameEngine)->Name("chore_frame/engine")->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChoreFramePeer)->Name("chore_frame/peer")->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChoreFramePeerLayered)
    ->Name("chore_frame/peer_layered")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

RATIO_BENCHMARK_MAIN();

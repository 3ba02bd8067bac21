// Reading a chore of 40 tracks (each with a "time" and a "contribution" curve of
// 6 keys, 2 blocks and a few properties) and 8 agents from memory through
// MetaStream, its body stored plain, against cereal's binary archive of the
// same records read into plain structs (the peer). The engine's tracks hold
// their curves and properties as objects made through their classes, and
// bind their resource names in the object cache; the peer's are plain values.
#include <cereal/archives/binary.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>

#include <cstdlib>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

#include "PlainStream.h"
#include "RatioReporter.h"

#include "anim/KeyframedValue.h"
#include "app/StartupTypes.h"
#include "chore/AddToChoreDefault.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ObjCache.h"

namespace {

constexpr int kTracks = 40;
constexpr int kAgents = 8;
// An upper limit rather than a fill count: Fill cuts longer curves down to it, and a shorter curve
// would stay as it is.
constexpr int kKeys = 6;

// ---- the peer's records ----

struct CerealKey {
    float time = 0, value = 0;
    int32_t mode = 0;
    // cereal calls this one member both to write in Setup and to read in BM_Cereal. The binary
    // form carries no member names, so the argument order is the layout, here as in the structs
    // below.
    template <class A> void serialize(A& a) { a(time, value, mode); }
};
struct CerealCurve {
    std::string name;
    int32_t flags = 0;
    float minimum = 0, maximum = 0;
    std::vector<CerealKey> keys;
    template <class A> void serialize(A& a) { a(name, flags, minimum, maximum, keys); }
};
struct CerealBlock {
    float start = 0, end = 0;
    bool looping = false;
    float scale = 1;
    template <class A> void serialize(A& a) { a(start, end, looping, scale); }
};
struct CerealTrack {
    std::string name;
    float length = 0;
    int32_t priority = 0, flags = 0;
    std::string group, object;
    int32_t animationFlags = 0;
    std::string animationName;
    float animationLength = 0;
    std::vector<CerealCurve> curves;
    std::vector<CerealBlock> blocks;
    bool noPose = false, embedded = false, enabled = true, agent = false, graphs = false, properties = false,
         groups = false;
    int32_t propertyFlags = 0;
    // The archive stores which alternative is held ahead of the value, so the order of the types
    // is part of the layout.
    std::map<std::string, std::variant<float, std::string, bool>> keys;
    std::map<std::string, float> groupInclude;
    int32_t status = 0;
    template <class A> void serialize(A& a) {
        a(name, length, priority, flags, group, object, animationFlags, animationName, animationLength, curves,
          blocks, noPose, embedded, enabled, agent, graphs, properties, groups, propertyFlags, keys, groupInclude,
          status);
    }
};
struct CerealAgent {
    std::string name;
    int32_t flags = 0;
    std::vector<int32_t> tracks;
    bool attach = false;
    std::string to, node;
    float position[3] = {}, rotation[4] = {};
    bool preserve = true, leave = false;
    template <class A> void serialize(A& a) {
        a(name, flags, tracks, attach, to, node, position, rotation, preserve, leave);
    }
};
struct CerealChore {
    std::string name;
    bool resetCameras = false;
    float length = 0;
    // These repeat the counts of the two lists below, which the archive also stores with each
    // vector; the engine's chore keeps such counts as well.
    int32_t tracks = 0, agents = 0;
    std::map<std::string, std::variant<float, std::string, bool>> editorKeys;
    bool fade = false, loop = true;
    std::string scene;
    bool endPause = false;
    int32_t renderDelay = 0;
    std::vector<CerealTrack> trackList;
    std::vector<CerealAgent> agentList;
    template <class A> void serialize(A& a) {
        a(name, resetCameras, length, tracks, agents, editorKeys, fade, loop, scene, endPause, renderDelay, trackList,
          agentList);
    }
};

// Runs from gesture0.anm to gesture39.anm: a distinct name per track, so no two tracks ask the
// cache for the same object in Fill.
std::string TrackName(int i) { return "gesture" + std::to_string(i) + ".anm"; }

// ---- the same chore, both ways ----

void Fill(Chore& chore) {
    chore.mName = "bench.chore";
    chore.mLength = 60.0f;
    chore.mChoreSceneFile = "house.scene";
    chore.mEditorProps.SetKeyValue(String("Respect Blocks"), true, true);
    for (int i = 0; i < kTracks; ++i) {
        auto* track = new ChoreResource;
        track->mResName = TrackName(i).c_str();
        track->mResLength = 2.0f;
        // Goes through the global cache pointer, so an object cache has to exist before Fill is
        // called.
        track->mhObject = gpObjCache->GetOrCreate(track->mResName, nullptr);
        MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, track);
        // Two blocks of three keys on each curve.
        track->AddBlock(1.0f + float(i % 5), 0.25f, KeyframedValueInterface::eTangentKnot, 0.3f, 0, -1);
        // The remainder staggers the blocks in a cycle of five: track 7 has them at 3 and 32,
        // track 10 is back at 1 and 30.
        track->AddBlock(30.0f + float(i % 5), 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0.3f, -1);
        for (const auto& value : track->mControlAnimation.mValues) {
            // The cast is unchecked, so every value of the control animation must be a float
            // curve. Samples beyond kKeys are dropped from the back: of 8, the first 6 stay.
            auto* curve = static_cast<KeyframedValue<float>*>(value.Get());
            while (curve->mSamples.mSize > kKeys) curve->mSamples.Remove(curve->mSamples.mSize - 1);
        }
        // One value each of float, string and bool, the three alternatives of the peer's variant.
        // Peer repeats these literals by hand, so a change here has to be made there too.
        track->mResourceProperties.SetKeyValue(String("Speed"), 1.5f, true);
        track->mResourceProperties.SetKeyValue(String("Target Agent"), String("Clerk"), true);
        track->mResourceProperties.SetKeyValue(String("Use Private Node"), true, true);
        track->mResourceGroupInclude.Insert(String("arms"), 0.5f);
        // The chore takes the track over and holds it by Ptr; nothing here deletes it. The agents
        // below refer to tracks by this loop's index, so the order of adoption matters.
        chore.AdoptResource(track);
    }
    for (int a = 0; a < kAgents; ++a) {
        auto* agent = new ChoreAgent;
        agent->mAgentName = ("agent" + std::to_string(a)).c_str();
        // Deals the tracks out in strides of kAgents: agent 3 gets 3, 11, 19, 27 and 35. Each
        // track goes to exactly one agent, five to each.
        for (int t = a; t < kTracks; t += kAgents) agent->mResources.Push(t);
        agent->mAttachment.mAttachTo = "Clerk";
        chore.AdoptAgent(agent);
    }
}

// Copies names, lengths, curves and block times from the filled chore, so those follow Fill by
// themselves. Properties, groups and attachment names are literals that must be kept in step with
// it, and members not set here are archived at their defaults.
CerealChore Peer(const Chore& chore) {
    CerealChore out;
    out.name = chore.mName.c_str();
    out.length = chore.mLength;
    out.tracks = chore.mNumResources;
    out.agents = chore.mNumAgents;
    out.editorKeys["Respect Blocks"] = true;
    out.scene = chore.mChoreSceneFile.c_str();
    for (const Ptr<ChoreResource>& track : chore.mResources) {
        CerealTrack t;
        t.name = track->mResName.c_str();
        t.length = track->mResLength;
        t.priority = track->mPriority;
        // Fill looks the object up under the track's own resource name, so the peer stores that
        // string twice.
        t.object = t.name;
        for (const auto& value : track->mControlAnimation.mValues) {
            auto* curve = static_cast<KeyframedValue<float>*>(value.Get());
            // Filled by position, so the order of CerealCurve's members matters; the empty keys
            // are added on the next line.
            CerealCurve c{curve->mName.c_str(), curve->mFlags, curve->mMinVal, curve->mMaxVal, {}};
            for (const auto& key : curve->mSamples) c.keys.push_back({key.mTime, key.mValue, key.mTangentMode});
            t.curves.push_back(c);
        }
        for (const ChoreResource::Block& block : track->mBlocks)
            t.blocks.push_back({block.mStartTime, block.mEndTime, false, 1.0f});
        t.propertyFlags = 4;
        t.keys["Speed"] = 1.5f;
        // The explicit std::string matters: under the older rules of std::variant a bare literal
        // converts to bool in preference to a string.
        t.keys["Target Agent"] = std::string("Clerk");
        t.keys["Use Private Node"] = true;
        t.groupInclude["arms"] = 0.5f;
        out.trackList.push_back(t);
    }
    for (const Ptr<ChoreAgent>& agent : chore.mAgents) {
        CerealAgent a;
        a.name = agent->mAgentName.c_str();
        a.tracks.assign(agent->mResources.begin(), agent->mResources.end());
        a.to = "Clerk";
        out.agentList.push_back(a);
    }
    return out;
}

// Holds what the reads need for the whole run. The members are constructed before the
// constructor's body, so console and cache exist when Fill runs, and the cache is destroyed before
// the console.
struct Setup {
    ConsoleBase console;
    ObjCache cache;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> scrambled;
    std::string cerealBytes;

    Setup() {
        ConsoleBase::SetGlobal(&console);
        RegisterIntrinsicSerialize();
        RegisterIntrinsicConvertFrom();
        RegisterIntrinsicEquivalence();
        DescribeStartupTypes();
        Chore chore;
        Fill(chore);
        // Both byte vectors come from the same chore, so the scrambled and the plain read differ
        // only in how the body is stored.
        WriteStreamBytes(chore, "bench.chore", scrambled, plain);

        std::ostringstream cerealOut;
        {
            // The inner scope destroys the archive before the string is taken, since cereal only
            // promises complete output once an archive is gone.
            cereal::BinaryOutputArchive archive(cerealOut);
            CerealChore peer = Peer(chore);
            archive(peer);
        }
        cerealBytes = cerealOut.str();
    }
};

// Built on the first call, by whichever benchmark runs first, and shared by the rest. Callers
// fetch it before their timed loop, so the building is not measured.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void ReadChore(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        // Chore and stream are made anew each time round, so their construction and destruction
        // are timed, as the peer's are.
        Chore chore;
        MetaStream in;
        if (!in.OpenMemory(bytes.data(), int(bytes.size()), String("bench.chore"))) std::abort();
        PerformSerialize(&chore, GetMetaClassDescription<Chore>(), in);
        // Ends the whole run rather than time a failed or partial read. It also makes the index of
        // the last track below valid.
        if (in.HasFailed() || chore.mNumResources != kTracks || chore.mNumAgents != kAgents) std::abort();
        benchmark::DoNotOptimize(chore.mResources[kTracks - 1]->mBlocks.mSize);
    }
    // Counts this side's own encoding. Engine and peer bytes differ in size, so compare the time
    // per iteration rather than the bytes per second.
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_ReadPlain(benchmark::State& state) { ReadChore(state, TheSetup().plain); }
void BM_ReadScrambled(benchmark::State& state) { ReadChore(state, TheSetup().scrambled); }

// A stream buffer over bytes already in memory: no copy on construction.
struct MemoryBuffer : std::streambuf {
    // setg takes a non-const pointer, hence the cast; only a get area is set, so the buffer is for
    // reading. At its end the inherited underflow reports end of file. The bytes must outlive the
    // buffer.
    MemoryBuffer(const char* data, size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }
};

void BM_Cereal(benchmark::State& state) {
    const std::string& bytes = TheSetup().cerealBytes;
    for (auto _ : state) {
        // Reading moves the buffer's position to the end, so each iteration needs a fresh one.
        // Stream and archive refer to the object declared before them, which fixes this order.
        MemoryBuffer buffer(bytes.data(), bytes.size());
        std::istream in(&buffer);
        cereal::BinaryInputArchive archive(in);
        CerealChore chore;
        archive(chore);
        if (chore.trackList.size() != size_t(kTracks) || chore.agentList.size() != size_t(kAgents)) std::abort();
        benchmark::DoNotOptimize(chore.trackList.back().blocks.size());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(BM_ReadPlain)->Name("ReadChore/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cereal)->Name("ReadChore/peer")->Unit(benchmark::kMicrosecond);
// The scrambled body against the plain one.
BENCHMARK(BM_ReadScrambled)->Name("ReadScrambledChore/engine")->Unit(benchmark::kMicrosecond);
// The plain read is registered a second time, now in the peer's place, so this pair shows the cost
// of the scrambling alone.
BENCHMARK(BM_ReadPlain)->Name("ReadScrambledChore/peer")->Unit(benchmark::kMicrosecond);

RATIO_BENCHMARK_MAIN();

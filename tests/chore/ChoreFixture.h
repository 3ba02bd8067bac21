#pragma once
// Chores in memory and in their file form: a mounted game folder with a cache
// (GameStateFixture), every start-up type known by name, tracks made with
// their "time" and "contribution" curves, and chores written to and read
// from bytes.
#include <gtest/gtest.h>

#include <vector>

#include "anim/KeyframedValue.h"
#include "app/StartupTypes.h"
#include "chore/AddToChoreDefault.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "core/Random.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/GameStateFixture.h"

// One key of a float curve, compared exactly.
struct CurveKey {
    float mTime;
    float mValue;
    int mMode;
    bool operator==(const CurveKey&) const = default;
};
inline void PrintTo(const CurveKey& key, std::ostream* out) {
    *out << "(" << key.mTime << ", " << key.mValue << ", mode " << key.mMode << ")";
}

class ChoreFixture : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        static const bool described = [] {
            DescribeStartupTypes();
            RegisterIntrinsicObjectState();
            return true;
        }();
        (void)described;
    }

    // A track of `chore` named `name`, `length` seconds long, with its control curves.
    static ChoreResource& Track(Chore& chore, const char* name, float length = 2.0f) {
        auto* track = new ChoreResource;
        track->mResName = name;
        track->mResLength = length;
        MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, track);
        chore.AdoptResource(track);
        return *track;
    }
    static ChoreAgent& Agent(Chore& chore, const char* name, std::initializer_list<int> tracks) {
        auto* agent = new ChoreAgent;
        agent->mAgentName = name;
        for (int index : tracks) agent->mResources.Push(index);
        chore.AdoptAgent(agent);
        return *agent;
    }

    static std::vector<CurveKey> Keys(ChoreResource& track, const char* curve) {
        std::vector<CurveKey> keys;
        if (KeyframedValue<float>* value = track.FindControlFloat(String(curve)))
            for (const auto& key : value->mSamples) keys.push_back({key.mTime, key.mValue, key.mTangentMode});
        return keys;
    }

    // The file form of `object`, with the generator at a fixed point so equal
    // objects give equal bytes (the scrambling draws from it).
    template <class T = Chore>
    static std::vector<uint8_t> Bytes(T& object, const char* name = "test.chore") {
        std::vector<uint8_t> bytes;
        EngineSeedRand(9);
        MetaStream out;
        EXPECT_TRUE(out.OpenMemoryWrite(String(name), &bytes));
        PerformSerialize(&object, GetMetaClassDescription<T>(), out);
        EXPECT_FALSE(out.HasFailed());
        EXPECT_TRUE(out.Close());
        return bytes;
    }
    // Reads `bytes` into `object`; false when the stream failed.
    template <class T = Chore>
    static bool Read(const std::vector<uint8_t>& bytes, T& object, const char* name = "test.chore") {
        MetaStream in;
        if (!in.OpenMemory(bytes.data(), int(bytes.size()), String(name))) return false;
        PerformSerialize(&object, GetMetaClassDescription<T>(), in);
        return !in.HasFailed();
    }
};

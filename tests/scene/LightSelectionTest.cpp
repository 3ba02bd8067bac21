// The lights a group chooses for a position.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"

namespace {

// One row of a case. Rows enter the group in the order written, which matters when two distances
// are equal.
struct Lamp {
    const char* name;
    float x;  // distance along x from the position
    int type;
    bool bump;
    bool on;
};

class LightSelectionTest : public SceneFixture {
protected:
    void TearDown() override {
        mLights.clear();
        for (Ptr<Agent>& agent : mAgents) Agent::Destroy(agent);
        mAgents.clear();
        SceneFixture::TearDown();
    }
    void Fill(LightGroup& group, const std::vector<Lamp>& lamps) {
        for (const Lamp& lamp : lamps) {
            mAgents.push_back(Agent::Create(String(lamp.name), Ptr<Scene>()));
            // The selection is made from the origin, so the distance is the absolute value of x: 2
            // and -2 are equally far.
            mAgents.back()->GetNode()->SetLocalPosition(Vector3(lamp.x, 0, 0));
            // The group receives a plain pointer, so each light has its own allocation and keeps
            // its address when the vector grows.
            mLights.push_back(std::make_unique<LightInstance>());
            LightInstance& light = *mLights.back();
            light.mpAgent = mAgents.back();
            light.mLightType = lamp.type;
            light.mbBumpLight = lamp.bump;
            light.mbTurnedOn = lamp.on;
            group.AddLight(&light);
        }
    }
    // The address 1 marks an output that was not written, and it has to be recognised before the
    // agent's name is read through the pointer.
    static std::string Name(LightInstance* light) {
        return !light ? "-" : reinterpret_cast<uintptr_t>(light) == 1 ? "kept" : light->mpAgent->GetName().c_str();
    }

    std::vector<Ptr<Agent>> mAgents;
    std::vector<std::unique_ptr<LightInstance>> mLights;
};

TEST_F(LightSelectionTest, TheNearestLightsOfEachKindAndTheBumpLight) {
    struct Case {
        const char* what;
        std::vector<Lamp> lamps;
        const char* expected;  // first second type0 bump
        bool passKept = false;  // outputs passed non-null, to show they stay
    };
    // In the swap case "a" at 1 is nearer than "b" at 2, but "b" is a bump light and so moves to
    // first, giving "b a". "c" is the nearest of type 0, and "b" is also the bump light. In the
    // last cases the first three outputs stay as passed, since nothing qualifies for them.
    const std::vector<Case> cases = {
        {"distances 3, 1, 2", {{"a", 3, 1, false, true}, {"b", 1, 1, false, true}, {"c", 2, 1, false, true}}, "b c - -"},
        {"equal distances keep list order", {{"a", 2, 1, false, true}, {"b", -2, 1, false, true}}, "a b - -"},
        {"a bump light second swaps to first",
         {{"a", 1, 1, false, true}, {"b", 2, 1, true, true}, {"c", 3, 0, false, true}}, "b a c b"},
        {"without a type-1 bump light the type-0 one",
         {{"a", 1, 1, false, true}, {"z", 4, 0, true, true}, {"y", 3, 0, false, true}}, "a - y z"},
        {"the nearest type-1 bump light beats a nearer type-0 one",
         {{"z", 1, 0, true, true}, {"a", 5, 1, true, true}}, "a - z a"},
        {"a light switched off is skipped",
         {{"off", 1, 1, true, false}, {"b", 2, 1, false, true}, {"dark", 0.5f, 0, true, false}}, "b - - -"},
        {"other types are ignored", {{"t2", 1, 2, true, true}}, "kept kept kept -", true},
        {"beyond the limits", {{"far", 2000000.0f, 1, true, true}}, "kept kept kept far", true},
        {"an empty group", {}, "kept kept kept -", true},
    };
    for (const Case& c : cases) {
        LightGroup group;
        Fill(group, c.lamps);
        LightInstance* const kept = reinterpret_cast<LightInstance*>(1);
        LightInstance* passed = c.passKept ? kept : nullptr;  // the renderer passes null
        // The bump output starts as "kept" in every case, so an expected "-" shows that
        // SelectLights clears it even for an empty group, while the other three are left alone
        // when nothing is found.
        LightInstance *first = passed, *second = passed, *type0 = passed, *bump = kept;
        group.SelectLights(Vector3(), first, second, type0, bump);
        EXPECT_EQ(Name(first) + " " + Name(second) + " " + Name(type0) + " " + Name(bump), c.expected) << c.what;
        // A light goes before its agent, as the agent's node would take it.
        mLights.clear();
        for (Ptr<Agent>& agent : mAgents) Agent::Destroy(agent);
        mAgents.clear();
    }
}

TEST_F(LightSelectionTest, SwapPointersExchanges) {
    int a = 1, b = 2;
    int *pa = &a, *pb = &b;
    SwapPointers(pa, pb);
    // The pointers trade places; the integers they point to are not moved.
    EXPECT_EQ(pa, &b);
    EXPECT_EQ(pb, &a);
}

}  // namespace

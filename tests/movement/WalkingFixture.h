#pragma once
// Walking agents: the L of the walk-box tests ("l.wbox") and a straight strip
// x 0..4, z 0..1 ("strip.wbox") in the cache, agents whose scene walks on
// one of them, and whole frames in the frame loop's order.
#include <cmath>

#include "LFloor.h"
#include "MovementFixture.h"
#include "core/FrameClock.h"
#include "core/Periodic.h"
#include "movement/Mover.h"
#include "movement/PathMover.h"
#include "movement/WalkAnimator.h"
#include "script/ScriptThreads.h"

extern "C" {
#include <lua.h>
}

class WalkingFixture : public MovementFixture {
public:
    static constexpr float kDt = 0.02f;

    void SetUp() override {
        MovementFixture::SetUp();
        RegisterIntrinsicSerialize();
        auto* l = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
        *l = LoadedL();
        mL = Handle<WalkBoxes>(mCache->Create(String("l.wbox"), l, GetMetaClassDescription<WalkBoxes>()));
        auto* strip = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
        for (int i = 0; i < 4; ++i) {
            const float x = float(i);
            strip->AddTriangle(Vector3(x, 0, 0), Vector3(x + 1, 0, 0), Vector3(x, 0, 1), false);
            strip->AddTriangle(Vector3(x + 1, 0, 1), Vector3(x, 0, 1), Vector3(x + 1, 0, 0), false);
        }
        mStrip = Handle<WalkBoxes>(mCache->Create(String("strip.wbox"), strip, GetMetaClassDescription<WalkBoxes>()));
    }
    void TearDown() override {
        mL = mStrip = Handle<WalkBoxes>();
        MovementFixture::TearDown();
        ResetFrameClock();
    }

    // An agent at `at` in a scene of its own walking on `floor`.
    template <class Keys>
    Agent& Walker(const char* name, const Handle<WalkBoxes>& floor, std::initializer_list<Handle<PropertySet>> modules,
                  Keys keys, Vector3 at, Quaternion rot = Quaternion()) {
        Agent& agent = OpenAgent(name, modules, keys, at, rot);
        agent.GetScene()->SetWalkBoxes(floor);
        return agent;
    }
    Agent& Walker(const char* name, const Handle<WalkBoxes>& floor, Vector3 at) {
        return Walker(name, floor, {}, [](PropertySet&) {}, at);
    }

    // One frame of `dt` seconds, in the frame loop's order; Lua's `frame` counts them.
    void Frame(float dt = kDt) {
        ++mFrames;
        lua_pushinteger(L, mFrames);
        lua_setglobal(L, "frame");
        gFrameTime = dt;
        PlaybackController::UpdateAll(dt);
        ScriptManager::UpdateThreads();
        AnimationManager::UpdateAll(-2);
        Mover::UpdateAll(dt);
        Periodic::UpdateAll();
        WalkAnimator::UpdateAll(dt);
        AnimationManager::UpdateAll(1);
    }

    static PathMover& MoverOf(Agent& agent) { return *PathMover::Of(&agent, true); }
    // Starts a walk from C++ as PathAgentTo does.
    static Ptr<PlaybackController> WalkTo(Agent& agent, const Vector3& to) {
        PathMover& mover = MoverOf(agent);
        mover.SetAgent(Ptr<Agent>(&agent));
        return mover.PathTo(to);
    }
    static bool Near(const Vector3& a, const Vector3& b, float eps = 1e-4f) { return (a - b).Length() < eps; }
    // The agent's facing, along its world +z.
    static Vector3 Facing(Agent& agent) { return agent.GetWorldTransform().mRot * Vector3(0, 0, 1); }

    Handle<WalkBoxes> mL;
    Handle<WalkBoxes> mStrip;
    int mFrames = 0;
};

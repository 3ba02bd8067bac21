// Agents as scripts see them, through the script host's agents' seam: found by
// name, their tables carrying the runtime set as "mProps".
#include "core/Seams.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptObjectFixture.h"

namespace {

class AgentScriptTest : public ScriptObjectFixture {
protected:
    void TearDown() override {
        // The agent lets go of its set before the cache shuts down.
        if (mAgent) Agent::Destroy(mAgent);
        ScriptObjectFixture::TearDown();
    }

    // The real agents in place of the fixture's stand-ins.
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents,
                                                              &GetScriptAgentAccess};
    Scene mScene;
    Ptr<Agent> mAgent;
};

TEST_F(AgentScriptTest, ScriptsFindAgentsByNameAndReadTheirRuntimeSet) {
    Handle<PropertySet> props = MakeSet("Door Runtime Properties");
    Of(props).SetKeyValue(String("Open"), true, true);
    mAgent = Agent::Create(String("Door"), Ptr<Scene>(&mScene));
    mAgent->SetProperties(props);

    ScriptObject* object = GetScriptObjectForAgent(mAgent.Get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object, ScriptManager::GetAgentScriptObject(mAgent.Get()));
    SetGlobalTable("door", object);
    EXPECT_EQ(Run("open = door.mProps['Open']  visible = door.mProps['Runtime: Visible']"), "");
    lua_getglobal(L, "open");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "visible");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);

    lua_pushstring(L, "DOOR");
    EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), mAgent.Get());
    lua_pushstring(L, "window");
    EXPECT_EQ(ScriptManager::ToAgent(L, 2).Get(), nullptr);
    lua_settop(L, 0);
}

}  // namespace

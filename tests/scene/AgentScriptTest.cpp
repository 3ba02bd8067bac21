// Agents as scripts see them, through the script host's agents' seam: found by
// name, their tables carrying the runtime set as "mProps".
#include <memory>

#include "meta/MetaOpIntrinsics.h"
#include "resource/ObjCache.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptConversions.h"
#include "script/ScriptFixture.h"
#include "script/ScriptObject.h"

namespace {

class AgentScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        static const bool registered = [] {
            PropertySetFixture::RegisterValueOperations();
            RegisterIntrinsicFromString();
            RegisterIntrinsicToString();
            return true;
        }();
        (void)registered;
        ConsoleBase::SetGlobal(&mConsole);
        mCache = std::make_unique<ObjCache>();
        ScriptFixture::SetUp();
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        if (mAgent) Agent::Destroy(mAgent);
        PropertySet::UpdateAll();
        mCache->Shutdown();
        mCache.reset();
        PropertySet::UpdateAll();
        ConsoleBase::SetGlobal(nullptr);
    }

    ConsoleBase mConsole;
    std::unique_ptr<ObjCache> mCache;
    Scene mScene;
    Ptr<Agent> mAgent;
};

TEST_F(AgentScriptTest, ScriptsFindAgentsByNameAndReadTheirRuntimeSet) {
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    Handle<PropertySet> props(mCache->Create(String("Door Runtime Properties"), set,
                                             GetMetaClassDescription<PropertySet>()));
    set->SetKeyValue(String("Open"), true, true);
    mAgent = Agent::Create(String("Door"), Ptr<Scene>(&mScene));
    mAgent->SetProperties(props);

    ScriptObject* object = GetScriptObjectForAgent(mAgent.Get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object, ScriptManager::GetAgentScriptObject(mAgent.Get()));
    object->Push(L, false);
    lua_setglobal(L, "door");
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

} // namespace

// Scripts unloading, reverting and deleting the mesh and the texture that a
// mesh agent shows while a texture animation plays on it: the agent's drawable
// locks both and points into them, so a revert or delete is refused with a report,
// an unload waits for the agent, and the agent plays on; once the agent is gone
// they go. An agent letting go of a mesh
// whose object has gone does not read it again.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ScriptOnDevice.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/KeyframedValue.h"
#include "render/mesh/MeshBuilder.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

namespace {

using PC = PlaybackController;

class ResourcesInUseScriptTest : public ScriptOnDevice {
protected:
    void SetUp() override {
        ScriptOnDevice::SetUp();
        GetMetaClassDescription<D3DMesh>();
        WriteTextures({"wood.d3dtx"});
        MeshBuilder crate = MeshBuilder::Grid("crate.d3dmesh", 1, 1);
        crate.Set(0, 2).mhDiffuseMap = Handle<D3DTexture>(String("wood.d3dtx"));
        WriteResource("crate.d3dmesh", *crate.Build());

        // A texture animation moving the wood over four seconds.
        auto* animation = new Animation;
        animation->mName = "ripple.anm";
        auto* move = new KeyframedValue<float>;
        move->mName = "wood.d3dtx:Move U";
        move->mFlags = eValueFlag_Texture;
        move->AddKey(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot);
        move->AddKey(4.0f, 1.0f, KeyframedValueInterface::eTangentKnot);
        animation->AddValue(move);
        animation->mLength = 4.0f;
        mRipple = Handle<Animation>(mCache->Create(String("ripple.anm"), animation, GetMetaClassDescription<Animation>()));

        mModule = MakeSet("module_renderable.prop");
        LoadModuleHandles();
        Handle<PropertySet> runtime = MakeSet("crate Runtime Properties");
        EXPECT_TRUE(Of(runtime).AddParent(mModule));
        mCrate = Agent::Create(String("crate"), Ptr<Scene>(&mScene));
        mCrate->SetProperties(runtime);
        Of(runtime).SetKeyValue(String("D3D Mesh"), Handle<D3DMesh>(String("crate.d3dmesh")), true);
        PropertySet::UpdateAll();
        ASSERT_NE(Object(), nullptr);
        ASSERT_EQ(Object()->mTextureInstances.GetSize(), 1);
        Reports().clear();
    }
    void TearDown() override {
        if (mCrate) Agent::Destroy(mCrate);
        mCrate.Clear();
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        PC::StopAll();
        mRipple.Clear();
        ReleaseModuleHandles();
        mModule.Clear();
        ScriptOnDevice::TearDown();
    }

    RenderObject_Mesh* Object() { return RenderObject_Mesh::Of(mCrate.Get()); }
    HandleObjectInfo* Record(const char* name) { return mCache->Find(String(name)).mpHandleObjectInfo; }
    void Frames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            PC::UpdateAll(0.5f);
            AnimationManager::UpdateAll(-2);
        }
    }

    Scene mScene;
    Ptr<Agent> mCrate;
    Handle<PropertySet> mModule;
    Handle<Animation> mRipple;
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
};

TEST_F(ResourcesInUseScriptTest, TheMeshAndTextureOfAnAnimatedAgentStayUntilTheAgentGoes) {
    Ok("c = PlayAnimationLooping('crate', 'ripple')");
    Frames(2);
    const char* const names[] = {"crate.d3dmesh", "wood.d3dtx"};
    // The Unload last: any later use of the name (a refused Revert or ResourceDelete too)
    // calls a waiting unload off.
    const char* const calls[] = {"Revert('%s')", "deleted = ResourceDelete('%s')", "Unload('%s')"};
    for (const char* name : names) {
        HandleObjectInfo* record = Record(name);
        ASSERT_NE(record, nullptr);
        void* object = record->mpObject;
        ASSERT_NE(object, nullptr);
        for (const char* call : calls) {
            char text[64];
            std::snprintf(text, sizeof text, call, name);
            SCOPED_TRACE(text);
            Reports().clear();
            Ok(text);
            ASSERT_EQ(record->mpObject, object);
            EXPECT_TRUE(record->HasFlags(HandleObjectInfo::eLoaded));
            if (call[0] == 'U') {
                EXPECT_EQ(CountOn("ScriptError"), 0u);
                continue;
            }
            ASSERT_EQ(CountOn("ScriptError"), 1u);
            EXPECT_NE(On("ScriptError")[0].text.find(name), std::string::npos);
            EXPECT_FALSE(Bool("deleted"));
            EXPECT_TRUE(std::filesystem::is_regular_file(Native(name)));
        }
    }
    // The agent plays on with what it had.
    const float moved = Object()->mTextureInstances[0].mXlateU;
    Frames(2);
    EXPECT_GT(Object()->mTextureInstances[0].mXlateU, moved);
    EXPECT_EQ(Object()->GetMesh(), Record("crate.d3dmesh")->mpObject);
    EXPECT_EQ(Object()->mTextureInstances[0].mhTexture.GetHandleObjectPointer(), Record("wood.d3dtx")->mpObject);

    // Without the agent nothing holds them: the unloads asked for have happened.
    Agent::Destroy(mCrate);
    mCrate.Clear();
    EXPECT_EQ(Record("crate.d3dmesh")->mpObject, nullptr);
    EXPECT_EQ(Record("wood.d3dtx")->mpObject, nullptr);
    Reports().clear();
    Ok("mesh = ResourceDelete('crate.d3dmesh')  texture = ResourceDelete('wood.d3dtx')");
    EXPECT_TRUE(Bool("mesh"));
    EXPECT_TRUE(Bool("texture"));
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    EXPECT_FALSE(std::filesystem::exists(Native("crate.d3dmesh")));
    EXPECT_FALSE(std::filesystem::exists(Native("wood.d3dtx")));
}

// Letting go of a mesh never reads it: an agent whose mesh object has gone (here the
// lock is lifted so Unload may take it) loads it neither to carry its lighting groups
// over to the next mesh nor when the agent goes.
TEST_F(ResourcesInUseScriptTest, LettingGoOfAMeshThatHasGoneDoesNotLoadIt) {
    HandleObjectInfo* record = Record("crate.d3dmesh");
    ASSERT_NE(record, nullptr);
    auto takeObject = [&] {
        record->ModifyLockCount(-1);
        ASSERT_TRUE(record->Unload());
        record->ModifyLockCount(+1);
    };
    PropertySet& props = Of(mCrate->GetProperties());

    takeObject();
    props.SetKeyValue(String("D3D Mesh"), Handle<D3DMesh>(), true);
    PropertySet::UpdateAll();
    EXPECT_EQ(record->mpObject, nullptr);
    EXPECT_EQ(Object()->mTextureInstances.GetSize(), 0);

    // Shown again, it is read again.
    props.SetKeyValue(String("D3D Mesh"), Handle<D3DMesh>(String("crate.d3dmesh")), true);
    PropertySet::UpdateAll();
    ASSERT_NE(record->mpObject, nullptr);
    EXPECT_EQ(Object()->mTextureInstances.GetSize(), 1);

    takeObject();
    Agent::Destroy(mCrate);
    mCrate.Clear();
    EXPECT_EQ(record->mpObject, nullptr);
}

}  // namespace

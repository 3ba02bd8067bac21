#pragma once
// The cursor over a room of boxes seen by a camera at the origin looking along
// +z: the rollover agents "A" (right of centre) and "B" (left of centre), the
// plain selectable "C" (below centre). Cursor property sets and textures live
// in the test's cache; the quads the cursor hands to the renderer are recorded.
#include <gtest/gtest.h>

#include <string>

#include "SelectableFixture.h"
#include "app/Cursor.h"
#include "app/InputMapper.h"
#include "app/InputTable.h"
#include "platform/InputSchedule.h"
#include "platform/WindowSystem.h"
#include "render/texture/D3DTexture.h"
#include "scene/Rollover.h"
#include "script/ScriptObject.h"

class CursorFixture : public SelectableFixture {
protected:
    void SetUp() override {
        SelectableFixture::SetUp();
        GetCursorState() = CursorState();
        ClearRecordedCursorQuads();
        Rollover::ClearCallbacks();
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::ResetMouseOverAgent();
    }
    void TearDown() override {
        ReleaseCursorResources();
        GetCursorState() = CursorState();
        Rollover::ClearCallbacks();
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::ResetMouseOverAgent();
        HeadlessInput::Get().Clear();
        SelectableFixture::TearDown();
    }

    // A texture held by the test's cache (it has no device texture).
    Handle<D3DTexture> Texture(const char* name) {
        auto* texture = static_cast<D3DTexture*>(GetMetaClassDescription<D3DTexture>()->New());
        return Handle<D3DTexture>(mCache->Create(String(name), texture, GetMetaClassDescription<D3DTexture>()));
    }
    // A cursor property set with a size and, when given, a texture.
    Handle<PropertySet> CursorSet(const char* name, float size, const Handle<D3DTexture>& texture = {}) {
        Handle<PropertySet> set = MakeSet(name);
        Of(set).SetKeyValue<float>(String("Cursor Size"), size, true);
        if (texture.mpHandleObjectInfo) Of(set).SetKeyValue<Handle<D3DTexture>>(String("Cursor Texture"), texture, true);
        return set;
    }
    static int Locks(const HandleBase& handle) { return handle.mpHandleObjectInfo->mLockCount; }

    // The room; A and B roll over with the given cursor sets.
    void OpenRoom(const Handle<PropertySet>& setA = {}, const Handle<PropertySet>& setB = {}) {
        Scene& scene = Room("cursor.scene", 0);
        for (auto [name, x, set] : {std::tuple{"A", -2.0f, setA}, std::tuple{"B", 2.0f, setB}}) {
            Scene::AgentInfo* info = Box(scene, name, Vector3(x, 0, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
            EXPECT_TRUE(info->mAgentSceneProps.AddParent(mRolloverModule));
            if (set.mpHandleObjectInfo)
                info->mAgentSceneProps.SetKeyValue<Handle<PropertySet>>(String("Rollover Cursor Props"), set, true);
        }
        Box(scene, "C", Vector3(0, -3, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        scene.Open();
        ASSERT_EQ(Picked(true, kOnA, 300), "A");
        ASSERT_EQ(Picked(true, kOnB, 300), "B");
        ASSERT_EQ(Picked(true, 400, kOnC), "C");
        ASSERT_EQ(Picked(true, 400, 300), "none");
        for (const char* name : {"A", "B", "C"})
            SetGlobalTable((std::string("t") + name).c_str(), GetScriptObjectForAgent(FindAgent(String(name)).Get()));
        ASSERT_EQ(Run("log = '' "
                      "function who(x) for _, n in ipairs({'A', 'B', 'C'}) do "
                      "  if x == _G['t' .. n] then return n end end return tostring(x) end "
                      "function onOn(a) log = log .. 'on(' .. who(a) .. ') ' end "
                      "function onOff(a) log = log .. 'off(' .. who(a) .. ') ' end"),
                  "");
    }

    // Mouse moves injected through the headless platform, one line a frame.
    void Schedule(const char* text) {
        ASSERT_TRUE(InstallInputSchedule(text));
        mFrame = 0;
    }
    // One frame: the injected input reaches the window, the input step, then the
    // play mode's overlay (the cursor). The callbacks' log of the frame.
    std::string Frame() {
        Run("log = ''");
        WindowSystem::Get().FrameStart(mFrame++);
        PumpWindowMessages();
        InputMapper::UpdateAll();
        mWindow.CallModeOverlay();
        return Text("log");
    }
    static std::string RolledOn() {
        Agent* agent = GetRolledOnAgent();
        return agent ? agent->GetName().c_str() : "none";
    }
    static void MoveMouse(int x, int y) { GameWindow::SetCursorPosition(PlatformPoint{x, y}); }

    static constexpr int kOnA = 520;
    static constexpr int kOnB = 280;
    static constexpr int kOnC = 508;
    int mFrame = 0;
    ScopedSeamFill<decltype(Seams::DrawCursorQuad)> mRecorder{Seams::DrawCursorQuad, &RecordCursorQuad};
};

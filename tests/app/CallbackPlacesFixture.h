// The hero's game set up with a place for each callback a game may name: the hero
// selectable under a rollover, a camera "eye" looking at it along +z, a trigger "door" 5
// units to its side (the scene opened again with them), the voice "hello.vox", and the
// dialog "talk.dlg" ("greeting" waits on its choices, the solo item "aside" ends by
// itself). Every load runs the loading call, so a test sets one and it is due.
#pragma once

#include "HeroGame.h"

#include "dialog/DialogItem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "support/SmallGameData.h"

class CallbackPlacesFixture : public HeroGameFixture {
protected:
    void SetUp() override {
        mTemp.MakeFolder("game/Pack/Properties/Modules");  // where the module files go
        HeroGameFixture::SetUp();
        BuildModulePropertySets();
        ASSERT_EQ(Run("PropertyAddGlobal('box.prop', 'module_rollover.prop') "
                      "PropertyAddGlobal('box.prop', 'module_selectable.prop') Save('box.prop') "
                      "Create(home .. 'door.prop') PropertyAddGlobal('door.prop', 'module_trigger.prop') Save('door.prop') "
                      "Create(home .. 'eye.prop') PropertyAddGlobal('eye.prop', 'module_camera.prop') "
                      "PropertySet('eye.prop', 'Camera Push', true) Save('eye.prop') "
                      "SceneAddAgent('play', 'door', 'door.prop') SceneSetAgentStartPosition('play', 'door', 5, 0, 0) "
                      "SceneAddAgent('play', 'eye', 'eye.prop') SceneSetAgentStartPosition('play', 'eye', 0, 0, -3) "
                      "Save('play.scene') SceneOpen('play', '')"),
                  "");
        Frames(2);
        ASSERT_EQ(Run("assert(AgentExists('hero') and AgentExists('door') and AgentExists('eye'))"), "");
        mTemp.Write("game/Pack/hello.vox", SilentVox("hello.vox", 1.0f));
    }
    void TearDown() override {
        ObjCache::SetLoadingCallEveryLoad(false);
        ObjCache::SetLoadingCall(String());
        HeroGameFixture::TearDown();
    }

    // Writes "talk.dlg"; with `enterScripts`, the greeting's start branch calls OnBranch and
    // the aside OnItem where the game defines them. Every load runs the loading call from then on.
    void WriteTalkDialog(bool enterScripts) {
        DialogResource dialogs;
        ASSERT_TRUE(FillGreetingDialog(dialogs));
        if (enterScripts)
            dialogs.mResDialogs.begin()->second->GetStartBranch()->mEnterScript = "if OnBranch then OnBranch() end";
        DialogItem* aside = dialogs.CreateSoloItem();
        ASSERT_NE(aside, nullptr);
        aside->mName = "aside";
        aside->mUID = 100;
        if (enterScripts) aside->mEnterScript = "if OnItem then OnItem() end";
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + "talk.dlg").c_str()), MetaStream::eMode_Write, 0, 1));
        PerformSerialize(&dialogs, GetMetaClassDescription<DialogResource>(), out);
        ASSERT_TRUE(out.Close());
        ObjCache::SetLoadingCallEveryLoad(true);
    }
};

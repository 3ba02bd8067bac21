// The hero's game set up with a place for each callback a game may name: the hero
// selectable under a rollover, a camera "eye" looking at it along +z, a trigger "door" 5
// units to its side (the scene opened again with them), the voice "hello.vox", and the
// dialog "talk.dlg" ("greeting" waits on its choices, the solo item "aside" ends by
// itself). Every load runs the loading call, so a test sets one and it is due. kPlaces
// holds the inventory of the callbacks inside the engine's work (docs/scripts.md), each
// with the work that makes it due, which Reach plays.
#pragma once

#include "HeroGame.h"

#include "app/InputMapper.h"
#include "dialog/DialogItem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "support/SmallGameData.h"

// Where a callback runs inside the engine's work: how the callback is set (its
// function is Hook), and the work that runs it, which ends with `done` true.
struct Place {
    const char* name;
    const char* set;
    const char* work;
    // When the callback runs: before the line starts, once it started but before its text
    // shows, or once it shows.
    enum class Line : uint8_t { eBeforeStart, eBeforeText, eShown } line;
    // Then the player closes the game (the quit override being Hook), or presses "a".
    enum class Player : uint8_t { eNothing, eQuits, ePressesA } player = Player::eNothing;
};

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

    // Runs the place's work (kPlaces, below), the player acting where it says, then frames until
    // the game's `done` holds (at most 400), and two more.
    void Reach(const Place& place);
};

inline constexpr Place kPlaces[] = {
    {"the loading call of ChorePlay's loads",
     "ResourceSetLoadingCall('Hook()') ResourcePurge('talk.chore') ResourcePurge('1.langres')",
     "c = ChorePlay('talk') ResourceSetLoadingCall('') ThreadStart(function() ControllerWait(c) done = true end)",
     Place::Line::eBeforeStart},
    // The dialog's load reads its choices' texts from the current database; the choices show
    // in the language current when they show, whatever became of the agents.
    {"the loading call of DialogRun's loads",
     "ResourceSetLoadingCall('Hook()') ResourcePurge('talk.dlg') DialogUISetNewChoiceCallback('OnChoices')",
     "DialogRun('talk.dlg', 'greeting') ResourceSetLoadingCall('') "
     "ThreadStart(function() Yield() Yield() DialogStopAll() done = true end)",
     Place::Line::eBeforeText},
    // A play killed by the loading call of the dialog's load wakes its waiter there, which
    // runs the callback inside that load.
    {"a thread woken inside the dialog's load",
     "c = ChorePlay('wave') ThreadStart(function() ControllerWait(c) Hook() end) "
     "ResourceSetLoadingCall('ControllerKill(c)') ResourcePurge('talk.dlg')",
     "DialogRun('talk.dlg', 'aside') ResourceSetLoadingCall('') done = true", Place::Line::eBeforeText},
    {"the subtitle create callback", "SubtitleSetCreateCallback('Hook')",
     "c = ChorePlay('talk') ThreadStart(function() ControllerWait(c) done = true end)", Place::Line::eShown},
    {"the subtitle destroy callback", "SubtitleSetDestroyCallback('Hook')",
     "c = ChorePlay('talk') ThreadStart(function() ControllerWait(c) done = true end)", Place::Line::eShown},
    {"the sequence begin callback", "SubtitleSetBeginSequenceCallback('Hook')",
     "c = ChorePlay('talk') ThreadStart(function() ControllerWait(c) done = true end)",
     Place::Line::eBeforeText},
    {"the sequence end callback", "SubtitleSetEndSequenceCallback('Hook')",
     "c = ChorePlay('talk') ThreadStart(function() ControllerWait(c) done = true end)", Place::Line::eShown},
    {"a key callback while a chore animates the key", "PropertyAddKeyCallback(AgentGetProperties('hero'), 'Glow', 'Hook')",
     "c = ChorePlay('wave') ThreadStart(function() ControllerWait(c) done = true end)", Place::Line::eShown},
    {"OnSetupAgent", "", "function OnSetupAgent() Hook() done = true end SceneOpen('play', '')", Place::Line::eShown},
    {"the dialog begin callback", "DialogUISetDlgBeginCallback('Hook')",
     "ThreadStart(function() DialogRunAndWait('talk.dlg', 'aside') done = true end)", Place::Line::eShown},
    {"the dialog end callback", "DialogUISetDlgEndCallback('Hook')",
     "ThreadStart(function() DialogRunAndWait('talk.dlg', 'aside') done = true end)", Place::Line::eShown},
    {"a dialog item's enter script", "OnItem = Hook",
     "ThreadStart(function() DialogRunAndWait('talk.dlg', 'aside') done = true end)", Place::Line::eShown},
    {"a dialog branch's enter script", "OnBranch = Hook",
     "DialogRun('talk.dlg', 'greeting') ThreadStart(function() Yield() Yield() DialogStopAll() done = true end)",
     Place::Line::eShown},
    {"physics done moving", "local hook = Hook function Hook() hook() done = true end PhysicsSetDoneMovingCallback('Hook')",
     "PhysicsMoveAgentToByTime('hero', {x=1,y=0,z=0}, 0.2, false, false)", Place::Line::eShown},
    // Runs at the frame's scene step, once the scene is open. A row before may have
    // destroyed the agent, and the scene opens again without it: the entry text makes
    // sure of it first.
    {"a scene's entry text", "",
     "SceneOpen('play', 'if not AgentExists(\\'hero\\') then AgentCreate(\\'hero\\', \\'box.prop\\') end "
     "Hook() done = true')",
     Place::Line::eShown},
    // A text DoString runs, as a script thread of its own, inside the call.
    {"a text DoString runs", "", "DoString('Hook() done = true')", Place::Line::eShown},
    // The window's messages: the player's quit, the override armed and the quit not yet allowed.
    {"the quit override", "", "", Place::Line::eShown, Place::Player::eQuits},
    // The frame's input step, an input mapper mapping "a" to Hook.
    {"an input mapper's event",
     "Create(home .. 'keys.imap') InputMapperAddEvent('keys.imap', 65, 0, 'Hook') "
     "local hook = Hook function Hook() hook() done = true end",
     "InputMapperActivate('keys.imap')", Place::Line::eShown, Place::Player::ePressesA},
    // The frame's render step, as it draws the cursor: the cursor shown and moved onto the
    // hero, and for the rolled off callback away from it again.
    {"the rolled on callback",
     "RolloverResetStatus() RolloverSetRolledOnCallback('Hook') local hook = Hook function Hook() hook() done = true end",
     "CursorHide(false) CursorSetPos({x=0.5, y=0.5})", Place::Line::eShown},
    {"the rolled off callback",
     "RolloverResetStatus() RolloverSetRolledOffCallback('Hook') local hook = Hook function Hook() hook() done = true end",
     "CursorHide(false) CursorSetPos({x=0.5, y=0.5}) "
     "ThreadStart(function() Yield() Yield() CursorSetPos({x=0.02, y=0.02}) end)",
     Place::Line::eShown},
    // The frame's trigger step: the hero set down inside the door, and for the exited
    // callback taken out again.
    {"a trigger's entered callback",
     "AgentSetProperty('door', 'Trigger Entered Callback', 'Hook') "
     "local hook = Hook function Hook() hook() done = true end",
     "AgentSetPos('hero', AgentGetPos('door'))", Place::Line::eShown},
    {"a trigger's exited callback",
     "AgentSetProperty('door', 'Trigger Exited Callback', 'Hook') "
     "local hook = Hook function Hook() hook() done = true end",
     "AgentSetPos('hero', AgentGetPos('door')) "
     "ThreadStart(function() Yield() Yield() AgentSetPos('hero', {x=0, y=0, z=0}) end)",
     Place::Line::eShown},
    // Resumed once the play has let go of what it held: it goes on as at the script step.
    {"a thread woken by its play's end", "",
     "ThreadStart(function() ChorePlayAndWait('talk') Hook() done = true end)", Place::Line::eShown},
};

inline void CallbackPlacesFixture::Reach(const Place& place) {
    ASSERT_EQ(Run(place.work), "");
    if (place.player == Place::Player::ePressesA) {
        Frames(1);  // the mapper joins at the input step
        InputMapper::QueueRawEvent(65, 0, 0, 0, nullptr);
    }
    if (place.player == Place::Player::eQuits) {
        PlayerQuits("Hook");
        ASSERT_EQ(Run("done = true"), "");
    }
    for (int i = 0; i < 400 && Global("done") != "true"; ++i) Frames(1);
    Frames(2);
}

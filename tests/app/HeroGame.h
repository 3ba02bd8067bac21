#pragma once
#include "RunningGameFixture.h"

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "platform/WindowSystem.h"
#include "resource/PropertySet.h"
#include "support/SmallGameData.h"

// A small game the running engine's own script functions make (its folder
// "Pack/Animations" made first, where AnimationCreate writes): an agent "hero" in
// the scene "play", an animation "glow" raising its "Glow" over four seconds, the
// chore "wave" playing it, a language database "lines" whose line 1 speaks the
// voice "hello.vox" in the chore "talk".
inline constexpr const char* kHeroGameScript = R"(
    local home = ResourceGetGameDataHome()
    Create(home .. "box.prop") PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0)
    Save("box.prop")
    SceneCreate(home .. "play.scene") SceneAddAgent("play", "hero", "box.prop") Save("play.scene")
    AnimationCreate("glow")
    AnimationAddPropertyKey("glow", "Glow", "float", 0, "0", true)
    AnimationAddPropertyKey("glow", "Glow", "float", 4, "1", true)
    AnimationFinalize("glow") Save("glow.anm")
    LanguageCreateDatabase("lines")
    LanguageDatabaseAdd("lines.langdb", "Hello there", nil, "hello.vox")
    LanguageDatabaseAdd("lines.langdb", "Goodbye", nil, nil)
    Save("lines.langdb")
    Create(home .. "wave.chore") ChoreAddAgent("wave", "hero")
    ChoreAddBlock("wave", ChoreAddResource("wave", "hero", "glow.anm"), 0) ChoreSetLength("wave", 4) Save("wave.chore")
    Create(home .. "talk.chore") ChoreAddAgent("talk", "hero")
    ChoreAddBlock("talk", ChoreAddResource("talk", "hero", "1.langres"), 0) ChoreSetLength("talk", 3) Save("talk.chore")
)";

// The running engine with the hero game made and its scene "play" open.
class HeroGameFixture : public RunningGameFixture {
protected:
    void SetUp() override {
        RunningGameFixture::SetUp();
        mTemp.MakeFolder("game/Pack/Animations");  // where AnimationCreate writes
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run(kHeroGameScript), "");
        ASSERT_EQ(Run("home = ResourceGetGameDataHome()"), "");
        // The scene's entry function, which an open with no entry text runs.
        ASSERT_EQ(Run("function play() end SceneOpen('play')"), "");
        Frames(2);
        ASSERT_EQ(Run("assert(AgentExists('hero'))"), "");
    }

    // The player closes the window with `override` as the quit override's name: the
    // override runs where the engine asks it, then is disarmed.
    static void PlayerQuits(const char* override) {
        PropertySet::Resolve(GameEngine::Prefs())->SetKeyValue(String("Engine Quit Override"), String(override), true);
        GameEngine::ResetLoopState();
        GameEngine::SetQuitAllowed(false);
        WindowSystem::Get().PostQuit(1);
        GameEngine::PumpMessages();
        GameEngine::SetQuitAllowed(true);
        PropertySet::Resolve(GameEngine::Prefs())->SetKeyValue(String("Engine Quit Override"), String(), true);
    }

    // `object` written as the game's resource `name`, by the engine's own writer.
    template <typename T>
    void WriteResource(T& object, const char* name) {
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + name).c_str()), MetaStream::eMode_Write, 0, 1));
        PerformSerialize(&object, GetMetaClassDescription<T>(), out);
        ASSERT_TRUE(out.Close());
    }
    // The hero's walk boxes: one square, 4 by 4, about the origin ("floor.wbox").
    void GiveHeroWalkBoxes() {
        WalkBoxes floor;
        floor.AddTriangle(Vector3(-2, 0, -2), Vector3(2, 0, -2), Vector3(-2, 0, 2), false);
        floor.AddTriangle(Vector3(2, 0, 2), Vector3(-2, 0, 2), Vector3(2, 0, -2), false);
        ASSERT_NO_FATAL_FAILURE(WriteResource(floor, "floor.wbox"));
        // The file, new, is looked for from the next frame on.
        Frames(1);
        // The hero's own walk boxes (this game has no module sets, the scene's key
        // among them).
        ASSERT_EQ(Run("function play() end local p = AgentGetProperties('hero')\n"
                      "PropertyCreate(p, 'Walk Animator - Walk Boxes', 'class Handle<class WalkBoxes>')\n"
                      "PropertySet(p, 'Walk Animator - Walk Boxes', 'floor.wbox')\n"
                      "assert(PathAgentGetWalkBoxes('hero'))"),
                  "");
    }
    // What the calls of every function want beside: the voice "hello.vox" (3 s), the sound
    // "tone.aud" (2 s), the dialog "talk.dlg" (FillGreetingDialog), the hero's walk boxes,
    // and "lines" as the language database.
    void GiveHeroSoundsDialogAndFloor() {
        mTemp.Write("game/Pack/hello.vox", SilentVox("hello.vox", 3.0f));
        mTemp.Write("game/Pack/tone.aud", ToneAud("tone.aud", 2.0));
        DialogResource dialogs;
        ASSERT_TRUE(FillGreetingDialog(dialogs));
        ASSERT_NO_FATAL_FAILURE(WriteResource(dialogs, "talk.dlg"));
        ASSERT_NO_FATAL_FAILURE(GiveHeroWalkBoxes());
        ASSERT_EQ(Run("LanguageSetDatabase('lines.langdb')"), "");
    }
};

// Resources in play, kind by kind, on a running engine: while an animation, a
// chore, a dialog, a sound, a voice, a language database's line, walk boxes
// and a movie play, scripts unload, revert, purge and delete them. Each call
// is refused with "is in use" or the game plays on with what it had (an unload
// takes the resource once the play has let go of it); the sanitizers of the test
// build catch any read of what a call freed. Once the play is over the resource
// is free again.
#include "HeroGame.h"
#include "RunningGameFixture.h"

#include "chore/Chore.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "support/SmallGameData.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// The game (HeroGame.h), with the voice, a dialog waiting on two choices, a tone,
// walk boxes of one quad and a short movie.
class ResourcesInPlayTest : public RunningGameFixture {
protected:
    void Shell(const std::string& command) {
        const std::string line = "cd '" + (mGame / "Pack").string() + "' && " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
    template <class T>
    void WriteObject(T& object, const std::string& name) {
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + name).c_str()), MetaStream::eMode_Write, 0, 1));
        PerformSerialize(&object, GetMetaClassDescription<T>(), out);
        ASSERT_TRUE(out.Close());
    }

    void MakeGame() {
        ASSERT_EQ(Run(kHeroGameScript), "");
        // A chore like "wave" under another name, and an animation of no length.
        ASSERT_EQ(Run("Create(ResourceGetGameDataHome() .. 'hum.chore') ChoreAddAgent('hum', 'hero') "
                      "ChoreAddBlock('hum', ChoreAddResource('hum', 'hero', 'glow.anm'), 0) ChoreSetLength('hum', 4) "
                      "Save('hum.chore') "
                      "AnimationCreate('still') AnimationAddPropertyKey('still', 'Glow', 'float', 0, '0', true) "
                      "AnimationFinalize('still') Save('still.anm')"),
                  "");
        // Made by the engine's own writers (the tone from what outside tools give).
        mTemp.Write("game/Pack/tone.aud", ToneAud("tone.aud", 3.0));
        mTemp.Write("game/Pack/hello.vox", SilentVox("hello.vox", 3.0f));

        DialogResource dialogs;
        ASSERT_TRUE(FillGreetingDialog(dialogs));
        // A solo item of nothing to say: its run ends by itself.
        DialogItem* aside = dialogs.CreateSoloItem();
        ASSERT_NE(aside, nullptr);
        aside->mName = "aside";
        aside->mUID = 100;
        // A solo item whose exchange plays "wave" (its line) with "hum" in the background.
        DialogItem* line = dialogs.CreateSoloItem();
        ASSERT_NE(line, nullptr);
        line->mName = "line";
        line->mUID = 101;
        line->mhBackgroundChore = Handle<Chore>(String("hum.chore"));
        DialogExchange* exchange = line->AddExchange();
        ASSERT_NE(exchange, nullptr);
        exchange->mhChore = Handle<Chore>(String("wave.chore"));
        ASSERT_NO_FATAL_FAILURE(WriteObject(dialogs, "talk.dlg"));

        WalkBoxes floor;
        // A square of two triangles: a walk on it finds a path and reaches its end.
        floor.AddTriangle(Vector3(-2, 0, -2), Vector3(2, 0, -2), Vector3(-2, 0, 2), false);
        floor.AddTriangle(Vector3(2, 0, 2), Vector3(-2, 0, 2), Vector3(2, 0, -2), false);
        ASSERT_NO_FATAL_FAILURE(WriteObject(floor, "floor.wbox"));

        ASSERT_NO_FATAL_FAILURE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=25:duration=1 "
                                      "-c:v ffv1 -pix_fmt bgr0 intro.mkv"));
        // Every file as made, to put back what a delete that went through took.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mGame / "Pack"))
            if (entry.is_regular_file()) mFiles[entry.path()] = FileBytes(entry.path());
    }
    void RestoreFiles() const {
        for (const auto& [path, bytes] : mFiles)
            if (!std::filesystem::exists(path)) {
                std::ofstream out(path, std::ios::binary);
                out << bytes;
            }
    }

    std::map<std::filesystem::path, std::string> mFiles;
};

TEST_F(ResourcesInPlayTest, EachKindInPlayIsRefusedOrSurvivesUnloadRevertPurgeAndDelete) {
    mTemp.MakeFolder("game/Pack/Animations");  // mounted at start, where AnimationCreate writes
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    ASSERT_EQ(Run("SceneOpen('play') LanguageCreateDatabase('other')"), "");
    Frames(2);
    const struct Kind {
        const char* resource;
        const char* play;
        bool locked;  // refused with "is in use"; else the play survives the call
        // What lets go of it besides the play's end: the current language is in use until
        // another is chosen.
        const char* letGo = "";
    } kinds[] = {
        {"glow.anm", "c = PlayAnimation('hero', 'glow')", true},
        {"wave.chore", "c = ChorePlay('wave')", true},
        {"talk.dlg", "d = DialogRun('talk.dlg', 'greeting')", true},
        {"tone.aud", "c = AudioPlay('tone.aud')", true},
        {"hello.vox", "c = VoicePlay('hello.vox')", true},
        {"lines.langdb", "LanguageSetDatabase('lines.langdb') c = ChorePlay('talk')", true,
         "LanguageSetDatabase('other.langdb')"},
        {"floor.wbox", "SceneSetWalkBoxes('play', 'floor') c = PathAgentTo('hero', {x = 1.5, y = 0, z = 1.5})", false},
        {"intro.mkv", "MoviePlay('intro.mkv')", false},
    };
    const char* const calls[] = {"Unload('%s')", "Revert('%s')", "ResourcePurge('%s')",
                                 "deleted = ResourceDelete('%s')"};
    for (const Kind& kind : kinds) {
        for (const char* call : calls) {
            char text[128];
            std::snprintf(text, sizeof text, call, kind.resource);
            SCOPED_TRACE(text);
            RestoreFiles();
            ASSERT_EQ(Run("c = nil d = nil deleted = nil"), "");
            ASSERT_EQ(Run(kind.play), "");
            Frames(3);
            Reports().clear();
            ASSERT_EQ(Run(text), "");
            const std::string inUse = ReportsWith(std::string("\"") + kind.resource + "\" is in use");
            const bool purge = std::string(call).rfind("ResourcePurge", 0) == 0;
            // Unload is never refused: what is in use goes as its last user lets go.
            const bool unload = std::string(call).rfind("Unload", 0) == 0;
            if (kind.locked && !purge && !unload) {
                EXPECT_NE(inUse, "") << ReportsWith(kind.resource);
            }
            if (unload) {
                EXPECT_EQ(inUse, "");
            }
            if (!purge && !inUse.empty()) {
                EXPECT_EQ(Global("deleted"), call[0] == 'd' ? "false" : "nil");
            }
            // It plays on, and ends.
            Frames(60);
            ASSERT_EQ(Run("if c then ControllerKill(c) end DialogStopAll() PathAgentStop('hero')"), "");
            Frames(60);
            ASSERT_EQ(Run(kind.letGo), "");
            if (unload && kind.locked) {
                EXPECT_EQ(gpObjCache->Find(String(kind.resource)).mpHandleObjectInfo->mpObject, nullptr);
            }
        }
    }
    // Nothing holds them now: each unloads.
    Reports().clear();
    for (const Kind& kind : kinds) {
        RestoreFiles();
        ASSERT_EQ(Run(std::string("Unload('") + kind.resource + "')"), "");
    }
    EXPECT_EQ(ReportsWith("is in use"), "");
    // A line read before its database went is read anew from the database loaded again.
    ASSERT_EQ(Run("c = ChorePlay('talk')"), "");
    Frames(200);
    EXPECT_EQ(ReportsWith("is in use"), "");
}

// Every way a script waits for a play (walks: sample/test.sh), each followed at once by
// an unload of what it waited for: the script goes on only once the play has stopped and let go of it, so the
// unload is done before the script's next line (the cache's report comes between the
// script's two lines) and a controller waited on no longer plays.
TEST_F(ResourcesInPlayTest, EachWaitGoesOnOnceThePlayHasStoppedAndLetGo) {
    mTemp.MakeFolder("game/Pack/Animations");
    mTemp.MakeFolder("game/Pack/Properties");
    mTemp.MakeFolder("game/Pack/Properties/Modules");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    BuildModulePropertySets();  // the walk animator's keys
    // A figure of the walk animator ("hum" is its idle, "glow" its walk cycle), and a
    // navigation camera.
    ASSERT_EQ(Run("local home = ResourceGetGameDataHome() Create(home .. 'walker.prop') "
                  "PropertyAddGlobal('walker.prop', 'module_walk_animator.prop') "
                  "PropertySet('walker.prop', 'Walk Animation - Idle', 'hum.chore') "
                  "PropertySet('walker.prop', 'Walk Animation - Forward', 'glow.anm') "
                  "PropertySet('walker.prop', 'Walk Animator - Walk Boxes', 'floor.wbox') Save('walker.prop') "
                  "Create(home .. 'cam.prop') PropertyAddGlobal('cam.prop', 'module_camera.prop') "
                  "PropertyAddGlobal('cam.prop', 'module_nav_cam.prop') Save('cam.prop')"),
              "");
    ASSERT_EQ(Run("SceneOpen('play')"), "");
    Frames(2);
    const struct {
        const char* wait;
        const char* unload;  // "" for none
    } waits[] = {
        {"ChorePlayAndWait('wave')", "wave.chore"},
        {"c = ChorePlay('wave') ControllerWait(c)", "wave.chore"},
        {"PlayAnimationAndWait('hero', 'glow')", "glow.anm"},
        {"c = PlayAnimation('hero', 'glow') ControllerWait(c)", "glow.anm"},
        {"c = AudioPlay('tone.aud') ControllerWait(c)", "tone.aud"},
        {"DialogRunAndWait('talk.dlg', 'aside')", "talk.dlg"},
        {"MoviePlayAndChorePlay('intro.mkv', 'wave')", "wave.chore"},
        {"MoviePlay('intro.mkv')", ""},
        // Plays ended by another place than their own frame's end, the waiter woken by it.
        // A walk that reaches its end. The walk stops its clock before it ends it, and the
        // clock holds nothing: its waiter finds it stopped and nothing held, whichever way
        // the end is made.
        {"local p = AgentGetProperties('hero') "
         "PropertyCreate(p, 'Walk Animator - Walk Boxes', 'class Handle<class WalkBoxes>') "
         "PropertySet(p, 'Walk Animator - Walk Boxes', 'floor.wbox') "
         "c = PathAgentTo('hero', {x = 1.5, y = 0, z = 1.5}) ControllerWait(c)",
         ""},
        // ControllerKill from another thread:
        {"c = ChorePlay('wave') local k = c ThreadStart(function() Yield() ControllerKill(k) end) ControllerWait(c)",
         "wave.chore"},
        // A movie's end ends the chore played with it (the chore is the longer):
        {"ThreadStart(function() MoviePlayAndChorePlay('intro.mkv', 'wave') end) c = ControllerFind('wave.chore') "
         "ControllerWait(c)",
         "wave.chore"},
        // A play of no length, ended by the frame before its time runs:
        {"c = PlayAnimation('hero', 'still') ControllerWait(c)", "still.anm"},
        // A dialog's line and its background chore, ended as the scene is opened again (the
        // dialogs' own update, which ends them otherwise, holds its waiters till it is done):
        {"DialogRun('talk.dlg', 'line') repeat Yield() c = ControllerFind('wave.chore') until c and "
         "ControllerIsPlaying(c) ThreadStart(function() SceneOpen('play') end) ControllerWait(c)",
         ""},
        {"DialogRun('talk.dlg', 'line') repeat Yield() c = ControllerFind('hum.chore') until c and "
         "ControllerIsPlaying(c) ThreadStart(function() SceneOpen('play') end) ControllerWait(c)",
         ""},
        // The walk animator's idle, ended as another is set, and as the figure goes:
        {"AgentCreate('walker', 'walker.prop') c = ControllerFind('hum.chore') ThreadStart(function() "
         "PropertySet(AgentGetProperties('walker'), 'Walk Animation - Idle', 'wave.chore') end) ControllerWait(c)",
         "hum.chore"},
        {"c = ControllerFind('wave.chore') ThreadStart(function() Yield() AgentDestroy('walker') end) "
         "ControllerWait(c)",
         "wave.chore"},
        // A walk's clock of its walk cycle, ended as another cycle is set:
        {"AgentCreate('walker', 'walker.prop') PathAgentTo('walker', {x = 1.5, y = 0, z = 1.5}) Yield() Yield() "
         "c = ControllerFind('walker - Path mover forward velocity controller') ThreadStart(function() "
         "PropertySet(AgentGetProperties('walker'), 'Walk Animation - Forward', 'hum.chore') end) ControllerWait(c)",
         ""},
        // A navigation camera's clock (a script plays it), ended as the camera goes:
        {"AgentCreate('cam', 'cam.prop') c = ControllerFind('cam - Internal NavCam conroller') ControllerPlay(c) "
         "ThreadStart(function() Yield() AgentDestroy('cam') end) ControllerWait(c)",
         ""},
        // The destroy of the agent ends every play of its own (the last row: the agent goes):
        {"c = PlayAnimation('hero', 'glow') ThreadStart(function() Yield() AgentDestroy('hero') end) ControllerWait(c)",
         "glow.anm"},
    };
    for (const auto& w : waits) {
        SCOPED_TRACE(w.wait);
        const std::string unload = *w.unload ? std::string("Unload('") + w.unload + "') " : "";
        Reports().clear();
        ASSERT_EQ(Run("c = nil  playing = nil  done = false  ThreadStart(function() " + std::string(w.wait) +
                      " print('waited') playing = c and ControllerIsPlaying(c) " + unload +
                      "print('unloaded') done = true end)"),
                  "");
        // It waits: the play takes frames.
        EXPECT_EQ(Global("done"), "false");
        for (int frame = 0; frame < 600 && Global("done") != "true"; ++frame) Frames(1);
        ASSERT_EQ(Global("done"), "true");
        // The waiter's next line looks at the play it held: stopped.
        if (std::string(w.wait).find("c = ") != std::string::npos) {
            EXPECT_EQ(Global("playing"), "false");
        }
        // From the wait's end on (what the play loaded first is left out).
        std::string order;
        for (const Report& report : Reports())
            if (report.text == "waited" || (!order.empty() && (report.text == "unloaded" ||
                                                               (report.channel == "Cache" && report.text == w.unload))))
                order += report.text + ",";
        EXPECT_EQ(order, std::string("waited,") + (*w.unload ? std::string(w.unload) + "," : "") + "unloaded,");
        if (*w.unload) {
            EXPECT_EQ(gpObjCache->Find(String(w.unload)).mpHandleObjectInfo->mpObject, nullptr);
        }
        EXPECT_EQ(ReportsWith("ScriptError"), "");
        EXPECT_EQ(ReportsWith("is in use"), "");
    }
}

// The stop of every play as the engine shuts down, in a game that opened no scene (with
// one open the scripts end before): a thread waiting for a sound goes on once it has
// stopped and let go, its next line still run.
TEST_F(ResourcesInPlayTest, AWaitEndedByTheShutdownGoesOnOnceThePlayHasStoppedAndLetGo) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    ASSERT_EQ(Run("ThreadStart(function() local c = AudioPlay('tone.aud') ControllerWait(c) "
                  "print('playing: ' .. tostring(ControllerIsPlaying(c))) Unload('tone.aud') print('unloaded') end)"),
              "");
    Frames(3);
    Reports().clear();
    GameEngine::Shutdown();
    std::string order;
    for (const Report& report : Reports())
        if (report.text.rfind("playing: ", 0) == 0 || report.text == "unloaded" ||
            (report.channel == "Cache" && report.text == "tone.aud"))
            order += report.text + ",";
    // (The unloaded sound is purged again as the engine goes.)
    EXPECT_EQ(order.substr(0, order.find("unloaded,") + 9), "playing: false,tone.aud,unloaded,");
}

}  // namespace

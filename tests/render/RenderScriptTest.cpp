// The "LuaRender" functions from Lua, with the renderer on the headless device and a
// mounted game-data folder.
#include "app/GameEngine.h"
#include "core/FrameClock.h"
#include "render/ScriptRenderFixture.h"
#include "render/ScreenImages.h"
#include "render/device/D3DShader.h"
#include "render/shader/ShaderParams.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

namespace {

// Gives the tests the script manager's Lua state and a reader for boolean preferences. Calls run
// as script text through the base fixture, and each result is then read from a Lua global, a
// preference, the device settings or the device's call log.
class RenderScriptTest : public ScriptRenderFixture {
protected:
    void TearDown() override {
        // RenderEnable(false) changes a global that outlives the fixture, so it is set back here
        // even when a test stops at a failed assertion. Otherwise later tests would start with the
        // loop's rendering off.
        gbRenderEnabled = true;
        ScriptRenderFixture::TearDown();
    }

    lua_State* L() { return ScriptManager::GetState(); }
    // The value starts as false, so a key that GetKeyValue does not fill reads the same as one
    // stored as false.
    bool Pref(const char* key) {
        bool value = false;
        P().GetKeyValue<bool>(String(key), value, true);
        return value;
    }
};

TEST_F(RenderScriptTest, TheCategoryListsItsElevenFunctionsInOrder) {
    std::vector<std::string> names, prototypes, help;
    // Walks the linked list from its head, so the comparisons below check the registration list's
    // own order as well as its contents.
    for (LuaFunctionRegObject* r = LuaRenderFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        prototypes.push_back(r->mPrototype);
        help.push_back(r->mHelp);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Render", "RenderReset", "RenderFullscreenTexture", "RenderEnable",
                                               "RenderDelay", "RenderLightmaps", "RenderGetQualityLevel",
                                               "RenderSetQualityLevel", "ScreenShot", "RenderSetScreenSize",
                                               "TestResolution"}));
    ASSERT_EQ(prototypes.size(), 11u);
    EXPECT_EQ(prototypes[2], "nil RenderFullscreenTexture(d3dTx)");
    EXPECT_EQ(prototypes[4], "nil RenderDelay(numFrames)");
    EXPECT_EQ(prototypes[10], "bool TestResolution(width,height)");
    EXPECT_EQ(help[1], "Reset the render devie");
    EXPECT_EQ(help[6], "Get the current render quality");
    // The joined string is empty only if each of the three help texts is empty.
    EXPECT_EQ(help[2] + help[9] + help[10], "");
}

TEST_F(RenderScriptTest, RenderDelaySkipsExactlyThatManyRendersAndIsNeverLowered) {
    OpenWindow();
    // Static so that the lambda can count without a capture. It keeps its value between runs of
    // the test in one process, hence the explicit reset.
    static int renders;
    renders = 0;
    ScopedSeamFill<decltype(Seams::RenderFrame)> count(Seams::RenderFrame, [] { ++renders; });
    GameEngine::Loop();  // the first frame has no time and runs no step
    Ok("RenderDelay(3)");
    // With a delay of 3, frames 1 to 3 leave the count at 0 and frame 4 brings it to 1.
    for (int frame = 1; frame <= 4; ++frame) {
        GameEngine::Loop();
        EXPECT_EQ(renders, frame == 4 ? 1 : 0) << frame;
    }

    // The count is cut to a whole number and kept only if it is larger than the one pending: 2.9
    // over 0 gives 2, 0 over 5 stays 5, 7 over 5 gives 7, and -2 over 0 stays 0. A numeric string
    // counts as its number.
    const struct {
        const char* call;
        int before, after;
    } cases[] = {{"RenderDelay(2.9)", 0, 2}, {"RenderDelay(0)", 5, 5}, {"RenderDelay(7)", 5, 7},
                 {"RenderDelay(-2)", 0, 0}, {"RenderDelay('4')", 1, 4}};
    for (const auto& c : cases) {
        gCameraChangedLevel = c.before;
        Ok(c.call);
        EXPECT_EQ(gCameraChangedLevel, c.after) << c.call;
    }

    gCameraChangedLevel = 0;
    Ok("RenderDelay()");
    EXPECT_EQ(Errors().size(), 1u) << "a wrong count is reported";
    EXPECT_EQ(gCameraChangedLevel, 0);
}

TEST_F(RenderScriptTest, RenderDrawsAFrameEvenWhileTheLoopsRenderingIsOff) {
    CountingDevice* device = Start();
    Ok("RenderEnable(false)");
    EXPECT_FALSE(gbRenderEnabled);
    // Drops the calls made during start-up, so the counts below cover only what the scripts do
    // from here on.
    device->ClearLog();
    Ok("Render()");
    EXPECT_EQ(device->Count("Present"), 1);
    Ok("RenderEnable(1)");
    EXPECT_TRUE(gbRenderEnabled);
    Ok("RenderReset()");
    EXPECT_EQ(device->Count("ResourceManagerDiscardBytes"), 1);
}

TEST_F(RenderScriptTest, LightmapModesQualityAndScreenSizeGoThroughThePreferences) {
    // Run before Start(), while there is no window: the size call must request no device reset and
    // the resolution test must answer false.
    Ok("RenderSetScreenSize(640, 480)");
    EXPECT_FALSE(GetDeviceSettings().resetRequested) << "no game window yet";
    Ok("ok = TestResolution(800, 600)");
    EXPECT_FALSE(Global("ok"));

    Start();
    // Set beforehand so that the check below proves RenderLightmaps(false) clears this key as well
    // as setting the other. RenderLightmaps(true) then leaves both off.
    P().SetKeyValue<bool>(String("Lightmaps only"), true, true);
    Ok("RenderLightmaps(false)");
    EXPECT_TRUE(Pref("Base Texture only"));
    EXPECT_FALSE(Pref("Lightmaps only"));
    // The preference values change at once. The device's own flag is checked after this call has
    // delivered the key callbacks.
    PropertySet::UpdateAll();
    EXPECT_TRUE(RenderDevice::IsBaseTextureOnly()) << "the device follows through the key callbacks";
    Ok("RenderLightmaps(true)");
    EXPECT_FALSE(Pref("Base Texture only"));
    EXPECT_FALSE(Pref("Lightmaps only"));

    // A level below -1 is stored as -1, and the change also requests a device reset.
    Ok("RenderSetQualityLevel(-5)");
    int quality = 0;
    P().GetKeyValue<int>(String("Fullscreen anti-aliasing quality"), quality, true);
    EXPECT_EQ(quality, -1);
    EXPECT_TRUE(GetDeviceSettings().resetRequested);
    // The preference still holds -1 here, so reading back 2 shows that the getter answers from the
    // device settings and not from the preference.
    GetDeviceSettings().antialiasingLevel = 2;
    Ok("level = RenderGetQualityLevel()");
    lua_getglobal(L(), "level");
    EXPECT_EQ(lua_tonumber(L(), -1), 2.0);
    lua_pop(L(), 1);

    // One call writes both the window and the full-screen size, with the fraction cut off: 640.7
    // becomes 640.
    Ok("RenderSetScreenSize(640.7, 480)");
    Vector2 window, full;
    P().GetKeyValue<Vector2>(String("Window Size"), window, true);
    P().GetKeyValue<Vector2>(String("Fullscreen Size"), full, true);
    EXPECT_EQ(window.x, 640.0f);
    EXPECT_EQ(full.y, 480.0f);

    Ok("ok, odd = TestResolution(800, 600), TestResolution(801, 601)");
    EXPECT_TRUE(Global("ok"));
    EXPECT_FALSE(Global("odd"));
}

TEST_F(RenderScriptTest, ScreenShotIsWrittenAtTheNextPresentAndNilCancelsIt) {
    Start();
    GameDataHome home;
    // The call only records the name. The file appears at the next present, with .bmp added
    // because the name has no extension.
    Ok("ScreenShot('shot')");
    EXPECT_EQ(std::string(GetDeviceSettings().pendingScreenshot.c_str()), "shot");
    PresentFrame();
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "shot.bmp"));

    // The nil replaces the pending 'other' before any frame is presented, so the present writes
    // nothing.
    Ok("ScreenShot('other') ScreenShot(nil)");
    PresentFrame();
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "other.bmp"));
    Ok("ScreenShot(12)");
    EXPECT_EQ(std::string(GetDeviceSettings().pendingScreenshot.c_str()), "12");
}

// A screenshot that cannot be written is said, with the script's line: at the call when
// the name shows it, else when the shot is dropped; one that can is written.
TEST_F(RenderScriptTest, AScreenShotNotWrittenIsSaidWithWhy) {
    Start();
    GameDataHome home;
    std::filesystem::create_directories(home.Path() / "Shots");
    const struct {
        const char* call;
        const char* said;     // in the one ScriptError report; null for none
        const char* written;  // the file the next present writes; null for none
    } cases[] = {
        {"ScreenShot('')", "test:1: ScreenShot: \"\" is empty", nullptr},
        {"ScreenShot(nil)", "test:1: ScreenShot: \"\" is empty", nullptr},
        {"ScreenShot('shot.png')", "\"shot.png\" cannot be written: a screenshot is written as .bmp, .jpg", nullptr},
        {"ScreenShot('shot.BMP')", "\"shot.BMP\" cannot be written: a screenshot is written as", nullptr},
        {"ScreenShot('Gone/shot.bmp')", "\"Gone/shot.bmp\" cannot be written: its folder", nullptr},
        // A relative name is taken from the game data folder, ".." as the system reads it.
        {"ScreenShot('Shots/../up.bmp')", nullptr, "up.bmp"},
        {"ScreenShot('Shots/shot.bmp')", nullptr, "Shots/shot.bmp"},
        {"ScreenShot('Shots\\\\other')", nullptr, "Shots/other.bmp"},
        // A refused name leaves the shot asked for before it.
        {"ScreenShot('kept.tga') ScreenShot('kept.gif')", "\"kept.gif\" cannot be written", "kept.tga"},
    };
    // All cases share one device and one folder. Clearing the reports and presenting a frame in
    // each pass keeps a report or a pending shot from reaching the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Errors().clear();
        Ok(c.call);
        PresentFrame();
        if (c.said) {
            ASSERT_EQ(Errors().size(), 1u);
            EXPECT_NE(Errors()[0].find(c.said), std::string::npos) << Errors()[0];
        } else {
            // The streamed Errors()[0] is evaluated only when the expectation fails, so an empty
            // list is never indexed.
            EXPECT_TRUE(Errors().empty()) << Errors()[0];
        }
        if (c.written) EXPECT_TRUE(std::filesystem::exists(home.Path() / c.written));
    }
    // A shot still pending when the game ends is said, with the line that asked for it.
    Errors().clear();
    Ok("ScreenShot('last')");
    ShutdownRenderer();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("test:1: ScreenShot: \"last\" not written: the game ended before another frame was shown"),
              std::string::npos)
        << Errors()[0];
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "last.bmp"));
}

TEST_F(RenderScriptTest, GoldenFullscreenTextureFromAScript) {
    StartGoldenFrame();
    GameDataHome home;
    const std::vector<uint32_t> colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    WriteImageFile(home.folder.EnginePath() + "data\\quadrants.d3dtx", 2, 2, colours);

    // An unknown texture draws nothing and pushes nothing.
    Device()->ClearLog();
    // select('#') counts the results, which tells returning nothing (0) from returning nil (1).
    Ok("n = select('#', RenderFullscreenTexture('missing.d3dtx'))");
    lua_getglobal(L(), "n");
    EXPECT_EQ(lua_tonumber(L(), -1), 0.0);
    lua_pop(L(), 1);
    EXPECT_EQ(Device()->Count("BeginScene"), 0);

    // Inside an open scene nothing can begin: nothing is drawn.
    ASSERT_TRUE(RenderDevice::BeginScene());
    Ok("RenderFullscreenTexture('quadrants.d3dtx')");
    RenderDevice::EndScene();
    EXPECT_EQ(Device()->Count("DrawPrimitiveUP"), 0);

    // The screenshot has to be asked for first, because RenderFullscreenTexture presents the frame
    // itself and that present writes the file.
    Ok("ScreenShot('quadrants') RenderFullscreenTexture('quadrants.d3dtx')");
    EXPECT_EQ(Device()->Count("Present"), 1);
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPicture(home.Path() / "quadrants.bmp", argb, w, h));
    const std::vector<uint32_t> centres = QuadrantCentres(argb, w, h);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(centres[i], colours[i])) << i;
    // The same picture as the direct draw's.
    EXPECT_TRUE(PictureMatchesGolden("fullscreen_quadrants", argb, w, h));
}

// A "Default" set-up that asks for another full-screen texture while one is drawn.
class NestingDefaultSetup final : public D3DPixelShader {
public:
    // The name is what makes the renderer's lookup of "Default" find this set-up.
    NestingDefaultSetup() { mName = String("Default"); }
    // Runs in the middle of the outer full-screen draw. It records what the parameter block holds,
    // then calls the same script function again. The results go to statics because the test keeps
    // no pointer to the object, and a null block leaves lightingGroupEmpty false.
    void Apply(ShaderParams* params) override {
        ++applied;
        lightingGroupEmpty = params && params->GetLightingGroup().empty() && !params->GetEnvMap();
        ScriptManager::DoString(String("RenderFullscreenTexture('quadrants.d3dtx')"));
    }
    static inline int applied = 0;
    static inline bool lightingGroupEmpty = false;
};

TEST_F(RenderScriptTest, ANestedFullscreenTextureDoesNothingAndTheDefaultSetUpIsApplied) {
    Start();
    GameDataHome home;
    WriteImageFile(home.folder.EnginePath() + "data\\quadrants.d3dtx", 2, 2, std::vector<uint32_t>(4, 0xFF808080));
    NestingDefaultSetup::applied = 0;
    delete FindPixelShader(String("Default"));  // the renderer's own makes way
    new NestingDefaultSetup;                    // the set-up list owns it
    Device()->ClearLog();
    Ok("RenderFullscreenTexture('quadrants.d3dtx')");
    // Had the nested call gone ahead, it would have applied this set-up again and raised the count
    // above 1. The single draw and single present below confirm that only the outer call did any
    // work.
    EXPECT_EQ(NestingDefaultSetup::applied, 1);
    EXPECT_TRUE(NestingDefaultSetup::lightingGroupEmpty) << "a plain parameter block";
    EXPECT_EQ(Device()->Count("DrawPrimitiveUP"), 1);
    EXPECT_EQ(Device()->Count("Present"), 1);
    // The re-entry guard is down again afterwards.
    Ok("RenderFullscreenTexture('quadrants.d3dtx')");
    // The log was not cleared in between, so 2 means that the second call presented one more
    // frame.
    EXPECT_EQ(Device()->Count("Present"), 2);
}

} // namespace

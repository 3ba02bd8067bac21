// The "LuaRender" script functions: an immediate frame, switching rendering off or
// delaying it, the light-map debug modes, the anti-aliasing quality, screenshots, the
// screen size, a display-mode test and one texture drawn over the whole screen.
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "core/Vector2.h"
#include "platform/MainWindow.h"
#include "render/device/DeviceCreation.h"
#include "render/device/FullscreenDrawing.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"
#include "render/texture/D3DTexture.h"
#include "resource/PropertySet.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(RenderScriptFunctions)

namespace {

// RenderFullscreenTexture calls in progress: a nested one does nothing.
int gFullscreenTextureDepth = 0;

// The two size arguments, truncated.
struct SizeArguments {
    explicit SizeArguments(lua_State* L)
        : width(ScriptManager::ToInteger(L, 1)), height(ScriptManager::ToInteger(L, 2)) {
        lua_settop(L, 0);
    }
    int width, height;
};

}  // namespace

SCRIPT_FUNCTION(LuaRender, 1, Render, "nil Render()", "Render the current frame") {
    if (!frame.Accept(0)) return 0;
    RenderFrame();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 2, RenderReset, "nil RenderReset()", "Reset the render devie") {
    if (!frame.Accept(0)) return 0;
    RenderDevice::DiscardManagedResources();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 3, RenderFullscreenTexture, "nil RenderFullscreenTexture(d3dTx)", "") {
    if (!frame.Accept(1)) return 0;
    if (gFullscreenTextureDepth > 0) {
        lua_settop(L, 0);
        return frame.Results(0);
    }
    ++gFullscreenTextureDepth;
    const Handle<D3DTexture> handle = ScriptManager::ToHandle<D3DTexture>(L, 1);
    lua_settop(L, 0);
    auto* texture = static_cast<D3DTexture*>(handle.GetHandleObjectPointer());
    if (texture && RenderDevice::BeginScene()) {
        RenderDevice::Clear();
        DrawFullscreenTexture(texture);
        RenderDevice::EndScene();
        PresentFrame();
    }
    --gFullscreenTextureDepth;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 4, RenderEnable, "nil RenderEnable(onOff)", "Enable/Disable the rendering") {
    if (!frame.Accept(1)) return 0;
    gbRenderEnabled = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 5, RenderDelay, "nil RenderDelay(numFrames)",
                "Delay the rendering for a number of frames") {
    if (!frame.Accept(1)) return 0;
    const int frames = ScriptManager::ToInteger(L, 1);
    lua_settop(L, 0);
    // Only ever raised here: a shorter delay leaves a longer one running.
    if (frames >= gCameraChangedLevel) gCameraChangedLevel = frames;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 6, RenderLightmaps, "nil RenderLightmaps(onOff)", "Enable/Disable the lightmaps") {
    if (!frame.Accept(1)) return 0;
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    const Handle<PropertySet> holder = Seams::GetPrefs();
    if (PropertySet* prefs = PropertySet::Resolve(holder)) {
        prefs->SetKeyValue<bool>(String("Base Texture only"), !on, true);
        prefs->SetKeyValue<bool>(String("Lightmaps only"), false, true);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 7, RenderGetQualityLevel, "val RenderGetQualityLevel()",
                "Get the current render quality") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushNumber(L, GetDeviceSettings().antialiasingLevel);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaRender, 8, RenderSetQualityLevel, "nil RenderSetQualityLevel(val)",
                "Set the current render quality") {
    if (!frame.Accept(1)) return 0;
    const int quality = ScriptManager::ToInteger(L, 1);
    lua_settop(L, 0);
    SetFullscreenAntialiasingQuality(quality);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 9, ScreenShot, "nil ScreenShot(fileName)", "Take a screen shot") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    // The empty name (nil too) cancels a pending screenshot. With none pending it asks
    // for nothing, and is reported as every name that names no file is.
    if (name.empty() && !GetDeviceSettings().pendingScreenshot.empty()) {
        RequestScreenshot(name);
        return frame.Results(0);
    }
    if (!frame.AcceptFileName(name)) return frame.Results(0);
    // What cannot be written is said now, at the script's line, rather than found
    // missing after the run.
    const String problem = ScreenshotNameProblem(name);
    if (!problem.empty()) {
        const std::string reason = ScriptFrame::Quoted(name) + " cannot be written: " + problem.c_str();
        frame.Report(reason);
        return frame.Results(0);
    }
    RequestScreenshot(name, ScriptManager::GetScriptLocation(L));
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 10, RenderSetScreenSize, "nil RenderSetScreenSize(width,height)", "") {
    if (!frame.Accept(2)) return 0;
    const SizeArguments arguments(L);
    const Vector2 size(float(arguments.width), float(arguments.height));
    if (MainWindow::Get()) {
        SetWindowSize(size);
        SetFullscreenSize(size);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRender, 11, TestResolution, "bool TestResolution(width,height)", "") {
    if (!frame.Accept(2)) return 0;
    const SizeArguments size(L);
    const bool offered = MainWindow::Get() && RenderDevice::IsDisplayModeAvailable(size.width, size.height);
    lua_pushboolean(L, offered);
    return frame.Results(1);
}

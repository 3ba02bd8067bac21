/*
 * The console watcher goes in before the script host starts, so start-up reports land in the same
 * list as those of later chunks. Tests run text through Ok, read results with Global and inspect
 * Errors, a static list that outlives each fixture and is therefore emptied in SetUp.
 */
#pragma once
// The renderer's fixture with the script host started: chunks run from tests, and the
// "ScriptError" reports they cause collected.
#include "app/GameEngine.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "render/RenderFixture.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

class ScriptRenderFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        GetMetaClassDescription<D3DTexture>();
        ResetFrameClock();
        GameEngine::ResetLoopState();
        Errors().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
        ScriptManager::Initialize();
    }
    void TearDown() override {
        // Shut down while the watcher is still in place, so reports made here are collected too.
        ScriptManager::Shutdown();
        SetConsoleReportWatcher(mOldWatcher);
        ResetFrameClock();
        GameEngine::ResetLoopState();
        RenderFixture::TearDown();
    }

    // Runs a chunk that must succeed.
    static void Ok(const std::string& text) {
        lua_State* L = ScriptManager::GetState();
        int status = luaL_loadbuffer(L, text.data(), text.size(), "=test");
        // A chunk that fails to compile is not called; either failure leaves its message on top of
        // the stack for the expectation below.
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        EXPECT_EQ(status, 0) << text << ": " << (status ? lua_tostring(L, -1) : "");
        lua_settop(L, 0);
    }
    // A global's truth value.
    static bool Global(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        // Lua's truth: an unset global gives false, but 0 gives true.
        const bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> errors;
        return errors;
    }

private:
    static void Record(int, const char* channel, const String& text) {
        if (channel && std::string(channel) == "ScriptError") Errors().push_back(text.c_str());
    }
    ConsoleReportWatcher mOldWatcher = nullptr;
};

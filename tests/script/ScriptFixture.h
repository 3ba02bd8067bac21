#pragma once
// A started script host with every console report recorded; the host is shut
// down and the allocation limit lifted after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "script/LuaAdaptation.h"
#include "script/ProtectedCall.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}

struct Report {
    std::string channel;
    std::string text;
    int level = 0;
};

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Reports().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        ScriptManager::SetAllocationLimit(0);
        SetConsoleReportWatcher(mOldWatcher);
    }

    static std::vector<Report>& Reports() {
        static std::vector<Report> reports;
        return reports;
    }
    static void Record(int level, const char* channel, const String& text) {
        Reports().push_back({channel ? channel : "", std::string(text.c_str(), text.size()), level});
    }
    static std::vector<Report> On(const char* channel) {
        std::vector<Report> found;
        for (const Report& r : Reports())
            if (r.channel == channel) found.push_back(r);
        return found;
    }

    // Runs a chunk in the main state, as the engine runs a game's code; "" on success,
    // else the error message.
    std::string Run(const std::string& text, const char* chunk = "=test") {
        L = ScriptManager::GetState();
        int status = luaL_loadbuffer(L, text.data(), text.size(), chunk);
        if (status == 0) status = ScriptManager::ProtectedCall(L, 0, 0);
        std::string error = status == 0 ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_settop(L, 0);
        return error;
    }
    // Runs `call`, which must not fail; its "ScriptError" reports, joined.
    std::string RunForErrors(const std::string& call) {
        Reports().clear();
        EXPECT_EQ(Run(call), "") << call;
        std::string errors;
        for (const Report& r : On("ScriptError")) errors += r.text;
        return errors;
    }
    double Number(const char* global) {
        lua_getglobal(L, global);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    std::string Text(const char* global) {
        lua_getglobal(L, global);
        const char* value = lua_tostring(L, -1);
        std::string text = value ? value : "<nil>";
        lua_pop(L, 1);
        return text;
    }
    int Type(const char* global) {
        lua_getglobal(L, global);
        int type = lua_type(L, -1);
        lua_pop(L, 1);
        return type;
    }

    lua_State* L = nullptr;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

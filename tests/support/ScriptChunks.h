#pragma once
// Script chunks run from tests in the script host's state, and the "ScriptError"
// reports they cause (collected once Record is the console's report watcher).
#include "core/Console.h"
#include "core/String.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

struct ScriptChunks {
    // Runs a chunk that must succeed.
    static void Ok(const std::string& text) {
        lua_State* L = ScriptManager::GetState();
        int status = luaL_loadbuffer(L, text.data(), text.size(), "=test");
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        EXPECT_EQ(status, 0) << text << ": " << (status ? lua_tostring(L, -1) : "");
        lua_settop(L, 0);
    }
    // A global's truth value.
    static bool Global(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        const bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> errors;
        return errors;
    }
    static void Record(int, const char* channel, const String& text) {
        if (channel && std::string(channel) == "ScriptError") Errors().push_back(text.c_str());
    }
};

#include "script/LUAPropertyKeyCallback.h"

#include "core/CRC32.h"
#include "core/Console.h"
#include "script/CollectorPause.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// globals[name], through the globals' metamethods; run protected so that a
// metamethod's error stays in the script state.
int GetGlobal(lua_State* L) {
    lua_gettable(L, LUA_GLOBALSINDEX);
    return 1;
}

}  // namespace

LUAPropertyKeyCallback::LUAPropertyKeyCallback() : FunctionBase(kKind) {}

LUAPropertyKeyCallback::~LUAPropertyKeyCallback() {
    lua_State* L = ScriptManager::GetState();
    if (L && mFunctionReference != LUA_NOREF && mFunctionReference != LUA_REFNIL &&
        mStateGeneration == ScriptManager::GetStateGeneration())
        luaL_unref(L, LUA_REGISTRYINDEX, mFunctionReference);
    mFunctionName.clear();
    mKeyName.clear();
    mpPropertySet = nullptr;
}

bool LUAPropertyKeyCallback::SetFunction(const String& name) {
    mFunctionName = name;
    mFunctionReference = LUA_REFNIL;
    lua_State* L = ScriptManager::GetState();
    if (!L) return false;
    mStateGeneration = ScriptManager::GetStateGeneration();
    lua_pushcfunction(L, GetGlobal);
    lua_pushlstring(L, name.c_str(), name.size());
    if (ScriptManager::PCall(L, 1, 1) != 0) {
        ConsoleReportScriptText(0, "ScriptError", ScriptManager::ErrorText(L, -1));
        lua_pop(L, 1);
        return false;
    }
    const bool function = lua_isfunction(L, -1);
    mFunctionReference = luaL_ref(L, LUA_REGISTRYINDEX);
    return function;
}

uint32_t LUAPropertyKeyCallback::GetFunctionKey() const {
    return CRC32(0, mFunctionName.c_str(), uint32_t(mFunctionName.size()));
}

void LUAPropertyKeyCallback::Invoke(void*, MetaClassDescription*) {
    lua_State* L = ScriptManager::GetState();
    if (!L || mFunctionReference == LUA_NOREF || mFunctionReference == LUA_REFNIL ||
        mStateGeneration != ScriptManager::GetStateGeneration())
        return;
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mFunctionReference);
    int index = lua_gettop(L);
    lua_pushlstring(L, mKeyName.c_str(), mKeyName.size());
    if (mpPropertySet)
        ScriptManager::PushPropertyKeyValue(L, mpPropertySet, mKeyName);
    else
        lua_pushnil(L);
    ScriptManager::CallFunctionAtStack(L, index, mFunctionName);
    // The results are not used.
    lua_settop(L, top);
}

bool LUAPropertyKeyCallback::IsSameCallback(const FunctionBase& other) const {
    auto* o = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    return o && o->mFunctionName == mFunctionName;
}

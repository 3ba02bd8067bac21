#include "script/LUAPropertyKeyCallback.h"

#include "core/CRC32.h"
#include "core/Console.h"
#include "script/CollectorPause.h"
#include "script/ProtectedCall.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}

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
    // globals[name] through the globals' metamethods, and the reference, behind the door:
    // a metamethod's error stays in the script state.
    bool function = false;
    int reference = LUA_REFNIL;
    auto take = [&name, &function, &reference](lua_State* state) {
        lua_pushlstring(state, name.c_str(), name.size());
        lua_gettable(state, LUA_GLOBALSINDEX);
        function = lua_isfunction(state, -1);
        reference = luaL_ref(state, LUA_REGISTRYINDEX);
    };
    if (ScriptManager::RunProtected(L, take) != 0) {
        ConsoleReportScriptText(0, "ScriptError", ScriptManager::ErrorText(L, -1));
        lua_pop(L, 1);
        return false;
    }
    mFunctionReference = reference;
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
    // The function and its arguments pushed behind the door: a push may run a finalizer.
    auto push = [this](lua_State* state) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, mFunctionReference);
        lua_pushlstring(state, mKeyName.c_str(), mKeyName.size());
        if (mpPropertySet)
            ScriptManager::PushPropertyKeyValue(state, mpPropertySet, mKeyName);
        else
            lua_pushnil(state);
    };
    if (ScriptManager::RunProtected(L, push, 0, 3) != 0) {
        ScriptManager::ReportProtectedError(L, String("The script callback \"").append(mFunctionName).append("\""));
        lua_settop(L, top);
        return;
    }
    ScriptManager::CallFunctionAtStack(L, top + 1, mFunctionName);
    // The results are not used.
    lua_settop(L, top);
}

bool LUAPropertyKeyCallback::IsSameCallback(const FunctionBase& other) const {
    auto* o = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    return o && o->mFunctionName == mFunctionName;
}

/*
 * Binds a property key to a Lua function. SetFunction resolves the global's name once into a
 * reference in the engine's store, and Invoke later pushes that value with the key's name and
 * value and calls it. The reference means something only with the state generation saved beside
 * it, so Invoke and the destructor compare generations first.
 */
#include "script/LUAPropertyKeyCallback.h"

#include "core/CRC32.h"
#include "core/Console.h"
#include "script/EngineStore.h"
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
    // Reference numbers start afresh in a new state's store, so releasing an old one there could
    // free another holder's value.
    if (L && mFunctionReference != LUA_NOREF && mFunctionReference != LUA_REFNIL &&
        mStateGeneration == ScriptManager::GetStateGeneration())
        ScriptManager::ReleaseEngineReference(L, mFunctionReference);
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
    // MakeEngineReference pops the global's value, so the work leaves the stack level; nil yields
    // LUA_REFNIL, which Invoke skips.
    auto take = [&name, &function, &reference](lua_State* state) {
        lua_pushlstring(state, name.c_str(), name.size());
        lua_gettable(state, LUA_GLOBALSINDEX);
        function = lua_isfunction(state, -1);
        reference = ScriptManager::MakeEngineReference(state);
    };
    if (ScriptManager::RunProtected(L, take) != 0) {
        ConsoleReportScriptText(0, "ScriptError", ScriptManager::ErrorText(L, -1));
        lua_pop(L, 1);
        return false;
    }
    // After an error the member keeps LUA_REFNIL instead, and Invoke returns early.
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
    // With 3 values already present, the function goes to index 4 (top + 1), the key name to 5,
    // its value to 6.
    int top = lua_gettop(L);
    ScriptManager::PushEngineReference(L, mFunctionReference);
    lua_pushlstring(L, mKeyName.c_str(), mKeyName.size());
    if (mpPropertySet)
        ScriptManager::PushPropertyKeyValue(L, mpPropertySet, mKeyName);
    else
        lua_pushnil(L);
    ScriptManager::CallFunctionAtStack(L, top + 1, mFunctionName);
    // The results are not used.
    lua_settop(L, top);
}

bool LUAPropertyKeyCallback::IsSameCallback(const FunctionBase& other) const {
    auto* o = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    // The cast gives null for another kind of callback, which therefore never matches; key and set
    // are not compared.
    return o && o->mFunctionName == mFunctionName;
}

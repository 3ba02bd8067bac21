/*
 * Holds a function's texts back until registration, and wraps each script function body in its
 * argument and result checks.
 */
#include "agent_api/AgentFunctionRegObject.h"

// kBeforeFirst takes 0, so kCount is one more than the number of listed names.
static_assert(int(LuaAgentPlace::kCount) - 1 == 65, "\"LuaAgent\" holds 65 functions");
static_assert(int(LuaActingPlace::kCount) - 1 == 2, "\"LuaActing\" holds 2 functions");

AgentFunctionRegObject::AgentFunctionRegObject(LuaFunctionList& list, int place, const char* name,
                                               const char* prototype, const char* category, const char* help,
                                               lua_CFunction function)
    : LuaFunctionRegObject(list, place, nullptr, nullptr, nullptr, nullptr, function),
      mTexts{name, prototype, category, help} {}

void AgentFunctionRegObject::Register() {
    mName = mTexts[0];
    mPrototype = mTexts[1];
    mCategory = mTexts[2];
    mHelp = mTexts[3];
    LuaFunctionRegObject::Register();
}

int RunAgentFunction(lua_State* L, ScriptFrame& frame, int arguments, int results,
                     void (*body)(lua_State*, ScriptFrame&)) {
    if (arguments == kOptionalArguments)
        frame.AcceptAny();
    else if (!frame.Accept(arguments))
        return 0;
    body(L, frame);
    // Unchecked results are whatever the body left on the stack, so it must clear its arguments
    // first or they are returned too.
    return results == kUncheckedResults ? lua_gettop(L) : frame.Results(results);
}


// LuaInput: the input mappers for scripts. A mapper is named by its resource
// name (its extension made "imap") or given as its script object; edits change
// the loaded mapper for everybody and reach its file only when it is saved.
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "resource/HandleBase.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(InputScriptFunctions)

namespace {

// The mapper of argument 1, loaded on demand; null when it cannot be had.
InputMapper* MapperAt(lua_State* L) {
    const Handle<InputMapper> handle = ScriptManager::ToHandle<InputMapper>(L, 1);
    if (!handle.mpHandleObjectInfo || handle.GetTypeDescription() != GetMetaClassDescription<InputMapper>())
        return nullptr;
    return static_cast<InputMapper*>(handle.GetHandleObjectPointer());
}

// A mapping's callback: a function or its name; nil or "" is none. False (said) for
// anything else: the caller then changes nothing.
bool FunctionNameAt(lua_State* L, int index, String& name) {
    return ScriptManager::ToCallbackName(L, index, InputMapper::kMappingCallback, name);
}

// The shape shared by the three setters: (mapper, index, value); `apply`
// reads the value (argument 3) and sets it.
template <class Apply>
int SetMappingField(lua_State* L, ScriptFrame& frame, Apply apply) {
    if (!frame.Accept(3)) return 0;
    InputMapper* mapper = MapperAt(L);
    const int index = ScriptManager::ToInteger(L, 2);
    const bool applied = mapper && apply(*mapper, index);
    lua_settop(L, 0);
    if (mapper && !applied) frame.Report("the index names no mapping");
    return frame.Results(0);
}

} // namespace

SCRIPT_FUNCTION(LuaInput, 1, InputMapperIsActive, "bool InputMapperIsActive(inputMapper)",
                "Is an input mapper active?\n") {
    frame.AcceptAny();
    InputMapper* mapper = MapperAt(L);
    lua_settop(L, 0);
    if (mapper) {
        lua_pushboolean(L, mapper->IsActive());
    } else {
        // Nil, said once: the name's reader may have said it already.
        if (!frame.HasReported()) frame.Report("the input mapper does not load");
        lua_pushnil(L);
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaInput, 2, InputMapperActivate, "nil InputMapperActivate(inputMapper)",
                "Activate an input mapper.\nOptional 2nd parameter is a boolean: true activates, false deactivates.") {
    frame.AcceptAny();
    InputMapper* mapper = MapperAt(L);
    // Left out, it activates; given, its truth value decides: nil and false deactivate
    // (a flag kept in a variable, nil for off), 0 activates.
    const bool active = frame.Count() < 2 || lua_toboolean(L, 2);
    lua_settop(L, 0);
    if (mapper) mapper->SetActive(active);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaInput, 3, InputMapperDeactivate, "nil InputMapperDeactivate(inputMapper)",
                "Deactivate an input mapper") {
    if (!frame.Accept(1)) return 0;
    InputMapper* mapper = MapperAt(L);
    lua_settop(L, 0);
    if (mapper) mapper->SetActive(false);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaInput, 4, InputMapperDeactivateAll, "nil InputMapperDeactivateAll()",
                "Deactivate all input mappers") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    // Mappers activated since the last update stay active.
    InputMapper::DeactivateAllActive();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaInput, 5, InputMapperAddEvent, "nil InputMapperAddEvent(inputMapper)",
                "Add an event to an input mapper\nOptional parameters are inputCode, eventType, and script callback") {
    frame.AcceptAny(4, "the input mapper");
    const int n = frame.Count();
    InputMapper* mapper = MapperAt(L);
    InputCode code = 0;
    InputMapper::EventType type = 0;
    String function;
    bool taken = true;
    // Read by the count: the code with 2 to 4 arguments, the type with 3 or 4, the function
    // with 4 (nil there is no function); with 1, or 5 and more, none of them. A nil code or
    // type is said by the number reader.
    if (n >= 2 && n <= 4) {
        code = ScriptManager::ToInteger(L, 2);
        if (n >= 3) type = ScriptManager::ToInteger(L, 3);
        if (n == 4) taken = FunctionNameAt(L, 4, function);
    }
    lua_settop(L, 0);
    if (mapper && taken) mapper->AddMapping(code, type, function);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaInput, 6, InputMapperDeleteEvent, "nil InputMapperDeleteEvent(inputMapper,eventIndex)",
                "Delete an event to an input mapper") {
    if (!frame.Accept(2)) return 0;
    InputMapper* mapper = MapperAt(L);
    const int index = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    // At or past the end removes the last mapping.
    if (mapper && !mapper->RemoveMapping(index)) frame.Report("the index names no mapping");
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaInput, 7, InputMapperSetInput, "nil InputMapperSetInput(inputMapper,eventIndex,inputCode)",
                "Set the input code for a mapped event") {
    return SetMappingField(L, frame, [L](InputMapper& m, int index) {
        return m.SetMappingInputCode(index, ScriptManager::ToInteger(L, 3));
    });
}

SCRIPT_FUNCTION(LuaInput, 8, InputMapperSetEvent, "nil InputMapperSetEvent(inputMapper,eventIndex,eventType)",
                "Set the event type for a mapped event") {
    return SetMappingField(L, frame, [L](InputMapper& m, int index) {
        return m.SetMappingEvent(index, ScriptManager::ToInteger(L, 3));
    });
}

SCRIPT_FUNCTION(LuaInput, 9, InputMapperSetCallback, "nil InputMapperSetCallback(inputMapper,eventIndex,callback)",
                "Set the callback for a mapped event") {
    if (!frame.Accept(3)) return 0;
    InputMapper* mapper = MapperAt(L);
    const int index = ScriptManager::ToInteger(L, 2);
    String name;
    const bool taken = FunctionNameAt(L, 3, name);
    lua_settop(L, 0);
    if (!mapper || !taken) return frame.Results(0);
    if (!mapper->SetMappingScriptFunction(index, name))
        frame.Report("the index names no mapping");
    else  // The mapping keeps the name cut at its "(": the name looked up when it is due.
        ScriptManager::NoteCallbackName(InputMapper::kMappingCallback, mapper->GetMapping(index)->mScriptFunction);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaInput, 10, InputMapperQueueEvent, "nil InputMapperQueueEvent(inputCode,eventType)",
                "Queue an input event") {
    frame.AcceptAny();
    // A type left out is 0; given, it is read as a number, nil included. A nil agent is no
    // agent, as one left out.
    const InputCode code = ScriptManager::ToInteger(L, 1);
    const InputMapper::EventType type = frame.Count() >= 2 ? ScriptManager::ToInteger(L, 2) : 0;
    const Ptr<Agent> agent = frame.Count() >= 3 && !lua_isnil(L, 3) ? ScriptManager::ToAgent(L, 3) : Ptr<Agent>();
    lua_settop(L, 0);
    if (code >= 1 && code <= eInputCode_MouseRollover) {
        const Vector2 at = GameWindow::GetNormalizedCursorPosition();
        InputMapper::QueueRawEvent(code, type, at.x, at.y, agent.Get());
    }
    return frame.Results(0);
}

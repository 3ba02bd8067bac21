#include "script/ScriptManager.h"

#include "core/Console.h"
#include "core/Seams.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/HandleBase.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "script/Collector.h"
#include "script/EngineStore.h"
#include "script/LuaAdaptation.h"
#include "script/ProtectedCall.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptExecution.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

extern "C" {
#include <lauxlib.h>
}

namespace ScriptManager {

lua_State* gpCurrentCoroutine = nullptr;
MemoryHeap gScriptHeap;
ScriptObject* gpCurrentThread = nullptr;

namespace {

constexpr size_t kScriptHeapBytes = 0x200000;

// Defines the host's own Lua functions; its chunk name is the text itself.
constexpr const char kBootText[] =
    "function vqCreateCoroutine(func) return coroutine.create(func) end\n"
    "function vqResumeCoroutine(co, ...) return coroutine.resume(co, ...) end\n"
    "_vqbCollectGlobals = true\n"
    "function vqSetErrorOnGlobalCreation() _vqbCollectGlobals = false end\n"
    "function vqDoSystemFile(file) _vqbCollectGlobals = true dofile(file) _vqbCollectGlobals = false end\n";

lua_State* gState = nullptr;
std::vector<LuaFunctionList*> gCategoryList;
std::set<LuaFunctionRegObject*> gRegistrationSet;
int gObjectKeyReference = LUA_NOREF;
int gCreateReference = LUA_NOREF;
int gResumeReference = LUA_NOREF;
int gMetaTableReference = LUA_NOREF;
const String gMetaTableName("PropertySetMetaTable");
bool gCallbacksAsThreads = true;
String gPendingScript;
bool gRestart = false;
PendingScriptFailure gPendingFailure = nullptr;
// Where a script asked for the pending one ("x.lua:3: NewGame"); empty for the command line
// and a loaded save.
String gPendingCaller;
ScriptFailureHandler gFailureHandler = nullptr;
String gCurrentScriptName;
uint64_t gStateGeneration = 0;

// Runs the global function `name` (with `argument`, when given), protected, the read of
// the global too (a strict script's _G.__index raises there): an error is said as
// `what`'s, and start-up goes on.
void CallGlobalProtected(lua_State* L, const char* name, const String* argument, const String& what) {
    const int top = lua_gettop(L);
    auto read = [name](lua_State* state) { lua_getglobal(state, name); };
    if (!RunReported(L, what, read, 0, 1)) return;
    if (argument) lua_pushlstring(L, argument->c_str(), argument->size());
    if (ProtectedCall(L, argument ? 1 : 0, 0) != 0) ReportProtectedError(L, what);
    lua_settop(L, top);
}

// While one lives (given true), the game's scripts close (StateCloses).
class StateClosing {
public:
    explicit StateClosing(bool closes = true) : mCloses(closes) { CloseState::gClosing += mCloses; }
    ~StateClosing() { CloseState::gClosing -= mCloses; }
    StateClosing(const StateClosing&) = delete;
    StateClosing& operator=(const StateClosing&) = delete;

private:
    int mCloses;
};

// The object cache's loading call: the text (or the function its name names) runs to its
// end at once, as no thread, and so does every engine callback it meets (a wait in them is
// said as outside a thread): the load that runs it goes on only after it; its results are
// dropped.
void RunLoadingCallText(const String& text) {
    bool callbacksAsThreads = gCallbacksAsThreads;
    gCallbacksAsThreads = false;
    RunCallbackText(kLoadingCallKind, text);
    gCallbacksAsThreads = callbacksAsThreads;
}

// The preferences' String value of `key` (searching parents); empty when
// there are no preferences or no such key.
String PrefsText(const char* key) {
    String value;
    Handle<PropertySet> prefs = Seams::GetPrefs();
    if (PropertySet* set = prefs.operator->()) set->GetKeyValue<String>(String(key), value, true);
    return value;
}

// The property set of the script table at slot 1 and the key at slot 2 as
// text; false when there is no key text or no set.
bool ResolvePropertyKey(lua_State* L, Handle<PropertySet>& set, String& key) {
    set = Seams::ScriptPropertySetOfTable(L, 1);
    const char* text = lua_tostring(L, 2);
    key = text ? text : "";
    return !key.empty() && set.operator->() != nullptr;
}

}  // namespace

lua_State* GetState() { return gState; }
size_t GetMemoryInUse() { return gScriptHeap.GetBytesInUse(); }

void Initialize() {
    // A restart reuses the heap as it is.
    gScriptHeap.Create(kScriptHeapBytes, true);
    gState = lua_newstate(LuaAlloc, nullptr);
    if (!gState) {
        ConsoleReport(0, "ScriptError", String("The script state could not be made"));
        return;
    }
    lua_State* L = gState;
    // The allocator is given its state from here on: a step due raises that state's step point.
    lua_setallocf(L, LuaAlloc, L);
    ++gStateGeneration;
    InstallPanicReport(L);
    OpenCollector(L);
    OpenLibraries(L);

    lua_pushcfunction(L, AlertHandler);
    lua_setglobal(L, "_ALERT");
    lua_pushcfunction(L, PrintHandler);
    lua_setglobal(L, "print");

    gCategoryList.clear();
    for (const ScriptCategory& category : kScriptCategories) gCategoryList.push_back(category.registerAll());

    lua_pushstring(L, "__ScriptObject");
    gObjectKeyReference = MakeEngineReference(L);

    lua_dostring(L, kBootText);

    luaL_newmetatable(L, gMetaTableName.c_str());
    lua_pushcfunction(L, ObjectIndexHandler);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, ObjectNewIndexHandler);
    lua_setfield(L, -2, "__newindex");
    // Shared by every set's table: a game's getmetatable gives its name, not the table (a
    // "__mode" written there would make every set's table weak), and its setmetatable on a
    // set's table is refused.
    lua_pushstring(L, gMetaTableName.c_str());
    lua_setfield(L, -2, "__metatable");
    gMetaTableReference = MakeEngineReference(L);

    lua_getglobal(L, "vqCreateCoroutine");
    gCreateReference = MakeEngineReference(L);
    lua_getglobal(L, "vqResumeCoroutine");
    gResumeReference = MakeEngineReference(L);

    lua_settop(L, 0);
    ObjCache::SetLoadingCallRunner(&RunLoadingCallText);
    SetScriptPlaceSource(&GetRunningScriptLocation);
    StartCollector(L);
}

bool IsHostChunk(const char* source) { return source && std::strcmp(source, kBootText) == 0; }

void ClearAll(bool scriptsClose) {
    Seams::ScriptObjectsReleaseAll();
    UnlinkAllThreads();
    {
        // The old game's garbage, when its scripts close: what its finalizers call of the
        // engine then does nothing.
        StateClosing closing(scriptsClose);
        CollectGarbage();
    }
    Seams::PlaybackControllerCollectUnreferenced();
}

void Shutdown() {
    ClearAll();
    if (gState) {
        StateClosing closing;
        ReleaseEngineReference(gState, gObjectKeyReference);
        // The finalizers of what the game still holds run inside the close: said, not dropped.
        CloseCollectedState(gState);
    }
    gState = nullptr;
    gObjectKeyReference = gCreateReference = gResumeReference = gMetaTableReference = LUA_NOREF;
    Seams::PlaybackControllerCollectUnreferenced();
}

bool RestartWithScript(const String& name, const String& caller) {
    Shutdown();
    Initialize();
    lua_State* L = gState;
    bool ok = false;
    // The script is the current one from its first line: a game saved while it
    // loads is restored by running it again.
    const String previousName = gCurrentScriptName;
    gCurrentScriptName = name;
    if (L) {
        int status = LoadScriptFile(L, name.c_str());
        // A script that cannot be read is the caller's mistake: said at the caller's line.
        if (status == LUA_ERRRUN && !caller.empty()) {
            lua_pushfstring(L, "%s: %s", caller.c_str(), lua_tostring(L, -1));
            lua_remove(L, -2);
        }
        ok = RunLoadedChunk(L, status) == 0;
        lua_settop(L, 0);
        CallGlobalProtected(L, "vqSetErrorOnGlobalCreation", nullptr,
                            String("The start of the script \"").append(name).append("\""));
    }
    gpCurrentCoroutine = nullptr;
    gpCurrentThread = nullptr;
    if (ok) {
        gCurrentScriptName = name;
    } else {
        gCurrentScriptName = previousName;
        ConsoleReport(0, "ScriptOutput", name);
    }
    return ok;
}

void SetPendingScript(const String& name, bool restart, PendingScriptFailure onFailure) {
    gPendingScript = name;
    gRestart = restart;
    gPendingFailure = onFailure;
    gPendingCaller.clear();
}

const String& GetPendingScript() { return gPendingScript; }

void RequestScript(const char* what, const String& name, bool restart, const String& place) {
    // An empty name loads nothing, and a headless run would wait for ever; one with a NUL
    // or control byte would load another file (the name cut at its NUL) or none.
    const std::string refusal = FileSysBase::NameRefusal(std::string_view(name.c_str(), name.size()));
    String caller = place;
    if (!caller.empty()) caller.append(": ").append(what);
    if (!refusal.empty()) {
        String where = place;
        if (!where.empty()) where.append(": ");
        where.append(what).append(": the script's name ");
        if (!name.empty()) where.append("\"").append(name).append("\" ");
        ConsoleReport(0, "ScriptError", where.append(refusal.c_str()).append("; nothing is loaded"));
        ReportScriptFailure(String(what).append(" \"").append(name).append("\""));
        return;
    }
    SetPendingScript(name, restart);
    gPendingCaller = caller;
}

void SetScriptFailureHandler(ScriptFailureHandler handler) { gFailureHandler = handler; }

void ReportScriptFailure(const String& what) {
    if (gFailureHandler) gFailureHandler(what);
}

void Update() {
    if (!gPendingScript.empty()) {
        if (gRestart) {
            Seams::DialogManagerClearAll();
            ClearAll();
            Seams::ClearRuntimeProperties();
            // A new game: what a loaded save still had to place is not its.
            Seams::ForgetLoadedSaveGame();
            gRestart = false;
        }
        String name = gPendingScript;
        PendingScriptFailure onFailure = gPendingFailure;
        const String caller = gPendingCaller;
        gPendingScript.clear();
        gPendingFailure = nullptr;
        gPendingCaller.clear();
        if (!RestartWithScript(name, caller)) {
            if (onFailure)
                onFailure(name);
            else
                ReportScriptFailure(String("The script \"").append(name).append("\""));
        }
    }
    StepCollector(gState);
    UpdateThreads();
}

void RunProjectScript() {
    if (!gState) return;
    String script = PrefsText("Project Script");
    if (script.empty()) return;
    const bool failed = lua_dofile(gState, script.c_str()) != 0;
    lua_settop(gState, 0);
    if (failed) ReportScriptFailure(String("The script \"").append(script).append("\""));
}

void DoSystemFile() {
    if (!gState) return;
    String file = PrefsText("LUA System File");
    if (file.empty()) return;
    // Protected: a missing system file, or its function taken away, must not end the process.
    CallGlobalProtected(gState, "vqDoSystemFile", &file, String("The script \"").append(file).append("\""));
}

void CollectGarbage() { CollectFully(gState); }

uint64_t GetStateGeneration() { return gStateGeneration; }
bool GetCallbacksAsThreads() { return gCallbacksAsThreads; }
void SetCallbacksAsThreads(bool on) { gCallbacksAsThreads = on; }
const String& GetCurrentScriptName() { return gCurrentScriptName; }
void SetCurrentScriptName(const String& name) { gCurrentScriptName = name; }
int GetObjectKeyReference() { return gObjectKeyReference; }
int GetCreateReference() { return gCreateReference; }
int GetResumeReference() { return gResumeReference; }
int GetMetaTableReference() { return gMetaTableReference; }
const String& GetMetaTableName() { return gMetaTableName; }

void SetTrace(const char* name, bool on) {
    for (LuaFunctionList* list : gCategoryList)
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record))
            // A record may keep its texts until it is registered.
            if (record->mName && std::strcmp(record->mName, name) == 0) record->mTrace = on;
}

void RegisterCategory(LuaFunctionList& list) {
    for (LuaFunctionRegObject* record = list.mpHead; record; record = LuaFunctionList::Next(record))
        record->Register();
    gCategoryList.push_back(&list);
}

const std::vector<LuaFunctionList*>& GetCategoryList() { return gCategoryList; }
std::set<LuaFunctionRegObject*>& GetRegistrationSet() { return gRegistrationSet; }

int ObjectIndexHandler(lua_State* L) {
    Handle<PropertySet> set;
    String key;
    if (!ResolvePropertyKey(L, set, key)) return 0;
    return Seams::ScriptPushPropertyKeyValue(L, set, key);
}

int ObjectNewIndexHandler(lua_State* L) {
    Handle<PropertySet> set;
    String key;
    if (ResolvePropertyKey(L, set, key)) Seams::ScriptSetPropertyKeyValue(L, set, key, 3);
    return 0;
}

}  // namespace ScriptManager

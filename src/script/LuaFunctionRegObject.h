#pragma once
// Script-function registration: every function the engine offers to Lua is a
// plain lua_CFunction with one static registration record carrying its name,
// prototype, category and help text. The records of one category form its
// function list; the category's register-all (ScriptCategories.h) enters every
// record's function into the Lua globals of each new script state.
//
// Defining a script function (in the category's file of functions):
//
//     #include "script/LuaFunctionRegObject.h"
//     SCRIPT_FUNCTION_FILE(StringScriptFunctions)   // once per file, see below
//
//     SCRIPT_FUNCTION(LuaString, 1, StringPath, "string StringPath(input)", "help") {
//         if (!frame.Accept(1)) return 0;           // count check, then trace line
//         String path = ...read argument 1...;
//         lua_settop(L, 0);
//         lua_pushstring(L, path.c_str());
//         return frame.Results(1);                  // result check
//     }
//
// The second argument is the function's position in its category's list
// (1-based): lists are ordered by it whatever order the files are linked in,
// so one category may be spread over several files. The body sees `L` and
// `frame` (ScriptFrame below). Numbers cross the boundary only through
// ScriptManager::PushNumber / ToNumber (ScriptNumber.h).
//
// The engine is a static library, so a file holding nothing but records would
// be dropped by the linker: SCRIPT_FUNCTION_FILE(Id) defines the file's anchor,
// and the shell's list of such files (app/ScriptFunctionFiles.cpp) names the anchor.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/LinkedList.h"
#include "core/String.h"

extern "C" {
#include <lua.h>
}

class LuaFunctionRegObject;
using LuaFunctionList = LinkedList<LuaFunctionRegObject>;

class LuaFunctionRegObject : public ListNode<LuaFunctionRegObject> {
public:
    // Links the record into `list` before the first record of a higher position.
    LuaFunctionRegObject(LuaFunctionList& list, int position, const char* name, const char* prototype,
                         const char* category, const char* help, lua_CFunction function);
    virtual ~LuaFunctionRegObject() = default;
    LuaFunctionRegObject(const LuaFunctionRegObject&) = delete;
    LuaFunctionRegObject& operator=(const LuaFunctionRegObject&) = delete;

    // Sets the global of the record's name to its function in the current state
    // and enters the record into the registration set.
    virtual void Register();

    lua_CFunction GetFunction() const { return mFunction; }
    int GetPosition() const { return mPosition; }

    // Set and cleared by ScriptManager::SetTrace; kept across restarts.
    bool mTrace = false;
    // Entered into the registration set by an earlier Register: every new script state
    // registers every record again, and the set keeps them across states.
    bool mInRegistrationSet = false;
    const char* mName;
    const char* mPrototype;
    const char* mCategory;
    const char* mHelp;

private:
    lua_CFunction mFunction;
    int mPosition;
};

// The shared calling convention of script functions.
class ScriptFrame {
public:
    ScriptFrame(lua_State* state, const LuaFunctionRegObject& record)
        : L(state), mRecord(record), mCount(lua_gettop(state)) {
        NoteCall(state, record, mCount);
    }

    // The number of arguments the script passed.
    int Count() const { return mCount; }

    // Exactly `count` arguments, then the trace line. On another count: one
    // "ScriptError" report (location, then name), the stack emptied, false; the
    // function then returns 0, so the caller gets no results.
    bool Accept(int count) { return AcceptBetween(count, count); }
    bool AcceptBetween(int low, int high) {
        if (mCount < low || mCount > high) return Refuse();
        Trace();
        return true;
    }
    // For functions that take any count: only the trace line.
    void AcceptAny() { Trace(); }
    // The same for a function whose optional arguments are read only in calls of at most
    // `most` arguments: a call of more still does what its count makes it do, and is said
    // on "ScriptWarning" (SayUnread), since one argument too many would otherwise turn the
    // optional ones off in silence.
    void AcceptAny(int most, const char* read) {
        Trace();
        SayUnread(most, read);
    }
    // "7 arguments given; the arguments past the name and the set are not read" on
    // "ScriptWarning" when more than `most` were given. `read` names what such a call
    // still reads; null when it reads none.
    void SayUnread(int most, const char* read);
    // For functions whose trace line comes before the count check.
    bool TraceThenAccept(int count) {
        Trace();
        return mCount == count ? true : Refuse();
    }

    // Raises the error value on top of the stack in the calling script once the body
    // has returned, so that what the body's frames hold is let go first: a body returns
    // what this gives. Lua's own raising (luaL_error, lua_error) inside a body would
    // long-jump past those frames' destructors.
    int RaiseAfterReturn() { return kRaiseAfterReturn; }
    static constexpr int kRaiseAfterReturn = -0x7fff;
    // Yields the calling coroutine once the body has returned, for one frame (the stack
    // emptied; ScriptManager::YieldIntoWait yields into a wait): a body returns what this
    // gives, once ScriptManager::WaitingThread or YieldTaken has said that the coroutine can
    // yield there. Nothing of the body's frames lives across the yield.
    int YieldAfterReturn() {
        lua_settop(L, 0);
        return kYieldAfterReturn;
    }
    static constexpr int kYieldAfterReturn = -0x7ffe;

    // One "ScriptOutput" report with the script location while the trace flag is on.
    void Trace() {
        if (mRecord.mTrace) TraceLine();
    }

    // Compares the values on the stack with the promised count (a "ScriptError"
    // report on a difference) and returns the number on the stack.
    int Results(int promised) {
        int top = lua_gettop(L);
        if (top != promised) WrongResults();
        return top;
    }

    // The "ScriptError" report of a wrong count, the stack emptied; false.
    bool Refuse();
    // One "ScriptError" report: the script location, the function's name and `reason`
    // (to its length: a NUL in it is shown, not an end).
    void Report(std::string_view reason);
    // The same on "ScriptWarning": a state a sound game may meet on purpose, worth
    // knowing but no mistake (a headless run does not fail on it).
    void Warn(std::string_view reason);
    // The same on "MissingFile": a file the script named that no folder of the game holds.
    void ReportMissingFile(std::string_view reason);
    // The warning of a function that makes a new file given the name of a file the
    // game has: a game may make sure of a file this way, and the one there stays.
    // `answer` is what the script gets ("false"; null when the function answers nothing).
    void WarnFileKept(const String& name, const char* answer);
    // A name the script gave for a file: true when FileSysBase::NameRefusal allows it,
    // else one "ScriptError" report that quotes it and says why, and false. Every
    // script function whose name reaches the file system asks this first.
    bool AcceptFileName(const String& name);
    // Whether this call has made a "ScriptError" report since it began (a reader said
    // an argument): a check of the empty text the reader made of it says nothing more.
    bool HasReported() const;
    // A number the script gave for a play's length, a time or a speed (`what`: "the
    // length"): true when it is finite (and 0 or more with `nonNegative`), else one
    // "ScriptError" report that says what was given, and false: the caller then
    // changes nothing, since a length, wait or fade that never ends would keep a play,
    // and whatever waits on it, going for ever.
    bool AcceptFinite(const char* what, float number, bool nonNegative = false);
    // `name` in double quotes, every byte as given: the console shows its control bytes
    // escaped, so that a report shows what the script passed.
    static std::string Quoted(const String& name);

private:
    // Kept for the readers of arguments (RunningScriptFunction). A plain record, no
    // destructor: a frame may be left by a long jump (an error).
    static void NoteCall(lua_State* L, const LuaFunctionRegObject& record, int count);
    void ReportOn(const char* channel, std::string_view reason);
    void TraceLine();
    void WrongResults();

    lua_State* L;
    const LuaFunctionRegObject& mRecord;
    int mCount;
};

// The registered script function whose C function runs now in `L` (the innermost
// call), and the number of arguments it was given (-1 when not known). `record` is
// null when the running C function is no registered one (a metamethod, a library
// function). The readers of arguments use it to say whose argument is wrong.
struct RunningScriptFunction {
    const LuaFunctionRegObject* record = nullptr;
    int count = -1;
};
RunningScriptFunction FindRunningScriptFunction(lua_State* L);

// Every script function's C function runs its body through this. A call acts at once,
// wherever the script runs: what the engine's own work uses while a game's script runs
// inside it, that work holds (counted handles, locks, held lists), so no call has to wait.
// No Lua error may unwind through a body: no collection steps while it runs (so no
// finalizer runs there, Collector.h), what it reads of a script's values through
// metamethods it reads under protection, and an error it raises itself it raises
// through ScriptFrame::RaiseAfterReturn (a yield, through YieldAfterReturn). While the
// script state closes (a finalizer run by the close calls the engine) a call does
// nothing and gives nil, said on "ScriptWarning": nothing it would make may outlive
// the state.
using ScriptFunctionBody = int (*)(lua_State* L, ScriptFrame& frame);
int RunScriptFunction(lua_State* L, const LuaFunctionRegObject& record, ScriptFunctionBody body);

#define SCRIPT_FUNCTION(Category, Position, Name, Prototype, Help)                                                 \
    static int lua##Name##Body(lua_State* L, ScriptFrame& frame);                                                 \
    static int lua##Name(lua_State* L);                                                                           \
    static LuaFunctionRegObject lua##Name##Reg(Category##Functions, Position, #Name, Prototype, #Category, Help,  \
                                               &lua##Name);                       \
    static int lua##Name(lua_State* L) { return RunScriptFunction(L, lua##Name##Reg, &lua##Name##Body); }         \
    static int lua##Name##Body([[maybe_unused]] lua_State* L, [[maybe_unused]] ScriptFrame& frame)

// The anchor of one file of script functions (see above).
#define SCRIPT_FUNCTION_FILE(Id) \
    void ScriptFunctionFile_##Id() {}

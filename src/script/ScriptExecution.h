#pragma once
// Reading script files into the state, calling script functions from the
// engine, and naming the place in the scripts where something happened.
//
// Script files: "name.lenc" (the enciphered form: source text under the
// engine cipher, whole 8-byte blocks) is tried before the name itself; the
// text is read whole into the shared scratch buffer (a heap block when it is
// larger). Precompiled chunks are refused: Lua does not verify bytecode.
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"

extern "C" {
#include <lua.h>
}

class Agent;
class ScriptObject;

namespace ScriptManager {

// LoadScriptFile (the engine's luaL_loadfile) is declared in LuaAdaptation.h.

// True when a script of that name can be found, in either of its forms.
bool ScriptFileExists(const String& name);

// True when the global `name` (read without metamethods) is a function; the
// stack stays as it was. False without a state.
bool FunctionExists(const String& name);
// Pushes the global `name` and stores its index: true when it is a function.
// Otherwise reports the name on "ScriptError", pops it again and answers false.
bool GetFunction(lua_State* L, const String& name, int* index);
// Calls the function at `index` with the values above it: as a new script
// thread while callbacks run as threads, else protected, to its end, as no thread
// (NoCurrentThread: the results, or the error message, stay on the stack; an error is
// also reported on "ScriptError" as a failure). A value no thread can be made of (a table, a C function) is
// reported on "ScriptError" and dropped. `name` (what the engine calls: the function's
// name) names the thread, or the callback in the failure's report.
void CallFunctionAtStack(lua_State* L, int index, const String& name = String());
// A script text as the reports name it: the text, its first 128 bytes and "..." when it is
// longer (never cut inside a character): a page of text given makes no page of report, and
// a report's own words (an error's, with its line in the text) are kept whole.
String ScriptTextName(const String& text);
// Runs a text as a new script thread named by the text (its ScriptTextName; "return " + text
// first, so an expression gives its values) and gives the texts of what its
// first slice returned or yielded: none for a statement or a failed slice. While callbacks
// do not run as threads (the loading call) the text runs to its end at once, as no thread,
// and gives the texts of what it returned. A text that does not compile is reported on
// "ScriptError". Empty without a state.
DCArray<String> DoString(const String& text);
// Calls the global function `name` with the tables of `a` and `b` (each when
// given), as CallFunctionAtStack does. A name that is no function is reported.
void CallFunctionWithObjects(const String& name, ScriptObject* a, ScriptObject* b);
// Calls the global function `name`, when it exists (nothing is reported
// otherwise), with the arguments `pushArguments` pushes (none when null), as
// CallFunctionAtStack does. Callers hand values, never script text, so a name
// or text from the game cannot become code.
void CallFunctionIfExists(const String& name, void (*pushArguments)(lua_State*, const void*) = nullptr,
                          const void* argument = nullptr);
// The same, but a name that is no function is reported on "ScriptError".
void CallFunction(const String& name, void (*pushArguments)(lua_State*, const void*) = nullptr,
                  const void* argument = nullptr);
// Calls the global function `name` with one input event table {code, type, x,
// y, agent (its table, or nil), agentName ("" without agent)}, as
// CallFunctionAtStack does. A name that is no function is reported.
void CallEventFunction(lua_State* L, const String& name, int code, int type, float x, float y, Ptr<Agent> agent);
// Protected call of the function at `index`, all results kept; the status.
int CallFunctionOnStack(lua_State* L, int index);
// Copies every pair of the table on top into the table below it.
void CopyTable(lua_State* L);

// The location of the current script thread, empty when none runs.
String GetCurrentScriptLocation();

bool IsString(lua_State* L, int index);
const char* ToString(lua_State* L, int index);
// What a script threw, for its report: a string or number as it is, a value with a
// __tostring metamethod as that gives it, else "(error object is a <type> value)".
String ErrorText(lua_State* L, int index);

}  // namespace ScriptManager

#pragma once
// The callbacks a game names for the engine to call (a subtitle's, a dialog's, an input
// mapping's, a rollover's, a trigger's, a physics move's, the loading call, a scene's
// entry function, the quit override): one reader of what a setter is given, and one check, when a callback
// is due, that its name holds a function, with one report form for all of them.
//
// A callback is named by a global function's name and looked up when it is due, so a
// function defined after its setter and before then is called. A name that holds no
// function then is said once (per callback and name, in each script state) on
// "ScriptError", with the place of the script that named it: the maker sees which call
// to fix, not only that something went unanswered.
#include "core/String.h"

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// What the loading call is called in the report of a name that holds no function.
inline constexpr const char* kLoadingCallKind = "the loading call";

// Reads the callback a setter was given at `index` into `name`: a text is the function's
// name; nil and the empty text are no callback (the empty name); a function is taken by
// the name of a global that holds it. Anything else (a number, a table, a boolean), and a
// function no global holds, is said as the setter's argument and gives false: the setter
// then changes nothing. A name taken is noted with the setter's place for `kind` (see
// NoteCallbackName).
bool ToCallbackName(lua_State* L, int index, const char* kind, String& name);

// Notes that the script function running now (a setter, or a function that set a key
// naming a callback) named `name` for the callback `kind` ("the subtitle create
// callback"), at the running script's place: the report of a name that holds no
// function when it is due gives that place. Nothing when no script function runs, or
// for the empty name.
void NoteCallbackName(const char* kind, const String& name);

// Makes the property key `key` one that names the callback `kind` (a trigger's keys): a
// script that sets the key to a name is noted as NoteCallbackName notes a setter.
void RegisterCallbackKey(const char* key, const char* kind);
// Called as a script sets `key` to the text `value` (every path that sets a key from a
// script goes through one place): notes the script's place when the key names a callback.
void NoteCallbackKey(lua_State* L, const String& key, const String& value);

// Whether the callback `kind` named `name` holds a function now that it is due. The empty
// name is no callback: false, nothing said. A name that holds no function gives false and
// is said, once per kind and name in a script state, on "ScriptError": where it was named
// and by which function when a script named it, else `origin` (the data that named it:
// "the key \"Trigger Entered Callback\" of the agent \"door\""), then the name and what
// to do.
bool CallbackIsDue(const char* kind, const String& name, const String& origin = String());

// The function a script text of a callback calls when the text is a bare name ("Ferry")
// or a name followed by "()" ("Ferry()"): that name. Empty for any other text, which runs
// as the script text it is.
String CalledFunctionName(const String& text);

// Runs a callback's script text (the loading call, a scene's entry text): a text that
// calls a function by its name (CalledFunctionName) calls it when CallbackIsDue; any other
// text runs as the script text it is (DoString).
void RunCallbackText(const char* kind, const String& text, const String& origin = String());

}  // namespace ScriptManager

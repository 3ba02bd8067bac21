#pragma once
// Where the file layer's diagnostics go: the console, on the channel "FileSystem", or
// with no channel for the system's own error texts.
#include "core/String.h"

class MetaClassDescription;

struct lua_State;

void FileSystemReport(const String& text);
void FileSystemReportPlain(const String& text);

// The place of the script running now ("chunk:line", empty when none runs); the
// script host, which sits above this layer, installs it.
using ScriptPlaceSource = String (*)();
void SetScriptPlaceSource(ScriptPlaceSource source);

// The place of the script that asks now: a ScriptPlaceScope's, else the running script's;
// empty when neither.
String AskingScriptPlace();

// While it lives, the reports below name `place` as the asking script's: a request a
// script made earlier is carried out now (a scene opened at the next frame).
// Or the place is the one `place(state)` gives, found only when a report needs it: a
// script function's caller, named while it converts the script's values.
class ScriptPlaceScope {
public:
    explicit ScriptPlaceScope(const String& place);
    ScriptPlaceScope(String (*place)(lua_State*), lua_State* state);
    ~ScriptPlaceScope();
    ScriptPlaceScope(const ScriptPlaceScope&) = delete;
    ScriptPlaceScope& operator=(const ScriptPlaceScope&) = delete;
    String Place() const;

private:
    String mPlace;  // a copy: the scope may be given a temporary
    String (*mpFind)(lua_State*) = nullptr;
    lua_State* mpState = nullptr;
    const ScriptPlaceScope* mpOuter;
};

// `text` on `channel`, headed by the place of the script asking now ("chunk:line: ",
// the scope's above), when a script asks: a state the engine meets while it carries
// out a script's request.
void ReportAtScriptPlace(const char* channel, const String& text);

// While it lives, a resource loaded with no other resource's load around it counts as
// named by `file`: an agent's properties naming its mesh, a mesh naming a texture it
// draws. A report of such a file that does not load names `file` (see below), and
// `key` when given: the property key whose value named it, so that a misspelt name
// is found where it was written.
class NamedByScope {
public:
    explicit NamedByScope(const String& file, const String& key = String());
    ~NamedByScope();
    NamedByScope(const NamedByScope&) = delete;
    NamedByScope& operator=(const NamedByScope&) = delete;
    // The file of the innermost scope living now; empty when none lives.
    static String Current();
    // What the innermost scope says of the file it names: `the key "D3D Mesh" of
    // "fig.prop"`, or `named by "fig.prop"` without a key; empty when none lives.
    static String Role();

private:
    String mFile;
    String mKey;
    const NamedByScope* mpOuter;
};

// `named by "file"`: the role of a file named by another (a name that carries its own
// quotes, as an agent's runtime properties do, is not quoted again).
String NamedByRole(const String& file);

// A resource's file that could not be found (`found` false) or read, on the channel
// "MissingFile", which a headless run shows by default: the file, the place of the
// script that asked for it, and the resource whose load named it (`namedBy`, may be
// empty). One report per failed load.
void ReportUnloadableFile(const String& file, bool found, const String& namedBy);
// The same, with the role as NamedByRole or NamedByScope::Role gives it.
void ReportUnloadableFileRole(const String& file, bool found, const String& role);
// The same report for a file wanted for something other than a load under its own
// name: `role` says what for ("the voice of line 3 in english").
void ReportMissingFile(const String& file, bool found, const String& role);

// The report of a name given where a resource of another kind is taken: `held` the
// class the name is of (null: a name of no resource's class), `taken` what is taken
// ("\"class D3DMesh\""). On "GameData" while a file is read or names it, else at the
// asking script's place on "ScriptError" (HandleBase::SetFromName says it so).
void ReportNameOfAnotherKind(const String& name, const MetaClassDescription* held, const String& taken);

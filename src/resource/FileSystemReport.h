#pragma once
// Where the file layer's diagnostics go: the console, on the channel "FileSystem", or
// with no channel for the system's own error texts.
#include "core/String.h"

void FileSystemReport(const String& text);
void FileSystemReportPlain(const String& text);

// The place of the script running now ("chunk:line", empty when none runs); the
// script host, which sits above this layer, installs it.
using ScriptPlaceSource = String (*)();
void SetScriptPlaceSource(ScriptPlaceSource source);

// While it lives, the reports below name `place` as the asking script's: a request a
// script made earlier is carried out now (a scene opened at the next frame).
class ScriptPlaceScope {
public:
    explicit ScriptPlaceScope(const String& place);
    ~ScriptPlaceScope();
    ScriptPlaceScope(const ScriptPlaceScope&) = delete;
    ScriptPlaceScope& operator=(const ScriptPlaceScope&) = delete;

private:
    const String* mpOuter;
};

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

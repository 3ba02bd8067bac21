/*
 * Words the file layer's diagnostics and hands them to ConsoleReport. Two chains of scopes supply
 * context: one the asking script's place, the other the file and key that named a resource. The
 * newest scope answers, and its destructor puts back the one before, so scopes must end in reverse
 * order of creation.
 */
#include "resource/FileSystemReport.h"

#include "core/Console.h"
#include "core/String.h"

namespace {
ScriptPlaceSource gScriptPlace = nullptr;
const ScriptPlaceScope* gpPlaceOverride = nullptr;
const NamedByScope* gpNamedBy = nullptr;
}  // namespace

namespace {
// `name` in double quotes unless it carries its own.
String Quoted(const String& name) {
    // Only the first character is tested: fig.prop gains a pair of quotes, a name already starting
    // with one passes unchanged.
    if (!name.empty() && name.c_str()[0] == '"') return name;
    return String("\"").append(name).append("\"");
}
}  // namespace

NamedByScope::NamedByScope(const String& file, const String& key) : mFile(file), mKey(key), mpOuter(gpNamedBy) {
    gpNamedBy = this;
}
NamedByScope::~NamedByScope() { gpNamedBy = mpOuter; }
String NamedByScope::Current() { return gpNamedBy ? gpNamedBy->mFile : String(); }
String NamedByScope::Role() {
    // An innermost scope with an empty file yields an empty role, even when an outer scope names a
    // file.
    if (!gpNamedBy || gpNamedBy->mFile.empty()) return String();
    if (gpNamedBy->mKey.empty()) return NamedByRole(gpNamedBy->mFile);
    return String("the key \"").append(gpNamedBy->mKey).append("\" of ").append(Quoted(gpNamedBy->mFile));
}

String NamedByRole(const String& file) { return file.empty() ? file : String("named by ").append(Quoted(file)); }

void FileSystemReport(const String& text) { ConsoleReport(0, "FileSystem", text); }
void FileSystemReportPlain(const String& text) { ConsoleReport(0, nullptr, text); }

void SetScriptPlaceSource(ScriptPlaceSource source) { gScriptPlace = source; }

ScriptPlaceScope::ScriptPlaceScope(const String& place) : mPlace(place), mpOuter(gpPlaceOverride) {
    gpPlaceOverride = this;
}
ScriptPlaceScope::ScriptPlaceScope(String (*place)(lua_State*), lua_State* state)
    : mpFind(place), mpState(state), mpOuter(gpPlaceOverride) {
    gpPlaceOverride = this;
}
ScriptPlaceScope::~ScriptPlaceScope() { gpPlaceOverride = mpOuter; }
// The finder runs anew at each call, so `mpState` must stay valid as long as the scope.
String ScriptPlaceScope::Place() const { return mpFind ? mpFind(mpState) : mPlace; }

String AskingScriptPlace() {
    // A living scope wins even when its place is empty; the running script is not asked then.
    return gpPlaceOverride ? gpPlaceOverride->Place() : gScriptPlace ? gScriptPlace() : String();
}

namespace {
String PlaceHeading() {
    String place = AskingScriptPlace();
    if (!place.empty()) place.append(": ");
    return place;
}
}  // namespace

void ReportAtScriptPlace(const char* channel, const String& text) {
    ConsoleReport(0, channel, PlaceHeading().append(text));
}

// With place chunk:12, file a.scene, `found` false and role "named by b.prop", the text reads:
// chunk:12: "a.scene" was not found in the game's folders (named by b.prop).
void ReportMissingFile(const String& file, bool found, const String& role) {
    String text = PlaceHeading();
    text.append("\"").append(file).append(found ? "\" could not be read" : "\" was not found in the game's folders");
    if (!role.empty()) text.append(" (").append(role).append(")");
    ConsoleReport(0, "MissingFile", text);
}

void ReportUnloadableFile(const String& file, bool found, const String& namedBy) {
    ReportMissingFile(file, found, NamedByRole(namedBy));
}

void ReportUnloadableFileRole(const String& file, bool found, const String& role) {
    ReportMissingFile(file, found, role);
}

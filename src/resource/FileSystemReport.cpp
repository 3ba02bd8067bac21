#include "resource/FileSystemReport.h"

#include "core/Console.h"
#include "core/String.h"

namespace {
ScriptPlaceSource gScriptPlace = nullptr;
const ScriptPlaceScope* gpPlaceOverride = nullptr;
const NamedByScope* gpNamedBy = nullptr;
}  // namespace

NamedByScope::NamedByScope(const String& file) : mFile(file), mpOuter(gpNamedBy) { gpNamedBy = this; }
NamedByScope::~NamedByScope() { gpNamedBy = mpOuter; }
String NamedByScope::Current() { return gpNamedBy ? gpNamedBy->mFile : String(); }

void FileSystemReport(const String& text) { ConsoleReport(0, "FileSystem", text); }
void FileSystemReportPlain(const String& text) { ConsoleReport(0, nullptr, text); }

void SetScriptPlaceSource(ScriptPlaceSource source) { gScriptPlace = source; }

ScriptPlaceScope::ScriptPlaceScope(const String& place) : mpPlace(&place), mpOuter(gpPlaceOverride) {
    gpPlaceOverride = this;
}
ScriptPlaceScope::ScriptPlaceScope(String (*place)(lua_State*), lua_State* state)
    : mpFind(place), mpState(state), mpOuter(gpPlaceOverride) {
    gpPlaceOverride = this;
}
ScriptPlaceScope::~ScriptPlaceScope() { gpPlaceOverride = mpOuter; }
String ScriptPlaceScope::Place() const { return mpPlace ? *mpPlace : mpFind ? mpFind(mpState) : String(); }

String AskingScriptPlace() {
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

void ReportMissingFile(const String& file, bool found, const String& role) {
    String text = PlaceHeading();
    text.append("\"").append(file).append(found ? "\" could not be read" : "\" was not found in the game's folders");
    if (!role.empty()) text.append(" (").append(role).append(")");
    ConsoleReport(0, "MissingFile", text);
}

void ReportUnloadableFile(const String& file, bool found, const String& namedBy) {
    ReportMissingFile(file, found, namedBy.empty() ? namedBy : String("named by \"") + namedBy + "\"");
}

#include "resource/FileSystemReport.h"

#include "core/Console.h"
#include "core/String.h"

namespace {
ScriptPlaceSource gScriptPlace = nullptr;
const String* gpPlaceOverride = nullptr;
const NamedByScope* gpNamedBy = nullptr;
}  // namespace

namespace {
// `name` in double quotes unless it carries its own.
String Quoted(const String& name) {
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
    if (!gpNamedBy || gpNamedBy->mFile.empty()) return String();
    if (gpNamedBy->mKey.empty()) return NamedByRole(gpNamedBy->mFile);
    return String("the key \"").append(gpNamedBy->mKey).append("\" of ").append(Quoted(gpNamedBy->mFile));
}

String NamedByRole(const String& file) { return file.empty() ? file : String("named by ").append(Quoted(file)); }

void FileSystemReport(const String& text) { ConsoleReport(0, "FileSystem", text); }
void FileSystemReportPlain(const String& text) { ConsoleReport(0, nullptr, text); }

void SetScriptPlaceSource(ScriptPlaceSource source) { gScriptPlace = source; }

ScriptPlaceScope::ScriptPlaceScope(const String& place) : mpOuter(gpPlaceOverride) { gpPlaceOverride = &place; }
ScriptPlaceScope::~ScriptPlaceScope() { gpPlaceOverride = mpOuter; }

void ReportMissingFile(const String& file, bool found, const String& role) {
    String text = gpPlaceOverride ? *gpPlaceOverride : gScriptPlace ? gScriptPlace() : String();
    if (!text.empty()) text.append(": ");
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

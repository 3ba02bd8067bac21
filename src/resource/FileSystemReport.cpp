#include "resource/FileSystemReport.h"

#include "core/Console.h"
#include "core/String.h"

namespace {
ScriptPlaceSource gScriptPlace = nullptr;
}

void FileSystemReport(const String& text) { ConsoleReport(0, "FileSystem", text); }
void FileSystemReportPlain(const String& text) { ConsoleReport(0, nullptr, text); }

void SetScriptPlaceSource(ScriptPlaceSource source) { gScriptPlace = source; }

void ReportMissingFile(const String& file, bool found, const String& role) {
    String text = gScriptPlace ? gScriptPlace() : String();
    if (!text.empty()) text.append(": ");
    text.append("\"").append(file).append(found ? "\" could not be read" : "\" was not found in the game's folders");
    if (!role.empty()) text.append(" (").append(role).append(")");
    ConsoleReport(0, "MissingFile", text);
}

void ReportUnloadableFile(const String& file, bool found, const String& namedBy) {
    ReportMissingFile(file, found, namedBy.empty() ? namedBy : String("named by \"") + namedBy + "\"");
}

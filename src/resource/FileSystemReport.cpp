#include "resource/FileSystemReport.h"

#include "core/Console.h"

void FileSystemReport(const String& text) { ConsoleReport(0, "FileSystem", text); }
void FileSystemReportPlain(const String& text) { ConsoleReport(0, nullptr, text); }

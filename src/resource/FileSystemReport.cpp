#include "resource/FileSystemReport.h"

#include "core/String.h"

// The console's text sink discards what it is given; until it is wired in, so do we.
void FileSystemReport(const String& text) { (void)text; }
void FileSystemReportPlain(const String& text) { (void)text; }

#pragma once
// Where the file layer's diagnostics go: the console, on the channel "FileSystem", or
// with no channel for the system's own error texts.
class String;

void FileSystemReport(const String& text);
void FileSystemReportPlain(const String& text);

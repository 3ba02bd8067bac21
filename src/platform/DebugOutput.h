#pragma once
// The platform's debug output: text meant for the people who run the engine.
// Silent unless the environment variable VQ_DEBUG_OUTPUT is set to a value
// other than "" or "0"; then each text goes to standard error.
#include <cstdio>
#include <string>
#include <string_view>

bool IsDebugOutputEnabled();
// VQ_DEBUG_OUTPUT=all: the detail too ("Cache": each resource loaded, unloaded, purged).
bool IsDebugOutputAll();
// VQ_DEBUG_OUTPUT=0: even the texts a run shows by default stay silent.
bool IsDebugOutputSilenced();
void DebugOutput(const char* text);
// The text on standard error whatever the setting says (the caller has decided to
// show it), and to the capture.
void DebugOutputShown(const char* text);
// The same for a report, which is always one line: the text is written to its length, a
// NUL and the line ends inside it escaped like any other control byte, then one line end.
// `turnSeparators` off keeps a '\\' as it is (a script's own text, not an engine path).
void DebugOutputShownLine(std::string_view text, bool turnSeparators = true);

// While a capture is set, every text also goes to it, whether echoing is on or not
// (the debugger would have seen it). Null ends the capture.
void SetDebugOutputCapture(std::string* capture);

// How a text leaves the engine for a terminal (the one escaper of every report and
// message): as UTF-8, a text that is not UTF-8 already read as Windows-1252 (the code page
// of the game's texts and fonts), a byte that code page lacks shown escaped ("\\x81") as
// are control bytes other than line ends and tabs, so that names read from files reach no
// terminal as commands. With `oneLine` a NUL, tab and line ends are escaped too. With
// `turnSeparators` a "\\" (the engine's path separator) is written "/".
std::string EscapedText(std::string_view text, bool oneLine, bool turnSeparators = true);
// EscapedText of a C string, line ends kept and separators turned, written to `out`.
void WriteEscaped(std::FILE* out, const char* text);
void WriteEscaped(std::FILE* out, std::string_view text, bool oneLine, bool turnSeparators = true);

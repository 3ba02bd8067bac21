#pragma once
// The engine console: the destination of every subsystem's diagnostics.
//
// Reporting: call ConsoleReport(level, channel, text) (or ConsoleReportf). It
// sets the global console's level and channel, then hands the text to the
// console's output, which discards it; VQ_DEBUG_OUTPUT=1 echoes it to
// standard error, and so does a headless run of the program for the scripts'
// channels (SetScriptReportsShown) unless VQ_DEBUG_OUTPUT=0. Level 0 is the
// ordinary level; channels are the names "ScriptError", "ScriptOutput", "ScriptWarning",
// "MissingFile", "GameData", "Dialog System", "FileSystem", "Render", "Cache", or null for none. Pass
// string literals: the console keeps the pointer.
//
// The console's text side (PutChar, Printf, the stream) keeps characters in a
// ring of lines, each tagged with the level and channel current when its line
// feed arrives.
#include "core/LinkedList.h"
#include "core/String.h"
#include "core/TextBuffer.h"

#include <set>
#include <streambuf>
#include <string>

class FunctionBase;

class ConsoleBase {
public:
    static constexpr int kLineBufferSize = 0x4000;
    static constexpr int kStreamBufferSize = 3712;

    // Lets standard output streams write into the console's text side.
    class ConsoleStreamBuf : public std::streambuf {
    public:
        explicit ConsoleStreamBuf(ConsoleBase* console);

    protected:
        int sync() override;
        int_type overflow(int_type c) override;
        int_type underflow() override { return 0; }

    private:
        bool PassOn();
        ConsoleBase* mConsole;
        char mBuffer[kStreamBufferSize];
    };

    ConsoleBase();
    virtual ~ConsoleBase();
    ConsoleBase(const ConsoleBase&) = delete;
    ConsoleBase& operator=(const ConsoleBase&) = delete;

    // The console every report goes to; null until start-up sets it.
    static ConsoleBase* GetGlobal();
    static void SetGlobal(ConsoleBase* console);

    // Listeners are callback objects on TextBuffer::Line, told of every
    // completed line (without its line feed) in the order they were added.
    // The console owns them: it destroys those still listed when it goes.
    void AddListener(FunctionBase* callback);
    // Unlinks the listener; the caller owns it again.
    void RemoveListener(FunctionBase* callback);

    // One character to the text side; a line feed completes the current line.
    bool PutChar(char c);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Clear();

    int GetLevel() const { return mLevel; }
    void SetLevel(int level) { mLevel = level; }
    const char* GetChannel() const { return mChannel; }
    void SetChannel(const char* channel) { mChannel = channel; }
    const String& GetName() const { return mName; }

    ConsoleStreamBuf& GetStreamBuf() { return mStream; }
    const TextBuffer& GetLines() const { return mLines; }

private:
    LinkedList<FunctionBase> mListeners;
    ConsoleStreamBuf mStream;
    TextBuffer mLines;
    String mName;
    int mLevel = 0;
    const char* mChannel = nullptr;
};

// The console's output: the text is dropped (echoed by the platform's debug
// output when that is switched on).
ConsoleBase& ConsoleDiscard(ConsoleBase& console, String text);

// Reports one diagnostic to the global console (see above). Without a console
// only the echo happens. Whatever its channel, a report is one line: its text travels
// to its length (a NUL in it included) and its echo shows each control byte escaped
// ("\x00", "\x0a"), so no report can end early or glue the next onto its line. A '\\'
// in it is the engine's path separator and is shown as '/'.
void ConsoleReport(int level, const char* channel, const String& text);
void ConsoleReportf(int level, const char* channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The same for a text that is a script's own (what `print` and `_ALERT` are given, what a
// script threw): its '\\' is the script's and is shown as it is.
void ConsoleReportScriptText(int level, const char* channel, const String& text);

// Whether a report on `channel` reaches standard error in this run.
bool IsConsoleReportShown(const char* channel);

// On: reports on "ScriptError", "ScriptOutput", "ScriptWarning", "MissingFile" and "GameData"
// reach standard error without VQ_DEBUG_OUTPUT (VQ_DEBUG_OUTPUT=0 still silences them). The
// program turns it on for headless runs, where nobody would otherwise see why a script failed.
// Only "ScriptError" marks a mistake: "ScriptWarning" names a state a sound game may meet on
// purpose (an agent probed for that is not there), and does not fail a headless run.
void SetScriptReportsShown(bool shown);

// One watcher of every report (tests and tools read the reports through it);
// null removes it. Returns the watcher it replaces.
using ConsoleReportWatcher = void (*)(int level, const char* channel, const String& text);
ConsoleReportWatcher SetConsoleReportWatcher(ConsoleReportWatcher watcher);

namespace ConsoleState {
inline constinit int gScriptErrorReports = 0;
}  // namespace ConsoleState
// How many reports "ScriptError" has had in this process, shown or not (a headless run
// that had any ends with exit code 1). Inline: every script function's call reads it.
inline int GetScriptErrorReportCount() { return ConsoleState::gScriptErrorReports; }

// Mistakes said once, for work that runs many times over (the loading call, at every
// load of a frame): while a Scope is in force, a report on "ScriptError", "ScriptWarning",
// "MissingFile" or "GameData" whose channel and text the record already holds is not
// made (neither shown, watched nor counted). A script's own output ("ScriptOutput") is
// made every time. The record holds what it was given until Forget.
class ConsoleSaidOnce {
public:
    void Forget();
    // Whether the report is new to the record, which now holds it.
    bool Note(const char* channel, const String& text);

    class Scope {
    public:
        explicit Scope(ConsoleSaidOnce& record);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ConsoleSaidOnce* mpOuter;
    };

private:
    std::set<std::string> mSaid;
};

// After a pool grows: level 2, no channel, no text.
void ConsoleResetState(const char* typeName, int totalSlots);

// "LuaMisc" script functions over the window and the system: game and
// full-screen modes, a yes/no box, opening files and programs, the user's
// language, where a program is installed, the text of a file, the game's
// name, a cycle stopwatch and the evaluation of Lua text. The frame values and
// EngineQuit, between them in the list, are with the frame loop's functions.
#include "app/GameEngine.h"
#include "app/GameEngineCommand.h"
#include "app/GameWindow.h"
#include "core/Console.h"
#include "core/FileInterface.h"
#include "core/HighResClock.h"
#include "core/ScratchBlock.h"
#include "core/Seams.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformProgram.h"
#include "platform/ShellOpener.h"
#include "platform/UserLanguage.h"
#include "resource/FileSysBase.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptNumber.h"

#include <string>
#include <vector>

SCRIPT_FUNCTION_FILE(SystemScriptFunctions)

namespace {

// The stopwatch's start: taken when the program starts, kept across restarts
// of the script state.
uint64_t gPerfStamp = ReadCycleCounter();

double SecondsSince(uint64_t stamp, uint64_t now) { return double(now - stamp) * GetSecondsPerCycle(); }

// The text of a file found through the mounted locations, up to its first zero
// byte and without blanks, tabs and line ends at either end; empty when there
// is no such file or it cannot be read.
String ReadTextFile(const String& name) {
    String text;
    FileSysBase* files = FileSysBase::Get();
    if (!files || !files->Exists(name)) return text;
    FileInterface* file = files->Open(name, 2);
    if (!file) return text;
    const int size = FileSizeFromStart(file);
    if (size > 0) {
        ScratchBlock block{size_t(size) + 1};
        if (char* bytes = block.Bytes()) {
            const int got = file->Read(bytes, size);
            bytes[got > 0 ? got : 0] = '\0';
            text = String(bytes);
            text.Trim();
        }
    }
    file->Close();
    return text;
}

}  // namespace

SCRIPT_FUNCTION(LuaMisc, 12, GetInstallPath, "string GetInstallPath(exeName)",
                "Get the path the executable was installed to") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    // No registry of installed programs here: the program found on PATH tells.
    const std::string path = FindProgramOnPath(std::string(name.c_str(), name.size()));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        lua_pushnil(L);
    else
        lua_pushlstring(L, path.data(), slash + 1);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 19, GameSetName, "nil GameSetName(name)", "sets the name of the project currently worked on") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToName(L, 1);
    lua_settop(L, 0);
    if (!frame.HasReported()) GameEngine::SetCompanyName(name.c_str());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 20, GetTextFileContents, "string GetTextFileContents(name)",
                "returns a string containing the contents of a .txt file") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushText(L, ReadTextFile(name));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 29, SystemConfirmDialog, "bool SystemConfirmDialog(_message,_title)",
                "Uses the systems yes/no message box.") {
    if (!frame.Accept(2)) return 0;
    const String message = ScriptManager::ToText(L, 1);
    const String title = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    // A box over a full-screen device is only seen on the right front buffer.
    Seams::PresentUntilBufferParity();
    const int answer = ShowMessageBox(0, message.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    lua_pushboolean(L, answer == IDYES);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 31, Print, "nil Print(text,_verbosity,_bIsError)",
                "Print a text string to the console.\nOptional 2nd parameter is the verbosity level of the text."
                "Optional 3rd parameter is whether or not it's an error") {
    frame.AcceptAny();
    // Writes nothing: games print through it freely.
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 32, GameMode, "nil GameMode()", "Put the engine into game mode.") {
    if (!frame.Accept(0)) return 0;
    if (GameWindow::Get()) Seams::EnterGameMode();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 33, EditorMode, "nil EditorMode()", "Put the engine into editor mode.") {
    if (!frame.Accept(0)) return 0;
    // The game window has no editor mode to enter.
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 34, FullScreen, "nil FullScreen()",
                "Put the engine into fullscreen or windowed mode.\nThe optional parameter is a boolean; if true "
                "(default), use full screen; if false, use a window.") {
    frame.AcceptAny();
    // Left out, full screen; given, its truth value: nil is false, a window.
    const bool full = frame.Count() == 0 || lua_toboolean(L, 1);
    lua_settop(L, 0);
    // Back in a window, the window goes back to its place.
    if (GameWindow::ApplyWindowedRequest(!full) && !full && GameWindow::Get()) Seams::RestorePosition();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 36, Execute, "bool Execute(file)",
                "Performs an operation on the specified file.\nThe optional 2nd parameter is a string specifying the "
                "parameters to be passed to an executable file.\nThe optional 3rd parameter is a string specifying "
                "the verb, or action to be performed.\nCommon verbs are \"open\" (default), \"edit,\" \"find,\" "
                "\"print,\" and \"properties.\"") {
    frame.AcceptAny();
    const String file = ScriptManager::ToText(L, 1);
    const String parameters = frame.Count() >= 2 ? ScriptManager::ToText(L, 2) : String();
    const String verb = frame.Count() >= 3 ? ScriptManager::ToText(L, 3) : String();
    lua_settop(L, 0);
    // The parameters become an argument vector, split as the engine's command line
    // is; no shell ever reads them.
    DCArray<String> split;
    TokenizeCommandLine(parameters, split);
    std::vector<std::string> words;
    for (const String& word : split) words.emplace_back(word.c_str(), word.size());
    std::string problem;
    const bool started = ShellOpen(std::string(file.c_str(), file.size()), words,
                                   std::string(verb.c_str(), verb.size()), problem);
    if (!started) ConsoleReport(0, nullptr, String(problem.c_str()));
    lua_pushboolean(L, started);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 37, DoString, "nil DoString(lua_code)", "Execute the lua code") {
    frame.AcceptAny();
    // The text is read before the stack is emptied: the run may leave its own values.
    const String code = ScriptManager::ToText(L, 1);
    const DCArray<String> results = ScriptManager::DoString(code);
    lua_settop(L, 0);
    for (int i = 0; i < results.GetSize(); ++i) ScriptManager::PushText(L, results[i]);
    // As many results as the text gave: no count is promised.
    return lua_gettop(L);
}

SCRIPT_FUNCTION(LuaMisc, 41, PerfReset, "nil PerfReset()", "") {
    if (!frame.Accept(0)) return 0;
    gPerfStamp = ReadCycleCounter();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 42, PerfElapsed, "float PerfElapsed()", "") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushNumber(L, SecondsSince(gPerfStamp, ReadCycleCounter()));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 43, PerfElapsedAndReset, "float PerfElapsedAndReset()", "") {
    if (!frame.Accept(0)) return 0;
    const uint64_t now = ReadCycleCounter();
    const uint64_t old = gPerfStamp;
    gPerfStamp = now;
    ScriptManager::PushNumber(L, SecondsSince(old, now));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 44, GetUserSystemLanguage, "string GetUserSystemLanguage()",
                "Get the user's system language ") {
    if (!frame.Accept(0)) return 0;
    const std::string language = GetUserSystemLanguage();
    if (language.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, language.data(), language.size());
    return frame.Results(1);
}

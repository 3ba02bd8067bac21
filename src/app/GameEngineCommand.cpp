/*
 * Turns one line of command text into a running engine command. The text is split into words, the
 * first word picks a builder from a process-wide list, and that builder makes a short-lived
 * command object which executes with the remaining words. Run and LoadScript enter the engine from
 * inside their execution, while SetLanguageDatabase only makes a script call. The builders must be
 * registered before text is parsed, or the name in it is unknown.
 */
#include "app/GameEngineCommand.h"

#include "app/GameEngine.h"
#include "core/Console.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" {
#include <lauxlib.h>
}

namespace {

// Filled by RegisterCommandBuilders. A second registration would append duplicates; lookups would
// still find the first of each name.
LinkedList<CommandBuilder> gBuilders;

constexpr std::string_view kSeparators = " \t\n\r";

const CommandBuilder* FindBuilder(const String& name) {
    for (CommandBuilder* builder = gBuilders.mpHead; builder; builder = LinkedList<CommandBuilder>::Next(builder))
        if (builder->GetName() == name) return builder;
    return nullptr;
}

// Appends `text` cut of separators at both ends, when not empty or `keepEmpty`.
void AppendWord(std::string_view text, DCArray<String>& words, bool keepEmpty) {
    // For "  a b " the first kept character is at 2 and the last at 4, so 3 characters, "a b",
    // remain. Text of separators alone leaves `word` empty.
    const size_t first = text.find_first_not_of(kSeparators);
    std::string_view word;
    if (first != std::string_view::npos) word = text.substr(first, text.find_last_not_of(kSeparators) - first + 1);
    if (!word.empty() || keepEmpty) words.Push(String(word));
}

}  // namespace

bool Cmd_GameEngineRun::Execute(const DCArray<String>&) {
    // Null leaves no pending command, so the engine run opens the window and the message loop
    // instead of parsing text again.
    GameEngine::RunCommandText(nullptr);
    return true;
}

bool Cmd_LoadScript::Execute(const DCArray<String>& arguments) {
    if (arguments.GetSize() < 1) return false;
    // The run's top-level script (an empty name loads nothing, reported as a failure).
    ScriptManager::RequestScript("LoadScript", arguments[0], false, ScriptManager::GetRunningScriptLocation());
    // The request has to come first: this run's first frame loads the script, and its message loop
    // goes on until a quit is accepted.
    GameEngine::RunCommandText(nullptr);
    return true;
}

bool Cmd_SetLanguageDatabase::Execute(const DCArray<String>& arguments) {
    if (arguments.GetSize() < 1) return false;
    lua_State* L = ScriptManager::GetState();
    if (!L) return true;
    // The height to restore at the end, whatever the lookup, a failed compile or the call leaves
    // behind.
    const int top = lua_gettop(L);
    // A script call of the function with the name handed over as a value, so
    // no name can be code; the call is a chunk of its own because a script
    // thread cannot run a C function (the engine's own) as its body.
    static const char kCall[] = "LanguageSetDatabase(...)";
    // Only tests that the function exists. Its value is dropped, as the chunk looks the global up
    // by name itself.
    if (ScriptManager::GetFunction(L, String("LanguageSetDatabase"), nullptr)) {
        lua_settop(L, top);
        const String& name = arguments[0];
        // The size leaves out the terminator. On success the chunk sits at top + 1 and the name
        // above it becomes its "...".
        if (luaL_loadbuffer(L, kCall, sizeof kCall - 1, "=SetLanguageDatabase") == 0) {
            lua_pushlstring(L, name.c_str(), name.size());
            ScriptManager::CallFunctionAtStack(L, top + 1, String(kCall));
        }
    }
    lua_settop(L, top);
    return true;
}

void RegisterCommandBuilders() {
    gBuilders.AddTail(new CommandBuilder_Typed<Cmd_GameEngineRun>(String("Run")));
    gBuilders.AddTail(new CommandBuilder_Typed<Cmd_LoadScript>(String("LoadScript")));
    gBuilders.AddTail(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>(String("SetLanguageDatabase")));
}

void DeleteCommandBuilders() { gBuilders.DeleteAll(); }

const LinkedList<CommandBuilder>& GetCommandBuilders() { return gBuilders; }

bool FindCommandRunsOwnThread(const char* text) {
    if (!text || !*text) return false;
    const char* blank = std::strchr(text, ' ');
    const String name(text, blank ? size_t(blank - text) : std::strlen(text));
    const CommandBuilder* builder = FindBuilder(name);
    if (!builder) return false;
    // Built only to read its flag and freed on return; it is not executed.
    std::unique_ptr<GameEngineCommand> command(builder->Build());
    return command->mbOwnThread;
}

bool ParseAndRunCommand(const char* text, DCArray<String>& commandArgs) {
    // Cleared before the early returns, so they leave the caller an empty list.
    commandArgs.Clear();
    if (!text || !*text) return false;
    DCArray<String> words;
    TokenizeCommandLine(String(text), words);
    for (String& word : words) word.ToBackslashes();
    // Text of separators alone counts as success, unlike null or empty text.
    if (words.GetSize() == 0) return true;
    const CommandBuilder* builder = FindBuilder(words[0]);
    if (!builder) {
        // It runs nothing, as before, but a mistyped command must not pass unseen: it
        // fails like a script that cannot be read (a headless run ends with exit code 1).
        String text = String("Unknown engine command \"").append(words[0]).append("\" (the commands are");
        for (CommandBuilder* b = gBuilders.mpHead; b; b = LinkedList<CommandBuilder>::Next(b))
            text.append(b == gBuilders.mpHead ? " " : ", ").append(b->GetName());
        ConsoleReport(0, "ScriptError", text.append("); nothing runs"));
        ScriptManager::ReportScriptFailure(String("The engine command \"").append(words[0]).append("\""));
        return true;
    }
    DCArray<String> arguments;
    for (int i = 1; i < words.GetSize(); ++i) arguments.Push(words[i]);
    std::unique_ptr<GameEngineCommand> command(builder->Build());
    const bool result = command->Execute(arguments);
    // Must be copied before the command is freed on return.
    commandArgs = command->mArguments;
    return result;
}

void TokenizeCommandLine(const String& text, DCArray<String>& words) {
    const std::string_view all(text.c_str(), text.size());
    size_t at = 0;
    while (true) {
        at = all.find_first_not_of(kSeparators, at);
        if (at == std::string_view::npos) return;
        const char c = all[at];
        if (c == '"' || c == '\'') {
            // Only the same kind of quote closes the word, so "it's" in double quotes stays whole.
            const size_t close = all.find(c, at + 1);
            if (close == std::string_view::npos) {
                AppendWord(all.substr(at), words, false);
                return;
            }
            // In LoadScript "my file.lua" the quotes are at 11 and 23, which gives the 11
            // characters from 12 on.
            AppendWord(all.substr(at + 1, close - at - 1), words, c == '"');
            at = close + 1;
        } else {
            // A quote inside an unquoted word is an ordinary character: a"b c" gives a"b and c".
            const size_t end = all.find_first_of(kSeparators, at + 1);
            if (end == std::string_view::npos) {
                AppendWord(all.substr(at), words, false);
                return;
            }
            AppendWord(all.substr(at, end - at), words, false);
            at = end + 1;
        }
    }
}

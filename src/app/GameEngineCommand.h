#pragma once
// Engine commands: the program's command line is one command text, "Name arg...",
// split into words by TokenizeCommandLine. A builder of that exact name (byte for
// byte) makes the command, which runs with the words after the name:
//   Run                        the engine (window and message loop)
//   LoadScript <script>        the script loaded by the first frame, then the engine
//   SetLanguageDatabase <name> the script global LanguageSetDatabase(name)
// An unknown name runs nothing and is no failure.
//
// Main thread only; the builder list has no lock.
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/String.h"

class GameEngineCommand : public ListNode<GameEngineCommand> {
public:
    GameEngineCommand() = default;
    virtual bool Execute(const DCArray<String>& arguments) = 0;
    virtual ~GameEngineCommand() = default;
    GameEngineCommand(const GameEngineCommand&) = delete;
    GameEngineCommand& operator=(const GameEngineCommand&) = delete;

    // The command wants the engine run on a thread of its own (none does).
    bool mbOwnThread = false;
    // The command's own argument list, handed back to the caller after Execute.
    DCArray<String> mArguments;
};

class Cmd_GameEngineRun final : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// Without a script name it fails (the engine shows "Command Line Error").
class Cmd_LoadScript final : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// The name reaches the script function as a string value, never as script text.
// Without a name it fails.
class Cmd_SetLanguageDatabase final : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

class CommandBuilder : public ListNode<CommandBuilder> {
public:
    explicit CommandBuilder(const String& name) : mName(name) {}
    virtual ~CommandBuilder() = default;
    CommandBuilder(const CommandBuilder&) = delete;
    CommandBuilder& operator=(const CommandBuilder&) = delete;

    String GetName() const { return mName; }
    virtual GameEngineCommand* Build() const = 0;

private:
    String mName;
};

template <class T> class CommandBuilder_Typed final : public CommandBuilder {
public:
    using CommandBuilder::CommandBuilder;
    GameEngineCommand* Build() const override { return new T; }
};

// Appends the builders of "Run", "LoadScript" and "SetLanguageDatabase".
void RegisterCommandBuilders();
void DeleteCommandBuilders();
const LinkedList<CommandBuilder>& GetCommandBuilders();
// Whether the command of `text` (its name ends at the first blank) wants a
// thread of its own; false for null, empty or unknown.
bool FindCommandRunsOwnThread(const char* text);
// Splits, turns '/' into '\\' in every word, runs the named command with the
// other words and copies its own argument list into `commandArgs`. False for
// null or empty text and when the command fails.
bool ParseAndRunCommand(const char* text, DCArray<String>& commandArgs);
// Appends the words of `text` to `words`: separators are blank, tab, line feed
// and carriage return; a word starting with a double or single quote runs to the
// next such quote ("" gives an empty word, '' none), an unterminated quote to
// the end, quote included; every word is cut of separators at both ends.
void TokenizeCommandLine(const String& text, DCArray<String>& words);

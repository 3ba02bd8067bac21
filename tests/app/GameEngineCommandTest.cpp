// Engine commands: the tokenizer, the builders and the three commands.
#include "app/GameEngineCommand.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const char* text) {
    DCArray<String> words;
    TokenizeCommandLine(String(text), words);
    std::vector<std::string> out;
    for (const String& word : words) out.push_back(word.c_str());
    return out;
}

struct Builders {
    Builders() { RegisterCommandBuilders(); }
    ~Builders() { DeleteCommandBuilders(); }
};

}  // namespace

TEST(GameEngineCommand, TheTokenizerSplitsQuotesAndSeparators) {
    using W = std::vector<std::string>;
    const std::pair<const char*, W> cases[] = {
        {"LoadScript _boot.lua", {"LoadScript", "_boot.lua"}},
        {"  \t Run \r\n", {"Run"}},
        {" \t\r\n", {}},
        {"", {}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"a \"  b c \t\"", {"a", "b c"}},
        {"a \"\" b", {"a", "", "b"}},
        {"a '' b", {"a", "b"}},
        {"a ' x ' b", {"a", "x", "b"}},
        {"a \"b c", {"a", "\"b c"}},
        {"a 'b c ", {"a", "'b c"}},
        {"a \"", {"a", "\""}},
        {"x\"y z", {"x\"y", "z"}},
        {"a\"b\"c", {"a\"b\"c"}},
        {"\"a\"b", {"a", "b"}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(Words(text), words) << text;
}

TEST(GameEngineCommand, BuildersAreFoundByTheExactName) {
    Builders builders;
    const LinkedList<CommandBuilder>& list = GetCommandBuilders();
    ASSERT_EQ(list.mCount, 3);
    std::vector<std::string> names;
    for (CommandBuilder* b = list.mpHead; b; b = LinkedList<CommandBuilder>::Next(b)) names.push_back(b->GetName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Run", "LoadScript", "SetLanguageDatabase"}));
    for (const char* text : {static_cast<const char*>(nullptr), "", "Run", "LoadScript x", " Run", "run"})
        EXPECT_FALSE(FindCommandRunsOwnThread(text)) << (text ? text : "null");

    DCArray<String> args;
    args.Push(String("old"));
    EXPECT_FALSE(ParseAndRunCommand(nullptr, args));
    EXPECT_EQ(args.GetSize(), 0);
    EXPECT_FALSE(ParseAndRunCommand("", args));
    // Unknown names, letter case included, run nothing and succeed.
    for (const char* text : {"loadscript x.lua", "Nothing", "  \t", "LOADSCRIPT"}) {
        EXPECT_TRUE(ParseAndRunCommand(text, args)) << text;
        EXPECT_EQ(ScriptManager::GetPendingScript(), "") << text;
    }
}

TEST(GameEngineCommand, ArgumentsReachTheCommandWithBackslashes) {
    Builders builders;
    DCArray<String> args;
    // Without an engine the run after the script's naming returns at once.
    EXPECT_TRUE(ParseAndRunCommand("  LoadScript scripts/boot.lua extra", args));
    EXPECT_EQ(ScriptManager::GetPendingScript(), "scripts\\boot.lua");
    EXPECT_TRUE(ParseAndRunCommand("LoadScript \"my folder/my boot.lua\"", args));
    EXPECT_EQ(ScriptManager::GetPendingScript(), "my folder\\my boot.lua");
    // The command name too: "Load/Script" is no builder's.
    EXPECT_TRUE(ParseAndRunCommand("Load/Script x.lua", args));
    EXPECT_EQ(ScriptManager::GetPendingScript(), "my folder\\my boot.lua");
    ScriptManager::SetPendingScript(String(), false);
    // A missing argument is a failure.
    EXPECT_FALSE(ParseAndRunCommand("LoadScript", args));
    EXPECT_FALSE(ParseAndRunCommand("SetLanguageDatabase ", args));
}

TEST(GameEngineCommand, SetLanguageDatabaseHandsTheNameOverAsAValue) {
    Builders builders;
    ScriptManager::Initialize();
    lua_State* L = ScriptManager::GetState();
    ASSERT_EQ(luaL_dostring(L, "function LanguageSetDatabase(name) chosen = name end"), 0);
    DCArray<String> args;
    // Text that would be code if pasted into a script stays a name.
    EXPECT_TRUE(ParseAndRunCommand("SetLanguageDatabase 'a\") evil = (\"'", args));
    lua_getglobal(L, "chosen");
    EXPECT_STREQ(lua_tostring(L, -1), "a\") evil = (\"");
    lua_getglobal(L, "evil");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);

    // The engine's own function is a C function, which no script thread can
    // run as its body: the command calls it all the same.
    ASSERT_TRUE(ScriptManager::GetCallbacksAsThreads());
    lua_register(L, "LanguageSetDatabase", [](lua_State* state) {
        lua_setglobal(state, "chosen");
        return 0;
    });
    EXPECT_TRUE(ParseAndRunCommand("SetLanguageDatabase french", args));
    lua_getglobal(L, "chosen");
    EXPECT_STREQ(lua_tostring(L, -1), "french");
    lua_settop(L, 0);
    ScriptManager::Shutdown();
}

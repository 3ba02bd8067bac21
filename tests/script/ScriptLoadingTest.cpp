/*
 * Follows scripts from a mounted folder into the Lua state. Tests write files to a temporary
 * folder, and ScriptManager::LoadScriptFile or lua_dofile finds them through the mounted root,
 * prefers the enciphered form, and compiles the text. Failures are checked by the returned status,
 * the message on the Lua stack and the recorded reports. GameEngine's scratch buffer is shared, so
 * the tests also check that loads hand it back and leave a holder's bytes alone. The last tests
 * turn to function lookup, protected calls and table copying, where the depth of the stack left
 * behind is part of what is checked.
 */
#include "app/GameEngine.h"
#include "core/BlowfishCipher.h"
#include "platform/PlatformError.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "script/ScriptExecution.h"
#include "support/TempFolder.h"

#include "ScriptFixture.h"

#include <cerrno>
#include <string>

namespace {

// The "lenc" form of a script: whole 8-byte blocks enciphered, the rest as is.
std::string Encipher(std::string text) {
    BlowfishCipher cipher;
    cipher.Initialize();
    // Clearing the low three bits rounds the size down to whole blocks: 21 bytes give 16
    // enciphered, 8 give 8, and a text under 8 bytes stays plain.
    cipher.Encrypt(text.data(), text.size() & ~size_t(7));
    return text;
}

// Pushes the location of the script code calling it.
int Where(lua_State* L) {
    String location = ScriptManager::GetScriptLocation(L);
    lua_pushstring(L, location.c_str());
    return 1;
}

class ScriptLoadingTest : public ScriptFixture {
protected:
    void SetUp() override {
        // The base SetUp has to come before lua_register, since L is null until the host runs.
        ScriptFixture::SetUp();
        mRoot = new DirectoryWin32(String(mFolder.EnginePath().c_str()), true);
        mFiles.AddRoot(mRoot, true);
        lua_register(L, "where", Where);
    }
    void TearDown() override {
        // mFiles keeps the raw pointer and outlives the folder object, so the root is taken out
        // before it is deleted.
        mFiles.RemoveRoot(mRoot);
        delete mRoot;
        ScriptFixture::TearDown();
    }
    // Loads `name` through the engine loader and runs it; the load status.
    int LoadAndRun(const char* name) {
        // Zero means loaded and run without error; a failing run gives lua_pcall's code. The
        // message is dropped with the stack, so tests that read it call LoadScriptFile themselves.
        int status = ScriptManager::LoadScriptFile(L, name);
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        lua_settop(L, 0);
        return status;
    }
    // Precompiled code, as string.dump makes it.
    std::string Bytecode(const char* source) {
        EXPECT_EQ(luaL_loadstring(L, source), 0);
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "dump");
        // The stack holds the function, the string table and dump, so -3 is the compiled function,
        // which becomes dump's argument.
        lua_pushvalue(L, -3);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        // Bytecode contains zero bytes, so the length is passed on. The copy must be made before
        // the stack is cleared, after which Lua may free the string.
        std::string dumped(bytes, length);
        lua_settop(L, 0);
        return dumped;
    }

    TempFolder mFolder;
    FileSysBase mFiles;
    DirectoryWin32* mRoot = nullptr;
};

TEST_F(ScriptLoadingTest, TheEncipheredFormIsLoadedFirst) {
    mFolder.Write("both.lua", "which = 'plain'");
    // 21 bytes: two enciphered blocks and five plain bytes at the end.
    mFolder.Write("both.lenc", Encipher("which = 'enciphered' "));
    mFolder.Write("only.lenc", Encipher("only = 1"));
    EXPECT_EQ(LoadAndRun("both.lua"), 0);
    EXPECT_EQ(Text("which"), "enciphered");
    EXPECT_EQ(LoadAndRun("only.lua"), 0);
    EXPECT_EQ(Number("only"), 1);
    EXPECT_FALSE(GameEngine::IsScratchBufferBusy());
}

TEST_F(ScriptLoadingTest, AMissingScriptIsStatusTwoAndItsMessageGoesToAlert) {
    EXPECT_EQ(ScriptManager::LoadScriptFile(L, "missing.lua"), 2);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "cannot read missing.lua: not found");
    lua_settop(L, 0);
    // The missing-file report goes to the channel with the empty name; LoadScriptFile leaves the
    // message on the stack to its caller.
    ASSERT_EQ(On("").size(), 1u);
    EXPECT_EQ(On("")[0].text, "File not found:  missing.lua");

    // Unlike LoadScriptFile, lua_dofile sends the message to ScriptError itself and leaves the
    // stack empty.
    EXPECT_EQ(lua_dofile(L, "missing.lua"), 2);
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(On("ScriptError")[0].text, "cannot read missing.lua: not found");
    EXPECT_EQ(lua_gettop(L), 0);
}

// A folder on a medium that fails: its files are listed, every open fails.
class FailingFolder : public DirectoryWin32 {
public:
    using DirectoryWin32::DirectoryWin32;
    // A name this folder does not own gives null with the last error untouched, so a missing file
    // and a failing read stay apart.
    FileInterface* Open(const String& name, int) override {
        if (FindOwner(name) != this) return nullptr;
        PlatformSetLastError(EIO);
        return nullptr;
    }
};

TEST_F(ScriptLoadingTest, AScriptThatCannotBeReadGivesItsOwnReason) {
    TempFolder failingPlace;
    failingPlace.Write("unreadable.lua", "x = 1");
    FailingFolder failing(String(failingPlace.EnginePath().c_str()), true);
    mFiles.AddRoot(&failing, true);
    // The second case has EACCES left over from other work; a loader that simply read the last
    // error would give it as the reason for a missing file.
    const struct {
        const char* name;
        int earlierError; // left by unrelated work before the load
        const char* message;
    } cases[] = {
        {"missing.lua", 0, "cannot read missing.lua: not found"},
        {"missing.lua", EACCES, "cannot read missing.lua: not found"},
        {"unreadable.lua", 0, "cannot read unreadable.lua: Input/output error"},
    };
    for (const auto& c : cases) {
        PlatformSetLastError(c.earlierError);
        EXPECT_EQ(ScriptManager::LoadScriptFile(L, c.name), 2) << c.name;
        EXPECT_EQ(std::string(lua_tostring(L, -1)), c.message) << c.name << " after error " << c.earlierError;
        lua_settop(L, 0);
    }
    PlatformSetLastError(0);
    // The local folder dies at the end of the test while mFiles lives on. The loop uses EXPECT, so
    // a failed case does not skip this line.
    mFiles.RemoveRoot(&failing);
}

TEST_F(ScriptLoadingTest, ASyntaxErrorGoesToAlertAndTheCallerGoesOn) {
    mFolder.Write("broken.lua", "x = = 1");
    mFolder.Write("fine.lua", "fine = true");
    EXPECT_EQ(lua_dofile(L, "broken.lua"), LUA_ERRSYNTAX);
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("broken.lua:1:"), std::string::npos);
    EXPECT_EQ(lua_dofile(L, "fine.lua"), 0);
    EXPECT_EQ(Type("fine"), LUA_TBOOLEAN);
}

// A place is named as Lua's own error messages name it.
TEST_F(ScriptLoadingTest, ALocationInAFileIsItsFileNameAndLine) {
    mFolder.Write("loc.lua", "local a = 1\nw = where()\n");
    EXPECT_EQ(LoadAndRun("loc.lua"), 0);
    EXPECT_EQ(Text("w"), "loc.lua:2");
    // A chunk made from a text is named by the text itself.
    EXPECT_EQ(Run("t = where()", "t = where()"), "");
    EXPECT_EQ(Text("t"), "[string \"t = where()\"]:1");
    // Called with no script level: a line end and the native stack.
    EXPECT_EQ(std::string(ScriptManager::GetScriptLocation(L).c_str()).rfind("\n", 0), 0u);
}

TEST_F(ScriptLoadingTest, PrecompiledChunksAreRefusedWithOneReport) {
    mFolder.Write("compiled.lua", Bytecode("compiled = true"));
    // Enciphered bytecode shows its signature after deciphering, so the refusal has to look at the
    // deciphered bytes.
    mFolder.Write("hidden.lenc", Encipher(Bytecode("compiled = true")));
    for (const char* name : {"compiled.lua", "hidden.lua"}) {
        SCOPED_TRACE(name);
        Reports().clear();
        EXPECT_EQ(LoadAndRun(name), LUA_ERRSYNTAX);
        EXPECT_EQ(On("ScriptError").size(), 1u);
        EXPECT_EQ(Type("compiled"), LUA_TNIL);
    }
    EXPECT_NE(Run("dofile('compiled.lua')").find("precompiled"), std::string::npos);
    EXPECT_EQ(Type("compiled"), LUA_TNIL);
    // A script text too (DoString(string.dump(f)), a dialog's text): neither it nor "return "
    // before it is loaded, said as a text that does not compile.
    const std::string dumped = Bytecode("compiled = true");
    Reports().clear();
    EXPECT_EQ(ScriptManager::DoString(String(dumped.data(), dumped.size())).GetSize(), 0);
    EXPECT_EQ(Type("compiled"), LUA_TNIL);
    ASSERT_FALSE(On("ScriptError").empty());
    EXPECT_NE(On("ScriptError")[0].text.find("does not compile: precompiled scripts are not loaded"), std::string::npos)
        << On("ScriptError")[0].text;
}

TEST_F(ScriptLoadingTest, ScriptsLargerThanTheScratchBufferAndEmptyOnesLoad) {
    // The comment line is longer than the scratch buffer, so the second assignment lies beyond its
    // end: a load cut to the buffer's size would leave big at 1.
    std::string big = "big = 1\n--" + std::string(GameEngine::GetScratchBufferSize() + 100, 'x') + "\nbig = 2\n";
    mFolder.Write("big.lua", big);
    mFolder.Write("empty.lua", "");
    // A user of the scratch buffer is active meanwhile: the loads must not share it.
    char* held = GameEngine::AcquireScratchBuffer();
    std::memset(held, 'z', 16);
    EXPECT_EQ(LoadAndRun("big.lua"), 0);
    EXPECT_EQ(Number("big"), 2);
    EXPECT_EQ(LoadAndRun("empty.lua"), 0);
    mFolder.Write("small.lua", "small = 3");
    EXPECT_EQ(LoadAndRun("small.lua"), 0);
    EXPECT_EQ(Number("small"), 3);
    EXPECT_EQ(std::string(held, 16), std::string(16, 'z'));
    GameEngine::ReleaseScratchBuffer(held);
    EXPECT_FALSE(GameEngine::IsScratchBufferBusy());
}

TEST(GameEngineTest, ANestedScratchBufferAcquireGetsABlockOfItsOwn) {
    char* first = GameEngine::AcquireScratchBuffer();
    char* second = GameEngine::AcquireScratchBuffer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    second[GameEngine::GetScratchBufferSize() - 1] = 1;  // the whole size is there
    GameEngine::ReleaseScratchBuffer(second);
    // Releasing the nested block does not free the shared one: that stays busy until its own
    // holder releases it, and is then handed out again at the same address.
    EXPECT_TRUE(GameEngine::IsScratchBufferBusy());
    GameEngine::ReleaseScratchBuffer(first);
    EXPECT_FALSE(GameEngine::IsScratchBufferBusy());
    EXPECT_EQ(GameEngine::AcquireScratchBuffer(), first);
    GameEngine::ReleaseScratchBuffer(first);
}

// Engine calls into scripts leave the main stack as they found it.
TEST_F(ScriptLoadingTest, FunctionLookupsAndProtectedCallsKeepTheStackBounded) {
    ASSERT_EQ(Run("function add(a, b) return a + b end  notfunction = 3  function fail() error('boom') end"), "");
    EXPECT_TRUE(ScriptManager::FunctionExists(String("add")));
    EXPECT_FALSE(ScriptManager::FunctionExists(String("notfunction")));
    EXPECT_FALSE(ScriptManager::FunctionExists(String("nothing")));
    EXPECT_EQ(lua_gettop(L), 0);

    int index = 0;
    for (const char* name : {"notfunction", "nothing"}) {
        EXPECT_FALSE(ScriptManager::GetFunction(L, String(name), &index));
        EXPECT_EQ(lua_gettop(L), 0);
    }
    ASSERT_EQ(On("ScriptError").size(), 2u);
    EXPECT_EQ(On("ScriptError")[0].text, "notfunction");

    bool threads = ScriptManager::GetCallbacksAsThreads();
    // With callbacks as threads switched off, the call runs on L itself and its result can be read
    // from the stack. The setting belongs to ScriptManager, not to the fixture, hence the restore
    // at the end.
    ScriptManager::SetCallbacksAsThreads(false);
    ASSERT_TRUE(ScriptManager::GetFunction(L, String("add"), &index));
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 5);
    // The function at index and the two numbers above it are replaced by one result, 2 + 5 = 7.
    ScriptManager::CallFunctionAtStack(L, index);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tonumber(L, 1), 7);
    lua_settop(L, 0);
    ASSERT_TRUE(ScriptManager::GetFunction(L, String("fail"), &index));
    ScriptManager::CallFunctionAtStack(L, index);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_NE(std::string(lua_tostring(L, 1)).find("boom"), std::string::npos);
    // The error stays on the stack and is reported.
    ASSERT_EQ(On("ScriptError").size(), 3u);
    EXPECT_NE(On("ScriptError")[2].text.find("boom"), std::string::npos);
    lua_settop(L, 0);
    ScriptManager::SetCallbacksAsThreads(threads);
}

TEST_F(ScriptFixture, CopyTableCopiesEveryPair) {
    ASSERT_EQ(Run("to = {keep = 1, x = 0}  from = {x = 2, 'first'}"), "");
    lua_getglobal(L, "to");
    lua_getglobal(L, "from");
    // Copies from the table on top into the one below and leaves both in place. The key x goes
    // from 0 to 2, keep stays, and 'first' lands at to[1].
    ScriptManager::CopyTable(L);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    EXPECT_EQ(Run("assert(to.keep == 1 and to.x == 2 and to[1] == 'first')"), "");
}

}  // namespace

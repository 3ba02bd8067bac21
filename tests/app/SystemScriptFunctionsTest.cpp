#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpener.h"

#include "script/ScriptFilesFixture.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets (or, with nullopt, unsets) environment variables for one scope.
class ScopedEnvironment {
public:
    // Only the first Set of a name stores the old value, so setting a name twice in one scope
    // still restores what was there before the scope. The text is copied before setenv runs, since
    // the pointer getenv gives may not survive a change of the environment.
    void Set(const char* name, std::optional<std::string> value) {
        if (!mOld.count(name)) {
            const char* old = std::getenv(name);
            mOld[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was unset before is unset again, not left as an empty text: code that asks
    // getenv can tell the two apart.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : mOld) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // No entry means the name was not touched here; an entry holding nullopt means it was unset
    // before the scope.
    std::map<std::string, std::optional<std::string>> mOld;
};

class SystemScriptTest : public ScriptFilesFixture {
protected:
    // The counters are static and keep their values from one test to the next, so each test starts
    // them at zero. The seams are filled earlier, when the fixture's members are constructed.
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        HeadlessMessageBoxes::Instance().Reset();
        sPresents = 0;
        sToggles = 0;
        sWindowed = false;
    }
    // The opener a test installs is a local of its body, so the pointer to it has to be dropped
    // here. The company name is engine-wide state that the GameSetName test changes, hence a fixed
    // name for the tests that follow.
    void TearDown() override {
        HeadlessMessageBoxes::Instance().Reset();
        ShellOpener::Set(nullptr);
        GameEngine::SetCompanyName("Velquist Games");
        ScriptFilesFixture::TearDown();
    }

    // The single result of `call`, as text ("<nil>" for nil).
    std::string Call(const std::string& call) {
        // The count comes from select('#', ...), which also counts nil: a call that returns nil
        // gives n = 1 and r = nil, while one that returns nothing gives n = 0 and fails the check
        // below. Booleans become text in Lua because the Lua C API's string conversion takes only
        // strings and numbers.
        EXPECT_EQ(Run("local function pack(...) return select('#', ...), ... end n, r = pack(" + call +
                      ") if type(r) == 'boolean' then r = tostring(r) end"),
                  "")
            << call;
        EXPECT_EQ(Number("n"), 1) << call;
        return Text("r");
    }
    // The results of `call` as texts.
    std::vector<std::string> Results(const std::string& call) {
        // The count is kept in results.n because the length operator is unreliable on a list with
        // holes. Each result goes through tostring, so every slot from 1 to n holds a string:
        // DoString("4, 'a', nil, true") reads back as "4", "a", "nil", "true".
        EXPECT_EQ(Run("results = {n = 0} local function pack(...) results.n = select('#', ...)"
                      " for i = 1, results.n do results[i] = tostring((select(i, ...))) end end pack(" +
                      call + ")"),
                  "")
            << call;
        std::vector<std::string> texts;
        lua_getglobal(L, "results");
        // The results table must be on top of the stack at the start of each round, as index -1
        // means the top. Every value pushed is therefore popped before the next read, and the last
        // pop removes the table itself. Each text is copied before its pop, after which Lua may
        // free it.
        lua_getfield(L, -1, "n");
        const int n = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            texts.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return texts;
    }

    static void CountPresent() { ++sPresents; }
    // Flipping the mode lets a later FullScreen call see the switch: after FullScreen(false) has
    // left full screen, FullScreen(true) finds a window and toggles again.
    static void Toggle() {
        ++sToggles;
        sWindowed = !sWindowed;
    }
    static bool IsWindowed() { return sWindowed; }

    // The seams are filled with static functions, which have no fixture object to write to, so
    // what they record is static as well.
    static inline int sPresents = 0;
    static inline int sToggles = 0;
    static inline bool sWindowed = false;
    ScopedSeamFill<decltype(Seams::PresentUntilBufferParity)> mPresent{Seams::PresentUntilBufferParity,
                                                                        &CountPresent};
    ScopedSeamFill<decltype(Seams::ToggleFullScreen)> mToggle{Seams::ToggleFullScreen, &Toggle};
    ScopedSeamFill<decltype(Seams::RendererIsWindowed)> mWindowed{Seams::RendererIsWindowed, &IsWindowed};
};

TEST_F(SystemScriptTest, GetTextFileContentsReadsTrimmedTextUpToAZero) {
    Write("notes.txt", "\r\n\n \t Hello, world.\r\nSecond line \t\r\n\r\n");
    // The length is given because a plain C string would end at the zero: 6 letters, the zero and
    // 5 letters make 12 bytes.
    Write("Sub/zero.dat", std::string("before\0after", 12));
    Write("empty.txt", "");
    Write("blank.txt", " \r\n\t ");
    // The distinct first and last characters show that neither end of the text is lost when it
    // exceeds the buffer.
    std::string big(GameEngine::kScratchBufferSize + 100, 'x');
    big.front() = '<';
    big.back() = '>';
    Write("big.txt", big);
    // With one byte more for an ending zero, this text fills the scratch buffer exactly.
    std::string fits(GameEngine::kScratchBufferSize - 1, 'y');
    Write("fits.txt", fits);
    Mount();
    EXPECT_EQ(Call("GetTextFileContents('notes.txt')"), "Hello, world.\r\nSecond line");
    EXPECT_EQ(Call("GetTextFileContents('zero.dat')"), "before");
    EXPECT_EQ(Call("GetTextFileContents('NOTES.TXT')"), "Hello, world.\r\nSecond line");
    for (const char* none : {"'missing.txt'", "'notes'", "'empty.txt'", "'blank.txt'", "nil"})
        EXPECT_EQ(Call(std::string("GetTextFileContents(") + none + ")"), "") << none;
    // Past the scratch buffer through a heap block; at its edge in the buffer.
    EXPECT_EQ(Call("GetTextFileContents('big.txt')"), big);
    EXPECT_EQ(Call("GetTextFileContents('fits.txt')"), fits);
    // The scratch buffer is shared, so every read above, including those that gave an empty text,
    // must have released it.
    EXPECT_FALSE(GameEngine::IsScratchBufferBusy());
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(SystemScriptTest, GameSetNameKeepsTheNameWithinItsField) {
    ASSERT_EQ(Run("GameSetName('Studio')"), "");
    EXPECT_STREQ(GameEngine::GetCompanyName(), "Studio");
    // A name that is too long is cut, not refused: one byte of the field is kept for the ending
    // zero, so kCompanyNameSize - 1 letters remain.
    ASSERT_EQ(Run("GameSetName(string.rep('n', 10000))"), "");
    EXPECT_EQ(std::string(GameEngine::GetCompanyName()), std::string(GameEngine::kCompanyNameSize - 1, 'n'));
    ASSERT_EQ(Run("GameSetName(42)"), "");
    EXPECT_STREQ(GameEngine::GetCompanyName(), "42");
}

// Expressions and statements must both work, though no single form compiles for both: "1+2" needs
// a return before it, and "return x = 5" is no valid Lua. The form that fails must stay silent as
// long as the other one compiles, which is why no report may exist after 'x = 5'.
TEST_F(SystemScriptTest, DoStringGivesTheTextsOfWhatTheCodeReturns) {
    EXPECT_EQ(Results("DoString('1+2')"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(Results("DoString(\"4, 'a', nil, true\")"), (std::vector<std::string>{"4", "a", "nil", "true"}));
    EXPECT_TRUE(Results("DoString('x = 5')").empty());
    EXPECT_EQ(Number("x"), 5);
    EXPECT_TRUE(On("ScriptError").empty());
    EXPECT_TRUE(Results("DoString('+++')").empty());
    EXPECT_FALSE(On("ScriptError").empty()) << "a text that does not compile is reported";
}

TEST_F(SystemScriptTest, DoStringSaysAResultWhoseTextCannotBeHadAndGivesTheOthers) {
    // T makes a table whose conversion to text runs f, so each row decides how that conversion
    // goes wrong.
    ASSERT_EQ(Run("function T(f) return setmetatable({}, {__tostring = f}) end"), "");
    // A result that fails leaves an empty text in its place, so the others keep their positions:
    // 1, T(...), 3 gives "1", "", "3" and one report naming result 2. A number from __tostring
    // passes because Lua accepts numbers as strings. The last row puts tostring back before it
    // returns, since Results needs it afterwards.
    const struct {
        const char* what;
        const char* call;
        std::vector<std::string> texts;
        const char* says;  // "ScriptError" reports, one a line
    } rows[] = {
        {"a __tostring that raises a text", "DoString[[1, T(function() error('no text', 0) end), 3]]", {"1", "", "3"},
         "test:1: Result 2 of the script text \"return 1, T(function() error('no text', 0) end), 3\": no text\n"},
        {"a __tostring that raises a table", "DoString[[T(function() error({}) end)]]", {""},
         "test:1: Result 1 of the script text \"return T(function() error({}) end)\": (error object is a table value)\n"},
        {"a __tostring that gives a table", "DoString[[T(function() return {} end), 'b']]", {"", "b"},
         "test:1: Result 1 of the script text \"return T(function() return {} end), 'b'\": 'tostring' must return a string\n"},
        {"a __tostring that gives nil", "DoString[[T(function() end)]]", {""},
         "test:1: Result 1 of the script text \"return T(function() end)\": 'tostring' must return a string\n"},
        {"a __tostring that gives a number", "DoString[[T(function() return 7 end)]]", {"7"}, ""},
        {"tostring gone", "(function() local ts = tostring tostring = nil local r = DoString('1') tostring = ts return r end)()",
         {""}, "test:1: Result 1 of the script text \"return 1\": attempt to call a nil value\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reports().clear();
        EXPECT_EQ(Results(row.call), row.texts);
        std::string says;
        for (const Report& report : On("ScriptError")) says += report.text + "\n";
        EXPECT_EQ(says, row.says);
    }
}

// A long script text (here 126 KB of comment lines, then the code) is named in the reports by
// its start: each report a line of a readable length, the error's own words and its line
// in the text kept whole, whatever fails (it raises, does not compile, or gives a result
// whose text cannot be had).
TEST_F(SystemScriptTest, DoStringNamesALongTextByItsStart) {
    ASSERT_EQ(Run("FILLER = string.rep('-- a line of the text\\n', 6000) "
                  "function T(f) return setmetatable({}, {__tostring = f}) end"),
              "");
    const std::string start = "-- a line of the text\n-- a line of the text\n";
    const struct {
        const char* what;
        const char* code;  // after the filler
        std::vector<std::string> says;  // in the "ScriptError" reports, one of them each
    } rows[] = {
        {"it raises", "error('the words of the script')",
         {start, "...: [string \"-- a line of the text...\"]:6001: the words of the script"}},
        {"it does not compile", "x = = 1",
         {"the script text \"" + start,
          "...\" does not compile: [string \"-- a line of the text...\"]:6001: unexpected symbol near '='"}},
        {"a result's text cannot be had", "T(function() error('no text', 0) end)",
         {"Result 1 of the script text \"return -- a line of the text\n", "...\": no text"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reports().clear();
        // The code is pasted into a double-quoted Lua string, so the rows may use only single
        // quotes.
        ASSERT_EQ(Run(std::string("DoString(FILLER .. \"") + row.code + "\")"), "");
        std::string says;
        for (const Report& report : On("ScriptError")) {
            EXPECT_LT(report.text.size(), 300u) << report.text.substr(0, 300);
            says += report.text + "\n";
        }
        for (const std::string& part : row.says) EXPECT_NE(says.find(part), std::string::npos) << part;
    }
}

TEST_F(SystemScriptTest, PerfStopwatch) {
    // The first reading counts from an unknown earlier reset, so it can only be compared with the
    // second. The second counts from the reset just before it, so a small upper bound is fair, as
    // it is for the reading after PerfReset.
    ASSERT_EQ(Run("first = PerfElapsedAndReset() second = PerfElapsedAndReset() elapsed = PerfElapsed()"
                  " PerfReset() after = PerfElapsed()"),
              "");
    EXPECT_GE(Number("first"), Number("second"));
    EXPECT_GE(Number("second"), 0);
    EXPECT_LT(Number("second"), 0.5);
    EXPECT_GE(Number("elapsed"), 0);
    EXPECT_LT(Number("after"), 0.5);
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(SystemScriptTest, GetUserSystemLanguageNamesTheLocalesLanguage) {
    struct Case {
        std::optional<std::string> all, messages, lang;
        const char* expected;
    };
    // LC_ALL goes before LC_MESSAGES, and that before LANG; an empty value counts as unset. The
    // first one set decides alone: LC_ALL "C" gives nil even though LANG names German. Territory,
    // encoding and modifier are ignored, so "pt_BR@latin" is Portuguese.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "German"},
        {std::nullopt, std::nullopt, "fr", "French"},
        {"ja_JP.eucJP", std::nullopt, "de_DE.UTF-8", "Japanese"},
        {std::nullopt, "pt_BR@latin", "de_DE", "Portuguese"},
        {"", "", "sv_SE", "Swedish"},
        {std::nullopt, std::nullopt, "C", "<nil>"},
        {std::nullopt, std::nullopt, "POSIX", "<nil>"},
        {std::nullopt, std::nullopt, "C.UTF-8", "<nil>"},
        {"C", std::nullopt, "de_DE", "<nil>"},
        {std::nullopt, std::nullopt, "xx_YY", "<nil>"},
        {std::nullopt, std::nullopt, std::nullopt, "<nil>"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the old values return after each case. All three variables
        // are set every time, which keeps the machine's own locale out of the result.
        ScopedEnvironment environment;
        environment.Set("LC_ALL", c.all);
        environment.Set("LC_MESSAGES", c.messages);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(Call("GetUserSystemLanguage()"), c.expected) << (c.lang ? *c.lang : "(unset)");
    }
}

TEST_F(SystemScriptTest, GetInstallPathIsTheFolderOfTheProgramOnPath) {
    const std::filesystem::path bin = mTemp.MakeFolder("bin");
    mTemp.Write("bin/Game.exe", "#!/bin/sh\n");
    std::filesystem::permissions(bin / "Game.exe", std::filesystem::perms::owner_all);
    mTemp.Write("bin/notes.txt", "not a program");
    mTemp.Write("rel/Other.exe", "#!/bin/sh\n");
    std::filesystem::permissions(mTemp.Path() / "rel/Other.exe", std::filesystem::perms::owner_all);
    // The relative entry "rel" now leads to an executable Other.exe that does exist, so the nil
    // expected for it below comes from the entry being relative.
    std::filesystem::current_path(mTemp.Path());
    ScopedEnvironment environment;
    environment.Set("PATH", "rel:" + bin.string());
    EXPECT_EQ(Call("GetInstallPath('Game.exe')"), bin.string() + "/");
    // Not executable, only on a relative PATH entry, a path, or missing: nil.
    for (const char* none : {"'notes.txt'", "'Other.exe'", "'bin/Game.exe'", "'Missing.exe'", "''"})
        EXPECT_EQ(Call(std::string("GetInstallPath(") + none + ")"), "<nil>") << none;
}

TEST_F(SystemScriptTest, SystemConfirmDialogAsksYesOrNo) {
    HeadlessMessageBoxes& boxes = HeadlessMessageBoxes::Instance();
    // Answers are used in the order they are queued, so the first box gets yes and the second no.
    boxes.QueueAnswer(IDYES);
    boxes.QueueAnswer(IDNO);
    EXPECT_EQ(Call("SystemConfirmDialog('Quit now?', 'Quit')"), "true");
    EXPECT_EQ(Call("SystemConfirmDialog('Really?', 'Quit')"), "false");
    ASSERT_EQ(boxes.GetShown().size(), 2u);
    EXPECT_EQ(boxes.GetShown()[0].text, "Quit now?");
    EXPECT_EQ(boxes.GetShown()[0].caption, "Quit");
    EXPECT_EQ(boxes.GetShown()[0].style, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    EXPECT_EQ(sPresents, 2) << "the device is brought to the front buffer first";
    // One argument: no box, no result.
    ASSERT_EQ(Run("n = select('#', SystemConfirmDialog('Quit now?'))"), "");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(boxes.GetShown().size(), 2u);
}

TEST_F(SystemScriptTest, FullScreenSwitchesOnlyWhenTheModeDiffers) {
    struct Case {
        bool windowed;
        const char* call;
        int toggles;
    };
    // No argument means full screen, but an explicit nil means windowed, so the function has to
    // tell a missing argument from nil. From full screen, FullScreen() toggles 0 times and
    // FullScreen(nil) once. A second argument changes nothing.
    for (const Case& c : {Case{true, "FullScreen()", 1}, Case{false, "FullScreen()", 0},
                          Case{true, "FullScreen(true)", 1}, Case{false, "FullScreen(true)", 0},
                          Case{true, "FullScreen(false)", 0}, Case{false, "FullScreen(false)", 1},
                          Case{true, "FullScreen(nil)", 0}, Case{false, "FullScreen(nil)", 1},
                          Case{false, "FullScreen(false, true)", 1}}) {
        sWindowed = c.windowed;
        sToggles = 0;
        ASSERT_EQ(Run(std::string("n = select('#', ") + c.call + ")"), "");
        EXPECT_EQ(Number("n"), 0);
        EXPECT_EQ(sToggles, c.toggles) << c.call << (c.windowed ? " windowed" : " full screen");
    }
}

TEST_F(SystemScriptTest, PrintAndTheModesDoNothingHere) {
    Reports().clear();
    ASSERT_EQ(Run("n = select('#', Print('text', 1, true)) + select('#', Print())"
                  " + select('#', GameMode()) + select('#', EditorMode())"),
              "");
    // Counts cannot be negative, so a sum of 0 proves that each of the four calls returned
    // nothing.
    EXPECT_EQ(Number("n"), 0);
    EXPECT_TRUE(Reports().empty()) << "Print writes nothing, and without a window nothing is asked of it";
}

TEST_F(SystemScriptTest, WithAGameWindowTheModesAndPlaceAreAskedFor) {
    static int entered = 0, restored = 0;
    // The initializers of static locals run only once per process, so the counters are zeroed here
    // for a repeated run. They are static because the lambdas that change them capture nothing.
    entered = restored = 0;
    ScopedSeamFill<decltype(Seams::EnterGameMode)> enter{Seams::EnterGameMode, [] { ++entered; }};
    ScopedSeamFill<decltype(Seams::RestorePosition)> restore{Seams::RestorePosition, [] { ++restored; }};
    ScopedSeamFill<decltype(Seams::LoadGameRequest)> load{Seams::LoadGameRequest, [](const String&) {}};
    GameWindow window;
    ASSERT_TRUE(window.Create(0, PlatformRect{0, 0, 640, 480}, "game"));
    ASSERT_EQ(GameWindow::Get(), &window);

    ASSERT_EQ(Run("GameMode() EditorMode() LoadGame('') LoadGame('Slot1')"), "");
    // One from GameMode and two from the LoadGame calls; EditorMode adds none.
    EXPECT_EQ(entered, 3) << "GameMode and every LoadGame, whatever the name";
    // Starting in full screen, FullScreen(false) toggles and restores the window's place. The
    // toggle leaves sWindowed true, so FullScreen(true) toggles a second time, but going that way
    // restores nothing.
    sWindowed = false;
    ASSERT_EQ(Run("FullScreen(false)"), "");
    EXPECT_EQ(sToggles, 1);
    EXPECT_EQ(restored, 1) << "back in a window, the window goes back to its place";
    ASSERT_EQ(Run("FullScreen(true)"), "");
    EXPECT_EQ(sToggles, 2);
    EXPECT_EQ(restored, 1);
    window.Destroy();
    gCameraChangedLevel = 0;
}

// Records what would have been started.
class RecordingOpener final : public ShellOpener {
public:
    // Path and arguments go into one flat list. The arguments begin with the program's own name,
    // so starting tool records its full path, then "tool", then the words passed to it.
    bool Start(const std::string& path, const std::vector<std::string>& arguments, std::string&) override {
        started.push_back(path);
        for (const std::string& a : arguments) started.push_back(a);
        return true;
    }
    std::vector<std::string> started;
};

TEST_F(SystemScriptTest, ExecuteStartsProgramsAndOpensDocumentsWithoutAShell) {
    RecordingOpener opener;
    ShellOpener::Set(&opener);
    const std::filesystem::path bin = mTemp.MakeFolder("bin");
    for (const char* program : {"bin/tool", "bin/xdg-open"}) {
        mTemp.Write(program, "#!/bin/sh\n");
        std::filesystem::permissions(mTemp.Path() / program, std::filesystem::perms::owner_all);
    }
    mTemp.Write("docs/manual.pdf", "%PDF");
    std::filesystem::current_path(mTemp.Path());
    ScopedEnvironment environment;
    // With only this folder on PATH, the xdg-open found is the test's own file and not one
    // installed on the machine.
    environment.Set("PATH", bin.string());
    // The expected paths are built from the resolved folder, since the temporary folder may be
    // reached through a symbolic link.
    const std::string root = std::filesystem::canonical(mTemp.Path()).string();

    struct Case {
        const char* call;
        std::vector<std::string> started;
    };
    // Shell syntax such as $(rm) and ;d has to arrive as plain words. Backslashes in a path act as
    // slashes, and the verb 'OPEN' is accepted in capitals. An executable file is started
    // directly; a document, a folder or a web address goes to xdg-open as one argument, spaces
    // included, and the arguments given for a document are dropped.
    const Case cases[] = {
        {"Execute('tool', 'a \"b c\" $(rm) ;d')", {bin.string() + "/tool", "tool", "a", "b c", "$(rm)", ";d"}},
        // The engine's command-line words: both quotes, an empty pair of double quotes; '/' kept.
        {"Execute('tool', [[\"\" 'x y' '' a/b]])", {bin.string() + "/tool", "tool", "", "x y", "a/b"}},
        {"Execute('bin\\\\tool', '', 'OPEN')", {root + "/bin/tool", "tool"}},
        {"Execute('docs\\\\manual.pdf', 'ignored')", {bin.string() + "/xdg-open", "xdg-open", root + "/docs/manual.pdf"}},
        {"Execute('docs')", {bin.string() + "/xdg-open", "xdg-open", root + "/docs"}},
        {"Execute('https://example.com/a b')", {bin.string() + "/xdg-open", "xdg-open", "https://example.com/a b"}},
    };
    for (const Case& c : cases) {
        opener.started.clear();
        EXPECT_EQ(Call(c.call), "true") << c.call;
        EXPECT_EQ(opener.started, c.started) << c.call;
    }
    // Nothing to start: false and a report without a channel.
    for (const char* call : {"Execute('missing.exe')", "Execute('tool', '', 'print')", "Execute()",
                             "Execute('-rf')"}) {
        // Both records are cleared for each call, so the single report checked below belongs to
        // this call alone.
        opener.started.clear();
        Reports().clear();
        EXPECT_EQ(Call(call), "false") << call;
        EXPECT_TRUE(opener.started.empty()) << call;
        ASSERT_EQ(Reports().size(), 1u) << call;
        EXPECT_EQ(Reports()[0].channel, "") << call;
    }
}

}  // namespace

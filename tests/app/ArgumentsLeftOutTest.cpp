// Every registered function called with its arguments cut short, one cut after another:
// the first k of its prototype's arguments, and again those k followed by nils up to the
// prototype's count. A reader reads an argument left out as nil, so the two calls say the
// same (channel and words, the line aside; "is missing" where the other says "is nil"),
// give the same results (kinds; truth values and texts as they are) and leave the game
// as it was (what Observe reads), except where a function reads an optional argument
// given as nil as its reader reads nil, and one left out as its default: those functions
// are kNilIsGiven's, exactly. No function makes, adds or names something from an argument
// it was not given, and none passes one in silence where nil is refused. A cut the
// function's count refuses ("wrong number of arguments") makes nothing either.
//
// The arguments are chosen by the parameters' names in the prototypes, on the hero's
// game: the hero, the chore "wave", the dialog run, a playing controller and so on.
#include "HeroGame.h"
#include "support/MoreArguments.h"
#include "support/ShorterCalls.h"

#include "app/GameEngine.h"
#include "chore/Chore.h"
#include "core/Seams.h"
#include "scene/Scene.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptThreads.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Has(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

// A value the hero's game has for the parameter `given` (a prototype's name), as Lua.
std::string ValueFor(const std::string& given) {
    std::string name = given;
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "inputmapper") return "mapper";
    if (name == "langid") return "markupID";
    if (name == "playbackcontroller" || name == "controller")
        return "PlayAnimation('hero', 'glow')";
    if (name == "thread") return "sleeper";
    if (name == "instid" || name == "instanceid") return "runID";
    if (name == "lua_code" || name == "luastring") return "'probed = true'";
    if (name == "typename" || name == "_propertyvaluetype") return "'float'";
    if (Has(name, "callback") || Has(name, "func")) return "'Noop'";
    if (name == "value" || name == "val" || name == "property_value" || name == "element")
        return "1";
    if (name == "newname" || name == "new_agent_name") return "'hero2'";
    if (Has(name, "resource_id") || Has(name, "resourceid")) return "0";
    if (Has(name, "agent") || Has(name, "cam") || Has(name, "actor") || Has(name, "user") ||
        Has(name, "usee") || name == "newtarget")
        return "'hero'";
    if (Has(name, "scene")) return "'play'";
    if (Has(name, "chore")) return "'wave'";
    if (Has(name, "anim")) return "'glow'";
    if (Has(name, "aud")) return "'tone.aud'";
    if (Has(name, "vox") || Has(name, "voice")) return "'hello.vox'";
    if (name == "resource") return "'talk.dlg'";
    if (Has(name, "dialog") || Has(name, "branch")) return "'greeting'";
    if (Has(name, "database") || Has(name, "language")) return "'lines.langdb'";
    if (Has(name, "propertyset") || Has(name, "prop")) return "'box.prop'";
    if (Has(name, "key")) return "'Glow'";
    if (Has(name, "walkbox")) return "'floor.wbox'";
    if (Has(name, "movie")) return "'nosuch.bik'";
    if (Has(name, "color")) return "{r = 1, g = 0.5, b = 0, a = 1}";
    if (name.size() > 2 && name[0] == '_' && std::string("xyz").find(name[1]) != std::string::npos)
        return "1";
    if (Has(name, "pos") || Has(name, "vec") || Has(name, "point") || Has(name, "rot") ||
        Has(name, "axis") || name == "vel" || name == "acc")
        return "{x = 1, y = 0, z = 1}";
    if (Has(name, "onoff") || Has(name, "enable") || Has(name, "hide") || Has(name, "bool") ||
        name == "hasimage" || name == "saveprops" || name == "updatepos" ||
        (given.size() > 1 && given[0] == 'b' && std::isupper(static_cast<unsigned char>(given[1]))))
        return "true";
    if (Has(name, "res")) return "'glow.anm'";
    if (Has(name, "text") || Has(name, "string") || name == "input" || name == "_message" ||
        name == "_title")
        return "'words'";
    if (Has(name, "name") || Has(name, "file") || Has(name, "script") || Has(name, "mask") ||
        Has(name, "path"))
        return "'probe'";
    return "1";
}

// The parameters' names of the prototype "int F(a,b)".
std::vector<std::string> ParametersOf(const char* prototype) {
    const std::string text = prototype ? prototype : "";
    std::vector<std::string> names;
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return names;
    std::stringstream list(text.substr(open + 1, close - open - 1));
    std::string name;
    while (std::getline(list, name, ',')) {
        name.erase(0, name.find_first_not_of(" []"));
        name.erase(name.find_last_not_of(" []") + 1);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// What a call does, as the comparison sees it.
struct Outcome {
    std::string said;    // each report: "channel: text", from the function's name on
    std::string results; // the kinds of its results (a truth value's or text's value too), or what it raised
    std::string state;   // what Observe reads of the game after the call
    std::string made;    // what it made, added or named with an empty name
    bool countRefused = false;
    bool missing = false;     // an argument said to be missing
    std::string unread;       // what it said of arguments it does not read
    bool wrongCount = false;  // refused by the count rule ("wrong number of arguments")
    bool operator==(const Outcome& other) const {
        return said == other.said && results == other.results && state == other.state;
    }
};

// The functions whose optional argument given as nil is read as its reader reads nil, where
// one left out takes the function's default: the walk's calls of each differ, and no other
// function's do. Each with what differs, as the walk's game shows it.
const std::map<std::string, const char*> kNilIsGiven = {
    // A truth value given: nil is false.
    {"FullScreen", "nil is false: a window, where left out is full screen"},
    {"InputMapperActivate", "nil is false: deactivates, where left out activates"},
    {"WalkBoxesDisableTri", "nil is false: enables, where left out disables"},
    {"LanguageGetTextFromID", "nil is false: not stripped, where left out follows the preference"},
    // A number (a set) given: nil is said by its reader, where left out is the default. (An
    // optional vector or scene given as nil is left out, in silence.)
    {"AudioPlay", "the volume: left out, full volume"},
    {"AudioPlayAndWait", "the volume: left out, full volume"},
    {"VoicePlay", "the volume: left out, full volume"},
    {"VoicePlayAndWait", "the volume: left out, full volume"},
    {"AgentGetWorldPosFromScreenPos", "the depth: left out, the camera's near plane"},
    {"AgentSetWorldPosFromScreenPos", "the depth: left out, the camera's near plane"},
    {"AgentImportAgentPropertyKeyValues", "the set of keys: left out, the source's"},
    {"AgentImportPropertyKeyValues", "the set of keys: left out, the source's"},
    {"AgentRemovePropertyKeyValues", "the set of keys: left out, the source's"},
    {"AgentRestore", "the capture type: left out, all"},
    {"ChoreAddBlock", "the fade (fourth): left out, the resource's default"},
    {"ChorePlay", "the priority: left out, 100"},
    {"ChorePlayAndWait", "the priority: left out, 100"},
    {"MoviePlayAndChorePlay", "the chore's priority: left out, 100"},
    {"ChoreSetResourceGroups", "a pair of nils is read as a pair; left out, the groups are cleared"},
    {"ContainerRemoveElement", "the set to mark for saves: left out, none"},
    {"ContainerSetElement", "the set to mark for saves: left out, none"},
    {"MeshGetAlphaMode", "the triangle set: left out, the first"},
    {"DialogAdvanceCurrentLine", "the run's id: left out, every run"},
    {"DialogGetPlaybackController", "the run's id: left out, the current run"},
    {"FontCreate", "the weight: left out, normal"},
    {"InputMapperAddEvent", "the code: left out, 0"},
    {"InputMapperQueueEvent", "the event type: left out, 0"},
    {"PhysicsMoveAgent", "the stop parameter: left out, 0"},
    {"PhysicsMoveAgentThroughBySpeed", "the stop parameter: left out, 0"},
    {"PhysicsMoveAgentThroughByTime", "the stop parameter: left out, 0"},
    {"PlayAnimation", "the priority: left out, 0"},
    {"PlayAnimationAndWait", "the priority: left out, 0"},
    {"SceneCaptureAgentInfo", "the capture type: left out, all"},
    {"SceneGetReferencedScene", "the index: left out, 0"},
    {"VectorNormalize", "the length: left out, 1"},
    {"WalkBoxesDisableAreaAroundAgent", "the amount: left out, none"},
};

// Those whose nil differs from left out in what the walk's game does not show (no parent
// of a parent, no camera of its own, no mesh, no second agent, a file written), each held
// by its own suite.
const std::map<std::string, const char*> kNilIsGivenUnseen = {
    {"PropertyHasGlobal", "nil is false: no parents searched (script.PropertySetScriptFunctionsTest)"},
    {"CameraSettle", "nil is false: not settled (scene.CameraScriptTest)"},
    {"ShaderSetLightGroup", "nil is false: the runtime set (render.ShaderLightGroupTest)"},
    {"AgentAttach", "nil is false: the local placement kept (agent_api.AgentAttachmentTest)"},
    {"AgentDetach", "nil is false: the local placement kept (agent_api.AgentAttachmentTest)"},
    {"SceneCreate", "nil names no set for the scene agent (scene.SceneScriptTest)"},
    {"DialogSetChoreAgentRemap", "a nil counts: an odd count clears the remap (dialog.DialogScriptTest)"},
};

// Functions whose results change at every call, compared by their kinds alone.
const std::set<std::string> kFreshResults = {"SaveGameIncremental"};

// The hero's game as WaitingPlacesTest's: a dialog run, the hero walking, a sleeping
// thread, a function to name.
constexpr const char* kBefore = R"(
    function Noop() end
    function Kinds(ok, ...)
        if not ok then return 'raised ' .. tostring((...)):gsub('^.-:%d+: ', '') end
        local kinds = {}
        for i = 1, select('#', ...) do
            local v = select(i, ...)
            local shown = not probeBare and (type(v) == 'boolean' or type(v) == 'string')
            kinds[i] = shown and type(v) .. ' ' .. tostring(v) or type(v)
        end
        return table.concat(kinds, ',')
    end
    -- What the optional flags change: the mapper's state, triangle 1 of the floor (where
    -- {1, 0, 1} lies), the window's mode.
    function Observe()
        return table.concat({tostring(InputMapperIsActive(mapper)),
            tostring(WalkBoxesValidatePosition('floor.wbox', {x = 1, y = 0, z = 1})),
            tostring(PropertyGet('prefs.prop', 'Windowed'))}, ' ')
    end
    mapper = home .. 'probe.imap'
    if not markupID then
        Create(mapper)
        LanguageDatabaseAdd('lines.langdb', '[calm] Hello {wave}there', nil, nil)
        for id = 1, 50 do
            if LanguageGetTextFromID('lines.langdb', id, false) == '[calm] Hello {wave}there' then markupID = id end
        end
    end
    local p, key = AgentGetProperties('hero'), 'Walk Animator - Walk Boxes'
    if not PropertyExists(p, key) then PropertyCreate(p, key, 'class Handle<class WalkBoxes>') end
    PropertySet(p, key, 'floor.wbox')
    runID = DialogRun('talk.dlg', 'greeting')
    sleeper = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() end)
)";

// Arguments past the prototype's count that the calls give as nil.
constexpr size_t kPast = 4;

class ArgumentsLeftOutTest : public HeroGameFixture {
protected:
    void SetUp() override {
        HeroGameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(GiveHeroSoundsDialogAndFloor());
        ASSERT_NO_FATAL_FAILURE(Fresh());
    }
    // The scene opened again, which ends every thread, run and play of the calls before
    // and brings back the hero as it was; then kBefore.
    void Fresh() {
        ScriptManager::SetPendingScript(String(), false);
        ScriptManager::UnlinkAllThreads();
        GameEngine::SetTimeScale(1.0f);
        if (!Seams::RendererIsWindowed()) Seams::ToggleFullScreen();
        ASSERT_EQ(
            Run("DialogStopAll() function play() end SceneOpen('play') SceneHide('play', false)"),
            "");
        Frames(1);
        ASSERT_EQ(Run("if not AgentExists('hero') then AgentCreate('hero', 'box.prop') end"), "");
        ASSERT_EQ(Run(kBefore), "");
        ASSERT_EQ(Run("assert(AgentExists('hero') and DialogIsRunning(runID))"), "");
        Reports().clear();
    }
    // What the game holds with an empty name, which only an argument not given names: an
    // agent, a chore's agent or track, a property key, a script enumeration, a file.
    std::string Nameless() {
        std::string found;
        if (MetaClassDescription::FindByName("ScriptEnum:")) found += "the type \"ScriptEnum:\"; ";
        const HandleBase wave = ScriptManager::FindResourceHandle(String("wave.chore"),
                                                                  GetMetaClassDescription<Chore>());
        if (const auto* chore = static_cast<const Chore*>(wave.GetHandleObjectPointer())) {
            if (chore->FindAgentIndex(String()) != -1) found += "an agent \"\" of the chore; ";
            if (chore->FindResourceIndex(String()) != -1)
                found += "a nameless track of the chore; ";
        }
        EXPECT_EQ(
            Run("probeNameless = ''\n"
                "for _, name in ipairs(SceneGetAgentNames('play') or {}) do\n"
                "  if name == '' then probeNameless = probeNameless .. 'an agent \"\"; ' end end\n"
                "if PropertyExists('box.prop', '') then probeNameless = probeNameless .. 'a key "
                "\"\"; ' end"),
            "");
        found += Global("probeNameless");
        // A file named by its extension alone, or by a number alone after a blank name
        // ("_14.font").
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mGame)) {
            const std::string file = entry.path().filename().string();
            if (file.starts_with(".") || file.starts_with("_"))
                found += "the file \"" + file + "\"; ";
        }
        return found;
    }
    // `function` called with `arguments` (Lua expressions) under pcall, at the top level.
    Outcome Call(const std::string& function, const std::vector<std::string>& arguments) {
        std::string call = std::string("probeBare = ") + (kFreshResults.count(function) ? "true" : "false") +
                           " probeKinds = Kinds(pcall(" + function;
        for (const std::string& argument : arguments)
            call += ", " + argument;
        call += "))";
        Outcome outcome;
        const std::string before = Nameless();
        Reports().clear();
        const std::string error = Run(call);
        // Each thing named "" that was not there before.
        const std::string after = Nameless();
        for (size_t at = 0, end; (end = after.find("; ", at)) != std::string::npos; at = end + 2)
            if (before.find(after.substr(at, end + 2 - at)) == std::string::npos)
                outcome.made += after.substr(at, end + 2 - at);
        outcome.results = error.empty() ? Global("probeKinds") : "error " + error;
        const size_t said = Reports().size();
        EXPECT_EQ(Run("probeState = Observe()"), "");
        outcome.state = Global("probeState");
        Reports().resize(said);
        const std::string named = function + ": ";
        for (const Report& report : Reports()) {
            // The calls' own channels: the others log what was loaded and played, which
            // a call before may have done already.
            if (report.channel != "ScriptError" && report.channel != "ScriptWarning") continue;
            // From the function's name on: the script's place is the line's, not the call's.
            const size_t at = report.text.find(named);
            std::string text = at == std::string::npos ? report.text : report.text.substr(at);
            // The count rule's refusal; a thread function's says what no argument most often
            // is where no thread runs (GetCurrentThread's nothing).
            if (text == named + "wrong number of arguments") outcome.wrongCount = true;
            if (outcome.wrongCount || text.starts_with(named + "no thread is given ("))
                outcome.countRefused = true;
            // Said of a count past the optional arguments: compared on its own.
            if (text.find(" arguments given; ") != std::string::npos) {
                outcome.unread += text + "\n";
                continue;
            }
            // A left-out argument is "missing" where a nil is "nil".
            if (text.find(" is missing;") != std::string::npos) outcome.missing = true;
            for (size_t missing; (missing = text.find(" is missing;")) != std::string::npos;)
                text.replace(missing, 12, " is nil;");
            outcome.said += report.channel + ": " + text + "\n";
        }
        Reports().clear();
        return outcome;
    }
};

TEST_F(ArgumentsLeftOutTest, EveryFunctionReadsAnArgumentLeftOutAsNil) {
    int cuts = 0, compared = 0, refusedBoth = 0;
    // The functions whose nil and left-out calls differ, each with its first such cut; the
    // functions that take a call cut short of their prototype's count.
    std::map<std::string, std::string> differ;
    std::set<std::string> takeShorter;
    // The functions that take any count; the warnings of arguments not read.
    std::set<std::string> anyCount;
    std::string unread;
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList()) {
        for (LuaFunctionRegObject* record = list->mpHead; record;
             record = LuaFunctionList::Next(record)) {
            const std::vector<std::string> parameters = ParametersOf(record->mPrototype);
            std::vector<std::string> values;
            for (const std::string& parameter : parameters)
                values.push_back(ValueFor(parameter));
            const std::string name = record->mName;
            Outcome cutByOne, whole;
            // Past the prototype's count too: a function that takes more (an optional volume,
            // a flag) takes nil there as the argument left out.
            for (size_t k = 0; k < values.size() + kPast; ++k) {
                std::vector<std::string> cut(values.begin(),
                                             values.begin() + long(std::min(k, values.size())));
                std::vector<std::string> nils = cut;
                nils.resize(std::max(values.size(), k + 1), "nil");
                std::string shown = name + "(";
                for (size_t i = 0; i < cut.size(); ++i)
                    shown += (i ? ", " : "") + cut[i];
                shown += ") against " + std::to_string(nils.size()) + " arguments";
                SCOPED_TRACE(shown);
                ++cuts;
                const Outcome leftOut = Call(name, cut);
                const Outcome given = Call(name, nils);
                if (k + 1 == values.size()) cutByOne = leftOut;
                if (k == values.size()) whole = leftOut;
                if (k + 1 == values.size() + kPast && !given.wrongCount) anyCount.insert(name);
                unread += leftOut.unread + given.unread;
                EXPECT_EQ(leftOut.made, "") << "made from an argument left out";
                EXPECT_EQ(given.made, "") << "made from a nil";
                if (leftOut.countRefused || (k >= values.size() && given.countRefused)) continue;
                // Past the prototype's count an argument is one the function may go without:
                // nil there is said nowhere, unless the function reads it as given.
                if (k >= values.size() && !kNilIsGiven.count(name))
                    for (size_t past = values.size() + 1; past <= nils.size(); ++past)
                        EXPECT_EQ(given.said.find("argument " + std::to_string(past) + " is nil"),
                                  std::string::npos)
                            << given.said;
                ++compared;
                if (given.said.find("ScriptError") != std::string::npos) ++refusedBoth;
                if (leftOut == given) continue;
                // A call that changes what the next one finds (it made a resource, ended the
                // dialog run): the other order, from the game as it was, or as the first
                // call left it.
                ASSERT_NO_FATAL_FAILURE(Fresh());
                const Outcome givenFirst = Call(name, nils);
                const Outcome leftOutThen = Call(name, cut);
                if ((leftOut == givenFirst && leftOutThen == given) || leftOutThen == givenFirst)
                    continue;
                if (differ.count(name)) continue;
                std::ostringstream shownDiffer;
                shownDiffer << shown << "\nleft out:\n"
                            << leftOut.said << leftOut.results << " | " << leftOut.state << "\nnil:\n"
                            << given.said << given.results << " | " << given.state << "\nnil first:\n"
                            << givenFirst.said << givenFirst.results << " | " << givenFirst.state
                            << "\nthen left out:\n"
                            << leftOutThen.said << leftOutThen.results << " | " << leftOutThen.state;
                differ[name] = shownDiffer.str();
            }
            // Taken: the call without the prototype's last argument is neither refused nor
            // said to miss an argument, and says no mistake the whole call does not.
            bool taken = !values.empty() && !cutByOne.countRefused && !cutByOne.missing;
            for (size_t at = 0, end; taken && (end = cutByOne.said.find('\n', at)) != std::string::npos; at = end + 1) {
                const std::string line = cutByOne.said.substr(at, end + 1 - at);
                if (line.starts_with("ScriptError") && whole.said.find(line) == std::string::npos) taken = false;
            }
            if (taken) takeShorter.insert(name);
            SCOPED_TRACE(std::string("after ") + name);
            ASSERT_NO_FATAL_FAILURE(Fresh());
        }
    }
    std::printf("cuts %d compared %d refused %d\n", cuts, compared, refusedBoth);
    EXPECT_GT(cuts, 300);
    // Exactly the functions whose rule reads a nil given: no other takes nil as anything but
    // what it takes for the argument left out, and each of these still tells them apart.
    for (const auto& [name, how] : differ)
        EXPECT_TRUE(kNilIsGiven.count(name) || kNilIsGivenUnseen.count(name)) << name << ": nil and left out differ\n"
                                                                               << how;
    for (const auto& [name, why] : kNilIsGiven)
        EXPECT_TRUE(differ.count(name)) << name << ": nil and left out are alike, where " << why;
    // The functions page marks exactly those that take a call cut short.
    std::string found;
    for (const std::string& name : takeShorter) found += "    \"" + name + "\",\n";
    EXPECT_EQ(takeShorter, kTakesShorterCall) << "the functions that take a call cut short:\n" << found;
    // Those that take any count, on the page; in the walk (at most four past the prototype)
    // none says arguments not read but those whose optional arguments a count past them
    // turns off, each in its words.
    found.clear();
    for (const std::string& name : anyCount) found += "    \"" + name + "\",\n";
    EXPECT_EQ(anyCount, kTakesAnyCount) << "the functions that take any count:\n" << found;
    for (size_t at = 0, end; (end = unread.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = unread.substr(at, end - at);
        const std::string name = line.substr(0, line.find(':'));
        const auto past = kUnreadPast.find(name);
        const std::string words =
            past == kUnreadPast.end() ? "" : UnreadPastSaid(name, past->second);
        EXPECT_TRUE(!words.empty() && line.ends_with(words.substr(words.find(" arguments given; ")))) << line;
    }
}

// Each function whose optional arguments a count past them turns off: the call of that most
// says nothing of it, one argument more is said on "ScriptWarning" in its words.
TEST_F(ArgumentsLeftOutTest, OneArgumentPastTheOptionalOnesIsSaid) {
    std::map<std::string, const LuaFunctionRegObject*> records;
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList())
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record))
            records[record->mName] = record;
    for (const auto& [name, past] : kUnreadPast) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(records.count(name));
        EXPECT_TRUE(kTakesAnyCount.count(name));
        std::vector<std::string> values;
        for (const std::string& parameter : ParametersOf(records[name]->mPrototype))
            values.push_back(ValueFor(parameter));
        values.resize(size_t(past.most), "nil");
        EXPECT_EQ(Call(name, values).unread, "");
        ASSERT_NO_FATAL_FAILURE(Fresh());
        values.push_back("'extra'");
        EXPECT_EQ(Call(name, values).unread, UnreadPastSaid(name, past) + "\n");
        ASSERT_NO_FATAL_FAILURE(Fresh());
    }
}

// One argument past the optional ones: the call does what its count makes it do (AgentCreate
// then reads no position, rotation, scene or hidden flag), said with the script's line.
TEST_F(ArgumentsLeftOutTest, OneArgumentTooManyIsSaidWithTheLine) {
    ASSERT_EQ(Run("AgentDestroy('x7')"), "");
    Frames(1);
    Reports().clear();
    ASSERT_EQ(Run("local made = 0\n"
                  "made = AgentCreate('x7', 'box.prop', {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'nowhere', true, 'extra')\n"
                  "probeState = tostring(AgentExists('x7')) .. ' ' .. tostring(AgentIsHidden('x7')) .. ' ' .. AgentGetPos('x7').x"),
              "");
    EXPECT_EQ(Global("probeState"), "true false 0");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].channel, "ScriptWarning");
    EXPECT_TRUE(Reports()[0].text.ends_with(
        ":2: AgentCreate: 7 arguments given; the arguments past the name and the set are not read"))
        << Reports()[0].text;
}

// A call cut short of a function of a fixed count is refused before it reads anything: said,
// no value given (not even nil), and nothing changed: the subtitle callback stays, where nil
// given switches it off.
TEST_F(ArgumentsLeftOutTest, ACallCutShortOfAFixedCountChangesNothing) {
    ASSERT_EQ(Run("shown = 0 function OnShow() shown = shown + 1 end SubtitleSetCreateCallback('OnShow')\n"
                  "values = select('#', SubtitleSetCreateCallback())"),
              "");
    EXPECT_EQ(Global("values"), "0");
    EXPECT_NE(On("ScriptError").find("SubtitleSetCreateCallback: wrong number of arguments"), std::string::npos)
        << On("ScriptError");
    ASSERT_EQ(Run("ChorePlay('talk')"), "");
    Frames(10);
    EXPECT_NE(Global("shown"), "0") << "the callback stays";
    ASSERT_EQ(Run("SubtitleSetCreateCallback(nil) shown = 0 ChorePlay('talk')"), "");
    Frames(10);
    EXPECT_EQ(Global("shown"), "0") << "nil switches it off";
}

// The optional arguments of the cases a game meets most, each left out, given as nil and
// given: the call made on the game as `before` leaves it, and what `observe` reads after it
// (`got` holds the call's first result), with the one report it makes ("" for none). A flag
// kept in a variable, nil for "off", reads as false; a volume that is nil is a mistake.
TEST_F(ArgumentsLeftOutTest, AnOptionalArgumentGivenAsNilIsReadAsGiven) {
    struct Case {
        const char* before;
        const char* call;
        const char* observe;
        const char* expected;
        const char* said;
    } const cases[] = {
        {"InputMapperActivate(mapper, false)", "InputMapperActivate(mapper)", "InputMapperIsActive(mapper)", "true", ""},
        {"InputMapperActivate(mapper, true)", "InputMapperActivate(mapper, nil)", "InputMapperIsActive(mapper)", "false", ""},
        {"InputMapperActivate(mapper, true)", "InputMapperActivate(mapper, false)", "InputMapperIsActive(mapper)", "false", ""},
        {"InputMapperActivate(mapper, false)", "InputMapperActivate(mapper, 0)", "InputMapperIsActive(mapper)", "true", ""},
        {"WalkBoxesEnableAll('floor.wbox')", "WalkBoxesDisableTri('floor.wbox', 1)", "WalkBoxesValidatePosition('floor.wbox', {x = 1, y = 0, z = 1})", "false", ""},
        {"WalkBoxesEnableAll('floor.wbox')", "WalkBoxesDisableTri('floor.wbox', 1, nil)", "WalkBoxesValidatePosition('floor.wbox', {x = 1, y = 0, z = 1})", "true", ""},
        {"WalkBoxesEnableAll('floor.wbox')", "WalkBoxesDisableTri('floor.wbox', 1, false)", "WalkBoxesValidatePosition('floor.wbox', {x = 1, y = 0, z = 1})", "true", ""},
        {"WalkBoxesEnableAll('floor.wbox')", "WalkBoxesDisableTri('floor.wbox', 1, true)", "WalkBoxesValidatePosition('floor.wbox', {x = 1, y = 0, z = 1})", "false", ""},
        {"FullScreen(false)", "FullScreen()", "PropertyGet('prefs.prop', 'Windowed')", "false", ""},
        {"FullScreen(true)", "FullScreen(nil)", "PropertyGet('prefs.prop', 'Windowed')", "true", ""},
        {"FullScreen(true)", "FullScreen(false)", "PropertyGet('prefs.prop', 'Windowed')", "true", ""},
        {"FullScreen(false)", "FullScreen(true)", "PropertyGet('prefs.prop', 'Windowed')", "false", ""},
        {"", "LanguageGetTextFromID('lines.langdb', markupID)", "got", "Hello there", ""},
        {"", "LanguageGetTextFromID('lines.langdb', markupID, nil)", "got", "[calm] Hello {wave}there", ""},
        {"", "LanguageGetTextFromID('lines.langdb', markupID, false)", "got", "[calm] Hello {wave}there", ""},
        {"", "LanguageGetTextFromID('lines.langdb', markupID, true)", "got", "Hello there", ""},
        {"", "AudioPlay('tone.aud')", "ControllerGetContribution(got)", "1", ""},
        {"", "AudioPlay('tone.aud', nil)", "ControllerGetContribution(got)", "0",
         "AudioPlay: argument 2 is nil; a number is taken"},
        {"", "AudioPlay('tone.aud', 0.5)", "ControllerGetContribution(got)", "0.5", ""},
        {"", "AudioPlay('tone.aud', 0.5, nil)", "ControllerGetContribution(got)", "0.5",
         "AudioPlay: argument 3 is nil; a number is taken"},
        // Where nil names nothing in silence: the probes.
        {"", "AgentFind(nil)", "got", "nil", ""},
        {"", "SceneFind(nil)", "got", "nil", ""},
        {"", "AgentDestroy(nil)", "AgentExists('hero')", "true", ""},
        {"", "ChoreExistsResource('wave', nil)", "got", "false", ""},
        // Nil for an optional scene is the bottom one, as left out, in silence.
        {"", "CursorGet3DOrigin(nil)", "(function() local o = CursorGet3DOrigin() return got.x == o.x and got.y == o.y and got.z == o.z end)()", "true", ""},
        {"", "CursorGet3DDirection(nil)", "(function() local d = CursorGet3DDirection() return got.x == d.x and got.y == d.y and got.z == d.z end)()", "true", ""},
        {"", "AgentCreate('x5', 'box.prop', {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, nil)", "AgentGetScene('x5') == SceneGetBottomScene()", "true", ""},
        // An optional text given as nil is the empty text: here, no joint.
        {"AgentSetPos('hero', {x = 1, y = 2, z = 3})", "AgentGetWorldPos('hero', nil)", "got.x .. got.y .. got.z", "123", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run(c.before), "");
        Reports().clear();
        ASSERT_EQ(Run(std::string("got = ") + c.call), "");
        std::string said;
        for (const Report& report : Reports())
            if (report.channel == "ScriptError") {
                // From the function's name on: the script's place is the test's.
                const std::string call = c.call;
                const size_t at = report.text.find(call.substr(0, call.find('(')) + ": ");
                said += (said.empty() ? "" : "\n") + (at == std::string::npos ? report.text : report.text.substr(at));
            }
        EXPECT_EQ(said, c.said);
        ASSERT_EQ(Run(std::string("observed = tostring(") + c.observe + ")"), "");
        EXPECT_EQ(Global("observed"), c.expected);
    }
}

} // namespace

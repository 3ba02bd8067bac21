// Every registered function called with its arguments cut short, one cut after another:
// the first k of its prototype's arguments, and again those k followed by nils up to the
// prototype's count. An argument left out is read as nil, so the two calls must say the
// same (channel and words, the line aside; "is missing" where the other says "is nil")
// and give results of the same kinds: no function makes, adds or names something from an
// argument it was not given, and none passes one in silence where nil is refused. A cut
// the function's count refuses ("wrong number of arguments") makes nothing either.
//
// The arguments are chosen by the parameters' names in the prototypes, on the hero's
// game: the hero, the chore "wave", the dialog run, a playing controller and so on.
#include "HeroGame.h"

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
    std::string results; // the kinds of its results, or what it raised
    std::string made;    // what it made, added or named with an empty name
    bool countRefused = false;
    bool operator==(const Outcome& other) const {
        return said == other.said && results == other.results;
    }
};

// The hero's game as WaitingPlacesTest's: a dialog run, the hero walking, a sleeping
// thread, a function to name.
constexpr const char* kBefore = R"(
    function Noop() end
    function Kinds(ok, ...)
        if not ok then return 'raised ' .. tostring((...)):gsub('^.-:%d+: ', '') end
        local kinds = {}
        for i = 1, select('#', ...) do kinds[i] = type((select(i, ...))) end
        return table.concat(kinds, ',')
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
        std::string call = "probeKinds = Kinds(pcall(" + function;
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
            if (text == named + "wrong number of arguments" ||
                text.starts_with(named + "no thread is given ("))
                outcome.countRefused = true;
            // A left-out argument is "missing" where a nil is "nil".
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
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList()) {
        for (LuaFunctionRegObject* record = list->mpHead; record;
             record = LuaFunctionList::Next(record)) {
            const std::vector<std::string> parameters = ParametersOf(record->mPrototype);
            std::vector<std::string> values;
            for (const std::string& parameter : parameters)
                values.push_back(ValueFor(parameter));
            const std::string name = record->mName;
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
                EXPECT_EQ(leftOut.made, "") << "made from an argument left out";
                EXPECT_EQ(given.made, "") << "made from a nil";
                if (leftOut.countRefused || (k >= values.size() && given.countRefused)) continue;
                // Past the prototype's count an argument is one the function may go without:
                // nil there takes its default, said nowhere.
                if (k >= values.size())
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
                ADD_FAILURE() << "left out:\n"
                              << leftOut.said << leftOut.results << "\nnil:\n"
                              << given.said << given.results << "\nnil first:\n"
                              << givenFirst.said << givenFirst.results << "\nthen left out:\n"
                              << leftOutThen.said << leftOutThen.results;
            }
            SCOPED_TRACE(std::string("after ") + name);
            ASSERT_NO_FATAL_FAILURE(Fresh());
        }
    }
    std::printf("cuts %d compared %d refused %d\n", cuts, compared, refusedBoth);
    EXPECT_GT(cuts, 300);
}

} // namespace

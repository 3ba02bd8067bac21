// A value a script gives to a property key is read as an argument of the key's kind is
// (support/ScriptValueKinds.h, the list the argument table plays too): through each of
// the three ways a script sets a key, PropertySet, AgentSetProperty and a set's table
// field, each value no game means is one "ScriptError" report at its line, naming the
// key and what was given, and the key keeps its value; a sound value is taken. Nil (an
// undefined global) sets nothing either, said on "ScriptWarning": the run goes on; so is
// a value a key takes as its type's text form reads it, though it is none of its forms,
// and a number an int key takes without its fraction.
#include "SortingGameFixture.h"
#include "support/ScriptValueKinds.h"

#include <string>

namespace {

const KindKey& KeyOf(const char* kind) {
    for (const KindKey& key : kKindKeys)
        if (std::string(key.kind) == kind) return key;
    return kKindKeys[0];
}

// A text given as Lua's '...', as a report quotes it: "...".
std::string Quoted(std::string text) {
    for (char& c : text)
        if (c == '\'') c = '"';
    return text;
}

// The three setters are on lines 6, 7 and 8.
std::string ScriptOf(const KindValue& given) {
    const KindKey& key = KeyOf(given.kind);
    const std::string value = given.value;
    return std::string("PropertyCreate('box.prop', 'Key', '") + key.typeName + "')\n" +
           "local start = " + key.start + "\n" +
           "PropertySet('box.prop', 'Key', start)\n"
           "AgentSetProperty('hero', 'Key', start)\n"
           "local function same(a, b) if type(b) ~= 'table' then return a == b end "
           "for k, v in pairs(b) do if a[k] ~= v then return false end end return true end\n"
           "PropertySet('box.prop', 'Key', " + value + ")\n" +
           "AgentSetProperty('hero', 'Key', " + value + ")\n" +
           "Load('box.prop').Key = " + value + "\n" +
           "local want = " + (given.keyTakes ? given.reads : "start") + "\n" +
           "assert(same(PropertyGet('box.prop', 'Key'), want), 'the set holds another value')\n"
           "assert(same(AgentGetProperty('hero', 'Key'), want), 'the agent holds another value')\n";
}

class KeyValueKindsTest : public SortingGameFixture, public testing::WithParamInterface<KindValue> {
protected:
    void SetUp() override {
        SortingGameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSortingGame());
        ASSERT_NO_FATAL_FAILURE(OpenPlay());
    }
};

TEST_P(KeyValueKindsTest, AValueNoGameMeansIsSaidAtEachSetterAndTheKeyKeepsItsValue) {
    const KindValue& given = GetParam();
    const std::string script = ScriptOf(given);
    SCOPED_TRACE(script);
    std::ofstream(Native("calls.lua"), std::ios::binary) << script;
    Reports().clear();
    const int errorsBefore = GetScriptErrorReportCount();
    ScriptManager::SetPendingScript(String("calls.lua"), false);
    Frames(kSortedCallFrames);

    const std::string errors = On("ScriptError");
    const bool isNil = std::string(given.value) == "undefined";
    if (isNil || given.keyWarns) {
        EXPECT_EQ(errors, "");
        EXPECT_EQ(GetScriptErrorReportCount(), errorsBefore) << "the run fails";
        std::vector<Report> warned;
        for (const Report& report : Reports())
            if (report.channel == "ScriptWarning") warned.push_back(report);
        ASSERT_EQ(warned.size(), 3u) << On("ScriptWarning");
        for (int line = 6; line <= 8; ++line)
            EXPECT_EQ(warned[line - 6].text.rfind("calls.lua:" + std::to_string(line) + ": ", 0), 0u) << warned[line - 6].text;
        const std::string value = "PropertySet: the value for the key \"Key\" of the property set \"box.prop\" is ";
        const std::string says =
            isNil ? "PropertySet: the key \"Key\" of the property set \"box.prop\" is given nil; nothing is set, and the "
                    "key keeps its value"
            : std::string(given.kind) == "integer"
                ? value + given.value + ", a number with a fraction; the int key holds " + given.reads
                : value + Quoted(given.value) + ", none of a boolean's text forms";
        EXPECT_NE(warned[0].text.find(says), std::string::npos) << warned[0].text;
        return;
    }
    EXPECT_EQ(On("ScriptWarning"), "");
    if (given.keyTakes) {
        EXPECT_EQ(errors, "");
        EXPECT_EQ(GetScriptErrorReportCount(), errorsBefore) << "the run fails";
        return;
    }
    EXPECT_EQ(GetScriptErrorReportCount(), errorsBefore + 3) << "one report a setter:\n" << errors;
    const char* setters[] = {"PropertySet: ", "AgentSetProperty: ", ""};
    for (int line = 6; line <= 8; ++line) {
        const Report* said = nullptr;
        for (const Report& report : Reports())
            if (report.channel == "ScriptError" && report.text.rfind("calls.lua:" + std::to_string(line) + ": ", 0) == 0)
                said = &report;
        ASSERT_NE(said, nullptr) << "nothing said at line " << line << ":\n" << errors;
        const std::string& text = said->text;
        EXPECT_NE(text.find(setters[line - 6]), std::string::npos) << text;
        EXPECT_NE(text.find("the value for the key \"Key\" of the "), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(" is taken")), std::string::npos) << text;
        EXPECT_NE(text.find("; the key keeps its value"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyValueKindsTest, testing::ValuesIn(kKindValues),
                         [](const testing::TestParamInfo<KindValue>& info) {
                             return std::string(info.param.kind) + std::to_string(info.index);
                         });

class KeyValueErrorTest : public SortingGameFixture {
protected:
    void SetUp() override {
        SortingGameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSortingGame());
        ASSERT_NO_FATAL_FAILURE(OpenPlay());
    }
};

// A table whose fields a metamethod gives, which calls a script function with a mistake
// of its own while the key's value is read: that report is of that call, not of the key.
TEST_F(KeyValueErrorTest, ACallAMetamethodMakesWhileAKeysValueIsReadIsSaidAsItsOwn) {
    std::ofstream(Native("calls.lua"), std::ios::binary)
        << "PropertyCreate('box.prop', 'Spot', 'class Vector3')\n"
           "local odd = setmetatable({}, {__index = function() AgentSetPos('hero', true) return 1 end})\n"
           "PropertySet('box.prop', 'Spot', odd)\n"
           "AgentSetPos('hero', true)\n";
    Reports().clear();
    ScriptManager::SetPendingScript(String("calls.lua"), false);
    Frames(kSortedCallFrames);
    const std::string errors = On("ScriptError");
    EXPECT_EQ(errors.find("the key"), std::string::npos) << errors;
    EXPECT_NE(errors.find("calls.lua:2: AgentSetPos: argument 2 is a boolean; a vector is taken"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("calls.lua:4: AgentSetPos: argument 2 is a boolean; a vector is taken"), std::string::npos)
        << errors;
}

}  // namespace

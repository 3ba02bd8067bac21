// Script enumerations (ScriptEnumSetValues) and FontCreate's hand-over.
#include "meta/MetaOpDefaults.h"
#include "script/ScriptEnum.h"
#include "script/ScriptObjectFixture.h"

#include <string>
#include <vector>

namespace {

// Defines sets from Lua and reads them back through the meta system, since a script enumeration
// lives on as a type description.
class ScriptEnumTest : public ScriptObjectFixture {
protected:
    // Follows mpNext from the first member, so the names come back in list order and a set with no
    // values gives an empty vector. The type and its first member are read unchecked; a test first
    // asserts that the lookup found the type.
    static std::vector<std::string> ValueNames(MetaClassDescription* type) {
        std::vector<std::string> names;
        for (MetaEnumValue* v = type->mpFirstMember->mpEnumValues; v; v = v->mpNext) names.push_back(v->mpName);
        return names;
    }
};

TEST_F(ScriptEnumTest, ASetIsATypeFoundByNameAndDefinedOnce) {
    ASSERT_EQ(Run("ScriptEnumSetValues('Mood', 'Happy', 'Sad', 'Angry')"), "");
    // The lookup ignores letter case, while mpTypeName keeps the case of the defining call.
    MetaClassDescription* mood = MetaClassDescription::FindByName("scriptenum:mood");
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(MetaClassDescription::FindByName("ScriptEnum:Mood"), mood);
    EXPECT_STREQ(mood->mpTypeName, "ScriptEnum:Mood");
    EXPECT_STREQ(mood->mpDescription, "ScriptEnum");
    EXPECT_STREQ(mood->mpExtension, "");
    EXPECT_EQ(mood->mFlags, 0x60Cu);
    // One String at offset 0 is the whole object: a variable of such a type holds the text of its
    // value, not the position number stored in the list.
    EXPECT_EQ(mood->mClassSize, int32_t(sizeof(String)));
    MetaMemberDescription* value = mood->mpFirstMember;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mpNextMember, nullptr);
    EXPECT_STREQ(value->mpName, "mCurValue");
    EXPECT_EQ(value->mFlags, 0x480u);
    EXPECT_EQ(value->mOffset, 0);
    EXPECT_EQ(value->GetTypeDescription(), GetMetaClassDescription<String>());
    EXPECT_EQ(ValueNames(mood), (std::vector<std::string>{"Happy", "Sad", "Angry"}));
    int position = 0;
    for (MetaEnumValue* v = value->mpEnumValues; v; v = v->mpNext, ++position) {
        EXPECT_EQ(v->mValue, position);
        EXPECT_EQ(v->mFlags, kMetaEnumValueRuntimeCreated);
        EXPECT_EQ(v->mText, v->mpName);
    }

    // Again, in any letter case and with other values: nothing changes.
    ASSERT_EQ(Run("ScriptEnumSetValues('MOOD', 'Calm', 'Tense') ScriptEnumSetValues('mood')"), "");
    // Comparing the pointer shows that no second type was made. The call with a name and no values
    // must not empty the list either.
    EXPECT_EQ(MetaClassDescription::FindByName("ScriptEnum:Mood"), mood);
    EXPECT_EQ(ValueNames(mood), (std::vector<std::string>{"Happy", "Sad", "Angry"}));

    // The set outlives the script state.
    ScriptManager::Shutdown();
    ScriptManager::Initialize();
    L = ScriptManager::GetState();
    ASSERT_EQ(Run("ScriptEnumSetValues('Mood', 'Other')"), "");
    EXPECT_EQ(MetaClassDescription::FindByName("scriptenum:MOOD"), mood);
    EXPECT_EQ(ValueNames(mood), (std::vector<std::string>{"Happy", "Sad", "Angry"}));
    EXPECT_TRUE(On("ScriptError").empty());
}

// A set is defined once, so one made of a mistaken value could never be mended: a value
// of a kind that is no text is said and defines nothing. Nil is the empty text.
TEST_F(ScriptEnumTest, AValueOfAnotherKindIsSaidAndDefinesNothingNilIsTheEmptyTextANameLeftOutDefinesNothing) {
    // Arguments are counted with the set's name as number 1, so the table is number 3. The 7
    // before it is accepted, since a number converts to text, yet the set is dropped as a whole.
    // The chunk itself succeeds; the complaint goes to the ScriptError channel.
    ASSERT_EQ(Run("ScriptEnumSetValues('Digits', 7, {}, 'x')"), "");
    EXPECT_EQ(MetaClassDescription::FindByName("ScriptEnum:Digits"), nullptr);
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(On("ScriptError")[0].text, "test:1: ScriptEnumSetValues: argument 3 is a table; a text is taken");
    Reports().clear();
    // The refused call left the name free, so it can be defined now. Nil keeps its place as an
    // empty text instead of letting 'x' move up.
    ASSERT_EQ(Run("ScriptEnumSetValues('Digits', 7, nil, 'x')"), "");
    MetaClassDescription* digits = MetaClassDescription::FindByName("ScriptEnum:Digits");
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(ValueNames(digits), (std::vector<std::string>{"7", "", "x"}));
    EXPECT_TRUE(On("ScriptError").empty());
    // No name, as nil: said, and no type "ScriptEnum:" is made.
    ASSERT_EQ(Run("ScriptEnumSetValues() ScriptEnumSetValues(nil, 'a')"), "");
    EXPECT_EQ(MetaClassDescription::FindByName("ScriptEnum:"), nullptr);
    ASSERT_EQ(On("ScriptError").size(), 2u);
    EXPECT_EQ(On("ScriptError")[0].text, "test:1: ScriptEnumSetValues: argument 1 is missing; a name is taken");
    EXPECT_EQ(On("ScriptError")[1].text, "test:1: ScriptEnumSetValues: argument 1 is nil; a name is taken");
}

TEST_F(ScriptEnumTest, ValuesAreTheirTextsToTheEngineAndToScripts) {
    ASSERT_EQ(Run("ScriptEnumSetValues('Weather', 'Sun', 'Rain')"), "");
    MetaClassDescription* weather = MetaClassDescription::FindByName("ScriptEnum:Weather");
    ASSERT_NE(weather, nullptr);
    ScriptEnum a{String("Rain")}, b{String("Rain")}, c{String("rain")};
    // The result starts as the opposite of what is expected, here and in the second comparison, so
    // an operation that wrote nothing would fail the check.
    MetaEquivalenceInfo same{false, &b};
    PerformMetaOperation(&a, weather, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &same);
    EXPECT_TRUE(same.mbEqual);
    MetaEquivalenceInfo differs{true, &c};
    PerformMetaOperation(&a, weather, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &differs);
    EXPECT_FALSE(differs.mbEqual);
    String text;
    PerformMetaOperation(&a, weather, nullptr, eMetaOpToString, MetaOp_ToStringDefault, &text);
    EXPECT_EQ(text, "Rain");
    String unlisted = "Snow";
    PerformMetaOperation(&a, weather, nullptr, eMetaOpFromString, MetaOp_FromStringDefault, &unlisted);
    EXPECT_EQ(a.mCurValue, "Snow");

    // A key of the set's type reads as a string and takes any text.
    Handle<PropertySet> sky = MakeSet("sky.prop");
    ASSERT_NE(Of(sky).AddKey("Weather", weather), nullptr);
    ScriptManager::PushHandle(L, sky);
    lua_setglobal(L, "sky");
    ASSERT_EQ(Run("sky.Weather = 'Rain' w = sky.Weather t = type(w)"), "");
    EXPECT_EQ(Text("w"), "Rain");
    EXPECT_EQ(Text("t"), "string");
    // Assigning a plain string must fill the existing key, not replace it with one of type String.
    EXPECT_EQ(Of(sky).GetKeyType("Weather"), weather);
}

struct FontRequest {
    std::string face;
    int pointSize, weight, charset;
};
// The recorder is handed over as a bare function pointer and can capture nothing, so it shares
// this list with the test. The list lives as long as the program, hence the clear at the start of
// the test.
std::vector<FontRequest>& FontRequests() {
    static std::vector<FontRequest> requests;
    return requests;
}
void RecordFont(const String& face, int pointSize, int weight, int charset) {
    FontRequests().push_back({face.c_str(), pointSize, weight, charset});
}

TEST_F(ScriptEnumTest, FontCreateHandsItsArgumentsOnAndNeedsTheFonts) {
    FontRequests().clear();
    {
        ScopedSeamFill fonts(Seams::FontCreateFile, &RecordFont);
        ASSERT_EQ(Run("FontCreate('Arial', 12.9) FontCreate('Times New Roman', 10, 1)\n"
                      "FontCreate('Arial', '14', 0, 204) FontCreate('Arial', -3.5, 0, 204, 'more')"),
                  "");
    }
    ASSERT_EQ(FontRequests().size(), 4u);
    // Sizes lose their fraction towards zero, 12.9 to 12 and -3.5 to -3, and the text '14' is read
    // as a number. A third argument of 1 gives weight 700, while 0 or none gives 400. A charset
    // left out is 0, and the surplus 'more' is ignored.
    const FontRequest expected[] = {
        {"Arial", 12, 400, 0}, {"Times New Roman", 10, 700, 0}, {"Arial", 14, 400, 204},
        {"Arial", -3, 400, 204},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(FontRequests()[i].face, expected[i].face) << i;
        EXPECT_EQ(FontRequests()[i].pointSize, expected[i].pointSize) << i;
        EXPECT_EQ(FontRequests()[i].weight, expected[i].weight) << i;
        EXPECT_EQ(FontRequests()[i].charset, expected[i].charset) << i;
    }
    EXPECT_TRUE(On("ScriptError").empty());
    // No face or no size, as nil, and a weight given as nil: said, and nothing is handed on.
    {
        ScopedSeamFill fonts(Seams::FontCreateFile, &RecordFont);
        ASSERT_EQ(Run("FontCreate() FontCreate('Arial') FontCreate(nil, 12) FontCreate('Arial', 12, nil)"), "");
    }
    EXPECT_EQ(FontRequests().size(), 4u);
    // Four calls give five reports: the call with no arguments lacks both face and size and counts
    // twice, the other three once each. A weight left out is accepted, a weight written as nil is
    // not.
    EXPECT_EQ(On("ScriptError").size(), 5u);
    // Until fonts are built the call only reports that, once.
    if (!Seams::FontCreateFile.IsFilled()) {
        Reports().clear();
        ASSERT_EQ(Run("FontCreate('Arial', 12) FontCreate('Arial', 12)"), "");
        // Both calls together may add one report at most, whatever its channel.
        EXPECT_LE(Reports().size(), 1u);
    }
}

}  // namespace

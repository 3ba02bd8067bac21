// The LuaPropertySet script functions: keys, values, parents, local copies,
// imports, listings and script key callbacks, driven from scripts.
#include <string>

#include "core/DCArray.h"
#include "core/Quaternion.h"
#include "script/ScriptObjectFixture.h"

namespace {

// Runs property set functions from Lua and checks the outcome both in script globals and directly
// on the C++ sets. Make builds a cached set under a file name, which scripts then address by that
// name, with or without the extension. Changes reach key callbacks when PropertySet::UpdateAll
// runs, so a test changes something, calls UpdateAll and only then reads what a callback logged.
// Errors and warnings are collected as reports, which a test clears before the step whose messages
// it counts.
class PropertySetScriptFunctionsTest : public ScriptObjectFixture {
protected:
    void TearDown() override {
        // The sets are let go before the base class takes down what they were made in.
        mHeld.clear();
        ScriptObjectFixture::TearDown();
    }

    // A cached set holding the key "name" (its own name) and int keys `keys`, each 1.
    Handle<PropertySet> Make(const char* name, std::initializer_list<const char*> keys = {}) {
        Handle<PropertySet> set = MakeSet(name);
        // Lets a script that was handed a set find out which one it is: PropertyGet(set, 'name')
        // gives "p.prop", for example.
        Of(set).SetKeyValue(String("name"), String(name), true);
        for (const char* key : keys) Of(set).SetKeyValue(String(key), 1, true);
        PropertySet::UpdateAll();  // later dispatches see only the changes a test makes
        // Several tests ignore the returned handle, as with Make("alpha.prop"); this copy keeps a
        // reference to the set until TearDown.
        mHeld.push_back(set);
        return set;
    }
    // 1 or 0 for a boolean global, -1 for anything else.
    int Truth(const char* global) {
        // The -1 keeps a global that is nil or was never set apart from a real false. Only the
        // value pushed here is popped, so the rest of the stack is left alone.
        lua_getglobal(L, global);
        int truth = lua_type(L, -1) == LUA_TBOOLEAN ? lua_toboolean(L, -1) : -1;
        lua_pop(L, 1);
        return truth;
    }
    static uint32_t Flags(const Handle<PropertySet>& set) { return uint32_t(Of(set).mPropertyFlags.mFlags); }
    static bool Mentions(const std::vector<Report>& reports, const std::string& text) {
        // Looks for a part of the text, so a check doesn't depend on the script position in front
        // or the wording around it.
        for (const Report& r : reports)
            if (r.text.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<Handle<PropertySet>> mHeld;
};

TEST_F(PropertySetScriptFunctionsTest, KeysAreCreatedReadWrittenAndRemovedFromScripts) {
    Handle<PropertySet> s = Make("s.prop");
    // The type name is matched without regard to case: 'CLASS STRING' makes a key whose type reads
    // back as "class String".
    ASSERT_EQ(Run("PropertyCreate('s', 'text', 'CLASS STRING')\n"
                  "PropertyCreate('s.txt', 'count', 'int')\n"  // an extension no resource has names s.prop
                  "created = PropertyGetKeyType('s', 'text')\n"
                  "PropertySet('s', 'text', 'hello')\n"
                  "PropertySet('s', 'count', 7.9)\n"
                  "PropertySet('s', 'nowhere', 3)\n"
                  "text, count = PropertyGet('s', 'text'), PropertyGet('s', 'count')\n"
                  "missingType = PropertyGetKeyType('s', 'missing')"),
              "");
    EXPECT_EQ(Text("created"), "class String");
    EXPECT_EQ(Text("text"), "hello");
    // 7.9 is cut to 7, not rounded to 8.
    EXPECT_EQ(Number("count"), 7);
    EXPECT_EQ(Type("missingType"), LUA_TNIL);
    // PropertySet writes only to keys that exist; a name found nowhere doesn't become a new key.
    EXPECT_FALSE(Of(s).ExistKey(String("nowhere"), true));
    EXPECT_NE(Flags(s) & PropertySet::eChangedAtRuntime, 0u);

    Reports().clear();
    // Only a full type name will do: 'Str' is the beginning of one and is refused, with the text
    // repeated in the report.
    ASSERT_EQ(Run("PropertyCreate('s', 'bad', 'Str')"), "");
    EXPECT_FALSE(Of(s).ExistKey(String("bad"), true));
    // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(On("ScriptError")[0].text, "test:1: PropertyCreate: no type is named \"Str\"");

    ASSERT_EQ(Run("PropertyRemove('s', 'text')"), "");
    // The removal is checked after an update, as are the others in these tests.
    PropertySet::UpdateAll();
    EXPECT_FALSE(Of(s).ExistKey(String("text"), true));

    // A wrong count: a report naming the function, no result.
    Reports().clear();
    ASSERT_EQ(Run("got = select('#', PropertyGet('s'))"), "");
    // Zero results, not one nil: `select('#', ...)` would count a nil as 1.
    EXPECT_EQ(Number("got"), 0);
    EXPECT_TRUE(Mentions(On("ScriptError"), "PropertyGet"));
}

// Scripts count in int and float. A key of another number type (char, short, long, double,
// the unsigned ones) takes no script number and reads back as no number, so PropertyCreate
// refuses it and names the types that take one; int, float and bool keys are made and take
// a number. An int key holds a whole number within an int's range: a fraction or a number
// past the range is said with the value given and the one the key holds.
TEST_F(PropertySetScriptFunctionsTest, NumberKeysAreIntOrFloatAndAnIntKeySaysWhatItCuts) {
    Handle<PropertySet> s = Make("s.prop");
    // "Double" is there beside "double" to show that the refusal also ignores case, while the
    // report repeats the name as the script wrote it.
    for (const char* type :
         {"char", "unsigned char", "short", "unsigned short", "unsigned int", "long", "unsigned long", "double", "Double"}) {
        SCOPED_TRACE(type);
        Reports().clear();
        // The PropertySet after the refused creation must not stop the script either, though its
        // key doesn't exist.
        ASSERT_EQ(Run(std::string("PropertyCreate('s', 'k', '") + type + "')\nPropertySet('s', 'k', 5)"), "");
        EXPECT_FALSE(Of(s).ExistKey(String("k"), true));
        // The number of reports is left open because the PropertySet on the absent key may add its
        // own; the first one has to come from PropertyCreate.
        ASSERT_FALSE(On("ScriptError").empty());
        EXPECT_EQ(On("ScriptError")[0].text,
                  std::string("test:1: PropertyCreate: \"") + type +
                      "\" is a number type scripts do not count in: no script number sets a key of it, and it reads "
                      "back as no number; the number types are \"int\" and \"float\" (and a key is \"bool\", "
                      "\"class String\", \"class Vector3\", \"class Color\"...); no key is made");
    }
    Reports().clear();
    ASSERT_EQ(Run("PropertyCreate('s', 'i', 'int') PropertyCreate('s', 'f', 'float') PropertyCreate('s', 'b', 'bool')\n"
                  "PropertySet('s', 'i', 5) PropertySet('s', 'f', 5) PropertySet('s', 'b', true)\n"
                  "made = PropertyGet('s', 'i') == 5 and PropertyGet('s', 'f') == 5 and PropertyGet('s', 'b') == true"),
              "");
    EXPECT_EQ(Truth("made"), 1);
    // Looks at all reports, not only errors: a whole number such as 5 goes into an int, and into a
    // float, without even a warning.
    EXPECT_TRUE(Reports().empty());

    // One number as written in the script, the int the key should hold afterwards, and the end of
    // the warning that goes with it.
    struct Case {
        const char* given;
        int held;
        const char* said;  // "" for nothing said
    };
    // Fractions are cut towards zero, so -2.75 becomes -2, and numbers out of range stop at the
    // nearer limit. The limits are tested from both sides: 2^31 is one too many, -2^31 just fits,
    // and 2^31 - 128 is the largest single precision number below 2^31. The lowest int is written
    // as -2147483647 - 1 because 2147483648 by itself is no int.
    const Case cases[] = {
        {"2.75", 2, "is 2.75, a number with a fraction; the int key holds 2"},
        {"-2.75", -2, "is -2.75, a number with a fraction; the int key holds -2"},
        {"'2.5'", 2, "is 2.5, a number with a fraction; the int key holds 2"},
        {"3e9", 2147483647,
         "is 3000000000, past an int's range (-2147483648 to 2147483647); the int key holds 2147483647"},
        {"-3e9", -2147483647 - 1,
         "is -3000000000, past an int's range (-2147483648 to 2147483647); the int key holds -2147483648"},
        {"2^31", 2147483647,
         "is 2147483648, past an int's range (-2147483648 to 2147483647); the int key holds 2147483647"},
        {"1e30", 2147483647,
         "is 1e+30, past an int's range (-2147483648 to 2147483647); the int key holds 2147483647"},
        {"-2^31", -2147483647 - 1, ""},
        {"2^31 - 128", 2147483520, ""},
        {"-7", -7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Reports().clear();
        // The key is set back to 0 first, so that the value read below comes from this case. 3e9
        // and 2^31 both end at 2147483647, and a set that did nothing would otherwise go
        // unnoticed.
        ASSERT_EQ(Run(std::string("PropertySet('s', 'i', 0) PropertySet('s', 'i', ") + c.given + ")"), "");
        int held = 0;
        // Read from C++ rather than through PropertyGet, so the check sees the stored int itself
        // and not a conversion back to a script number.
        ASSERT_TRUE(Of(s).GetKeyValue(String("i"), held, false));
        EXPECT_EQ(held, c.held);
        // A cut value is a warning and never an error: the key is set all the same.
        EXPECT_TRUE(On("ScriptError").empty());
        if (*c.said) {
            ASSERT_EQ(On("ScriptWarning").size(), 1u);
            EXPECT_EQ(On("ScriptWarning")[0].text,
                      std::string("test:1: PropertySet: the value for the key \"i\" of the property set \"s.prop\" ") +
                          c.said);
        } else {
            EXPECT_TRUE(On("ScriptWarning").empty());
        }
    }
}

// Scripts compare what the engine hands back with their own literals, and key
// tables with it: a float key, the fields of vectors, colours and ranges, and
// the value a key callback is given all equal the literal that was set.
TEST_F(PropertySetScriptFunctionsTest, NumbersComeBackEqualToTheLiteralsTheyWereSetFrom) {
    Handle<PropertySet> s = Make("s.prop");
    Of(s).SetKeyValue(String("v"), 0.0f, true);
    Of(s).SetKeyValue(String("p"), Vector3(), true);
    Of(s).SetKeyValue(String("c"), Color(), true);
    Of(s).SetKeyValue(String("range"), TRange<float>(), true);
    PropertySet::UpdateAll();
    // None of these literals is exact in single precision: 0.7 stored as a float is about
    // 0.69999999, which as a double neither equals 0.7 nor finds it as a table key. `seen[v]`
    // tests the table lookup, and `misses` gathers each literal that fails. The callback is
    // attached after the loop, so `given` can only come from the last set to 0.7.
    ASSERT_EQ(Run("misses = ''\n"
                  "for _, x in ipairs({0.7, 0.1, 2.5e-2, 1e-3}) do\n"
                  "  PropertySet('s', 'v', x)  PropertySet('s', 'p', {x = x, y = x, z = x})\n"
                  "  PropertySet('s', 'c', {r = x, g = x, b = x, a = x})\n"
                  "  PropertySet('s', 'range', {min = x, max = x})\n"
                  "  local v, p, c, r = PropertyGet('s', 'v'), PropertyGet('s', 'p'), PropertyGet('s', 'c'),\n"
                  "                     PropertyGet('s', 'range')\n"
                  "  local seen = {}  seen[x] = true\n"
                  "  if not (v == x and seen[v] and p.x == x and p.z == x and c.r == x and c.a == x and r.min == x\n"
                  "          and r.max == x) then misses = misses .. x .. ' ' end\n"
                  "end\n"
                  "function f(key, value) given = value end\n"
                  "PropertyAddKeyCallback('s', 'v', 'f')  PropertySet('s', 'v', 0.7)"),
              "");
    EXPECT_EQ(Text("misses"), "");
    // The callback runs during this update, which is why `given` is compared in a second script
    // and not at the end of the first.
    PropertySet::UpdateAll();
    ASSERT_EQ(Run("same = given == 0.7"), "");
    EXPECT_EQ(Truth("same"), 1);
}

// Scripts hold some values as objects: a container, and a value of a class
// without a script form of its own. Such a value ends with its key, and a
// table a script kept then names nothing.
TEST_F(PropertySetScriptFunctionsTest, TheTablesOfARemovedKeysValuesNameNothing) {
    // "numbers" stands for the containers and "turn" for the classes without a script form; "text"
    // is a key that stays, to be the target of a bad write later.
    Handle<PropertySet> s = Make("s.prop");
    DCArray<int> numbers;
    numbers.Push(4);
    Of(s).SetKeyValue(String("numbers"), numbers, true);
    Of(s).SetKeyValue(String("turn"), Quaternion(0, 1, 0, 0), true);
    Of(s).SetKeyValue(String("text"), String("kept"), true);
    // The assert makes sure that both tables name living values before the keys go; otherwise the
    // errors expected later could have another cause. If it fails, Run returns its message.
    ASSERT_EQ(Run("numbers, turn = PropertyGet('s', 'numbers'), PropertyGet('s', 'turn')\n"
                  "assert(ContainerGetNumElements(numbers) == 1 and type(turn) == 'table')\n"
                  "PropertyRemove('s', 'numbers')  PropertyRemove('s', 'turn')"),
              "");
    PropertySet::UpdateAll();
    ASSERT_FALSE(Of(s).ExistKey(String("numbers"), false));
    Reports().clear();
    // Uses the stale tables in three ways: counting, inserting, and as the value for another key.
    // The script has to run through to its end each time.
    ASSERT_EQ(Run("count = ContainerGetNumElements(numbers)  ContainerInsertElement(numbers, 5)\n"
                  "PropertySet('s', 'text', turn)"),
              "");
    EXPECT_EQ(Number("count"), 0);
    String text;
    // Writing from the stale table leaves the target key with its old value, not an empty one.
    EXPECT_TRUE(Of(s).GetKeyValue<String>(String("text"), text, false));
    EXPECT_EQ(std::string(text.c_str()), "kept");
    // At least one report for each of the three uses; the exact number is left open.
    EXPECT_GE(On("ScriptError").size(), 3u);
}

TEST_F(PropertySetScriptFunctionsTest, ParentsAreListedByNameAndCountedPerAncestor) {
    Handle<PropertySet> s = Make("s.prop", {"a", "b"});
    Make("zeta.prop", {"b", "c"});
    Make("alpha.prop");
    Make("grand.prop");
    // zeta is attached before alpha, yet the list starts with alpha, so it goes by name and not by
    // order of attachment. `globals[3]` is nil because grand is a parent of zeta and the list
    // holds direct parents only.
    ASSERT_EQ(Run("PropertyAddGlobal('s', 'zeta')  PropertyAddGlobal('s', 'alpha')  PropertyAddGlobal('zeta', 'grand')\n"
                  "globals = PropertyGetGlobals('s')\n"
                  "first, second, third = PropertyGet(globals[1], 'name'), PropertyGet(globals[2], 'name'), globals[3]\n"
                  "keys = table.concat(PropertyKeys('s'), ',')\n"
                  "all, own = PropertyNumKeys('s', true), PropertyNumKeys('s', false)\n"
                  "direct = PropertyHasGlobal('s', 'zeta', false)\n"
                  "deep, shallow = PropertyHasGlobal('s', 'grand'), PropertyHasGlobal('s', 'grand', false)\n"
                  "deepToo = PropertyHasGlobal('s', 'grand', nil)\n"
                  "itself = PropertyHasGlobal('s', 's')"),
              "");
    EXPECT_EQ(Text("first"), "alpha.prop");
    EXPECT_EQ(Text("second"), "zeta.prop");
    EXPECT_EQ(Type("third"), LUA_TNIL);
    // The key list names each key once, although "b" is in two of the sets and "name" in all four.
    EXPECT_EQ(Text("keys"), "a,b,c,name");
    // s: name, a, b; zeta: name, b, c; alpha: name; grand: name.
    EXPECT_EQ(Number("all"), 3 + 3 + 1 + 1);
    EXPECT_EQ(Number("own"), 3);

    // Two own keys, a parent of three, one of them shared: 5 and 2.
    Handle<PropertySet> bare = MakeSet("bare.prop");
    Handle<PropertySet> three = MakeSet("three.prop");
    for (const char* key : {"x", "y"}) Of(bare).SetKeyValue(String(key), 1, true);
    for (const char* key : {"y", "z", "w"}) Of(three).SetKeyValue(String(key), 1, true);
    ASSERT_TRUE(Of(bare).AddParent(three));
    ASSERT_EQ(Run("withParents, alone = PropertyNumKeys('bare', true), PropertyNumKeys('bare', nil)"), "");
    EXPECT_EQ(Number("withParents"), 5);
    // The second argument was nil, which counts as false, so the parent's keys are left out.
    EXPECT_EQ(Number("alone"), 2);
    EXPECT_EQ(Truth("direct"), 1);
    EXPECT_EQ(Truth("deep"), 1);
    EXPECT_EQ(Truth("deepToo"), 0);  // given, nil is false
    EXPECT_EQ(Truth("shallow"), 0);
    // A set counts as having itself, without being its own parent.
    EXPECT_EQ(Truth("itself"), 1);

    // One argument: no count report, only the conversion's for the missing set.
    Reports().clear();
    // With the last argument left out, as for `deep`, ancestors at any depth count. Here the set
    // to look for is missing as well, and the answer is false plus a report about that argument.
    ASSERT_EQ(Run("one = PropertyHasGlobal('s')"), "");
    EXPECT_EQ(Truth("one"), 0);
    EXPECT_TRUE(Mentions(On("ScriptError"), "PropertyHasGlobal: argument 2 is missing"));
    EXPECT_FALSE(Mentions(On("ScriptError"), "wrong number"));
}

TEST_F(PropertySetScriptFunctionsTest, RemoveGlobalKeepsLocalisedKeysOnlyForModeOne) {
    // `third` is pasted in after the second argument and so brings its own comma; an empty one
    // leaves the argument out. `kept` says whether the key made local should outlive the parent.
    struct Case {
        const char* third;
        bool kept;
    };
    // The number is cut to an int before it is compared, so 1.9 counts as 1. Other numbers, nil
    // and no argument at all remove the local copy with the parent.
    const Case cases[] = {{", 1", true}, {", 1.9", true}, {"", false}, {", nil", false},
                          {", 2", false}, {", 0", false}, {", 3", false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own pair, s0 and p0, then s1 and p1, so nothing is left over from the
        // one before. `n` goes up only in the second initialiser, after both names have used the
        // same number.
        const std::string s = "s" + std::to_string(n), p = "p" + std::to_string(n++);
        SCOPED_TRACE("PropertyRemoveGlobal(s, p" + std::string(c.third) + ")");
        Handle<PropertySet> set = Make((s + ".prop").c_str());
        Make((p + ".prop").c_str(), {"x"});
        // "x" starts out in the parent only; PropertyMakeLocal gives the child a copy, and it is
        // this copy whose fate depends on the third argument.
        ASSERT_EQ(Run("PropertyAddGlobal('" + s + "', '" + p + "')  PropertyMakeLocal('" + s + "', 'x')\n" +
                      "PropertyRemoveGlobal('" + s + "', '" + p + "'" + c.third + ")"),
                  "");
        PropertySet::UpdateAll();
        // The parent goes in all cases; the third argument decides about the key alone.
        EXPECT_TRUE(Of(set).mParentList.empty());
        EXPECT_EQ(Of(set).ExistKey(String("x"), false), c.kept);
    }
}

TEST_F(PropertySetScriptFunctionsTest, InheritedKeysBecomeLocalAndMarkTheSetChanged) {
    Handle<PropertySet> s = Make("s.prop");
    Make("p.prop", {"k"});
    // The five calls trace one key: it exists by inheritance, isn't local, is made local, is local
    // now, and the second PropertyMakeLocal returns false because nothing is left to do.
    ASSERT_EQ(Run("PropertyAddGlobal('s', 'p')\n"
                  "r = { PropertyExists('s', 'k'), PropertyIsLocal('s', 'k'), PropertyMakeLocal('s', 'k'),\n"
                  "      PropertyIsLocal('s', 'k'), PropertyMakeLocal('s', 'k') }\n"
                  "result = ''  for i = 1, 5 do result = result .. tostring(r[i]) .. ' ' end\n"
                  "introduced = PropertyGet(PropertyGetKeyPropertySet('s', 'k'), 'name')\n"
                  "valueFrom = PropertyGet(PropertyGetValuePropertySet('s', 'k'), 'name')"),
              "");
    EXPECT_EQ(Text("result"), "true false true true false ");
    // The two lookups part ways once the key is local: the set that introduced it is still p.prop,
    // while the value now comes from s.prop.
    EXPECT_EQ(Text("introduced"), "p.prop");
    EXPECT_EQ(Text("valueFrom"), "s.prop");
    EXPECT_NE(Flags(s) & PropertySet::eChangedAtRuntime, 0u);

    // A key defined nowhere: true, nothing created, the set marked all the same,
    // unless it is kept out of save games.
    Handle<PropertySet> t = Make("t.prop");
    ASSERT_EQ(Run("nowhere = PropertyMakeLocal('t', 'ghost')"), "");
    EXPECT_EQ(Truth("nowhere"), 1);
    EXPECT_FALSE(Of(t).ExistKey(String("ghost"), true));
    // Masking with both flags checks two things at once: the changed flag is on and the other one
    // is off.
    EXPECT_EQ(Flags(t) & (PropertySet::eChangedAtRuntime | PropertySet::eDontSaveInSaveGames),
              PropertySet::eChangedAtRuntime);
    // The set was already marked as changed above, so this also shows that
    // PropertyDontSaveInSaveGames takes that mark away, and that PropertyMakeLocal doesn't put it
    // back.
    ASSERT_EQ(Run("PropertyDontSaveInSaveGames('t')  PropertyMakeLocal('t', 'ghost')"), "");
    EXPECT_EQ(Flags(t) & (PropertySet::eChangedAtRuntime | PropertySet::eDontSaveInSaveGames),
              PropertySet::eDontSaveInSaveGames);
}

TEST_F(PropertySetScriptFunctionsTest, ASetWithoutFileGivesTheFallbacks) {
    Reports().clear();
    // The functions that answer yes or no give false for a set that can't be found, while those
    // that give a list, a count or a value give nil.
    ASSERT_EQ(Run("keys = { PropertyKeys('nofile') }  nKeys = select('#', PropertyKeys('nofile'))\n"
                  "nGlobals = select('#', PropertyGetGlobals('nofile'))\n"
                  "exists = PropertyExists('nofile', 'k')\n"
                  "num = PropertyNumKeys('nofile', true)  value = PropertyGet('nofile', 'k')\n"
                  "local_ = PropertyMakeLocal('nofile', 'k')"),
              "");
    // Nil, and said, with no report of the result check.
    EXPECT_EQ(Number("nKeys"), 1);
    EXPECT_EQ(Number("nGlobals"), 1);
    EXPECT_FALSE(Mentions(On("ScriptError"), "wrong number of results"));
    EXPECT_EQ(Truth("exists"), 0);
    EXPECT_EQ(Type("num"), LUA_TNIL);
    EXPECT_EQ(Type("value"), LUA_TNIL);
    EXPECT_EQ(Truth("local_"), 0);
    EXPECT_TRUE(Mentions(On("ScriptError"), "PropertyKeys"));
    EXPECT_TRUE(Mentions(On("ScriptError"), "PropertyGetGlobals"));
}

TEST_F(PropertySetScriptFunctionsTest, ImportTakesTheKeysOfTheKeysFromSetOnly) {
    Handle<PropertySet> d = Make("d.prop");
    Handle<PropertySet> source = Make("source.prop", {"k", "other"});
    // Overrides the 1 that Make gave the key, so the 5 found later can only have come from this
    // set.
    Of(source).SetKeyValue(String("k"), 5, true);
    Make("filter.prop", {"k"});
    // Nil as the set that lists the keys imports nothing; it doesn't mean all keys.
    ASSERT_EQ(Run("PropertyImportKeyValues('d', 'source', nil)"), "");
    EXPECT_FALSE(Of(d).ExistKey(String("k"), true));
    ASSERT_EQ(Run("PropertyImportKeyValues('d', 'source', 'filter')"), "");
    int value = 0;
    EXPECT_TRUE(Of(d).GetKeyValue(String("k"), value, false));
    EXPECT_EQ(value, 5);
    // "other" is in the source but not in the filter, so it stays behind.
    EXPECT_FALSE(Of(d).ExistKey(String("other"), true));
}

TEST_F(PropertySetScriptFunctionsTest, PrintKeysWritesEachNameAsALineOfItsOwn) {
    // The keys are given as b, a on purpose: the expected output is in order of name, not of
    // creation.
    Make("s.prop", {"b", "a"});
    Reports().clear();
    ASSERT_EQ(Run("PropertyPrintKeys('s')"), "");
    std::vector<std::string> lines;
    for (const Report& r : On("")) lines.push_back(r.text);
    // Comparing the whole list also catches a line too many, or several names put on one line.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "name"}));
}

TEST_F(PropertySetScriptFunctionsTest, KeyCallbacksRunInAttachOrderAndGoOneByOne) {
    Handle<PropertySet> s = Make("s.prop", {"k"});
    // The function is the one the global held when each callback was made.
    ASSERT_EQ(Run("log = ''\n"
                  "function f(key, value) log = log .. 'old ' .. key .. '=' .. value .. ';' end\n"
                  "PropertyAddKeyCallback('s', 'k', 'f')\n"
                  "function f(key, value) log = log .. 'new ' .. value .. ';' end\n"
                  "PropertyAddKeyCallback('s', 'k', 'f')\n"
                  "PropertySet('s', 'k', 2)"),
              "");
    // One set of the key runs both callbacks, the older first.
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "old k=2;new 2;");

    // Removing by name takes off one callback, the one attached first, so the old function is gone
    // and the new one stays. PropertySetModified runs the callbacks without a new value, which is
    // why the log still shows 2.
    ASSERT_EQ(Run("log = ''  PropertyRemoveKeyCallback('s', 'k', 'f')  PropertySetModified('s', 'k')"), "");
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "new 2;");
    // The second removal takes the last callback, so setting 3 logs nothing.
    ASSERT_EQ(Run("log = ''  PropertyRemoveKeyCallback('s', 'k', 'f')  PropertySet('s', 'k', 3)"), "");
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "");
}

TEST_F(PropertySetScriptFunctionsTest, MultiKeyCallbacksWatchEveryKeyOfTheSetAndItsAncestors) {
    Handle<PropertySet> s = Make("s.prop", {"a"});
    Handle<PropertySet> p = Make("p.prop", {"c"});
    Make("filter.prop", {"a"});
    // Nil in place of a filter set means every key is watched, the opposite of
    // PropertyImportKeyValues, where nil selects none.
    ASSERT_EQ(Run("log = ''  function f(key, value) log = log .. key .. ';' end\n"
                  "PropertyAddGlobal('s', 'p')\n"
                  "PropertyAddMultiKeyCallback('s', nil, 'f')"),
              "");
    Of(p).SetKeyValue(String("c"), 4, true);  // inherited: s's callback runs
    // An update after each change keeps the two dispatches apart, so the order "c;a;" in the log
    // is certain.
    PropertySet::UpdateAll();
    Of(s).SetKeyValue(String("a"), 4, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "c;a;");

    // The first callback is removed with the same nil it was attached with. Were it still there,
    // it would log "c" as well and hide what the filter does.
    ASSERT_EQ(Run("log = ''  PropertyRemoveMultiKeyCallback('s', nil, 'f')\n"
                  "PropertyAddMultiKeyCallback('s', 'filter', 'f')"),
              "");
    // The same two changes as before, but "c" isn't a key of the filter set, so only "a" reaches
    // the log.
    Of(p).SetKeyValue(String("c"), 5, true);
    PropertySet::UpdateAll();
    Of(s).SetKeyValue(String("a"), 5, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "a;");
}

}  // namespace

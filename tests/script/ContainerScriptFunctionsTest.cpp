// The "LuaContainer" script functions over arrays and maps pushed to scripts
// and over container resources.
#include "core/DCArray.h"
#include "core/Map.h"
#include "script/ScriptObjectFixture.h"

#include <memory>
#include <string>

namespace {

class ContainerScriptTest : public ScriptObjectFixture {
protected:
    template <class C> void Expose(const char* name, C& container) {
        ScriptManager::PushValue(L, &container, GetMetaClassDescription<C>());
        lua_setglobal(L, name);
    }
    // Reports without a channel (the refused stores).
    static size_t Refusals() { return On("").size(); }

    DCArray<int> mInts;
    DCArray<float> mFloats;
    DCArray<Vector3> mVectors;
    Map<String, String> mNames;
    Map<int, int> mNumbers;
    Map<double, int> mUnreadableKeys;
};

TEST_F(ContainerScriptTest, StoresConvertOnlyToTheElementsOwnKind) {
    mVectors.Push(Vector3(9, 9, 9));
    Expose("ints", mInts);
    Expose("floats", mFloats);
    Expose("vectors", mVectors);
    ASSERT_EQ(Run("ContainerInsertElement(ints, 3.7) ContainerInsertElement(ints, '12')\n"
                  "ContainerInsertElement(ints, -2.9, 'key ignored')"),
              "");
    ASSERT_EQ(mInts.GetSize(), 3);
    EXPECT_EQ(mInts[0], 3);
    EXPECT_EQ(mInts[1], 12);
    EXPECT_EQ(mInts[2], -2);
    EXPECT_EQ(Refusals(), 0u);

    struct Refused {
        const char* call;
        size_t refusals;  // besides the ScriptError of a table without an object
    } refused[] = {
        {"ContainerInsertElement(floats, 1.5)", 1},      // a number is an int, never a float
        {"ContainerInsertElement(ints, 'twelve')", 1},   // a text is a String
        {"ContainerInsertElement(vectors, '1 2 3')", 1}, // nor a Vector3
        {"ContainerInsertElement(ints, {x=1})", 1},      // a table only into Vector3s
        {"ContainerInsertElement(ints, true)", 1},
        {"ContainerInsertElement(ints, nil)", 1},
        {"ContainerInsertElement(ints, ints)", 1},       // a container is no int
    };
    for (const Refused& r : refused) {
        Reports().clear();
        ASSERT_EQ(Run(r.call), "") << r.call;
        EXPECT_EQ(Refusals(), r.refusals) << r.call;
    }
    EXPECT_EQ(mInts.GetSize(), 3);
    EXPECT_EQ(mFloats.GetSize(), 0);
    ASSERT_EQ(mVectors.GetSize(), 1);

    ASSERT_EQ(Run("ContainerSetElement(vectors, 0, {x=1,y=2,z=3}) ContainerInsertElement(vectors, {z=5})"), "");
    ASSERT_EQ(mVectors.GetSize(), 2);
    EXPECT_EQ(mVectors[0], Vector3(1, 2, 3));
    EXPECT_EQ(mVectors[1], Vector3(0, 0, 5));
    // Out-of-range and negative indices change nothing.
    ASSERT_EQ(Run("ContainerSetElement(ints, 3, 7) ContainerSetElement(ints, -1, 7) ContainerSetElement(ints, 1.9, 7)"),
              "");
    EXPECT_EQ(mInts[0], 3);
    EXPECT_EQ(mInts[1], 7);
    EXPECT_EQ(mInts[2], -2);
}

TEST_F(ContainerScriptTest, AKeptTableOfAnEndedContainerNamesNothing) {
    auto ints = std::make_unique<DCArray<int>>();
    ints->Push(1);
    Expose("kept", *ints);
    ints.reset();
    Reports().clear();
    ASSERT_EQ(Run("n = ContainerGetNumElements(kept)  e = ContainerGetElement(kept, 0)\n"
                  "ContainerInsertElement(kept, 5)  ContainerRemoveElement(kept, 0)"),
              "");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Type("e"), LUA_TNIL);
    EXPECT_EQ(On("ScriptError").size(), 4u);
}

TEST_F(ContainerScriptTest, ReadsCountsAndRemovals) {
    mInts.Push(10);
    mInts.Push(20);
    mInts.Push(30);
    mVectors.Push(Vector3(1, 2, 3));
    Expose("ints", mInts);
    Expose("vectors", mVectors);
    ASSERT_EQ(Run("n = ContainerGetNumElements(ints) first = ContainerGetElement(ints, 0)\n"
                  "last = ContainerGetElement(ints, '2.5') v = ContainerGetElement(vectors, 0)\n"
                  "none = ContainerGetNumElements(nil) missing = ContainerGetElement(nil, 0)\n"
                  "stranger = ContainerGetNumElements({})"),
              "");
    EXPECT_EQ(Number("n"), 3);
    EXPECT_EQ(Number("first"), 10);
    EXPECT_EQ(Number("last"), 30);
    EXPECT_EQ(Run("vx = v.x vz = v.z"), "");
    EXPECT_EQ(Number("vx"), 1);
    EXPECT_EQ(Number("vz"), 3);
    EXPECT_EQ(Number("none"), 0);
    EXPECT_EQ(Type("missing"), LUA_TNIL);
    EXPECT_EQ(Number("stranger"), 0);
    EXPECT_EQ(On("ScriptError").size(), 1u);  // only the table without an object

    Reports().clear();
    ASSERT_EQ(Run("none = ContainerGetNumElements(nil)"), "");
    EXPECT_TRUE(Reports().empty());
    ASSERT_EQ(Run("k = select('#', ContainerGetElement(ints, 3)) j = select('#', ContainerGetElement(ints, -1))"), "");
    EXPECT_EQ(Number("k") + Number("j"), 0);
    EXPECT_EQ(On("ScriptError").size(), 2u);  // the result checks

    // At or past the end the last element goes; an empty array stays empty.
    ASSERT_EQ(Run("ContainerRemoveElement(ints, 0) ContainerRemoveElement(ints, 99)"), "");
    ASSERT_EQ(mInts.GetSize(), 1);
    EXPECT_EQ(mInts[0], 20);
    ASSERT_EQ(Run("ContainerRemoveElement(ints, 0) ContainerRemoveElement(ints, 0) ContainerRemoveElement(ints, -1)"),
              "");
    EXPECT_EQ(mInts.GetSize(), 0);
}

TEST_F(ContainerScriptTest, MapsTakeTheKeyTextInTheirKeyType) {
    Expose("names", mNames);
    Expose("numbers", mNumbers);
    Expose("unreadable", mUnreadableKeys);
    ASSERT_EQ(Run("ContainerInsertElement(names, 'Guybrush', 'hero') ContainerInsertElement(names, 'x', 12)\n"
                  "ContainerInsertElement(numbers, 7, '42') ContainerInsertElement(numbers, 8, 43)"),
              "");
    ASSERT_EQ(mNames.size(), 2u);
    EXPECT_EQ(mNames[String("hero")], "Guybrush");
    EXPECT_EQ(mNames[String("12")], "x");
    ASSERT_EQ(mNumbers.size(), 2u);
    EXPECT_EQ(mNumbers[42], 7);
    EXPECT_EQ(mNumbers[43], 8);
    EXPECT_EQ(Refusals(), 0u);

    // Without a key (nil is as if left out) a map stores nothing (the map reports it); a key
    // type without a text form refuses the key text.
    ASSERT_EQ(Run("ContainerInsertElement(names, 'lost') ContainerSetElement(names, 0, 'lost')\n"
                  "ContainerInsertElement(unreadable, 1, '2.5') ContainerInsertElement(names, 'lost', nil)"),
              "");
    EXPECT_EQ(Refusals(), 4u);
    EXPECT_EQ(mNames.size(), 2u);
    EXPECT_EQ(mNames[String("hero")], "Guybrush");
    EXPECT_TRUE(mUnreadableKeys.empty());

    // Reads go by position in key order; past the end there is no value.
    Reports().clear();
    ASSERT_EQ(Run("first = ContainerGetElement(names, 0) n = select('#', ContainerGetElement(names, 2))"), "");
    EXPECT_EQ(Text("first"), "x");  // "12" sorts before "hero"
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

TEST_F(ContainerScriptTest, SaveMarkingComesFirstAndNeedsAPropertySet) {
    Handle<PropertySet> kept = MakeSet("kept.prop");
    Handle<PropertySet> neverSaved = MakeSet("never_saved.prop");
    Of(neverSaved).mPropertyFlags.mFlags = PropertySet::eDontSaveInSaveGames;
    ScriptManager::PushHandle(L, kept);
    lua_setglobal(L, "kept");
    Expose("ints", mInts);
    mInts.Push(1);

    // No container at all, and the set is still marked; by table or by name.
    ASSERT_EQ(Run("ContainerRemoveElement(nil, 0, kept)"), "");
    EXPECT_EQ(Of(kept).mPropertyFlags.mFlags, int(PropertySet::eChangedAtRuntime));
    Of(kept).mPropertyFlags.mFlags = 0;
    ASSERT_EQ(Run("ContainerSetElement(ints, 0, 5, 'KEPT')"), "");
    EXPECT_EQ(Of(kept).mPropertyFlags.mFlags, int(PropertySet::eChangedAtRuntime));
    EXPECT_EQ(mInts[0], 5);
    ASSERT_EQ(Run("ContainerRemoveElement(ints, 0, 'never_saved')"), "");
    EXPECT_EQ(Of(neverSaved).mPropertyFlags.mFlags, int(PropertySet::eDontSaveInSaveGames));
    EXPECT_EQ(mInts.GetSize(), 0);

    // Marking is for the exact count only; a container in its place is no set.
    Of(kept).mPropertyFlags.mFlags = 0;
    mInts.Push(1);
    ASSERT_EQ(Run("ContainerRemoveElement(ints, 0, kept, 1) ContainerSetElement(ints, 0, 5, kept, 1)"), "");
    EXPECT_EQ(Of(kept).mPropertyFlags.mFlags, 0);
    EXPECT_EQ(mInts.GetSize(), 0);  // removed all the same
    mInts.Push(1);
    Reports().clear();
    ASSERT_EQ(Run("ContainerSetElement(ints, 0, 6, ints)"), "");
    EXPECT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(mInts[0], 6);
}

TEST_F(ContainerScriptTest, ResourcesNameTheirContainerAndBecomeHandleElements) {
    auto* stored = static_cast<DCArray<int>*>(GetMetaClassDescription<DCArray<int>>()->New());
    stored->Push(4);
    stored->Push(5);
    HandleBase list(mCache->Create(String("numbers.list"), stored, GetMetaClassDescription<DCArray<int>>()));
    Handle<PropertySet> set = MakeSet("props.prop");
    ScriptManager::PushHandle(L, list);
    lua_setglobal(L, "list");
    ScriptManager::PushHandle(L, set);
    lua_setglobal(L, "props");
    DCArray<Handle<PropertySet>> handles;
    Expose("handles", handles);

    ASSERT_EQ(Run("n = ContainerGetNumElements(list) ContainerInsertElement(list, 6)\n"
                  "notContainer = ContainerGetNumElements(props)"),
              "");
    EXPECT_EQ(Number("n"), 2);
    ASSERT_EQ(stored->GetSize(), 3);
    EXPECT_EQ((*stored)[2], 6);
    EXPECT_EQ(Number("notContainer"), 0);

    // A resource goes into an array of handles as a handle to it, and comes back as its table.
    ASSERT_EQ(Run("ContainerInsertElement(handles, props) same = rawequal(ContainerGetElement(handles, 0), props)\n"
                  "ContainerInsertElement(handles, list)"),
              "");
    ASSERT_EQ(handles.GetSize(), 2);
    EXPECT_TRUE(handles[0] == set);
    lua_getglobal(L, "same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);

    // A container resource is a container, in a script thread or not; a resource that holds
    // none is said, with words.
    Reports().clear();
    ASSERT_EQ(Run("ThreadStart(function() count = ContainerGetNumElements(list) end)"), "");
    EXPECT_EQ(Number("count"), 3);
    EXPECT_TRUE(On("ScriptError").empty()) << On("ScriptError")[0].text;
    ASSERT_EQ(Run("none = ContainerGetNumElements(props)"), "");
    EXPECT_EQ(Number("none"), 0);
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("ContainerGetNumElements: argument 1 is the resource \""), std::string::npos)
        << On("ScriptError")[0].text;
}

}  // namespace

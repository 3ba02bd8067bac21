// The "LuaSkeleton" functions from Lua over a mounted game folder: a skeleton
// file created by SkeletonCreate, then built joint by joint in the cache.
#include <cstring>
#include <filesystem>
#include <string>

#include "anim/Skeleton.h"
#include "core/Color.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "script/ScriptCategories.h"
#include "script/ScriptFilesFixture.h"

namespace {

// Fixture for tests that run Lua and then look at the same skeleton from C++. A script leaves its
// result in a Lua global, which Bool or Number reads back; Body and At reach the cached object, so
// a check sees what the script changed without saving or reloading the file.
class SkeletonScriptTest : public ScriptFilesFixture {
protected:
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        // The returned description is dropped; the call is made for its effect alone, ahead of the
        // mount and the first script that handles a skeleton.
        GetMetaClassDescription<Skeleton>();
        Mount();
        Ok("made = SkeletonCreate(home .. 'Body.skl')");
        EXPECT_TRUE(Bool("made"));
        // The tests compare exact report counts, so whatever the creation reported must not be
        // counted with them.
        Reports().clear();
    }

    // The skeleton the scripts change (loaded into the cache on first use).
    Skeleton& Body() {
        // The handle is looked up once and then kept. The lower-case name finds the file created
        // as Body.skl.
        if (!mBody.GetHandleObjectInfo()) mBody = Handle<Skeleton>(String("body.skl"));
        auto* skeleton = static_cast<Skeleton*>(mBody.GetHandleObjectPointer());
        EXPECT_NE(skeleton, nullptr);
        return *skeleton;
    }
    // Script ids start at 1 and the array at 0, so id 2 is mEntries[1]. mParentIndex is an array
    // index too: a joint under id 1 holds 0. The id must name an existing joint.
    Skeleton::Entry& At(int id) { return Body().mEntries[id - 1]; }

    // Runs `expression` and gives its number (as the script sees it).
    double Eval(const std::string& expression) {
        // Each call overwrites the Lua global "value", so a script must not keep a result of its
        // own under that name.
        Ok("value = " + expression);
        return Number("value");
    }
    // Adds joints named in order (ids 1, 2, ...).
    void Joints(std::initializer_list<const char*> names) {
        // The name is pasted between single quotes, so it must hold no quote or backslash.
        for (const char* name : names) Ok(std::string("SkeletonAddEntry('body.skl', '") + name + "')");
    }

    // Writes a colour set with one green key, so that it can't be mistaken for the white a new
    // group gets. An ASSERT that fails here leaves only this helper; the calling test runs on.
    void WriteColors(const char* key) {
        PropertySet set;
        set.SetKeyValue(String(key), Color(0, 1, 0, 1), true);
        MetaStream stream;
        ASSERT_TRUE(stream.Open(S(Home() + "anim_group_colors.prop"), MetaStream::eMode_Write));
        PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
        ASSERT_TRUE(stream.Close());
    }
    // Gives the raw bytes on disk, so that two readings show whether the file was rewritten.
    std::string ColorsFile() const { return TempFolder::Read(Native("anim_group_colors.prop")); }

    void TearDown() override {
        // The member would otherwise live until the fixture's destructor, which runs after the
        // base has torn down what the handle refers to.
        mBody.Clear();
        ScriptFilesFixture::TearDown();
    }

    Handle<Skeleton> mBody;
};

TEST_F(SkeletonScriptTest, CreateWritesAnEmptyFileOnlyWhereNoneIsAndLeavesTheCacheAlone) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Native("Body.skl")));
    // This must stand before the first Body(), which loads the skeleton into the cache.
    EXPECT_FALSE(mCache->Contains(String("body.skl")));
    EXPECT_EQ(Body().mEntries.GetSize(), 0);

    // The name is taken in any mounted folder: false, nothing written; a game may
    // make sure of a file this way, so it is said on the channel that fails no run.
    Ok("again = SkeletonCreate(sub .. 'body.skl')");
    EXPECT_FALSE(Bool("again"));
    // The two names differ in case and folder, yet they clash: the check goes by the name alone,
    // over the mounted folders.
    EXPECT_FALSE(std::filesystem::exists(Native("Sub/body.skl")));
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    // An ASSERT, since the next lines index the first warning.
    ASSERT_EQ(CountOn("ScriptWarning"), 1u);
    EXPECT_NE(On("ScriptWarning")[0].text.find("SkeletonCreate: \""), std::string::npos);
    EXPECT_NE(On("ScriptWarning")[0].text.find("body.skl\" exists already; it is kept and false is returned"),
              std::string::npos);

    // A file that cannot be put in place is no success.
    std::filesystem::create_directories(Native("taken.skl/inside"));
    // A folder of that name with something inside stands in the way, so no file can take its
    // place.
    Ok("taken = SkeletonCreate(home .. 'taken.skl')");
    EXPECT_FALSE(Bool("taken"));
}

TEST_F(SkeletonScriptTest, AddEntryNumbersJointsAndRefusesRootMotionNames) {
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'root')"), 1);
    // Of a path such as "scene:agent|arm" only the part after the bar is kept, as the joint name
    // check below shows.
    EXPECT_EQ(Eval("SkeletonAddEntry('Body', 'scene:agent|arm')"), 2);  // the extension is made "skl"
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'relativeNode')"), -1);
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'absoluteNode')"), -1);
    // The refusal is case-sensitive, and the two refused names used up no id: the next joint is 3.
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'RelativeNode')"), 3);
    // 0 means there is no skeleton, as distinct from -1 for a refused name.
    EXPECT_EQ(Eval("SkeletonAddEntry('missing.skl', 'x')"), 0);
    ASSERT_EQ(Body().mEntries.GetSize(), 3);
    EXPECT_EQ(At(2).mJointName, "arm");
    for (int id = 1; id <= 3; ++id) {
        EXPECT_EQ(At(id).mParentIndex, -1);
        EXPECT_EQ(At(id).mLocalPos, Vector3());
        EXPECT_EQ(At(id).mLocalQuat, Quaternion());
    }
    EXPECT_EQ(CountOn("ScriptError"), 0u);

    // A nil name makes a joint of the empty name, the parent of every later one.
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', nil)"), 4);
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'leg')"), 5);
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'foot')"), 6);
    EXPECT_EQ(At(4).mJointName, "");
    EXPECT_EQ(At(4).mParentIndex, -1);
    // Index 3 is the joint with id 4. Both later joints hang directly under it, so foot is a
    // sibling of leg and not its child.
    EXPECT_EQ(At(5).mParentIndex, 3);
    EXPECT_EQ(At(6).mParentIndex, 3);
}

TEST_F(SkeletonScriptTest, FindEntryAndClear) {
    Joints({"a", "b", "a"});
    // Two joints are named "a"; the lower id wins.
    EXPECT_EQ(Eval("SkeletonFindEntry('body.skl', 'a')"), 1);
    EXPECT_EQ(Eval("SkeletonFindEntry('body.skl', 'b')"), 2);
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    EXPECT_EQ(Eval("SkeletonFindEntry('body.skl', 'A')"), 0);
    EXPECT_EQ(Eval("SkeletonFindEntry('missing.skl', 'a')"), 0);
    // One report for the name in the wrong case, one for the absent skeleton.
    EXPECT_EQ(CountOn("ScriptError"), 2u);

    Ok("cleared = SkeletonClear('body.skl'); none = SkeletonClear('missing.skl')");
    EXPECT_TRUE(Bool("cleared"));
    EXPECT_FALSE(Bool("none"));
    EXPECT_EQ(Body().mEntries.GetSize(), 0);
    EXPECT_EQ(Eval("SkeletonFindEntry('body.skl', 'a')"), 0);
    // Ids are positions in the list, so numbering starts at 1 again after a clear.
    EXPECT_EQ(Eval("SkeletonAddEntry('body.skl', 'a')"), 1);
}

TEST_F(SkeletonScriptTest, ParentPositionAndRotationSetters) {
    Joints({"root", "arm"});
    Ok("p = SkeletonEntrySetParent('body.skl', 2, 'ghost')");
    EXPECT_TRUE(Bool("p"));
    EXPECT_EQ(At(2).mParentName, "ghost");
    // An unknown parent is still a success: the name is stored and the index says that no joint
    // was found.
    EXPECT_EQ(At(2).mParentIndex, -1);
    Joints({"ghost"});  // named later: not looked up again
    EXPECT_EQ(At(2).mParentIndex, -1);

    Ok("SkeletonEntrySetParent('body.skl', 2, 'scene:agent|root')");
    EXPECT_EQ(At(2).mParentName, "root");
    EXPECT_EQ(At(2).mParentIndex, 0);
    Ok("SkeletonEntrySetParent('body.skl', 1, 'root')");  // its own name: its own index
    EXPECT_EQ(At(1).mParentIndex, 0);

    Ok("pos = SkeletonEntrySetPosition('body.skl', 2, 1, 2.5, -3)");
    Ok("rot = SkeletonEntrySetRotation('body.skl', 2, 0, 0, 0, 2)");
    EXPECT_TRUE(Bool("pos"));
    EXPECT_TRUE(Bool("rot"));
    EXPECT_EQ(At(2).mLocalPos, Vector3(1, 2.5f, -3));
    EXPECT_EQ(At(2).mLocalQuat, Quaternion(0, 0, 0, 2));  // as given, not normalised
    EXPECT_EQ(CountOn("ScriptError"), 0u);

    // Negative ids succeed and change nothing.
    Ok("a = SkeletonEntrySetParent('body.skl', -1, 'ghost');"
       "b = SkeletonEntrySetPosition('body.skl', -1, 9, 9, 9);"
       "c = SkeletonEntrySetRotation('body.skl', -2, 1, 0, 0, 0)");
    EXPECT_TRUE(Bool("a") && Bool("b") && Bool("c"));
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    // Ids naming no joint change nothing, report and give false.
    Ok("d = SkeletonEntrySetParent('body.skl', 0, 'ghost');"
       "e = SkeletonEntrySetPosition('body.skl', 4, 9, 9, 9);"
       "f = SkeletonEntrySetRotation('body.skl', 0, 1, 0, 0, 0)");
    // There are three joints by now (root, arm, ghost), so 4 is the first id past the end.
    EXPECT_FALSE(Bool("d") || Bool("e") || Bool("f"));
    EXPECT_EQ(CountOn("ScriptError"), 3u);
    EXPECT_EQ(At(1).mParentIndex, 0);
    EXPECT_EQ(At(2).mParentIndex, 0);
    EXPECT_EQ(At(1).mLocalPos, Vector3());
    EXPECT_EQ(At(2).mLocalPos, Vector3(1, 2.5f, -3));
    EXPECT_EQ(At(1).mLocalQuat, Quaternion());

    // A parent that is no text: no result, reported by the result check.
    Reports().clear();
    // select('#', ...) counts the returned values, which tells no result at all from a returned
    // nil or false.
    Ok("n = select('#', SkeletonEntrySetParent('body.skl', 2, {}))");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(CountOn("ScriptError"), 1u);
    EXPECT_EQ(At(2).mParentName, "root");
    // Without a skeleton: false.
    Ok("g = SkeletonEntrySetPosition('missing.skl', 1, 0, 0, 0)");
    EXPECT_FALSE(Bool("g"));
}

TEST_F(SkeletonScriptTest, ScaleChainsDependOnTheOrderOfCalls) {
    Joints({"root", "child"});
    // The parent has to be set first, because the scale calls read the parent's values when they
    // run.
    Ok("SkeletonEntrySetParent('body.skl', 2, 'root')");
    Ok("a = SkeletonEntryAnimGlobalScale('body.skl', 1, 'g', 2, 2, 2);"
       "b = SkeletonEntryAnimGlobalScale('body.skl', 2, 'g', 3, 1, 1);"
       "c = SkeletonEntryAnimLocalScale('body.skl', 2, 'g', 1, 1, 1);"
       "d = SkeletonEntryAnimLocalScale('body.skl', 1, 'g', 0.5, 1, 1)");
    EXPECT_TRUE(Bool("a") && Bool("b") && Bool("c") && Bool("d"));
    // The parent's global scale times the given one: (2, 2, 2) * (3, 1, 1) = (6, 2, 2). The
    // parent's must already be stored, so call a comes before b.
    EXPECT_EQ(At(2).mGlobalTranslationScale, Vector3(6, 2, 2));
    // The parent's global scale times the joint's local one, (2, 2, 2) * (1, 1, 1); the joint's
    // own global (6, 2, 2) plays no part.
    EXPECT_EQ(At(2).mAnimTranslationScale, Vector3(2, 2, 2));
    EXPECT_EQ(At(2).mLocalTranslationScale, Vector3(1, 1, 1));
    // A root joint has no parent to read, so its own global scale is used: (2, 2, 2) * (0.5, 1, 1)
    // = (1, 2, 2).
    EXPECT_EQ(At(1).mAnimTranslationScale, Vector3(1, 2, 2));
    EXPECT_EQ(At(1).mLocalTranslationScale, Vector3(0.5f, 1, 1));

    // A parent index from a file that names no joint counts as a root joint.
    At(2).mParentIndex = 99;
    Ok("e = SkeletonEntryAnimLocalScale('body.skl', 2, 'g', 1, 1, 0.5)");
    EXPECT_TRUE(Bool("e"));
    // Treated as a root, joint 2 now uses its own global scale: (6, 2, 2) * (1, 1, 0.5) = (6, 2,
    // 1).
    EXPECT_EQ(At(2).mAnimTranslationScale, Vector3(6, 2, 1));
    EXPECT_EQ(CountOn("ScriptError"), 0u);

    Ok("f = SkeletonEntryAnimLocalScale('body.skl', -1, 'g', 5, 5, 5);"
       "g = SkeletonEntryAnimGlobalScale('body.skl', 0, 'g', 5, 5, 5);"
       "h = SkeletonEntryAnimGlobalScale('missing.skl', 1, 'g', 5, 5, 5)");
    // The type check makes sure that a real false came back and not a missing value.
    EXPECT_EQ(Type("f"), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool("f") || Bool("g") || Bool("h"));
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    Ok("i = SkeletonEntryAnimGlobalScale('body.skl', 3, 'g', 5, 5, 5)");
    EXPECT_FALSE(Bool("i"));
    // Unlike 0 and negative ids, which fail quietly here, an id past the last joint is reported.
    EXPECT_EQ(CountOn("ScriptError"), 1u);
    EXPECT_EQ(At(1).mGlobalTranslationScale, Vector3(2, 2, 2));
}

TEST_F(SkeletonScriptTest, GroupMembershipsAndTheirColours) {
    // The file must be there before the first membership call, which looks the group up in it.
    WriteColors("known");
    const std::string before = ColorsFile();
    Joints({"root"});
    Ok("a = SkeletonEntrySetGroupMembership('body.skl', 1, 'known', 0.001);"
       "b = SkeletonEntrySetGroupMembership('body.skl', 1, 'neg', -0.001);"
       "c = SkeletonEntrySetGroupMembership('body.skl', 1, 'tiny', 0.0005)");
    EXPECT_TRUE(Bool("a") && Bool("b") && Bool("c"));
    // A reference into the joint array, good only while no joint is added or removed; the rest of
    // the test adds none.
    const Map<String, float>& groups = At(1).mResourceGroupMembership;
    // "tiny" returned true but was not stored. -0.001 was, so the size of the weight counts and
    // not its sign.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(*groups.Find(String("known")), 0.001f);
    EXPECT_EQ(*groups.Find(String("neg")), -0.001f);
    Ok("SkeletonEntrySetGroupMembership('body.skl', 1, 'known', 0.0005)");
    // A weight too small to store also removes the membership that was there.
    EXPECT_EQ(groups.size(), 1u);
    // A group the colour set knows leaves the set alone; "neg" was new.
    PropertySet* colors = PropertySet::Resolve(Handle<PropertySet>(String("anim_group_colors.prop")));
    ASSERT_NE(colors, nullptr);
    // "known" and "neg"; the dropped "tiny" got no colour.
    EXPECT_EQ(int(colors->mKeyMap.size()), 2);
    Color white;
    ASSERT_TRUE(colors->GetKeyValue(String("neg"), white, false));
    EXPECT_EQ(white, Color(1, 1, 1, 1));

    // The saved file holds the new key.
    EXPECT_NE(ColorsFile(), before);
    // Read into a fresh set rather than through the cache, so the key is proved to be on disk and
    // not just in memory.
    PropertySet saved;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(S(Home() + "anim_group_colors.prop"), MetaStream::eMode_Read));
        PerformSerialize(&saved, GetMetaClassDescription<PropertySet>(), stream);
    }
    Color read;
    EXPECT_TRUE(saved.GetKeyValue(String("neg"), read, false));
    EXPECT_EQ(read, Color(1, 1, 1, 1));

    // Ids: 0 and no skeleton give false quietly; a negative or too high id reports.
    Ok("d = SkeletonEntrySetGroupMembership('body.skl', 0, 'x', 1);"
       "e = SkeletonEntrySetGroupMembership('missing.skl', 1, 'x', 1)");
    EXPECT_FALSE(Bool("d") || Bool("e"));
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    Ok("f = SkeletonEntrySetGroupMembership('body.skl', -1, 'x', 1);"
       "g = SkeletonEntrySetGroupMembership('body.skl', 2, 'x', 1)");
    EXPECT_FALSE(Bool("f") || Bool("g"));
    EXPECT_EQ(CountOn("ScriptError"), 2u);
    // The refused calls named group "x", and no colour was added for it.
    EXPECT_EQ(int(colors->mKeyMap.size()), 2);

    // Reset: one argument, no result; two arguments are refused.
    Ok("n = select('#', SkeletonResetAllGroupMembership('body.skl', 1))");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(CountOn("ScriptError"), 3u);
    EXPECT_EQ(groups.size(), 1u);
    Ok("n = select('#', SkeletonResetAllGroupMembership('body.skl'))");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(groups.size(), 0u);
    // Still 3, so this call was accepted. Both calls return nothing; only the report and the
    // emptied map tell them apart.
    EXPECT_EQ(CountOn("ScriptError"), 3u);
}

TEST_F(SkeletonScriptTest, WithoutAColourSetMembershipsAreStillSet) {
    Joints({"root"});
    Ok("a = SkeletonEntrySetGroupMembership('body.skl', 1, 'g', 1)");
    EXPECT_TRUE(Bool("a"));
    EXPECT_EQ(At(1).mResourceGroupMembership.size(), 1u);
    // A missing colour set is not created on the way.
    EXPECT_FALSE(std::filesystem::exists(Native("anim_group_colors.prop")));
}

TEST_F(SkeletonScriptTest, TheCategoryListsElevenFunctionsInOrder) {
    const char* names[] = {"SkeletonCreate",
                           "SkeletonClear",
                           "SkeletonFindEntry",
                           "SkeletonAddEntry",
                           "SkeletonEntrySetParent",
                           "SkeletonEntrySetPosition",
                           "SkeletonEntrySetRotation",
                           "SkeletonResetAllGroupMembership",
                           "SkeletonEntrySetGroupMembership",
                           "SkeletonEntryAnimLocalScale",
                           "SkeletonEntryAnimGlobalScale"};
    int i = 0;
    for (LuaFunctionRegObject* r = LuaSkeletonFunctions.mpHead; r; r = LuaFunctionList::Next(r), ++i) {
        // Stops before names is indexed past its end; the count after the loop catches a list that
        // is too short.
        ASSERT_LT(i, 11);
        EXPECT_STREQ(r->mName, names[i]);
        EXPECT_STREQ(r->mCategory, "LuaSkeleton");
        lua_getglobal(L, r->mName);
        EXPECT_TRUE(lua_iscfunction(L, -1)) << r->mName;
        // Takes the looked-up global off again, so the Lua stack doesn't grow with each turn.
        lua_pop(L, 1);
    }
    EXPECT_EQ(i, 11);
    EXPECT_STREQ(LuaSkeletonFunctions.mpHead->mPrototype, "bool SkeletonCreate(sklName)");
    // Help texts are compared character for character, spelling included, so a change to the
    // registered text must be made here too.
    for (LuaFunctionRegObject* r = LuaSkeletonFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        if (std::strcmp(r->mName, "SkeletonFindEntry") == 0) {
            EXPECT_STREQ(r->mHelp, "Get the entry nuber of named skeleton bone");
        }
        if (std::strcmp(r->mName, "SkeletonEntrySetRotation") == 0) {
            EXPECT_STREQ(r->mHelp,
                         "Sets the rotation of the skeleton entry relative to it's parent.\n"
                         "The rotation is a quaternion, not Euler angles.");
        }
    }
}

}  // namespace

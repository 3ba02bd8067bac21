// The path-to module: agents deriving from "module_path_to.prop" carry their
// path limit, radius and use direction, following their keys.
#include <gtest/gtest.h>

#include "MovementFixture.h"
#include "movement/PathTo.h"
#include "support/ModuleFilesFolder.h"

namespace {

using PathToTest = MovementFixture;

TEST_F(PathToTest, AnAgentOfTheModuleFollowsItsKeys) {
    Agent& plain = OpenAgent("plain");
    EXPECT_EQ(PathTo::Of(&plain), nullptr) << "no module, no PathTo";

    // The agent's own radius differs from the module's 0.5, so reading 0.75 straight after
    // attaching shows that the agent's value wins; the path limit and use direction are not set
    // here and come from the module.
    Agent& hero = OpenAgent("hero", {mPathTo}, [](PropertySet& own) {
        own.SetKeyValue<float>(String("Walk Radius"), 0.75f, true);
    });
    PathTo* pathTo = PathTo::Of(&hero);
    ASSERT_NE(pathTo, nullptr);
    EXPECT_EQ(pathTo->mpAgent.Get(), &hero);
    EXPECT_EQ(pathTo->mRadius, 0.75f) << "the agent's own radius, right after attaching";
    EXPECT_EQ(pathTo->mMaxPathLength, 1000.0f);
    EXPECT_EQ(pathTo->mUseDir, Vector3(0, 0, 1));

    PropertySet& props = *PropertySet::Resolve(hero.GetProperties());
    // Writing the key leaves the running PathTo alone. The new limit arrives with
    // PropertySet::UpdateAll(), which is why 1000 is still expected between the two calls.
    props.SetKeyValue<float>(String("Max Path Length"), 3.0f, true);
    EXPECT_EQ(pathTo->mMaxPathLength, 1000.0f) << "not before the set dispatches";
    PropertySet::UpdateAll();
    EXPECT_EQ(pathTo->mMaxPathLength, 3.0f);
}

TEST_F(PathToTest, TheModuleFileReadsBackWithItsThreeKeys) {
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet set;
    ASSERT_TRUE(folder.Read("module_path_to.prop", set));
    Set<String> names;
    set.GetKeyNames(names, false);
    // The comparison with the names read from the set depends on order, so this list has to stay
    // sorted as the set iterates.
    const std::vector<std::string> expected{"Max Path Length", "Use Direction", "Walk Radius"};
    std::vector<std::string> got;
    for (const String& name : names) got.emplace_back(name.c_str());
    EXPECT_EQ(got, expected);
    // The variables start at zero, unlike the expected 1000 and 0.5, so a read that filled in
    // nothing would be noticed below.
    float length = 0, radius = 0;
    Vector3 direction;
    EXPECT_TRUE(set.GetKeyValue<float>(String("Max Path Length"), length, false));
    EXPECT_TRUE(set.GetKeyValue<float>(String("Walk Radius"), radius, false));
    EXPECT_TRUE(set.GetKeyValue<Vector3>(String("Use Direction"), direction, false));
    EXPECT_EQ(length, 1000.0f);
    EXPECT_EQ(radius, 0.5f);
    EXPECT_EQ(direction, Vector3(0, 0, 1));
}

} // namespace

// The actor-to-agent mapper: its translations, and the project's mapper named
// by the preferences, read from its "aam" file.
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/ActorAgentMapper.h"
#include "scene/GameStateFixture.h"

namespace {

// Fixture for the lookups that go through the project's mapper: the GetPrefs seam returns sPrefs,
// and a test chooses the mapper file by setting "Actor to Agent Map" in that set. Without that key
// there is no project mapper to ask.
class ActorAgentMapperTest : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        sPrefs = MakeSet("prefs.prop");
    }
    void TearDown() override {
        // sPrefs is static and would carry its handle into the next test, so it is emptied while
        // the base fixture is still up.
        sPrefs = Handle<PropertySet>();
        GameStateFixture::TearDown();
    }
    // The seam takes a plain function pointer, which has no fixture object to reach; that is why
    // this function and sPrefs are static.
    static Handle<PropertySet> Prefs() { return sPrefs; }

    // Writes the mapper {Alice: alice_agent, Bob: bob_agent, Carol: bob_agent}
    // as "cast.aam".
    void WriteCast() {
        ActorAgentMapper mapper;
        mapper.mActorAgentMap.SetKeyValue(String("Alice"), String("alice_agent"), true);
        // Carol goes in before Bob although both map to bob_agent, so the reverse lookup giving
        // Bob shows key order at work and not insertion order.
        mapper.mActorAgentMap.SetKeyValue(String("Carol"), String("bob_agent"), true);
        mapper.mActorAgentMap.SetKeyValue(String("Bob"), String("bob_agent"), true);
        // An integer under an actor key, for the lookup that must come back empty because the
        // value is not a string.
        mapper.mActorAgentMap.SetKeyValue(String("Number"), 3, true);
        mapper.mActionActors.insert(String("Narrator"));
        MetaStream out;
        ASSERT_TRUE(out.Open(String((mFolder + "cast.aam").c_str()), MetaStream::eMode_Write));
        PerformSerialize(&mapper, GetMetaClassDescription<ActorAgentMapper>(), out);
        ASSERT_TRUE(out.Close());
    }

    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &Prefs};
};

TEST_F(ActorAgentMapperTest, TheProjectMapperTranslatesBothWaysWithoutRegardToCase) {
    WriteCast();
    Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
    EXPECT_EQ(ActorToAgent(String("ALICE")), String("alice_agent"));
    EXPECT_EQ(AgentToActor(String("Alice_Agent")), String("Alice"));
    EXPECT_EQ(AgentToActor(String("bob_agent")), String("Bob")) << "the first key in order";
    EXPECT_TRUE(IsActorName(String("carol")));
    EXPECT_TRUE(IsActionActor(String("narrator")));
    EXPECT_FALSE(IsActionActor(String("Alice")));

    // Emptied here so that the report checked below can only come from the lookup of Dave.
    Reports().clear();
    EXPECT_EQ(ActorToAgent(String("Dave")), String()) << "not the actor's own name";
    EXPECT_FALSE(Reports().empty());
    EXPECT_EQ(ActorToAgent(String("number")), String()) << "a key that holds no text";

    Handle<ActorAgentMapper> handle = GetActorAgentMapper();
    auto* mapper = static_cast<ActorAgentMapper*>(handle.GetHandleObjectPointer());
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(uint32_t(mapper->mActorAgentMap.mPropertyFlags.mFlags) & PropertySet::eActorAgentMap);
}

TEST_F(ActorAgentMapperTest, WithoutThePreferenceEveryLookupIsEmpty) {
    // The file exists but no preference names it, so the empty results show that a mapper file is
    // not picked up by itself.
    WriteCast();
    for (const char* name : {"Alice", "alice_agent", "Narrator"}) {
        EXPECT_EQ(ActorToAgent(String(name)), String()) << name;
        EXPECT_EQ(AgentToActor(String(name)), String()) << name;
        EXPECT_FALSE(IsActorName(String(name))) << name;
        EXPECT_FALSE(IsActionActor(String(name))) << name;
    }
    // Now the preference names a file that was never written: the lookup stays empty, and the
    // report must contain the file name.
    Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("missing.aam"), true);
    EXPECT_EQ(ActorToAgent(String("Alice")), String());
    EXPECT_TRUE(Reported("missing.aam"));
}

TEST_F(ActorAgentMapperTest, OnlyTheMappersOwnKeysCount) {
    Handle<PropertySet> parent = MakeSet("more_cast.prop");
    Of(parent).SetKeyValue(String("Eve"), String("eve_agent"), true);
    ActorAgentMapper mapper;
    // Eve is reachable only through the parent set, so each lookup must ignore inherited keys to
    // pass.
    mapper.mActorAgentMap.AddParent(parent);
    EXPECT_FALSE(mapper.HasActor(String("Eve")));
    EXPECT_EQ(mapper.ActorToAgent(String("Eve")), String());
    EXPECT_EQ(mapper.AgentToActor(String("eve_agent")), String());
    mapper.mActorAgentMap.ClearParents();
}

}  // namespace

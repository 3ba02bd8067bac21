// "ActorToAgent" and "AgentToActor" as scripts call them, over a mapper file
// written with the engine's writer and named by the preferences.
#include "AgentFunctionsFixture.h"
#include "meta/MetaSerialize.h"
#include "scene/ActorAgentMapper.h"

namespace {

class AgentActorTest : public AgentFunctionsFixture {
protected:
    void SetUp() override {
        AgentFunctionsFixture::SetUp();
        sPrefs = MakeSet("prefs.prop");
        Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
        // A parent's keys are no actors of the mapper.
        Of(MakeSet("extras.prop")).SetKeyValue(String("Eve"), String("eve_agent"), true);
        ActorAgentMapper mapper;
        PropertySet& map = mapper.mActorAgentMap;
        map.SetKeyValue(String("Alice"), String("alice_agent"), true);
        map.SetKeyValue(String("Carol"), String("bob_agent"), true);
        map.SetKeyValue(String("Bob"), String("bob_agent"), true);
        map.SetKeyValue(String("Number"), 3, true);
        map.AddParent(Handle<PropertySet>(String("extras.prop")));
        MetaStream out;
        ASSERT_TRUE(out.Open(mDir.Path("cast.aam"), MetaStream::eMode_Write));
        PerformSerialize(&mapper, GetMetaClassDescription<ActorAgentMapper>(), out);
        ASSERT_TRUE(out.Close());
        map.ClearParents();
    }
    void TearDown() override {
        sPrefs = Handle<PropertySet>();
        AgentFunctionsFixture::TearDown();
    }
    static Handle<PropertySet> Prefs() { return sPrefs; }

    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &Prefs};
};

TEST_F(AgentActorTest, LookupsIgnoreCaseOverTheOwnKeysAndMissesGiveTheEmptyString) {
    struct Case {
        const char* call;
        const char* result;
        int misses; // level 2 reports without a channel
    };
    const Case cases[] = {
        {"ActorToAgent('ALICE')", "string:alice_agent", 0},
        {"ActorToAgent('alice_agent')", "string:", 1},
        {"ActorToAgent('Eve')", "string:", 1},
        {"ActorToAgent('number')", "string:", 0}, // the key is there, its value no text
        {"ActorToAgent(nil)", "string:", 1},
        {"AgentToActor('Alice_Agent')", "string:Alice", 0},
        {"AgentToActor('BOB_AGENT')", "string:Bob", 0}, // the first key in byte order
        {"AgentToActor('3')", "string:", 1},
        {"AgentToActor('eve_agent')", "string:", 1},
        {"AgentToActor('Alice')", "string:", 1},
    };
    ASSERT_EQ(Run("ActorToAgent('Alice')"), ""); // the mapper loads
    for (const Case& c : cases) {
        Reports().clear();
        ASSERT_EQ(Run(std::string("r = show(") + c.call + ")"), "") << c.call;
        EXPECT_EQ(Text("r"), c.result) << c.call;
        EXPECT_EQ(Reports().size(), size_t(c.misses)) << c.call;
        for (const Report& r : Reports()) EXPECT_TRUE(r.level == 2 && r.channel.empty()) << c.call << ": " << r.text;
    }

    // Wrong counts: one "ScriptError" each and no results.
    Reports().clear();
    ASSERT_EQ(Run("a = show(ActorToAgent())  b = show(AgentToActor('Alice', 'Bob'))"), "");
    EXPECT_EQ(Text("a"), "no value");
    EXPECT_EQ(Text("b"), "no value");
    EXPECT_EQ(Errors(), 2u);

    // A mapper that does not load: still the empty string.
    Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("missing.aam"), true);
    ASSERT_EQ(Run("r = show(ActorToAgent('Alice'))"), "");
    EXPECT_EQ(Text("r"), "string:");
}

} // namespace

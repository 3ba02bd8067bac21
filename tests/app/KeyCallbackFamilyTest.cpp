// A game's key callbacks on sets that inherit a key, run while the change of the
// parent's key is handed down to them, changing what that walk goes over: one
// takes its own set (or its parent) off the parent, one makes the parent's key
// again. The change goes on to the sets still under the parent, the key made
// again is read as it is then, and the callbacks run once each; the sanitizers
// of the test build catch any read of a set or key a callback took away.
#include "HeroGame.h"

#include <string>

namespace {

class KeyCallbackFamilyTest : public HeroGameFixture {};

// The set P and its children C[1], C[2] ... (and G under C[1]), each with a
// callback of the key Key counting its calls in hits and keeping the value it was
// given in seen.
constexpr const char* kFamily = R"(
    hits, seen = {}, {}
    function Count(name, v) hits[name] = (hits[name] or 0) + 1 seen[name] = tostring(v) end
    function Family(parent, children, grandchild)
        P = parent
        C = {}
        for i = 1, children do
            C[i] = SaveLoadGetRuntimeProperties("kc" .. i .. "_" .. run .. ".prop")
            PropertyAddGlobal(C[i], P)
            _G["On" .. i] = function(k, v) Count("c" .. i, v) if Act and i == Actor then Act() end end
            PropertyAddKeyCallback(C[i], Key, "On" .. i)
        end
        if grandchild then
            G = SaveLoadGetRuntimeProperties("kg_" .. run .. ".prop")
            PropertyAddGlobal(G, C[1])
            function OnG(k, v) Count("g", v) if Act and Actor == "g" then Act() end end
            PropertyAddKeyCallback(G, Key, "OnG")
        end
    end
    function Dump()
        local text = ""
        for name, n in pairs(hits) do text = text .. name .. "=" .. n .. " (" .. seen[name] .. ") " end
        return text
    end
    function Runtime(name)
        local set = SaveLoadGetRuntimeProperties(name .. "_" .. run .. ".prop")
        PropertyCreate(set, "K", "float") PropertySet(set, "K", 0)
        return set
    end
)";

TEST_F(KeyCallbackFamilyTest, ACallbackMayTakeItsSetOffTheParentOrMakeTheParentsKeyAgain) {
    const struct {
        const char* mName;
        const char* mFamily;  // the family made
        const char* mAct;     // what the acting callback does, once
        const char* mActor;   // whose callback acts: a child's number, or "g"
        const char* mChange;  // what changes the parent's key
        int mFrames;
        const char* mCheck;   // asserted once the change is handed on
    } rows[] = {
        {"its set taken off the parent", "Family(Runtime('kp'), 3)", "PropertyRemoveGlobal(C[1], P)", "1",
         "PropertySet(P, 'K', 1)", 3,
         "hits.c1 == 1 and hits.c2 == 1 and hits.c3 == 1 and not PropertyHasGlobal(C[1], P) and seen.c3 == '1'"},
        {"its parent taken off the parent through a grandchild", "Family(Runtime('kp'), 3, true)",
         "PropertyRemoveGlobal(C[1], P)", "'g'", "PropertySet(P, 'K', 1)", 3,
         "hits.c1 == 1 and hits.g == 1 and hits.c2 == 1 and hits.c3 == 1 and not PropertyHasGlobal(C[1], P)"},
        {"its set taken off the parent of 20", "Family(Runtime('kp'), 20)", "PropertyRemoveGlobal(C[1], P)", "1",
         "PropertySet(P, 'K', 1)", 3, "hits.c1 == 1 and hits.c2 == 1 and hits.c20 == 1"},
        {"a later set taken off the parent of 20", "Family(Runtime('kp'), 20)", "PropertyRemoveGlobal(C[7], P)", "1",
         "PropertySet(P, 'K', 1)", 3, "hits.c1 == 1 and hits.c7 == nil and hits.c8 == 1 and hits.c20 == 1"},
        // The rest are handed the new key's value, once.
        {"the parent's key made again", "Family(Runtime('kp'), 3)", "PropertyCreate(P, 'K', 'float')", "1",
         "PropertySet(P, 'K', 1)", 3,
         "hits.c1 == 1 and seen.c1 == '1' and hits.c2 == 1 and seen.c2 == '0' and hits.c3 == 1"},
        // A callback added for a float is not called with an int.
        {"the parent's key made again as an int", "Family(Runtime('kp'), 3)", "PropertyCreate(P, 'K', 'int')", "1",
         "PropertySet(P, 'K', 1)", 3,
         "hits.c1 == 1 and hits.c2 == nil and hits.c3 == nil and PropertyGetKeyType(P, 'K') == 'int'"},
        {"the parent's key made again through a grandchild", "Family(Runtime('kp'), 20, true)",
         "PropertyCreate(P, 'K', 'float')", "'g'", "PropertySet(P, 'K', 1)", 3,
         "hits.c1 == 1 and hits.g == 1 and hits.c2 == 1 and seen.c20 == '0'"},
        // The hero's "Glow", which the chore "wave" animates: no script writes it.
        {"its set taken off the parent an animation writes", "Family(AgentGetProperties('hero'), 3)",
         "PropertyRemoveGlobal(C[1], P)", "1", "ChorePlay('wave')", 30,
         "hits.c1 == 1 and hits.c2 > 1 and hits.c3 == hits.c2 and not PropertyHasGlobal(C[1], P)"},
    };
    int run = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        Reports().clear();
        const bool animated = std::string(row.mChange).find("ChorePlay") != std::string::npos;
        ASSERT_EQ(Run("run = " + std::to_string(++run) + " Act = nil Actor = nil Key = " +
                      (animated ? "'Glow'" : "'K'")),
                  "");
        ASSERT_EQ(Run(kFamily), "");
        ASSERT_EQ(Run(row.mFamily), "");
        Frames(2);
        ASSERT_EQ(Run(std::string("hits, seen = {}, {} Actor = ") + row.mActor + " Act = function() Act = nil " +
                      row.mAct + " end"),
                  "");
        ASSERT_EQ(Run(row.mChange), "");
        Frames(row.mFrames);
        EXPECT_EQ(Run(std::string("assert(") + row.mCheck + ", Dump())"), "");
        // Nothing more comes of the change.
        ASSERT_EQ(Run("before = 0 for _, n in pairs(hits) do before = before + n end"), "");
        Frames(2);
        ASSERT_EQ(Run("after = 0 for _, n in pairs(hits) do after = after + n end"), "");
        if (!animated) EXPECT_EQ(Global("after"), Global("before"));
        EXPECT_EQ(On("ScriptError"), "");
    }
}

}  // namespace

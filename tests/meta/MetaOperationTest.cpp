/*
 * Checks how an operation is chosen and how ForEachMember spreads it over a class. Record<Tag>
 * stands for an operation installed on a class and Fallback for the default given at the call
 * site; both append a Visit to the Log passed as user data. The tests then read from the log which
 * function ran, in what order and with which object, type and member. Operations stay on a class
 * description beyond the test that installed them, so each test installs on a class the other
 * leaves alone.
 */
#include "meta/MetaOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/MetaClassDescription_Typed.h"

namespace ops {
struct Leaf {
    int mA;
    float mB;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Leaf> r;
        r.Member<&Leaf::mA>("mA");
        r.Member<&Leaf::mB>("mB");
        return r.Done();
    }
};
struct Tagged {};  // installs its own operation below
// The members mix plain numbers, a class with members of its own and a class with its own
// operation, so one walk meets each of these cases.
struct Outer {
    float mFirst;
    Leaf mLeaf;
    Tagged mTagged;
    int mLast;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Outer> r;
        r.Member<&Outer::mFirst>("mFirst");
        r.Member<&Outer::mLeaf>("mLeaf");
        r.Member<&Outer::mTagged>("mTagged");
        r.Member<&Outer::mLast>("mLast");
        return r.Done();
    }
};
struct Empty {};
}  // namespace ops

template <> struct MetaTypeName<ops::Leaf> : MetaNamed<"struct OpsLeaf"> {};
template <> struct MetaTypeName<ops::Tagged> : MetaNamed<"struct OpsTagged"> {};
template <> struct MetaTypeName<ops::Outer> : MetaNamed<"struct OpsOuter"> {};
template <> struct MetaTypeName<ops::Empty> : MetaNamed<"struct OpsEmpty"> {};

namespace {

// One call as the operation saw it; who names the function or member, the rest are the arguments
// received.
struct Visit {
    std::string who;
    void* object;
    MetaClassDescription* type;
    MetaMemberDescription* member;
};
using Log = std::vector<Visit>;

// Each Tag yields a different function, so "op1" or "op2" in the log shows which entry was in
// force.
template <int Tag>
MetaOpResult Record(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData) {
    static_cast<Log*>(userData)->push_back({"op" + std::to_string(Tag), object, type, member});
    return eMetaOpSuccess;
}

// Logs the member's name during a member walk and "default" when called without a member.
MetaOpResult Fallback(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData) {
    static_cast<Log*>(userData)->push_back({member ? member->mpName : "default", object, type, member});
    return eMetaOpSuccess;
}

// These share one id, so installing one takes the place of another. The third has an entry but no
// function behind it.
MetaOperationEntry gFirst{eMetaOpToString, "\"MetaOp_ToStringID\"", &Record<1>};
MetaOperationEntry gSecond{eMetaOpToString, "\"MetaOp_ToStringID\"", &Record<2>};
MetaOperationEntry gNullFunction{eMetaOpToString, "\"MetaOp_ToStringID\"", nullptr};

TEST(MetaOperation, DispatchPrefersTheClassEntryElseTheCallSiteDefault) {
    MetaClassDescription* d = GetMetaClassDescription<ops::Empty>();
    ops::Empty object;
    Log log;
    PerformMetaOperation(&object, d, nullptr, eMetaOpToString, &Fallback, &log);
    PerformMetaOperation(&object, d, nullptr, eMetaOpToString, nullptr, &log);  // no default: nothing

    d->InstallOperation(&gFirst);
    PerformMetaOperation(&object, d, nullptr, eMetaOpToString, &Fallback, &log);
    d->InstallOperation(&gSecond);  // replaces the first
    PerformMetaOperation(&object, d, nullptr, eMetaOpToString, &Fallback, &log);
    d->InstallOperation(&gNullFunction);  // counts as no entry
    PerformMetaOperation(&object, d, nullptr, eMetaOpToString, &Fallback, &log);
    PerformMetaOperation(&object, d, nullptr, eMetaOpFromString, &Fallback, &log);  // another id

    std::vector<std::string> who;
    for (const Visit& v : log) {
        who.push_back(v.who);
        EXPECT_EQ(v.object, &object);
        EXPECT_EQ(v.type, d);
    }
    // Six calls leave five visits: the second had neither an entry nor a default. An entry without
    // a function falls back to the default, and so does a call with an id that has no entry.
    EXPECT_EQ(who, (std::vector<std::string>{"default", "op1", "op2", "default", "default"}));

    // Initialising again (after shutdown) clears every entry; no registration reinstalls this one.
    d->InstallOperation(&gFirst);
    MetaClassDescription::ShutdownAll();
    // Asking for the description after the shutdown sets it up again at the same address, so
    // pointers to it stay usable but its operations are gone.
    EXPECT_EQ(GetMetaClassDescription<ops::Empty>(), d);
    EXPECT_EQ(d->mOperations[eMetaOpToString], nullptr);
}

TEST(MetaOperation, ForEachMemberVisitsMembersInOrderWithTheirOwnTypes) {
    // An id no registration installs, so the members' own types answer only through Tagged.
    static MetaOperationEntry tagged{eMetaOpOpenEditor, "\"MetaOp_OpenEditor\"", &Record<7>};
    GetMetaClassDescription<ops::Tagged>()->InstallOperation(&tagged);
    MetaClassDescription* outer = GetMetaClassDescription<ops::Outer>();
    ops::Outer object{};

    Log log;
    // The choice between own operation and fallback is made anew for each member, by the member's
    // type and not by that of Outer.
    MetaClassDescription::ForEachMember(&object, outer, nullptr, eMetaOpOpenEditor, &Fallback, &log);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].who, "mFirst");
    EXPECT_EQ(log[0].object, &object.mFirst);
    EXPECT_EQ(log[0].type, GetMetaClassDescription<float>());
    EXPECT_EQ(log[1].who, "mLeaf");  // flat: the leaf's own members are not entered
    EXPECT_EQ(log[1].object, &object.mLeaf);
    EXPECT_EQ(log[1].type, GetMetaClassDescription<ops::Leaf>());
    // Tagged answers with its own operation even though a fallback was given.
    EXPECT_EQ(log[2].who, "op7");
    EXPECT_EQ(log[2].object, &object.mTagged);
    EXPECT_STREQ(log[2].member->mpName, "mTagged");
    EXPECT_EQ(log[3].who, "mLast");
    EXPECT_EQ(log[3].object, &object.mLast);
    // The member's type description is cached on it.
    EXPECT_EQ(log[1].member->mpMemberTypeDescription, GetMetaClassDescription<ops::Leaf>());

    // Without a fallback only members whose type has the operation are visited.
    log.clear();
    MetaClassDescription::ForEachMember(&object, outer, nullptr, eMetaOpOpenEditor, nullptr, &log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, "op7");

    log.clear();
    // The description alone decides what is visited: the object is an Outer, but Empty registers
    // no members, so nothing is called.
    MetaClassDescription::ForEachMember(&object, GetMetaClassDescription<ops::Empty>(), nullptr, eMetaOpOpenEditor,
                                        &Fallback, &log);
    EXPECT_TRUE(log.empty());
}

}  // namespace

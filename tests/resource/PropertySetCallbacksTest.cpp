/*
 * Checks when and in what order a PropertySet runs its callbacks. Assigning a key leaves a change
 * pending; PropertySet::UpdateAll, or DispatchModifiedKeys for the key callbacks alone, then hands
 * the current value to the listeners of that set and of the sets inheriting the key. The callbacks
 * append short strings to one global log, and a test compares that log with the exact expected
 * sequence. Many tests therefore run one update after their preparation and clear the log, so that
 * just the change under test shows. The later tests let callbacks remove, clear or destroy what
 * the running dispatch is working on.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PropertySetFixture.h"
#include "core/EngineHeap.h"
#include "resource/PropertyKeyFunction.h"

namespace {

// The shared log. Its order matters as much as its contents, since the expectations compare whole
// vectors.
std::vector<std::string> gCalls;

// The cast drops the fraction, so the tests use whole numbers: 10.0 is logged as f10.
void OnFloat(float v) { gCalls.push_back("f" + std::to_string(int(v))); }
void OnFloatB(float v) { gCalls.push_back("g" + std::to_string(int(v))); }
void OnBool(bool v) { gCalls.push_back(v ? "b1" : "b0"); }

struct Listener {
    std::string mTag;
    void OnFloat(float v) { gCalls.push_back(mTag + std::to_string(int(v))); }
};

const String kKey("Field of View");

class PropertySetCallbacksTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        // The log outlives a test, so strings left by one would otherwise show up in the next
        // one's comparison.
        gCalls.clear();
    }
};

TEST_F(PropertySetCallbacksTest, ManyAssignmentsGiveOneCallbackWithTheLastValue) {
    Handle<PropertySet> h = MakeSet("a.prop");
    PropertySet& set = Of(h);
    EXPECT_EQ(set.AddKeyCallback<float>(kKey, &OnFloat), 1);
    for (int i = 1; i <= 10; ++i) set.SetKeyValue(kKey, float(i), true);
    // Ten assignments leave one pending change, and the callback reads the value as it stands at
    // dispatch, 10, not the nine before it.
    EXPECT_EQ(PropertySet::DispatchModifiedKeys(), 1);
    EXPECT_EQ(gCalls, std::vector<std::string>{"f10"});
    // The dispatch above used up the change, so a full update adds no second call.
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(PropertySetCallbacksTest, ParentChangeReachesInheritingChildrenOnly) {
    Handle<PropertySet> parent = MakeSet("parent.prop"), inherits = MakeSet("inherits.prop"),
                        overrides = MakeSet("overrides.prop");
    Of(parent).SetKeyValue(kKey, 1.0f, true);
    // A value of its own hides the parent's, which is why this set's listener stays silent when
    // the parent changes to 2.
    Of(overrides).SetKeyValue(kKey, 7.0f, true);
    ASSERT_TRUE(Of(inherits).AddParent(parent));
    ASSERT_TRUE(Of(overrides).AddParent(parent));
    // Uses up the changes made while setting up. Without it the listeners added below could be
    // handed those as well.
    PropertySet::UpdateAll();

    Listener p{"p"}, i{"i"}, o{"o"};
    Of(parent).AddKeyCallback<float>(kKey, &p, &Listener::OnFloat);
    Of(inherits).AddKeyCallback<float>(kKey, &i, &Listener::OnFloat);
    Of(overrides).AddKeyCallback<float>(kKey, &o, &Listener::OnFloat);
    Of(parent).SetKeyValue(kKey, 2.0f, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"p2", "i2"}));

    gCalls.clear();
    // A change in a child goes to that child's listeners and not up to the parent or across to its
    // sibling.
    Of(overrides).SetKeyValue(kKey, 8.0f, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, std::vector<std::string>{"o8"});
}

// Most sets (an element's, a rule's) hold nothing their whole life; one that
// gains a parent, a key callback and a child later behaves as any other, and
// its going unlinks it on both sides.
TEST_F(PropertySetCallbacksTest, ASetThatHeldNothingGainsAParentACallbackAndAChildLater) {
    Handle<PropertySet> parent = MakeSet("parent.prop");
    Of(parent).SetKeyValue(kKey, 1.0f, true);
    PropertySet child;
    {
        // Lives in an inner block so that its destructor runs while both its parent and its child
        // still exist; the checks after the block look at what that leaves behind.
        PropertySet set;
        EXPECT_TRUE(set.Children().empty());
        EXPECT_EQ(set.OwnInfo(), nullptr);
        ASSERT_TRUE(set.AddParent(parent));
        set.AddKeyCallback<float>(kKey, &OnFloat);
        ASSERT_TRUE(child.AddParent(set.GetHandle()));
        EXPECT_EQ(set.Children().size(), 1u);
        Of(parent).SetKeyValue(kKey, 2.0f, true);
        PropertySet::UpdateAll();
        EXPECT_EQ(gCalls, std::vector<std::string>{"f2"});
        float seen = 0;
        // The value is found two levels up: child has no such key, set has none of its own, and
        // the parent holds 2. The last argument lets the search go on to the parents.
        EXPECT_TRUE(child.GetKeyValue<float>(kKey, seen, true));
        EXPECT_EQ(seen, 2.0f);
    }
    EXPECT_TRUE(child.mParentList.empty());
    EXPECT_TRUE(Of(parent).Children().empty());
    // The set that had this one as its parent is gone, and no lock of it may remain on the
    // parent's handle.
    EXPECT_EQ(parent.mpHandleObjectInfo->mLockCount, 0);
}

// A callback that assigns its own key runs once; one that assigns another key
// makes that key's callbacks run in the same update.
struct Chain {
    // Assigning 1 to first logs first1, stores 101 in first and 2 in second, and then second2 is
    // logged. The 101 is stored but brings no second call of OnFirst; if it did, each call would
    // add another 100 and the update would not come to an end.
    PropertySet* mpSet;
    void OnFirst(float v) {
        gCalls.push_back("first" + std::to_string(int(v)));
        mpSet->SetKeyValue(String("first"), v + 100, true);
        mpSet->SetKeyValue(String("second"), v + 1, true);
    }
    void OnSecond(float v) { gCalls.push_back("second" + std::to_string(int(v))); }
};

TEST_F(PropertySetCallbacksTest, KeysChangedInsideCallbacksRunInTheSameUpdate) {
    Handle<PropertySet> h = MakeSet("chain.prop");
    Chain chain{&Of(h)};
    Of(h).AddKeyCallback<float>(String("first"), &chain, &Chain::OnFirst);
    Of(h).AddKeyCallback<float>(String("second"), &chain, &Chain::OnSecond);
    Of(h).SetKeyValue(String("first"), 1.0f, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first1", "second2"}));
    float value = 0;
    // The value assigned from inside the callback is kept even though it was not announced.
    EXPECT_TRUE(Of(h).GetKeyValue(String("first"), value, false));
    EXPECT_EQ(value, 101.0f);
    gCalls.clear();
    // Neither assignment made inside the callback may stay pending for the next update.
    PropertySet::UpdateAll();
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(PropertySetCallbacksTest, RemovedModifiedKeyStillDispatchesThenGoes) {
    Handle<PropertySet> h = MakeSet("remove.prop");
    PropertySet& set = Of(h);
    int structureCalls = 0;
    struct Counter {
        int* mpCount;
        void OnSet(PropertySet*) { ++*mpCount; }
    } counter{&structureCalls};
    set.KeysChangedCallbacks().Add(Method<Counter, PropertySet>::Create(&counter, &Counter::OnSet));
    set.AddKeyCallback<float>(kKey, &OnFloat);
    // Adding callbacks may itself count as a change of structure, so that is used up and the
    // counter set back before the part under test.
    PropertySet::UpdateAll();
    structureCalls = 0;

    set.SetKeyValue(kKey, 3.0f, true);
    EXPECT_TRUE(set.RemoveKey(kKey));
    // The key is marked for removal but stays readable until its pending change has been
    // dispatched, so the listener still receives 3. The false limits the lookup to the set's own
    // keys.
    EXPECT_TRUE(set.ExistKey(kKey, false));
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, std::vector<std::string>{"f3"});
    EXPECT_FALSE(set.ExistKey(kKey, false));
    // The removal is reported to the structure list once, in the same update that runs the last
    // key callback.
    EXPECT_EQ(structureCalls, 1);
}

// Callbacks are matched by object and by method or function, and removing by pattern takes out one
// match at a time. The list for the float key starts as a, b, a, f, g. Removing one a and the g
// leaves b, a, f, so the surviving order shows that the first a went and not the second.
TEST_F(PropertySetCallbacksTest, RemovalComparesFullCallbackIdentity) {
    Handle<PropertySet> h = MakeSet("rm.prop");
    PropertySet& set = Of(h);
    Listener a{"a"}, b{"b"};
    set.AddKeyCallback<float>(kKey, &a, &Listener::OnFloat);
    set.AddKeyCallback<float>(kKey, &b, &Listener::OnFloat);
    set.AddKeyCallback<float>(kKey, &a, &Listener::OnFloat);
    set.AddKeyCallback<float>(kKey, &OnFloat);
    set.AddKeyCallback<float>(kKey, &OnFloatB);
    set.AddKeyCallback<bool>(String("flag"), &OnBool);
    set.AddKeyCallback<bool>(String("flag"), &OnBool);

    // A separate object built from the same target and method; it is compared with the stored
    // callbacks by content, not by address.
    Method<Listener, float> pattern(&a, &Listener::OnFloat);
    set.RemoveKeyCallback(kKey, pattern);       // the first of a's two
    set.RemoveKeyFunction<float>(kKey, &OnFloatB);
    set.RemoveKeyFunction<bool>(String("flag"), &OnBool);  // one of the two
    set.SetKeyValue(kKey, 5.0f, true);
    set.SetKeyValue(String("flag"), true, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b5", "a5", "f5", "b1"}));

    gCalls.clear();
    // Unlike removal by pattern, this takes out whatever is still bound to the object, here a's
    // second callback.
    set.RemoveCallbacksOf(&a);
    set.SetKeyValue(kKey, 6.0f, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b6", "f6"}));
}

// A callback removing itself (or its neighbour) while the key is dispatched.
struct SelfRemover {
    PropertySet* mpSet;
    Listener* mpNeighbour;
    void OnFloat(float v) {
        gCalls.push_back("self" + std::to_string(int(v)));
        mpSet->RemoveCallbacksOf(this);
        mpSet->RemoveCallbacksOf(mpNeighbour);
    }
};

TEST_F(PropertySetCallbacksTest, CallbacksMayRemoveThemselvesAndOthersWhileRunning) {
    Handle<PropertySet> h = MakeSet("self.prop");
    Listener after{"after"};
    SelfRemover remover{&Of(h), &after};
    Of(h).AddKeyCallback<float>(kKey, &remover, &SelfRemover::OnFloat);
    Of(h).AddKeyCallback<float>(kKey, &after, &Listener::OnFloat);
    Of(h).AddKeyCallback<float>(kKey, &OnFloat);
    Of(h).SetKeyValue(kKey, 1.0f, true);
    PropertySet::UpdateAll();
    Of(h).SetKeyValue(kKey, 2.0f, true);
    PropertySet::UpdateAll();
    // The neighbour was removed before its turn and leaves no after1, while the plain function
    // behind it still runs in the same dispatch. The second change finds that function alone.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"self1", "f1", "f2"}));
}

// Callbacks of one object that remove themselves or the one after them while
// the set hands them the current values.
struct Remover {
    PropertySet* mpSet;
    void RemoveSelf(float) {
        gCalls.push_back("self");
        Method<Remover, float> pattern(this, &Remover::RemoveSelf);
        mpSet->RemoveKeyCallback(kKey, pattern);
    }
    void RemoveNext(float) {
        gCalls.push_back("next");
        Method<Remover, float> pattern(this, &Remover::Plain);
        mpSet->RemoveKeyCallback(kKey, pattern);
    }
    void Plain(float) { gCalls.push_back("plain"); }
    void Last(float) { gCalls.push_back("last"); }
};

TEST_F(PropertySetCallbacksTest, CallingCurrentValuesSurvivesCallbacksRemovingThemselvesOrTheNext) {
    using Call = void (*)(PropertySet&, void*);
    const struct {
        const char* mName;
        Call mCall;
    } calls[] = {
        {"CallKeyCallbacksOf", [](PropertySet& set, void* object) { set.CallKeyCallbacksOf(object); }},
        {"CallAllKeyCallbacks", [](PropertySet& set, void*) { set.CallAllKeyCallbacks(); }},
    };
    using Slot = void (Remover::*)(float);
    // RemoveSelf still lets plain and last run, and is missing from the second run. RemoveNext
    // takes Plain away before its turn, so plain appears in neither run; on the second run its
    // pattern matches nothing and the call changes nothing.
    const struct {
        Slot mFirst;
        std::vector<std::string> mFirstRun, mSecondRun;
    } cases[] = {
        {&Remover::RemoveSelf, {"self", "plain", "last"}, {"plain", "last"}},
        {&Remover::RemoveNext, {"next", "last"}, {"next", "last"}},
    };
    int made = 0;
    for (const auto& call : calls)
        for (const auto& c : cases) {
            SCOPED_TRACE(call.mName);
            Handle<PropertySet> h = MakeSet(("removers" + std::to_string(made++) + ".prop").c_str());
            Remover remover{&Of(h)};
            Of(h).SetKeyValue(kKey, 1.0f, true);
            Of(h).AddKeyCallback<float>(kKey, &remover, c.mFirst);
            Of(h).AddKeyCallback<float>(kKey, &remover, &Remover::Plain);
            Of(h).AddKeyCallback<float>(kKey, &remover, &Remover::Last);
            // The calls below hand out the stored value directly, so no update is needed between
            // setting the key and running them.
            gCalls.clear();
            call.mCall(Of(h), &remover);
            EXPECT_EQ(gCalls, c.mFirstRun);
            gCalls.clear();
            call.mCall(Of(h), &remover);
            EXPECT_EQ(gCalls, c.mSecondRun);
            // The remover is a local that ends with this pass, so no callback bound to it may stay
            // in the set.
            Of(h).RemoveCallbacksOf(&remover);
        }
}

// A key callback that, while its set runs the key's callbacks, takes away what
// the run holds: the callbacks, the key's record or the set itself.
struct Taker {
    PropertySet* mpSet;
    PropertySet* mpParent;
    // Null until the set-up is finished, so the update that settles the set-up can run Act without
    // taking anything away.
    void (*mpTake)(Taker&);
    void Act(float) {
        gCalls.push_back("act");
        if (mpTake) mpTake(*this);
    }
    void After(float) { gCalls.push_back("after"); }
    void Other(float) { gCalls.push_back("other"); }
};

TEST_F(PropertySetCallbacksTest, ACallbackMayTakeAwayWhatTheRunOfItsKeyHolds) {
    const String kOther("Other Key");
    // The key changed and dispatched, then the two walks handing current values.
    using Walk = void (*)(PropertySet& owner, Taker&);
    // The owner is the set holding the key's value, either the taker's set or its parent. The
    // first walk changes that value; the other two leave it alone and call on the taker's set
    // directly, which may be destroyed before the call returns.
    const Walk walks[] = {
        [](PropertySet& owner, Taker&) {
            owner.SetKeyValue(kKey, 2.0f, true);
            PropertySet::UpdateAll();
        },
        [](PropertySet&, Taker& t) { t.mpSet->CallKeyCallbacksOf(&t); },
        [](PropertySet&, Taker& t) { t.mpSet->CallAllKeyCallbacks(); },
    };
    // The two expectations differ because a change of one key does not concern Other, while a walk
    // over current values goes on to the second key if it still exists. Removing the key differs
    // again: a pending change keeps the key until its dispatch is over, so After runs, whereas the
    // direct walks skip After and move on to Other.
    const struct {
        const char* mName;
        void (*mTake)(Taker&);
        bool mInherited;  // the key's record is the parent's
        // What ran when the key changed, and when the set handed current values.
        std::vector<std::string> mChanged, mCurrent;
    } cases[] = {
        {"clears the keys", [](Taker& t) { t.mpSet->ClearKeys(); }, false, {"act"}, {"act"}},
        {"clears the set", [](Taker& t) { t.mpSet->Clear(); }, false, {"act"}, {"act"}},
        {"destroys the set",
         [](Taker& t) {
             delete t.mpSet;
             // The null keeps the delete at the end of the pass from freeing the set twice.
             t.mpSet = nullptr;
         },
         false, {"act"}, {"act"}},
        {"removes the key", [](Taker& t) { t.mpSet->RemoveKey(kKey); }, false, {"act", "after"}, {"act", "other"}},
        {"removes itself",
         [](Taker& t) {
             Method<Taker, float> self(&t, &Taker::Act);
             t.mpSet->RemoveKeyCallback(kKey, self);
         },
         false, {"act", "after"}, {"act", "after", "other"}},
        {"clears the keys of the parent it inherits from", [](Taker& t) { t.mpParent->ClearKeys(); }, true,
         {"act"}, {"act", "other"}},
    };
    int made = 0;
    for (const auto& c : cases)
        for (size_t w = 0; w < std::size(walks); ++w) {
            SCOPED_TRACE(std::string(c.mName) + ", walk " + std::to_string(w));
            Handle<PropertySet> parent = MakeSet(("taken" + std::to_string(made++) + ".prop").c_str());
            Taker taker{new PropertySet, &Of(parent), nullptr};
            // In the inherited case the value is stored in the parent, so the taker's set has
            // callbacks for the key but no value of its own.
            PropertySet& owner = c.mInherited ? Of(parent) : *taker.mpSet;
            owner.SetKeyValue(kKey, 1.0f, true);
            ASSERT_TRUE(taker.mpSet->AddParent(parent));
            taker.mpSet->AddKeyCallback<float>(kKey, &taker, &Taker::Act);
            taker.mpSet->AddKeyCallback<float>(kKey, &taker, &Taker::After);
            // This key belongs to the taker's own set in each case, so clearing the parent's keys
            // leaves it in place and Other still runs in the direct walks.
            taker.mpSet->SetKeyValue(kOther, 1.0f, true);
            taker.mpSet->AddKeyCallback<float>(kOther, &taker, &Taker::Other);
            PropertySet::UpdateAll();
            gCalls.clear();
            // Armed after the set-up update, whose calls were cleared from the log.
            taker.mpTake = c.mTake;
            walks[w](owner, taker);
            EXPECT_EQ(gCalls, w == 0 ? c.mChanged : c.mCurrent);
            delete taker.mpSet;
            // Runs once more after the set is gone, so that a pending entry still pointing to it
            // would be touched here rather than in a later pass.
            PropertySet::UpdateAll();
        }
}

// A parent's change handed down its children, while a callback of one of them
// changes what that walk goes over: the children, the parent's key, a set on
// the way. Children c1, c2 ... of the parent "p.prop", and "g" under c1.
struct Family {
    Handle<PropertySet> mParent;
    std::vector<PropertySet*> mChildren;  // null once a callback destroyed one
    PropertySet* mpGrandchild = nullptr;
    PropertySet& Parent() { return *PropertySet::Resolve(mParent); }
};

// Listens on one set, logs its tag and value, then performs its action if it has one. The log
// entry comes first, so a set destroyed by its own or a deeper callback has already been recorded.
struct Member {
    Family* mpFamily;
    std::string mTag;
    void (*mpAct)(Family&) = nullptr;
    void OnFloat(float v) {
        gCalls.push_back(mTag + "=" + std::to_string(int(v)));
        // Once: the change made again must not act again.
        if (auto act = std::exchange(mpAct, nullptr)) act(*mpFamily);
    }
};

TEST_F(PropertySetCallbacksTest, ACallbackMayChangeTheSetsTheParentsChangeIsHandedTo) {
    // Each child and the grandchild is handed 2.
    const auto each = [](int children, bool grandchild, int skipped) {
        std::vector<std::string> calls;
        for (int i = 1; i <= children; ++i) {
            if (i != skipped) calls.push_back("c" + std::to_string(i) + "=2");
            if (i == 1 && grandchild) calls.push_back("g=2");
        }
        return calls;
    };
    // A set taken off or destroyed before its turn is missing from the calls, while one that has
    // had its turn stays in. When g destroys its parent c1, c1=2 is therefore still expected. The
    // rows with 20 children repeat some actions on a longer child list.
    const struct {
        const char* mName;
        int mChildren;
        bool mGrandchild;         // "g" acts, else c1
        bool mWrittenByAnimation; // the key written as an animation writes it
        void (*mAct)(Family&);
        std::vector<std::string> mCalls;
    } rows[] = {
        {"takes its set off the parent", 3, false, false,
         [](Family& f) { f.mChildren[0]->RemoveParent(f.mParent, 0); }, each(3, false, 0)},
        {"takes its set off the parent, 20 children", 20, false, false,
         [](Family& f) { f.mChildren[0]->RemoveParent(f.mParent, 0); }, each(20, false, 0)},
        {"takes its set off the parent an animation writes", 3, false, true,
         [](Family& f) { f.mChildren[0]->RemoveParent(f.mParent, 0); }, each(3, false, 0)},
        {"takes its parent off the parent", 3, true, false,
         [](Family& f) { f.mChildren[0]->RemoveParent(f.mParent, 0); }, each(3, true, 0)},
        {"takes its parent off the parent, 20 children", 20, true, false,
         [](Family& f) { f.mChildren[0]->RemoveParent(f.mParent, 0); }, each(20, true, 0)},
        {"takes a later set off the parent, 20 children", 20, false, false,
         [](Family& f) { f.mChildren[9]->RemoveParent(f.mParent, 0); }, each(20, false, 10)},
        {"takes its set off the parent and adds it again", 3, false, false,
         [](Family& f) {
             // Leaving and rejoining during the walk must not earn c1 a second turn, so it is
             // expected once.
             f.mChildren[0]->RemoveParent(f.mParent, 0);
             f.mChildren[0]->AddParent(f.mParent);
         },
         each(3, false, 0)},
        {"destroys a later set", 3, false, false,
         [](Family& f) {
             delete f.mChildren[1];
             // Marks the slot as destroyed for the counting and deleting loops at the end of the
             // pass.
             f.mChildren[1] = nullptr;
         },
         each(3, false, 2)},
        {"destroys its parent", 3, true, false,
         [](Family& f) {
             delete f.mChildren[0];
             f.mChildren[0] = nullptr;
         },
         each(3, true, 0)},
        // The key made again is handed on as it is now (a new key's value), once.
        {"makes the parent's key again", 3, false, false,
         [](Family& f) { f.Parent().AddKey(kKey, GetMetaClassDescription<float>()); },
         {"c1=2", "c2=0", "c3=0"}},
        {"makes the parent's key again, 20 children", 20, true, false,
         [](Family& f) { f.Parent().AddKey(kKey, GetMetaClassDescription<float>()); },
         [] {
             // c1 and g were handed 2 before g made the key again; the 19 children left receive
             // the new key's 0.
             std::vector<std::string> calls{"c1=2", "g=2"};
             for (int i = 2; i <= 20; ++i) calls.push_back("c" + std::to_string(i) + "=0");
             return calls;
         }()},
        {"clears the parent's keys", 3, false, false, [](Family& f) { f.Parent().ClearKeys(); }, {"c1=2"}},
        // A set that takes the parent meanwhile waits for the next change.
        {"adds a set under the parent", 3, false, false,
         [](Family& f) {
             // Its listener is the plain function, which would log an f entry; the expected calls
             // contain none, neither from this walk nor from the update after it.
             f.mChildren.push_back(new PropertySet);
             f.mChildren.back()->AddParent(f.mParent);
             f.mChildren.back()->AddKeyCallback<float>(kKey, &OnFloat);
         },
         each(3, false, 0)},
    };
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        Family family;
        family.mParent = MakeSet(("p" + std::to_string(made++) + ".prop").c_str());
        family.Parent().SetKeyValue(kKey, 1.0f, true);
        // The sets keep raw pointers to the members, so each is allocated on its own; stored by
        // value, they would move whenever the vector grew.
        std::vector<std::unique_ptr<Member>> members;
        // Attaches a new member to the set and returns it, so that the one meant to act can be
        // armed later.
        const auto listen = [&](PropertySet& set, std::string tag) {
            members.push_back(std::make_unique<Member>(Member{&family, std::move(tag)}));
            set.AddKeyCallback<float>(kKey, members.back().get(), &Member::OnFloat);
            return members.back().get();
        };
        std::vector<Member*> children;
        for (int i = 1; i <= row.mChildren; ++i) {
            family.mChildren.push_back(new PropertySet);
            ASSERT_TRUE(family.mChildren.back()->AddParent(family.mParent));
            children.push_back(listen(*family.mChildren.back(), "c" + std::to_string(i)));
        }
        Member* grandchild = nullptr;
        if (row.mGrandchild) {
            family.mpGrandchild = new PropertySet;
            ASSERT_TRUE(family.mpGrandchild->AddParent(family.mChildren[0]->GetHandle()));
            grandchild = listen(*family.mpGrandchild, "g");
        }
        // The set-up change is used up before the action is armed; the action works once and would
        // otherwise be spent here.
        PropertySet::UpdateAll();
        gCalls.clear();
        (row.mGrandchild ? grandchild : children[0])->mpAct = row.mAct;
        if (row.mWrittenByAnimation) {
            // The key function writes the value through a pointer plus its type description,
            // without going through SetKeyValue. The caller owns the returned object, hence the
            // unique_ptr.
            std::unique_ptr<PropertyKeyFunction> writer(family.Parent().CreateKeyFunction(kKey));
            float value = 2.0f;
            writer->Invoke(&value, GetMetaClassDescription<float>());
        } else {
            family.Parent().SetKeyValue(kKey, 2.0f, true);
        }
        PropertySet::UpdateAll();
        EXPECT_EQ(gCalls, row.mCalls);
        // Nothing is left to run, and the next change reaches the children the
        // parent has then.
        gCalls.clear();
        PropertySet::UpdateAll();
        EXPECT_EQ(gCalls, std::vector<std::string>{});
        // Counts the children that still exist and still have the parent, and the parent's own
        // list must agree. The null check comes first because destroyed children leave null slots.
        size_t stay = 0;
        for (PropertySet* child : family.mChildren) stay += child && child->HasParent(family.mParent, false);
        EXPECT_EQ(family.Parent().Children().size(), stay);
        // The sets are deleted by hand while the members their callbacks point to still exist.
        // Deleting a null grandchild or child does nothing.
        delete family.mpGrandchild;
        for (PropertySet* child : family.mChildren) delete child;
        PropertySet::UpdateAll();
    }
}

// A set the change reaches by more than one way (two parents, a parent and a
// grandparent) is handed each change once: its callbacks run, and its own
// children are handed it, at its first turn. Sets g(randparent), p, q, c(hild), d
// under c; each listens to the key.
TEST_F(PropertySetCallbacksTest, ASetReachedByTwoWaysIsHandedEachChangeOnce) {
    // The order in which parents are added sets the order of the walk. With p and q under g, and c
    // under both, the walk goes g, p, c, q, and the second way to c through q brings no further
    // call. If c is put under g before p, it comes before p instead. In the last row p's callback
    // removes c from p, so c is first met through q and comes last.
    const struct {
        const char* mName;
        std::vector<std::pair<char, char>> mParents;  // (set, its parent), in the order added
        bool mTakeOffFirst;  // p's callback takes c off p before c's turn
        std::vector<std::string> mCalls;  // for the change to 5
    } rows[] = {
        {"two parents", {{'p', 'g'}, {'q', 'g'}, {'c', 'p'}, {'c', 'q'}}, false, {"g=5", "p=5", "c=5", "q=5"}},
        {"a diamond with a set below it", {{'p', 'g'}, {'q', 'g'}, {'c', 'p'}, {'c', 'q'}, {'d', 'c'}}, false,
         {"g=5", "p=5", "c=5", "d=5", "q=5"}},
        {"its grandparent's child twice", {{'p', 'g'}, {'c', 'p'}, {'c', 'g'}}, false, {"g=5", "p=5", "c=5"}},
        {"its grandparent's child first", {{'c', 'g'}, {'p', 'g'}, {'c', 'p'}}, false, {"g=5", "c=5", "p=5"}},
        {"three ways", {{'p', 'g'}, {'q', 'g'}, {'c', 'p'}, {'c', 'q'}, {'c', 'g'}}, false, {"g=5", "p=5", "c=5", "q=5"}},
        // Taken off its first way before its turn, it is handed the change by the other.
        {"taken off one parent before its turn", {{'p', 'g'}, {'q', 'g'}, {'c', 'p'}, {'c', 'q'}}, true,
         {"g=5", "p=5", "q=5", "c=5"}},
    };
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        // The five sets are made for each row, even where the row leaves q or d unlinked. Such a
        // set inherits nothing from g and must not appear in the log.
        std::map<char, Handle<PropertySet>> sets;
        for (char name : std::string("gpqcd"))
            sets[name] = MakeSet((std::string(1, name) + std::to_string(made) + ".prop").c_str());
        ++made;
        Of(sets['g']).SetKeyValue(kKey, 0.0f, true);
        for (auto [set, parent] : row.mParents) ASSERT_TRUE(Of(sets[set]).AddParent(sets[parent]));
        // Used by the last row alone, where its parent field holds p rather than the top set g.
        Family family;
        std::map<char, std::unique_ptr<Member>> members;
        for (auto& [name, set] : sets) {
            members[name] = std::make_unique<Member>(Member{&family, std::string(1, name)});
            Of(set).AddKeyCallback<float>(kKey, members[name].get(), &Member::OnFloat);
        }
        PropertySet::UpdateAll();
        gCalls.clear();
        for (int change = 1; change <= 5; ++change) {
            // The first four changes go through the links as listed; the removal is armed just
            // before the fifth, whose order is the one compared below.
            if (change == 5 && row.mTakeOffFirst) {
                family.mParent = sets['p'];
                family.mChildren = {PropertySet::Resolve(sets['c'])};
                members['p']->mpAct = [](Family& f) { f.mChildren[0]->RemoveParent(f.mParent, 0); };
            }
            Of(sets['g']).SetKeyValue(kKey, float(change), true);
            PropertySet::UpdateAll();
        }
        // Each set is handed each of the five changes once.
        std::map<char, int> counts;
        for (const std::string& call : gCalls) ++counts[call[0]];
        // The number of different tags must match too, which catches a set that was called without
        // being expected.
        EXPECT_EQ(counts.size(), row.mCalls.size());
        for (const std::string& call : row.mCalls) EXPECT_EQ(counts[call[0]], 5) << call;
        // The tail of the log, as long as the expected list, belongs to the fifth change because
        // the log is in call order.
        const std::vector<std::string> last(gCalls.end() - std::ptrdiff_t(row.mCalls.size()), gCalls.end());
        EXPECT_EQ(last, row.mCalls);
        // The members are declared after the sets and so are destroyed first; the sets have to be
        // cleared while their callbacks still point to something.
        for (auto& [name, set] : sets) Of(set).Clear();
    }
}

// Set-level callbacks that destroy their set, while its values-changed list
// runs or while the parent's structure change walks its children: nothing of
// what is gone is read or run.
struct Destroyer {
    PropertySet* mpDoomed;
    void OnSet(PropertySet*) {
        gCalls.push_back("set");
        delete std::exchange(mpDoomed, nullptr);
    }
    void OnHandle(Handle<PropertySet>*) { gCalls.push_back("handle"); }
    void OnKeys(PropertySet*) {
        gCalls.push_back("keys");
        delete std::exchange(mpDoomed, nullptr);
    }
};

TEST_F(PropertySetCallbacksTest, ASetLevelCallbackMayDestroyItsSet) {
    {
        auto* set = new PropertySet;
        Destroyer d{set};
        set->SetChangedCallbacks().Add(Method<Destroyer, PropertySet>::Create(&d, &Destroyer::OnSet));
        set->SetChangedCallbacks().Add(Method<Destroyer, PropertySet>::Create(&d, &Destroyer::OnSet));
        set->HandleChangedCallbacks().Add(Method<Destroyer, Handle<PropertySet>>::Create(&d, &Destroyer::OnHandle));
        set->KeysChangedCallbacks().Add(Method<Destroyer, PropertySet>::Create(&d, &Destroyer::OnKeys));
        set->SetKeyValue(kKey, 1.0f, true);
        PropertySet::UpdateAll();
        // The first callback destroys the set, so the second entry of the same list and the handle
        // and keys lists are not run.
        EXPECT_EQ(gCalls, std::vector<std::string>{"set"});
    }
    gCalls.clear();
    Handle<PropertySet> parent = MakeSet("structure.prop");
    auto* first = new PropertySet;
    auto* second = new PropertySet;
    ASSERT_TRUE(first->AddParent(parent));
    ASSERT_TRUE(second->AddParent(parent));
    // Joining the parent is itself a change, used up here before the structure callbacks are
    // attached.
    PropertySet::UpdateAll();
    // Both children share this object, but it names the first as doomed. When the second child's
    // callback runs, the pointer is already null and that set survives.
    Destroyer d{first};
    first->KeysChangedCallbacks().Add(Method<Destroyer, PropertySet>::Create(&d, &Destroyer::OnKeys));
    second->KeysChangedCallbacks().Add(Method<Destroyer, PropertySet>::Create(&d, &Destroyer::OnKeys));
    Of(parent).SetKeyValue(String("new key"), 1.0f, true);
    PropertySet::UpdateAll();
    // The second's once from the parent's walk, once as a changed set itself.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"keys", "keys", "keys"}));
    // The destroyed child has taken itself off the parent's list, leaving the second.
    EXPECT_EQ(Of(parent).Children().size(), 1u);
    delete second;
}

TEST_F(PropertySetCallbacksTest, MirroredKeysAndTypeChecks) {
    Handle<PropertySet> src = MakeSet("src.prop"), dst = MakeSet("dst.prop");
    // A key function used as a callback copies the value into another key: here one in the same
    // set, and on the next line one in a different set.
    Of(src).AddKeyCallback(kKey, Of(src).CreateKeyFunction(String("mirror")));
    Of(src).AddKeyCallback(kKey, Of(dst).CreateKeyFunction(String("copy")));
    // Shows that copying counts as a change of the target key: 4 goes from the source to copy, and
    // copy's own listener logs f4 within the same update.
    Of(dst).AddKeyCallback<float>(String("copy"), &OnFloat);
    // A callback of another value type is not handed this key's value.
    Of(src).AddKeyCallback<bool>(kKey, &OnBool);
    Of(src).SetKeyValue(kKey, 4.0f, true);
    PropertySet::UpdateAll();
    float v = 0;
    EXPECT_TRUE(Of(src).GetKeyValue(String("mirror"), v, false));
    EXPECT_EQ(v, 4.0f);
    EXPECT_TRUE(Of(dst).GetKeyValue(String("copy"), v, false));
    EXPECT_EQ(gCalls, std::vector<std::string>{"f4"});

    // An equal key function, built for the same set and key name, serves as the pattern. It
    // matches the link to copy and leaves the one to mirror, so after the change to 9 mirror
    // follows while copy's listener stays silent.
    PropertyKeyFunction probe(&Of(dst), String("copy"));
    Of(src).RemoveKeyCallback(kKey, probe);
    gCalls.clear();
    Of(src).SetKeyValue(kKey, 9.0f, true);
    PropertySet::UpdateAll();
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(Of(src).GetKeyValue(String("mirror"), v, false));
    EXPECT_EQ(v, 9.0f);
}

TEST_F(PropertySetCallbacksTest, CallingAnObjectsCallbacksUsesCurrentValuesAndClearsThePending) {
    Handle<PropertySet> parent = MakeSet("p.prop"), child = MakeSet("c.prop");
    // Left pending on purpose of the check below: no update runs before the child's callbacks are
    // called directly.
    Of(parent).SetKeyValue(kKey, 3.0f, true);
    ASSERT_TRUE(Of(child).AddParent(parent));
    Listener l{"l"}, other{"o"};
    Of(child).AddKeyCallback<float>(kKey, &l, &Listener::OnFloat);
    Of(child).AddKeyCallback<float>(kKey, &other, &Listener::OnFloat);
    Of(child).CallKeyCallbacksOf(&l);
    EXPECT_EQ(gCalls, std::vector<std::string>{"l3"});
    // The parent's pending change was handed over already.
    PropertySet::UpdateAll();
    // The other listener is not called either, although it was not part of the direct call; the
    // child's pending change of this key is gone for both.
    EXPECT_EQ(gCalls, std::vector<std::string>{"l3"});
    // Works from the current values and needs no pending change, so l is called again and o for
    // the first time.
    Of(child).CallAllKeyCallbacks();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l3", "l3", "o3"}));
}

} // namespace

namespace {

// Compares what a set-level callback was given with the set it expects, so the log shows both
// which list ran and for whom. The handle is resolved first, as it is the set behind it that
// counts.
struct SetWatcher {
    std::vector<std::string>* mpLog;
    PropertySet* mpExpected;
    void OnSet(PropertySet* set) { mpLog->push_back(set == mpExpected ? "set" : "other set"); }
    void OnHandle(Handle<PropertySet>* h) { mpLog->push_back(PropertySet::Resolve(*h) == mpExpected ? "handle" : "?"); }
    void OnKeys(PropertySet* set) { mpLog->push_back(set == mpExpected ? "keys" : "child keys"); }
};

TEST_F(PropertySetCallbacksTest, SetLevelListsRunOncePerUpdateAndReachChildren) {
    Handle<PropertySet> parent = MakeSet("lists.prop"), child = MakeSet("listchild.prop");
    ASSERT_TRUE(Of(child).AddParent(parent));
    PropertySet::UpdateAll();
    SetWatcher w{&gCalls, &Of(parent)};
    Of(parent).SetChangedCallbacks().Add(Method<SetWatcher, PropertySet>::Create(&w, &SetWatcher::OnSet));
    Of(parent).HandleChangedCallbacks().Add(
        Method<SetWatcher, Handle<PropertySet>>::Create(&w, &SetWatcher::OnHandle));
    Of(parent).KeysChangedCallbacks().Add(Method<SetWatcher, PropertySet>::Create(&w, &SetWatcher::OnKeys));

    Of(parent).SetKeyValue(kKey, 1.0f, true);
    // The second assignment in the same update must not add a second round of calls.
    Of(parent).SetKeyValue(kKey, 2.0f, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"set", "handle", "keys"}));

    gCalls.clear();
    // The key exists by now, so this changes a value and not the structure, and the keys entry is
    // missing.
    Of(parent).SetKeyValue(kKey, 3.0f, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"set", "handle"}));
    EXPECT_TRUE(Of(parent).CallStructureCallbacks());
    // The result tells whether the set has structure callbacks to run: the parent was given one
    // and the child none.
    EXPECT_FALSE(Of(child).CallStructureCallbacks());
}

// A set holds its callback lists only from its first callback on: one without
// any takes part in dispatch without allocating, and one given a callback late
// runs it as one given it early would.
TEST_F(PropertySetCallbacksTest, SetsWithoutCallbacksDispatchWithoutAllocatingAndLateCallbacksRun) {
    Handle<PropertySet> parent = MakeSet("late.prop"), child = MakeSet("latechild.prop");
    Of(parent).SetKeyValue(kKey, 1.0f, true);
    ASSERT_TRUE(Of(child).AddParent(parent));
    PropertySet::UpdateAll();
    EXPECT_TRUE(Of(child).CurrentKey().empty());

    Of(parent).SetKeyValue(kKey, 2.0f, true);
    // Read after the assignment, so the count covers just the dispatch and the update.
    const uint64_t before = EngineHeap::Get().GetAllocationCount();
    // A modified key that nobody listens to adds nothing to the returned number.
    EXPECT_EQ(PropertySet::DispatchModifiedKeys(), 0);
    PropertySet::UpdateAll();
    EXPECT_EQ(EngineHeap::Get().GetAllocationCount(), before);
    EXPECT_FALSE(Of(child).CallStructureCallbacks());

    SetWatcher w{&gCalls, &Of(child)};
    Of(child).AddKeyCallback<float>(kKey, &OnFloat);
    Of(child).KeysChangedCallbacks().Add(Method<SetWatcher, PropertySet>::Create(&w, &SetWatcher::OnKeys));
    Of(parent).SetKeyValue(kKey, 3.0f, true);
    EXPECT_EQ(PropertySet::DispatchModifiedKeys(), 1);
    // The key last handed to the set's callbacks stays readable after the dispatch; it was empty
    // while the set had no callbacks.
    EXPECT_EQ(Of(child).CurrentKey(), kKey);
    // The keys entry in the log comes from this direct call, since the dispatch above runs key
    // callbacks and leaves the structure list alone.
    EXPECT_TRUE(Of(child).CallStructureCallbacks());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"f3", "keys"}));
}

} // namespace

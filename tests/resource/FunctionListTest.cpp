// Walks over a callback list whose callbacks change the list: additions wait
// for the next walk, removals of any callback (the one running, the next, one
// further on, one in a walk nested inside) leave every walk intact.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resource/FunctionList.h"

namespace {

// A named callback that logs its call, then does what the test gives it.
class Step : public FunctionBase {
public:
    Step(std::string name, std::string& log) : FunctionBase(kFunctionByPtr), mName(std::move(name)), mLog(log) {}
    uint32_t GetFunctionKey() const override { return 0; }
    MetaClassDescription* GetArgumentDescription() const override { return nullptr; }
    void Invoke(void*, MetaClassDescription*) override {
        mLog += mName;
        if (mAct) mAct();
    }
    std::function<void()> mAct;

private:
    std::string mName;
    std::string& mLog;
};

class FunctionListTest : public ::testing::Test {
protected:
    Step* Add(const char* name) {
        Step* step = new Step(name, mLog);
        mList.Add(step);
        return step;
    }
    void Remove(Step* step) {
        mList.RemoveFirst([step](const FunctionBase& cb) { return &cb == step; });
    }
    // A waiter that, called, takes itself out and waits again at once (up to
    // 100 times, so a walk that reaches the new one cannot run away).
    void AddWaiter(int& calls) {
        Step* w = Add("w");
        w->mAct = [this, w, &calls] {
            Remove(w);
            if (++calls < 100) AddWaiter(calls);
        };
    }
    // One walk; answers what it called.
    std::string Walk() {
        mLog.clear();
        mList.Call(nullptr, nullptr);
        return mLog;
    }

    std::string mLog;
    FunctionList mList;
};

TEST_F(FunctionListTest, ACallbackAddedDuringAWalkRunsFromTheNextWalkOn) {
    for (bool byTheLast : {false, true}) {
        SCOPED_TRACE(byTheLast ? "added by the last callback" : "added by the first of two");
        mList.Clear();
        Step* a = Add("a");
        Step* b = Add("b");
        bool added = false;
        (byTheLast ? b : a)->mAct = [&] {
            if (!added) Add("x");
            added = true;
        };
        EXPECT_EQ(Walk(), "ab");
        EXPECT_EQ(Walk(), "abx");
    }
}

TEST_F(FunctionListTest, ACallbackThatReplacesItselfRunsOncePerWalk) {
    int calls = 0;
    AddWaiter(calls);
    EXPECT_EQ(Walk(), "w");
    EXPECT_EQ(Walk(), "w");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(mList.GetCount(), 1);
}

TEST_F(FunctionListTest, RemovingAnyCallbackDuringAWalkLeavesTheWalkIntact) {
    enum Victim { kSelf, kNext, kLast, kEarlier };
    struct Case {
        const char* name;
        Victim victim;     // what b removes
        const char* first; // what the walk that removes calls
        const char* after; // and the walk after it
    };
    for (const Case& k : {Case{"itself", kSelf, "abcd", "acd"}, Case{"the next one", kNext, "abd", "abd"},
                          Case{"the last one, further on", kLast, "abc", "abc"},
                          Case{"one that already ran", kEarlier, "abcd", "bcd"}}) {
        SCOPED_TRACE(k.name);
        mList.Clear();
        Step* a = Add("a");
        Step* b = Add("b");
        Step* c = Add("c");
        Step* d = Add("d");
        Step* victim = k.victim == kSelf ? b : k.victim == kNext ? c : k.victim == kLast ? d : a;
        bool removed = false;
        b->mAct = [&] {
            if (!removed) Remove(victim);
            removed = true;
        };
        EXPECT_EQ(Walk(), k.first);
        EXPECT_EQ(Walk(), k.after);
        EXPECT_EQ(mList.GetCount(), 3);
    }
}

// A callback that runs its own list again: in the nested walk, b removes the
// outer walk's current callback (a) and then itself (the outer walk's next).
TEST_F(FunctionListTest, ANestedWalkMayRemoveTheOuterWalksCurrentAndNextCallbacks) {
    for (bool aLeftFirst : {false, true}) {
        SCOPED_TRACE(aLeftFirst ? "a took itself out before" : "a still listed");
        mList.Clear();
        Step* a = Add("a");
        Step* b = Add("b");
        Add("c");
        bool nested = false;
        a->mAct = [&] {
            if (nested) return;
            nested = true;
            if (aLeftFirst) Remove(a);
            mList.Call(nullptr, nullptr);
        };
        b->mAct = [&] {
            Remove(a);
            Remove(b);
        };
        // The nested walk skips a once it is out; both walks reach c.
        EXPECT_EQ(Walk(), aLeftFirst ? "abcc" : "aabcc");
        EXPECT_EQ(mList.GetCount(), 1);
        EXPECT_EQ(Walk(), "c");
    }
}

}  // namespace

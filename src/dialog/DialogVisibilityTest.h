#pragma once
// One visibility test of a dialog element and the tests nested in it: an item
// asks its dependent branch, the branch asks its items, and so on. Every item
// and branch being tested is a frame of the test.
//
// An element met again while it is being tested (a loop of dependencies)
// counts as not visible. Answers are what a test from scratch gives: an item
// is visible when a way through its dependencies shows it without going round
// a loop.
//
// A branch's answer is kept for the rest of the test, so that a chain of
// dependent branches costs one test per branch and not one per way to it. Only
// answers that hold whatever else is being tested are kept for good: a visible
// one (a loop never makes anything visible), and a hidden one that assumed
// nothing about an element still being tested above it. A hidden answer that
// did holds while what it assumed holds: while that element is still being
// tested, and after, when the element turns out hidden too (the answer then
// rests on what that one assumed); it is dropped when the element turns out
// visible.
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DialogVisibilityTest {
public:
    // `test()` as the frame of `element`; false at once, without calling it,
    // when the element is being tested already.
    template <class Test>
    static bool Element(const void* element, Test test) {
        Scope scope;
        if (!scope.test.Enter(element)) return false;
        const bool visible = test();
        scope.test.Leave(visible);
        return visible;
    }

    // As Element, for a branch: an answer kept from earlier in the test, when
    // it still holds, is given without calling `test`.
    template <class Test>
    static bool Branch(const void* branch, Test test) {
        Scope scope;
        bool visible = false;
        if (scope.test.Known(branch, visible)) return visible;
        if (!scope.test.Enter(branch)) return false;
        visible = test();
        scope.test.Keep(branch, visible, scope.test.Leave(visible));
        return visible;
    }

private:
    // The frames below the one left that its answer relied on being tested
    // still, as a range of depths; none when `low` is above `high`.
    struct Assumed {
        int low = INT_MAX;
        int high = -1;
        bool Any() const { return low <= high; }
    };
    struct Frame {
        const void* element;
        uint64_t serial; // tells a frame from a later one at the same depth
        Assumed assumed;
        // The branches whose kept hidden answers assumed this frame's element
        // hidden, deepest of all they assumed.
        std::vector<const void*> dependents;
    };
    struct Answer {
        bool visible;
        bool lasting;
        // A hidden answer that is not lasting rests on the frame at
        // assumed.high (with this serial) and the frames below it.
        uint64_t serial;
        Assumed assumed;
    };

    // The test running, made by the outermost element tested.
    struct Scope {
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        std::unique_ptr<DialogVisibilityTest> own;
        DialogVisibilityTest& test;
    };

    bool Enter(const void* element);
    // Pops the top frame, whose element's answer is `visible`: hands what it
    // assumed to the frame below, and settles the answers kept on it.
    Assumed Leave(bool visible);
    void Assume(const Assumed& assumed);
    bool Known(const void* branch, bool& visible);
    void Keep(const void* branch, bool visible, const Assumed& assumed);

    static DialogVisibilityTest* gCurrent;
    std::vector<Frame> mFrames;
    std::unordered_map<const void*, int> mDepths; // of the elements being tested
    std::unordered_map<const void*, Answer> mAnswers;
    uint64_t mNextSerial = 0;
};

#include "dialog/DialogVisibilityTest.h"

#include <algorithm>
#include <utility>

DialogVisibilityTest* DialogVisibilityTest::gCurrent = nullptr;

DialogVisibilityTest::Scope::Scope()
    : own(gCurrent ? nullptr : std::make_unique<DialogVisibilityTest>()), test(gCurrent ? *gCurrent : *own) {
    if (own) gCurrent = own.get();
}

DialogVisibilityTest::Scope::~Scope() {
    if (own) gCurrent = nullptr;
}

bool DialogVisibilityTest::Enter(const void* element) {
    if (const auto found = mDepths.find(element); found != mDepths.end()) {
        // A loop: not visible, on the assumption that the element is still being tested.
        Assume({found->second, found->second});
        return false;
    }
    mDepths.emplace(element, int(mFrames.size()));
    mFrames.push_back({element, ++mNextSerial, Assumed(), {}});
    return true;
}

DialogVisibilityTest::Assumed DialogVisibilityTest::Leave(bool visible) {
    Frame frame = std::move(mFrames.back());
    mFrames.pop_back();
    mDepths.erase(frame.element);
    const int depth = int(mFrames.size());
    // The answers kept on this frame assumed its element hidden. Visible, it
    // makes them wrong outside it. Hidden, it stays hidden wherever it is met
    // while what it assumed holds (more elements assumed hidden only hide
    // more), and so do they: they rest on the frame below now, which is still
    // being tested and carries everything this one assumed.
    for (const void* branch : frame.dependents) {
        const auto found = mAnswers.find(branch);
        if (found == mAnswers.end() || found->second.lasting || found->second.serial != frame.serial) continue;
        Answer& answer = found->second;
        if (visible) {
            mAnswers.erase(found);
        } else if (depth == 0) {
            answer = {false, true, 0, Assumed()};
        } else {
            answer.assumed = {std::min(answer.assumed.low, depth - 1), depth - 1};
            answer.serial = mFrames.back().serial;
            mFrames.back().dependents.push_back(branch);
        }
    }
    // What the frame assumed about itself is settled now that it has its answer.
    Assumed assumed;
    if (frame.assumed.low < depth) assumed = {frame.assumed.low, std::min(frame.assumed.high, depth - 1)};
    Assume(assumed);
    return assumed;
}

void DialogVisibilityTest::Assume(const Assumed& assumed) {
    if (!assumed.Any() || mFrames.empty()) return;
    Assumed& top = mFrames.back().assumed;
    top.low = std::min(top.low, assumed.low);
    top.high = std::max(top.high, assumed.high);
}

bool DialogVisibilityTest::Known(const void* branch, bool& visible) {
    const auto found = mAnswers.find(branch);
    if (found == mAnswers.end()) return false;
    const Answer& answer = found->second;
    if (!answer.lasting) {
        const size_t at = size_t(answer.assumed.high);
        if (at >= mFrames.size() || mFrames[at].serial != answer.serial) {
            mAnswers.erase(found);
            return false;
        }
        // Still so while the frames it assumed are being tested: those frames
        // are all at or below that one.
        Assume(answer.assumed);
    }
    visible = answer.visible;
    return true;
}

void DialogVisibilityTest::Keep(const void* branch, bool visible, const Assumed& assumed) {
    // More elements assumed not visible can only hide more: a visible answer
    // is visible whatever is being tested.
    if (visible || !assumed.Any()) {
        mAnswers[branch] = {visible, true, 0, Assumed()};
        return;
    }
    Frame& restsOn = mFrames[size_t(assumed.high)];
    mAnswers[branch] = {false, false, restsOn.serial, assumed};
    restsOn.dependents.push_back(branch);
}

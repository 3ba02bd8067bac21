/*
 * Picks gestures from a palette in random cycles, edits its entries and describes palettes and
 * palette classes to the meta system. The picking state is mPlayed, whose flags run parallel to
 * mAnimsOrChores and may be fewer, plus mLastPicked. PickAnimationIndex reads both and clears the
 * flags when a cycle is used up, but it does not record its choice; the caller has to pass the
 * index to MarkPlayed, or the same entry can come again at once. Adding and removing entries moves
 * the flags along with them.
 */
#include "chore/ActingPalette.h"

#include <vector>

#include "chore/ActingPreferences.h"
#include "chore/Style.h"
#include "core/Random.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleMeta.h"

namespace {

// 1/32767 as the single-precision constant the pick scales by.
constexpr float kRandScale = 3.0518509e-5f;

// The delay pair of preferences of one active-during kind.
bool DelayPair(int kind, ActingPref& min, ActingPref& max) {
    switch (kind) {
    case ActingPalette::eAlways:
        min = ActingPref::eMinDelayFirstAlways;
        max = ActingPref::eMaxDelayFirstAlways;
        return true;
    case ActingPalette::eTalking:
        min = ActingPref::eMinDelayFirstTalking;
        max = ActingPref::eMaxDelayFirstTalking;
        return true;
    case ActingPalette::eListening:
        min = ActingPref::eMinDelayFirstListening;
        max = ActingPref::eMaxDelayFirstListening;
        return true;
    default:
        // min and max are left unwritten here, so the caller may use them only after a true
        // result.
        return false;
    }
}

} // namespace

// The kind equals the initial value of mActiveDuring. Assigning that member later does not read
// the delays again.
ActingPalette::ActingPalette() { ApplyDefaultInitialDelay(eTalking); }

bool ActingPalette::HasAnimations() const {
    for (const AnimOrChore& entry : mAnimsOrChores)
        if (entry.IsSet()) return true;
    return false;
}

void ActingPalette::ResetPlayed() {
    while (mPlayed.GetSize() < mAnimsOrChores.GetSize()) mPlayed.Push(false);
    // Flags are only added and cleared, never dropped, and mLastPicked is kept so that the next
    // cycle can avoid it.
    for (bool& played : mPlayed) played = false;
}

int ActingPalette::PickAnimationIndex() {
    const int count = mAnimsOrChores.GetSize();
    // Nothing to pick: refilling the flags would never give a candidate.
    if (count <= 0) return -1;
    std::vector<int> candidates;
    // At most two passes: after ResetPlayed every entry is a candidate, and at most one of two or
    // more is taken out, so the second pass has something to pick.
    for (;;) {
        candidates.clear();
        // An entry without a flag (a palette read from a file, not yet reset) is unplayed.
        for (int i = 0; i < count; ++i)
            if (i >= mPlayed.GetSize() || !mPlayed[i]) candidates.push_back(i);
        // A fresh cycle does not open with the pick that closed the last one.
        if (int(candidates.size()) == count && count > 1) {
            // With entries 0, 1 and 2 all played and 2 picked last, the new cycle chooses between
            // 0 and 1. Entry 2 keeps its cleared flag and is back among the candidates once
            // another is marked. Before the first pick mLastPicked is -1 and nothing is removed.
            for (auto it = candidates.begin(); it != candidates.end(); ++it)
                if (*it == mLastPicked) {
                    candidates.erase(it);
                    break;
                }
        }
        if (!candidates.empty()) break;
        ResetPlayed();
    }
    const int n = int(candidates.size());
    int k = int(float(EngineRand()) * kRandScale * float(n));
    // The scaled number can reach 1, which would make k equal to n: with three candidates that is
    // 3, and the clamp brings it back to 2.
    if (k > n - 1) k = n - 1;
    return candidates[size_t(k)];
}

void ActingPalette::MarkPlayed(int index) {
    if (index >= 0 && index < mAnimsOrChores.GetSize()) {
        while (mPlayed.GetSize() <= index) mPlayed.Push(false);
        mPlayed[index] = true;
    }
    // Set even for an index outside the entries. Marking -1 therefore touches no flag but makes
    // the next cycle start without an exclusion.
    mLastPicked = index;
}

void ActingPalette::AddAnimation(const String& name) {
    AnimOrChore entry;
    entry.SetName(name);
    // Flags stay one per entry even when they were never reset.
    while (mPlayed.GetSize() < mAnimsOrChores.GetSize()) mPlayed.Push(false);
    // The flags were filled up to the old count first, so the two pushes put the entry and its
    // flag at the same index. With three entries and no flags, both arrays end at four.
    mAnimsOrChores.Push(entry);
    mPlayed.Push(false);
}

void ActingPalette::RemoveAnimation(const String& name) {
    AnimOrChore probe;
    probe.SetName(name);
    const int index = FindAnimation(probe);
    if (index < 0) return;
    mAnimsOrChores.Remove(index);
    // A palette whose flags were never filled may have none for this entry; then there is nothing
    // to shift.
    if (index < mPlayed.GetSize()) {
        // Later flags move down one place as their entries do: removing index 0 from played,
        // unplayed, played leaves unplayed, played.
        for (int i = index; i + 1 < mPlayed.GetSize(); ++i) mPlayed[i] = mPlayed[i + 1];
        --mPlayed.mSize;
    }
}

void ActingPalette::ReplaceAnimation(const String& oldName, const String& newName) {
    AnimOrChore probe;
    probe.SetName(oldName);
    const int index = FindAnimation(probe);
    if (index < 0) return;
    AnimOrChore replacement;
    replacement.SetName(newName);
    // The entry keeps its index and its played flag, so a replacement made in mid-cycle counts as
    // played if the old entry was.
    mAnimsOrChores[index] = replacement;
}

int ActingPalette::FindAnimation(const AnimOrChore& entry) const {
    for (int i = 0; i < mAnimsOrChores.GetSize(); ++i)
        if (mAnimsOrChores[i] == entry) return i;
    return -1;
}

void ActingPalette::ApplyDefaultInitialDelay(int kind) {
    ActingPref min, max;
    if (!DelayPair(kind, min, max)) return;
    // The bounds are read one by one, so a preference set that gives only one of them leaves the
    // other at its earlier value.
    ReadActingPref(min, mFirstActionDelayRange.min);
    ReadActingPref(max, mFirstActionDelayRange.max);
}

MetaOpResult ActingPalette::MetaOperation_AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaOpResult ActingPalette::MetaOperation_LoadDependantResources(void* object, MetaClassDescription*,
                                                                 MetaMemberDescription*, void*) {
    auto* self = static_cast<ActingPalette*>(object);
    // Each entry's animation and chore handles are both passed on, without asking which of them
    // the name was bound to.
    for (AnimOrChore& entry : self->mAnimsOrChores) {
        HandleMetaOps::LoadDependantResources(entry.mhAnim);
        HandleMetaOps::LoadDependantResources(entry.mhChore);
    }
    return eMetaOpSuccess;
}

MetaClassDescription* ActingPalette::EnumActiveDuring::RegisterMetaMembers() {
    // Ties each value to the lower-case word that stands for it in the description; a new
    // ActiveDuring value needs an entry here and a case in DelayPair.
    return RegisterEnumWrapper<EnumActiveDuring, &EnumActiveDuring::mVal>(
        {{"always", eAlways}, {"talking", eTalking}, {"listening", eListening}});
}

MetaClassDescription* ActingPalette::RegisterMetaMembers() {
    MetaRegistrar<ActingPalette> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &ActingPalette::MetaOperation_AddToPanel);
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResourcesID\"",
                                               &ActingPalette::MetaOperation_LoadDependantResources);
    // The quoted name identifies the member and the label is separate display text, so a label can
    // change without renaming the member.
    r.Member<&ActingPalette::mName>("mName").Label("Palette Name");
    r.Member<&ActingPalette::mPriority>("mPriority").Label("Priority");
    r.Member<&ActingPalette::mbActiveByDefault>("mbActiveByDefault").Label("Active by default");
    r.Member<&ActingPalette::mActiveDuring>("mActiveDuring").Label("Active during");
    r.Member<&ActingPalette::mAnimFadeInOut>("mAnimFadeInOut").Label("Anim fade in/out override");
    r.Member<&ActingPalette::mAnimPreDelay>("mAnimPreDelay").Label("Anim pre-delay override");
    r.Member<&ActingPalette::mAnimPostDelay>("mAnimPostDelay").Label("Anim post-delay override");
    r.Member<&ActingPalette::mTimeBetweenActions>("mTimeBetweenActions").Label("Seconds between Acting");
    r.Member<&ActingPalette::mScaleRange>("mScaleRange").Label("Anim Scale Range");
    r.Member<&ActingPalette::mFirstActionDelayRange>("mFirstActionDelayRange").Label("Initial Delay Range");
    r.Member<&ActingPalette::mAnimsOrChores>("mAnimsOrChores").Label("Animations");
    r.Member<&ActingPalette::mPaletteResourceGroups>("mPaletteResourceGroups", MemberFlag_Hidden)
        .Label("Animation Resource Groups");
    return r.Done();
}

// The style-idle table holds bare pointers to classes. The body runs before the members are
// destroyed, so mIdle still exists while the entries go. The table compares addresses, so
// destroying a copy leaves actors idling in the original alone.
ActingPaletteClass::~ActingPaletteClass() { ForgetActorPaletteClass(this); }

bool ActingPaletteClass::HasAnimations() const {
    for (const ActingPalette& palette : mPalettes)
        if (palette.HasAnimations()) return true;
    return false;
}

// The idle loads when it is first played, so a class loads nothing ahead.
MetaOpResult ActingPaletteClass::MetaOperation_Nothing(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* ActingPaletteClass::RegisterMetaMembers() {
    MetaRegistrar<ActingPaletteClass> r;
    // Both operations share one function that only reports success; the palettes' own load
    // operation is not called from here.
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &ActingPaletteClass::MetaOperation_Nothing);
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResourcesID\"",
                                               &ActingPaletteClass::MetaOperation_Nothing);
    r.Member<&ActingPaletteClass::mName>("mName");
    r.Member<&ActingPaletteClass::mKeywords>("mKeywords");
    r.Member<&ActingPaletteClass::mPalettes>("mPalettes");
    r.Member<&ActingPaletteClass::mAlternateNames>("mAlternateNames");
    r.Member<&ActingPaletteClass::mIdle>("mIdle");
    return r.Done();
}

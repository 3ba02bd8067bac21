// The operations an editing front end works with: edits of the selected
// blocks on one track and on every track, selection, gaps, renaming and
// tidying. Nothing in the engine's own run calls them.
#include <algorithm>

#include "anim/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "core/MathUtil.h"

namespace {

const String kAutoDirection("Chore Auto Direction");

// Keys this close to a block count as inside it.
constexpr float kKeyInBlockTolerance = 0.00001f;

} // namespace

// ---- one track ----

void ChoreResource::MoveSelectedStarts(float delta) {
    // Only the keys in a block's first half are stretched, so those past the middle keep their
    // times. For a block from 2 to 6 and a delta of 1, the keys from 2 to the middle at 4 follow
    // the start. The stretch is capped at the half length, here 2, so the first keys cannot cross
    // the middle. The cap covers the keys alone: mStartTime takes the whole delta.
    for (Block& block : mBlocks) {
        if (!block.mbSelected) continue;
        const float middle = block.mStartTime + 0.5f * (block.mEndTime - block.mStartTime);
        mControlAnimation.StretchRangeStart(block.mStartTime, middle, std::min(delta, middle - block.mStartTime));
        block.mStartTime += delta;
    }
}

// One delta is narrowed in turn by each selected block, so what is returned suits the whole
// selection. Moving right, a block must keep kShortestBlock of its length.
float ChoreResource::ClampSelectedStartMove(float delta) {
    for (int i = 0; i < mBlocks.mSize; ++i) {
        const Block& block = mBlocks[i];
        if (!block.mbSelected) continue;
        const float length = block.mEndTime - block.mStartTime;
        if (delta > 0.0f) {
            if (length - delta < kShortestBlock) delta = length - kShortestBlock;
        } else {
            // Moving left, a start stops kBlockGap after the previous block's end, or at time 0
            // for the first block. With the previous end at 3, a start at 5 and a delta of -4, the
            // result is kBlockGap - 2.
            const float limit = i > 0 ? mBlocks[i - 1].mEndTime + kBlockGap : 0.0f;
            if (block.mStartTime + delta < limit) delta = limit - block.mStartTime;
            // A block that already starts before its limit would turn the move to the right; it
            // stays where it is instead.
            if (delta > 0.0f) delta = 0.0f;
        }
    }
    return delta;
}

// The delta only shrinks towards zero and never changes sign. A neighbour counts at its present
// place even when it is selected too. The last block is bounded by the chore's length, and by 0 on
// a track with no chore, which rules out a move to the right.
float ChoreResource::ClampSelectedBlockMove(float delta, bool& limited) const {
    const float wanted = delta;
    for (int i = 0; i < mBlocks.mSize; ++i) {
        const Block& block = mBlocks[i];
        if (!block.mbSelected) continue;
        if (delta > 0.0f) {
            const float limit =
                (i + 1 < mBlocks.mSize ? mBlocks[i + 1].mStartTime - kBlockGap : (mpChore ? mpChore->mLength : 0.0f)) -
                kFloatApproxTolerance;
            if (block.mEndTime + delta > limit) delta = std::max(0.0f, limit - block.mEndTime);
        } else if (delta < 0.0f) {
            const float limit = i > 0 ? mBlocks[i - 1].mEndTime + kBlockGap : 0.0f;
            if (block.mStartTime + delta < limit) delta = std::min(0.0f, limit - block.mStartTime);
        }
    }
    // The flag is raised but never cleared here, so the caller sets it to false first.
    if (delta != wanted) limited = true;
    return delta;
}

void ChoreResource::ShiftSelectedBlocks(float delta) {
    // From the far end, so a span's keys never land in a span still to move.
    const int count = mBlocks.mSize;
    for (int n = 0; n < count; ++n) {
        Block& block = mBlocks[delta > 0.0f ? count - 1 - n : n];
        if (!block.mbSelected) continue;
        // The old span is kept because the keys still lie there after the block's own times have
        // changed.
        const float start = block.mStartTime;
        const float end = block.mEndTime;
        block.mStartTime += delta;
        block.mEndTime += delta;
        mControlAnimation.ShiftKeysInRange(start, end, delta);
    }
}

void ChoreResource::CollectGaps(DCArray<TRange<float>>& out) const {
    // The time before the first block is not reported. Blocks that touch give a range of no
    // length, while blocks that overlap by more than the tolerance give none.
    for (int i = 1; i < mBlocks.mSize; ++i) {
        const float from = mBlocks[i - 1].mEndTime;
        const float to = mBlocks[i].mStartTime;
        if (to - from > -kFloatApproxTolerance) *out.AddElement() = TRange<float>(from, to);
    }
    // The stretch after the last block is added without a length test; a track without blocks or
    // without a chore adds nothing here.
    if (mBlocks.mSize > 0 && mpChore)
        *out.AddElement() = TRange<float>(mBlocks[mBlocks.mSize - 1].mEndTime, mpChore->mLength);
}

int ChoreResource::FindBlockAt(float time) const {
    // Both ends count as inside, so at a time two blocks share the earlier index wins.
    for (int i = 0; i < mBlocks.mSize; ++i)
        if (mBlocks[i].mStartTime <= time && time <= mBlocks[i].mEndTime) return i;
    return -1;
}

bool ChoreResource::AreKeysInsideBlocks() {
    // Values that are not keyed are passed over. With no keys at all the answer is true; with keys
    // but no blocks it is false.
    for (const Ptr<AnimationValueInterfaceBase>& value : mControlAnimation.mValues) {
        auto* keyed = dynamic_cast<KeyframedValueInterface*>(value.Get());
        if (!keyed) continue;
        for (int k = 0; k < keyed->GetNumKeys(); ++k) {
            const float time = keyed->GetKeyTime(k);
            const bool inside = std::any_of(mBlocks.begin(), mBlocks.end(), [time](const Block& block) {
                return block.mStartTime - kKeyInBlockTolerance <= time && time <= block.mEndTime + kKeyInBlockTolerance;
            });
            if (!inside) return false;
        }
    }
    return true;
}

void ChoreResource::RewriteBlockKeys(float fade, int tangentMode, float preDelay, float postDelay) {
    // A negative fade asks for the default one. Selection plays no part: the keys of every block
    // are written again from its times.
    if (fade < 0.0f) fade = DefaultFadeTime();
    for (const Block& block : mBlocks)
        WriteBlockKeys(block.mStartTime, block.mEndTime, fade, tangentMode, preDelay, postDelay);
}

bool ChoreResource::QualifyActiveCameraKeys() {
    auto* cameras = dynamic_cast<KeyframedValue<String>*>(FindControlValue(String("Active Camera")));
    if (!cameras) return false;
    // For a resource "walk.chore" the prefix is "walk:". The key "cam1" becomes "walk:cam1", and
    // "other:cam1" becomes "walk:cam1" too, since whatever stands before the first colon is
    // replaced. Names that already have the prefix are left alone, so a second run returns false.
    String prefix = mResName;
    prefix.RemoveExtension();
    prefix += ":";
    bool changed = false;
    for (auto& key : cameras->mSamples) {
        String& camera = key.mValue;
        if (camera.StartsWith(prefix)) continue;
        const size_t colon = camera.find(':');
        camera = prefix + (colon == String::npos ? camera : camera.substr(colon + 1));
        changed = true;
    }
    return changed;
}

// ---- every track ----

int Chore::MoveSelectedStarts(float delta) {
    for (const Ptr<ChoreResource>& track : mResources) track->MoveSelectedStarts(delta);
    // The result counts the tracks visited, not the blocks moved.
    return mResources.mSize;
}

int Chore::MoveSelectedEnds(float delta) {
    for (const Ptr<ChoreResource>& track : mResources) track->MoveSelectedEnds(delta);
    return mResources.mSize;
}

float Chore::ClampSelectedStartMove(float delta) {
    // Each track gets what the one before it left, so the final delta suits the selections of all
    // the tracks.
    for (const Ptr<ChoreResource>& track : mResources) delta = track->ClampSelectedStartMove(delta);
    return delta;
}

float Chore::ClampSelectedEndMove(float delta) {
    for (const Ptr<ChoreResource>& track : mResources) delta = track->ClampSelectedEndMove(delta);
    return delta;
}

// The delta is settled over all tracks before a block moves, so the whole selection shifts by one
// distance, which the caller gets back in delta. A track is listed only if it shortened what
// reached it: with about 5, 3 and 4 of room and a wish of 10, the move is about 3 and tracks 0 and
// 1 are listed.
void Chore::MoveSelectedBlocks(float& delta, DCArray<int>* limited) {
    for (int i = 0; i < mResources.mSize; ++i) {
        bool shrank = false;
        delta = mResources[i]->ClampSelectedBlockMove(delta, shrank);
        if (shrank && limited) limited->Push(i);
    }
    for (const Ptr<ChoreResource>& track : mResources) track->ShiftSelectedBlocks(delta);
}

void Chore::DeselectAll() {
    for (const Ptr<ChoreResource>& track : mResources) {
        for (ChoreResource::Block& block : track->mBlocks) block.mbSelected = false;
        track->mControlAnimation.SelectKeysInRange(-1.0f, 10000.0f, false);
    }
}

void Chore::SelectFromTime(float time) {
    // The old selection is replaced. A block that began before the time stays unselected even if
    // it runs past it.
    DeselectAll();
    for (const Ptr<ChoreResource>& track : mResources)
        for (int i = 0; i < track->mBlocks.mSize; ++i)
            if (track->mBlocks[i].mStartTime >= time) track->SetBlockSelected(i, true);
}

bool Chore::RenameResources(const String& oldName, const String& newName) {
    bool any = false;
    for (const Ptr<ChoreResource>& track : mResources) {
        // The match is exact, and every track with the old name is renamed, not just the first.
        if (track->mResName != oldName) continue;
        track->SetResourceName(newName);
        any = true;
    }
    return any;
}

void Chore::RemoveResourcesWithoutBlocks() {
    RemoveResourcesIf([this](int i) { return mResources[i]->mBlocks.mSize == 0; });
}

bool Chore::HasStyleGuideRefs() { return !GetStyleGuideRefs().empty(); }

// Asking creates the set when the chore has none of its own, so this getter can change the editor
// keys. The pointer leads to the stored set, not to a copy.
PropertySet* Chore::GetAutoDirection() {
    if (!mEditorProps.ExistKey(kAutoDirection, false))
        mEditorProps.AddKey(kAutoDirection, GetMetaClassDescription<PropertySet>());
    return mEditorProps.GetKeyValuePtr<PropertySet>(kAutoDirection, false);
}

// Draws a delay whose scaled length fits in timeLeft, or gives -1 when even the shortest does not.
// For a range of 1 to 3, a factor of 2 and 4 left, a draw of 3 would need 6, so it is cut to
// 3.9999 / 2 = 1.99995. In a tight fit the cut can end slightly below range.min. A factor of 0
// never reaches the division.
float Chore::RandomDelay(const TRange<float>& range, float factor, float timeLeft) {
    if (range.min * factor > timeLeft) return -1.0f;
    float delay = range.GetRandom();
    if (delay * factor > timeLeft) delay = (timeLeft - 0.0001f) / factor;
    return delay;
}

// A track's blocks and the keys of its "time" and "contribution" curves that
// map chore time onto its resource, edited together.
#include <algorithm>
#include <cmath>
#include <limits>

#include "anim/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "core/MathUtil.h"
#include "meta/MetaOpDefaults.h"

namespace {

const String kTime("time");
const String kContribution("contribution");

constexpr int kKnot = KeyframedValueInterface::eTangentKnot;
constexpr int kStepped = KeyframedValueInterface::eTangentStepped;

// Keys this far apart are one key to a curve.
constexpr float kKeyStep = ChoreResource::kBlockStartStep;

} // namespace

float ChoreResource::DefaultFadeTime() const {
    float fade = 0.25f;
    MetaClassDescription* cls = mhObject.GetTypeDescription();
    // Agent and blocking tracks have no resource class to ask: the default applies.
    if (cls && cls->mOperations[eMetaOpGetDefaultFadeTime])
        PerformMetaOperation(GetResourceObject(), cls, nullptr, eMetaOpGetDefaultFadeTime,
                             &MetaOp_GetDefaultFadeTimeDefault, &fade);
    else
        MetaOp_GetDefaultFadeTimeDefault(nullptr, cls, nullptr, &fade);
    return fade;
}

void ChoreResource::InsertBlock(int index, const Block& block) {
    mBlocks.AddElement();
    for (int i = mBlocks.mSize - 1; i > index; --i)
        mBlocks[i] = mBlocks[i - 1];
    mBlocks[index] = block;
}

int ChoreResource::AddBlock(float start, float fade, int tangentMode, float preDelay, float postDelay,
                            float length) {
    if (mResLength < 0.0f) return -1;
    if (fade < 0.0f) fade = DefaultFadeTime();
    const bool explicitLength = length > 0.0f;
    float end = start + (explicitLength ? length : mResLength);
    if (preDelay > 0.0f) end += preDelay;
    if (postDelay > 0.0f) end += postDelay;

    int index = mBlocks.mSize;
    for (int i = 0; i < mBlocks.mSize; ++i) {
        const Block& next = mBlocks[i];
        if (start > next.mEndTime + kBlockGap) continue;
        if (end > next.mStartTime - kBlockGap) {
            if (explicitLength) {
                ConsoleReportf(0, nullptr, "Chore track \"%s\": a block of %g s at %g s runs into the next one",
                               mResName.c_str(), double(length), double(start));
                return -1;
            }
            end = next.mStartTime - kBlockGap - 0.000001f;
        }
        // Also what refuses a start inside a block or just after it: the
        // clipped end then lies before the start.
        if (2.0f * fade > end - start) return -1;
        index = i;
        break;
    }
    Block block;
    block.mStartTime = start;
    block.mEndTime = end;
    InsertBlock(index, block);
    WriteBlockKeys(start, end, fade, tangentMode, preDelay, postDelay);
    return index;
}

void ChoreResource::WriteBlockKeys(float start, float end, float fade, int tangentMode, float preDelay,
                                   float postDelay) {
    if (KeyframedValue<float>* time = FindControlFloat(kTime)) {
        time->AddKey(start, 0.0f, kKnot);
        time->AddKey(end, 1.0f, kKnot);
        // Holds that do not fit the block shrink to a tenth of the resource each.
        if (end - start <= preDelay + postDelay) {
            if (FloatApproxNotEqual(preDelay, 0.0f)) preDelay = 0.1f * mResLength;
            if (FloatApproxNotEqual(postDelay, 0.0f)) postDelay = 0.1f * mResLength;
        }
        if (FloatApproxNotEqual(preDelay, 0.0f)) time->AddKey(start + preDelay, 0.0f, kKnot);
        if (FloatApproxNotEqual(postDelay, 0.0f)) time->AddKey(end - postDelay, 1.0f, kKnot);
    }
    if (KeyframedValue<float>* contribution = FindControlFloat(kContribution)) {
        // A block too short for two whole fades ramps over 45 % of it each way;
        // no fade steps to full at once, on knots.
        float ramp = kKeyStep;
        int mode = kKnot;
        if (FloatApproxNotEqual(fade, 0.0f)) {
            ramp = 2.0f * fade < end - start ? fade : 0.45f * (end - start);
            mode = tangentMode;
        }
        contribution->AddKey(start, 0.0f, mode);
        contribution->AddKey(start + ramp, 1.0f, mode);
        contribution->AddKey(end - ramp, 1.0f, mode);
        contribution->AddKey(end, 0.0f, mode);
    }
}

bool ChoreResource::BlockStartingAt(float time, float& start) const {
    for (const Block& block : mBlocks)
        if (block.mStartTime <= time && time < block.mStartTime + kBlockStartStep && time < block.mEndTime) {
            start = block.mStartTime;
            return true;
        }
    return false;
}

bool ChoreResource::RemoveBlockAt(float time) {
    for (int i = 0; i < mBlocks.mSize; ++i) {
        const Block block = mBlocks[i];
        if (block.mStartTime <= time && time <= block.mEndTime) {
            mBlocks.Remove(i);
            mControlAnimation.DeleteKeysInRange(block.mStartTime, block.mEndTime);
            return true;
        }
    }
    return false;
}

void ChoreResource::LoopSelectedBlocks() {
    KeyframedValue<float>* time = FindControlFloat(kTime);
    const float period = mResLength;
    if (!time) return;
    // A resource of no length would restart for ever (textures give -1, types
    // without a length 0).
    if (!(period > kKeyStep)) {
        ConsoleReportf(0, nullptr, "Chore track \"%s\": a resource of %g s cannot loop", mResName.c_str(),
                       double(period));
        return;
    }
    for (const Block& block : mBlocks) {
        if (!block.mbSelected) continue;
        const float start = block.mStartTime;
        const float end = block.mEndTime;
        time->DeleteKeysInRange(start, end);
        time->AddKey(start, 0.0f, kKnot);
        float at = start;
        // A start so far out that the period no longer adds anything ends the loop.
        while (at + period < end && at + period > at) {
            at += period;
            time->AddKey(at, 1.0f, kStepped);
            time->AddKey(at + kKeyStep, 0.0f, kKnot);
        }
        time->AddKey(end, (end - at) / period, kKnot);
    }
}

void ChoreResource::SetBlockSelected(int index, bool selected) {
    if (index < 0 || index >= mBlocks.mSize) return;
    Block& block = mBlocks[index];
    block.mbSelected = selected;
    mControlAnimation.SelectKeysInRange(block.mStartTime, block.mEndTime, selected);
}

void ChoreResource::ShiftTime(float offset) {
    mControlAnimation.ShiftKeysInRange(-1.0f, 999999.0f, offset);
    for (Block& block : mBlocks) {
        block.mStartTime += offset;
        block.mEndTime += offset;
    }
}

void ChoreResource::RemapTimeRange(float start, float end, float duration) {
    const float span = end - start;
    const float change = duration - span;
    if (!(span >= kFloatApproxTolerance)) {
        // A span of no length scales nothing (it would divide by about 0): what
        // lies after it moves by the difference.
        mControlAnimation.ShiftKeysInRange(end + 2.0f * kFloatApproxTolerance, std::numeric_limits<float>::max(),
                                           change);
        for (Block& block : mBlocks) {
            if (block.mStartTime > start) block.mStartTime += change;
            if (block.mEndTime > start) block.mEndTime += change;
        }
        return;
    }
    mControlAnimation.ScaleKeysInRange(start, end, duration);
    auto scaled = [&](float t) { return start + duration * (t - start) / span; };
    for (Block& block : mBlocks) {
        float& h = block.mStartTime;
        float& g = block.mEndTime;
        if (start >= g) {
            // before the span
        } else if (end <= h) {
            h += change;
            g += change;
        } else if (start <= h && g <= end) {
            h = scaled(h);
            g = scaled(g);
        } else if (start <= h && h <= end && end < g) {
            h = scaled(h);
            g += change;
        } else if (h < start && start <= g && g <= end) {
            g = scaled(g);
        } else if (h < start && end < g) {
            g += change;
        }
    }
}

float ChoreResource::ClampSelectedEndMove(float delta) {
    for (int i = 0; i < mBlocks.mSize; ++i) {
        const Block& block = mBlocks[i];
        if (!block.mbSelected) continue;
        const float length = block.mEndTime - block.mStartTime;
        if (delta < 0.0f) {
            if (delta + length < kShortestBlock) delta = kShortestBlock - length;
        } else {
            float limit = std::numeric_limits<float>::max();
            if (i + 1 < mBlocks.mSize)
                limit = mBlocks[i + 1].mStartTime - kBlockGap;
            else if (mpChore)
                limit = mpChore->mLength;
            if (block.mEndTime + delta > limit) delta -= block.mEndTime + delta - limit;
            // A block already past its limit (a chore shorter than its blocks)
            // stays as it is: a grow that turned into a shrink could end it
            // before its start.
            if (delta < 0.0f) delta = 0.0f;
        }
    }
    return delta;
}

void ChoreResource::MoveSelectedEnds(float delta) {
    for (Block& block : mBlocks) {
        if (!block.mbSelected) continue;
        const float middle = block.mStartTime + 0.5f * (block.mEndTime - block.mStartTime);
        mControlAnimation.StretchRangeEnd(middle, block.mEndTime, std::min(delta, block.mEndTime - middle));
        block.mEndTime += delta;
    }
}

bool ChoreResource::ResizeSelectedBlocks(float length) {
    bool whole = true;
    for (int i = 0; i < mBlocks.mSize; ++i) {
        if (!mBlocks[i].mbSelected) continue;
        const float wanted = length - (mBlocks[i].mEndTime - mBlocks[i].mStartTime);
        const float delta = ClampSelectedEndMove(wanted);
        MoveSelectedEnds(delta);
        if (delta != wanted) whole = false;
    }
    return whole;
}

// ---- chore-wide ----

void Chore::SetLength(float length) {
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    float latest = 0.0f;
    for (const Ptr<ChoreResource>& track : mResources)
        if (track && track->mBlocks.mSize > 0)
            latest = std::max(latest, track->mBlocks[track->mBlocks.mSize - 1].mEndTime);
    mLength = latest;
}

void Chore::InsertTime(float offset) {
    for (const Ptr<ChoreResource>& track : mResources)
        if (track) track->ShiftTime(offset);
    mLength += offset;
}

void Chore::IntersectRanges(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& a,
                            const DCArray<TRange<float>>& b) {
    if (a.mSize == 0 || b.mSize == 0) return;
    int i = 0;
    for (const TRange<float>& p : a) {
        while (i < b.mSize) {
            const TRange<float>& q = b[i];
            const float low = std::max(p.min, q.min);
            const float high = std::min(p.max, q.max);
            if (high > low) *out.AddElement() = TRange<float>(low, high);
            // B's range reaches past this one of A: it may meet the next one too.
            if (q.min > p.max || q.max > p.max) break;
            ++i;
        }
    }
}

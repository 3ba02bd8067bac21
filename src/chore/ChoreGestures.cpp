// Auto-acting's gestures: each style-guided agent's palettes scatter their
// animations over the times the agent talks, listens or is simply there, in
// the palette class its acting commands select (its reference's own class
// elsewhere), and the agent's track keys the guide and the class's idle.
#include <algorithm>

#include "anim/KeyframedValue.h"
#include "chore/ActingPalette.h"
#include "chore/Chore.h"
#include "chore/ChoreActingCommandSequence.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreLineBlock.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "core/Console.h"
#include "core/MathUtil.h"
#include "scene/ActorAgentMapper.h"

namespace {

using Ranges = DCArray<TRange<float>>;

// A palette gives up a stretch after this many gestures in a row fail to fit its start.
constexpr int kPickAttempts = 22;
constexpr int kStyleKeyFlags = 0x1020;

// The key is looked up through the parents too, and the fallback stands when none has it.
float EditorFloat(PropertySet& props, const char* key, float fallback) {
    float value = fallback;
    props.GetKeyValue<float>(String(key), value, true);
    return value;
}

// The palette's own timing unless it leaves it to the chore (-1).
float PaletteOr(float paletteValue, float choreValue) {
    return FloatApproxEqual(paletteValue, -1.0f) ? choreValue : paletteValue;
}

void Append(Ranges& ranges, float start, float end) { ranges.Push(TRange<float>(start, end)); }

} // namespace

void Chore::SetStyleIdleKey(ChoreAgent& agent, const String& value, float time) {
    SetAgentPropertyKey(agent, String("Style Idle"), value, time, kStyleKeyFlags);
}

void Chore::SetStyleGuideKey(ChoreAgent& agent, const String& value, float time) {
    SetAgentPropertyKey(agent, String("Style Guide"), value, time, kStyleKeyFlags);
}

// For each guided agent the chore's length is split in two: the spans that start commands cover,
// acted in the commanded palette class, and the rest, gathered in free and acted in the agent's
// own class at the end. The idle keys follow the same split, changing at each start and going back
// at each stop.
void Chore::AutoActAgents(const ActingCommandSequence& sequence, const String& agentName) {
    DCArray<Ptr<ChoreAgent>> guided;
    GetStyleGuidedAgents(guided);
    for (const Ptr<ChoreAgent>& guidedAgent : guided) {
        ChoreAgent& agent = *guidedAgent;
        bool autoAct = true;
        // Each agent has its own switch, which is on when the key is missing. An empty agentName
        // lets all guided agents through; otherwise the name must match, ignoring case.
        mEditorProps.GetKeyValue<bool>(agent.mAgentName + ":AD Auto Act", autoAct, true);
        if (!autoAct || (!agentName.empty() && !agent.mAgentName.IsEqualNoCase(agentName))) continue;

        DCArray<ChoreLineBlock> lines;
        CollectResourceBlocks(lines, agent.mAgentName, String("langres"));
        const String actor = AgentToActor(agent.mAgentName);

        StyleGuideRef& ref = GetStyleGuideRefs()[agent.mAgentName];
        ref.ApplyStyleGuideMapper();
        String guideName = ref.mhStyleGuide.GetObjectName().GetFileName();
        guideName.RemoveExtension();
        SetStyleGuideKey(agent, guideName, 0.0f);

        // An agent the actor map does not name acts no command (an empty actor would match every one).
        ActingCommandSequence commands;
        if (!actor.empty())
            sequence.Filter(commands, ActingCommand::eAspectActing, ActingCommandSequence::kAny, actor);
        const ActingPaletteClass* ownClass = ref.GetPaletteClass();
        // Without a palette class of its own the agent gets an empty idle name, both at time 0 and
        // after each stop.
        const String ownIdle = ownClass ? ownClass->mName : String();
        SetStyleIdleKey(agent, ownIdle, 0.0f);

        // With a length of 10, a start at 2 and a stop at 5, the commanded span is 2 to 5 and free
        // ends up as 0 to 2 and 5 to 10. This needs the contexts in time order.
        Ranges free;
        float lastEnd = 0.0f;
        const int count = commands.mContexts.GetSize();
        for (int c = 0; c < count; ++c) {
            const ActingCommandSequence::Context& context = commands.mContexts[c];
            if (context.mCommand.mMode == ActingCommand::eModeStop) {
                // Only the idle changes at a stop. The start before it has already set lastEnd to
                // this time, so the free stretch begins here by itself.
                SetStyleIdleKey(agent, ownIdle, context.mTime);
                continue;
            }
            if (context.mCommand.mMode != ActingCommand::eModeStart) continue;
            String paletteClass;
            context.mCommand.GetValue(String("palclass"), paletteClass);
            // The commanded class is set on a second reference to the same guide, so that ref
            // keeps the agent's own class for the free stretches.
            StyleGuideRef commanded;
            commanded.SetStyleGuide(ref.mhStyleGuide);
            commanded.SetPaletteClassIndex(-1);
            int index = -1;
            if (auto* guide = static_cast<StyleGuide*>(ref.mhStyleGuide.GetHandleObjectPointer()))
                for (int i = 0; i < guide->mPaletteClasses.GetSize() && index < 0; ++i)
                    if (guide->mPaletteClasses[i].mName.IsEqualNoCase(paletteClass)) index = i;
            // An unknown class is reported but does not end the run: the index stays -1, and the
            // span is still taken out of free and keyed with the commanded name.
            if (index >= 0)
                commanded.SetPaletteClassIndex(index);
            else
                ConsoleReportf(0, nullptr, "Chore \"%s\": actor \"%s\" has no palette class \"%s\"", mName.c_str(),
                               actor.c_str(), paletteClass.c_str());
            // A start lasts until the next context, whatever its mode, so a second start also ends
            // the first. The last one runs to the end of the chore.
            const float end = c + 1 < count ? commands.mContexts[c + 1].mTime : mLength;
            if (context.mTime - lastEnd > -kFloatApproxTolerance) Append(free, lastEnd, context.mTime);
            lastEnd = end;
            SetStyleIdleKey(agent, paletteClass, context.mTime);
            Ranges range;
            Append(range, context.mTime, end);
            AutoActPaletteClass(agent, commanded, lines, range);
        }
        if (mLength - lastEnd > -kFloatApproxTolerance) Append(free, lastEnd, mLength);
        // This comes after the loop because the free stretches are known only once all commands
        // have been walked.
        AutoActPaletteClass(agent, ref, lines, free);
    }
}

// Works out for each palette when it may act, cuts that down to the given ranges and hands the
// result to PlacePaletteActions. The ranges are the commanded span or the free stretches, so one
// palette can be placed several times for an agent, each time in other parts of the chore.
void Chore::AutoActPaletteClass(ChoreAgent& agent, StyleGuideRef& ref, const DCArray<ChoreLineBlock>& agentLines,
                                const Ranges& ranges) {
    ref.ApplyStyleGuideMapper();
    ActingPaletteClass* paletteClass = ref.GetPaletteClass();
    auto* guide = static_cast<StyleGuide*>(ref.mhStyleGuide.GetHandleObjectPointer());
    if (!paletteClass || !guide) {
        ConsoleReportf(0, nullptr, "Chore \"%s\": agent \"%s\" has no palette class to act in", mName.c_str(),
                       agent.mAgentName.c_str());
        return;
    }
    // The class found is written back as an index, counted from the start of the guide's array, so
    // it must be an element of that array. This is done before mPalettesUsed is copied, whose
    // entry i is then taken to speak for palette i of the class.
    ref.SetPaletteClassIndex(int(paletteClass - guide->mPaletteClasses.begin()));
    const DArray<bool> used = ref.mPalettesUsed;

    const float choreFade = EditorFloat(mEditorProps, "AD Anim Fade", 0.25f);
    const float chorePre = EditorFloat(mEditorProps, "AD Anim Pre Delay", 0.25f);
    const float chorePost = EditorFloat(mEditorProps, "AD Anim Post Delay", 0.0f);
    for (int i = 0; i < paletteClass->mPalettes.GetSize(); ++i) {
        ActingPalette& palette = paletteClass->mPalettes[i];
        // A palette whose mode is none of the three cases keeps an empty list and so places
        // nothing.
        Ranges active;
        switch (palette.mActiveDuring.mVal) {
        case ActingPalette::eAlways:
            Append(active, 0.0f, mLength);
            break;
        case ActingPalette::eTalking:
            for (const ChoreLineBlock& line : agentLines) Append(active, line.mBlock.mStartTime, line.mBlock.mEndTime);
            break;
        case ActingPalette::eListening: {
            // Listening is the time between the agent's own lines. Lines from 2 to 4 and 6 to 7 in
            // a chore of 10 give 0 to 2, 4 to 6 and 7 to 10. The lines must be in time order, and
            // lines that touch leave nothing between them.
            float from = 0.0f;
            for (const ChoreLineBlock& line : agentLines) {
                if (line.mBlock.mStartTime - from > 0.0f) Append(active, from, line.mBlock.mStartTime);
                from = line.mBlock.mEndTime;
            }
            if (mLength - from > 0.0f) Append(active, from, mLength);
            break;
        }
        }
        // A palette beyond the end of the used list counts as switched off.
        if (i >= used.GetSize() || !used[i]) {
            ConsoleReportf(0, nullptr, "Chore \"%s\": agent \"%s\" leaves palette \"%s\" out", mName.c_str(),
                           agent.mAgentName.c_str(), palette.mName.c_str());
            continue;
        }
        Ranges acting;
        // A line from 2 to 5 within a commanded span from 4 to 8 leaves 4 to 5 to act in.
        IntersectRanges(acting, active, ranges);
        PlacePaletteActions(agent, palette, acting, PaletteOr(palette.mAnimFadeInOut, choreFade),
                            PaletteOr(palette.mAnimPreDelay, chorePre), PaletteOr(palette.mAnimPostDelay, chorePost));
    }
}

// Fills each range from left to right with picks from the palette until one no longer fits. The
// delays, picks and scales are random draws, so adding, removing or reordering a draw changes what
// a given seed produces.
void Chore::PlacePaletteActions(ChoreAgent& agent, ActingPalette& palette, const Ranges& ranges, float fade,
                                float preDelay, float postDelay) {
    String group;
    mEditorProps.GetKeyValue<String>(String("AD Anim Group"), group, true);
    if (!palette.HasAnimations()) return;
    // The played marks are cleared once for all the ranges, so a gesture placed in one range still
    // counts as played in the next.
    palette.ResetPlayed();
    // The guide's palette outlives the run: a pick left from an earlier run
    // must not steer this one, so that a run from one seed repeats.
    palette.mLastPicked = -1;
    for (const TRange<float>& range : ranges) {
        int placed = 0;
        float lastEnd = 0.0f;
        for (bool done = false; !done;) {
            // The first gesture is timed from the start of the range and later ones from the end
            // of the gesture before. The start is drawn once, and all tries below must fit that
            // same time.
            const float start = placed == 0 ? range.min + palette.mFirstActionDelayRange.GetRandom()
                                            : lastEnd + palette.mTimeBetweenActions.GetRandom();
            const AnimOrChore* pick = nullptr;
            float length = 0.0f, scale = 1.0f;
            int index = -1;
            for (int failures = 0; !pick;) {
                index = palette.PickAnimationIndex();
                const AnimOrChore* entry = index >= 0 ? &palette.GetAnimsOrChores()[index] : nullptr;
                if (entry && !entry->IsEmpty()) {
                    // The delays take their share of the room first. In a range ending at 10, with
                    // a start at 6 and a pre delay of 0.25, 3.75 is left. A gesture of length 4
                    // with scales from 0.9 to 1.2 can fit, as 3.6 is enough. If 1.1 is drawn, its
                    // 4.4 is too long and the scale is cut to 3.7499 / 4 = 0.937475.
                    const float available = range.max - start - preDelay - postDelay;
                    length = entry->GetLength();
                    if (palette.mScaleRange.min * length <= available) {
                        scale = palette.mScaleRange.GetRandom();
                        // A length of 0 never gets here, since it passes the test above only when
                        // available is not negative. The cut can leave the scale slightly below
                        // the range's minimum.
                        if (length * scale > available) scale = (available - 0.0001f) / length;
                        pick = entry;
                        break;
                    }
                    // Once the range holds a gesture, the first loaded pick that is too long ends
                    // it. Before that, other picks are tried, as a shorter one may still fit.
                    if (placed > 0) break;
                } else if (index >= 0) {
                    // An entry that does not load is a failed pick too: a palette of only
                    // such entries must not pick for ever.
                    palette.MarkPlayed(index);
                }
                // Picks that were too long, did not load or gave no index all count towards the
                // same limit, which is what ends the loop for a palette that can offer nothing.
                if (++failures >= kPickAttempts) {
                    ConsoleReportf(0, nullptr, "Chore \"%s\": nothing of palette \"%s\" fits at %g s for \"%s\"",
                                   mName.c_str(), palette.mName.c_str(), double(start), agent.mAgentName.c_str());
                    break;
                }
            }
            if (!pick) {
                done = true;
                continue;
            }
            ++placed;
            palette.MarkPlayed(index);
            const String name = pick->GetName();
            int track = FindResourceIndex(name);
            // A gesture used again adds a block to its existing track, but only if auto-acting
            // made that track and it belongs to this agent. A track of the same name that was made
            // in another way, or for another agent, is left alone and a new one is added.
            const bool reuse = track >= 0 && GetResource(track)->mAAStatus == ChoreResource::eAutoActed &&
                               agent.HasResourceIndex(track);
            if (!reuse) {
                track = AddResource(name, eAddSubChoreAgents | eSubChoreAgentsPlayIt);
                GetResource(track)->mResourceGroupInclude = palette.mPaletteResourceGroups;
            }
            ChoreResource& resource = *GetResource(track);
            // A length of -1 lets the block take the resource's own length; a scaled gesture
            // passes its length explicitly, such as 3 for a length of 4 at 0.75.
            const bool ownLength = FloatApproxEqual(scale, 1.0f) || scale < 0.0f;
            resource.AddBlock(start, fade, KeyframedValueInterface::eTangentFlat, preDelay, postDelay,
                              ownLength ? -1.0f : length * scale);
            if (!group.empty()) resource.SetResourceGroupAmount(group, 1.0f);
            if (!reuse) {
                // The status set here and the index added to the agent are what the reuse test
                // looks for when the same gesture is picked again.
                resource.mAAStatus = ChoreResource::eAutoActed;
                resource.mPriority = palette.mPriority;
                agent.AddResourceIndex(track);
            }
            // Gestures of no length with no gap or delays would otherwise all start at one time.
            lastEnd = std::max(start + length * scale + preDelay + postDelay, start + ChoreResource::kBlockGap);
        }
        if (placed == 0)
            ConsoleReportf(0, nullptr, "Chore \"%s\": palette \"%s\" placed nothing in [%g, %g] for \"%s\"",
                           mName.c_str(), palette.mName.c_str(), double(range.min), double(range.max),
                           agent.mAgentName.c_str());
    }
}

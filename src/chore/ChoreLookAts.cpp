// Auto-acting's looks and camera cuts: the style-guided agents look at
// whoever speaks, the lines' look commands become look-ats of their actors'
// agents, and the scene's camera cuts at each stretch of one agent's speech.
#include <algorithm>

#include "anim/KeyframedValue.h"
#include "chore/ActingPreferences.h"
#include "chore/Chore.h"
#include "chore/ChoreActingCommandSequence.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreLineBlock.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "core/Console.h"
#include "core/Random.h"
#include "resource/HandleBase.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

// One line start and who speaks it.
struct TalkerInfo {
    // The first agent listed for the line; any others who share it are not looked at for it.
    Ptr<ChoreAgent> mpAgent;
    ChoreResource* mpLineResource = nullptr;
    float mTime = 0.0f;
};
// One change of target of one looking agent.
struct LookerInfo {
    Ptr<ChoreAgent> mpTarget;
    float mTime = 0.0f;
};

// A look slightly outlasts the change of target, so the next look fades in over it.
constexpr float kLookOverlap = 0.375f;
// Looks start this long after their line does.
constexpr float kLookDelay = 0.5f;
// Two looks at one agent closer than this are one look.
constexpr float kLookMergeGap = 0.75f;
// A look at another agent ends at its stop only when the next starts this long after.
constexpr float kLookHoldGap = 1.5f;
// Line starts closer than this are one talker.
constexpr float kTalkerStep = 0.01f;
// Lines of one agent closer than this are one camera shot.
constexpr float kCameraMergeGap = 0.75f;

const char* kActiveCamera = "Active Camera";

// The value starts as the fallback, so a caller gets the fallback whenever the lookup writes
// nothing.
bool EditorBool(PropertySet& props, const String& key, bool fallback) {
    bool value = fallback;
    props.GetKeyValue<bool>(key, value, true);
    return value;
}

String EditorString(PropertySet& props, const String& key) {
    String value;
    props.GetKeyValue<String>(key, value, true);
    return value;
}

// A null agent matches no name, so callers may pass a target that was not found.
bool Named(const ChoreAgent* agent, const char* name) { return agent && agent->mAgentName == name; }

// The writers' rule for the pair Kiv and Tup, who never look at each other while a third is there.
bool IsKivOrTup(const ChoreAgent* agent) { return Named(agent, "Kiv") || Named(agent, "Tup"); }

} // namespace

// Works in two passes. The first turns each guided agent towards whoever starts a line; the second
// turns the sequence's look commands into look-ats through CollectLookCommands. An empty agentName
// lets the first pass treat every guided agent, otherwise only the one whose name matches,
// ignoring case.
void Chore::GenerateLookAts(const ActingCommandSequence& sequence, const String& agentName) {
    DCArray<Ptr<ChoreAgent>> guided;
    GetStyleGuidedAgents(guided);
    // One guided agent alone has nobody guided to exchange looks with, so the first pass then runs
    // only if the override is filled in. Just its being non-empty counts here; its text is not
    // used.
    if (guided.GetSize() >= 2 || !EditorString(mEditorProps, String("AD First Look Override")).empty()) {
        DCArray<TalkerInfo> talkers;
        float time = 0.0f;
        // The time is read back after the call as the found line's start. With lines at 2.0 and
        // 2.005, the first is listed and the next search begins at 2.01, past the second.
        while (ChoreResource* line = FindNextLineResource(time)) {
            DCArray<Ptr<ChoreAgent>> speakers;
            GetAgentsOfResource(line, speakers);
            if (speakers.GetSize() > 0) {
                TalkerInfo* talker = talkers.AddElement();
                talker->mpAgent = speakers[0];
                talker->mpLineResource = line;
                talker->mTime = time;
            }
            // Advances even when the line had no speaker; without it the search would find the
            // same line again and the loop would not end.
            time += kTalkerStep;
        }

        const int priority = AutoLookAtBasePriority();
        for (const Ptr<ChoreAgent>& looker : guided) {
            ChoreAgent* q = looker.Get();
            // Each agent has its own switch, such as "Kiv:AD Gen Lookats", which counts as on when
            // it is not set.
            if (!EditorBool(mEditorProps, q->mAgentName + ":AD Gen Lookats", true)) continue;
            if (!agentName.empty() && !q->mAgentName.IsEqualNoCase(agentName)) continue;

            DCArray<LookerInfo> lookers;
            for (int i = 0; i < talkers.GetSize(); ++i) {
                ChoreAgent* target = talkers[i].mpAgent.Get();
                // An agent who is speaking turns to the previous talker, or to the second talker
                // when its own line is the first. With a single talker there is no neighbour, the
                // target becomes null and no look is made.
                if (target == q) {
                    const int neighbour = i == 0 ? 1 : i - 1;
                    target = neighbour < talkers.GetSize() ? talkers[neighbour].mpAgent.Get() : nullptr;
                }
                // With three or more guided agents, a look between this pair goes to the next
                // later talker who is neither of them. If nobody else speaks later the target
                // stays null, and the look already running simply continues.
                if (guided.GetSize() > 2 && target &&
                    ((Named(q, "Kiv") && Named(target, "Tup")) || (Named(q, "Tup") && Named(target, "Kiv")))) {
                    target = nullptr;
                    for (int j = i + 1; j < talkers.GetSize() && !target; ++j)
                        if (!IsKivOrTup(talkers[j].mpAgent.Get())) target = talkers[j].mpAgent.Get();
                }
                // Only changes of target are kept. If the talkers seen by a third agent are Kiv,
                // Kiv, Tup, the second entry is dropped and the look at Kiv lasts until the one at
                // Tup.
                if (!target || (lookers.GetSize() > 0 && lookers[lookers.GetSize() - 1].mpTarget.Get() == target))
                    continue;
                LookerInfo* entry = lookers.AddElement();
                entry->mpTarget = Ptr<ChoreAgent>(target);
                entry->mTime = std::max(0.0f, talkers[i].mTime + kLookDelay);
            }

            // One look-at track per target; each change of target adds a block to it.
            std::vector<std::pair<ChoreAgent*, ChoreResource*>> tracks;
            for (int j = 0; j < lookers.GetSize(); ++j) {
                ChoreAgent* target = lookers[j].mpTarget.Get();
                LookAtRecord record;
                record.mTargetAgent = target->mAgentName;
                ResolveLookTarget(record);
                auto found = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.first == target; });
                ChoreResource* track = found != tracks.end() ? found->second : nullptr;
                if (found == tracks.end()) {
                    // The times of the looks are not passed here: one track serves every look at
                    // this target, so they come with the blocks added below.
                    track = q->AddProceduralLookAt(-1.0f, 1.0f, record.mTargetAgent, record.mTargetNode,
                                                   record.mTargetOffset, 0.0f);
                    if (track) {
                        track->mAAStatus = ChoreResource::eAutoActed;
                        track->mPriority = priority;
                    }
                    // A failed track is stored as null too, so later looks at the same target skip
                    // it instead of trying to make it again.
                    tracks.emplace_back(target, track);
                }
                if (!track) continue;
                const float start = lookers[j].mTime;
                // A look lasts until the next one starts plus the overlap, and the last one runs
                // to the chore's end. Looks at 2.5 and 6.0 give the first a length of 3.5 + 0.375
                // = 3.875. In a chore of length 10, a last look at 9.0 would get 1.375 and is cut
                // to 1.0.
                const float end = j + 1 < lookers.GetSize() ? lookers[j + 1].mTime : mLength;
                float length = end - start + kLookOverlap;
                if (start + length > mLength) length = mLength - start;
                track->AddBlock(start, -1.0f, KeyframedValueInterface::eTangentFlat, 0.0f, 0.0f, length);
            }
        }
    }

    if (sequence.mContexts.GetSize() > 0) {
        ActingCommandSequence looks;
        sequence.Filter(looks, ActingCommand::eAspectLooking, ActingCommandSequence::kAny, String());
        if (looks.mContexts.GetSize() > 0) CollectLookCommands(looks, agentName);
    }
    SetLength(-1.0f);
}

// Turns look commands into records grouped by agent, then hands them to BuildCommandLookAts. The
// contexts of an actor must be in time order, because each one ends the look before it.
void Chore::CollectLookCommands(const ActingCommandSequence& looks, const String& agentName) {
    ActingCommandSequence mine;
    looks.Filter(mine, ActingCommandSequence::kAny, ActingCommandSequence::kAny, agentName);

    // Each actor is listed once, in order of first appearance, so that no command is turned into a
    // record twice.
    DCArray<String> actors;
    for (const ActingCommandSequence::Context& context : mine.mContexts)
        if (std::find(actors.begin(), actors.end(), context.mCommand.mActorName) == actors.end())
            actors.Push(context.mCommand.mActorName);

    Map<String, DCArray<LookAtRecord>> records;
    for (const String& actor : actors) {
        ActingCommandSequence spoken;
        mine.Filter(spoken, ActingCommandSequence::kAny, ActingCommandSequence::kAny, actor);
        const String agent = ActorToAgent(actor);
        // Taken by reference: two actors who map to one agent add their records to the same list.
        DCArray<LookAtRecord>& list = records[agent];
        for (int k = 0; k < spoken.mContexts.GetSize(); ++k) {
            const ActingCommandSequence::Context& context = spoken.mContexts[k];
            // Only a start makes a record; other modes serve as the end of the look before them. A
            // start at 1.0, a stop at 3.0 and a start at 5.0 in a chore of length 8 give looks
            // from 1.0 to 3.0 and from 5.0 to 8.0.
            if (context.mCommand.mMode != ActingCommand::eModeStart) continue;
            LookAtRecord* record = list.AddElement();
            record->mpLooker = Ptr<ChoreAgent>(GetAgent(FindAgentIndex(agent)));
            record->mStartTime = context.mTime;
            // A stop, a pause or the next look ends it.
            record->mEndTime = k + 1 < spoken.mContexts.GetSize() ? spoken.mContexts[k + 1].mTime : mLength;
            context.mCommand.GetValue(String("looktarget"), record->mTargetAgent);
            // The command may name an actor or directly an agent. This must come before
            // ResolveLookTarget, which searches the scene by agent name.
            if (IsActorName(record->mTargetAgent)) record->mTargetAgent = ActorToAgent(record->mTargetAgent);
            ResolveLookTarget(*record);
        }
    }
    BuildCommandLookAts(records, CommandLookAtBasePriority(), LookPriorityIncrement(), ProceduralLookAtFadeTime());
}

// Makes one look-at track per look that remains after merging, unlike the first pass, which uses
// one track per target. Each list is walked once and compared only with the look before, so it has
// to be in time order.
void Chore::BuildCommandLookAts(Map<String, DCArray<LookAtRecord>>& records, int basePriority, int increment,
                                float fade) {
    for (auto& [agent, list] : records) {
        StyleGuideRef& ref = GetStyleGuideRefs()[agent];
        ref.ApplyStyleGuideMapper();
        auto* guide = static_cast<StyleGuide*>(ref.mhStyleGuide.GetHandleObjectPointer());
        // Agents whose style guide is missing or generates no look-ats get no command looks
        // either. The empty list has to be caught here because list[0] is read below.
        if (!guide || !guide->mbGeneratesLookAts || list.GetSize() == 0) continue;

        int priority = basePriority;
        // Captures the priority by reference, so each track gets the value current at the time of
        // the call. A record without a looker makes no track.
        auto emit = [&](const LookAtRecord& record, float length) {
            if (!record.mpLooker) return;
            ChoreResource* track = record.mpLooker->AddProceduralLookAt(
                record.mStartTime, length, record.mTargetAgent, record.mTargetNode, record.mTargetOffset, 0.0f);
            if (!track) return;
            track->mAAStatus = ChoreResource::eAutoActed;
            track->mPriority = priority;
        };
        // The current look is held back until the next one is known, since that decides whether it
        // grows, is stretched or ends at its own stop.
        LookAtRecord current = list[0];
        for (int d = 1; d < list.GetSize(); ++d) {
            const LookAtRecord& next = list[d];
            const bool sameTarget = next.mTargetAgent == current.mTargetAgent;
            // Zero when the next look itself ended this one. For one target, looks from 1.0 to 3.0
            // and 3.5 to 5.0 have a gap of 0.5 and become one from 1.0 to 5.0. For different
            // targets with a fade of 0.5, the first instead gets a length of 2.5 + 1.0 = 3.5,
            // while a gap of 1.5 or more leaves it at 2.0.
            const float gap = next.mStartTime - current.mEndTime;
            if (sameTarget && gap < kLookMergeGap) {
                current.mEndTime = next.mEndTime;
                continue;
            }
            // A look at someone else holds until the next one has faded in, unless it was stopped well before.
            emit(current, !sameTarget && gap < kLookHoldGap ? next.mStartTime - current.mStartTime + 2.0f * fade
                                                           : current.mEndTime - current.mStartTime);
            // Raised only after the emit, so the first look has the base priority and each later
            // one differs from its predecessor, which it may overlap. Merged looks use up no step.
            priority += increment;
            current = next;
        }
        // The last look has no successor to wait for, so it keeps its own length.
        emit(current, current.mEndTime - current.mStartTime);
    }
}

// Fills in the node and offset for the agent already named in the record. The defaults are set
// first, then the agent's own properties may replace them. When the agent is not in the scene this
// is reported and the defaults stay, but the caller still goes on to use the record.
void Chore::ResolveLookTarget(LookAtRecord& record) {
    record.mTargetNode = "LookHere";
    record.mTargetOffset = Vector3(0, 0, 0);
    const Ptr<Agent> agent = FindAgent(record.mTargetAgent);
    if (!agent) {
        ConsoleReportf(0, nullptr, "Chore \"%s\": no agent \"%s\" to look at", mName.c_str(),
                       record.mTargetAgent.c_str());
        return;
    }
    // Without such a node on the agent, the name is emptied before the properties get their chance
    // to name another.
    if (!agent->GetNode() || !agent->GetNode()->FindByName(String("LookHere"))) record.mTargetNode = String();
    if (PropertySet* props = PropertySet::Resolve(agent->GetProperties())) {
        props->GetKeyValue<String>(String("Look-at Target Node Name"), record.mTargetNode, true);
        props->GetKeyValue<Vector3>(String("Look-at Target Node Offset"), record.mTargetOffset, true);
    }
}

// Joins neighbouring entries of one agent, comparing each only with the last one written, so the
// source should be ordered by start. With a gap of 0.75, blocks of Kiv from 0 to 2 and 2.5 to 4
// become 0 to 4; a block of Tup between them would keep them apart.
void Chore::MergeLineBlocks(const DCArray<ChoreLineBlock>& source, DCArray<ChoreLineBlock>& out, float gap) {
    // The output is emptied before the source is read, so the two must not be the same array.
    out.Clear();
    for (const ChoreLineBlock& entry : source) {
        ChoreLineBlock* last = out.GetSize() > 0 ? &out[out.GetSize() - 1] : nullptr;
        if (last && last->mAgentName == entry.mAgentName && entry.mBlock.mStartTime - last->mBlock.mEndTime <= gap)
            last->mBlock.mEndTime = entry.mBlock.mEndTime;
        else
            out.Push(entry);
    }
}

// Puts one camera key at the start of each merged stretch of speech, on the scene agent's "Active
// Camera" value. A stretch whose agent has no camera set adds no key, and without a scene name
// nothing is done at all.
void Chore::GenerateCameraCuts() {
    DCArray<ChoreLineBlock> lines, shots;
    CollectResourceBlocks(lines, String(), String("langres"));
    MergeLineBlocks(lines, shots, kCameraMergeGap);
    const String prefix = mName + ":";
    const String sceneAgent = EditorString(mEditorProps, String("AD Scene Name"));
    if (sceneAgent.empty()) return;

    AnimationValueInterfaceBase* cameras = nullptr;
    MetaClassDescription* textType = GetMetaClassDescription<String>();
    for (const ChoreLineBlock& shot : shots) {
        DCArray<String> candidates;
        for (const char* key : {":AD Cam 1", ":AD Cam 2"}) {
            const String camera = EditorString(mEditorProps, shot.mAgentName + key);
            if (!camera.empty()) candidates.Push(prefix + camera);
        }
        if (candidates.GetSize() == 0) continue;
        // Looked up at the first shot that has a camera, so a chore with none set neither gains a
        // scene agent nor loses its existing camera keys.
        if (!cameras) {
            ChoreAgent* agent = GetAgent(AddAgent(sceneAgent));
            ChoreResource* track = agent ? agent->GetAgentResource(true) : nullptr;
            if (!track) return;
            cameras = track->mControlAnimation.FindValueByName(String(kActiveCamera));
            if (cameras) {
                // AddKey below is handed pointers to String, so a value of another type under this
                // name is refused and left as it was.
                if (cameras->GetValueType() != textType) {
                    ConsoleReportf(0, nullptr, "Chore \"%s\": \"%s\" of \"%s\" keys no text", mName.c_str(),
                                   kActiveCamera, sceneAgent.c_str());
                    return;
                }
                // Keys of an earlier run go first, otherwise old cuts would remain between the new
                // ones.
                cameras->DeleteKeysInRange(0.0f, cameras->GetEndTime());
            } else {
                auto* value = new KeyframedValue<String>;
                value->mName = kActiveCamera;
                value->mFlags |= 0x20;
                track->mControlAnimation.AddValue(value);
                cameras = value;
            }
        }
        const int count = candidates.GetSize();
        // Scales the random number to 0..count. The largest one gives count itself, which the min
        // brings back: with two cameras, 0.4 picks index 0 and 1.0 gives 2, cut to 1.
        const int pick = std::min(count - 1, int(float(EngineRand()) / float(kEngineRandMax) * float(count)));
        cameras->AddKey(&candidates[pick], textType, shot.mBlock.mStartTime, KeyframedValueInterface::eTangentStepped);
    }
}

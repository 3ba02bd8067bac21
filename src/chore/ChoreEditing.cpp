// Building and changing a chore: look-ups of tracks and agents, adding and
// removing them with every agent's track indices kept valid, sub-chores as
// tracks, and the queries auto-acting asks.
#include <algorithm>

#include "anim/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreLineBlock.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleBase.h"

namespace {

// Keeps a chore's two arrays, tracks and agents, consistent while they are searched and changed.
// Agents refer to tracks by index, so taking a track out has to be passed on to every agent, and a
// track that no agent refers to can be dropped. Removal is refused while the chore is in use,
// because playing instances read the tracks directly. Auto-acting uses the queries here to find
// lines and guided agents, and the removal by status to clear its earlier results.
const String kStyleGuideRefs("Chore Styleguide Refs");
const String kAutoDirection("Chore Auto Direction");

bool IsChoreName(const String& name) { return name.GetExtension().IsEqualNoCase(String("chore")); }

} // namespace

// ---- look-ups ----

int Chore::FindResourceIndex(const String& name) const {
    // Names can repeat, since AddResource makes a second track unless told to reuse one; the first
    // match wins.
    for (int i = 0; i < mResources.mSize; ++i)
        if (mResources[i]->mResName.IsEqualNoCase(name)) return i;
    return -1;
}

int Chore::FindAgentIndex(const String& name) const {
    for (int i = 0; i < mAgents.mSize; ++i)
        if (mAgents[i]->mAgentName.IsEqualNoCase(name)) return i;
    return -1;
}

// Compares the pointer, not the name, so it tells apart tracks that play the same resource.
int Chore::IndexOfResource(const ChoreResource* track) const {
    for (int i = 0; i < mResources.mSize; ++i)
        if (mResources[i].Get() == track) return i;
    return -1;
}

void Chore::CollectAgentNames(DCArray<String>& names) const {
    for (const Ptr<ChoreAgent>& agent : mAgents) names.Push(agent->mAgentName);
}

Map<String, StyleGuideRef>& Chore::GetStyleGuideRefs() {
    using RefMap = Map<String, StyleGuideRef>;
    // Asking is enough to create the key, so this changes the editor properties of a chore that
    // had none. The returned reference points into those properties.
    RefMap* refs = mEditorProps.GetKeyValuePtr<RefMap>(kStyleGuideRefs, true);
    if (!refs) {
        mEditorProps.AddKey(kStyleGuideRefs, GetMetaClassDescription<RefMap>());
        refs = mEditorProps.GetKeyValuePtr<RefMap>(kStyleGuideRefs, false);
    }
    for (auto& entry : *refs) entry.second.ApplyStyleGuideMapper();
    return *refs;
}

void Chore::GetStyleGuidedAgents(DCArray<Ptr<ChoreAgent>>& out) {
    // A style guide entry may name an agent the chore does not have; such entries are passed over.
    // Results are added to what the array already holds.
    for (const auto& entry : GetStyleGuideRefs())
        if (ChoreAgent* agent = GetAgent(FindAgentIndex(entry.first))) out.Push(Ptr<ChoreAgent>(agent));
}

void Chore::GetAgentsOfResource(const ChoreResource* track, DCArray<Ptr<ChoreAgent>>& out) const {
    const int index = IndexOfResource(track);
    if (index < 0) return;
    for (const Ptr<ChoreAgent>& agent : mAgents)
        if (agent->HasResourceIndex(index)) out.Push(agent);
}

// Moves `time` on to the start of the line it finds. From 2 s with blocks at 1, 3.5 and 5 s it
// picks 3.5, because 1 lies behind. A block starting exactly at `time` counts, so a caller
// stepping through the lines must move past each one or get it again. With no result `time` is
// unchanged.
ChoreResource* Chore::FindNextLineResource(float& time) {
    // Without the line type described nothing is a line.
    MetaClassDescription* lineClass = MetaClassDescription::FindByExtension("langres");
    if (!lineClass) return nullptr;
    float best = 99999.0f;
    ChoreResource* found = nullptr;
    for (const Ptr<ChoreResource>& track : mResources) {
        if (track->mhObject.GetTypeDescription() != lineClass || !track->GetResourceObject()) continue;
        for (const ChoreResource::Block& block : track->mBlocks) {
            const float ahead = block.mStartTime - time;
            if (ahead >= 0.0f && ahead <= best) {
                best = ahead;
                found = track.Get();
            }
        }
    }
    if (found) time += best;
    return found;
}

// Gives one entry per block and agent: a track with two blocks played by two agents of different
// names yields four.
void Chore::CollectResourceBlocks(DCArray<ChoreLineBlock>& out, const String& agentFilter,
                                  const String& extensionFilter) {
    out.Clear();
    for (int a = 0; a < mAgents.mSize; ++a) {
        ChoreAgent& agent = *mAgents[a];
        // Each name once, through its first agent.
        if (FindAgentIndex(agent.mAgentName) != a) continue;
        if (!agentFilter.empty() && !agent.mAgentName.IsEqualNoCase(agentFilter)) continue;
        for (int32_t index : agent.mResources) {
            ChoreResource* track = GetResource(index);
            if (!track || !track->mbEnabled) continue;
            if (!extensionFilter.empty() && !track->mResName.GetExtension().IsEqualNoCase(extensionFilter)) continue;
            for (const ChoreResource::Block& block : track->mBlocks) {
                ChoreLineBlock* entry = out.AddElement();
                entry->mAgentName = agent.mAgentName;
                entry->mpResource = track;
                entry->mBlock = block;
            }
        }
    }
    // The stable sort keeps agent and track order among blocks that start together, so the result
    // is the same on each run.
    std::stable_sort(out.begin(), out.end(), &ChoreLineBlock::StartsBefore);
}

// ---- changes ----

int Chore::AddAgent(const String& name) {
    // Adding a known name, in any letter case, returns the agent already there, which lets
    // AddResource call this freely for a sub-chore's agents.
    const int existing = FindAgentIndex(name);
    if (existing >= 0) return existing;
    auto* agent = new ChoreAgent;
    const int index = AdoptAgent(agent);
    agent->Rename(name);
    return index;
}

int Chore::AddResource(const String& name, int flags) {
    int result = FindResourceIndex(name);
    // Without the reuse flag a new track is made even when one of that name exists.
    if (result < 0 || !(flags & eReuseResource)) {
        auto* track = new ChoreResource;
        result = AdoptResource(track);
        track->SetResourceName(name);
        ConsoleReportf(0, nullptr, "Chore \"%s\": track %d plays \"%s\"", mName.c_str(), result, name.c_str());
    }
    if ((flags & (eAddSubChoreAgents | eSubChoreAgentsPlayIt)) && IsChoreName(name)) {
        const Handle<Chore> handle(name);
        // If the sub-chore cannot be loaded the track is still added; only the agent steps are
        // left out.
        if (auto* sub = static_cast<Chore*>(handle.GetHandleObjectPointer())) {
            // Our own agents may be its agents: walk a copy of its names.
            DCArray<String> names;
            sub->CollectAgentNames(names);
            // Missing agents are added first so that the next step finds them. With only the
            // second flag set, just the agents the chore already has get the track.
            if (flags & eAddSubChoreAgents)
                for (const String& agentName : names) AddAgent(agentName);
            if (flags & eSubChoreAgentsPlayIt)
                for (const String& agentName : names)
                    if (ChoreAgent* agent = GetAgent(FindAgentIndex(agentName))) agent->AddResourceIndex(result);
        }
    }
    return result;
}

void Chore::RemoveResourceAt(int index) {
    // An index of -1, as IndexOfResource gives for an unknown track, is quietly ignored.
    if (index < 0 || index >= mResources.mSize || RefuseRemovalWhileInUse("RemoveResourceAt")) return;
    ChoreResource* track = mResources[index].Get();
    mResources.Remove(index);
    // Later tracks have moved down by one: after removing track 1, the old track 2 is track 1.
    // Each agent must adjust its indices before anything uses them again.
    for (const Ptr<ChoreAgent>& agent : mAgents) agent->OnResourceRemoved(index);
    delete track;
    mNumResources = mResources.mSize;
}

void Chore::RemoveUnreferencedResources() {
    RemoveResourcesIf([this](int i) {
        return std::none_of(mAgents.begin(), mAgents.end(), [i](const Ptr<ChoreAgent>& a) { return a->HasResourceIndex(i); });
    });
}

void Chore::RemoveAgentAt(int index) {
    if (index < 0 || index >= mAgents.mSize || RefuseRemovalWhileInUse("RemoveAgentAt")) return;
    ChoreAgent* agent = mAgents[index].Get();
    mAgents.Remove(index);
    mNumAgents = mAgents.mSize;
    // Must follow the agent's removal from the array, or its own references would still count.
    // Tracks that other agents play survive.
    RemoveUnreferencedResources();
    delete agent;
}

void Chore::Clear() {
    // The removers below do nothing while the chore is in use, so without this test the loops
    // would never end.
    if (RefuseRemovalWhileInUse("Clear")) return;
    while (mResources.mSize > 0) RemoveResourceAt(0);
    while (mAgents.mSize > 0) RemoveAgentAt(0);
    mEditorProps.RemoveKey(kAutoDirection);
}

void Chore::RemoveAutoActedResources(const String& agentName) {
    // An unknown name is treated as no name, which makes the removal cover the whole chore.
    const bool named = !agentName.empty() && FindAgentIndex(agentName) >= 0;
    RemoveResourcesIf([&](int i) {
        if (mResources[i]->mAAStatus != ChoreResource::eAutoActed) return false;
        if (!named) return true;
        // Only when that agent plays it and no agent of another name does.
        bool byName = false, byOther = false;
        for (const Ptr<ChoreAgent>& agent : mAgents) {
            if (!agent->HasResourceIndex(i)) continue;
            (agent->mAgentName.IsEqualNoCase(agentName) ? byName : byOther) = true;
        }
        // A track shared with an agent of another name stays, and so does one that no agent plays;
        // a run without a name removes both.
        return byName && !byOther;
    });
}

void Chore::LoadDependentResources() {
    for (const Ptr<ChoreResource>& track : mResources) track->EnsureObjectLoaded();
    MetaClassDescription* agentClass = GetMetaClassDescription<ChoreAgent>();
    for (const Ptr<ChoreAgent>& agent : mAgents)
        PerformMetaOperation(agent.Get(), agentClass, nullptr, eMetaOpLoadDependantResources,
                             &MetaOp_LoadDependantResourcesDefault, nullptr);
}

void Chore::SetAgentPropertyKey(ChoreAgent& agent, const String& key, const String& text, float time,
                                int valueFlags) {
    AnimationValueInterfaceBase* value = nullptr;
    // Passing false only looks for the agent's own track. It is asked for with true once a curve
    // exists to put in it, so a failed creation leaves no empty track behind.
    if (ChoreResource* track = agent.GetAgentResource(false)) value = track->FindControlValue(key);
    if (!value) {
        PerformMetaOperation(nullptr, GetMetaClassDescription<String>(), nullptr, eMetaOpCreateKeyFramedValue,
                             &MetaOp_CreateKeyFramedValueDefault, &value);
        if (!value) {
            ConsoleReportf(0, nullptr, "Chore agent \"%s\": no curve for \"%s\"", agent.mAgentName.c_str(),
                           key.c_str());
            return;
        }
        // The flags go only to a new curve; one that exists keeps its own.
        value->mFlags |= valueFlags;
        value->mName = key;
        agent.GetAgentResource(true)->mControlAnimation.AddValue(value);
    }
    // The curve takes keys of its own type: a text must not land in another.
    MetaClassDescription* textType = GetMetaClassDescription<String>();
    if (value->GetValueType() != textType) {
        ConsoleReportf(0, nullptr, "Chore agent \"%s\": \"%s\" keys no text", agent.mAgentName.c_str(), key.c_str());
        return;
    }
    // Curves remove keys within 0.000001 s of the range.
    value->DeleteKeysInRange(time, time);
    // A text cannot be blended with the next one, so the key holds its value until the following
    // key.
    if (!text.empty()) value->AddKey(&text, textType, time, KeyframedValueInterface::eTangentStepped);
}

MetaOpResult Chore::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                         void*) {
    // Bridges the meta system to the member function: `object` must really be a Chore, as the cast
    // does not check. Success is returned whatever the loading did.
    static_cast<Chore*>(object)->LoadDependentResources();
    return eMetaOpSuccess;
}

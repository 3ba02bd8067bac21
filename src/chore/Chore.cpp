/*
 * Keeps a chore's two owned lists, tracks and agents, through copying, reading, writing and
 * deletion, and connects the chore to the meta system's operations. Reading and writing both go
 * through Serialize: first the declared members, which include the two record counts, then the
 * records themselves. Reading replaces the lists and then drops the agents' track indices that
 * point outside them. The code here that changes a list also brings its count, mNumResources or
 * mNumAgents, back in line with it. The object state and type collecting operations treat the
 * chore's declared members first and then go on to its records.
 */
#include "chore/Chore.h"

#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Scene.h"
#include "script/ScriptConversions.h"

namespace {

// A track may embed a chore, which may embed another: a file could nest them
// until the stack runs out.
constexpr int kMaxNesting = 8;
// How many Serialize calls are under way one inside another. Reading and writing share it, for all
// chores: eight levels are let in, the ninth fails its stream.
int gNesting = 0;

// The least a stored record can take: one block header.
constexpr uint32_t kLeastRecordBytes = 4;

} // namespace

// The two counts are not copied: they grow as AdoptResource and AdoptAgent take the new records.
// The synchronized mark is copied only when the source has no resync waiting for its plays to end;
// the copy has no plays to wait for, so it starts unsynchronized and can be re-timed at once.
Chore::Chore(const Chore& other)
    : mName(other.mName), mbResetNavCamsOnExit(other.mbResetNavCamsOnExit), mLength(other.mLength),
      mbChoreBackgroundFade(other.mbChoreBackgroundFade), mbChoreBackgroundLoop(other.mbChoreBackgroundLoop),
      mChoreSceneFile(other.mChoreSceneFile), mbEndPause(other.mbEndPause), mRenderDelay(other.mRenderDelay),
      mbLanguageSynchronized(other.mbLanguageSynchronized && !other.mbResyncAfterPlay),
      mSyncEndMargin(other.mSyncEndMargin) {
    CopyPropertySetDeep(mEditorProps, const_cast<PropertySet&>(other.mEditorProps));
    // Copied in list order, because agents name their tracks by index into this list.
    for (const Ptr<ChoreResource>& track : other.mResources)
        if (track) AdoptResource(new ChoreResource(*track));
    for (const Ptr<ChoreAgent>& agent : other.mAgents)
        if (agent) AdoptAgent(new ChoreAgent(*agent));
}

Chore::~Chore() {
    DeleteRecords();
    mCacheInfo = nullptr;
}

// Serves the destructor and also Serialize, which must start a read from empty lists since
// ReadRecords appends to them. The counts fall to zero together with the lists.
void Chore::DeleteRecords() {
    for (int i = mResources.GetSize() - 1; i >= 0; --i)
        delete mResources[i].Get();
    mResources.Clear();
    for (int i = mAgents.GetSize() - 1; i >= 0; --i)
        delete mAgents[i].Get();
    mAgents.Clear();
    mNumResources = 0;
    mNumAgents = 0;
}

ChoreResource* Chore::GetResource(int index) const {
    return index >= 0 && index < mResources.GetSize() ? mResources[index].Get() : nullptr;
}

ChoreAgent* Chore::GetAgent(int index) const {
    return index >= 0 && index < mAgents.GetSize() ? mAgents[index].Get() : nullptr;
}

// The track must not be null and must belong to no other chore, as this one will delete it. The
// index answered is the one agents use for it: the first track gets 0, the third 2. No agent plays
// the track until that index is put in the agent's own list.
int Chore::AdoptResource(ChoreResource* resource) {
    resource->mpChore = this;
    mResources.Push(Ptr<ChoreResource>(resource));
    mNumResources = mResources.GetSize();
    return mNumResources - 1;
}

// As for tracks, ownership passes to the chore. The indices the agent already carries are taken as
// they are, not checked against the track list.
int Chore::AdoptAgent(ChoreAgent* agent) {
    agent->mpChore = this;
    mAgents.Push(Ptr<ChoreAgent>(agent));
    mNumAgents = mAgents.GetSize();
    return mNumAgents - 1;
}

// ---- file form ----

void Chore::Serialize(MetaStream& stream) {
    // Tested before the count is raised, so this early return leaves it balanced. Below the
    // increment the code must run through to the decrement: a return in between would use up a
    // level for good.
    if (gNesting >= kMaxNesting) {
        stream.SetFailed("chores nested too deep");
        return;
    }
    ++gNesting;
    if (stream.IsWriting()) {
        if (mChoreSceneFile.empty()) mChoreSceneFile = Scene::GetBottomSceneName();
        // The counts say how many records follow: they are the lists' sizes.
        mNumResources = mResources.GetSize();
        mNumAgents = mAgents.GetSize();
        MetaOp_SerializeDefault(this, GetMetaClassDescription<Chore>(), nullptr, &stream);
        WriteRecords(stream);
    } else {
        // This has to come before the members are read: it zeroes the counts, and the default
        // operation then fills them from the file for ReadRecords to use.
        DeleteRecords();
        MetaOp_SerializeDefault(this, GetMetaClassDescription<Chore>(), nullptr, &stream);
        ReadRecords(stream);
    }
    --gNesting;
}

// Tracks go before agents, the order in which ReadRecords takes them back. No count or separator
// is written here, so the reader depends on the counts among the members already written.
void Chore::WriteRecords(MetaStream& stream) {
    MetaClassDescription* trackClass = GetMetaClassDescription<ChoreResource>();
    for (const Ptr<ChoreResource>& track : mResources)
        PerformMetaOperation(track.Get(), trackClass, nullptr, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
    MetaClassDescription* agentClass = GetMetaClassDescription<ChoreAgent>();
    for (const Ptr<ChoreAgent>& agent : mAgents)
        PerformMetaOperation(agent.Get(), agentClass, nullptr, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
}

namespace {

// Reads up to `count` records of class T into `list` until the stream fails;
// a record that takes no bytes fails it (a count of them could be believed
// without end).
template <class T>
void ReadList(Chore& chore, DCArray<Ptr<T>>& list, int32_t count, MetaStream& stream) {
    // The failure test must come first: ReadRecords has already failed the stream for a negative
    // count, so none reaches the unsigned cast. The count is then weighed against the least size
    // of a record: 1000 records need at least 4000 bytes.
    if (stream.HasFailed() || !stream.CheckCount(uint32_t(count), kLeastRecordBytes)) return;
    MetaClassDescription* cls = GetMetaClassDescription<T>();
    for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
        auto* record = new T;
        // Set before the record is read, so that its chore can be reached while its members come
        // in.
        record->mpChore = &chore;
        const int64_t before = stream.GetBytesLeft();
        PerformMetaOperation(record, cls, nullptr, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
        if (!stream.HasFailed() && stream.GetBytesLeft() == before) stream.SetFailed("a chore record of no bytes");
        // A record that failed part way is not in the list yet, so nothing else would delete it.
        // The ones read before it stay.
        if (stream.HasFailed()) {
            delete record;
            break;
        }
        list.Push(Ptr<T>(record));
    }
}

} // namespace

void Chore::ReadRecords(MetaStream& stream) {
    // The counts the file claims are kept aside, since the members are overwritten below with the
    // numbers really read. If the file claims 10 tracks and the fifth fails, mNumResources becomes
    // 4 and the report says 4 of 10.
    const int32_t tracks = mNumResources;
    const int32_t agents = mNumAgents;
    // Failing the stream is enough to stop here: both ReadList calls then return at once and the
    // counts end as 0.
    if (!stream.HasFailed() && (tracks < 0 || agents < 0)) {
        ConsoleReportf(0, nullptr, "\"%s\": a chore of %d tracks and %d agents", stream.GetFileName().c_str(),
                       int(tracks), int(agents));
        stream.SetFailed("a negative count of chore records");
    }
    ReadList(*this, mResources, tracks, stream);
    // When the tracks failed, this adds nothing, so a chore cut short among its tracks is left
    // without agents.
    ReadList(*this, mAgents, agents, stream);
    mNumResources = mResources.GetSize();
    mNumAgents = mAgents.GetSize();
    if (stream.HasFailed())
        ConsoleReportf(0, nullptr, "\"%s\": the chore ends after %d of %d tracks and %d of %d agents",
                       stream.GetFileName().c_str(), int(mNumResources), int(tracks), int(mNumAgents), int(agents));

    // Playback takes tracks by these indices without looking.
    for (const Ptr<ChoreAgent>& agent : mAgents) {
        DCArray<int32_t>& indices = agent->mResources;
        // Packs the valid indices to the front in their old order, then cuts off the tail. With 3
        // tracks, {0, 7, 2} becomes {0, 2}: 7 is reported and 2 moves to the second slot. As kept
        // never passes k, no index is overwritten before it is looked at. This runs after a failed
        // read too, where tracks that were never reached leave indices behind.
        int kept = 0;
        for (int k = 0; k < indices.GetSize(); ++k) {
            if (indices[k] >= 0 && indices[k] < mNumResources) {
                indices[kept++] = indices[k];
                continue;
            }
            ConsoleReportf(0, nullptr, "\"%s\": agent \"%s\" plays track %d of %d; dropped",
                           stream.GetFileName().c_str(), agent->mAgentName.c_str(), int(indices[k]),
                           int(mNumResources));
        }
        while (indices.GetSize() > kept) indices.Remove(indices.GetSize() - 1);
    }
}

// ---- operations ----

MetaOpResult Chore::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData) {
    // The stream is required here, unlike the user data of the length and name operations below,
    // where null is accepted and ignored.
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    static_cast<Chore*>(object)->Serialize(stream);
    // Serialize returns nothing; whether it failed is known only from the state of the stream.
    return SerializeOutcome(stream);
}

MetaOpResult Chore::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData) {
    if (userData) *static_cast<float*>(userData) = static_cast<Chore*>(object)->mLength;
    return eMetaOpSuccess;
}

MetaOpResult Chore::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    if (userData) static_cast<Chore*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

MetaOpResult Chore::MetaOperation_OpenEditor(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

// The track and agent lists are not declared members, so the default operation does not reach them
// and they are visited by hand. The same user data goes through the chore, its tracks and its
// agents in turn; what the single calls answer is not looked at.
MetaOpResult Chore::MetaOperation_ObjectState(void* object, MetaClassDescription* classDescription,
                                              MetaMemberDescription* memberDescription, void* userData) {
    auto* chore = static_cast<Chore*>(object);
    MetaOp_ObjectStateDefault(chore, classDescription, memberDescription, userData);
    for (const Ptr<ChoreResource>& track : chore->mResources)
        PerformMetaOperation(track.Get(), GetMetaClassDescription<ChoreResource>(), nullptr, eMetaOpObjectState,
                             &MetaOp_ObjectStateDefault, userData);
    for (const Ptr<ChoreAgent>& agent : chore->mAgents)
        PerformMetaOperation(agent.Get(), GetMetaClassDescription<ChoreAgent>(), nullptr, eMetaOpObjectState,
                             &MetaOp_ObjectStateDefault, userData);
    return eMetaOpSuccess;
}

MetaOpResult Chore::MetaOperation_AddToCache(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData) {
    static_cast<Chore*>(object)->mCacheInfo = static_cast<HandleObjectInfo*>(userData);
    return eMetaOpSuccess;
}

// Walks the list of chore instances and compares by address, so a play of a copy of this chore, or
// of another chore with the same name, does not count.
bool Chore::IsPlaying() const {
    for (ChoreInst* play = ChoreInst::GetList().mpHead; play; play = LinkedList<ChoreInst>::Next(play))
        if (play->GetChore() == this) return true;
    return false;
}

void Chore::LanguageChanged() {
    // A chore not synchronized yet will be timed with the new lines anyway, so there is nothing to
    // mark.
    if (!mbLanguageSynchronized) return;
    if (IsPlaying())
        mbResyncAfterPlay = true;
    else
        mbLanguageSynchronized = false;
}

MetaOpResult Chore::MetaOperation_CollectTyped(void* object, MetaClassDescription* classDescription,
                                               MetaMemberDescription* memberDescription, void* userData) {
    auto* chore = static_cast<Chore*>(object);
    auto* info = static_cast<MetaCollectTypedInfo*>(userData);
    MetaOp_CollectTypedDefault(chore, classDescription, memberDescription, userData);
    // When chores themselves are wanted, the default call above has dealt with this one and its
    // records are left out. For another type the search goes on into each track and agent.
    if (info->mpWanted == classDescription) return eMetaOpSuccess;
    for (const Ptr<ChoreResource>& track : chore->mResources)
        PerformMetaOperation(track.Get(), GetMetaClassDescription<ChoreResource>(), nullptr, eMetaOpCollectTyped,
                             &MetaOp_CollectTypedDefault, userData);
    for (const Ptr<ChoreAgent>& agent : chore->mAgents)
        PerformMetaOperation(agent.Get(), GetMetaClassDescription<ChoreAgent>(), nullptr, eMetaOpCollectTyped,
                             &MetaOp_CollectTypedDefault, userData);
    return eMetaOpSuccess;
}

MetaClassDescription* Chore::RegisterMetaMembers() {
    MetaRegistrar<Chore> r;
    ScriptManager::AddHandleKeyType<Chore>(); // a chore key takes a chore's script table
    r.Resource("chore", "Chore File");
    r.Operation<eMetaOpOpenEditor>("\"MetaOp_OpenEditorID\"", &Chore::MetaOperation_OpenEditor);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &Chore::MetaOperation_GetLength);
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectNameID\"", &Chore::MetaOperation_SetObjectName);
    r.Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &Chore::MetaOperation_ObjectState);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Chore::MetaOperation_Serialize);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &Chore::MetaOperation_AddToCache);
    r.Operation<eMetaOpCollectTyped>("\"MetaOp_CollectTyped\"", &Chore::MetaOperation_CollectTyped);
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResourcesID\"",
                                               &Chore::MetaOperation_LoadDependentResources);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"", &Chore::MetaOperation_AddToChoreAgentInst);
    r.Operation<eMetaOpPrepareToArchive>("\"MetaOp_PrepareToArchive\"", &Chore::MetaOperation_PrepareToArchive);
    // The order of these calls is the file order of the members, so moving one changes the file
    // form. The two counts have to be among them, because ReadRecords relies on finding them
    // filled; the lists are left out, as their records follow the members.
    r.Member<&Chore::mName>("mName");
    r.Member<&Chore::mbResetNavCamsOnExit>("mbResetNavCamsOnExit");
    r.Member<&Chore::mLength>("mLength");
    r.Member<&Chore::mNumResources>("mNumResources");
    r.Member<&Chore::mNumAgents>("mNumAgents");
    r.Member<&Chore::mEditorProps>("mEditorProps");
    r.Member<&Chore::mbChoreBackgroundFade>("mbChoreBackgroundFade");
    r.Member<&Chore::mbChoreBackgroundLoop>("mbChoreBackgroundLoop");
    r.Member<&Chore::mChoreSceneFile>("mChoreSceneFile");
    r.Member<&Chore::mbEndPause>("mbEndPause");
    r.Member<&Chore::mRenderDelay>("mRenderDelay");
    // The records a chore file holds are known by name before one is read.
    GetMetaClassDescription<ChoreResource>();
    GetMetaClassDescription<ChoreAgent>();
    return r.Done();
}

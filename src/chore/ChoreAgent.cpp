/*
 * Makes, finds and edits the tracks that one agent plays in its chore, and keeps the agent's index
 * list in step with the chore. The chore holds the tracks while the agent holds only their
 * indices, so a new track is added to the chore, set up, and then entered in mResources. The
 * agent's own two tracks are instead reached by a name built from mAgentName. A new look-at object
 * passes through the object cache before its track embeds it, and the metadata operation at the
 * end loads idles ahead of play.
 */
#include "chore/ChoreAgent.h"

#include <cstdio>

#include "anim/KeyframedValue.h"
#include "anim/Procedural_LookAt.h"
#include "chore/ActingPreferences.h"
#include "chore/Chore.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "core/Console.h"
#include "core/MathUtil.h"
#include "resource/ObjCache.h"

namespace {

const String kBlockingSuffix(" blocking");

// A name for a new look-at while it passes through the cache. A counter, not
// the object's address: a freed address comes back while its name may still
// be cached.
String NewLookAtName() {
    static uint32_t sCounter = 0;
    char text[32];
    do {
        // The counter goes up before use, so the first candidate is "res00000001.anm"; a name the
        // cache already holds is skipped by going round again.
        std::snprintf(text, sizeof text, "res%08X.anm", unsigned(++sCounter));
    } while (gpObjCache->Contains(String(text)));
    return String(text);
}

} // namespace

// ---- track indices ----

bool ChoreAgent::HasResourceIndex(int index) const {
    for (int32_t held : mResources)
        if (held == index) return true;
    return false;
}

// The result is a position in mResources, not a track index: with {4, 7} held, adding 7 returns 1
// and adding 9 returns 2.
int ChoreAgent::AddResourceIndex(int index) {
    for (int i = 0; i < mResources.mSize; ++i)
        if (mResources[i] == index) return i;
    mResources.Push(index);
    return mResources.mSize - 1;
}

// Higher indices stay as they are, which fits a track that leaves the agent but remains in the
// chore. Once the chore itself has dropped the track, the later indices have shifted and
// OnResourceRemoved(index) is the call to make.
void ChoreAgent::RemoveResourceIndexAll(int index) { OnResourceRemoved(index, false); }

void ChoreAgent::OnResourceRemoved(int index) { OnResourceRemoved(index, true); }

void ChoreAgent::OnResourceRemoved(int index, bool lowerAbove) {
    // Compacts in place: `kept` never runs ahead of `i`, so no unread entry is overwritten, and
    // the order survives. Removing 5 from {2, 5, 3, 5, 8} gives {2, 3, 7} with lowerAbove and {2,
    // 3, 8} without; the leftover tail is then cut off.
    int kept = 0;
    for (int i = 0; i < mResources.mSize; ++i) {
        const int32_t held = mResources[i];
        if (held == index) continue;
        mResources[kept++] = lowerAbove && held > index ? held - 1 : held;
    }
    while (mResources.mSize > kept) mResources.Remove(mResources.mSize - 1);
}

ChoreResource* ChoreAgent::DuplicateResource(int index) {
    Chore* chore = GetChore();
    ChoreResource* source = chore && HasResourceIndex(index) ? chore->GetResource(index) : nullptr;
    if (!source) return nullptr;
    const int copyIndex = chore->AddResource(mAgentName, 0);
    ChoreResource* copy = chore->GetResource(copyIndex);
    copy->CopySettings(*source);
    // Binding the resource again gives the copy its own curves; blocks stay behind.
    copy->SetResourceName(source->mResName);
    // Being in the chore is not enough: the agent plays what mResources lists, so the copy becomes
    // its track here.
    AddResourceIndex(copyIndex);
    return copy;
}

// ---- the agent's own tracks ----

ChoreResource* ChoreAgent::OwnTrack(const String& name, bool create, int flag) {
    Chore* chore = GetChore();
    if (!chore) return nullptr;
    // The search covers the whole chore, not just this agent's list. A track found this way is
    // returned as it stands: its flags, priority and curves are untouched and it is not entered in
    // mResources.
    const int found = chore->FindResourceIndex(name);
    if (found >= 0) return chore->GetResource(found);
    if (!create) return nullptr;
    const int index = chore->AddResource(name, 0);
    ChoreResource* track = chore->GetResource(index);
    track->ClearControlValues();
    track->SetIsAgentResource(true);
    track->ReleaseResourceObject();
    if (flag == ChoreResource::eAgentTrack) track->mbViewGraphs = true;
    track->SetPriority(ChoreResource::kAgentTrackPriority);
    track->mFlags.mFlags |= flag;
    AddResourceIndex(index);
    return track;
}

ChoreResource* ChoreAgent::GetAgentResource(bool create) {
    return OwnTrack(mAgentName, create, ChoreResource::eAgentTrack);
}

ChoreResource* ChoreAgent::GetBlockingResource(bool create) {
    return OwnTrack(mAgentName + kBlockingSuffix, create, ChoreResource::eBlockingTrack);
}

void ChoreAgent::Rename(const String& name) {
    // A new agent has no name yet: its "own" tracks would be any unnamed ones.
    ChoreResource* property = mAgentName.empty() ? nullptr : GetAgentResource(false);
    ChoreResource* blocking = mAgentName.empty() ? nullptr : GetBlockingResource(false);
    // Both lookups above build their names from mAgentName, so they must run before it changes;
    // afterwards they would search for the new name. Renaming "Bob" to "Rob" turns "Bob blocking"
    // into "Rob blocking".
    mAgentName = name;
    if (property) property->SetResourceName(name);
    if (blocking) blocking->SetResourceName(name + kBlockingSuffix);
}

// ---- look-ats ----

ChoreResource* ChoreAgent::AddLookAtResource(float start, float length, const String& targetAgent,
                                             const String& targetNode, const Vector3& targetOffset, float fadeIn,
                                             float fadeOut) {
    Chore* chore = GetChore();
    if (!chore || !gpObjCache) return nullptr;
    Procedural_LookAt* lookAt = Procedural_LookAt::Create();
    if (!lookAt) return nullptr;
    const String name = NewLookAtName();
    const HandleBase& entry = gpObjCache->Create(name, lookAt, GetMetaClassDescription<Procedural_LookAt>());
    // The entry must hold this very object. If it does not, the look-at is still owned here and
    // has to be deleted before leaving.
    if (entry.mpHandleObjectInfo == nullptr || entry.mpHandleObjectInfo->mpObject != lookAt) {
        ConsoleReportf(0, nullptr, "Chore agent \"%s\": a look-at could not be made", mAgentName.c_str());
        GetMetaClassDescription<Procedural_LookAt>()->Delete(lookAt);
        return nullptr;
    }
    // Two fades of 0.6 in a block of 1 second become 0.499 each. The extra 0.001 keeps the end of
    // the rise (0.499) before the start of the fall (0.501), so the envelope's keys stay in order.
    if (fadeIn + fadeOut > length) fadeIn = fadeOut = length / 2.0f - 0.001f;

    const int index = chore->AddResource(name, 0);
    ChoreResource* track = chore->GetResource(index);
    track->EmbedMadeObject(String(kLookAtResourceName));

    // A start of exactly 0 counts like a negative one: no block and no envelope, and the fades go
    // unused.
    if (start > 0.0f) {
        const int block = track->AddBlock(start, -1.0f, KeyframedValueInterface::eTangentKnot, 0.0f, 0.0f, -1.0f);
        if (block >= 0) {
            // Resizing works on the selection, so the new block has to be selected first.
            track->SetBlockSelected(block, true);
            track->ResizeSelectedBlocks(length);
            if (KeyframedValue<float>* contribution = track->FindControlFloat(String("contribution"))) {
                // Clears keys already lying over the block, so they do not mix with the envelope's
                // four.
                contribution->DeleteKeysInRange(start, start + length);
                // The ends are read back from the block after resizing. A block from 2 to 5 with
                // fades of 0.6 gets 0 at 2, 1 at 2.6, 1 at 4.4 and 0 at 5.
                const float s = track->mBlocks[block].mStartTime;
                const float e = track->mBlocks[block].mEndTime;
                constexpr int kFlat = KeyframedValueInterface::eTangentFlat;
                constexpr int kStepped = KeyframedValueInterface::eTangentStepped;
                constexpr int kKnot = KeyframedValueInterface::eTangentKnot;
                if (fadeIn > 0.0f) {
                    contribution->AddKey(s, 0.0f, kFlat);
                    contribution->AddKey(s + fadeIn, 1.0f, kFlat);
                } else {
                    // Without a fade the stepped key holds 0 and the value jumps to 1 a
                    // millisecond later, so the contribution at the block's very start is still 0.
                    contribution->AddKey(s, 0.0f, kStepped);
                    contribution->AddKey(s + 0.001f, 1.0f, kKnot);
                }
                if (fadeOut > 0.0f) {
                    contribution->AddKey(e - fadeOut, 1.0f, kFlat);
                    contribution->AddKey(e, 0.0f, kFlat);
                } else {
                    contribution->AddKey(e - 0.001f, 1.0f, kStepped);
                    contribution->AddKey(e, 0.0f, kKnot);
                }
            }
        }
    }

    // The target is kept in the track's properties rather than set on the look-at object.
    PropertySet& keys = track->mResourceProperties;
    keys.SetKeyValue(String(Procedural_LookAt::kTargetAgent), targetAgent, true);
    keys.SetKeyValue(String(Procedural_LookAt::kTargetNode), targetNode, true);
    keys.SetKeyValue(String(Procedural_LookAt::kTargetOffset), targetOffset, true);
    AddResourceIndex(index);
    return track;
}

ChoreResource* ChoreAgent::AddProceduralLookAt(float start, float length, const String& targetAgent,
                                               const String& targetNode, const Vector3& targetOffset, float fade) {
    // Since 0 stands for the preference, a look-at with no fade at all has to be made through
    // AddLookAtResource.
    if (FloatApproxEqual(fade, 0.0f)) fade = ProceduralLookAtFadeTime();
    return AddLookAtResource(start, length, targetAgent, targetNode, targetOffset, fade, fade);
}

namespace {

// The texts of the keys of a String curve of the agent's own track.
void CollectKeyTexts(ChoreResource& track, const char* curve, DCArray<String>& out) {
    // A missing curve, or one holding another type, fails the cast and adds nothing.
    if (auto* value = dynamic_cast<KeyframedValue<String>*>(track.FindControlValue(String(curve))))
        for (int i = 0; i < value->mSamples.mSize; ++i) out.Push(value->mSamples[i].mValue);
}

} // namespace

void ChoreAgent::PreloadStyleIdles() {
    ChoreResource* track = GetAgentResource(false);
    if (!track) return;
    DCArray<String> idles, guides;
    CollectKeyTexts(*track, "Style Idle", idles);
    CollectKeyTexts(*track, "Style Guide", guides);
    for (int g = 0; g < guides.GetSize(); ++g) {
        if (guides[g].empty()) continue;  // a key left empty names no guide
        Handle<StyleGuide> guide;
        guide.SetFromName(guides[g] + ".style", GetMetaClassDescription<StyleGuide>());
        auto* loaded = static_cast<StyleGuide*>(guide.GetHandleObjectPointer());
        if (!loaded) continue;
        // Each idle is tried in each guide, so two guides and three idles make six lookups. A
        // class missing from one guide is skipped, as another may have it.
        for (int i = 0; i < idles.GetSize(); ++i) {
            ActingPaletteClass* paletteClass = loaded->FindPaletteClass(idles[i]);
            if (!paletteClass) continue;
            AnimOrChore& idle = paletteClass->mIdle;
            // The animation takes precedence and the chore is asked for only when none is set. The
            // returned pointers are dropped because the calls are made for the loading alone.
            if (idle.mhAnim.mpHandleObjectInfo)
                idle.mhAnim.GetHandleObjectPointer();
            else
                idle.mhChore.GetHandleObjectPointer();
        }
    }
}

MetaOpResult ChoreAgent::MetaOperation_PreloadStyleIdles(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                       void*) {
    // Success is reported even when a guide or a class was not found, so a missing idle does not
    // fail the operation.
    static_cast<ChoreAgent*>(object)->PreloadStyleIdles();
    return eMetaOpSuccess;
}

MetaClassDescription* ChoreAgent::Attachment::RegisterMetaMembers() {
    MetaRegistrar<Attachment> r;
    r.Member<&Attachment::mbDoAttach>("mbDoAttach");
    r.Member<&Attachment::mAttachTo>("mAttachTo", 0x1000);
    r.Member<&Attachment::mAttachToNode>("mAttachToNode");
    r.Member<&Attachment::mAttachPos>("mAttachPos");
    r.Member<&Attachment::mAttachQuat>("mAttachQuat");
    r.Member<&Attachment::mbAttachPreserveWorldPos>("mbAttachPreserveWorldPos");
    r.Member<&Attachment::mbLeaveAttachedWhenComplete>("mbLeaveAttachedWhenComplete");
    return r.Done();
}

// Members are registered in the order they are declared, which the header gives as the file order,
// so the two lists have to be changed together.
MetaClassDescription* ChoreAgent::RegisterMetaMembers() {
    MetaRegistrar<ChoreAgent> r;
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResourcesID\"",
                                               &ChoreAgent::MetaOperation_PreloadStyleIdles);
    r.Member<&ChoreAgent::mpChore>("mpChore");
    r.Member<&ChoreAgent::mAgentName>("mAgentName");
    r.Member<&ChoreAgent::mFlags>("mFlags");
    r.Member<&ChoreAgent::mResources>("mResources");
    r.Member<&ChoreAgent::mAttachment>("mAttachment");
    return r.Done();
}

/*
 * Implements one track of a chore: its copying, its settings, its control curves and its form in a
 * file. The central concern is who owns the track's resource object. A shared object belongs to
 * the object cache and is merely referred to, while an embedded one sits in an unregistered record
 * and is deleted by the track. Copying, embedding and reading therefore all end in BindOwnObject
 * when the track gets an object of its own, and ReleaseResourceObject must run before such an
 * object is replaced. Embedded objects are duplicated by writing them to memory and reading them
 * back.
 */
#include "chore/ChoreResource.h"

#include <vector>

#include "anim/KeyframedValue.h"
#include "anim/Procedural_LookAt.h"
#include "chore/AddToChoreDefault.h"
#include "chore/Chore.h"
#include "core/Console.h"
#include "core/EngineHeap.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleMeta.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCache.h"

namespace {

// Bit 4 of a track's property flags.
constexpr int kTrackPropertiesFlag = 0x4;

// Classes the engine makes from outside data: those of a resource file type,
// and those derived from one (a look-at is an animation).
bool IsResourceClass(MetaClassDescription* cls, int depth = 0) {
    // The depth limit ends the walk through base classes even if descriptions should refer to each
    // other in a circle.
    if (!cls || depth > 16) return false;
    if (cls->mpExtension && *cls->mpExtension) return true;
    // Base classes are listed as members carrying a flag, so inheritance is followed through the
    // member list.
    for (MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember)
        if ((m->mFlags & MemberFlag_BaseClass) && IsResourceClass(m->GetTypeDescription(), depth + 1)) return true;
    return false;
}

const char* TypeNameOf(MetaClassDescription* cls) { return cls && cls->mpTypeName ? cls->mpTypeName : ""; }

// A copy of one animated value, made through its class.
AnimationValueInterfaceBase* CopyValue(AnimationValueInterfaceBase* value) {
    // The class description supplies the real size and copy constructor, which the interface
    // pointer alone cannot. The result is null when the class has no size or memory runs out.
    MetaClassDescription* cls = value->GetClassDescription();
    if (!cls || cls->mClassSize <= 0) return nullptr;
    void* memory = EngineAlloc(size_t(cls->mClassSize));
    if (!memory) return nullptr;
    cls->CopyConstruct(memory, value->GetObject());
    // The interface need not lie at the start of the object, so the new memory is converted
    // through the class instead of being cast directly.
    return static_cast<AnimationValueInterfaceBase*>(
        cls->CastToBase(memory, GetMetaClassDescription<AnimationValueInterfaceBase>()));
}

// A new object of class `cls` holding what `object` would write to a file;
// null when the writing or the reading fails.
void* CopyThroughFileForm(void* object, MetaClassDescription* cls, const String& name) {
    // Declared outside the writer's scope because the reader below works on these bytes.
    std::vector<uint8_t> bytes;
    {
        MetaStream out;
        if (!out.OpenMemoryWrite(name, &bytes)) return nullptr;
        PerformSerialize(object, cls, out);
        // The writer must be closed successfully before the bytes are read back; a failure up to
        // here has created no object yet.
        if (out.HasFailed() || !out.Close()) return nullptr;
    }
    MetaStream in;
    // From here on each failure has to delete the copy. On success it passes to the caller, who
    // must delete it or bind it.
    void* copy = cls->New();
    if (!copy || !in.OpenMemory(bytes.data(), int(bytes.size()), name)) {
        if (copy) cls->Delete(copy);
        return nullptr;
    }
    PerformSerialize(copy, cls, in);
    if (in.HasFailed()) {
        cls->Delete(copy);
        return nullptr;
    }
    return copy;
}

// Imports the keys first, so that the nested sets exist in the target, then goes down into each
// pair of nested sets and copies those in the same way.
void CopySetKeys(PropertySet& to, PropertySet& from, int depth) {
    to.mPropertyFlags = from.mPropertyFlags;
    to.ImportKeyValues(from, false, true, Handle<PropertySet>());
    // Sets nested deeper than this still get their keys imported, but the sets inside them are not
    // visited. It also stops a set that contains itself.
    if (depth > 32) return;
    MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    for (const auto& entry : from.mKeyMap) {
        const KeyValueHolder& value = entry.second->mValue;
        if (value.mpType != setClass || !value.mpValue) continue;
        if (auto* copy = to.GetKeyValuePtr<PropertySet>(entry.first, false))
            CopySetKeys(*copy, *static_cast<PropertySet*>(value.mpValue), depth + 1);
    }
}

} // namespace

void CopyPropertySetDeep(PropertySet& to, PropertySet& from) { CopySetKeys(to, from, 0); }

// ---- Block ----

MetaClassDescription* ChoreResource::Block::RegisterMetaMembers() {
    MetaRegistrar<Block> r;
    r.Member<&Block::mStartTime>("mStartTime");
    r.Member<&Block::mEndTime>("mEndTime");
    r.Member<&Block::mbLoopingBlock>("mbLoopingBlock");
    r.Member<&Block::mScale>("mScale");
    // The selection is known to the class description but kept out of files.
    r.Member<&Block::mbSelected>("mbSelected", MemberFlag_NotSerialized);
    return r.Done();
}

// ---- lifetime ----

ChoreResource::ChoreResource() { mResourceProperties.mPropertyFlags.mFlags |= kTrackPropertiesFlag; }

// A full copy, including the blocks and control curves that CopySettings leaves alone. The copy
// names the same chore as the original. An embedded object is duplicated, because two tracks
// owning one object would both delete it; a shared object is only referred to again.
ChoreResource::ChoreResource(const ChoreResource& other)
    : mpChore(other.mpChore), mResName(other.mResName), mResLength(other.mResLength), mPriority(other.mPriority),
      mFlags(other.mFlags), mResourceGroup(other.mResourceGroup), mBlocks(other.mBlocks), mbNoPose(other.mbNoPose),
      mbEmbedded(other.mbEmbedded), mbEnabled(other.mbEnabled), mbIsAgentResource(other.mbIsAgentResource),
      mbViewGraphs(other.mbViewGraphs), mbViewProperties(other.mbViewProperties),
      mbViewResourceGroups(other.mbViewResourceGroups), mResourceGroupInclude(other.mResourceGroupInclude),
      mAAStatus(other.mAAStatus), mbResLengthRetimed(other.mbResLengthRetimed),
      mResLengthAsLoaded(other.mResLengthAsLoaded) {
    // An animation's own copy would take the other's values away.
    const Animation& control = other.mControlAnimation;
    mControlAnimation.mFlags = control.mFlags;
    mControlAnimation.mName = control.mName;
    mControlAnimation.mLength = control.mLength;
    for (const auto& value : control.mValues)
        mControlAnimation.AddValue(CopyValue(value.Get()));

    CopyPropertySetDeep(mResourceProperties, const_cast<PropertySet&>(other.mResourceProperties));

    if (other.OwnsResourceObject())
        CopyOwnedObject(other);
    else
        mhObject = other.mhObject;
}

// The other track must own its object, since its record is used unchecked, and must not be this
// track, whose object is released first.
void ChoreResource::CopyOwnedObject(const ChoreResource& other) {
    ReleaseResourceObject();
    HoldCopyOf(other.mhObject.mpHandleObjectInfo, other.mhObject.mpHandleObjectInfo->mObjectName);
}

// Copies the object in its real class but holds it under the class the record declares, as the
// original was held. The record must have an object and a class. On failure the track's handle is
// left alone; both callers have emptied it by then, so the track ends up without an object.
void ChoreResource::HoldCopyOf(HandleObjectInfo* record, const String& name) {
    void* object = record->mpObject;
    MetaClassDescription* cls = record->mpClassDescription;
    cls->GetDynamicType(&object, &cls);
    void* copy = CopyThroughFileForm(object, cls, name);
    // A copy that cannot be seen as the declared class counts as failed and is deleted in its real
    // class.
    void* held = copy ? cls->CastToBase(copy, record->mpClassDescription) : nullptr;
    if (!held) {
        if (copy) cls->Delete(copy);
        ConsoleReportf(0, nullptr, "Chore track \"%s\": its embedded object could not be copied", mResName.c_str());
        return;
    }
    BindOwnObject(held, record->mpClassDescription, name);
}

ChoreResource::~ChoreResource() { ReleaseResourceObject(); }

// Embedded alone is not enough: a registered record belongs to the cache, and its object must not
// be deleted from here. An embedded track with no object, for example after a failed copy, owns
// nothing.
bool ChoreResource::OwnsResourceObject() const {
    const HandleObjectInfo* record = mhObject.mpHandleObjectInfo;
    return mbEmbedded && record && record->mpObject && record->mpClassDescription &&
           !record->HasFlags(HandleObjectInfo::eRegistered);
}

// Lets go of the object whoever owns it: an owned one is deleted, a shared one only loses this
// track's handle. A look-at bound to this track's properties is unbound first in both cases.
void ChoreResource::ReleaseResourceObject() {
    HandleObjectInfo* record = mhObject.mpHandleObjectInfo;
    if (record && record->mpObject && record->mpClassDescription) {
        void* object = record->mpObject;
        MetaClassDescription* cls = record->mpClassDescription;
        // The pointer and class must be those of the whole object, or the delete below would work
        // on a base part of it.
        cls->GetDynamicType(&object, &cls);
        // A look-at playing from this track reads (and in its destructor
        // unbinds from) these properties; they are about to go.
        if (auto* lookAt = static_cast<Procedural_LookAt*>(
                cls->CastToBase(object, GetMetaClassDescription<Procedural_LookAt>()))) {
            // A shared look-at may be bound to another track's properties; that binding is left as
            // it is.
            if (lookAt->mpResourceProperties == &mResourceProperties) {
                mResourceProperties.RemoveCallbacksOf(lookAt);
                lookAt->mpResourceProperties = nullptr;
            }
        }
        // Asked before the record's pointer is cleared, because ownership requires that pointer to
        // be set. The object itself stays reachable through the local variable.
        if (OwnsResourceObject()) {
            // Handles elsewhere on the record find nothing from now on.
            record->mpObject = nullptr;
            record->ClearFlags(HandleObjectInfo::eLoaded);
            cls->Delete(object);
        }
    }
    mhObject.Clear();
}

// Takes over the object in every case. If no record can be made, the object is deleted here, so
// the caller must not use or delete it afterwards.
void ChoreResource::BindOwnObject(void* object, MetaClassDescription* cls, const String& name) {
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Create(name, cls, object);
    if (!record) {
        void* whole = object;
        MetaClassDescription* wholeClass = cls;
        // The object may be handed over as a base class, so the whole of it is found before
        // deleting.
        cls->GetDynamicType(&whole, &wholeClass);
        wholeClass->Delete(whole);
        return;
    }
    // Marked as loaded because the object did not come through the cache and there is no file to
    // fetch it from under this record.
    record->SetFlags(HandleObjectInfo::eNotPurgeable | HandleObjectInfo::eLoaded);
    mhObject = record;
}

// ---- settings ----

int ChoreResource::GetIndex() const { return mpChore ? mpChore->IndexOfResource(this) : -1; }

// Amounts below 0.01, negative ones included, remove the group, so it is simply absent instead of
// being stored near zero. 0.005 removes it and 0.5 stores it.
void ChoreResource::SetResourceGroupAmount(const String& group, float amount) {
    if (amount < 0.01f)
        mResourceGroupInclude.Remove(group);
    else
        mResourceGroupInclude.Insert(group, amount);
}

// Renames the track and brings its object, length and curves in line with the new name. A shared
// track looks the name up in the cache, an embedded one keeps its object and renames its own
// record, and an agent track drops any object. If no object is found, the old length stays.
void ChoreResource::SetResourceName(const String& name) {
    mResName = name;
    if (mbIsAgentResource) {
        // Agent and blocking tracks play only their curves (as a read leaves them).
        ReleaseResourceObject();
        return;
    }
    HandleObjectInfo* record = mhObject.mpHandleObjectInfo;
    if (!mbEmbedded) {
        if (gpObjCache) mhObject = gpObjCache->GetOrCreate(name, nullptr);
    } else if (record && !record->HasFlags(HandleObjectInfo::eRegistered)) {
        // The cache files its records by name: only a record of our own may
        // change it.
        record->mObjectName = name;
    }

    void* object = GetResourceObject();
    MetaClassDescription* cls = mhObject.GetTypeDescription();
    if (!object || !cls) return;
    cls->GetDynamicType(&object, &cls);
    // Stays zero if the class's operation reports no length.
    float length = 0.0f;
    PerformMetaOperation(object, cls, nullptr, eMetaOpGetLength, &MetaOp_GetLengthDefault, &length);
    mResLength = length;
    // Comes after the length is stored, so the class's operation finds the track with its new
    // length when it adds to it.
    PerformMetaOperation(object, cls, nullptr, eMetaOpAddToChore, &MetaOp_AddToChoreDefault, this);
}

// Turns a shared track into an embedded one, with a copy of the cached object. The flag must be
// set before SetResourceName, which would otherwise fetch an object from the cache and replace the
// copy. On a track already embedded only the name changes.
void ChoreResource::SetEmbedded(const String& name) {
    if (!mbEmbedded) {
        mbEmbedded = true;
        EmbedCopyOfSharedObject(name);
    }
    SetResourceName(name);
}

// Does nothing for an object that is already outside the cache. If the shared object cannot be had
// or copied, the track is left with no object.
void ChoreResource::EmbedCopyOfSharedObject(const String& name) {
    HandleObjectInfo* record = mhObject.mpHandleObjectInfo;
    if (!record || !record->HasFlags(HandleObjectInfo::eRegistered)) return;
    // Controllers, mixers and other chores may hold the cached object, and
    // its unsaved edits belong to everyone who names it: the track keeps a
    // copy of its own and leaves the cache entry as it is.
    HandleBase shared = mhObject;
    // The local handle still refers to the record, which keeps it usable for copying after the
    // track has let go.
    mhObject.Clear();
    if (shared.GetHandleObjectPointer() && record->mpClassDescription) HoldCopyOf(record, name);
}

// Unlike SetEmbedded, this tries to keep the object itself and take it out of the cache instead of
// copying it. With two handles and no locks it is taken out; a third handle or any lock means
// someone else uses it, and the track gets a copy.
void ChoreResource::EmbedMadeObject(const String& name) {
    if (!mbEmbedded) {
        mbEmbedded = true;
        HandleObjectInfo* record = mhObject.mpHandleObjectInfo;
        // Made for this track alone: out of the cache, unless someone took a
        // handle to it meanwhile (then the track copies it like any other).
        // The cache's handle and this track's are the two expected.
        if (record && record->HasFlags(HandleObjectInfo::eRegistered) && record->mHandleCount <= 2 &&
            record->mLockCount == 0 && record->mScriptLockCount == 0 && gpObjCache)
            gpObjCache->Remove(mhObject);
        else
            EmbedCopyOfSharedObject(name);
    }
    SetResourceName(name);
}

// Takes over the other track's settings, object and properties but keeps this track's own blocks
// and control curves. Copying onto itself has to be caught first, since releasing the object and
// clearing the keys would destroy what is to be copied.
void ChoreResource::CopySettings(const ChoreResource& other) {
    if (&other == this) return;
    mpChore = other.mpChore;
    mResName = other.mResName;
    mResLength = other.mResLength;
    mbResLengthRetimed = other.mbResLengthRetimed;
    mResLengthAsLoaded = other.mResLengthAsLoaded;
    mPriority = other.mPriority;
    mFlags = other.mFlags;
    mResourceGroup = other.mResourceGroup;
    // Two tracks holding one embedded object would both delete it; an object
    // this track owned goes first.
    ReleaseResourceObject();
    if (other.OwnsResourceObject())
        CopyOwnedObject(other);
    else
        mhObject = other.mhObject;
    mbNoPose = other.mbNoPose;
    // Set only after the release above, which reads this track's old flag to decide about
    // deleting. Taking the new value earlier could leave an owned object undeleted.
    mbEmbedded = other.mbEmbedded;
    mbEnabled = other.mbEnabled;
    mbIsAgentResource = other.mbIsAgentResource;
    mbViewGraphs = other.mbViewGraphs;
    mbViewProperties = other.mbViewProperties;
    mbViewResourceGroups = other.mbViewResourceGroups;
    mAAStatus = other.mAAStatus;
    mResourceProperties.ClearKeys();
    mResourceProperties.ImportKeyValues(const_cast<PropertySet&>(other.mResourceProperties), false, false,
                                        Handle<PropertySet>());
    mResourceGroupInclude = other.mResourceGroupInclude;
}

// Called for the loading alone; the returned pointer is not needed.
void ChoreResource::EnsureObjectLoaded() {
    const HandleObjectInfo* record = mhObject.mpHandleObjectInfo;
    if (record && !record->HasFlags(HandleObjectInfo::eLoaded | HandleObjectInfo::eLoadFailed))
        GetResourceObject();
}

// Refused while the chore is in use, as playing controllers may be reading these curves. A track
// without a chore is cleared directly.
void ChoreResource::ClearControlValues() {
    if (mpChore && mpChore->RefuseRemovalWhileInUse("ClearControlValues")) return;
    mControlAnimation.Clear();
}

// ---- control curves ----

AnimationValueInterfaceBase* ChoreResource::FindControlValue(const String& name) {
    return mControlAnimation.FindValueByName(name);
}

// Null both when there is no such value and when it is not a keyframed float.
KeyframedValue<float>* ChoreResource::FindControlFloat(const String& name) {
    return dynamic_cast<KeyframedValue<float>*>(FindControlValue(name));
}

KeyframedValue<float>* ChoreResource::AddKeyframedFloat(const String& name) {
    return mControlAnimation.AddKeyframedFloat(name);
}

// Can be called repeatedly, as it adds only what is not there yet. Position and rotation share one
// name, so finding either counts as having both.
void ChoreResource::AddBlockingValues() {
    const String node("absoluteNode");
    if (!FindControlValue(node)) {
        auto* position = new KeyframedValue<Vector3>;
        position->mName = node;
        position->mFlags = eValueFlag_RootMotion | eValueFlag_NeverReduce;
        mControlAnimation.AddValue(position);
        auto* rotation = new KeyframedValue<Quaternion>;
        rotation->mName = node;
        rotation->mFlags = eValueFlag_RootMotion | eValueFlag_NeverReduce;
        mControlAnimation.AddValue(rotation);
    }
    const String contribution("contribution");
    if (!FindControlValue(contribution)) {
        KeyframedValue<float>* curve = AddKeyframedFloat(contribution);
        curve->mFlags |= eValueFlag_ContributionCurve;
        curve->mMinVal = 0.0f;
        curve->mMaxVal = 1.0f;
        // The key lies before time 0 and is stepped, so the contribution is 1 from the start until
        // another key changes it.
        curve->AddKey(-1.0f, 1.0f, KeyframedValueInterface::eTangentStepped);
    }
}

// ---- file form ----

void ChoreResource::WriteEmbedded(MetaStream& stream) {
    // Writes the object's real class, then the class it is held as, then its data. ReadEmbedded
    // takes them in the same order, so the two must change together.
    void* object = GetResourceObject();
    MetaClassDescription* held = mhObject.GetTypeDescription();
    MetaClassDescription* cls = held;
    if (object && held)
        held->GetDynamicType(&object, &cls);
    else
        object = nullptr;
    // Without an object both names are empty and nothing follows them.
    String objectType(object ? TypeNameOf(cls) : "");
    String heldType(object ? TypeNameOf(held) : "");
    stream.SerializeString(objectType);
    stream.SerializeString(heldType);
    if (object) PerformSerialize(object, cls, stream);
}

// Creates the object from its real class, reads its data and then checks that it can be held as
// the second class. The track's present object is replaced only when all of this has worked.
void ChoreResource::ReadEmbedded(MetaStream& stream) {
    String objectType, heldType;
    stream.SerializeString(objectType);
    stream.SerializeString(heldType);
    // An empty class name means the track was written without an object, so no data follows and
    // nothing needs reading.
    if (stream.HasFailed() || objectType.empty()) return;

    // The object's data carries no length: a class we do not make leaves the
    // rest of the file out of reach.
    MetaClassDescription* cls = MetaClassDescription::FindByName(objectType.c_str());
    // The name comes from the file, so only resource classes are created from it. An unknown name
    // gives a null class, which the check also turns down.
    void* object = IsResourceClass(cls) ? cls->New() : nullptr;
    if (!object) {
        ConsoleReportf(0, nullptr, "\"%s\": track \"%s\" embeds \"%s\", which is no resource class",
                       stream.GetFileName().c_str(), mResName.c_str(), objectType.c_str());
        stream.SetFailed("an embedded object of an unknown class");
        return;
    }
    PerformSerialize(object, cls, stream);
    // The half-read object was never bound to the track, so it is deleted here.
    if (stream.HasFailed()) {
        cls->Delete(object);
        return;
    }

    // The record's class must be a resource class of the object, one through
    // which the object resolves back to itself (what a write starts from).
    MetaClassDescription* held = MetaClassDescription::FindByName(heldType.c_str());
    void* cast = IsResourceClass(held) ? cls->CastToBase(object, held) : nullptr;
    if (cast) {
        void* whole = cast;
        MetaClassDescription* wholeClass = held;
        held->GetDynamicType(&whole, &wholeClass);
        // Requires the way back from the held class to give exactly the same object and class;
        // otherwise a later write or delete would start from the wrong place.
        if (whole != object || wholeClass != cls) cast = nullptr;
    }
    if (!cast) {
        ConsoleReportf(0, nullptr, "\"%s\": track \"%s\": \"%s\" cannot be held as \"%s\"; the object is dropped",
                       stream.GetFileName().c_str(), mResName.c_str(), objectType.c_str(), heldType.c_str());
        // The stream is not marked as failed here: the object's data has been read completely, so
        // whatever follows it can still be read.
        cls->Delete(object);
        return;
    }
    ReleaseResourceObject();
    BindOwnObject(cast, held, mResName);
}

MetaOpResult ChoreResource::MetaOperation_Serialize(void* object, MetaClassDescription* classDescription,
                                                    MetaMemberDescription* memberDescription, void* userData) {
    auto* track = static_cast<ChoreResource*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // The registered members come first in the file, and the embedded object follows them. On
    // reading, the flags tested below are only known after this call.
    MetaOp_SerializeDefault(track, classDescription, memberDescription, &stream);
    // "walk.anm.old" plays as "walk.anm".
    track->mResName.CutAfterFirstExtension();
    if (stream.IsWriting()) {
        if (track->mbEmbedded) track->WriteEmbedded(stream);
        return SerializeOutcome(stream);
    }
    if (stream.HasFailed()) return eMetaOpFail;
    if (track->mbEmbedded) {
        track->ReadEmbedded(stream);
    } else if (!track->mbIsAgentResource && track->mhObject.GetObjectName().empty() && gpObjCache) {
        // Reached when the file gave no object name: the resource is then looked up by the track's
        // name, with its class taken from the extension.
        track->mhObject = gpObjCache->GetOrCreate(
            track->mResName, MetaClassDescription::FindByExtension(track->mResName.GetExtension().c_str()));
    }
    if (track->mbIsAgentResource) {
        track->ReleaseResourceObject();
        // Only a priority of exactly 1 is replaced; any other value in the file is kept.
        if (track->mPriority == 1) track->mPriority = kAgentTrackPriority;
    }
    return SerializeOutcome(stream);
}

// Lists what the default operation reads and writes. The two members that track a retimed length
// are not registered, so they are not stored this way.
MetaClassDescription* ChoreResource::RegisterMetaMembers() {
    MetaRegistrar<ChoreResource> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &ChoreResource::MetaOperation_Serialize);
    r.Member<&ChoreResource::mpChore>("mpChore");
    r.Member<&ChoreResource::mResName>("mResName");
    r.Member<&ChoreResource::mResLength>("mResLength");
    r.Member<&ChoreResource::mPriority>("mPriority");
    r.Member<&ChoreResource::mFlags>("mFlags");
    r.Member<&ChoreResource::mResourceGroup>("mResourceGroup");
    r.Member<&ChoreResource::mhObject>("mhObject");
    r.Member<&ChoreResource::mControlAnimation>("mControlAnimation");
    r.Member<&ChoreResource::mBlocks>("mBlocks");
    r.Member<&ChoreResource::mbNoPose>("mbNoPose");
    r.Member<&ChoreResource::mbEmbedded>("mbEmbedded");
    r.Member<&ChoreResource::mbEnabled>("mbEnabled");
    r.Member<&ChoreResource::mbIsAgentResource>("mbIsAgentResource");
    r.Member<&ChoreResource::mbViewGraphs>("mbViewGraphs");
    r.Member<&ChoreResource::mbViewProperties>("mbViewProperties");
    r.Member<&ChoreResource::mbViewResourceGroups>("mbViewResourceGroups");
    r.Member<&ChoreResource::mResourceProperties>("mResourceProperties");
    r.Member<&ChoreResource::mResourceGroupInclude>("mResourceGroupInclude");
    static constexpr MetaEnumValueSpec kStatus[] = {{"eNotAutoActed", eNotAutoActed}, {"eAutoActed", eAutoActed}};
    r.Member<&ChoreResource::mAAStatus, int32_t>("mAAStatus", MemberFlag_EnumValues).EnumValues(kStatus);
    return r.Done();
}

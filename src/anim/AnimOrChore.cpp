/*
 * Binds, locks, resolves and compares a reference to an animation or a chore, and connects it to
 * class descriptions and scripts. Each way of binding releases the locks held so far before it
 * changes a handle. Lookups of the object, its type and its length resolve the handles on demand,
 * so they may load a resource, and they try the animation before the chore. The meta operations
 * cast their untyped arguments and forward to these methods, while the two script functions
 * convert between Lua values and a reference.
 */
#include "anim/AnimOrChore.h"

#include "script/ScriptManager.h"

#include "meta/MetaOpDefaults.h"
#include "resource/FileSystemReport.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "script/ScriptConversions.h"
#include "script/ScriptObject.h"

namespace {

// The object of a bound handle, loading it when needed; null for an unbound one.
void* Resolve(const HandleBase& handle) {
    // The record is tested first, so an unbound handle is never asked for its object.
    return handle.mpHandleObjectInfo ? handle.GetHandleObjectPointer() : nullptr;
}

// Copies the handle before locking, so that the later unlock works on this very record. An unbound
// handle leaves the holder unbound and takes no lock.
void LockRecord(HandleBase& holder, const HandleBase& handle) {
    holder = handle;
    if (holder.mpHandleObjectInfo) holder.mpHandleObjectInfo->ModifyLockCount(+1);
}

void UnlockRecord(HandleBase& holder) {
    // The lock has to be given back while the holder still refers to the record; after Clear there
    // would be nothing left to count down.
    if (holder.mpHandleObjectInfo) holder.mpHandleObjectInfo->ModifyLockCount(-1);
    holder.Clear();
}

}  // namespace

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other) {
    // Self-assignment has to stop here, or the Unlock below would drop the locks of a reference
    // that does not change.
    if (this == &other) return *this;
    Unlock();
    // Copies first: `other` may live inside a resource these handles keep alive.
    Handle<Animation> anim = other.mhAnim;
    Handle<Chore> chore = other.mhChore;
    mhAnim = anim;
    mhChore = chore;
    return *this;
}

void AnimOrChore::Clear() {
    Unlock();
    mhAnim.Clear();
    mhChore.Clear();
}

void AnimOrChore::Unlock() {
    // Clear, the destructor and every binding call this whether or not Lock ever ran, so a
    // reference without locks returns at once.
    if (!mbLocked) return;
    UnlockRecord(mLockedAnim);
    UnlockRecord(mLockedChore);
    mbLocked = false;
}

void AnimOrChore::SetAnimation(HandleObjectInfo* record) {
    Unlock();
    // The local handle takes hold of the record before the old handles let go, in case one of them
    // was the last to keep it.
    Handle<Animation> anim(record);
    mhChore.Clear();
    mhAnim = anim;
}

void AnimOrChore::SetChore(HandleObjectInfo* record) {
    Unlock();
    // Same order as in SetAnimation: hold the new record first, then release the old handles.
    Handle<Chore> chore(record);
    mhAnim.Clear();
    mhChore = chore;
}

void AnimOrChore::SetName(const String& name) {
    Clear();
    // The extension alone picks the handle: "door.chore" binds mhChore and "door.anm" binds
    // mhAnim. Since Clear has already run, a name of any other kind leaves both handles empty.
    const String extension = name.GetExtension();
    if (extension == String("chore"))
        mhChore.SetFromName(name, GetMetaClassDescription<Chore>());
    else if (extension == String("anm"))
        mhAnim.SetFromName(name, GetMetaClassDescription<Animation>());
    else if (!name.empty())
        // The class check every name meets on its way to a handle: a set, a mesh or a
        // name of no resource left a walk without its cycle in silence.
        ReportNotPlayable(name, MetaClassDescription::FindByExtension(extension.c_str()));
}

// Shared by SetName and SetAnimOrChoreKeyFromScript, so a wrong resource is reported in the same
// words whether it came as a name or as a script handle.
void AnimOrChore::ReportNotPlayable(const String& name, const MetaClassDescription* held) {
    ReportNameOfAnotherKind(name, held, String("an animation (\".anm\") or a chore (\".chore\")"));
}

const String& AnimOrChore::GetName() const {
    const String& anim = mhAnim.GetObjectName();
    // The chore's name is returned when the animation has none, so with neither bound the result
    // is whatever name the unbound chore handle gives. Equality and the string operation both rest
    // on this choice.
    return anim.empty() ? mhChore.GetObjectName() : anim;
}

void AnimOrChore::Lock() {
    if (mbLocked) return;
    // Both handles are locked, even though lookups prefer the animation when both are bound.
    LockRecord(mLockedAnim, mhAnim);
    LockRecord(mLockedChore, mhChore);
    mbLocked = true;
}

void* AnimOrChore::GetObject() const {
    // The test is on the resolved object, not on the binding: an animation that is bound but does
    // not resolve falls through to the chore.
    if (void* anim = Resolve(mhAnim)) return anim;
    return Resolve(mhChore);
}

MetaClassDescription* AnimOrChore::GetTypeDescription() const {
    // The chore's description is also the answer when nothing resolves, so a caller must test
    // GetObject for null and not rely on the type.
    return Resolve(mhAnim) ? GetMetaClassDescription<Animation>() : GetMetaClassDescription<Chore>();
}

float AnimOrChore::GetLength() const {
    // The cast from void* holds because mhAnim is a handle to an Animation; the chore below
    // follows the same pattern.
    if (auto* anim = static_cast<Animation*>(Resolve(mhAnim))) return anim->mLength;
    if (auto* chore = static_cast<Chore*>(Resolve(mhChore))) return chore->mLength;
    return 0.0f;
}

bool AnimOrChore::Equivalent(const AnimOrChore& a, const AnimOrChore& b) {
    // Only `a` decides which kind is compared. If `a` resolves to an animation, the chore handles
    // play no part, even when they differ.
    if (Resolve(a.mhAnim)) return a.mhAnim == b.mhAnim;
    if (Resolve(a.mhChore)) return a.mhChore == b.mhChore;
    return false;
}

// ---- Operations of the class description ----

MetaOpResult AnimOrChore::MetaOperation_ConvertFrom(void* object, MetaClassDescription* classDescription,
                                                    MetaMemberDescription* memberDescription, void* userData) {
    auto* self = static_cast<AnimOrChore*>(object);
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    // Without a source object the conversion goes straight to the default at the end.
    if (info && info->mpFromObject) {
        const auto* from = static_cast<const HandleBase*>(info->mpFromObject);
        // Descriptions are compared by address. The source is used as a handle only inside the two
        // matching branches; any other source type goes to the default conversion.
        if (info->mpFromObjDescription == GetMetaClassDescription<Handle<Animation>>()) {
            self->SetAnimation(from->mpHandleObjectInfo);
            return eMetaOpSuccess;
        }
        if (info->mpFromObjDescription == GetMetaClassDescription<Handle<Chore>>()) {
            self->SetChore(from->mpHandleObjectInfo);
            return eMetaOpSuccess;
        }
    }
    return MetaOp_ConvertFromDefault(object, classDescription, memberDescription, userData);
}

MetaOpResult AnimOrChore::MetaOperation_ToString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    if (userData) *static_cast<String*>(userData) = static_cast<AnimOrChore*>(object)->GetName();
    return eMetaOpSuccess;
}

MetaOpResult AnimOrChore::MetaOperation_FromString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void* userData) {
    // SetName reports a name that cannot be played and leaves the reference empty, yet the
    // operation still returns success.
    if (userData) static_cast<AnimOrChore*>(object)->SetName(*static_cast<const String*>(userData));
    return eMetaOpSuccess;
}

MetaOpResult AnimOrChore::MetaOperation_Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void* userData) {
    auto* info = static_cast<MetaEquivalenceInfo*>(userData);
    // `userData` must point to a MetaEquivalenceInfo. A missing other object counts as unequal;
    // otherwise the names are compared, unlike in Equivalent, which compares handles.
    info->mbEqual = info->mpOther && *static_cast<AnimOrChore*>(object) == *static_cast<AnimOrChore*>(info->mpOther);
    return eMetaOpSuccess;
}

MetaOpResult AnimOrChore::MetaOperation_LoadDependantResources(void* object, MetaClassDescription*,
                                                               MetaMemberDescription*, void* userData) {
    auto* self = static_cast<AnimOrChore*>(object);
    // The choice is made by name. When both handles carry one, only the animation's dependencies
    // are loaded.
    if (!self->mhAnim.GetObjectName().empty())
        return PerformMetaOperation(&self->mhAnim, GetMetaClassDescription<Handle<Animation>>(), nullptr,
                                    eMetaOpLoadDependantResources, MetaOp_LoadDependantResourcesDefault, userData);
    if (!self->mhChore.GetObjectName().empty())
        return PerformMetaOperation(&self->mhChore, GetMetaClassDescription<Handle<Chore>>(), nullptr,
                                    eMetaOpLoadDependantResources, MetaOp_LoadDependantResourcesDefault, userData);
    return eMetaOpSuccess;
}

MetaClassDescription* AnimOrChore::RegisterMetaMembers() {
    MetaRegistrar<AnimOrChore> r;
    r.Flags(ClassFlag_Intrinsic);
    r.Operation<eMetaOpConvertFrom>("\"MetaOp_ConvertFrom\"", &AnimOrChore::MetaOperation_ConvertFrom);
    r.Operation<eMetaOpToString>("\"MetaOp_ToString\"", &AnimOrChore::MetaOperation_ToString);
    r.Operation<eMetaOpFromString>("\"MetaOp_FromString\"", &AnimOrChore::MetaOperation_FromString);
    r.Operation<eMetaOpEquivalence>("\"MetaOp_Equivalence\"", &AnimOrChore::MetaOperation_Equivalence);
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResources\"",
                                               &AnimOrChore::MetaOperation_LoadDependantResources);
    r.Member<&AnimOrChore::mhAnim>("mhAnim");
    r.Member<&AnimOrChore::mhChore>("mhChore");
    return r.Done();
}

// ---- Script side ----

bool PushAnimOrChoreValue(lua_State* L, const void* value, MetaClassDescription* description) {
    // False tells the caller that the value is of another type and that nothing was pushed.
    if (description != GetMetaClassDescription<AnimOrChore>()) return false;
    const auto* ref = static_cast<const AnimOrChore*>(value);
    for (const HandleBase* handle : {static_cast<const HandleBase*>(&ref->mhChore),
                                     static_cast<const HandleBase*>(&ref->mhAnim)}) {
        // A handle on the shared empty record counts as unbound. The object is resolved before the
        // push, and a push that returns 0 lets the loop go on to the animation.
        if (handle->mpHandleObjectInfo && handle->mpHandleObjectInfo != gEmptyHandle.mpHandleObjectInfo &&
            handle->GetHandleObjectPointer() && ScriptManager::PushHandle(L, *handle) != 0)
            return true;
    }
    // A reference with nothing to show still counts as handled: it pushes nil and returns true.
    lua_pushnil(L);
    return true;
}

bool SetAnimOrChoreKeyFromScript(lua_State* L, PropertySet* set, const String& key, MetaClassDescription* keyType,
                                 int index) {
    MetaClassDescription* type = GetMetaClassDescription<AnimOrChore>();
    if (keyType != type) return false;
    Ptr<HandleObjectInfo> record = ScriptManager::ToResourceHandle(L, index);
    // True means that the key type was recognised, not that a value was stored. An argument that
    // names no resource leaves the key as it was.
    if (!record) return true;
    AnimOrChore value;
    // The class of the record decides here, whereas SetName goes by the extension.
    if (record->mpClassDescription == GetMetaClassDescription<Animation>())
        value.SetAnimation(record.Get());
    else if (record->mpClassDescription == GetMetaClassDescription<Chore>())
        value.SetChore(record.Get());
    else
        // A resource of another class: reported as its name would be; nothing is set.
        return AnimOrChore::ReportNotPlayable(record->mObjectName, record->mpClassDescription), true;
    // When the set yields no key info, nothing is stored and the result is still true.
    if (PropertySet::KeyInfo* own = set->GetKeyInfo(key, true, false)) own->SetValue(&value, type);
    return true;
}

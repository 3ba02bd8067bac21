/*
 * Holds the values of one animation and finds, edits, packs, expands, reads and writes them. The
 * animation owns the objects in mValues, so whatever drops a slot must also delete its value.
 * Edits of key ranges are forwarded to the values, while Clear, RemoveValue, Compress and Finalize
 * are refused as long as the cache entry is locked. A save writes the values grouped by class,
 * from packed copies when compression applies. A load makes them again by class name, and
 * ExpandValues then replaces them with their editable forms.
 */
#include "anim/Animation.h"

#include <cstring>
#include <vector>

#include "anim/CompressedQuaternionKeys.h"
#include "anim/CompressedVector3Keys.h"
#include "anim/KeyframedValue.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleObjectInfo.h"
#include "script/ScriptConversions.h"

namespace {

// Values with these two names get special treatment in Finalize: the first is dropped when it
// rests, the second is turned from positions into velocities.
const String kAbsoluteNode("absoluteNode");
const String kRelativeNode("relativeNode");

void DeleteValue(AnimationValueInterfaceBase* value) { delete value; }

// The name a value's class is grouped and found by in a file.
const char* ClassNameOf(AnimationValueInterfaceBase* value) {
    MetaClassDescription* cls = value->GetClassDescription();
    // The empty string stands in for a missing name, because the callers pass the result to
    // strcmp, which needs a valid pointer.
    return cls && cls->mpTypeName ? cls->mpTypeName : "";
}

// Whether objects of `cls` are animated values (it lists the value base among its bases).
bool IsValueClass(MetaClassDescription* cls, int depth = 0) {
    MetaClassDescription* wanted = GetMetaClassDescription<AnimationValueInterfaceBase>();
    if (cls == wanted) return true;
    // Bounds the recursion. A value base more than 17 steps up the chain of bases is not found,
    // and the class is then refused.
    if (depth > 16) return false;
    // Base classes appear in the member list, marked by a flag, so the walk follows only the
    // flagged members.
    for (MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember)
        if ((m->mFlags & MemberFlag_BaseClass) && m->GetTypeDescription() &&
            IsValueClass(m->GetTypeDescription(), depth + 1))
            return true;
    return false;
}

// The at-rest tests of "absoluteNode"; values of other kinds pass.
bool AtRest(AnimationValueInterfaceBase* value) {
    if (auto* position = dynamic_cast<KeyframedValue<Vector3>*>(value)) {
        // The limit is on the squared length, so 1e-8 means a length of 0.0001: an offset of
        // 0.00005 squares to 2.5e-9 and passes, while 0.001 squares to 1e-6 and fails. Writing it
        // as a negated "less than" makes a NaN fail too. A curve without keys passes.
        for (const auto& key : position->mSamples)
            if (!(key.mValue.LengthSquared() < 1e-8f)) return false;
    } else if (auto* rotation = dynamic_cast<KeyframedValue<Quaternion>*>(value)) {
        for (const auto& key : rotation->mSamples) {
            const Quaternion& q = key.mValue;
            // An exact comparison with the identity. Even (0, 0, 0, -1), which is the same
            // rotation, counts as moved.
            if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f)) return false;
        }
    }
    return true;
}

}  // namespace

// Copying empties the source even though it is passed as const. The cache entry is not taken over,
// so locks on the source do not apply to the copy.
Animation::Animation(const Animation& other) : mFlags(other.mFlags), mName(other.mName), mLength(other.mLength) {
    // The values move: one value never belongs to two animations.
    auto& source = const_cast<DCArray<Ptr<AnimationValueInterfaceBase>>&>(other.mValues);
    mValues = source;
    // Without this both destructors would delete the same values.
    source.Clear();
}

Animation::~Animation() {
    // The values are deleted by hand, with no test of the lock: destruction cannot be refused.
    for (auto& value : mValues)
        DeleteValue(value.Get());
    mValues.Clear();
}

MetaClassDescription* Animation::GetClassDescription() { return GetMetaClassDescription<Animation>(); }

// An animation that has no cache entry counts as unlocked, so one that was just built can be
// edited freely.
bool Animation::IsLocked() const { return mpCacheEntry && mpCacheEntry->mLockCount > 0; }

// Returns true when the change may go ahead. `what` names the refused operation in the report.
bool Animation::CheckUnlocked(const char* what) const {
    if (!IsLocked()) return true;
    ConsoleReportf(0, nullptr, "%s of animation \"%s\" refused: it is playing", what, mName.c_str());
    return false;
}

void Animation::DeleteAt(int index) {
    // The pointer is saved before the slot goes, so the array never holds a deleted value. Later
    // values move down by one, which every loop that deletes has to allow for.
    AnimationValueInterfaceBase* value = mValues[index].Get();
    mValues.Remove(index);
    DeleteValue(value);
}

// Returns false and changes nothing while locked. The name and flags survive a successful Clear.
bool Animation::Clear() {
    if (!CheckUnlocked("Clear")) return false;
    for (auto& value : mValues)
        DeleteValue(value.Get());
    mValues.Clear();
    mLength = 0.0f;
    return true;
}

// Returns the first match in array order and ignores the type. Nothing in AddValue keeps names
// unique, so a later value of the same name stays hidden.
AnimationValueInterfaceBase* Animation::FindValueByName(const String& name) {
    for (auto& value : mValues)
        if (value->mName == name) return value.Get();
    return nullptr;
}

// Matching the type as well tells apart values that share a name, such as a position and a
// rotation curve of one node.
AnimationValueInterfaceBase* Animation::FindValue(MetaClassDescription* valueType, const String& name) {
    for (auto& value : mValues)
        if (value->GetValueType() == valueType && value->mName == name) return value.Get();
    return nullptr;
}

// On success the value is deleted, so the caller's pointer is dead afterwards. A pointer that is
// not in the array is ignored, and a locked animation keeps the value.
void Animation::RemoveValue(AnimationValueInterfaceBase* value) {
    for (int i = 0; i < mValues.mSize; ++i) {
        if (mValues[i].Get() != value) continue;
        if (CheckUnlocked("RemoveValue")) DeleteAt(i);
        return;
    }
}

bool Animation::RenameValue(const String& oldName, const String& newName) {
    AnimationValueInterfaceBase* value = FindValueByName(oldName);
    if (!value) return false;
    // Any value that already has the new name blocks the rename, whatever its type. Renaming a
    // value to its present name is refused as well, since the search finds the value itself.
    if (FindValueByName(newName)) {
        ConsoleReportf(0, nullptr, "Animation \"%s\": cannot rename \"%s\", \"%s\" exists already", mName.c_str(),
                       oldName.c_str(), newName.c_str());
        return false;
    }
    value->mName = newName;
    ConsoleReportf(0, nullptr, "Animation \"%s\": renamed \"%s\" to \"%s\"", mName.c_str(), oldName.c_str(),
                   newName.c_str());
    return true;
}

// Takes ownership: the value must come from `new` and must not belong to another animation. Null
// is ignored.
void Animation::AddValue(AnimationValueInterfaceBase* value) {
    if (value) mValues.Push(Ptr<AnimationValueInterfaceBase>(value));
}

namespace {
// The curve belongs to the animation as soon as it is added, so the returned pointer is for
// filling in keys and must not be deleted by the caller.
template <class T> KeyframedValue<T>* AddCurve(Animation& animation, const String& name) {
    auto* curve = new KeyframedValue<T>;
    curve->mName = name;
    animation.AddValue(curve);
    return curve;
}
}  // namespace

KeyframedValue<float>* Animation::AddKeyframedFloat(const String& name) { return AddCurve<float>(*this, name); }
KeyframedValue<String>* Animation::AddKeyframedString(const String& name) { return AddCurve<String>(*this, name); }
KeyframedValue<bool>* Animation::AddKeyframedBool(const String& name) { return AddCurve<bool>(*this, name); }

// This and the range edits below pass their arguments to each value in array order. None of them
// updates mLength here, even when keys move past the old end.
void Animation::SelectKeysInRange(float start, float end, bool selected) {
    for (auto& value : mValues)
        value->SelectKeysInRange(start, end, selected);
}
// All values receive the same timeChange pointer, so a limit that one value writes there is what
// the next one starts from.
void Animation::ClampSelectedMove(float* timeChange, DCArray<float>* ranges, void** valueChange,
                                  MetaClassDescription* changeType) {
    for (auto& value : mValues)
        value->ClampSelectedMove(timeChange, ranges, valueChange, changeType);
}
void Animation::MoveSelectedKeys(float* timeChange, void** valueChange, MetaClassDescription* changeType) {
    for (auto& value : mValues)
        value->MoveSelectedKeys(timeChange, valueChange, changeType);
}
void Animation::DeleteKeysInRange(float start, float end) {
    for (auto& value : mValues)
        value->DeleteKeysInRange(start, end);
}
void Animation::ShiftKeysInRange(float start, float end, float offset) {
    for (auto& value : mValues)
        value->ShiftKeysInRange(start, end, offset);
}
void Animation::TrimRangeStart(float start, float end, float amount) {
    for (auto& value : mValues)
        value->TrimRangeStart(start, end, amount);
}
void Animation::TrimRangeEnd(float start, float end, float amount) {
    for (auto& value : mValues)
        value->TrimRangeEnd(start, end, amount);
}
void Animation::StretchRangeStart(float start, float end, float amount) {
    for (auto& value : mValues)
        value->StretchRangeStart(start, end, amount);
}
void Animation::StretchRangeEnd(float start, float end, float amount) {
    for (auto& value : mValues)
        value->StretchRangeEnd(start, end, amount);
}
void Animation::ScaleKeysInRange(float start, float end, float newLength) {
    for (auto& value : mValues)
        value->ScaleKeysInRange(start, end, newLength);
}

void Animation::ReduceAllKeys() {
    for (auto& value : mValues) {
        if (value->mFlags & eValueFlag_NeverReduce) continue;
        // Repeats until a pass reports no change, so ReduceKeys must return false at some point or
        // this never ends.
        while (value->ReduceKeys()) {}
    }
}

void Animation::SetBoneTangentModes(bool knot) {
    const int mode = knot ? KeyframedValueInterface::eTangentKnot : KeyframedValueInterface::eTangentStepped;
    for (auto& value : mValues) {
        auto* keys = dynamic_cast<KeyframedValueInterface*>(value.Get());
        // Values that are not keyframed have no tangents to set, and those flagged as outside the
        // bone mask are left alone.
        if (!keys || (value->mFlags & eValueFlag_NotBoneMask)) continue;
        for (int i = 0; i < keys->GetNumKeys(); ++i)
            keys->SetKeyTangentMode(i, mode);
    }
}

bool Animation::Homogenize(Handle<Skeleton> skeleton) {
    bool changed = false;
    for (auto& value : mValues)
        if (value->Homogenize(skeleton)) changed = true;
    return changed;
}

bool Animation::IsCompressible() const {
    // A plain substring test on the name: "idle_loop.anm" stays uncompressed, and so does
    // "bridle.anm".
    return !(mFlags.mFlags & eNeverCompress) && mName.find("idle") == String::npos;
}

// Has three outcomes: the value itself when it stays as it is, null when nothing needs to be kept,
// or a new object that the caller must delete or store.
AnimationValueInterfaceBase* Animation::PackedForm(AnimationValueInterfaceBase* value) {
    AnimationValueInterfaceBase* packed = value->Compress();
    // Only a new object is reduced. The live value must stay untouched, because WriteValues calls
    // this during a save.
    if (packed && packed != value && !(packed->mFlags & eValueFlag_NeverReduce))
        while (packed->ReduceKeys()) {}
    return packed;
}

void Animation::Compress() {
    // Compressibility is tested first, so an animation that would not be packed anyway gives no
    // refusal report while it plays.
    if (!IsCompressible() || !CheckUnlocked("Compress")) return;
    // The index advances only when the slot survives. After DeleteAt the next value has moved into
    // slot i and must be looked at there.
    for (int i = 0; i < mValues.mSize;) {
        AnimationValueInterfaceBase* value = mValues[i].Get();
        AnimationValueInterfaceBase* packed = PackedForm(value);
        if (packed == value) {
            ++i;
        } else if (!packed) {
            DeleteAt(i);
        } else {
            // The slot takes the packed form before the old value is deleted, so it never refers
            // to a deleted object.
            mValues[i] = packed;
            DeleteValue(value);
            ++i;
        }
    }
}

void Animation::ExpandValues() {
    for (auto& slot : mValues) {
        AnimationValueInterfaceBase* value = slot.Get();
        AnimationValueInterfaceBase* editable = value->GetEditableKeys();
        // Getting the same pointer back means that the value is already editable; anything else is
        // a new object this loop has to place or delete.
        if (editable == value) continue;
        // The lock is tested only once a replacement is at hand, so an animation whose values are
        // all editable passes without a report even while playing. On refusal the new object
        // belongs to nobody yet and is deleted here.
        if (!CheckUnlocked("ExpandValues")) {
            DeleteValue(editable);
            return;
        }
        slot = editable;
        DeleteValue(value);
    }
}

// Meant for an animation whose "relativeNode" keys still hold positions. A second run would take
// the velocities for positions and differentiate them again.
void Animation::Finalize() {
    if (!CheckUnlocked("Finalize")) return;
    float start = 100000.0f;
    float end = 0.0f;
    for (auto& value : mValues) {
        start = std::min(start, value->GetStartTime());
        end = std::max(end, value->GetEndTime());
    }
    // Shifts all values by one common offset, so the earliest starts at 0 and their relative
    // timing is kept. With keys from 2 to 5 seconds everything moves back by 2 and mLength becomes
    // 3.
    if (mValues.mSize > 0)
        for (auto& value : mValues)
            value->OffsetAllKeys(-start);
    // Runs before the tests below, which therefore see the reduced keys; the single-key case of
    // "relativeNode" depends on that.
    ReduceAllKeys();
    mLength = end - start;

    // The values named "absoluteNode" stand or fall together: one moving position or rotation
    // curve keeps them all.
    bool absoluteAtRest = true;
    for (auto& value : mValues)
        if (value->mName == kAbsoluteNode && !AtRest(value.Get())) absoluteAtRest = false;
    if (absoluteAtRest)
        for (int i = mValues.mSize - 1; i >= 0; --i)
            if (mValues[i]->mName == kAbsoluteNode) DeleteAt(i);

    // Runs backwards because DeleteAt moves the later values down, and those have been visited
    // already.
    for (int i = mValues.mSize - 1; i >= 0; --i) {
        if (mValues[i]->mName != kRelativeNode) continue;
        auto* motion = dynamic_cast<KeyframedValue<Vector3>*>(mValues[i].Get());
        if (!motion) continue;
        auto& keys = motion->mSamples;
        const int n = keys.mSize;
        // A single key has no successor to measure a movement against, so the curve carries no
        // motion and is dropped.
        if (n == 1) {
            DeleteAt(i);
            continue;
        }
        // Replaces each position by the velocity towards the next key. The order must be
        // ascending: key k is overwritten only after use, while key k + 1 still holds its
        // position. Keys at 0, 1 and 3 seconds with x of 0, 2 and 8 become 2 / 1 = 2 and 6 / 2 =
        // 3.
        for (int k = 0; k + 1 < n; ++k) {
            const float dt = keys[k + 1].mTime - keys[k].mTime;
            // Two keys at one time move in no time: no velocity rather than a division by zero.
            const Vector3 step = keys[k + 1].mValue - keys[k].mValue;
            keys[k].mValue = dt != 0.0f ? Vector3(step.x / dt, step.y / dt, step.z / dt) : Vector3();
        }
        // The last key has no successor and repeats the velocity before it, 3 in that example. The
        // test on n keeps an empty curve from being indexed.
        if (n >= 2) keys[n - 1].mValue = keys[n - 2].mValue;
    }
}

void Animation::Serialize(MetaStream& stream, bool compress) {
    // Calls the default directly; going through the class's own operation would lead back into
    // this function. It handles the described members, while the values follow in a block of their
    // own.
    MetaOp_SerializeDefault(this, GetMetaClassDescription<Animation>(), nullptr, &stream);
    // The block gives the values a known extent, which lets ReadValues skip what it cannot
    // interpret.
    stream.BeginBlock();
    if (stream.IsWriting())
        WriteValues(stream, compress);
    else
        ReadValues(stream);
    stream.EndBlock();
    ExpandValues();
}

void Animation::WriteValues(MetaStream& stream, bool compress) {
    // A save never touches the live values: packed copies are made here and
    // deleted once written.
    const bool pack = compress && IsCompressible();
    // `written` lists everything to be stored, and `made` only the temporary copies among it,
    // which must be deleted at the end.
    std::vector<AnimationValueInterfaceBase*> written;
    std::vector<AnimationValueInterfaceBase*> made;
    for (auto& slot : mValues) {
        AnimationValueInterfaceBase* value = pack ? PackedForm(slot.Get()) : slot.Get();
        // A value whose packed form is null is left out, so the stored count can be smaller than
        // the array.
        if (!value) continue;
        if (value != slot.Get()) made.push_back(value);
        written.push_back(value);
    }
    // Grouped by class name in byte order, array order within a group.
    std::stable_sort(written.begin(), written.end(), [](AnimationValueInterfaceBase* a, AnimationValueInterfaceBase* b) {
        return std::strcmp(ClassNameOf(a), ClassNameOf(b)) < 0;
    });
    // The layout is the total count, the number of groups, then for each group its class name, its
    // count and the bodies. ReadValues must read in the same order.
    stream.WriteU32(uint32_t(written.size()));
    // Counts the places where the class name changes, which works only because equal names are
    // adjacent after the sort. Classes A, A, B give 2 groups.
    uint32_t groups = 0;
    for (size_t i = 0; i < written.size(); ++i)
        if (i == 0 || std::strcmp(ClassNameOf(written[i - 1]), ClassNameOf(written[i])) != 0) ++groups;
    stream.WriteU32(groups);
    for (size_t i = 0; i < written.size();) {
        // j runs to the first value of another class, so j - i is the size of the group. The inner
        // loop then brings i up to j, where the next group starts.
        size_t j = i;
        while (j < written.size() && std::strcmp(ClassNameOf(written[i]), ClassNameOf(written[j])) == 0)
            ++j;
        String name(ClassNameOf(written[i]));
        stream.SerializeString(name);
        stream.WriteU32(uint32_t(j - i));
        for (; i < j; ++i)
            PerformSerialize(written[i]->GetObject(), written[i]->GetClassDescription(), stream);
    }
    // Only now, since `written` shares these pointers and the bodies were written from them.
    for (AnimationValueInterfaceBase* value : made)
        DeleteValue(value);
}

void Animation::ReadValues(MetaStream& stream) {
    const uint32_t count = stream.ReadU32();
    // A value's body may be empty (a computed value is its class name alone),
    // so the count is held to a byte each: what a file makes stays in
    // proportion to its size.
    if (!stream.CheckCount(count, 1)) return;
    mValues.Resize(int(count));
    const uint32_t groups = stream.ReadU32();
    if (!stream.CheckCount(groups, 8)) return;
    // Tracks how many values the total still allows. With a total of 5 and groups of 3 and 4, 2
    // remain after the first group and the second fails the stream.
    uint32_t left = count;
    for (uint32_t g = 0; g < groups && !stream.HasFailed(); ++g) {
        String name;
        stream.SerializeString(name);
        const uint32_t n = stream.ReadU32();
        if (n > left) stream.SetFailed("more values in a class than in the animation");
        if (stream.HasFailed()) return;
        left -= n;
        MetaClassDescription* cls = MetaClassDescription::FindByName(name.c_str());
        // The class name comes from the file, so it is checked before an object is made: the cast
        // to the value base below would be wrong for any other class.
        if (!cls || !IsValueClass(cls)) {
            // Bodies of a class we cannot read have no length of their own: the
            // rest of the block goes unread.
            ConsoleReportf(0, nullptr, "\"%s\": \"%s\" is not a class of animated values; the rest of its values are skipped",
                           stream.GetFileName().c_str(), name.c_str());
            stream.SkipBlock();
            return;
        }
        for (uint32_t k = 0; k < n; ++k) {
            void* object = cls->New();
            // CastToBase finds the value base inside the new object, which need not be at its
            // start. The full object and its class are still what is serialised.
            auto* value = object ? static_cast<AnimationValueInterfaceBase*>(
                                       cls->CastToBase(object, GetMetaClassDescription<AnimationValueInterfaceBase>()))
                                 : nullptr;
            if (!value) {
                // Without a value base pointer the object can be deleted only through its class
                // description.
                if (object) cls->Delete(object);
                ConsoleReportf(0, nullptr, "\"%s\": values of \"%s\" cannot be made; the rest are skipped",
                               stream.GetFileName().c_str(), name.c_str());
                stream.SkipBlock();
                return;
            }
            PerformSerialize(object, cls, stream);
            if (stream.HasFailed()) {
                // The value is not in mValues yet, so the destructor would not reach it. Values of
                // earlier passes stay in the animation.
                DeleteValue(value);
                return;
            }
            // Finishes this one value only. Animation::Finalize is not run on loading, so stored
            // velocities are not differentiated again.
            value->Finalize();
            mValues.Push(Ptr<AnimationValueInterfaceBase>(value));
        }
    }
}

MetaOpResult Animation::MetaOperation_Serialize(void* object, MetaClassDescription*,
                                                MetaMemberDescription* memberDescription, void* userData) {
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    auto* animation = static_cast<Animation*>(object);
    // The setting matters for writing only; reading ignores it.
    animation->Serialize(stream, Seams::CompressAnimations());
    // An animation read as a file of its own is named after it when it has no
    // name; one that is a member of another object (a chore track's control
    // curves) keeps the name it was stored with.
    if (stream.IsReading() && !memberDescription && animation->mName.empty())
        animation->mName = stream.GetFileName().GetFileName();
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

MetaOpResult Animation::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    if (userData) *static_cast<float*>(userData) = static_cast<Animation*>(object)->mLength;
    return eMetaOpSuccess;
}

MetaOpResult Animation::MetaOperation_ObjectState(void* object, MetaClassDescription* classDescription,
                                                  MetaMemberDescription* memberDescription, void* userData) {
    auto* self = static_cast<Animation*>(object);
    MetaOp_ObjectStateDefault(object, classDescription, memberDescription, userData);
    // The default covers the animation's described members. Each value is then handed over as its
    // full object under its own class, with the same user data.
    for (auto& value : self->mValues)
        MetaOp_ObjectStateDefault(value->GetObject(), value->GetClassDescription(), nullptr, userData);
    return eMetaOpSuccess;
}

MetaOpResult Animation::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void* userData) {
    if (userData) static_cast<Animation*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

MetaOpResult Animation::MetaOperation_PrepareToArchive(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                       void*) {
    // Packs the live values in place, unlike a save, which works on copies. A refused or skipped
    // compression still counts as success.
    static_cast<Animation*>(object)->Compress();
    return eMetaOpSuccess;
}

MetaOpResult Animation::MetaOperation_AddToCache(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    // From here on IsLocked sees the locks of the cache. The animation only refers to the entry
    // and does not delete it.
    static_cast<Animation*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOpSuccess;
}

MetaClassDescription* Animation::RegisterMetaMembers() {
    MetaRegistrar<Animation> r;
    ScriptManager::AddHandleKeyType<Animation>();  // an animation key takes an animation's script table
    r.Resource("anm", "Animation File");
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLength\"", &Animation::MetaOperation_GetLength);
    r.Operation<eMetaOpObjectState>("\"MetaOp_ObjectState\"", &Animation::MetaOperation_ObjectState);
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectName\"", &Animation::MetaOperation_SetObjectName);
    r.Operation<eMetaOpPrepareToArchive>("\"MetaOp_PrepareToArchive\"", &Animation::MetaOperation_PrepareToArchive);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Animation::MetaOperation_Serialize);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &Animation::MetaOperation_AddToCache);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"",
                                            &Animation::MetaOperation_AddToChoreAgentInst);
    r.Member<&Animation::mFlags>("mFlags");
    r.Member<&Animation::mName>("mName");
    r.Member<&Animation::mLength>("mLength");
    // Described but kept out of the default serialisation, because Serialize writes the values
    // itself; otherwise they would be stored twice.
    r.Member<&Animation::mValues>("mValues", MemberFlag_NotSerialized);
    // A file names its values' classes: every class an animation writes is known
    // before the first one is read.
    GetMetaClassDescription<CompressedVector3Keys>();
    GetMetaClassDescription<CompressedQuaternionKeys>();
    GetMetaClassDescription<KeyframedValue<float>>();
    GetMetaClassDescription<KeyframedValue<int32_t>>();
    GetMetaClassDescription<KeyframedValue<bool>>();
    GetMetaClassDescription<KeyframedValue<String>>();
    GetMetaClassDescription<KeyframedValue<Color>>();
    GetMetaClassDescription<KeyframedValue<Vector3>>();
    GetMetaClassDescription<KeyframedValue<Quaternion>>();
    GetMetaClassDescription<KeyframedValue<AnimOrChore>>();
    return r.Done();
}

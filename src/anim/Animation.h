#pragma once
// The resource of ".anm" files: a named, flat list of animated values, each
// driving one named thing of an agent (a bone, a property key, a texture
// transform, the root motion) over time. The animation keeps no time itself;
// it is played by handing its values with a play clock to whatever mixes them.
//
// The animation owns its values: it deletes them when it is cleared, destroyed
// or replaces or removes one. While its cache entry is locked (a controller plays
// it, a camera holds it) the mixers point at those values, so the edits that
// delete or replace values (Clear, Finalize, RemoveValue, Compress, ExpandValues)
// are refused with a report until the lock is gone.
#include <cstdint>

#include "anim/AnimationValueInterfaceBase.h"
#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/PtrMeta.h"

class HandleObjectInfo;
class MetaStream;
template <class T> class KeyframedValue;

template <>
struct MetaTypeName<Ptr<AnimationValueInterfaceBase>>
    : MetaTemplateName<"class Ptr", AnimationValueInterfaceBase> {};

class Animation {
public:
    // Bits of mFlags.
    enum : int { eNeverCompress = 0x1 };

    Flags mFlags;
    String mName;
    // Seconds: the time of the latest key after Finalize.
    float mLength = 0.0f;
    DCArray<Ptr<AnimationValueInterfaceBase>> mValues;

    Animation() = default;
    // Takes the source's values (they are never shared): the source keeps its
    // name and length and is left without values.
    Animation(const Animation& other);
    Animation& operator=(const Animation&) = delete;
    virtual ~Animation();
    virtual MetaClassDescription* GetClassDescription();
    virtual void* GetObject() { return this; }

    // Whether a controller or a holder locks the animation's cache entry now.
    bool IsLocked() const;
    // The cache entry the animation is held in; null when it is in none.
    HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }

    // Deletes every value; the length becomes 0. False (and nothing changes) while locked.
    bool Clear();

    AnimationValueInterfaceBase* FindValueByName(const String& name);
    AnimationValueInterfaceBase* FindValue(MetaClassDescription* valueType, const String& name);
    // Removes and deletes the value; nothing when it is not one of ours or while locked.
    void RemoveValue(AnimationValueInterfaceBase* value);
    // True when `oldName` existed and `newName` was free.
    bool RenameValue(const String& oldName, const String& newName);
    // Appends a value the animation takes over.
    void AddValue(AnimationValueInterfaceBase* value);
    // A new empty curve named `name`, appended and returned; existing values of
    // that name are not looked for.
    KeyframedValue<float>* AddKeyframedFloat(const String& name);
    KeyframedValue<String>* AddKeyframedString(const String& name);
    KeyframedValue<bool>* AddKeyframedBool(const String& name);

    // The key edits of every value in turn, with the same arguments.
    void SelectKeysInRange(float start, float end, bool selected);
    void ClampSelectedMove(float* timeChange, DCArray<float>* ranges, void** valueChange,
                           MetaClassDescription* changeType);
    void MoveSelectedKeys(float* timeChange, void** valueChange, MetaClassDescription* changeType);
    void DeleteKeysInRange(float start, float end);
    void ShiftKeysInRange(float start, float end, float offset);
    void TrimRangeStart(float start, float end, float amount);
    void TrimRangeEnd(float start, float end, float amount);
    void StretchRangeStart(float start, float end, float amount);
    void StretchRangeEnd(float start, float end, float amount);
    void ScaleKeysInRange(float start, float end, float newLength);

    // Reduces every value without the never-reduce flag until nothing more goes.
    void ReduceAllKeys();
    // Every key of every bone curve becomes a knot (or stepped).
    void SetBoneTangentModes(bool knot);
    bool Homogenize(Handle<Skeleton> skeleton);
    // Whether Compress would act: neither the never-compress flag nor "idle" in the name.
    bool IsCompressible() const;
    // Replaces every position and rotation curve by its packed form (dropping
    // curves without keys).
    void Compress();
    // Packed values become keyframed values again.
    void ExpandValues();
    // After building or editing: the earliest key to time 0, keys reduced, the
    // length set, root motion at rest dropped and relative root motion turned
    // into velocities.
    void Finalize();

    // The ".anm" form: the members, then in one length block the value count,
    // the number of class groups and, for each class name in byte order, its
    // values' bodies. Writing with `compress` (the serialise operation passes the
    // "Compress Animations" preference) writes packed copies of the curves.
    void Serialize(MetaStream& stream, bool compress);

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_GetLength;
    static MetaOperationFn MetaOperation_ObjectState;
    static MetaOperationFn MetaOperation_SetObjectName;
    static MetaOperationFn MetaOperation_PrepareToArchive;
    static MetaOperationFn MetaOperation_AddToCache;
    // The chore hand-over (with the animation managers): user data a ChoreAgentInst.
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaClassDescription* RegisterMetaMembers();

private:
    // False, with a report naming `what`, while the entry is locked.
    bool CheckUnlocked(const char* what) const;
    // The value packed for a file, reduced; the value itself or null as Compress says.
    static AnimationValueInterfaceBase* PackedForm(AnimationValueInterfaceBase* value);
    void DeleteAt(int index);
    void WriteValues(MetaStream& stream, bool compress);
    void ReadValues(MetaStream& stream);

    // The record of the cache that owns this animation (not counted: the record
    // outlives its object).
    HandleObjectInfo* mpCacheEntry = nullptr;
};

template <> struct MetaTypeName<Animation> : MetaNamed<"class Animation"> {};

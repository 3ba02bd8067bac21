#pragma once
// A reference to one playable resource: an animation or a chore, bound by the
// resource's name, whose extension ("anm" or "chore") says which. Where both
// handles are bound (a file can name both) the animation wins.
//
// Copies and assignments take the references only. A reference may hold one
// lock on each of its resources (Lock), which keeps them in the cache; the
// locks stay with the reference that took them and are given back by Clear,
// destruction, or binding the reference to something else. The locks are held
// on the records that were bound when Lock ran, so each is released exactly
// once even when a handle is rebound directly.
#include "anim/Animation.h"
#include "chore/Chore.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

struct lua_State;

class AnimOrChore {
public:
    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;

    AnimOrChore() = default;
    AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {}
    // Gives back this reference's own locks first; the other's stay with it.
    AnimOrChore& operator=(const AnimOrChore& other);
    ~AnimOrChore() { Clear(); }

    // Gives back the locks, then both handles.
    void Clear();
    // Same name (byte-wise), so an animation and a chore of one base name differ.
    bool operator==(const AnimOrChore& other) const { return GetName() == other.GetName(); }
    bool operator!=(const AnimOrChore& other) const { return !(*this == other); }

    // Only the one handle is bound afterwards.
    void SetAnimation(HandleObjectInfo* record);
    void SetChore(HandleObjectInfo* record);
    // By the name's extension, compared case-sensitively: "anm" binds the
    // animation, "chore" the chore; anything else leaves the reference empty and,
    // unless the name is empty, is reported as a handle reports a name of another
    // class (ReportNotPlayable).
    void SetName(const String& name);
    // The report of `name` (of the class `held`, null when of none) given for a reference.
    static void ReportNotPlayable(const String& name, const MetaClassDescription* held);
    const String& GetName() const;

    // One lock on each bound resource; a second Lock adds none.
    void Lock();
    bool IsLocked() const { return mbLocked; }

    // The animation (loaded when needed), else the chore, else null.
    void* GetObject() const;
    MetaClassDescription* GetTypeDescription() const;
    // Seconds; 0 when neither resolves.
    float GetLength() const;
    bool IsSet() const { return GetObject() != nullptr; }
    bool IsEmpty() const { return !IsSet(); }

    // Key reduction's test: the handles of the first resource of `a` that is in
    // memory or loads now are compared; false when neither resolves.
    static bool Equivalent(const AnimOrChore& a, const AnimOrChore& b);

    static MetaOperationFn MetaOperation_ConvertFrom;
    static MetaOperationFn MetaOperation_ToString;
    static MetaOperationFn MetaOperation_FromString;
    static MetaOperationFn MetaOperation_Equivalence;
    static MetaOperationFn MetaOperation_LoadDependantResources;
    static MetaClassDescription* RegisterMetaMembers();

private:
    void Unlock();

    bool mbLocked = false;
    // The records locked by Lock, each holding one handle count and one lock.
    HandleBase mLockedAnim;
    HandleBase mLockedChore;
};

template <> struct MetaTypeName<AnimOrChore> : MetaNamed<"class AnimOrChore"> {};

// --- Script side ---
// ScriptManager::PushValue of a reference: the table of its chore's resource
// when that loads, else of its animation's, else nil. Scripts are handed the
// chore first, unlike the engine's own lookups. False for any other description.
bool PushAnimOrChoreValue(lua_State* L, const void* value, MetaClassDescription* description);
// A property key of type AnimOrChore set from a script argument naming an
// animation or a chore (anything else sets nothing; a resource of another class is
// reported). False for any other key type.
bool SetAnimOrChoreKeyFromScript(lua_State* L, PropertySet* set, const String& key, MetaClassDescription* keyType,
                                 int index);

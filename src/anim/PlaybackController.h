#pragma once
// The play clock: everything that plays over time (animations, chores, dialogs,
// sounds, movies, waiting script threads) runs under a PlaybackController. It
// keeps a time inside a play range, a rate, a contribution (the weight of what
// it drives, the target of fades), a loop count, a mixing priority and three
// callback lists through which its owners learn that it completed, stopped, or
// started or stopped playing.
//
// Life: controllers live in one global table in order of creation and are
// counted through Ptr<PlaybackController> (and the callbacks that target them,
// a child's parent link, a script's hold). Only the frame update (UpdateAll,
// or CollectUnreferenced) deletes one, once nothing counts it; so a creator
// takes a reference at once, and owners drop theirs in the stop callbacks they
// install.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionList.h"
#include "resource/HandleBase.h"
#include "resource/ObjOwner.h"

struct lua_State;
class HandleObjectInfo;
class Scene;

class PlaybackController : public ObjOwner {
public:
    // Bits of mFlags.
    enum : uint32_t {
        eSkipSparseValues = 0x1,    // chore agent instances leave out values of fewer than two keys
        eOwnerTimed = 0x2,          // not advanced: the owner sets the time
        eStartedThisFrame = 0x4,    // the next update clears it instead of advancing
        eEndReached = 0x8,          // the next update completes the controller
        ePlaying = 0x10,            // the root's bit counts
        ePaused = 0x20,
        eLooping = 0x40,
        eCallbacksSuppressed = 0x80, // no completion or stop callbacks; the root's bit counts
        eFollowParentTime = 0x100,
        eFadingIn = 0x400,
        eFadingOut = 0x800,          // the end of the fade completes the controller
        eFadeRunning = 0x1000,
        eScriptHeld = 0x2000,
        eKeepWhenUnheld = 0x4000,    // a script letting go does not stop it
        eVoiceChannel = 0x8000,
        eTimeSyncOff = 0x20000,
        eMusicChannel = 0x40000,
        eEndPause = 0x80000,         // at the end it stays paused on its last time
        eDrift = 0x100000,           // a script letting go does not stop it
        eAmbientChannel = 0x200000,
    };

    PlaybackController();
    // A copy (the class description's generic copy) takes the ten reflected
    // members and nothing else: it is a new root in the global list with no
    // callbacks, locks, parent or scene. Its memory belongs to whoever copied
    // it, who destroys it through the description: the frame update never
    // deletes a copy.
    PlaybackController(const PlaybackController& other);
    PlaybackController& operator=(const PlaybackController&) = delete;
    virtual ~PlaybackController();

    // The engine heap, for controllers made with `new` and by the class description alike.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // --- Queries ---
    // GetTime, GetTotalContribution and IsPlaying run for every source of
    // every mixer each frame: inline, they cost a few loads per level of the
    // parent chain.
    // mTime of the first controller up the parent chain (from this one) that
    // does not follow its parent's time.
    float GetTime() const {
        const PlaybackController* c = this;
        while (c->HasFlags(eFollowParentTime) && c->mpParent) c = c->mpParent.Get();
        return c->mTime;
    }
    // This controller's contribution times its parent's total (multiplied in
    // that order, so a chain's rounding is the same however deep it is).
    float GetTotalContribution() const {
        const PlaybackController* parent = mpParent.Get();
        if (!parent) return mContribution;
        if (!parent->mpParent) return mContribution * parent->mContribution;
        return mContribution * parent->GetTotalContribution();
    }
    float GetTotalTimeScale();
    bool IsPlaying() const { return GetRoot()->HasFlags(ePlaying); }
    // The root's paused bit (what the mixers of relative root motion skip).
    bool IsRootPaused() const { return GetRoot()->HasFlags(ePaused); }
    bool IsCallbacksSuppressed() const { return GetRoot()->HasFlags(eCallbacksSuppressed); }
    Ptr<PlaybackController> GetParent() const { return mpParent; }
    Ptr<PlaybackController> GetTopController() { return Ptr<PlaybackController>(GetRoot()); }
    // The root's scene while it exists, else null.
    Scene* GetScene();
    String GetObjectName() const;

    bool HasFlags(uint32_t bits) const { return (Bits() & bits) != 0; }
    void SetFlags(uint32_t bits) { mFlags.mFlags = int(Bits() | bits); }
    void ClearFlags(uint32_t bits) { mFlags.mFlags = int(Bits() & ~bits); }
    void SetFlagsTo(uint32_t bits, bool on) { on ? SetFlags(bits) : ClearFlags(bits); }
    uint32_t Bits() const { return uint32_t(mFlags.mFlags); }

    // --- Setters ---
    // Length and play range [0, length]; the time stays.
    void SetLength(float length);
    void SetPriority(int priority);
    void SetGroup(const String& group);
    // Wraps (looping) or stops at the length, then keeps the time in the play range.
    void SetTime(float time);
    void SetTimePercent(float fraction) { SetTime(fraction * mLength); }
    // The two ends stay at least 0.05 s apart.
    void SetPlayRangeStart(float time);
    void SetPlayRangeEnd(float time);
    float GetPlayRangeStart() const { return mPlayRangeStart; }
    float GetPlayRangeEnd() const { return mPlayRangeEnd; }
    // From `from` to `to` over `seconds` of unscaled frame time; at once when
    // there is no time or nothing to fade.
    void SetFade(float seconds, float from, float to);
    // Sets the root's scene (its weak id).
    void SetScene(Scene* scene);
    // Leaves an old parent (its stop callback removed, its reference dropped)
    // and follows the new one until that one stops.
    void SetParent(PlaybackController* parent);
    // One lock (and one handle) on the record, held while what plays from it is
    // handed out: released once the stop callbacks have run, or when the
    // controller goes. A locked record refuses Unload and Revert whatever its
    // class (HandleObjectInfo::IsInUse), so the chores and sounds to come get
    // that by locking their resources here.
    void AddResource(HandleObjectInfo* info);
    // Releases the locks taken so far; the entries stay until the controller goes.
    void UnlockResources();
    // Releases the one lock on `info` still held here, ahead of the others (for an
    // owner that has already taken back what it was handed); false when none is held.
    bool UnlockResource(const HandleObjectInfo* info);
    int GetResourceCount() const { return mLockedResources.mSize; }

    // --- Play state ---
    void SetPlaying(bool on);
    void SetPlayingIfChanged(bool on);
    // Follows `source`: playing exactly while its root plays (the play-state
    // callbacks run each time). Chore tracks follow their chore this way.
    void SetPlayingFrom(PlaybackController* source);
    // FireStopped, as a callback of another controller's stop list.
    void FireStoppedFrom(PlaybackController* source);
    void Play();
    void Pause();
    // Clears playing without calling the stop callbacks.
    void Stop();
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    // The play's end, the one way a play completes: its completion callbacks, then its
    // stop callbacks unless one of those stopped it already (its owners hear of the stop
    // once). A script woken by the end goes on only after both, once the play has let
    // go of what it held: what it does next (unload what it waited for, play it again)
    // finds that free.
    void End();
    // End, where the play may have been stopped since GetStopCount answered
    // `stopCount`: that stop was its stop.
    void EndSince(uint32_t stopCount);
    void FireStopped();
    // Rises with every FireStopped: lets a caller that may stop the clock in
    // several ways tell whether one of them already did.
    uint32_t GetStopCount() const { return mStopCount; }
    // One time step (the frame update's), `seconds` of unscaled frame time.
    void Advance(float seconds);

    // --- Callbacks (owned by the controller) ---
    // Each is called with (this controller, PlaybackController's description).
    void AddCompletedCallback(FunctionBase* callback) { mCompletedCallbacks.Add(callback); }
    void AddStoppedCallback(FunctionBase* callback) { mStoppedCallbacks.Add(callback); }
    void AddPlayStateCallback(FunctionBase* callback) { mPlayStateCallbacks.Add(callback); }
    FunctionList& GetCompletedCallbacks() { return mCompletedCallbacks; }
    FunctionList& GetStoppedCallbacks() { return mStoppedCallbacks; }
    FunctionList& GetPlayStateCallbacks() { return mPlayStateCallbacks; }
    // Removes and deletes the first callback of `list` calling `fn` on `target`.
    template <class C>
    static bool RemoveCallback(FunctionList& list, C* target, void (C::*fn)(PlaybackController*)) {
        Method<C, PlaybackController> probe(target, fn);
        return list.RemoveFirst([&](const FunctionBase& cb) { return cb.IsSameCallback(probe); });
    }
    // The stop callback a child puts on its parent.
    void OnParentStopped(PlaybackController* parent);

    // --- Counting ---
    int ModifyRefCount(int delta) { return mRefCount += delta; }
    // Rises with every controller made (copies included): an order that is the
    // same on every run, unlike addresses.
    uint64_t GetSerial() const { return mSerial; }
    // The script's hold (MetaOp_ScriptLock / MetaOp_ScriptUnlock): counted, so
    // with several script tables on one controller only the last one's release
    // acts. The release stops a controller left looping or paused unless
    // it keeps playing (0x4000), fades out or drifts; answers the new count.
    void OnScriptLock();
    int OnScriptUnlock();
    int GetScriptHoldCount() const { return mScriptHolds; }

    // --- All controllers ---
    // The frame update: advances every controller by `seconds`, completes and
    // stops those that reached their end, then deletes the unreferenced ones
    // (repeating while deletions free others). Reached again from inside a
    // walk (a callback that collects or stops all), it leaves the deleting to
    // the walk in progress.
    static void UpdateAll(float seconds);
    static void CollectUnreferenced() { UpdateAll(0.0f); }
    // Completes and stops every controller, then collects.
    static void StopAll();
    // The controllers in order of creation: the oldest, and the one after
    // `controller`; null past the newest.
    static PlaybackController* GetFirst();
    static PlaybackController* GetNext(const PlaybackController* controller);
    static int GetCount();
    // Whether this play ends by itself (and so runs its callbacks, waking what waits
    // on it): playing, unpaused, with its own time moving towards an end, or a fade
    // or end already under way. A loop, a paused play, one at time scale 0 and one
    // whose owner or parent sets its time do not.
    bool CanEndByItself();
    // Why it does not ("loops", "is paused", ...), for a report naming what waits on it.
    const char* WhyNoEndByItself();
    // Whether any play ends by itself; names the first in `what` when given.
    static bool AnyCanEndByItself(String* what);

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOpResult MetaOperation_ScriptLock(void*, MetaClassDescription*, MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_ScriptUnlock(void*, MetaClassDescription*, MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void*);

    // The reflected members are mName, mRefCount, mLength, mTime, mTimeScale,
    // mContribution, mFlags, mLoops, mGroup and mPriority, registered in that
    // order. They are declared in another: the fields the frame update reads
    // fill one 64-byte line of the controller (whose memory is 64-aligned),
    // the rest come after.
    String mName;

private:
    static uint64_t NextSerial();
    uint64_t mSerial = NextSerial();

public:
    // --- the frame update's line ---
    int32_t mRefCount = 0;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    Flags mFlags;
    int32_t mLoops = 0;
    int32_t mPriority = 0;

private:
    friend struct ControllerTable;

    PlaybackController* GetRoot() {
        PlaybackController* c = this;
        while (c->mpParent) c = c->mpParent.Get();
        return c;
    }
    const PlaybackController* GetRoot() const {
        const PlaybackController* c = this;
        while (c->mpParent) c = c->mpParent.Get();
        return c;
    }
    void CallCallbacks(FunctionList& list);
    // The completion callbacks alone.
    void FireCompleted();
    // End, stopped unless stopped since `stops`; at the end the frame update reached,
    // the reached bit goes after the completion and one that pauses on its last time
    // is not stopped.
    void EndPlay(uint32_t stops, bool reachedEnd);
    // The frame update's step of one controller: inline for a playing root in
    // no scene, StepOther for the rest.
    void Step(float dt);
    // Clears the started bit, or completes the controller, or advances it.
    void StepOther(float dt);
    // The fade's step; p is the parent's total contribution (1 for a root).
    void StepFade(float dt, float p);
    // Sets the stepped time: within the play range as it is, else wrapped,
    // stopped at the end, or kept.
    void SetSteppedTime(float t);
    // Leaves the parent: its stop callback on us removed, its reference dropped.
    void DetachFromParent();

    float mPlayRangeStart = 0.0f;
    float mPlayRangeEnd = 0.0f;
    float mFadeRate = 0.0f;
    float mFadeTarget = 0.0f;
    Ptr<PlaybackController> mpParent;
    // The root's scene, as a weak id: the scene is resolved each time it is needed.
    uint32_t mSceneWeakId = 0;
    bool mbCopy = false;
    // --- end of the frame update's line ---

    // The slot in the global table (the frame update walks the table, not a list).
    int32_t mTableIndex = -1;
    // Entries [0, mUnlockedCount) had their lock released by UnlockResources.
    int mUnlockedCount = 0;
    DCArray<HandleBase> mLockedResources;
    FunctionList mCompletedCallbacks;
    FunctionList mStoppedCallbacks;
    FunctionList mPlayStateCallbacks;
    int32_t mScriptHolds = 0;
    uint32_t mStopCount = 0;

public:
    String mGroup;
};

inline void PtrModifyRefCount(PlaybackController* controller, int delta) { controller->ModifyRefCount(delta); }

template <> struct MetaTypeName<PlaybackController> : MetaNamed<"class PlaybackController"> {};

// --- Script side (PlaybackControllerScriptFunctions.cpp) ---
// ScriptManager::PushValue of a controller: every push makes a new script
// table that Lua's collector owns (binding it is one script hold). False for
// any other description.
bool PushPlaybackControllerValue(lua_State* L, const void* value, MetaClassDescription* description);

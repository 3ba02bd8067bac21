#include "anim/PlaybackController.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Seams.h"
#include "resource/HandleObjectInfo.h"
#include "resource/WeakPtr.h"
#include "script/ScriptThreads.h"

// Every controller in order of creation, as pointers in one block: the frame
// update walks it without chasing a link through each controller, so the
// loads of many controllers are in flight at once. A controller that goes
// leaves a hole (null) that a compaction outside the walks closes.
struct ControllerTable {
    PlaybackController** items = nullptr;
    int size = 0;
    int capacity = 0;
    int live = 0;
    int holes = 0;
    int newest = -1;  // the slot of the newest controller; -1 when there is none

    void Add(PlaybackController* c) {
        if (size == capacity) Grow();
        c->mTableIndex = newest = size;
        items[size++] = c;
        ++live;
    }
    void Remove(PlaybackController* c) {
        items[c->mTableIndex] = nullptr;
        while (newest >= 0 && !items[newest]) --newest;
        c->mTableIndex = -1;
        --live;
        ++holes;
    }
    // The first slot from `i` on holding a controller; `size` when none does.
    int NextLive(int i) const {
        while (i < size && !items[i]) ++i;
        return i;
    }
    // Calls fn on every controller as a walk along a list would: the one after
    // a controller is the one that followed it before fn ran, and controllers
    // made while fn runs on the newest are left out.
    template <class F> void Walk(F&& fn) {
        for (int i = 0; i < size; ++i) {
            PlaybackController* c = items[i];
            if (!c) continue;
            const bool last = i == newest;
            fn(c);
            if (last) return;
        }
    }
    // Closes the holes, keeping the order. Never during a walk: it holds indices.
    void Compact() {
        if (holes == 0) return;
        int kept = 0;
        for (int i = 0; i < size; ++i)
            if (PlaybackController* c = items[i]) {
                c->mTableIndex = kept;
                items[kept++] = c;
            }
        size = kept;
        newest = kept - 1;
        holes = 0;
    }

private:
    void Grow() {
        const int grown = capacity ? capacity * 2 : 256;
        auto** bigger = static_cast<PlaybackController**>(EngineAlloc(size_t(grown) * sizeof(PlaybackController*)));
        if (!bigger) throw std::bad_alloc();
        if (size) std::memcpy(static_cast<void*>(bigger), items, size_t(size) * sizeof(PlaybackController*));
        EngineFree(items);
        items = bigger;
        capacity = grown;
    }
};

namespace {

// Never destroyed: controllers held by other statics may outlive any destructor order.
constinit ControllerTable gControllers;

// Walks over the global table in progress (UpdateAll's and StopAll's). While
// one runs nothing may delete a controller, since the walk holds the next one.
int gWalkDepth = 0;
// A collection asked for while a walk ran; the outermost update does it.
bool gCollectRequested = false;

struct WalkScope {
    WalkScope() { ++gWalkDepth; }
    ~WalkScope() { --gWalkDepth; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
};

// The scene's time scale through the scenes' seam; 1 while scenes are not built.
float SceneTimeScale(Scene* scene) {
    if (!Seams::SceneTimeScale.IsFilled()) {
        Seams::SceneTimeScale(scene);
        return 1.0f;
    }
    return Seams::SceneTimeScale(scene);
}

Scene* ResolveScene(uint32_t weakId) { return static_cast<Scene*>(WeakSlotTableOf<Scene>::Get().Resolve(weakId)); }

void Report(const PlaybackController& controller, int level = 0) { ConsoleReport(level, nullptr, controller.mName); }

// Wraps a looping time that left the range by one range width per loop. A
// jump of many widths wraps at once: stepping a large float down by one width
// can leave it unchanged.
// The loop count stops at its largest: a vast scale wraps by more than an int
// holds in every frame.
void AddLoops(int32_t& loops, float wraps) {
    const int64_t room = int64_t(INT32_MAX) - loops;
    loops += int32_t(wraps >= float(room) ? room : int64_t(wraps));
}

float WrapForward(float t, float start, float end, int32_t& loops) {
    float width = end - start;
    if (!std::isfinite(t) || !(width > 0.0f)) return t;
    if ((t - end) / width > 64.0f) {
        AddLoops(loops, std::floor((t - start) / width));
        return start + std::fmod(t - start, width);
    }
    do {
        t -= width;
        AddLoops(loops, 1.0f);
    } while (t > end);
    return t;
}

float WrapBackward(float t, float start, float end, int32_t& loops) {
    float width = end - start;
    if (!std::isfinite(t) || !(width > 0.0f)) return t;
    if ((start - t) / width > 64.0f) {
        AddLoops(loops, std::ceil((start - t) / width));
        float back = std::fmod(start - t, width);
        return back > 0.0f ? end - back : start;
    }
    do {
        t += width;
        AddLoops(loops, 1.0f);
    } while (t < start);
    return t;
}

}  // namespace

void* PlaybackController::operator new(size_t size) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(PlaybackController, mRefCount) % 64 == 0 &&
                      offsetof(PlaybackController, mbCopy) < offsetof(PlaybackController, mRefCount) + 64,
                  "the frame update's fields fill one line");
#pragma GCC diagnostic pop
    void* block = EngineHeap::Get().AllocAligned(size, 64);
    if (!block) throw std::bad_alloc();
    return block;
}
void PlaybackController::operator delete(void* block) { EngineFree(block); }

uint64_t PlaybackController::NextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

PlaybackController::PlaybackController() { gControllers.Add(this); }

PlaybackController::PlaybackController(const PlaybackController& other)
    : ObjOwner(),
      mName(other.mName),
      mRefCount(other.mRefCount),
      mLength(other.mLength),
      mTime(other.mTime),
      mTimeScale(other.mTimeScale),
      mContribution(other.mContribution),
      mFlags(other.mFlags),
      mLoops(other.mLoops),
      mPriority(other.mPriority),
      mbCopy(true),
      mGroup(other.mGroup) {
    gControllers.Add(this);
}

PlaybackController::~PlaybackController() {
    UnlockResources();
    DetachFromParent();
    gControllers.Remove(this);
    mPlayStateCallbacks.Clear();
    mStoppedCallbacks.Clear();
    mCompletedCallbacks.Clear();
    // The entries, the names and the object data go with the members and the base.
}

PlaybackController* PlaybackController::GetFirst() {
    const int i = gControllers.NextLive(0);
    return i < gControllers.size ? gControllers.items[i] : nullptr;
}

PlaybackController* PlaybackController::GetNext(const PlaybackController* controller) {
    const int i = gControllers.NextLive(controller->mTableIndex + 1);
    return i < gControllers.size ? gControllers.items[i] : nullptr;
}

int PlaybackController::GetCount() { return gControllers.live; }

float PlaybackController::GetTotalTimeScale() {
    // This controller's own scene, as it was set on it.
    if (mSceneWeakId)
        if (Scene* scene = ResolveScene(mSceneWeakId)) return mTimeScale * SceneTimeScale(scene);
    return mTimeScale;
}

Scene* PlaybackController::GetScene() {
    const PlaybackController* root = GetRoot();
    return root->mSceneWeakId ? ResolveScene(root->mSceneWeakId) : nullptr;
}

bool PlaybackController::CanEndByItself() {
    if (!IsPlaying()) return false;
    // Completed at the next update, or just started: the next frame tells.
    if (HasFlags(eEndReached | eStartedThisFrame)) return true;
    if (HasFlags(ePaused | eOwnerTimed) || IsRootPaused()) return false;
    if (HasFlags(eFadeRunning)) return true;
    if (HasFlags(eLooping) || (HasFlags(eFollowParentTime) && mpParent)) return false;
    if (mLength < 0.0001f) return true;
    Scene* scene = GetScene();
    return mTimeScale * (scene ? SceneTimeScale(scene) : 1.0f) != 0.0f;
}

const char* PlaybackController::WhyNoEndByItself() {
    if (!IsPlaying()) return "does not play";
    if (HasFlags(ePaused) || IsRootPaused()) return "is paused";
    if (HasFlags(eOwnerTimed)) return "has its time set by its owner";
    if (HasFlags(eLooping)) return "loops";
    if (HasFlags(eFollowParentTime) && mpParent) return "follows a play that does not end by itself";
    return "plays at time scale 0";
}

bool PlaybackController::AnyCanEndByItself(String* what) {
    for (PlaybackController* c = GetFirst(); c; c = GetNext(c)) {
        if (!c->CanEndByItself()) continue;
        if (what) *what = String("the play \"").append(c->mName).append("\" goes on to its end");
        return true;
    }
    return false;
}

String PlaybackController::GetObjectName() const { return "Controller: " + mName; }

void PlaybackController::SetLength(float length) {
    mLength = length;
    mPlayRangeStart = 0.0f;
    mPlayRangeEnd = length;
}

void PlaybackController::SetPriority(int priority) {
    if (mPriority != priority) mPriority = priority;
}

void PlaybackController::SetGroup(const String& group) {
    if (!(mGroup == group)) mGroup = group;
}

void PlaybackController::SetTime(float t) {
    if (t > mLength && !HasFlags(eLooping)) t = mLength;
    if (t > mLength || t < 0.0f) {
        t = std::fmod(t, mLength);
        if (t < 0.0f) t += mLength;
    }
    if (mPlayRangeEnd > mPlayRangeStart) {
        if (t < mPlayRangeStart) t = mPlayRangeStart;
        if (t > mPlayRangeEnd) t = mPlayRangeEnd;
    }
    if (!std::isfinite(t)) {
        Report(*this);
        t = 0.0f;
    }
    mTime = t;
}

void PlaybackController::SetPlayRangeStart(float t) {
    float start = t > 0.0f ? t : 0.0f;
    if (start > mPlayRangeEnd - 0.05f) start = mPlayRangeEnd - 0.05f;
    mPlayRangeStart = start;
    SetTime(mTime);
}

void PlaybackController::SetPlayRangeEnd(float t) {
    float end = t < mLength ? t : mLength;
    if (end < mPlayRangeStart + 0.05f) end = mPlayRangeStart + 0.05f;
    mPlayRangeEnd = end;
    SetTime(mTime);
}

void PlaybackController::SetFade(float seconds, float from, float to) {
    if (from != to && seconds > 0.0f) {
        mContribution = from;
        mFadeTarget = to;
        mFadeRate = (to - from) / seconds;
        SetFlags(eFadeRunning);
    } else {
        mContribution = to;
        ClearFlags(eFadingIn | eFadingOut | eFadeRunning);
    }
}

void PlaybackController::SetScene(Scene* scene) {
    GetRoot()->mSceneWeakId = scene ? Seams::SceneWeakId(scene) : 0;
}

void PlaybackController::DetachFromParent() {
    if (!mpParent) return;
    RemoveCallback(mpParent->mStoppedCallbacks, this, &PlaybackController::OnParentStopped);
    mpParent.Clear();
}

void PlaybackController::SetParent(PlaybackController* parent) {
    DetachFromParent();
    mpParent = parent;
    if (parent)
        parent->mStoppedCallbacks.Add(
            Method<PlaybackController, PlaybackController>::Create(this, &PlaybackController::OnParentStopped));
}

void PlaybackController::OnParentStopped(PlaybackController* parent) {
    // The child plays on as a root of its own.
    if (parent && parent == mpParent.Get()) DetachFromParent();
}

void PlaybackController::AddResource(HandleObjectInfo* info) {
    if (!info) return;
    info->ModifyLockCount(+1);
    mLockedResources.Push(HandleBase(info));
}

void PlaybackController::UnlockResources() {
    for (int i = mUnlockedCount; i < mLockedResources.mSize; ++i)
        if (HandleObjectInfo* info = mLockedResources.mpStorage[i].mpHandleObjectInfo) info->ModifyLockCount(-1);
    mUnlockedCount = mLockedResources.mSize;
}

bool PlaybackController::UnlockResource(const HandleObjectInfo* info) {
    if (!info) return false;
    for (int i = mUnlockedCount; i < mLockedResources.mSize; ++i) {
        if (mLockedResources.mpStorage[i].mpHandleObjectInfo != info) continue;
        // Moved into the released prefix, so that UnlockResources passes it by.
        std::swap(mLockedResources.mpStorage[i], mLockedResources.mpStorage[mUnlockedCount]);
        ++mUnlockedCount;
        mLockedResources.mpStorage[mUnlockedCount - 1].mpHandleObjectInfo->ModifyLockCount(-1);
        return true;
    }
    return false;
}

void PlaybackController::CallCallbacks(FunctionList& list) {
    list.Call(this, GetMetaClassDescription<PlaybackController>());
}

void PlaybackController::SetPlaying(bool on) {
    SetFlagsTo(ePlaying, on);
    CallCallbacks(mPlayStateCallbacks);
}

void PlaybackController::SetPlayingFrom(PlaybackController* source) {
    SetPlaying(source && source->IsPlaying());
}

void PlaybackController::FireStoppedFrom(PlaybackController*) { FireStopped(); }

void PlaybackController::SetPlayingIfChanged(bool on) {
    if (IsPlaying() != on) SetPlaying(on);
}

void PlaybackController::Play() {
    if (!IsPlaying()) SetPlaying(true);
    SetFlags(eStartedThisFrame);
    ClearFlags(ePaused);
}

void PlaybackController::Pause() {
    if (!IsPlaying()) SetPlaying(true);
    SetFlags(eStartedThisFrame | ePaused);
}

void PlaybackController::Stop() {
    ClearFlags(eStartedThisFrame | ePaused);
    if (IsPlaying()) SetPlaying(false);
}

void PlaybackController::FadeIn(float seconds) {
    if (seconds > 0.0f) {
        ClearFlags(eFadingOut | eFadeRunning);
        SetFlags(eFadingIn);
        SetFade(seconds, 0.0f, GetTotalContribution());
    }
    Play();
}

void PlaybackController::FadeOut(float seconds) {
    float c = GetTotalContribution();
    if (c > 0.0f && seconds > 0.0f) {
        ClearFlags(eFadingIn | eFadeRunning);
        SetFlags(eFadingOut);
        SetFade(seconds, c, 0.0f);
    } else {
        Stop();
        FireStopped();
    }
}

void PlaybackController::FireCompleted() {
    if (!IsCallbacksSuppressed()) CallCallbacks(mCompletedCallbacks);
}

void PlaybackController::End() { EndPlay(mStopCount, false); }

void PlaybackController::EndSince(uint32_t stopCount) { EndPlay(stopCount, false); }

void PlaybackController::EndPlay(uint32_t stops, bool reachedEnd) {
    ScriptManager::ResumeAfterEnd waiters;
    FireCompleted();
    if (reachedEnd) {
        ClearFlags(eEndReached);
        // One that pauses on its last time completes without stopping.
        if (HasFlags(ePaused)) return;
    }
    if (mStopCount == stops) FireStopped();
}

void PlaybackController::FireStopped() {
    ++mStopCount;
    if (IsPlaying()) SetPlaying(false);
    if (IsCallbacksSuppressed()) return;
    CallCallbacks(mStoppedCallbacks);
    // Every owner has now taken back what it was handed (mixer sources,
    // bindings): nothing points into the resources any more, so they are no
    // longer in use, even while a script still holds this controller.
    UnlockResources();
}

inline void PlaybackController::Step(float dt) {
    // The common case in one test: a playing root in no scene, with a length
    // and nothing pending from the last frame. It runs at its own rate, with no
    // scale to look up and no parent.
    constexpr uint32_t kState = ePlaying | eOwnerTimed | ePaused | eStartedThisFrame | eEndReached;
    const bool root = (reinterpret_cast<uintptr_t>(mpParent.Get()) | mSceneWeakId) == 0;
    if (!(((Bits() & kState) == ePlaying) & !(mLength < 0.0001f) & root)) return StepOther(dt);
    const float t = mTime + mTimeScale * dt;
    if (HasFlags(eFadeRunning)) StepFade(dt, 1.0f);
    // Inside the play range and the length SetTime keeps the time as it is.
    if ((mPlayRangeStart <= t) & (t <= mPlayRangeEnd) & (0.0f <= t) & (t <= mLength) & std::isfinite(t)) {
        mTime = t;
        return;
    }
    SetSteppedTime(t);
}

void PlaybackController::StepOther(float dt) {
    if (HasFlags(eStartedThisFrame)) {
        ClearFlags(eStartedThisFrame);
    } else if (HasFlags(eEndReached)) {
        EndPlay(mStopCount, true);
    } else {
        Advance(dt);
    }
}

void PlaybackController::Advance(float dt) {
    if (!HasFlags(ePlaying) || HasFlags(eOwnerTimed | ePaused)) return;
    if (mLength < 0.0001f) {
        Report(*this);
        End();
        return;
    }
    Scene* scene = GetScene();
    float sceneScale = scene ? SceneTimeScale(scene) : 1.0f;
    float base = HasFlags(eFollowParentTime) && mpParent ? mpParent->GetTime() : mTime;
    float t = base + sceneScale * mTimeScale * dt;
    if (HasFlags(eFadeRunning)) StepFade(dt, mpParent ? mpParent->GetTotalContribution() : 1.0f);
    SetSteppedTime(t);
}

inline void PlaybackController::StepFade(float dt, float p) {
    // Fades run in unscaled frame time.
    float c = p * mContribution + dt * mFadeRate;
    mContribution = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    float q = p * mContribution;
    if (mFadeRate > 0.0f) {
        if (q >= mFadeTarget) {
            mContribution = mFadeTarget;
            ClearFlags(eFadingIn | eFadingOut | eFadeRunning);
        }
    } else if (q <= mFadeTarget) {
        mContribution = mFadeTarget;
        ClearFlags(eFadeRunning);
        if (HasFlags(eFadingOut)) {
            ClearFlags(eFadingOut);
            SetFlags(eEndReached);
        }
    }
}

void PlaybackController::SetSteppedTime(float t) {
    float start = mPlayRangeStart, end = mPlayRangeEnd;
    if (start <= t && t <= end) {
        SetTime(t);
    } else if (HasFlags(eLooping)) {
        if (mTimeScale > 0.0f)
            SetTime(t > end ? WrapForward(t, start, end, mLoops) : t);
        else
            SetTime(t < start ? WrapBackward(t, start, end, mLoops) : t);
    } else if (t > end) {
        SetTime(end);
        SetFlags(HasFlags(eEndPause) ? (eEndReached | ePaused) : eEndReached);
    } else if (t < start) {
        SetTime(start);
        SetFlags(eEndReached);
    }
}

void PlaybackController::OnScriptLock() {
    ++mScriptHolds;
    SetFlags(eScriptHeld);
    ModifyRefCount(+1);
}

int PlaybackController::OnScriptUnlock() {
    if (mScriptHolds > 0) --mScriptHolds;
    if (mScriptHolds == 0) {
        ClearFlags(eScriptHeld);
        if (!HasFlags(eKeepWhenUnheld) && HasFlags(ePlaying) && HasFlags(ePaused | eLooping) &&
            !HasFlags(eFadingOut | eDrift)) {
            Report(*this, 2);
            Stop();
            FireStopped();
        }
    }
    return ModifyRefCount(-1);
}

void PlaybackController::UpdateAll(float dt) {
    if (gWalkDepth > 0) {
        gCollectRequested = true;
        return;
    }
    for (;;) {
        int deleted = 0;
        gCollectRequested = false;
        {
            WalkScope walk;
            auto collect = [&](PlaybackController* c) {
                if (c->mRefCount == 0 && !c->mbCopy) {
                    delete c;
                    ++deleted;
                }
            };
            if (dt > 0.0f) {
                gControllers.Walk([&](PlaybackController* c) {
                    c->Step(dt);
                    collect(c);
                });
            } else {
                gControllers.Walk(collect);
            }
        }
        gControllers.Compact();
        if (deleted == 0 && !gCollectRequested) break;
        dt = 0.0f;
    }
}

void PlaybackController::StopAll() {
    {
        WalkScope walk;
        gControllers.Walk([](PlaybackController* c) { c->End(); });
    }
    UpdateAll(0.0f);
}

MetaOpResult PlaybackController::MetaOperation_ScriptLock(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                          void*) {
    static_cast<PlaybackController*>(object)->OnScriptLock();
    return eMetaOpSuccess;
}

MetaOpResult PlaybackController::MetaOperation_ScriptUnlock(void* object, MetaClassDescription*,
                                                            MetaMemberDescription*, void*) {
    static_cast<PlaybackController*>(object)->OnScriptUnlock();
    return eMetaOpSuccess;
}

MetaOpResult PlaybackController::MetaOperation_GetObjectName(void* object, MetaClassDescription*,
                                                             MetaMemberDescription*, void* userData) {
    *static_cast<String*>(userData) = static_cast<PlaybackController*>(object)->GetObjectName();
    return eMetaOpSuccess;
}

MetaClassDescription* PlaybackController::RegisterMetaMembers() {
    MetaRegistrar<PlaybackController> r;
    r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &PlaybackController::MetaOperation_ScriptLock);
    r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &PlaybackController::MetaOperation_ScriptUnlock);
    r.Operation<eMetaOpGetObjectName>("\"MetaOp_GetObjectNameID\"", &PlaybackController::MetaOperation_GetObjectName);
    r.Member<&PlaybackController::mName>("mName");
    r.Member<&PlaybackController::mRefCount, int>("mRefCount");
    r.Member<&PlaybackController::mLength>("mLength");
    r.Member<&PlaybackController::mTime>("mTime");
    r.Member<&PlaybackController::mTimeScale>("mTimeScale");
    r.Member<&PlaybackController::mContribution>("mContribution");
    r.Member<&PlaybackController::mFlags>("mFlags");
    r.Member<&PlaybackController::mLoops, int>("mLoops");
    r.Member<&PlaybackController::mGroup>("mGroup");
    r.Member<&PlaybackController::mPriority, int>("mPriority");
    return r.Done();
}

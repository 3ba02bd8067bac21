#include "anim/PlaybackController.h"

#include <cmath>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Seams.h"
#include "resource/HandleObjectInfo.h"
#include "resource/WeakPtr.h"

namespace {

LinkedList<PlaybackController> gControllers;

// Walks over the global list in progress (UpdateAll's and StopAll's). While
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

void Report(const PlaybackController& controller, int level = 0) { ConsoleReport(level, nullptr, controller.mName); }

// Wraps a looping time that left the range by one range width per loop. A
// jump of many widths wraps at once: stepping a large float down by one width
// can leave it unchanged.
float WrapForward(float t, float start, float end, int32_t& loops) {
    float width = end - start;
    if (!std::isfinite(t) || !(width > 0.0f)) return t;
    if ((t - end) / width > 64.0f) {
        float wraps = std::floor((t - start) / width);
        loops += wraps >= 2147483647.0f ? 2147483647 : int32_t(wraps);
        return start + std::fmod(t - start, width);
    }
    do {
        t -= width;
        ++loops;
    } while (t > end);
    return t;
}

float WrapBackward(float t, float start, float end, int32_t& loops) {
    float width = end - start;
    if (!std::isfinite(t) || !(width > 0.0f)) return t;
    if ((start - t) / width > 64.0f) {
        float wraps = std::ceil((start - t) / width);
        loops += wraps >= 2147483647.0f ? 2147483647 : int32_t(wraps);
        float back = std::fmod(start - t, width);
        return back > 0.0f ? end - back : start;
    }
    do {
        t += width;
        ++loops;
    } while (t < start);
    return t;
}

}  // namespace

void* PlaybackController::operator new(size_t size) { return EngineAlloc(size); }
void PlaybackController::operator delete(void* block) { EngineFree(block); }

uint64_t PlaybackController::NextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

PlaybackController::PlaybackController() { gControllers.AddTail(this); }

PlaybackController::PlaybackController(const PlaybackController& other)
    : ListNode<PlaybackController>(),
      ObjOwner(),
      mName(other.mName),
      mRefCount(other.mRefCount),
      mLength(other.mLength),
      mTime(other.mTime),
      mTimeScale(other.mTimeScale),
      mContribution(other.mContribution),
      mFlags(other.mFlags),
      mLoops(other.mLoops),
      mGroup(other.mGroup),
      mPriority(other.mPriority),
      mbCopy(true) {
    gControllers.AddTail(this);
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

const LinkedList<PlaybackController>& PlaybackController::GetList() { return gControllers; }

PlaybackController* PlaybackController::GetRoot() {
    PlaybackController* c = this;
    while (c->mpParent) c = c->mpParent.Get();
    return c;
}

const PlaybackController* PlaybackController::GetRoot() const {
    const PlaybackController* c = this;
    while (c->mpParent) c = c->mpParent.Get();
    return c;
}

float PlaybackController::GetTime() const {
    const PlaybackController* c = this;
    while (c->HasFlags(eFollowParentTime) && c->mpParent) c = c->mpParent.Get();
    return c->mTime;
}

float PlaybackController::GetTotalContribution() const {
    return mpParent ? mContribution * mpParent->GetTotalContribution() : mContribution;
}

float PlaybackController::GetTotalTimeScale() {
    // This controller's own scene, as it was set on it.
    if (mSceneWeakId) {
        mpScene = static_cast<Scene*>(WeakSlotTableOf<Scene>::Get().Resolve(mSceneWeakId));
        if (mpScene) return mTimeScale * SceneTimeScale(mpScene);
    }
    return mTimeScale;
}

Scene* PlaybackController::GetScene() {
    PlaybackController* root = GetRoot();
    root->mpScene =
        root->mSceneWeakId ? static_cast<Scene*>(WeakSlotTableOf<Scene>::Get().Resolve(root->mSceneWeakId)) : nullptr;
    return root->mpScene;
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
    PlaybackController* root = GetRoot();
    root->mpScene = scene;
    root->mSceneWeakId = scene ? Seams::SceneWeakId(scene) : 0;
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

void PlaybackController::Advance(float dt) {
    if (!HasFlags(ePlaying) || HasFlags(eOwnerTimed | ePaused)) return;
    if (mLength < 0.0001f) {
        Report(*this);
        FireCompleted();
        FireStopped();
        return;
    }
    Scene* scene = GetScene();
    float sceneScale = scene ? SceneTimeScale(scene) : 1.0f;
    float base = HasFlags(eFollowParentTime) && mpParent ? mpParent->GetTime() : mTime;
    float t = base + sceneScale * mTimeScale * dt;

    if (HasFlags(eFadeRunning)) {
        // Fades run in unscaled frame time.
        float p = mpParent ? mpParent->GetTotalContribution() : 1.0f;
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
            for (PlaybackController* c = gControllers.mpHead; c;) {
                PlaybackController* next = LinkedList<PlaybackController>::Next(c);
                if (dt > 0.0f) {
                    if (c->HasFlags(eStartedThisFrame)) {
                        c->ClearFlags(eStartedThisFrame);
                    } else if (c->HasFlags(eEndReached)) {
                        c->FireCompleted();
                        c->ClearFlags(eEndReached);
                        if (!c->HasFlags(ePaused)) c->FireStopped();
                    } else {
                        c->Advance(dt);
                    }
                }
                if (c->mRefCount == 0 && !c->mbCopy) {
                    delete c;
                    ++deleted;
                }
                c = next;
            }
        }
        if (deleted == 0 && !gCollectRequested) break;
        dt = 0.0f;
    }
}

void PlaybackController::StopAll() {
    {
        WalkScope walk;
        for (PlaybackController* c = gControllers.mpHead; c;) {
            PlaybackController* next = LinkedList<PlaybackController>::Next(c);
            c->FireCompleted();
            c->FireStopped();
            c = next;
        }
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

/*
 * Walks an agent along a searched path, one walk at a time. PathTo ends the old walk, searches a
 * path and puts a fresh clock on the agent's animation manager; Update then moves a distance along
 * the path, and PlaceAgentOnPath turns it into a position and a damped rotation, written into the
 * two values that the clock plays. SetPath holds both ends of a walk: a path starts it at distance
 * 0, null deletes the path and ends the clock. Speed comes from the forward animation's root
 * motion, sampled through a second clock. SetAgent has to come first, since PathTo returns null
 * without an agent.
 */
#include "movement/PathMover.h"

#include <cstdio>
#include <string>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixer.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "movement/PathTo.h"
#include "movement/WalkAnimator.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

const String& AbsoluteNodeName() {
    static const String name("absoluteNode");
    return name;
}
const String& RelativeNodeName() {
    static const String name("relativeNode");
    return name;
}
const String& WalkBoxesKey() {
    static const String key("Walk Animator - Walk Boxes");
    return key;
}

// Used without a walk animator: at a frame time of 0.02 a step covers 12.5 * 0.02 = 0.25 of the
// turn still left.
constexpr float kDefaultTurnRate = 12.5f;
// How far ahead the facing looks along the path.
constexpr float kLookAhead = 0.01f;

// A playing looping clock named after the agent, in the agent's scene.
Ptr<PlaybackController> NewClock(Agent* agent, const char* suffix, float length) {
    Ptr<PlaybackController> clock(new PlaybackController);
    clock->mName = String((std::string(agent ? agent->GetName().c_str() : "") + suffix).c_str());
    clock->SetLength(length);
    clock->SetFlags(PlaybackController::eLooping);
    clock->SetScene(agent ? agent->GetScene().Get() : nullptr);
    return clock;
}

} // namespace

PathMover::PathMover() {
    mpPositionValue = new SingleValue<Vector3>;
    mpPositionValue->mName = AbsoluteNodeName();
    mpPositionValue->mFlags = eValueFlag_RootMotion;
    mpRotationValue = new SingleValue<Quaternion>;
    mpRotationValue->mName = AbsoluteNodeName();
    mpRotationValue->mFlags = eValueFlag_RootMotion;
    AddValue(mpPositionValue);
    AddValue(mpRotationValue);
}

// Delegating gives the copy two values of its own. Path, clocks and agent are not taken over, as
// two movers holding one path would both delete it.
PathMover::PathMover(const PathMover& other) : PathMover() {
    mScale = other.mScale;
    mMaxDistanceToTravel = other.mMaxDistanceToTravel;
}

PathMover::~PathMover() {
    // Comes first, while the agent is still set, because ending the controller runs callbacks.
    SetPath(nullptr);
    // Only let go: the velocity clock drove nothing but our sampling.
    mpVelocityController.Clear();
    mpForwardAnimation.Clear();
    mpAgent.Clear();
}

MetaClassDescription* PathMover::GetClassDescription() { return GetMetaClassDescription<PathMover>(); }

PathMover* PathMover::Of(Agent* agent, bool create) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<PathMover>(String(), create) : nullptr;
}

void PathMover::SetAgent(Ptr<Agent> agent) {
    if (agent == mpAgent) return;
    mpAgent = agent;
    if (AnimationManager* manager = AnimationManager::Of(agent.Get(), true)) manager->mpAgent = agent;
    mpWalkAnimator = WalkAnimator::Of(agent.Get());
}

Handle<WalkBoxes> PathMover::ChooseWalkBoxes(Agent* agent) {
    if (!agent) return Handle<WalkBoxes>();
    Handle<WalkBoxes> own;
    if (PropertySet* props = PropertySet::Resolve(agent->GetProperties()))
        props->GetKeyValue<Handle<WalkBoxes>>(WalkBoxesKey(), own, true);
    // A purged resource counts: it loads again when the walk needs it.
    if (own.IsValidAnd(true)) return own;
    Scene* scene = agent->GetScene().Get();
    return scene ? scene->GetWalkBoxes() : Handle<WalkBoxes>();
}

Ptr<PlaybackController> PathMover::PathTo(const Vector3& destination) {
    // Read before SetPath clears the path; the end of the method needs the answer.
    const bool wasWalking = mpPath.Get() != nullptr;
    SetPath(nullptr);
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    if (!node) return Ptr<PlaybackController>();
    const Handle<WalkBoxes> handle = ChooseWalkBoxes(agent);
    auto* walkBoxes = static_cast<WalkBoxes*>(handle.GetHandleObjectPointer());
    if (!walkBoxes) return Ptr<PlaybackController>();

    auto* path = new WalkPath;
    // The limit is taken at each start, so a change reaches the next walk and not the one under
    // way. Without the module the mover keeps the limit it has.
    if (::PathTo* pathTo = ::PathTo::Of(agent)) mMaxDistanceToTravel = pathTo->mMaxPathLength;
    const Vector3 start = node->GetWorldTransform().mTrans;
    // Testing for "not above 0" refuses a length that is not a number along with one of 0.
    if (!walkBoxes->FindPath(start, destination, 0.0f, *path, true) || !(path->GetLength() > 0.0f)) {
        // The failure leaves its mark on the console's state, without a text.
        if (ConsoleBase* console = ConsoleBase::GetGlobal()) {
            console->SetLevel(2);
            console->SetChannel(nullptr);
        }
        // SetPath has not taken the path over yet, so it is still ours to delete.
        delete path;
        return Ptr<PlaybackController>();
    }

    mpController = NewClock(agent, " - Path mover controller", 1.0f);
    mpController->SetFlags(PlaybackController::eDrift);
    mpController->SetPriority(-599);
    if (AnimationManager* manager = AnimationManager::Of(agent, true)) manager->AddAnimation(mpController.Get(), this, -1);
    // Stores the path and leaves the new clock alone. Passing null here would end that clock,
    // which is why the old walk was ended before the clock was made.
    SetPath(path);
    // Fills both values with the start of the new path before the clock plays, so they do not
    // still hold the last walk's place.
    PlaceAgentOnPath();
    mpController->SetLength(1.0f);
    mpController->SetFlags(PlaybackController::eLooping);
    mpController->Play();
    // A walk that replaces another takes its first step within this call. If that step ends it, as
    // a distance limit of 0 does, the controller returned is null.
    if (wasWalking) Update();
    return mpController;
}

void PathMover::SetPath(WalkPath* path) {
    if (WalkPath* old = mpPath.Get()) {
        // The Ptr lets go before the delete, so it does not touch an object already gone.
        mpPath.Clear();
        delete old;
        if (mpController) mpController->Stop();
    }
    mpPath = path;
    if (path) {
        mDistanceAlongPath = 0.0f;
        return;
    }
    if (!mpController) return;
    // The member is cleared before End runs the callbacks: one of them may start a new walk, and
    // clearing afterwards would drop that walk's controller.
    Ptr<PlaybackController> ended = mpController;
    mpController.Clear();
    ended->End();
}

void PathMover::Update() {
    const float dt = gFrameTime;
    if (mpWalkAnimator) SetForwardAnimation(mpWalkAnimator->GetForwardAnimation());
    WalkPath* path = mpPath.Get();
    if (!path) return;
    // Tests the distance reached by the step before, so the last placement stands for a frame
    // before the walk ends. With a length of 3, a step from 2.95 to 3.05 is placed now and ends
    // the walk on the next Update. The negated test also ends a walk whose distance is not a
    // number.
    if (path->GetLength() <= mDistanceAlongPath || !(mDistanceAlongPath < mMaxDistanceToTravel)) {
        SetPath(nullptr);
        return;
    }
    if (mpForwardRootMotion) {
        mpVelocityController->SetTime(mpVelocityController->GetTime() + dt);
        // The hold spans the sampling and is released below; an early return added in between
        // would leave it on.
        if (mpWalkAnimator) mpWalkAnimator->HoldForwardController(true);
        Vector3 velocity;
        const Vector3 zero;
        mpForwardRootMotion->BlendOver(&velocity, &zero, mpVelocityController);
        // The path gives the direction, so just the forward part counts: z of 1.5 at time scale
        // 0.5 gives speed 0.75.
        mSpeed = mpController->GetTotalTimeScale() * velocity.z;
        if (mpWalkAnimator) mpWalkAnimator->HoldForwardController(false);
    } else {
        mSpeed = 1.0f;
    }
    mDistanceAlongPath += mScale * mSpeed * dt;
    // Stopping exactly on the limit makes the next Update's test end the walk. The lower bound
    // keeps a backward-moving cycle from going before the start.
    if (mDistanceAlongPath > mMaxDistanceToTravel) mDistanceAlongPath = mMaxDistanceToTravel;
    if (mDistanceAlongPath < 0.0f) mDistanceAlongPath = 0.0f;
    PlaceAgentOnPath();
}

void PathMover::PlaceAgentOnPath() {
    WalkPath* path = mpPath.Get();
    Node* node = mpAgent ? mpAgent->GetNode().Get() : nullptr;
    if (!path || !node) return;
    const Vector3 at = path->GetPositionAtDistance(mDistanceAlongPath);
    Vector3 ahead = path->GetPositionAtDistance(mDistanceAlongPath + kLookAhead) - at;
    // Height is dropped so that a slope does not tilt the agent.
    ahead.y = 0.0f;
    const float length = ahead.Length();
    if (!(length < 1e-20f)) ahead = ahead * (1.0f / length);
    // A usable direction has length 1 by now. If the two samples differ in height alone or not at
    // all, the length stays near 0 and the previous target rotation holds.
    if (ahead.Length() > kLookAhead) {
        Quaternion look;
        look.SetLookDirection(ahead);
        mTargetRotation = look;
    }
    const Quaternion current = node->GetWorldTransform().mRot;
    const float rate = mpWalkAnimator ? mpWalkAnimator->mTurnDampen : kDefaultTurnRate;
    float t = rate * gFrameTime;
    // A long frame would turn past the target: 12.5 * 0.1 = 1.25 is cut to 1, which lands on it.
    if (t > 1.0f) t = 1.0f;
    Quaternion turned;
    current.Slerp(mTargetRotation, t, turned);
    mpRotationValue->SetValue(turned);
    mpPositionValue->SetValue(at);
}

void PathMover::EndVelocityController() {
    if (!mpVelocityController) return;
    Ptr<PlaybackController> ended = mpVelocityController;
    ended->End();
    mpVelocityController.Clear();
}

void PathMover::SetForwardAnimation(Ptr<Animation> animation) {
    if (animation == mpForwardAnimation) return;
    EndVelocityController();
    // Points into the old animation, so it is dropped before the next line releases that
    // animation.
    mpForwardRootMotion = nullptr;
    mpForwardAnimation = animation;
    if (!animation) return;
    mpVelocityController = NewClock(mpAgent.Get(), " - Path mover forward velocity controller", animation->mLength);
    mpVelocityController->Play();
    // The lookup by the Vector3 type is what makes the cast valid. Null makes Update walk at speed
    // 1.
    mpForwardRootMotion = static_cast<AnimatedValueInterface<Vector3>*>(
        animation->FindValue(GetMetaClassDescription<Vector3>(), RelativeNodeName()));
}

bool PathMover::IsPathing() const { return mpController && mpController->IsPlaying(); }

bool PathMover::AnyWalkGoesOn(String* what) {
    for (Periodic* p = Periodic::GetList().mpHead; p; p = LinkedList<Periodic>::Next(p)) {
        const auto* mover = dynamic_cast<PathMover*>(p);
        if (!mover || !mover->IsPathing() || mover->WhyItDoesNotMove()) continue;
        if (what)
            *what = String("the walk of the agent \"").append(mover->mpAgent ? mover->mpAgent->GetName() : String())
                        .append("\" goes on");
        return true;
    }
    return false;
}

const char* PathMover::WhyItDoesNotMove() const {
    if (!IsPathing()) return nullptr;
    if (mScale == 0.0f) return "has a speed scale of 0";
    // Without root motion the walk goes at speed 1 whatever its clock's scale.
    if (mpForwardRootMotion && mpController->GetTotalTimeScale() == 0.0f) return "plays at time scale 0";
    return nullptr;
}

PathMover* PathMover::OfController(const PlaybackController* controller) {
    // An idle mover's controller is null too, so without this test a null argument would match the
    // first idle mover.
    if (!controller) return nullptr;
    for (Periodic* p = Periodic::GetList().mpHead; p; p = LinkedList<Periodic>::Next(p))
        if (auto* mover = dynamic_cast<PathMover*>(p); mover && mover->mpController.Get() == controller) return mover;
    return nullptr;
}

String PathMover::WalkText() const {
    String text("the walk of the agent \"");
    text.append(mpAgent ? mpAgent->GetName() : String()).append("\"");
    if (const WalkPath* path = mpPath.Get()) {
        // Room enough: a float under %g takes at most 12 characters, so three with their
        // punctuation and the terminator need 47.
        char to[96];
        std::snprintf(to, sizeof to, " to (%g, %g, %g)", double(path->mEnd.x), double(path->mEnd.y),
                      double(path->mEnd.z));
        text.append(to);
    }
    return text;
}

float PathMover::GetDistanceRemaining() const {
    // Measured to the path's end and not to the limit: 5 walked of 12 leaves 7, even under a limit
    // of 8.
    return mpPath ? mpPath->GetLength() - mDistanceAlongPath : 0.0f;
}

MetaClassDescription* PathMover::RegisterMetaMembers() {
    MetaRegistrar<PathMover> r;
    r.Base<Animation>("Baseclass_Animation");
    r.Member<&PathMover::mpAgent>("mpAgent");
    r.Member<&PathMover::mpPath>("mpPath");
    r.Member<&PathMover::mpController>("mpController");
    r.Member<&PathMover::mbRun>("mbRun");
    r.Member<&PathMover::mScale>("mScale");
    r.Member<&PathMover::mSpeed>("mSpeed");
    r.Member<&PathMover::mDistanceAlongPath>("mDistanceAlongPath");
    r.Member<&PathMover::mMaxDistanceToTravel>("mMaxDistanceToTravel");
    return r.Done();
}

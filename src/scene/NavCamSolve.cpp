// The navigation camera's per-frame motion: the update, the solve of each mode
// with its easing and settle tests, and the search for the camera animation's
// time that best frames the target.
#include <algorithm>
#include <cmath>

#include "anim/AnimationManager.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "movement/Mover.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/NavCam.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneKeys.h"

namespace {

// Serves as starting score and as the mark for "no sample yet". It lies above the score of a
// sample behind the camera, about 1000000, so even such a sample can become the best one.
constexpr float kNoTime = 9999999.0f;
// Squared before use, so its sign has no effect.
constexpr float kBehindPenalty = -1000000.0f;
constexpr float kRadiansToDegrees = 57.2957763671875f;
// A camera looks along +Z of its own space; the front test on c.z in FindBestAnimationTime relies
// on the same axis.
const Vector3 kForward(0.0f, 0.0f, 1.0f);

struct Sample {
    float mTime = kNoTime;
    // In double: beside the behind-the-camera penalty (10^12 squared) a float
    // sum would lose the distance, and every such sample would tie.
    double mScore = kNoTime;
};

// A key of the agent's scene properties (parents searched); false when absent.
template <class T>
bool SceneKey(Agent* agent, const char* key, T& out) {
    // When the scene properties do not resolve, `out` is left untouched, so callers load it with
    // their fallback first.
    PropertySet* scene = PropertySet::Resolve(agent->GetSceneProperties());
    return scene && scene->GetKeyValue<T>(String(key), out, true);
}

}  // namespace

void NavCam::Update() {
    Agent* agent = mpAgent.Get();
    Camera* view = agent ? agent->GetCamera() : nullptr;
    if (!view) return;
    // Another agent's camera is the current view: the controller stops, so this one no longer
    // drives its agent, and the raised reset makes it jump into place when it becomes active
    // again.
    if (!mbAlwaysActive && view->GetAgent().Get() != agent) {
        if (mpController) mpController->Stop();
        if (mbResetOnActivate) mbResetPending = true;
        return;
    }
    // True only while both bounds are in and no offset has been applied: 0x3 passes, 0x7 does not.
    // The parked offset is therefore applied once.
    if ((mOrbitFlags & (eOrbitMinSet | eOrbitMaxSet | eOrbitPendingApplied)) == (eOrbitMinSet | eOrbitMaxSet))
        ApplyOrbitOffset(mPendingOrbitOffset);
    if (!mbTargetResolved) {
        mpTarget = WeakPtr<Agent>();
        if (!mTargetAgentName.empty()) {
            if (Ptr<Agent> target = FindAgent(mTargetAgentName))
                mpTarget.SetID(target->GetWeakId());
            else
                ConsoleReportf(0, nullptr, "NavCam \"%s\": no target agent \"%s\"", agent->GetName().c_str(),
                               mTargetAgentName.c_str());
        }
        // Set even when the agent was not found, so the lookup and its message are not repeated
        // every frame; a new target or node name clears it.
        mbTargetResolved = true;
        // A newly resolved target is cut to rather than eased to.
        if (mbResetOnActivate) mbResetPending = true;
    }
    Solve();
    mbResetPending = false;
}

float NavCam::EasingFactor() const {
    Scene* scene = mpAgent ? mpAgent->GetScene().Get() : nullptr;
    const float timeScale = scene ? scene->mTimeScale : 1.0f;
    // The share of the remaining way covered in one frame. At normal time scale, a frame of 0.04 s
    // and a dampen of 5 it is 0.2; a higher dampen moves faster, and a time scale of 0 holds the
    // camera still.
    return timeScale * gAverageFrameTime * mDampenValue;
}

float NavCam::ControllerTime() const {
    // Needs a controller; Solve has checked for one before any path leads here.
    Ptr<PlaybackController> parent = mpController->GetParent();
    const bool followParent = mpController->HasFlags(PlaybackController::eFollowParentTime) && parent;
    return followParent ? parent->GetTime() : mpController->mTime;
}

bool NavCam::AnimPositionAt(Vector3& out) {
    // On false `out` keeps what the caller put there, which is how the desired position falls back
    // to the home position.
    if (!mpAnimPositionValue) return false;
    mpAnimPositionValue->SetTime(ControllerTime());
    out = mpAnimPositionValue->mCurrentValue;
    return true;
}

bool NavCam::AnimRotationAt(Quaternion& out) {
    if (!mpAnimRotationValue) return false;
    // The time has to be set first, as mCurrentValue holds the result of the last SetTime.
    mpAnimRotationValue->SetTime(ControllerTime());
    out = mpAnimRotationValue->mCurrentValue;
    return true;
}

Quaternion NavCam::LookRotation(Node* node, const Vector3& position, const Vector3& lookPoint) {
    node->GetWorldTransform();
    const Transform saved = node->mLocal;
    Node* parent = node->GetParent();
    // `position` is in world space, while the node stores its place relative to its parent.
    node->SetLocalPosition(parent ? parent->GetWorldTransform().ToLocal(position) : position);
    node->LookAt(lookPoint);
    const Quaternion rotation = node->GetWorldTransform().mRot;
    node->mLocal = saved;
    // mLocal was written back directly, so the cached world transform must be dropped by hand.
    // Otherwise Solve would read the temporary look rotation as the camera's current one when it
    // starts its easing.
    node->InvalidateWorldTransform();
    return rotation;
}

void NavCam::Solve() {
    Agent* agent = mpAgent.Get();
    Ptr<Node> node = agent ? agent->GetNode() : Ptr<Node>();
    Camera* view = agent ? agent->GetCamera() : nullptr;
    // A copy has no controller and stops here, as does a camera that is not bound.
    if (!node || !view || !mpController) return;
    const int mode = mMode.mVal;

    // 1. Aim node (held: a joint found by name may have no other counted holder).
    Agent* target = mpTarget.Get();
    Ptr<Node> aimNode;
    if (target) {
        if (!mTargetNodeName.empty()) aimNode = target->FindNode(mTargetNodeName);
        // An unknown or empty node name falls back to the target's root node.
        if (!aimNode) aimNode = target->GetNode();
    }
    // 2. A pending reset snaps when resets on activation are asked for.
    const bool smooth = !(mbResetOnActivate && mbResetPending);
    // 3. Aim point, the target brought up to date first.
    Vector3 aim;
    if (target && aimNode) {
        if (AnimationManager* manager = AnimationManager::Of(target, false))
            manager->Update(AnimationManager::eBones);
        if (Mover* mover = Mover::Of(target, false)) mover->Update(0.0f);
        // The offset is in the aim node's own space, so it turns with that node.
        aim = aimNode->GetWorldTransform().ToWorld(mTargetOffset);
    }
    // 4. Dead zone, against the view camera.
    const Vector3 screen = view->WorldToScreen(aim);
    // With margins of 0.25 a point at x 0.2 starts a move and one at 0.5 does not. Margins above
    // 0.5 overlap, so every point starts one.
    const bool triggered = mbResetPending || screen.x < mHorizontalTriggerPercentage ||
                           screen.x > 1.0f - mHorizontalTriggerPercentage ||
                           screen.y < mVerticalTriggerPercentage || screen.y > 1.0f - mVerticalTriggerPercentage;
    // 5. Controller.
    bool pastDeadZone = false;
    switch (mode) {
    case eNone:
        mpController->Stop();
        break;
    case eLookAt:
    case eOrbit:
    case eScenePosition:
    case eDynamicConversationCamera:
        mpController->Play();
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProcedualLookAt: {
        mpController->Play();
        // The search leaves the controller at its last sample, so the chosen time has to be set
        // again afterwards.
        mAnimationTime = FindBestAnimationTime(aim);
        mpController->SetTime(mAnimationTime);
        break;
    }
    case eAnimation_Time:
        if (!mpNavCamAnimation) return;
        // With a length of 4, a time of 6 becomes 4 and one of -1 becomes 0.
        mAnimationTime = std::min(std::max(mAnimationTime, 0.0f), mpNavCamAnimation->mLength);
        mpController->Play();
        mpController->SetTime(mAnimationTime);
        // The time is given from outside here, so the pose is solved whether or not the target has
        // left the central box.
        pastDeadZone = true;
        break;
    default:
        break;
    }
    // 6. A settled camera whose target stays in the central box does not move.
    if (!pastDeadZone && !triggered && !mbMoving) return;

    // 7. Field-of-view target: the camera's own, or the camera animation's.
    float fovTarget = mpCamera ? mpCamera->mHFOV : view->mHFOV;
    if (mpAnimFovValue && mpController->IsPlaying()) {
        const float c = mpController->GetTotalContribution();
        mpAnimFovValue->SetTime(ControllerTime());
        // Weighs the animation's value against the camera's own: with 60 and 40 at a weight of 0.5
        // the target is 50. Close to full weight the value is taken as it is, free of rounding.
        const float w = mpAnimFovValue->GetContribution(c) * c;
        if (const float* value = static_cast<const float*>(mpAnimFovValue->GetValue()))
            fovTarget = w > 0.999999f ? *value : fovTarget + (*value - fovTarget) * w;
    }
    // 8. Home position.
    const Vector3 home = mHomePos.LengthSquared() > 0.0001f ? mHomePos : node->GetWorldTransform().mTrans;
    // 9. Desired position.
    Vector3 desired = home;
    Vector3 orbitPosition;
    if (mode == eOrbit && target) {
        const Vector3 v = mOrbitPos.GetVector();
        const Transform& frame = target->GetWorldTransform();
        // Relative orbits turn with the target and add the target offset; the others keep to the
        // world axes around the target's position.
        orbitPosition = mbOrbitRelative ? frame.ToWorld(v + mTargetOffset) : frame.mTrans + v;
        desired = orbitPosition;
    } else if (mode == eAnimation_Track || mode == eAnimation_Pos_ProcedualLookAt) {
        if (mpNavCamAnimation && target) AnimPositionAt(desired);
    } else if (mode == eAnimation_Time) {
        AnimPositionAt(desired);
    } else if (mode == eScenePosition) {
        SceneKey<Vector3>(agent, SceneKeys::kStartPosition, desired);
    } else if (mode == eDynamicConversationCamera) {
        if (Ptr<Agent> reference = FindAgent(mDynamicConversationAgentName)) {
            const Vector3 d = reference->GetWorldPosition() - aim;
            const float length = d.Length();
            // Places the camera on the line from the aim point toward the reference agent. With
            // the aim at the origin, the reference at (0, 0, 4) and a distance of 2 it lands at
            // (0, 0, 2). The length test avoids a division by zero when the two coincide.
            desired = length >= 1e-20f ? aim + d * (mDynamicConversationDistance / length) : aim + d;
        }
    }
    // 10. Easing factor, as computed: a long frame may overshoot.
    const float k = EasingFactor();
    // 11. Position.
    const Vector3 p = node->mLocal.mTrans;
    Vector3 eased = desired;
    bool positionSettled = true;
    if (smooth) {
        // From 0 toward 10 with k at 0.2 this gives 2; the 8 still left exceed mMinMoveAmount, so
        // the position is not settled.
        eased = p + (desired - p) * k;
        positionSettled = (desired - eased).Length() < mMinMoveAmount;
    }
    mpNodePositionValue->SetValue(eased);
    // 12. Look point and target rotation.
    const Transform& world = node->GetWorldTransform();
    // One unit straight ahead, so a mode that sets no look point keeps the present direction.
    Vector3 lookPoint = world.mTrans + world.mRot * kForward;
    Quaternion targetRotation;
    Vector3 pose = eased;
    bool turnToLookPoint = true;
    switch (mode) {
    case eLookAt:
    case eAnimation_Pos_ProcedualLookAt:
    case eDynamicConversationCamera:
        lookPoint = aim;
        break;
    case eOrbit:
        if (target) {
            // The look rotation is computed from the final orbit place, not the eased one, so its
            // target does not shift while the camera is still on its way.
            pose = orbitPosition;
            lookPoint = aim;
        }
        break;
    // Takes the animation's whole rotation, including any roll; the look-at modes use only a point
    // to face.
    case eAnimation_Track:
        // Without a rotation value the default look point stands, as in eAnimation_Time.
        if (mpNavCamAnimation && AnimRotationAt(targetRotation)) turnToLookPoint = false;
        break;
    case eAnimation_Time: {
        Quaternion q;
        // Turns the stored rotation into a point one unit ahead of the desired place, which the
        // camera then faces from its eased position.
        if (mpNavCamAnimation && AnimRotationAt(q)) lookPoint = desired + q * kForward;
        break;
    }
    case eScenePosition: {
        Quaternion q;
        SceneKey<Quaternion>(agent, SceneKeys::kStartRotation, q);
        lookPoint = desired + q * kForward;
        break;
    }
    default:
        break;
    }
    // 13. Look rotation: the node posed there for a moment and put back.
    if (turnToLookPoint) targetRotation = LookRotation(node.Get(), pose, lookPoint);
    // 14. Rotation and field of view.
    const Quaternion r = node->GetWorldTransform().mRot;
    const float f = view->mHFOV;
    Quaternion rotation = targetRotation;
    bool rotationSettled = true;
    float fov = fovTarget;
    if (smooth) {
        r.Slerp(targetRotation, k, rotation);
        // Rounding can put the dot product of unit rotations past 1: acos would
        // give NaN, and a NaN angle never settles.
        const float d = std::min(std::max(rotation.Dot(targetRotation), -1.0f), 1.0f);
        // The dot product of two rotations gives half the angle between them: 0.9999 makes about
        // 1.62 degrees, not yet settled at 1.5. Opposite signs of the same rotation come out near
        // 360, hence the second test.
        const float angle = 2.0f * std::acos(d) * kRadiansToDegrees;
        rotationSettled = angle < mMinRotateAmount || angle > 360.0f - mMinRotateAmount;
        fov = f + (fovTarget - f) * k;
    }
    mpNodeRotationValue->SetValue(rotation);
    // 15. Field of view settle.
    bool fovSettled = true;
    if (mpAnimFovValue && smooth) {
        // Takes nine tenths of the eased step: from 60 toward 40 with k at 0.2 the step leads to
        // 56 and this makes it 56.4. It settles once a frame changes less than 0.6.
        fov = f + (fov - f) * 0.9f;
        fovSettled = std::fabs(f - fov) < 0.6f;
    }
    mpFovValue->SetValue(fov);
    // 16.
    mbMoving = !(positionSettled && rotationSettled && fovSettled);
}

// Samples the whole animation coarsely, then narrows around the best sample that has the aim point
// in view. A score is the sideways distance of the aim point from the view axis, so lower means
// better centred.
float NavCam::FindBestAnimationTime(const Vector3& aimPoint) {
    Agent* target = mpTarget.Get();
    Animation* animation = mpNavCamAnimation.Get();
    if (!target || !animation || !mpController) return 0.0f;
    Camera* view = target->GetCamera();
    const float length = animation->mLength;
    // Missing values are blended from these bases, as the blend of an absent value would be.
    const Vector3 origin;
    const Quaternion identity;

    float t = 0.0f;
    float end = length;
    // Shrinks tenfold per pass: 0.1, 0.01, 0.001, 0.0001.
    float step = 0.1f;
    Sample best;
    Sample bestInView;
    for (int pass = 0; pass < 4; ++pass) {
        for (; t < end; t += step) {
            // The blends below are handed the controller, so it is moved along with each sample.
            mpController->SetTime(t);
            Vector3 position = origin;
            Quaternion rotation = identity;
            if (mpAnimPositionValue) mpAnimPositionValue->BlendOver(&position, &origin, mpController);
            if (mpAnimRotationValue) mpAnimRotationValue->BlendOver(&rotation, &identity, mpController);
            // Brings the aim point into the sampled camera's space; the conjugate undoes a unit
            // rotation.
            const Vector3 c = rotation.Conjugate() * (aimPoint - position);
            const double penalty = c.z > 0.0f ? 0.0 : double(kBehindPenalty);
            const double score = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + penalty * penalty);
            // The strict comparison keeps the earliest of equal samples.
            if (score < best.mScore) best = {t, score};
            if (view && view->IsViewPointInFrustum(c) && score < bestInView.mScore) bestInView = {t, score};
        }
        // With nothing in view after the coarse pass there is no place to refine, so the best
        // centred sample is taken as it is.
        if (bestInView.mTime == kNoTime) return best.mTime;
        // A best time of 2.3 at step 0.1 gives the window 1.9 to 2.7, searched at 0.01. The best
        // sample is carried over, so a finer pass can only improve on it.
        const float around = 4.0f * step;
        t = std::max(bestInView.mTime - around, 0.0f);
        end = std::min(bestInView.mTime + around, length);
        step *= 0.1f;
    }
    return bestInView.mTime;
}

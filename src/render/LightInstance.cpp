/*
 * Works out a light's direction and position afresh on each call from its agent's node; without an
 * agent or node they are +Z and the origin.
 */
#include "render/LightInstance.h"

#include "scene/Agent.h"
#include "scene/Node.h"

Vector3 LightInstance::GetDirection() const {
    if (!mpAgent || !mpAgent->GetNode()) return Vector3(0, 0, 1);
    return mpAgent->GetNode()->GetWorldTransform().mRot * Vector3(0, 0, 1);
}

Vector3 LightInstance::GetPosition() const {
    if (!mpAgent || !mpAgent->GetNode()) return Vector3(0, 0, 0);
    const Vector3& at = mpAgent->GetNode()->GetWorldTransform().mTrans;
    if (mLightType == 1) return at;
    if (mLightType == 0) return at - GetDirection() * 1000.0f;
    return Vector3(0, 0, 0);
}

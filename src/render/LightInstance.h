#pragma once
// The light module's object on a light agent's node. The scene keeps its lights
// in a list of their own and in the light groups each names; this is the part
// the scene reads (the renderer's light module gives it its keys and values).
#include <cstdint>

#include "core/Color.h"
#include "core/LinkedList.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "resource/Ptr.h"

class Agent;

class LightInstance : public ListNode<LightInstance> {
public:
    Ptr<Agent> mpAgent;
    // The light groups the light belongs to.
    Set<String> mGroups;
    // Read by the light selection; the light module's keys set them (their
    // defaults until then): type 0 and 1 are chosen, others ignored.
    int32_t mLightType = 1;
    bool mbBumpLight = true;
    bool mbTurnedOn = true;
    // Read by the per-draw light choice (the module's defaults until its keys set them).
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mIntensity = 1.0f;
    float mMaxDistance = 2.0f;   // the range
    float mDimmer = 1.0f;

    // The node's world rotation applied to (0, 0, 1), its +Z axis.
    Vector3 GetDirection() const;
    // Where the light is for lighting: a point light at its agent, a directional one
    // 1000 units back along its direction, any other type at the origin.
    Vector3 GetPosition() const;
};

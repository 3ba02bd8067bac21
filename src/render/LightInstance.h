#pragma once
// The light module's object on a light agent's node. The scene keeps its lights
// in a list of their own and in the light groups each names; this is the part
// the scene reads (the renderer's light module gives it its keys and values).
#include <cstdint>

#include "core/LinkedList.h"
#include "core/Set.h"
#include "core/String.h"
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
};

#pragma once
// A named list of lights of one scene. The scene owns its groups; the lights
// are their agents' and only listed here.
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/String.h"

class LightInstance;

class LightGroup : public ListNode<LightGroup> {
public:
    void Clear() { mLights.clear(); }
    // Appends, even when the light is listed already.
    void AddLight(LightInstance* light) { mLights.push_back(light); }
    // Removes every entry of the light (with a diagnostic naming its agent).
    void RemoveLight(LightInstance* light);

    String mName;
    List<LightInstance*> mLights;
};

#pragma once
// A named list of lights of one scene. The scene owns its groups; the lights
// are their agents' and only listed here.
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/String.h"
#include "core/Vector3.h"

class LightInstance;

template <class T>
void SwapPointers(T*& a, T*& b) {
    T* held = a;
    a = b;
    b = held;
}

class LightGroup : public ListNode<LightGroup> {
public:
    void Clear() { mLights.clear(); }
    // Appends, even when the light is listed already.
    void AddLight(LightInstance* light) { mLights.push_back(light); }
    // Removes every entry of the light (with a diagnostic naming its agent).
    void RemoveLight(LightInstance* light);

    // The lights that matter at `position`: the two nearest of type 1 (first,
    // second), the nearest of type 0 and a bump light, a type-1 bump light
    // preferred to a type-0 one. Only lights turned on are chosen; the nearer
    // wins, list order breaks ties. Outputs without a light stay as passed
    // (bump is always written).
    void SelectLights(const Vector3& position, LightInstance*& first, LightInstance*& second,
                      LightInstance*& type0, LightInstance*& bump);
    void FindNearestType0Light(const Vector3& position, LightInstance*& light);
    void FindNearestType1Lights(const Vector3& position, LightInstance*& first, LightInstance*& second);
    void FindNearestBumpLights(const Vector3& position, LightInstance*& bump, LightInstance*& fallback);

    String mName;
    List<LightInstance*> mLights;
};

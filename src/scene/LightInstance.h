#pragma once
// The light module's object on a light agent's node. An agent whose properties
// derive from "module_light.prop" gets one at the module attach pass: it takes
// its nine keys from the agent's properties (changes follow through key
// callbacks), sits in its scene's light list and in the light groups its
// "Light Groups" names. The node owns it; the scene and the groups only point
// to it. The per-draw light choice reads its fields and asks where it is.
#include <cstddef>

#include "core/Color.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "scene/LightType.h"

class Agent;
class PropertySet;

class LightInstance : public ListNode<LightInstance> {
public:
    // A light of no agent, with the construction values (tests and tools set
    // its fields by hand); it binds no keys and joins no scene.
    LightInstance() = default;
    // Binds the agent's light keys, takes their values (joining the groups
    // named), then enters the agent's scene's light list.
    explicit LightInstance(Ptr<Agent> agent);
    // Leaves the scene's list and its groups and drops its key callbacks.
    ~LightInstance();
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;

    // The light module's attach pass: a light for an agent deriving from the
    // module, owned by its node. An agent that has a light already keeps it.
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // Writes the default "module_light.prop".
    static void SetupModule();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();

    // The key naming the light groups; the light script functions write it too.
    static constexpr const char* kGroupsKey = "Light Groups";

    // The key setters: each stores its value, SetGroups also moves the light
    // between the scene's groups (a missing group is made).
    void SetColor(const Color& color) { mColor = color; }
    void SetIntensity(float intensity) { mIntensity = intensity; }
    void SetBumpIntensity(float intensity) { mBumpIntensity = intensity; }
    void SetMaxDistance(float distance) { mMaxDistance = distance; }
    void SetDimmer(float dimmer) { mDimmer = dimmer; }
    void SetLightType(const LightType& type) { mLightType = type; }
    void SetBumpLight(bool bump) { mbBumpLight = bump; }
    void SetGroups(const Set<String>& groups);
    void SetTurnedOn(bool on) { mbTurnedOn = on; }

    // The node's world rotation applied to (0, 0, 1), its +Z axis.
    Vector3 GetDirection() const;
    // Where the light is for lighting: a point light at its agent, a directional one
    // 1000 units back along its direction, any other type at the origin.
    Vector3 GetPosition() const;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static MetaClassDescription* RegisterMetaMembers();

    Ptr<Agent> mpAgent;
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool mbBumpLight = true;
    float mIntensity = 1.0f;
    float mBumpIntensity = 1.0f;
    float mMaxDistance = 2.0f;   // the range
    float mDimmer = 1.0f;
    // Type 0 and 1 are chosen, others ignored.
    LightType mLightType;
    // The light groups the light belongs to.
    Set<String> mGroups;
    // Only lights turned on are chosen.
    bool mbTurnedOn = true;
};

template <> struct MetaTypeName<LightInstance> : MetaNamed<"class LightInstance"> {};
template <> struct MetaLifecycleOf<LightInstance> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};

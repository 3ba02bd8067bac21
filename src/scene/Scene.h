#pragma once
// A scene: one place of the game and the list of its agents' entries. This is
// the part agents need (the scene's weak slot, name, hidden flag and entries);
// the scene file, opening and closing come with the scene resource.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/PropertySet.h"
#include "resource/Ptr.h"
#include "resource/WeakPtr.h"

class Agent;

class Scene {
public:
    // One agent's entry: its name, scene properties and, once made, the agent.
    class AgentInfo : public ListNode<AgentInfo> {
    public:
        Ptr<Agent> GetAgent() const { return mpAgent; }

        Ptr<Agent> mpAgent;
        String mAgentName;
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhAgentRuntimeProps;
    };

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The first entry named `name`, compared without regard to ASCII case.
    AgentInfo* FindAgentInfo(const String& name);
    // The agent of the entry named like the scene (the scene agent), or null.
    Ptr<Agent> GetSceneAgent();

    const String& GetName() const { return mName; }
    void SetName(const String& name) { mName = name; }
    void SetHidden(bool hidden) { mbHidden = hidden; }
    bool IsHidden() const { return mbHidden; }
    // The scene's id in the scenes' weak table; 0 when the table was full.
    uint32_t GetWeakId() const { return mWeakPointer.GetID(); }

    bool mbHidden = false;
    // The resource name, extension included.
    String mName;
    LinkedList<AgentInfo> mAgentList;

private:
    WeakPtr<Scene> mWeakPointer;
};

template <> struct MetaTypeName<Scene> : MetaNamed<"class Scene"> {};
template <> struct MetaTypeName<Ptr<Scene>> : MetaTemplateName<"class Ptr", Scene> {};
template <> struct MetaLifecycleOf<Scene> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};

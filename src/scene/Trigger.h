#pragma once
// A trigger: an agent whose selection volume reports other agents' volumes
// entering and leaving it, by calling script functions its keys name.
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class PropertySet;
class Selectable;

class Trigger : public ListNode<Trigger> {
public:
    // Appended to the global list: list order is creation order.
    Trigger();
    ~Trigger();
    Trigger(const Trigger& other);
    Trigger& operator=(const Trigger&) = delete;

    Ptr<Agent> GetAgent() const { return mpAgent; }
    void BindKeyCallbacks(Ptr<Agent> agent);
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();

    // The frame step: every trigger in list order.
    static void UpdateAll();
    void Update();
    void Fire(Selectable* selectable, bool entered);
    void RemoveOccupant(Selectable* selectable);
    bool IsOccupant(Selectable* selectable) const;
    int GetOccupantCount() const { return int(mOccupants.size()); }
    // Empties every occupant list without callbacks.
    static void ClearAllOccupancy();
    // The agent's selectable leaves every other trigger's list, without callbacks.
    static void RemoveAgentEverywhere(Agent* agent);
    static void RemoveSelectableEverywhere(Selectable* selectable);
    static const LinkedList<Trigger>& GetList();

    // What each callback is called in the report of a name that holds no function.
    static constexpr const char* kEnteredCallbackKind = "the trigger entered callback";
    static constexpr const char* kExitedCallbackKind = "the trigger exited callback";
    void SetEnteredCallback(String name) { mEnteredCallback = name; }
    void SetExitedCallback(String name) { mExitedCallback = name; }
    void SetTargetName(String name) { mTargetName = name; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static MetaClassDescription* RegisterMetaMembers();

    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    bool mbEnabled = true;

private:
    Ptr<Agent> mpAgent;
    List<Selectable*> mOccupants;
};

template <> struct MetaTypeName<Trigger> : MetaNamed<"class Trigger"> {};

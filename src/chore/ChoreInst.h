#pragma once
// One play of a chore: made by Chore::Play on a caller's controller, which
// keeps it as its object data under the empty name and deletes it when it is
// itself deleted. It holds the chore locked, one agent instance per chore
// agent whose agent was found, and the agent names in use. Instances whose
// controller has not stopped are in one global list, which UpdateAll walks
// each frame to drive the tracks from their control curves.
#include "core/LinkedList.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class Chore;
class ChoreAgent;
class ChoreAgentInst;
class PlaybackController;

class ChoreInst : public ListNode<ChoreInst> {
public:
    // Joins the global list.
    ChoreInst();
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;
    // Reset, then out of the list; the chore is unlocked.
    ~ChoreInst();

    // Binds the chore through its cache record (locked while held); a chore
    // in no cache is held by pointer and must outlive the instance.
    void SetChore(Chore* chore);
    Chore* GetChore() const;
    // Binds the controller (counted) and puts this instance's stop callback on it.
    void SetController(PlaybackController* controller);
    PlaybackController* GetController() const { return mpController.Get(); }

    // An agent instance for each chore agent whose agent exists (by the
    // remapped name, else a ".scene" name's bottom scene agent), played on
    // the agent's animation manager under the controller.
    void Start(const Map<String, String>* remap);
    // Records the names in use and makes the chore agent's instance; null
    // when none was made.
    ChoreAgentInst* AddAgentInstance(ChoreAgent* choreAgent, Agent* agent);
    ChoreAgentInst* FindAgentInst(Agent* agent) const;
    // By the agent's name, byte for byte.
    ChoreAgentInst* FindAgentInstByName(const String& name) const;
    // The agent name in use for a chore agent's name; the name itself when none.
    String RemapAgentName(const String& choreAgentName) const;
    int GetAgentInstCount() const { return mAgentInsts.mCount; }
    const LinkedList<ChoreAgentInst>& GetAgentInsts() const { return mAgentInsts; }

    // With a controller still bound: completed, stopped and collected; then
    // every agent instance is deleted.
    void Reset();
    // The stop callback: out of the list, the render delay raised to the
    // chore's, the navigation cameras reset when the chore asks.
    void OnControllerStopped(PlaybackController* controller);

    // The frame's pass over this one instance: when its controller plays
    // (paused counts), its tracks are driven from their control curves.
    void Update();
    // The frame's pass: Update on every listed instance.
    static void UpdateAll();
    // The controls of one instance.
    void ApplyControls();
    static const LinkedList<ChoreInst>& GetList();

    static MetaClassDescription* RegisterMetaMembers();

private:
    void LeaveList();

    HandleLock<Chore> mhChore;
    Chore* mpChore = nullptr;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentNamesInUse;
    LinkedList<ChoreAgentInst> mAgentInsts;
    bool mbListed = false;
};

template <> struct MetaTypeName<ChoreInst> : MetaNamed<"class ChoreInst"> {};

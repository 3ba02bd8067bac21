// The "LuaChore" functions on a chore's agents: adding, renaming and removing
// them, blocking animations, attachments, a random sound effect, and running
// auto-acting and the synchronisation with re-recorded lines.
#include <string>

#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/ChoreScriptArguments.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/Vector3.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

// Lets game scripts edit a chore's agents by name. The functions read their arguments from the Lua
// stack into local values, empty the stack, look the agent up and then change the chore or the
// agent's attachment settings. A HandleLock on the stack holds the chore for the length of the
// call, so the plain pointers taken from it must not be kept afterwards. A missing chore or agent
// is no error here: nothing changes, and functions with a result return false. The attachment
// setters share two templates that do the reading and take a small lambda for the one field to
// write.
SCRIPT_FUNCTION_FILE(ChoreAgentScriptFunctions)

namespace ChoreScript {

// The caller passes in the lock so that it outlives this function; the returned pointer is good
// only while that lock is held. It is null when the argument leads to no chore object.
Chore* ReadChore(lua_State* L, int index, HandleLock<Chore>& handle) {
    handle = ScriptManager::ToHandle<Chore>(L, index);
    return static_cast<Chore*>(handle.GetHandleObjectPointer());
}

// Accepts a null chore, so the result of ReadChore can be passed straight in.
ChoreResource* TrackOf(Chore* chore, int id) { return chore ? chore->GetResource(id) : nullptr; }

} // namespace ChoreScript

using ChoreScript::ReadChore;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// A name that is not found reaches GetAgent as -1, which therefore has to answer null for it;
// callers test only the returned pointer.
ChoreAgent* AgentNamed(Chore* chore, const String& name) {
    return chore ? chore->GetAgent(chore->FindAgentIndex(name)) : nullptr;
}

// Reads (chore, agent name, `numbers` numbers), empties the stack and hands a
// found agent's attachment and the numbers to `apply`. A number that is not
// finite changes nothing (ScriptFrame::AcceptFinite).
template <int numbers, class Apply> int SetAttachment(lua_State* L, ScriptFrame& frame, Apply apply) {
    // Chore and agent name come first, so a position with three numbers needs five arguments.
    if (!frame.Accept(2 + numbers)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    // Reading stops at the first number that is refused, leaving the rest of the array unset. That
    // is why the agent is looked up only when all numbers were finite.
    float values[numbers];
    bool finite = true;
    for (int i = 0; i < numbers && finite; ++i) {
        values[i] = ScriptManager::ToNumber(L, 3 + i);
        // The label counts as the script does: i = 0 is argument 3, the first one after the chore
        // and the agent name.
        finite = frame.AcceptFinite(("argument " + std::to_string(3 + i)).c_str(), values[i]);
    }
    // Everything needed has been copied out by now; nothing may be read from the stack after this.
    lua_settop(L, 0);
    if (ChoreAgent* agent = finite ? AgentNamed(chore, agentName) : nullptr) apply(agent->mAttachment, values);
    return frame.Results(0);
}

// Reads (chore, agent name, on/off) for one of the attachment switches.
template <class Apply> int SetAttachmentSwitch(lua_State* L, ScriptFrame& frame, Apply apply) {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    // Lua's own truth rule applies: nil and false switch off, while any other value switches on,
    // the number 0 included.
    const bool on = lua_toboolean(L, 3);
    lua_settop(L, 0);
    if (ChoreAgent* agent = AgentNamed(chore, agentName)) apply(agent->mAttachment, on);
    return frame.Results(0);
}

} // namespace

SCRIPT_FUNCTION(LuaChore, 16, ChoreAddAgent, "bool ChoreAddAgent(chore,agent_name)", "Add an agent to the chore") {
    // Unlike most of its neighbours this function takes any number of arguments, so a bad name is
    // caught further down by its empty text together with a report.
    frame.AcceptAny();
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    bool added = false;
    // A name the reader said (nil, a table) adds no agent.
    if (chore && !(agentName.empty() && frame.HasReported())) {
        // Chore::AddAgent quietly returns the existing index for a known name, so the duplicate
        // has to be found here for the script to get false and a message.
        if (chore->FindAgentIndex(agentName) != -1) {
            frame.Report((String("the chore already has the agent ") + agentName));
        } else {
            chore->AddAgent(agentName);
            added = true;
        }
    }
    lua_pushboolean(L, added);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 17, ChoreRenameAgent, "bool ChoreRenameAgent(chore,old_agent_name,new_agent_name)",
                "Rename the chore agent") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String oldName = ScriptManager::ToName(L, 2);
    const String newName = ScriptManager::ToName(L, 3);
    lua_settop(L, 0);
    // An empty new name cancels the rename only if something was reported during this call, the
    // sign that the argument could not be read as a name.
    ChoreAgent* agent = newName.empty() && frame.HasReported() ? nullptr : AgentNamed(chore, oldName);
    if (agent) agent->Rename(newName);
    // Always false: game scripts may rely on it.
    lua_pushboolean(L, false);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 22, ChoreRemoveAgent, "bool ChoreRemoveAgent(chore,agent_name)",
                "Remove the specified agent from the chore") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    const int index = chore ? chore->FindAgentIndex(agentName) : -1;
    // An index other than -1 also proves that the chore is not null, so the order of the tests
    // matters. Asking about use here, before RemoveAgentAt asks again, is what lets the result
    // tell the truth, since RemoveAgentAt returns nothing.
    const bool removed = index != -1 && !chore->RefuseRemovalWhileInUse("ChoreRemoveAgent");
    if (removed) {
        chore->RemoveAgentAt(index);
        chore->RemoveUnreferencedResources();
    }
    lua_pushboolean(L, removed);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 23, ChoreAddBlockingAnim, "bool ChoreAddBlockingAnim(chore,agent_name)",
                "Add a blocking animation to a chore") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    ChoreAgent* agent = AgentNamed(chore, agentName);
    // Passing true asks for the blocking track to be made if the agent has none; the removing
    // function below passes false so that it only looks.
    if (ChoreResource* blocking = agent ? agent->GetBlockingResource(true) : nullptr) {
        blocking->mbViewGraphs = false;
        blocking->AddBlockingValues();
    }
    // The result says whether the agent was found, not whether anything new was added, so a second
    // call for the same agent also gives true.
    lua_pushboolean(L, agent != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 24, ChoreRemoveBlockingAnim, "nil ChoreRemoveBlockingAnim(chore,agent_name)",
                "Remove the blocking animation of an agent from a chore") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    ChoreAgent* agent = AgentNamed(chore, agentName);
    // Playing instances read the track and its curves every frame.
    if (!agent || chore->RefuseRemovalWhileInUse("ChoreRemoveBlockingAnim")) return frame.Results(0);
    // The blocking track goes as a whole, and RemoveResourceAt deletes it, so the pointer is dead
    // after this statement.
    if (ChoreResource* blocking = agent->GetBlockingResource(false))
        chore->RemoveResourceAt(chore->IndexOfResource(blocking));
    // The agent's own track stays, as it may hold other curves. Only its "absoluteNode" values are
    // taken out, and since a value is found by type and name together, the vector and the
    // quaternion of that name need a search each.
    if (ChoreResource* own = agent->GetAgentResource(false))
        for (MetaClassDescription* type : {GetMetaClassDescription<Vector3>(), GetMetaClassDescription<Quaternion>()})
            if (AnimationValueInterfaceBase* value = own->mControlAnimation.FindValue(type, String("absoluteNode")))
                own->mControlAnimation.RemoveValue(value);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 27, ChoreAutoAct, "nil ChoreAutoAct(chore)", "Auto Act the chore") {
    if (!frame.Accept(1)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    lua_settop(L, 0);
    // The empty name stands for the whole chore, which also rebuilds the camera cuts.
    if (chore) chore->AutoAct(String());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 28, ChoreAutoActAgent, "nil ChoreAutoActAgent(chore,choreAgentName)",
                "Auto Act the agent within the chore") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    // The check keeps an empty or mistyped name from getting through: AutoAct would take an empty
    // one as a request for the whole chore.
    if (chore && chore->FindAgentIndex(agentName) != -1) chore->AutoAct(agentName);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 29, ChoreSynchronizeLanguageResources, "nil ChoreSynchronizeLanguageResources(chore)",
                "Re-time the chore, and the chores in it, to the current lengths of its lines") {
    if (!frame.Accept(1)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    lua_settop(L, 0);
    if (chore) chore->SynchronizeLanguageResources();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 30, ChoreSetAttachmentAgent,
                "nil ChoreSetAttachmentAgent(_chore,_choreAgentName,_attachToAgent,_attachToNode)",
                "Attach a Chore Agent to another agent") {
    if (!frame.Accept(4)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    const String attachTo = ScriptManager::ToText(L, 3);
    const String node = ScriptManager::ToText(L, 4);
    lua_settop(L, 0);
    if (ChoreAgent* agent = AgentNamed(chore, agentName)) {
        // An empty target name switches attaching off. The names are stored either way, so the old
        // target is not kept for later.
        agent->mAttachment.mbDoAttach = !attachTo.empty();
        agent->mAttachment.mAttachTo = attachTo;
        agent->mAttachment.mAttachToNode = node;
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 31, ChoreSetAttachmentPosition,
                "nil ChoreSetAttachmentPosition(_chore,_choreAgentName,_pos_x,_pos_y,_pos_z)",
                "Attach a Chore Agent to another at the given position") {
    // Only the offset is written. Whether the agent attaches at all is decided by mbDoAttach,
    // which ChoreSetAttachmentAgent sets, so the two calls can come in either order.
    return SetAttachment<3>(L, frame, [](ChoreAgent::Attachment& attachment, const float* v) {
        attachment.mAttachPos = Vector3(v[0], v[1], v[2]);
    });
}

SCRIPT_FUNCTION(LuaChore, 32, ChoreSetAttachmentRotation,
                "nil ChoreSetAttachmentRotation(_chore,_choreAgentName,_rot_x,_rot_y,_rot_z)",
                "Attach a Chore Agent to another with the given rotation (degrees about x, y and z)") {
    return SetAttachment<3>(L, frame, [](ChoreAgent::Attachment& attachment, const float* v) {
        // Scripts give degrees while SetEuler is fed radians: 90 becomes about 1.5708.
        attachment.mAttachQuat.SetEuler(v[0] * kDegreesToRadians, v[1] * kDegreesToRadians,
                                        v[2] * kDegreesToRadians);
    });
}

SCRIPT_FUNCTION(LuaChore, 33, ChoreSetAttachmentQuaternion,
                "nil ChoreSetAttachmentQuaternion(_chore,_choreAgentName,_quat_x,_quat_y,_quat_z,_quat_w)",
                "Attach a Chore Agent to another with the given rotation quaternion") {
    return SetAttachment<4>(L, frame, [](ChoreAgent::Attachment& attachment, const float* v) {
        attachment.mAttachQuat = Quaternion(v[0], v[1], v[2], v[3]);
        // Scripts may pass a quaternion of another length; (0, 0, 0, 2) is stored as (0, 0, 0, 1),
        // so that it is a pure rotation.
        attachment.mAttachQuat.Normalize();
    });
}

SCRIPT_FUNCTION(LuaChore, 34, ChoreSetAttachmentPreserveWorldPos,
                "nil ChoreSetAttachmentPreserveWorldPos(_chore,_choreAgentName,_preserveOnOff)",
                "Attach a Chore Agent and preserve the world position") {
    return SetAttachmentSwitch(
        L, frame, [](ChoreAgent::Attachment& attachment, bool on) { attachment.mbAttachPreserveWorldPos = on; });
}

SCRIPT_FUNCTION(LuaChore, 35, ChoreSetAttachmentLeaveAttached,
                "nil ChoreSetAttachmentLeaveAttached(_chore,_choreAgentName,_leaveAttachedOnOff)",
                "Attach a Chore Agent and leave it attached when complete") {
    return SetAttachmentSwitch(
        L, frame, [](ChoreAgent::Attachment& attachment, bool on) { attachment.mbLeaveAttachedWhenComplete = on; });
}

SCRIPT_FUNCTION(LuaChore, 40, ChoreAgentEnableRandomSFX, "nil ChoreAgentEnableRandomSFX(_chore,_agent)",
                "Enables one SFX resource for _agent and disables all others.") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    // The script passes a scene agent, and its name is what links it to the agent in the chore.
    ChoreAgent* choreAgent = agent ? AgentNamed(chore, agent->GetName()) : nullptr;
    if (!choreAgent) return frame.Results(0);
    DCArray<ChoreResource*> effects;
    // An agent holds indices into the chore's track array, not tracks. Disabled tracks are
    // collected too, so a track switched off by an earlier call can be drawn again.
    for (int index : choreAgent->mResources)
        if (ChoreResource* track = chore->GetResource(index))
            if (track->mResName.GetExtension() == String("vox")) effects.Push(track);
    const int n = effects.GetSize();
    if (n == 0) return frame.Results(0);
    // The random fraction runs from 0 to 1 with both ends possible. With three tracks 0.5 gives
    // int(1.5) = 1, but a fraction of exactly 1 gives 3, which the minimum brings back to the last
    // index, 2.
    const int pick = std::min(n - 1, int(float(EngineRand()) / float(kEngineRandMax) * float(n)));
    // The switch belongs to the track, not to the agent's use of it, so another agent playing the
    // same track is affected as well.
    for (int i = 0; i < n; ++i) effects[i]->mbEnabled = i == pick;
    return frame.Results(0);
}

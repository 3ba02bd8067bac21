// The "LuaChore" functions on a chore's tracks, blocks, length and time line.
// They are thin: each reads its arguments, reaches the chore and calls the
// chore's own operations. A resource id is a track's index; one outside the
// list counts as a chore not reached; a number that is not finite is reported
// (ScriptFrame::AcceptFinite) and changes nothing.
#include <cmath>
#include <string>

#include "anim/Animation.h"
#include "anim/KeyframedValueInterface.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/ChoreScriptArguments.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

// Script calls that edit a chore: which tracks its agents use, each track's switches, priority,
// groups and blocks, and the chore's length and time line. They share one order of work: accept
// the argument count, lock the chore through a HandleLock, copy the arguments into locals, clear
// the Lua stack, act, then push a result if there is one. Bad input is mostly folded into a null
// chore or track pointer, so one null test covers an unknown chore, a bad id and a rejected
// number. Calls that may load a resource hold a Chore::TrackLoad while they work, and removals
// first ask the chore whether it is in use.
SCRIPT_FUNCTION_FILE(ChoreResourceScriptFunctions)

using ChoreScript::ReadChore;
using ChoreScript::TrackOf;

namespace {

// Reads (chore, resource_id, on/off), empties the stack and hands a reached
// track and the value to `apply`.
template <class Apply> int SetTrackSwitch(lua_State* L, ScriptFrame& frame, Apply apply) {
    // A refused call leaves at once with zero Lua results, before the chore is locked or anything
    // is changed.
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    // Lua truth applies: nil and false switch off, and any other value switches on, the number 0
    // included.
    const bool on = lua_toboolean(L, 3);
    // The arguments must be in locals by now, because clearing the stack drops them.
    lua_settop(L, 0);
    // The chore is passed on untested, so this relies on TrackOf answering null for a null chore
    // as well as for an id outside the list.
    if (ChoreResource* track = TrackOf(chore, id)) apply(*track, on);
    return frame.Results(0);
}

} // namespace

SCRIPT_FUNCTION(LuaChore, 3, ChoreExistResource, "bool ChoreExistResource(chore,agent_name,resource_name)",
                "In the given Chore, does the given agent use the given resource?") {
    // A refusal here returns no value at all, not false; the pushed false further down means that
    // the question was asked and the answer is no.
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToText(L, 2);
    const String resourceName = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    bool found = false;
    // A chore or agent that is not reached skips the search and leaves the answer false.
    if (ChoreAgent* agent = chore ? chore->GetAgent(chore->FindAgentIndex(agentName)) : nullptr)
        for (int index : agent->mResources) {
            // The agent holds indices into the chore's track list, not tracks, so each one is
            // resolved through the chore and a null result is passed over.
            ChoreResource* track = chore->GetResource(index);
            // Names match without regard to case, and the first match settles the answer.
            if (track && track->mResName.IsEqualNoCase(resourceName)) {
                found = true;
                break;
            }
        }
    lua_pushboolean(L, found);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 4, ChoreAddResource, "int ChoreAddResource(chore,agent_name,resource_name)",
                "Add the a resource to an agent in a chore\nReturn the resource id\nOptional 4 param is 'bool "
                "embedded'Optional 5 param is the name for the embedded resource") {
    // The count is left open because the fourth and fifth arguments are optional; they are told
    // apart by the count below.
    frame.AcceptAny();
    const int n = frame.Count();
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    const String resourceName = ScriptManager::ToName(L, 3);
    const bool embedded = n > 3 && lua_toboolean(L, 4);
    // The name is read whenever a fifth argument is given but used only if the fourth is true:
    // with (chore, agent, name, false, "x") the "x" has no effect.
    const String embeddedName = n > 4 ? ScriptManager::ToText(L, 5) : String();
    lua_settop(L, 0);
    // This is the id the script receives when the chore or the agent is not reached, or when the
    // resource name was rejected. Real ids are list indices, so -1 cannot be mistaken for one.
    int index = -1;
    // A name the reader said (nil, a table) adds no track.
    if (resourceName.empty() && frame.HasReported()) chore = nullptr;
    // Declared after the handle, so it is destroyed before the handle lets the chore go, and
    // before the add, so it spans the loading done below. It is built from a null chore too when
    // nothing was reached.
    Chore::TrackLoad load(chore);
    if (ChoreAgent* agent = chore ? chore->GetAgent(chore->FindAgentIndex(agentName)) : nullptr) {
        // Flags of 0 ask for none of the reuse or sub-chore options that ChoreAddChore passes.
        index = chore->AddResource(resourceName, 0);
        // The chore owns the track list and the agent only records the index; without this step
        // the new track would belong to no agent through this call.
        agent->AddResourceIndex(index);
        // An animation that does not load is a track that plays nothing: the script's
        // mistake (its file is said on "MissingFile"). The track stays, as asked.
        ChoreResource* track = chore->GetResource(index);
        // Only names with the "anm" extension are reported, in any letter case. Another kind of
        // resource without an object is added with no message from here.
        if (track && !track->GetResourceObject() && resourceName.GetExtension().IsEqualNoCase(String("anm")))
            frame.Report("the animation \"" + std::string(resourceName.c_str(), resourceName.size()) +
                         "\" does not load; its track plays nothing");
        if (embedded) chore->GetResource(index)->SetEmbedded(embeddedName);
    }
    ScriptManager::PushNumber(L, index);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 5, ChoreExistsResource, "bool ChoreExistsResource(chore,resource_name)",
                "Returns whether the resource exists in the chore\n") {
    // Looks through the whole chore by name, unlike ChoreExistResource, which looks only among one
    // agent's tracks.
    frame.AcceptAny();
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String resourceName = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    // FindResourceIndex marks a missing name with -1, so index 0, the first track, must count as
    // found; testing the index for truth would get both cases wrong.
    lua_pushboolean(L, chore && chore->FindResourceIndex(resourceName) != -1);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 6, ChoreRemoveResource, "bool ChoreRemoveResource(chore,agent_name,resource_id)",
                "Remove the resource for this agent in a chore") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    const int id = ScriptManager::ToInteger(L, 3);
    lua_settop(L, 0);
    ChoreAgent* agent = chore ? chore->GetAgent(chore->FindAgentIndex(agentName)) : nullptr;
    // Refused while the chore plays: nothing changes, so the agent keeps the track.
    const bool removed = agent && !chore->RefuseRemovalWhileInUse("ChoreRemoveResource");
    if (removed) {
        // Takes out every entry the agent has for this id. The track itself is left to the next
        // call, since another agent may still refer to it.
        agent->RemoveResourceIndexAll(id);
        // Must follow the agent's removal: until then the agent's own entry still counts as a
        // reference and would keep the track.
        chore->RemoveUnreferencedResources();
    }
    // True says that the agent was reached and the removal not refused; it does not say that the
    // agent held the id.
    lua_pushboolean(L, removed);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 7, ChoreDuplicateResource, "bool ChoreDuplicateResource(chore,agent_name,resource_id)",
                "Create a duplicate of the resource for that agent") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const String agentName = ScriptManager::ToName(L, 2);
    const int id = ScriptManager::ToInteger(L, 3);
    lua_settop(L, 0);
    ChoreAgent* agent = chore ? chore->GetAgent(chore->FindAgentIndex(agentName)) : nullptr;
    // The tests run left to right and stop at the first failure: the id must be in the chore's
    // list, then among this agent's tracks, and only then is a copy attempted. A track that
    // belongs to another agent therefore gives false.
    const bool made = agent && TrackOf(chore, id) && agent->HasResourceIndex(id) && agent->DuplicateResource(id);
    lua_pushboolean(L, made);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 8, ChoreEnableResource, "nil ChoreEnableResource(chore,resource_id,onOff)",
                "Enable or disable a resource in a chore") {
    // Writes the field directly, as does the no-pose switch, whereas the filter and music switches
    // go through the track's setters.
    return SetTrackSwitch(L, frame, [](ChoreResource& track, bool on) { track.mbEnabled = on; });
}

SCRIPT_FUNCTION(LuaChore, 9, ChoreSetResourceName, "nil ChoreSetResourceName(chore,resource_id,new_resource_name)",
                "Set the resource name (animation file, etc) used by this chore resource") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    const String name = ScriptManager::ToName(L, 3);
    lua_settop(L, 0);
    // Renaming can load the newly named resource, so this must be alive before SetResourceName
    // runs; it is then destroyed while the handle still locks the chore.
    Chore::TrackLoad load(chore);
    // A name the reader said (nil, a table) renames nothing.
    ChoreResource* track = name.empty() && frame.HasReported() ? nullptr : TrackOf(chore, id);
    if (track) track->SetResourceName(name);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 10, ChoreSetResourceNoPose, "nil ChoreSetResourceNoPose(chore,resource_id,no_pose_bool)",
                "Set this resource to respect or ignore animation pose information.") {
    return SetTrackSwitch(L, frame, [](ChoreResource& track, bool on) { track.mbNoPose = on; });
}

SCRIPT_FUNCTION(LuaChore, 11, ChoreSetResourceFilterMoverData,
                "nil ChoreSetResourceFilterMoverData(chore,resource_id,filter_mover_bool)",
                "Set this resource to respect or ignore mover information.") {
    return SetTrackSwitch(L, frame, [](ChoreResource& track, bool on) { track.SetFilterMoverData(on); });
}

SCRIPT_FUNCTION(LuaChore, 12, ChoreSetResourceFilterLipSyncAnimation,
                "nil ChoreSetResourceFilterLipSyncAnimation(chore,resource_id,filter_lip_sync_bool)",
                "Set this resource to respect or ignore lip sync animation.") {
    return SetTrackSwitch(L, frame, [](ChoreResource& track, bool on) { track.SetFilterLipSyncAnimation(on); });
}

SCRIPT_FUNCTION(LuaChore, 13, ChoreSetResourcePlayAsMusic,
                "nil ChoreSetResourcePlayAsMusic(chore,resource_id,play_as_music_bool)",
                "Set this resource to play on the music channel.") {
    return SetTrackSwitch(L, frame, [](ChoreResource& track, bool on) { track.SetPlayAsMusic(on); });
}

SCRIPT_FUNCTION(LuaChore, 14, ChoreGetResourcePriority, "int ChoreGetResourcePriority(chore,resource_id)",
                "Get the priority of the given chore resource") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    ChoreResource* track = TrackOf(chore, id);
    // A track that is not reached answers 0, which a script cannot tell from a track whose
    // priority really is 0.
    ScriptManager::PushNumber(L, track ? track->mPriority : 0);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 15, ChoreSetResourcePriority, "bool ChoreSetResourcePriority(chore,resource_id,priority)",
                "Set the priority of the given chore resource") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    const int priority = ScriptManager::ToInteger(L, 3);
    lua_settop(L, 0);
    ChoreResource* track = TrackOf(chore, id);
    if (track) track->SetPriority(priority);
    // The boolean reports whether the track was found; the priority itself is not checked against
    // a range here.
    lua_pushboolean(L, track != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 18, ChoreAddBlock, "bool ChoreAddBlock(chore,resource_id,at_time)",
                "Add a block to a chore resource\noptional 3rd parameter sets the fade lengths, set to zero for no "
                "fades. ") {
    frame.AcceptAny(4, "the chore, the resource and the time");
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    const float start = ScriptManager::ToNumber(L, 3);
    // The fade is read only as the fourth of four: nil there is said by the number reader.
    const float fade = frame.Count() == 4 ? ScriptManager::ToNumber(L, 4) : -1.0f;
    lua_settop(L, 0);
    // The start is tested before the fade and a failure stops the chain, so a call with two bad
    // numbers reports only the start. The default fade of -1 is finite and passes.
    ChoreResource* track = frame.AcceptFinite("the start", start) && frame.AcceptFinite("the fade", fade)
                               ? TrackOf(chore, id)
                               : nullptr;
    // Embedded tracks get flat tangents and the others knot tangents; the remaining arguments are
    // the same for both.
    if (track)
        track->AddBlock(start, fade,
                        track->mbEmbedded ? KeyframedValueInterface::eTangentFlat : KeyframedValueInterface::eTangentKnot,
                        0.0f, 0.0f, -1.0f);
    // True also when the block was refused: scripts rely on it.
    lua_pushboolean(L, track != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 19, ChoreRemoveBlock, "bool ChoreRemoveBlock(chore,resource_id,at_time)",
                "Remove a block from the chore resource") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    const float time = ScriptManager::ToNumber(L, 3);
    lua_settop(L, 0);
    // A time that is not finite leaves the track null, so the script gets false and no block is
    // looked up.
    ChoreResource* track = frame.AcceptFinite("the time", time) ? TrackOf(chore, id) : nullptr;
    if (track) track->RemoveBlockAt(time);
    // True means that the track was reached; what RemoveBlockAt found at that time is not
    // reflected.
    lua_pushboolean(L, track != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 20, ChoreGetLength, "float ChoreGetLength(chore)", "Get the length of the chore in seconds.") {
    if (!frame.Accept(1)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    lua_settop(L, 0);
    // A chore that is not reached gives 0, so scripts cannot tell it from an empty chore by this
    // value alone.
    ScriptManager::PushNumber(L, chore ? chore->mLength : 0.0f);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 21, ChoreSetLength, "bool ChoreSetLength(chore,chore_length)",
                "Set the length of the chore in seconds\nSetting a length of -1 will set the length automatically") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const float length = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    // Clearing the pointer makes a rejected length take the same path as a missing chore: no
    // change, and false. The automatic length, -1, is finite and goes on to SetLength unchanged.
    if (!frame.AcceptFinite("the length", length)) chore = nullptr;
    if (chore) chore->SetLength(length);
    lua_pushboolean(L, chore != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 25, ChoreSetResourceGroup, "nil ChoreSetResourceGroup(chore,resource_id,group,amount)",
                "Set the resource group for this chore") {
    if (!frame.Accept(4)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    const String group = ScriptManager::ToText(L, 3);
    const float amount = ScriptManager::ToNumber(L, 4);
    lua_settop(L, 0);
    // Sets the amount of one named group through the track, where ChoreSetResourceGroups replaces
    // the whole map.
    if (ChoreResource* track = frame.AcceptFinite("the amount", amount) ? TrackOf(chore, id) : nullptr)
        track->SetResourceGroupAmount(group, amount);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 26, ChoreSetResourceGroups, "nil ChoreSetResourceGroups(chore,resource_id)",
                "Set multiple resource groups for this chore resource.\nEach pair of parameters after the resource id "
                "represents a group and amount") {
    frame.AcceptAny();
    const int n = frame.Count();
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    // The pairs are collected here first, so that one bad value anywhere leaves the track's groups
    // as they were instead of half changed.
    Map<String, float> groups;
    bool finite = true;
    // Every pair given is read, nils included; a group's amount left out (an odd count) or
    // nil is said by the number reader.
    for (int i = 3; i <= n; i += 2) {
        const float amount = ScriptManager::ToNumber(L, i + 1);
        // Once one amount has failed, later ones are no longer tested, so at most one such message
        // is given per call, though the remaining pairs are still read.
        finite = finite && frame.AcceptFinite("the amount", amount);
        // A group named twice keeps its last amount.
        groups[ScriptManager::ToText(L, i)] = amount;
    }
    // A value a reader said sets no group.
    const bool said = frame.HasReported();
    lua_settop(L, 0);
    if (finite && !said)
        if (ChoreResource* track = TrackOf(chore, id)) track->mResourceGroupInclude = groups;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 36, ChoreResourceRemoveAnimatedValue,
                "nil ChoreResourceRemoveAnimatedValue(_chore,_choreResourceID,_valueName)", "") {
    if (!frame.Accept(3)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    const String name = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    ChoreResource* track = TrackOf(chore, id);
    // Playing instances read the curves every frame.
    if (track && !chore->RefuseRemovalWhileInUse("ChoreResourceRemoveAnimatedValue"))
        if (AnimationValueInterfaceBase* value = track->mControlAnimation.FindValueByName(name))
            track->mControlAnimation.RemoveValue(value);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 37, ChoreInsertTime, "nil ChoreInsertTime(_chore,_time)", "") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const float time = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    // The time is checked before the chore, so a bad number is reported even when the chore is not
    // reached.
    if (frame.AcceptFinite("the time", time) && chore) chore->InsertTime(time);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 38, ChoreAddChore, "nil ChoreAddChore(_chore,_chore_to_add,_time)", "") {
    if (!frame.Accept(3)) return 0;
    // Each chore needs its own lock, since adding one to the other may load resources and both
    // must last until the function returns.
    HandleLock<Chore> handle, addedHandle;
    Chore* chore = ReadChore(L, 1, handle);
    Chore* added = ReadChore(L, 2, addedHandle);
    const float time = ScriptManager::ToNumber(L, 3);
    lua_settop(L, 0);
    if (!frame.AcceptFinite("the time", time) || !chore || !added) return frame.Results(0);
    // The objects are compared, not the names, so two different arguments that reach the same
    // chore are caught too.
    if (chore == added) {
        frame.Report("a chore cannot hold itself");
        return frame.Results(0);
    }
    const String name = addedHandle.GetObjectName();
    // Must be asked before AddResource, after which the name would be found in either case.
    const bool existed = chore->FindResourceIndex(name) != -1;
    Chore::TrackLoad load(chore);
    // The added chore goes in as a resource under its own name. With eReuseResource a track that
    // already has this name can serve again, which is why the earlier presence was noted.
    const int index = chore->AddResource(
        name, Chore::eReuseResource | Chore::eSubChoreAgentsPlayIt | Chore::eAddSubChoreAgents);
    // Only a newly made track gets a block at the given time. If the chore already had this
    // resource, its blocks stay as they are and the time is not used.
    if (!existed)
        if (ChoreResource* track = chore->GetResource(index))
            track->AddBlock(time, -1.0f, KeyframedValueInterface::eTangentKnot, 0.0f, 0.0f, -1.0f);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaChore, 39, ChoreLoopSelectedBlocks, "nil ChoreLoopSelectedBlocks(_chore,_choreResourceID)", "") {
    if (!frame.Accept(2)) return 0;
    HandleLock<Chore> handle;
    Chore* chore = ReadChore(L, 1, handle);
    const int id = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    // Works on whichever blocks are already marked as selected on the track; this call neither
    // chooses nor clears the selection itself.
    if (ChoreResource* track = TrackOf(chore, id)) track->LoopSelectedBlocks();
    return frame.Results(0);
}

// The "LuaSkeleton" script functions, with which tool scripts build skeleton
// files joint by joint. A skeleton argument is a name (its extension made
// "skl") or a skeleton resource's table; the functions change the skeleton in
// the object cache and never write it back (ResourceSave does). Entry ids
// count from 1. A negative id is a no-op that succeeds, as the tools have
// always had it; an id naming no entry otherwise changes nothing, is reported
// and gives false.
#include "anim/Skeleton.h"
#include "core/Color.h"
#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(SkeletonScriptFunctions)

namespace {

// The skeleton a handle yields (loaded when it is not yet); null for none.
Skeleton* SkeletonOf(const Handle<Skeleton>& handle) { return static_cast<Skeleton*>(handle.GetHandleObjectPointer()); }

// The entry of a positive id; an id past the last entry is reported and gives null.
Skeleton::Entry* EntryOf(Skeleton& skeleton, int id, ScriptFrame& frame) {
    if (id >= 1 && id <= skeleton.mEntries.GetSize()) return &skeleton.mEntries[id - 1];
    frame.Report("the entry id names no joint of the skeleton");
    return nullptr;
}

// The names under which animations move an agent's root: never joint names.
bool IsRootMotionName(const String& name) { return name == "absoluteNode" || name == "relativeNode"; }

Vector3 Scaled(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The two scale functions: skeleton, id, group name (read, not used) and
// three numbers at 4-6. `apply` gets the entry and the global translation
// scale its scales build on: its parent's, or null for a root joint. A
// negative id reads nothing further and gives false.
template <class Apply>
int SetScale(lua_State* L, ScriptFrame& frame, Apply apply) {
    if (!frame.Accept(6)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    const int id = ScriptManager::ToInteger(L, 2);
    if (id < 0) {
        lua_settop(L, 0);
        lua_pushboolean(L, false);
        return frame.Results(1);
    }
    ScriptManager::ToText(L, 3);
    const Vector3 scale(ScriptManager::ToNumber(L, 4), ScriptManager::ToNumber(L, 5), ScriptManager::ToNumber(L, 6));
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    Skeleton::Entry* entry = skeleton && id != 0 ? EntryOf(*skeleton, id, frame) : nullptr;
    if (entry) {
        const int parent = skeleton->ParentOf(id - 1);
        apply(*entry, scale, parent >= 0 ? &skeleton->mEntries[parent].mGlobalTranslationScale : nullptr);
    }
    lua_pushboolean(L, entry != nullptr);
    return frame.Results(1);
}

// A new group gets a white colour in the tools' colour table, which is saved;
// a group the table (or a parent of it) knows keeps its colour.
void AddGroupColor(const String& group) {
    Handle<PropertySet> colors(String("anim_group_colors.prop"));
    PropertySet* set = PropertySet::Resolve(colors);
    if (!set || set->ExistKey(group, true)) return;
    set->SetKeyValue(group, Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    colors.Save();
}

}  // namespace

SCRIPT_FUNCTION(LuaSkeleton, 1, SkeletonCreate, "bool SkeletonCreate(sklName)",
                "Creates a new skeleton file that is empty") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    if (!frame.AcceptFileName(name)) {
        lua_pushboolean(L, false);
        return frame.Results(1);
    }
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys && fileSys->Exists(name)) {
        frame.WarnFileKept(name, "false");
        lua_pushboolean(L, false);
        return frame.Results(1);
    }
    // Written from a skeleton of its own: the file is not loaded into the cache.
    Skeleton skeleton;
    MetaStream stream;
    bool written = false;
    if (stream.Open(name, MetaStream::eMode_Write, 0, 1)) {
        PerformMetaOperation(&skeleton, GetMetaClassDescription<Skeleton>(), nullptr, eMetaOpSerialize,
                             MetaOp_SerializeDefault, &stream);
        written = stream.Close();
    }
    lua_pushboolean(L, written);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 2, SkeletonClear, "bool SkeletonClear(skeleton)",
                "Clears all the data from the given skeleton file") {
    if (!frame.Accept(1)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    if (skeleton) skeleton->mEntries.Clear();
    lua_pushboolean(L, skeleton != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 3, SkeletonFindEntry, "int SkeletonFindEntry(skeleton,name)",
                "Get the entry nuber of named skeleton bone") {
    if (!frame.Accept(2)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    const int index = skeleton ? skeleton->FindEntry(name) : -1;
    // What is wrong, not the bare name: the skeleton, or its joint, is not there.
    if (!skeleton && !handle.GetObjectName().empty())
        frame.Report("the skeleton " + ScriptFrame::Quoted(handle.GetObjectName()) + " does not load; 0 is returned");
    else if (!skeleton && !frame.HasReported())
        frame.Report("no skeleton is named; 0 is returned");
    else if (skeleton && index < 0)
        frame.Report("the skeleton " + ScriptFrame::Quoted(handle.GetObjectName()) + " has no joint named " +
                     ScriptFrame::Quoted(name) + "; 0 is returned");
    ScriptManager::PushNumber(L, index + 1);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 4, SkeletonAddEntry, "int SkeletonAddEntry(skeleton,entryName)",
                "Adds a new node to the given skeleton file.\nReturns the id of the new entry.") {
    if (!frame.Accept(2)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    String name = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    name.StripLocationPrefix();
    if (!skeleton) {
        ScriptManager::PushNumber(L, 0);
    } else if (IsRootMotionName(name)) {
        ConsoleReportf(0, nullptr, "\"%s\" is reserved for root motion: no joint may have it", name.c_str());
        ScriptManager::PushNumber(L, -1);
    } else {
        skeleton->AddEntry(name, String(), Vector3(), Quaternion());
        ScriptManager::PushNumber(L, skeleton->mEntries.GetSize());
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 5, SkeletonEntrySetParent, "bool SkeletonEntrySetParent(skeleton,entryID,parentName)",
                "Sets the parent node of the given skeleton entry.") {
    if (!frame.Accept(3)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    const int id = ScriptManager::ToInteger(L, 2);
    const bool named = lua_isstring(L, 3) != 0;
    String parent = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    // A parent that is no text gives no result, said once: by the text reader (a table,
    // a boolean, a function) or else by the result check (nil).
    if (!named) return frame.HasReported() ? 0 : frame.Results(1);
    Skeleton* skeleton = SkeletonOf(handle);
    Skeleton::Entry* entry = skeleton && id >= 0 ? EntryOf(*skeleton, id, frame) : nullptr;
    if (entry) {
        parent.StripLocationPrefix();
        entry->mParentName = parent;
        entry->mParentIndex = skeleton->FindEntry(parent);
    }
    lua_pushboolean(L, entry || (skeleton && id < 0));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 6, SkeletonEntrySetPosition,
                "bool SkeletonEntrySetPosition(skeleton,entryID,pos_x,pos_y,pos_z)",
                "Sets the position of the skeleton entry relative to it's parent.") {
    if (!frame.Accept(5)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    const int id = ScriptManager::ToInteger(L, 2);
    const Vector3 position(ScriptManager::ToNumber(L, 3), ScriptManager::ToNumber(L, 4), ScriptManager::ToNumber(L, 5));
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    Skeleton::Entry* entry = skeleton && id >= 0 ? EntryOf(*skeleton, id, frame) : nullptr;
    if (entry) entry->mLocalPos = position;
    lua_pushboolean(L, entry || (skeleton && id < 0));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 7, SkeletonEntrySetRotation,
                "bool SkeletonEntrySetRotation(skeleton,entryID,quat_x,quat_y,quat_z,quat_w)",
                "Sets the rotation of the skeleton entry relative to it's parent.\n"
                "The rotation is a quaternion, not Euler angles.") {
    if (!frame.Accept(6)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    const int id = ScriptManager::ToInteger(L, 2);
    const Quaternion rotation(ScriptManager::ToNumber(L, 3), ScriptManager::ToNumber(L, 4),
                              ScriptManager::ToNumber(L, 5), ScriptManager::ToNumber(L, 6));
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    Skeleton::Entry* entry = skeleton && id >= 0 ? EntryOf(*skeleton, id, frame) : nullptr;
    if (entry) entry->mLocalQuat = rotation;
    lua_pushboolean(L, entry || (skeleton && id < 0));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 8, SkeletonResetAllGroupMembership, "nil SkeletonResetAllGroupMembership(skeleton)",
                "Remove all group membership information") {
    if (!frame.Accept(1)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    lua_settop(L, 0);
    if (Skeleton* skeleton = SkeletonOf(handle))
        for (Skeleton::Entry& entry : skeleton->mEntries) entry.mResourceGroupMembership.clear();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSkeleton, 9, SkeletonEntrySetGroupMembership,
                "bool SkeletonEntrySetGroupMembership(skeleton,entryID,groupName,membership)",
                "Sets the animation group information for this skeleton entry.\n"
                "A membership of 0.0 removes group membership") {
    if (!frame.Accept(4)) return 0;
    const Handle<Skeleton> handle = ScriptManager::ToHandle<Skeleton>(L, 1);
    const int id = ScriptManager::ToInteger(L, 2);
    const String group = ScriptManager::ToText(L, 3);
    const float membership = ScriptManager::ToNumber(L, 4);
    lua_settop(L, 0);
    Skeleton* skeleton = SkeletonOf(handle);
    Skeleton::Entry* entry = skeleton && id != 0 ? EntryOf(*skeleton, id, frame) : nullptr;
    if (entry) {
        if (membership > -0.001f && membership < 0.001f) {
            entry->mResourceGroupMembership.Remove(group);
        } else {
            entry->mResourceGroupMembership.Insert(group, membership);
            AddGroupColor(group);
        }
    }
    lua_pushboolean(L, entry != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSkeleton, 10, SkeletonEntryAnimLocalScale,
                "bool SkeletonEntryAnimLocalScale(skeleton,entryID,groupName,scale_x,scale_y,scale_z)",
                "Sets the animation translation scale for this skeleton entry.\n"
                "A membership of 0.0 removes group membership") {
    return SetScale(L, frame, [](Skeleton::Entry& entry, const Vector3& scale, const Vector3* parentGlobal) {
        entry.mLocalTranslationScale = scale;
        entry.mAnimTranslationScale = Scaled(scale, parentGlobal ? *parentGlobal : entry.mGlobalTranslationScale);
    });
}

SCRIPT_FUNCTION(LuaSkeleton, 11, SkeletonEntryAnimGlobalScale,
                "bool SkeletonEntryAnimGlobalScale(skeleton,entryID,groupName,scale_x,scale_y,scale_z)",
                "Sets the animation translation scale for this skeleton entry.\n"
                "A membership of 0.0 removes group membership") {
    return SetScale(L, frame, [](Skeleton::Entry& entry, const Vector3& scale, const Vector3* parentGlobal) {
        entry.mGlobalTranslationScale = parentGlobal ? Scaled(scale, *parentGlobal) : scale;
    });
}

// The "LuaAnimation" script functions: tool functions that build animation
// files key by key (the animations change in the object cache only; nothing
// but AnimationCreate writes a file), and the three that play an animation on
// an agent through its animation manager.
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/KeyframedValue.h"
#include "anim/Skeleton.h"
#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

#include <string>

SCRIPT_FUNCTION_FILE(AnimationScriptFunctions)

namespace {

// The game data home among the special directories.
constexpr int kGameDataHome = 2;

Animation* AnimationOf(const Handle<Animation>& handle) {
    return static_cast<Animation*>(handle.GetHandleObjectPointer());
}

String AnimationName(lua_State* L, int index) {
    // No name stays none, for the name check (or the reader, of a table) to say it.
    return ScriptManager::ResourceNameOfClass(ScriptManager::ToText(L, index), GetMetaClassDescription<Animation>());
}

String BoneName(lua_State* L, int index) {
    String name = ScriptManager::ToText(L, index);
    name.StripLocationPrefix();
    return name;
}

// Optional trailing arguments are read only at exactly their position.
bool FlagAt(lua_State* L, ScriptFrame& frame, int position, bool fallback) {
    return frame.Count() == position ? lua_toboolean(L, position) != 0 : fallback;
}

// What a function that makes or edits a resource says when the resource it is named
// does not load (its file is said on "MissingFile" by the load): the function then
// answers false.
void ReportNotLoaded(ScriptFrame& frame, const char* kind, const String& name) {
    if (name.empty()) {
        // A value of another kind, said by the reader, names none either.
        if (!frame.HasReported()) frame.Report(std::string("no ") + kind + " is named; false is returned");
        return;
    }
    // A name that can name no file was said as the handle refused it.
    if (!FileSysBase::ResourceNameRefusal(std::string_view(name.c_str(), name.size())).empty()) return;
    frame.Report(std::string("the ") + kind + " " + ScriptFrame::Quoted(name) +
                 " does not load; false is returned");
}

// The animation of a name, or a "ScriptError" report naming it.
Animation* NamedAnimation(ScriptFrame& frame, const String& name) {
    Animation* animation = AnimationOf(Handle<Animation>(name));
    if (!animation) ReportNotLoaded(frame, "animation", name);
    return animation;
}

int Tangent(bool interpolate) {
    return interpolate ? KeyframedValueInterface::eTangentKnot : KeyframedValueInterface::eTangentStepped;
}

// The animation's value of type T named `name`, made (with `flags`) when missing.
template <class T>
AnimationValueInterfaceBase* BoneValue(Animation& animation, const String& name, int32_t flags) {
    if (AnimationValueInterfaceBase* value = animation.FindValue(GetMetaClassDescription<T>(), name)) return value;
    auto* value = new KeyframedValue<T>;
    value->mName = name;
    value->mFlags |= flags;
    animation.AddValue(value);
    return value;
}

void AddPositionKey(Animation& animation, const String& bone, float time, const Vector3& position, int mode) {
    const bool root = bone == "absoluteNode" || bone == "relativeNode";
    BoneValue<Vector3>(animation, bone, root ? eValueFlag_RootMotion : 0)
        ->AddKey(&position, GetMetaClassDescription<Vector3>(), time, mode);
}

void AddRotationKey(Animation& animation, const String& bone, float time, Quaternion rotation, int mode) {
    rotation.Normalize();
    BoneValue<Quaternion>(animation, bone, bone == "absoluteNode" ? eValueFlag_RootMotion : 0)
        ->AddKey(&rotation, GetMetaClassDescription<Quaternion>(), time, mode);
}

Vector3 VectorAt(lua_State* L, int index) {
    return {ScriptManager::ToNumber(L, index), ScriptManager::ToNumber(L, index + 1),
            ScriptManager::ToNumber(L, index + 2)};
}
Quaternion QuaternionAt(lua_State* L, int index) {
    return {ScriptManager::ToNumber(L, index), ScriptManager::ToNumber(L, index + 1),
            ScriptManager::ToNumber(L, index + 2), ScriptManager::ToNumber(L, index + 3)};
}

// The three bone-key functions: animation name, bone name and key time, then a
// position at 4 when `position`, then a rotation (at 4, or 7 after a
// position); the interpolate flag only with exactly `flagAt` arguments (`read`: what a
// call of more still reads).
int AddBoneKeys(lua_State* L, ScriptFrame& frame, bool position, bool rotation, int flagAt, const char* read) {
    frame.AcceptAny(flagAt, read);
    const String name = AnimationName(L, 1);
    const String bone = BoneName(L, 2);
    const float time = ScriptManager::ToNumber(L, 3);
    const Vector3 place = position ? VectorAt(L, 4) : Vector3();
    const Quaternion turn = rotation ? QuaternionAt(L, position ? 7 : 4) : Quaternion();
    const int mode = Tangent(FlagAt(L, frame, flagAt, true));
    lua_settop(L, 0);
    Animation* animation = NamedAnimation(frame, name);
    if (animation && position) AddPositionKey(*animation, bone, time, place, mode);
    if (animation && rotation) AddRotationKey(*animation, bone, time, turn, mode);
    lua_pushboolean(L, animation != nullptr);
    return frame.Results(1);
}

// Plays the animation on the agent under a new controller; null when there is
// no agent or no animation.
PlaybackController* Play(Agent* agent, Animation* animation, int priority, bool looping) {
    AnimationManager* manager = animation ? AnimationManager::Of(agent, true) : nullptr;
    if (!manager) return nullptr;
    manager->mpAgent = agent;
    auto* controller = new PlaybackController;
    controller->SetLength(animation->mLength);
    controller->SetPriority(priority);
    manager->AddAnimation(controller, animation, -1);
    controller->mName = animation->mName;
    controller->Play();
    if (looping) controller->SetFlags(PlaybackController::eLooping);
    return controller;
}

// The animation a play names at `index`, loaded. One that does not load is the
// script's mistake, said with the function and the name (its file is said on
// "MissingFile" by the load); so is nil. Other kinds the conversion reports.
// `held` locks it for the call: the play loads the variants of the agent's
// animation sets, and each load runs the game's loading call, which may unload
// what is not locked.
Animation* PlayedAnimation(lua_State* L, ScriptFrame& frame, int index, HandleLock<Animation>& held) {
    if (lua_isnoneornil(L, index)) {
        frame.Report("no animation is given");
        return nullptr;
    }
    held = ScriptManager::ToHandle<Animation>(L, index);
    const Handle<Animation>& handle = held;
    Animation* animation = AnimationOf(handle);
    const HandleObjectInfo* record = handle.mpHandleObjectInfo;
    if (!animation && record && record != gEmptyHandle.mpHandleObjectInfo)
        frame.Report("the animation \"" + std::string(record->mObjectName.c_str(), record->mObjectName.size()) +
                     "\" does not load; nothing plays");
    return animation;
}

int PushController(lua_State* L, ScriptFrame& frame, PlaybackController* controller) {
    if (controller)
        ScriptManager::PushValue(L, controller, GetMetaClassDescription<PlaybackController>());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

} // namespace

SCRIPT_FUNCTION(LuaAnimation, 1, AnimationCreate, "bool AnimationCreate(animationName)",
                "Creates a new animation file that is empty") {
    if (!frame.Accept(1)) return 0;
    const String name = AnimationName(L, 1);
    lua_settop(L, 0);
    FileSysBase* fileSys = FileSysBase::Get();
    if (!frame.AcceptFileName(name) || !fileSys || fileSys->Exists(name)) {
        // Said as Create says it: a game making sure of a file meets this on purpose.
        if (fileSys && fileSys->Exists(name)) frame.WarnFileKept(name, "false");
        lua_pushboolean(L, false);
        return frame.Results(1);
    }
    Animation animation;
    animation.mName = name.GetFileName();
    String folder = name.GetPath();
    folder.ToBackslashes();
    if (folder.empty()) folder = fileSys->GetSpecialDirectoryPath(kGameDataHome) + "Animations\\";
    fileSys->SetCurrentDirectoryByPath(folder);
    const String path = folder + animation.mName;
    // Answers whether the file was written, not only whether it was asked for.
    bool written = false;
    MetaStream stream;
    if (stream.Open(path, MetaStream::eMode_Write, 0, 1)) {
        PerformMetaOperation(&animation, GetMetaClassDescription<Animation>(), nullptr, eMetaOpSerialize,
                             MetaOp_SerializeDefault, &stream);
        written = stream.Close();
    }
    ConsoleReportf(0, nullptr, "AnimationCreate: \"%s\" %s", path.c_str(), written ? "written" : "not written");
    lua_pushboolean(L, written);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 2, AnimationGetName, "float AnimationGetName(animation)",
                "Get the name of an animation") {
    if (!frame.Accept(1)) return 0;
    Animation* animation = AnimationOf(ScriptManager::ToHandle<Animation>(L, 1));
    lua_settop(L, 0);
    if (animation)
        lua_pushstring(L, animation->mName.c_str());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 3, AnimationGetLength, "float AnimationGetLength(animation)",
                "Get the length of an animation") {
    if (!frame.Accept(1)) return 0;
    Animation* animation = AnimationOf(ScriptManager::ToHandle<Animation>(L, 1));
    lua_settop(L, 0);
    ScriptManager::PushNumber(L, animation ? animation->mLength : 0.0f);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 4, AnimationClear, "bool AnimationClear(animationName)",
                "Clear all data from an existing animation") {
    if (!frame.Accept(1)) return 0;
    const String name = AnimationName(L, 1);
    lua_settop(L, 0);
    Animation* animation = NamedAnimation(frame, name);
    // A played animation refuses (and reports) the edit.
    lua_pushboolean(L, animation && animation->Clear());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 5, AnimationFinalize, "bool AnimationFinalize(animationName)",
                "Fixup and finalize animation data") {
    if (!frame.Accept(1)) return 0;
    const String name = AnimationName(L, 1);
    lua_settop(L, 0);
    Animation* animation = NamedAnimation(frame, name);
    const bool done = animation && !animation->IsLocked();
    if (animation) animation->Finalize(); // reports the refusal while locked
    lua_pushboolean(L, done);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 6, AnimationHomogenize, "bool AnimationHomogenize(animationName,skeletonName)",
                "Homogenize animation data that was built from the given skeleton") {
    if (!frame.Accept(2)) return 0;
    const String name = AnimationName(L, 1);
    const String skeletonName =
        ScriptManager::ResourceNameOfClass(ScriptManager::ToText(L, 2), GetMetaClassDescription<Skeleton>());
    lua_settop(L, 0);
    Animation* animation = NamedAnimation(frame, name);
    Handle<Skeleton> skeletonHandle(skeletonName);
    auto* skeleton = animation ? static_cast<Skeleton*>(skeletonHandle.GetHandleObjectPointer()) : nullptr;
    if (animation && !skeleton) ReportNotLoaded(frame, "skeleton", skeletonName);
    if (skeleton) {
        skeleton->Prepare();
        animation->Homogenize(skeletonHandle);
    }
    lua_pushboolean(L, skeleton != nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 7, AnimationAddPositionKey,
                "bool AnimationAddPositionKey(animationName,boneName,_keyTime,posX,posY,posZ)",
                "Add a position key to an existing animation\nOptional 7th param: bool to interpolate to the next "
                "key or not") {
    return AddBoneKeys(L, frame, true, false, 7, "the animation, the bone, the time and the position");
}

SCRIPT_FUNCTION(LuaAnimation, 8, AnimationAddQuaternionKey,
                "bool AnimationAddQuaternionKey(animationName,boneName,_keyTime,quat_x,quat_y,quat_z,quat_w)",
                "Add a quaternion key to an existing animation\nOptional 8th param: bool to interpolate to the next "
                "key or not") {
    return AddBoneKeys(L, frame, false, true, 8, "the animation, the bone, the time and the rotation");
}

SCRIPT_FUNCTION(LuaAnimation, 9, AnimationAddPositionAndQuaternionKey,
                "bool AnimationAddPositionAndQuaternionKey(animationName,boneName,_keyTime,posX,posY,posZ,quat_x,"
                "quat_y,quat_z,quat_w)",
                "Add a position key to an existing animation\nOptional 11th param: bool to interpolate to the next "
                "key or not") {
    return AddBoneKeys(L, frame, true, true, 11,
                       "the animation, the bone, the time, the position and the rotation");
}

SCRIPT_FUNCTION(LuaAnimation, 10, AnimationAddPropertyKey,
                "bool AnimationAddPropertyKey(animation,_propertyValueName,_propertyValueType,_keyTime,_keyValue)",
                "Add a property value key to an existing animation\nOptional 6th param: bool to interpolate to the "
                "next key or not") {
    frame.AcceptAny(6, "the animation, the value's name and type, the time and the value");
    Animation* animation = AnimationOf(ScriptManager::ToHandle<Animation>(L, 1));
    const String valueName = ScriptManager::ToName(L, 2);
    const String typeName = ScriptManager::ToName(L, 3);
    const float time = ScriptManager::ToNumber(L, 4);
    const String text = ScriptManager::ToText(L, 5);
    const bool interpolate = FlagAt(L, frame, 6, false);
    lua_settop(L, 0);
    bool added = false;
    MetaClassDescription* type = nullptr;
    // A name a reader said (nil, a table) names no value or type: nothing is added.
    if (animation && !((valueName.empty() || typeName.empty()) && frame.HasReported())) {
        type = MetaClassDescription::FindByName(typeName.c_str());
        if (!type) {
            const String prefixed = "class " + typeName;
            type = MetaClassDescription::FindByName(prefixed.c_str());
            // A misspelt type is the script's mistake, as PropertyCreate says it.
            if (!type) frame.Report("no type is named " + ScriptFrame::Quoted(typeName));
        }
    }
    if (type) {
        AnimationValueInterfaceBase* value = animation->FindValueByName(valueName);
        AnimationValueInterfaceBase* made = nullptr;
        if (!value) {
            PerformMetaOperation(nullptr, type, nullptr, eMetaOpCreateKeyFramedValue,
                                 MetaOp_CreateKeyFramedValueDefault, &made);
            value = made;
            // A real type no curve holds (a property set) is as much the script's
            // mistake as a misspelt one.
            if (!value)
                frame.Report(ScriptFrame::Quoted(type->mpTypeName) + " is a type that takes no keys; nothing is added");
        }
        // The key is made in the value's own type: an enumeration's curve holds
        // ints, so its text is read as one. A value the type cannot drive never
        // takes the key.
        MetaClassDescription* keyType = value ? value->GetValueType() : nullptr;
        if (value && ValueDrivesType(keyType, type)) {
            if (void* key = keyType->New()) {
                String copy = text;
                PerformMetaOperation(key, keyType, nullptr, eMetaOpFromString, MetaOp_FromStringDefault, &copy);
                value->AddKey(key, keyType, time, Tangent(interpolate));
                keyType->Delete(key);
                added = true;
            }
        }
        // A new value joins the animation only with its key: a refused call
        // leaves the animation as it was.
        if (made && added) {
            made->mName = valueName;
            made->mFlags |= eValueFlag_Property;
            animation->AddValue(made);
        } else {
            delete made;
        }
    }
    lua_pushboolean(L, added);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaAnimation, 11, PlayAnimationAndWait, "nil PlayAnimationAndWait(agent,animation)",
                "Play an animation and wait\n   agent - agent object\n   animation - animation object\n   priotity "
                "(optional)") {
    frame.AcceptAny(3, "the agent and the animation");
    // Without a thread to wait, the animation plays on, unwaited.
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the animation is not played");
    if (place.refused) return frame.Results(0);
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    HandleLock<Animation> held;
    Animation* animation = PlayedAnimation(L, frame, 2, held);
    const int priority = frame.Count() == 3 ? ScriptManager::ToInteger(L, 3) : 0;
    lua_settop(L, 0);
    PlaybackController* controller = Play(agent.Get(), animation, priority, false);
    // Nothing to wait for: the function gives no value, as when it waited.
    if (!controller || !place.thread) return frame.Results(0);
    return ScriptManager::YieldIntoWait(L, place.thread, {.controller = controller});
}

SCRIPT_FUNCTION(LuaAnimation, 12, PlayAnimation, "PlaybackController PlayAnimation(agent,animation)",
                "Play an animation\n   agent - agent object\n   animation - animation object\n   priotity (optional)") {
    frame.AcceptAny(3, "the agent and the animation");
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    HandleLock<Animation> held;
    Animation* animation = PlayedAnimation(L, frame, 2, held);
    const int priority = frame.Count() == 3 ? ScriptManager::ToInteger(L, 3) : 0;
    lua_settop(L, 0);
    return PushController(L, frame, Play(agent.Get(), animation, priority, false));
}

SCRIPT_FUNCTION(LuaAnimation, 13, PlayAnimationLooping, "PlaybackController PlayAnimationLooping(agent,animation)",
                "Start an animation playing looping on the given agent\n   agent - agent object\n   animation - "
                "animation object") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    HandleLock<Animation> held;
    Animation* animation = PlayedAnimation(L, frame, 2, held);
    lua_settop(L, 0);
    return PushController(L, frame, Play(agent.Get(), animation, 0, true));
}

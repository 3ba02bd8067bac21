#pragma once
// The script functions that take any count of arguments, where every other function
// refuses a call of more or fewer than its prototype names ("wrong number of arguments").
// Most pass over the arguments past those they read. Those of kUnreadPast read their
// optional arguments only in calls of at most `most` arguments: a call of more reads only
// `read` (null: nothing), its optional arguments taking their defaults, and is said on
// "ScriptWarning". functions-page writes both on docs/functions.md;
// app.ArgumentsLeftOutTest finds exactly these in its walk of the registration set.
#include <map>
#include <set>
#include <string>

struct UnreadPast {
    int most;
    const char* read;
};

inline const std::map<std::string, UnreadPast> kUnreadPast = {
    {"AgentCreate", {6, "the name and the set"}},
    {"AgentImportAgentPropertyKeyValues", {3, "the two agents"}},
    {"AgentImportPropertyKeyValues", {3, "the agent and the source set"}},
    {"AgentRemovePropertyKeyValues", {3, "the agent and the source set"}},
    {"AnimationAddPositionAndQuaternionKey", {11, "the animation, the bone, the time, the position and the rotation"}},
    {"AnimationAddPositionKey", {7, "the animation, the bone, the time and the position"}},
    {"AnimationAddPropertyKey", {6, "the animation, the value's name and type, the time and the value"}},
    {"AnimationAddQuaternionKey", {8, "the animation, the bone, the time and the rotation"}},
    {"CameraSettle", {2, "the camera"}},
    {"ChoreAddBlock", {4, "the chore, the resource and the time"}},
    {"ContainerInsertElement", {3, "the container and the element"}},
    {"ContainerRemoveElement", {3, "the container and the index"}},
    {"ContainerSetElement", {4, "the container, the index and the element"}},
    {"CursorConfine", {2, nullptr}},
    {"CursorGet3DDirection", {1, nullptr}},
    {"CursorGet3DOrigin", {1, nullptr}},
    {"DialogGetPlaybackController", {1, nullptr}},
    {"InputMapperAddEvent", {4, "the input mapper"}},
    {"MeshSetAlphaMode", {2, "the mesh"}},
    {"PlayAnimation", {3, "the agent and the animation"}},
    {"PlayAnimationAndWait", {3, "the agent and the animation"}},
    {"QXFSendTracking", {3, "the tag's name"}},
    {"Revert", {2, "the resource"}},
    {"SaveGame", {2, "the name"}},
    {"SaveGameIncremental", {2, "the name"}},
    {"ShaderSetLightGroup", {3, "the agent and the light group"}},
};

// What a call of more arguments than `name` reads says: its ScriptWarning from the
// function's name on.
inline std::string UnreadPastSaid(const std::string& name, const UnreadPast& past) {
    return name + ": " + std::to_string(past.most + 1) + " arguments given; " +
           (past.read ? std::string("the arguments past ") + past.read + " are not read" : std::string("none is read"));
}

// Those that hand the arguments past the ones they read on to what they run: what they
// read.
inline const std::map<std::string, const char*> kPassedOn = {{"ThreadStart", "the function"}};

inline const std::set<std::string> kTakesAnyCount = {
    "AgentAttach",
    "AgentCreate",
    "AgentDetach",
    "AgentGetAnglesTo",
    "AgentGetRot",
    "AgentGetSelectionCenter",
    "AgentGetWorldPos",
    "AgentGetWorldPosFromScreenPos",
    "AgentHide",
    "AgentImportAgentPropertyKeyValues",
    "AgentImportPropertyKeyValues",
    "AgentRemovePropertyKeyValues",
    "AgentRestore",
    "AgentSetRot",
    "AgentSetWorldPosFromScreenPos",
    "AnimationAddPositionAndQuaternionKey",
    "AnimationAddPositionKey",
    "AnimationAddPropertyKey",
    "AnimationAddQuaternionKey",
    "AudioPlay",
    "AudioPlayAndWait",
    "CameraSettle",
    "ChoreAddAgent",
    "ChoreAddBlock",
    "ChoreAddResource",
    "ChoreExistsResource",
    "ChorePlay",
    "ChorePlayAndWait",
    "ChoreSetResourceGroups",
    "ContainerGetElement",
    "ContainerGetNumElements",
    "ContainerInsertElement",
    "ContainerRemoveElement",
    "ContainerSetElement",
    "CursorConfine",
    "CursorGet3DDirection",
    "CursorGet3DOrigin",
    "DialogAdvanceCurrentLine",
    "DialogContinue",
    "DialogContinueAndWait",
    "DialogExists",
    "DialogGetPlaybackController",
    "DialogRun",
    "DialogRunAndWait",
    "DialogSetChoreAgentRemap",
    "DoString",
    "Execute",
    "FontCreate",
    "FullScreen",
    "InputMapperActivate",
    "InputMapperAddEvent",
    "InputMapperIsActive",
    "InputMapperQueueEvent",
    "LanguageGetTextFromID",
    "LoadGame",
    "MeshGetAlphaMode",
    "MeshSetAlphaMode",
    "MoviePlayAndChorePlay",
    "MoviePlayAndDialogRun",
    "NewGame",
    "PhysicsMoveAgent",
    "PhysicsMoveAgentThroughBySpeed",
    "PhysicsMoveAgentThroughByTime",
    "PhysicsStopAllMovingAgents",
    "PhysicsStopMovingAgent",
    "PlayAnimation",
    "PlayAnimationAndWait",
    "Print",
    "PropertyHasGlobal",
    "PropertyRemoveGlobal",
    "QXFSendTracking",
    "Revert",
    "SaveGame",
    "SaveGameIncremental",
    "SceneAdd",
    "SceneCaptureAgentInfo",
    "SceneCreate",
    "SceneGetReferencedScene",
    "SceneOpen",
    "ScriptEnumSetValues",
    "ShaderSetLightGroup",
    "TextureConvert",
    "ThreadIsRunning",
    "ThreadStart",
    "VectorNormalize",
    "VoicePlay",
    "VoicePlayAndWait",
    "WalkBoxesDisableAreaAroundAgent",
    "WalkBoxesDisableTri",
};

#pragma once
// The script functions that take a call without the last argument their prototype names:
// it takes the function's default, nothing said. Every other function refuses such a call
// ("wrong number of arguments", no value), or takes any count and says the argument
// missing (`ChoreAddBlock: argument 3 is missing; a number is taken`). functions-page
// marks them on docs/functions.md ("Takes a call cut short"); app.ArgumentsLeftOutTest
// finds exactly these taken in its walk of the registration set.
#include <set>
#include <string>

inline const std::set<std::string> kTakesShorterCall = {
    "AgentGetSelectionCenter",
    "AgentGetWorldPosFromScreenPos",
    "AgentHide",
    "AgentImportAgentPropertyKeyValues",
    "AgentImportPropertyKeyValues",
    "AgentRemovePropertyKeyValues",
    "AgentSetWorldPosFromScreenPos",
    "AnimationAddPropertyKey",
    "ChoreExistsResource",
    "ContainerGetNumElements",
    "ContainerInsertElement",
    "ContainerRemoveElement",
    "ContainerSetElement",
    "CursorGet3DDirection",
    "CursorGet3DOrigin",
    "DialogContinue",
    "DialogContinueAndWait",
    "DialogExists",
    "DialogGetPlaybackController",
    "DialogRunAndWait",
    "DoString",
    "Execute",
    "InputMapperQueueEvent",
    "MeshGetAlphaMode",
    "PhysicsMoveAgent",
    "PhysicsMoveAgentThroughBySpeed",
    "PhysicsMoveAgentThroughByTime",
    "Print",
    "QXFSendTracking",
    "SaveGame",
    "SaveGameIncremental",
    "ScriptEnumSetValues",
    "ShaderSetLightGroup",
    "ThreadIsRunning",
};


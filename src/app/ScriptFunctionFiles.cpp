#include "app/ScriptFunctionFiles.h"

// Files of script functions, each named by its SCRIPT_FUNCTION_FILE anchor so
// that the linker keeps its records in every program. A new file adds its
// anchor's id here, one X(Id) each:  #define SCRIPT_FUNCTION_FILES(X) X(StringScriptFunctions) X(...)
#define SCRIPT_FUNCTION_FILES(X) \
    X(FrameScriptFunctions) \
    X(CursorScriptFunctions) \
    X(RolloverScriptFunctions) \
    X(InstallScriptFunctions) \
    X(InputScriptFunctions) \
    X(PlaybackControllerScriptFunctions) \
    X(PropertySetScriptFunctions) \
    X(EngineScriptFunctions) \
    X(SaveGameScriptFunctions) \
    X(SystemScriptFunctions) \
    X(SkeletonScriptFunctions) \
    X(AnimationScriptFunctions) \
    X(ChoreScriptFunctions) \
    X(ChoreResourceScriptFunctions) \
    X(ChoreAgentScriptFunctions) \
    X(ThreadScriptFunctions) \
    X(ResourceScriptFunctions) \
    X(FileScriptFunctions) \
    X(StringScriptFunctions) \
    X(MathScriptFunctions) \
    X(DebugScriptFunctions) \
    X(ContainerScriptFunctions) \
    X(EnumFontScriptFunctions) \
    X(TextureScriptFunctions) \
    X(MeshScriptFunctions) \
    X(RenderScriptFunctions) \
    X(RuleScriptFunctions) \
    X(SceneScriptFunctions) \
    X(CameraScriptFunctions) \
    X(AgentLifeScriptFunctions) \
    X(AgentActorScriptFunctions) \
    X(AgentAttachmentScriptFunctions) \
    X(AgentTransformScriptFunctions) \
    X(AgentScreenScriptFunctions) \
    X(AgentCollisionScriptFunctions) \
    X(AgentSpatialScriptFunctions) \
    X(AgentStateScriptFunctions) \
    X(AgentPropertyScriptFunctions) \
    X(AgentDuplicationScriptFunctions) \
    X(LightScriptFunctions) \
    X(ShaderScriptFunctions) \
    X(AudioScriptFunctions) \
    X(MovieScriptFunctions) \
    X(WalkBoxesScriptFunctions) \
    X(PathScriptFunctions) \
    X(PhysicsScriptFunctions) \
    X(SQLScriptFunctions) \
    X(LanguageScriptFunctions) \
    X(SubtitleScriptFunctions) \
    X(TextScriptFunctions) \
    X(DictionaryScriptFunctions) \
    X(DialogScriptFunctions)

#define SCRIPT_FUNCTION_FILE_DECLARE(Id) void ScriptFunctionFile_##Id();
SCRIPT_FUNCTION_FILES(SCRIPT_FUNCTION_FILE_DECLARE)
#undef SCRIPT_FUNCTION_FILE_DECLARE

namespace {
#define SCRIPT_FUNCTION_FILE_ENTRY(Id) &ScriptFunctionFile_##Id,
// Called at every registration: an optimiser drops an unused table, and with it the
// linker would drop every file the table alone names.
void (*const kScriptFunctionFiles[])() = {SCRIPT_FUNCTION_FILES(SCRIPT_FUNCTION_FILE_ENTRY) nullptr};
#undef SCRIPT_FUNCTION_FILE_ENTRY
}  // namespace

void KeepScriptFunctionFiles() {
    for (auto anchor = kScriptFunctionFiles; *anchor; ++anchor) (*anchor)();
}

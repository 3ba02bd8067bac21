// The seams' definitions, with the function that fills each once its subsystem
// exists: the shell sees every subsystem, so the fills are installed here.
#include "core/Seams.h"

#include "anim/AnimOrChore.h"
#include "anim/AnimationManager.h"
#include "anim/IntrinsicCreators.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstance.h"
#include "app/AgentModuleRows.h"
#include "app/Cursor.h"
#include "app/GameEngine.h"
#include "app/InputMapper.h"
#include "app/ScriptFunctionFiles.h"
#include "chore/ChoreInst.h"
#include "chore/Style.h"
#include "core/DCArray.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "language/Font.h"
#include "language/LanguageDatabase.h"
#include "language/Subtitle.h"
#include "language/TextMarkup.h"
#include "language/TimedText.h"
#include "media/VoiceSound.h"
#include "movement/Mover.h"
#include "movement/PathMover.h"
#include "movement/Physics.h"
#include "movement/WalkAnimator.h"
#include "render/device/DebugDrawing.h"
#include "render/device/DeviceCreation.h"
#include "render/device/FullscreenDrawing.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"
#include "render/device/ScreenQuad.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/texture/D3DTexture.h"
#include "resource/HandleBase.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameLogic.h"
#include "scene/NavCam.h"
#include "scene/Rollover.h"
#include "scene/RuntimeProperties.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "scene/SceneScriptConversions.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "script/ScriptConversions.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

namespace {
// A null scene gives 0, so callers need no test of their own before they ask.
uint32_t SceneWeakIdOf(Scene* scene) { return scene ? scene->GetWeakId() : 0; }
// A null scene gives 1, the factor that leaves a time unchanged when it is multiplied in.
float SceneTimeScaleOf(Scene* scene) { return scene ? scene->mTimeScale : 1.0f; }
// The seam hands out a bare pointer, which by itself keeps no reference to the scene; a caller
// that stores it must see to the scene's lifetime.
Scene* ScriptSceneOf(lua_State* L, int index) { return ScriptManager::ToScene(L, index).Get(); }
}  // namespace

namespace {
// A scene's open applies the saved transforms of every agent that exists now.
void RestoreSavedTransformsOnOpen(Scene*) { ::RestoreSavedAgentTransforms(); }
// The scene-state reset forgets the subtitle callbacks the scripts named.
void ClearSubtitleCallbacks() {
    // All four names are set to the empty one, so none that an earlier script chose is carried
    // past the reset. A callback name added to Subtitle later needs its line here too.
    Subtitle::SetBeginSequenceCallback(String());
    Subtitle::SetEndSequenceCallback(String());
    Subtitle::SetCreateCallback(String());
    Subtitle::SetDestroyCallback(String());
}
}  // namespace

namespace {
// Each subsystem answers for its own state, the most telling first (a thread's name
// says more than the play it waits for).
bool AnySubsystemCanAct(bool inputToCome, String* what) {
    // Find may give null, and the dialogs then count as having nothing to do. The chain stops at
    // the first subsystem that says yes, so the later ones are not asked and cannot write over its
    // text in `what`.
    DialogManager* dialogs = DialogManager::Find();
    return ScriptManager::ThreadsCanAct(what) || SceneRequestPending(what) ||
           (dialogs && dialogs->CanAnyGoOn(inputToCome, what)) || PathMover::AnyWalkGoesOn(what) ||
           Physics::AnyMoveGoesOn(what) || Subtitle::AnyCanCallScripts(what) ||
           PlaybackController::AnyCanEndByItself(what);
}
}  // namespace

namespace Seams {

// Each seam here gets two descriptive texts, one for the call and one for the subsystem behind it,
// and then the function that calls go to. Where that function needs an object looked up first, a
// fixed argument or another result type, a small function in front of the seam adapts it.
Seam<Handle<PropertySet>()> GetPrefs{"GameEngine::GetPrefs", "the application start-up", &GameEngine::Prefs};

// --- Application shell: preferences ---
namespace {
// This reads one flag from the kept preferences structure, while GetPrefs above hands out a
// property set.
bool KeptCompressAnimations() { return GameEngine::GetKeptPreferences().mbCompressAnimations; }
}  // namespace

Seam<void()> SavePrefs{"GameEngine::SavePrefs", "the preferences", &GameEngine::SavePrefs};
Seam<bool()> CompressAnimations{"the kept \"Compress Animations\" preference", "the preferences",
                                &KeptCompressAnimations};

Seam<void()> InputMapperDeactivateAll{"InputMapper::DeactivateAll", "the input mappers", &InputMapper::DeactivateAll};
Seam<void()> InputMapperUpdateAll{"InputMapper::UpdateAll", "the input mappers", &InputMapper::UpdateAll};

namespace {
void RendererShutdownAll() { ::ShutdownRenderer(); }
// The seam has no parameter, so the parity to reach is fixed here as 0, the even one.
void PresentUntilEvenParity() { ::PresentUntilBufferParity(0); }
// The settings are read at each call and not stored here, so the answer follows a later change of
// the windowed flag.
bool RendererWindowedFlag() { return GetDeviceSettings().windowed; }
void RendererStoreWindowSize(const Vector2& size) { ::SetWindowSize(size); }
// The format crosses the seam as a plain 32-bit number, so callers need not know the type the
// device settings use for it.
uint32_t RendererBumpFormat() { return uint32_t(GetDeviceSettings().bumpFormat); }
bool RendererSoftwareProcessing() { return GetDeviceSettings().softwareVertexProcessing; }
} // namespace

Seam<bool(WindowHandle)> CreateRenderDevice{"the Direct3D device's creation", "the renderer core", &InitializeDevice};
Seam<void()> RendererReleaseDeviceResources{"the renderer's release of device textures and buffers",
                                            "the renderer core", &::ReleaseDeviceResources};
Seam<void()> RendererShutdown{"the renderer's shutdown", "the renderer core", &RendererShutdownAll};
Seam<void()> PresentUntilBufferParity{"PresentUntilBufferParity", "the renderer core", &PresentUntilEvenParity};
Seam<bool()> RendererIsWindowed{"the renderer's windowed flag", "the renderer core", &RendererWindowedFlag};
// The leading :: is needed wherever the seam and its target share a name. Inside this namespace
// the plain name already means the seam being defined, so without it the seam would be given its
// own address.
Seam<void()> ToggleFullScreen{"ToggleFullScreen", "the renderer core", &::ToggleFullScreen};

Seam<void(const Vector2&)> SetWindowSize{"SetWindowSize", "the renderer core", &RendererStoreWindowSize};
Seam<void(WindowHandle)> RendererWindowDestroyed{"the renderer's release of a window's device", "the renderer core",
                                                 &ReleaseDeviceOfWindow};
Seam<IDirect3DDevice8*()> RendererDevice{"RenderDevice's Direct3D device", "the renderer core",
                                         &RenderDevice::GetDevice};
Seam<uint32_t()> RendererBumpTextureFormat{"the device's bump texture format", "the renderer core",
                                           &RendererBumpFormat};
Seam<bool()> RendererSoftwareVertexProcessing{"the device's software vertex processing", "the renderer core",
                                               &RendererSoftwareProcessing};

namespace {
// Without a game window this does nothing. The script function LoadGame tests for the window
// itself before it calls; the test here covers callers that do not. RestorePosition below follows
// the same rule.
void WindowEnterGameMode() {
    if (GameWindow* window = GameWindow::Get()) window->EnterGameMode();
}
void WindowRestorePosition() {
    if (GameWindow* window = GameWindow::Get()) window->RestorePosition();
}
}  // namespace

Seam<void()> EnterGameMode{"GameWindow::EnterGameMode", "the game window", &WindowEnterGameMode};
Seam<void()> RestorePosition{"GameWindow::RestorePosition", "the game window", &WindowRestorePosition};
// The point is taken apart into two ints, so callers need not know PlatformPoint. The position is
// asked of the class and not of a window object, hence no test for a window; x and y are both
// written at every call.
void WindowCursorPosition(int& x, int& y) {
    const PlatformPoint point = GameWindow::GetCursorPosition();
    x = point.x;
    y = point.y;
}
Seam<void(int&, int&)> GetCursorPosition{"GameWindow::GetCursorPosition", "the game window", &WindowCursorPosition};

Seam<void()> DrawCursor{"DrawCursor", "the cursor", &::DrawCursor};
Seam<void(const CursorQuad&)> DrawCursorQuad{"DrawScreenQuad (the cursor)", "the cursor quad drawing",
                                             &::DrawCursorQuad};

Seam<bool(Camera*, const Vector3&, Vector2&)> CameraWorldToScreen{"Camera::WorldToScreen", "the cameras",
                                                                  &CameraToScreen};
Seam<bool(Node*, BoundingBox&)> SelectableBoundingBox{"Selectable::mBoundingBox", "the selectables",
                                                      &SelectableBoxOf};
Seam<Agent*(int, int, bool)> SelectablePickAtScreenPos{"Selectable::PickAtScreenPos", "the picking",
                                                        &PickAgentAtScreenPos};
Seam<bool(Agent*, int, int)> SelectableHitTest{"Selectable::HitTest", "the picking", &HitTestAgent};

namespace {
// The joint is asked for by the fixed name "head", starting from the agent's node. A null agent
// gives null, so callers must be ready for an agent without a head joint.
Node* HeadJointOf(Agent* agent) {
    return agent ? FindSkeletonInstanceNode(agent->GetNode().Get(), String("head")) : nullptr;
}
}  // namespace

Seam<bool(Agent*, BoundingBox&)> AgentMeshBoundingBox{"RenderObject_Mesh's mesh bounding box",
                                                      "the mesh drawing and lights", &::AgentMeshBoundingBox};
Seam<Node*(Agent*)> AgentHeadJoint{"the agent's \"head\" joint", "the skeleton instances", &HeadJointOf};

Seam<void()> ResetRenderStats{"ResetRenderStats", "the renderer core", &RenderDevice::ResetStats};
Seam<void()> RenderFrame{"RenderFrame", "the renderer core", &::RenderFrame};
Seam<void()> ShowSplashScreens{"the splash screens", "the renderer's built-ins and splash", &::ShowSplashScreens};
Seam<IDirect3DVertexBuffer8*(Agent*)> MeshVertexAlphaBuffer{"RenderObject_Mesh's per-vertex alpha buffer",
                                                           "the mesh drawing", &AgentMeshAlphaStream};
Seam<void()> FlushDebugLines{"FlushDebugLines", "the debug drawing", &::FlushDebugLines};

Seam<void()> LoadModuleHandles{"LoadModuleHandles", "the agent modules", &::LoadModuleHandles};
Seam<void()> ReleaseModuleHandles{"ReleaseModuleHandles", "the agent modules", &::ReleaseModuleHandles};

// --- Application shell: agent module rows ---
Seam<void()> RegisterAgentModules{"the agent modules' registrations", "the shell's list of modules",
                                  &::RegisterAgentModules};

// --- Application shell: script function files ---
Seam<void()> KeepScriptFunctionFiles{"the files of script functions", "the shell's list of script function files",
                                     &::KeepScriptFunctionFiles};

// --- Animation: enumeration values ---
Seam<bool(void*, void*)> CreateEnumKeyFramedValue{"EnumBase::MetaOperation_CreateKeyFramedValue", "the animations",
                                                  &::CreateEnumKeyFramedValue};

Seam<void()> ResetSceneState{"ResetSceneState", "the scene lifecycle", &::ResetSceneState};
Seam<void()> SceneUpdateAll{"Scene::UpdateAll", "the scene lifecycle", &Scene::UpdateAll};
Seam<void()> TriggerClearAllOccupancy{"Trigger::ClearAllOccupancy", "the cameras and triggers",
                                      &Trigger::ClearAllOccupancy};
Seam<void(bool)> PhysicsStopAllMovingAgents{"Physics::StopAllMovingAgents", "the physics",
                                             &Physics::StopAllMovingAgents};
// The counterpart of the script functions RolloverSetRolledOnCallback and
// RolloverSetRolledOffCallback, which set these names one at a time.
Seam<void()> RolloverClearCallbacks{"the rolled-on and rolled-off callback names", "the cursor and rollovers",
                                    &Rollover::ClearCallbacks};
// This resets the callback names alone. Sequences that are already active are the business of the
// next seam, so a full reset of the subtitles takes both calls.
Seam<void()> SubtitleClearCallbacks{"the subtitle callback names", "the subtitles", &ClearSubtitleCallbacks};
Seam<void()> SubtitleClearActiveSequences{"Subtitle::ClearActiveSequences", "the subtitles",
                                          &Subtitle::ClearActiveSequences};
// The scene passed in is ignored. When a second scene opens while a first is still there, the
// saved transforms are therefore applied to the first one's agents again as well.
Seam<void(Scene*)> RestoreSavedAgentTransforms{"RestoreSavedAgentTransforms", "the save games",
                                               &RestoreSavedTransformsOnOpen};
// The second half of loading a game: LoadGameRequest below only notes what to load, and the frame
// loop carries it out later, apart from the script call that asked.
Seam<void()> ProcessPendingLoadGame{"ProcessPendingLoadGame", "the save games", &::ProcessPendingLoadGame};
Seam<void()> NavCamUpdateAll{"NavCam::UpdateAll", "the navigation cameras", &NavCam::UpdateAll};
Seam<void()> TriggerUpdateAll{"Trigger::UpdateAll", "the triggers", &Trigger::UpdateAll};
Seam<void()> InitGameLogicProperties{"InitGameLogicProperties", "the game logic", &::InitGameLogicProperties};
Seam<void()> ReleaseGameLogicProperties{"ReleaseGameLogicProperties", "the game logic",
                                        &::ReleaseGameLogicProperties};

Seam<const char*()> GameCompanyName{"GameEngine::GetCompanyName", "the application shell",
                                    &GameEngine::GetCompanyName};
Seam<bool(bool)> GameEngineShowCursor{"GameEngine::ShowCursor", "the frame loop", &GameEngine::ShowCursor};
// The bool says whether input is still to come. It is passed to the dialogs alone, so the answers
// of the other subsystems are the same with or without it. The String receives the description of
// what can act.
Seam<bool(bool, String*)> SomethingCanAct{"what can still act", "every subsystem", &AnySubsystemCanAct};

// Scripts reach this as well, through SaveLoadClearRuntimeProperties.
Seam<void()> ClearRuntimeProperties{"ClearRuntimeProperties", "the scenes and game logic", &::ClearRuntimeProperties};
Seam<float(Scene*)> SceneTimeScale{"Scene::mTimeScale", "the scenes", &SceneTimeScaleOf};
Seam<uint32_t(Scene*)> SceneWeakId{"Scene's weak id", "the scenes", &SceneWeakIdOf};
Seam<Scene*(lua_State*, int)> ScriptToScene{"ScriptManager::ToScene", "the scene script functions", &ScriptSceneOf};

// The script functions have selected the project folder, set the extension and checked the name
// before they call this. SaveGame("slot1") arrives as "slot1.save" with true, because a missing
// second argument counts as having an image.
Seam<void(const String&, bool)> SaveGameWrite{"SaveGameWrite", "the save games", &::SaveGameWrite};
// The script function LoadGame raises gCameraChangedLevel to at least 3 just before this call,
// which keeps the old scene from being drawn while the load is waiting.
Seam<void(const String&)> LoadGameRequest{"LoadGameRequest", "the save games", &::LoadGameRequest};
Seam<void()> ForgetLoadedSaveGame{"ForgetLoadedSaveGame", "the save games", &::ForgetLoadedSaveGame};
Seam<void()> CacheSaveGameImage{"CacheSaveGameImage", "the save games", &::CacheSaveGameImage};
// The handle may have no object behind it. The script function of the same name tests for that and
// gives the script nil.
Seam<HandleBase(const String&)> GetSaveGameImage{"GetSaveGameImage", "the save games", &::GetSaveGameImage};
namespace {
// A handle without object info means that no texture came of the bytes. The shared empty handle is
// returned in its place, so callers get a handle they can ask for its object without looking at
// the info pointer first.
HandleBase SavePictureTexture(const String& name, const std::vector<uint8_t>& bytes) {
    HandleBase handle = D3DTexture::CreateResourceFromFileBytes(name, bytes);
    return handle.mpHandleObjectInfo ? handle : HandleBase(gEmptyHandle);
}
// The table is built at the first call and stays for the rest of the process, so callers may keep
// the pointer and must not free it. Its entries go by position: take the screen picture, give its
// bytes, and make a texture from bytes read back. Their order has to follow the members of
// SaveGamePictureAccess.
const SaveGamePictureAccess* TextureSavePicture() {
    static const SaveGamePictureAccess access{&D3DTexture::CacheScreenPicture, &D3DTexture::GetCachedPictureBytes,
                                              &SavePictureTexture};
    return &access;
}
}  // namespace

// One seam gives all three picture functions together, so the writing and the reading side of a
// save agree on where the picture comes from.
Seam<const SaveGamePictureAccess*()> SaveGamePicture{
    "D3DTexture::CaptureFromScreen and the texture file of the save picture", "the textures", &TextureSavePicture};

Seam<void()> PlaybackControllerCollectUnreferenced{"PlaybackController::CollectUnreferenced",
                                                   "the playback controllers", &PlaybackController::CollectUnreferenced};
Seam<void()> PlaybackControllerStopAll{"PlaybackController::StopAll", "the playback controllers",
                                       &PlaybackController::StopAll};
Seam<void(float)> PlaybackControllerUpdateAll{"PlaybackController::UpdateAll", "the playback controllers",
                                              &PlaybackController::UpdateAll};
// This update takes an int, while the playback controllers' update above takes a float, so the
// same argument does not serve both: as an int, 0.5 would become 0.
Seam<void(int)> AnimationManagerUpdateAll{"AnimationManager::UpdateAll", "the animation managers",
                                          &AnimationManager::UpdateAll};
Seam<bool()> ChoreGroupFilterIncludesNonskeleton{"GameEngine::GetChoreGroupFilterIncludesNonskeleton",
                                                 "the application shell",
                                                 &GameEngine::GetChoreGroupFilterIncludesNonskeleton};
Seam<void(Agent*, PlaybackController*, AnimationValueInterfaceBase*)> StyleOnAnimationAdded{
    "Style::OnAnimationAdded", "the style module", &Style::NotifyAnimationAdded};
// Stopping passes no animation value, unlike the call for an added one. The controller alone has
// to identify what has stopped.
Seam<void(Agent*, PlaybackController*)> StyleOnAnimationStopped{"Style::OnAnimationStopped", "the style module",
                                                                &Style::NotifyAnimationStopped};
namespace {
// The agent's mesh object, when it has one, keeps the texture animations.
void AddMeshTextureAnimation(Agent* agent, PlaybackController* controller, AnimationValueInterfaceBase* value) {
    // For an agent without a mesh object the animation is simply not kept. The bare controller
    // pointer is wrapped in a counting Ptr for the call, so the controller must still be alive at
    // this point.
    if (RenderObject_Mesh* mesh = RenderObject_Mesh::Of(agent))
        mesh->AddTextureAnimation(Ptr<PlaybackController>(controller), value);
}
void RemoveMeshTextureAnimations(Agent* agent, PlaybackController* controller) {
    // Removal goes by controller and not by value, so one call covers whatever texture animations
    // the mesh keeps under that controller.
    if (RenderObject_Mesh* mesh = RenderObject_Mesh::Of(agent)) mesh->RemoveControllerTextureAnimations(controller);
}
void UpdateMeshTextureAnimations(Agent* agent) {
    // Agents without a mesh object are passed over, so a caller can go through agents of all kinds
    // without sorting them first.
    if (RenderObject_Mesh* mesh = RenderObject_Mesh::Of(agent)) mesh->UpdateTextureAnimations();
}
}  // namespace
Seam<void(Agent*, PlaybackController*, AnimationValueInterfaceBase*)> MeshAddTextureAnimation{
    "RenderObject_Mesh::AddTextureAnimation", "the texture animations", &AddMeshTextureAnimation};
Seam<void(Agent*, PlaybackController*)> MeshRemoveControllerTextureAnimations{
    "RenderObject_Mesh::RemoveControllerTextureAnimations", "the texture animations", &RemoveMeshTextureAnimations};
Seam<void(Agent*)> MeshUpdateTextureAnimations{"RenderObject_Mesh::UpdateTextureAnimations",
                                               "the texture animations", &UpdateMeshTextureAnimations};

namespace {
// A delta of 1 takes a reference and -1 gives it back. Null is ignored, so an empty holder can
// call this without a test of its own.
void ModifyControllerRefCount(PlaybackController* controller, int delta) {
    if (controller) controller->ModifyRefCount(delta);
}
// The address of the controller's own list goes out, not a copy. Callbacks added through it
// therefore reach the controller, and the pointer must not be used after the controller is gone. A
// null controller gives null.
FunctionList* ControllerCompletedCallbacks(PlaybackController* controller) {
    return controller ? &controller->GetCompletedCallbacks() : nullptr;
}
}  // namespace

Seam<void(PlaybackController*, int)> PlaybackControllerModifyRefCount{
    "PtrModifyRefCount of a PlaybackController", "the playback controllers", &ModifyControllerRefCount};
Seam<FunctionList*(PlaybackController*)> PlaybackControllerEndCallbacks{
    "PlaybackController's completion callbacks", "the playback controllers", &ControllerCompletedCallbacks};

namespace {
// Get gives a reference, so there is no branch for a missing manager here. The functions below
// that only ask or clear use Find instead and have an answer ready for when there is no manager.
void UpdateDialogs() { DialogManager::Get().Update(); }
void ClearDialogs() {
    if (DialogManager* manager = DialogManager::Find()) manager->ClearAll();
}
// Null means that no run with this id was found, so callers must test before adding a callback.
// Otherwise the pointer leads to the run's own list and is good only as long as the run is.
FunctionList* DialogEndCallbacks(int id) {
    DialogInstance* run = DialogManager::FindIfMade(id);
    return run ? &run->GetEndCallbacks() : nullptr;
}
// The result says whether the run was found, and `spoken` carries its flag. For an unknown id
// `spoken` keeps what the caller put there: a caller that starts with true gets false back and
// still has true in `spoken`, so the result must be checked first.
bool DialogSpoken(int id, bool& spoken) {
    DialogInstance* run = DialogManager::FindIfMade(id);
    if (run) spoken = run->IsSpoken();
    return run != nullptr;
}
// Without a manager the answer is -1, as for PlayingDialogID below. The two ask the manager for
// different ids, so one must not be used in place of the other.
int CurrentDialogID() {
    DialogManager* manager = DialogManager::Find();
    return manager ? manager->GetCurrentInstanceID() : -1;
}
int PlayingDialogID() {
    DialogManager* manager = DialogManager::Find();
    return manager ? manager->GetPlayingForID() : -1;
}
// The result of AddTimedText goes back unchanged, so the caller learns whether the user interface
// took the text.
bool DialogUITakesTimedText(TimedText* text) { return DialogUI::Get().AddTimedText(text); }
// The text is read before any test, so it must not be null. It carries the id of the run it
// belongs to; when that run can no longer be found, nobody is told.
void DialogTimedTextFinished(TimedText* text) {
    if (DialogInstance* run = DialogManager::FindIfMade(text->GetDialogInstanceID())) run->OnLinesFinished(text);
}
// Without a manager the && stops at once: the result is false and `out` is left as it was, so the
// caller goes on with the name it had.
bool RemapDialogAgent(const String& agent, String& out) {
    DialogManager* manager = DialogManager::Find();
    return manager && manager->RemapAgentName(agent, out);
}
}  // namespace

Seam<void()> DialogManagerInitialize{"DialogManager::Initialize", "the dialog manager", &DialogManager::Initialize};
Seam<void()> DialogManagerUpdate{"DialogManager::Update", "the dialog manager", &UpdateDialogs};
Seam<void()> RegisterDialogElementClasses{"the dialog element classes' registration", "the dialog resources",
                                          &::RegisterDialogElementClasses};
Seam<void()> DialogManagerShutdown{"DialogUI::DeleteTimedTexts and DialogManager::Shutdown", "the dialog manager",
                                   &DialogManager::ShutdownAll};
// Both texts go in by non-const reference, so they can be replaced in the caller's own strings.
Seam<void(String&, String&)> LocalizeDiscMessage{"the disc message's dialog texts", "the dialog resources",
                                                 &::LocalizeDiscMessage};

Seam<void()> DialogManagerClearAll{"DialogManager::ClearAll", "the dialog manager", &ClearDialogs};
Seam<int()> DialogManagerCurrentInstanceID{"DialogManager's current instance id", "the dialog manager",
                                           &CurrentDialogID};
Seam<FunctionList*(int)> DialogInstanceEndCallbacks{"DialogManager::FindInstance, its end callbacks",
                                                    "the dialog manager", &DialogEndCallbacks};
Seam<bool(int, bool&)> DialogInstanceIsSpoken{"DialogManager::FindInstance, its spoken flag", "the dialog manager",
                                              &DialogSpoken};
Seam<int()> PlayingDialogInstanceID{"DialogManager's playing-for instance id", "the dialog manager",
                                    &PlayingDialogID};
Seam<bool(const String&, String&)> DialogChoreAgentRemap{"DialogManager's chore agent remap", "the dialog manager",
                                                         &RemapDialogAgent};
Seam<bool(TimedText*)> DialogUIAddTimedText{"DialogUI::AddTimedText", "the dialog user interface",
                                            &DialogUITakesTimedText};
// The way back from DialogUIAddTimedText: that seam gives a text to the user interface, and this
// one tells the dialog run behind the text that its lines are finished.
Seam<void(TimedText*)> DialogInstanceFinishTimedText{"DialogManager::FindInstance, DialogInstance::OnLinesFinished",
                                              "the dialog manager", &DialogTimedTextFinished};
Seam<void(const Handle<VoiceData>&, PlaybackController*)> StartVoiceSound{
    "VoiceSound::StartUnder", "the voices", &VoiceSound::StartUnder};
// Only the controller is given, not the voice, so it must be the same controller that
// StartVoiceSound was called with.
Seam<void(PlaybackController*)> StopVoiceSounds{"VoiceSound::StopUnder", "the voices", &VoiceSound::StopUnder};

Seam<bool(const HandleBase&, const String&, String&)> DialogResourceText{
    "DialogResource::FindTextByName, LanguageResourceProxy::GetText and StripMarkup", "the dialogs and language",
    &::DialogResourceText};
Seam<void()> ActingShutdown{"the acting system's shutdown hook", "the chores and acting", &::ActingShutdown};
Seam<void()> ChoreInstUpdateAll{"ChoreInst::UpdateAll", "the chores and acting", &ChoreInst::UpdateAll};
Seam<void(float)> MoverUpdateAll{"Mover::UpdateAll", "the walk boxes and movers", &Mover::UpdateAll};
Seam<void(float)> WalkAnimatorUpdateAll{"WalkAnimator::UpdateAll", "the walk boxes and movers",
                                        &WalkAnimator::UpdateAll};
namespace {
// An agent without a walk animator has nothing to bring back in step and is left alone.
void RequestWalkResync(Agent* agent) {
    if (WalkAnimator* animator = WalkAnimator::Of(agent)) animator->RequestResync();
}
// This looks the animator up by node and not by agent, so code that holds only a node can call it.
// Nodes without an animator are skipped.
void SetWalkAnimatorHidden(Node* node, bool hidden) {
    if (WalkAnimator* animator = WalkAnimator::Of(node)) animator->SetHidden(hidden);
}
}  // namespace
Seam<void(Agent*)> WalkAnimatorRequestResync{"WalkAnimator::RequestResync", "the walk animators", &RequestWalkResync};

// As with the save picture, one pointer gives access to several functions at once, here those that
// scripts need to find an agent and read its class, name and property set.
Seam<const ScriptAgentAccess*()> ScriptAgents{"FindAgent, Agent's class, name and property set",
                                              "the nodes and agents", &GetScriptAgentAccess};
Seam<void(Agent*)> TriggerRemoveAgentEverywhere{"Trigger::RemoveAgentEverywhere", "the cameras and triggers",
                                               &Trigger::RemoveAgentEverywhere};
// The texts of a seam only describe it. Whatever they name, the call goes to the function given
// last, here Physics::ForgetAgent.
Seam<void(Agent*)> PhysicsForgetAgent{"Physics::StopMovingAgent", "the physics", &Physics::ForgetAgent};
Seam<void(Node*, bool)> WalkAnimatorSetHidden{"WalkAnimator::SetHidden", "the walk animators",
                                              &SetWalkAnimatorHidden};
Seam<void(Agent*)> WalkAnimatorRemoveShadow{"WalkAnimator::RemoveShadowWith", "the walk animators",
                                            &WalkAnimator::RemoveShadowWith};
Seam<void(Agent*, const String&)> WalkAnimatorRenameShadow{"WalkAnimator::RenameShadowWith", "the walk animators",
                                                           &WalkAnimator::RenameShadowWith};
// HeadJointOf above uses this same lookup with a fixed joint name; here the caller chooses the
// name.
Seam<Node*(Node*, const String&)> SkeletonInstanceFindNode{"SkeletonInstance::FindNode", "the skeleton instances",
                                                          &FindSkeletonInstanceNode};
Seam<Node*(Node*, const String&)> SkeletonJointNode{"Skeleton::FindEntry and SkeletonInstance::FindNode",
                                                   "the skeleton instances", &FindSkeletonJointNode};

// The value crosses as an untyped pointer, which the compiler cannot check. The caller must pass a
// PlaybackController value together with the description that matches it; the next seam asks the
// same for an AnimOrChore.
Seam<bool(lua_State*, const void*, MetaClassDescription*)> ScriptPushPlaybackController{
    "ScriptManager::PushValue of a PlaybackController", "the play clocks", &PushPlaybackControllerValue};
Seam<bool(lua_State*, const void*, MetaClassDescription*)> ScriptPushAnimOrChore{
    "ScriptManager::PushValue of an AnimOrChore", "the mixers and AnimOrChore", &PushAnimOrChoreValue};
Seam<bool(lua_State*, PropertySet*, const String&, MetaClassDescription*, int)> ScriptSetAnimOrChoreKey{
    "ScriptManager::SetPropertyKeyValue of an AnimOrChore key", "the mixers and AnimOrChore",
    &SetAnimOrChoreKeyFromScript};

namespace {
// Three answers: -1 when there is no current database, 0 when it has no line with this id, and 1
// when the line was found. Only with 1 are `prefix` and `text` written. Compare the number itself,
// since -1 counts as true in a plain test.
int LineOfCurrentDatabase(int id, String& prefix, String& text) {
    // The handle stays in a local variable for as long as the bare database pointer taken from it
    // is in use.
    const Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    auto* database = static_cast<LanguageDatabase*>(current.GetHandleObjectPointer());
    if (!database) return -1;
    // The Ptr holds the line until both of its strings have been copied out.
    const Ptr<LanguageResource> line = database->GetResource(id);
    if (!line) return 0;
    prefix = line->GetPrefix();
    text = line->GetText();
    return 1;
}
// The cast from void* is unchecked, so `line` must be a LanguageResource and not null. Asking for
// the handle's object loads the voice data when needed, so this is a real attempt to load and not
// a cheap lookup.
bool VoiceOfLineLoads(void* line) {
    return static_cast<LanguageResource*>(line)->GetVoiceDataHandle().GetHandleObjectPointer() != nullptr;
}
} // namespace
Seam<int(int, String&, String&)> CurrentLanguageLine{"LanguageDatabase::GetCurrent and GetResource",
                                                     "the language databases", &LineOfCurrentDatabase};
Seam<bool(void*)> LanguageResourceVoiceLoads{"LanguageResource::GetVoiceDataHandle", "the language resources",
                                             &VoiceOfLineLoads};
Seam<void(const String&, DCArray<String>&, const char*, const char*, DCArray<Range>*)> ExtractMarkupTags{
    "ExtractMarkupTags", "the text markup", &::ExtractMarkupTags};
Seam<void(const String&, int, int, int)> FontCreateFile{"Font::CreateFromGdiFont and the .font file of FontCreate",
                                                       "the fonts and text", &::FontCreateFile};

Seam<void()> ScriptObjectsReleaseAll{"ScriptObject::Clear of every script object", "the script objects",
                                     &ScriptManager::ReleaseAllScriptObjects};
// The object comes as void*, so one seam serves objects of any class and the caller needs no
// script type.
Seam<void(void*)> ScriptForgetObject{"ScriptManager::ForgetObject", "the script objects",
                                     &ScriptManager::ForgetObject};

Seam<Handle<PropertySet>(lua_State*, int)> ScriptPropertySetOfTable{"ScriptManager::ToScriptObject (property set)",
                                                                    "the script objects",
                                                                    &ScriptManager::PropertySetOfTable};
// The handle and the key name are taken by value here and in the next seam, so the call works on
// its own copies even if a script changes the caller's meanwhile.
Seam<int(lua_State*, Handle<PropertySet>, String)> ScriptPushPropertyKeyValue{
    "ScriptManager::PushPropertyKeyValue", "the script value conversions", &ScriptManager::PushPropertyValue};
Seam<void(lua_State*, Handle<PropertySet>, String, int)> ScriptSetPropertyKeyValue{
    "ScriptManager::SetPropertyKeyValue", "the script value conversions", &ScriptManager::SetPropertyFromArg};

}  // namespace Seams

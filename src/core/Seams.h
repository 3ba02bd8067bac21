#pragma once
// Seams: the engine's one list of entry points that a subsystem calls before
// the subsystem that provides them has been built.
//
// Each seam names itself (the entry point it stands for) and the subsystem that
// fills it. Called while unfilled it reports once on the console (level 0, no
// channel): "Not built yet: <name> (filled by <subsystem>)", and then does the
// neutral thing: nothing, and a value-initialised result (null, false, 0, an
// empty handle or text).
//
// Adding a seam (the calling side, while the provider is missing):
//   1. declare it below in `namespace Seams`, in the group of the subsystem
//      that will fill it: extern Seam<Result(Args...)> Name;
//   2. define it in app/SeamFills.cpp with its texts:
//      Seam<Result(Args...)> Name{"Class::Function", "subsystem or issue"};
//   3. call it as a function: Seams::Name(args...).
// Filling a seam (the providing subsystem, once it lands):
//   give its definition in app/SeamFills.cpp the function, as the third argument
//   (include the provider's header there):
//      Seam<void()> DialogManagerClearAll{"DialogManager::ClearAll", "dialogs", &DialogManager::ClearAll};
//   The reference keeps the provider linked into every program. When every
//   caller can as well call the provider directly, replace the calls and delete
//   the seam instead. Tests may put a stand-in in place for a while
//   (Seam::Fill / ScopedSeamFill); nothing else fills seams at run time.
#include "core/String.h"

#include <cstdint>
#include <type_traits>
#include <vector>

struct lua_State;
class Agent;
class BoundingBox;
class Camera;
struct CursorQuad;
class Vector3;
class IDirect3DDevice8;
class IDirect3DVertexBuffer8;
class FunctionList;
class Vector2;
class MetaClassDescription;
class Node;
class PlaybackController;
class Range;
class Animation;
class AnimationValueInterfaceBase;
class Chore;
class PropertySet;
class Scene;
class ScriptObject;
class HandleBase;
class TimedText;
class VoiceData;
template <class T> class Handle;
template <typename T> class DCArray;
using WindowHandle = std::uintptr_t;

// Reports the first call of an unfilled seam; later calls stay quiet.
void SeamReportUnfilled(const char* name, const char* filledBy, bool& reported);

template <typename Signature> class Seam;

template <typename R, typename... A> class Seam<R(A...)> {
public:
    using Function = R (*)(A...);

    constexpr Seam(const char* name, const char* filledBy, Function fill = nullptr)
        : mName(name), mFilledBy(filledBy), mFill(fill) {}
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam&) = delete;

    R operator()(A... args) {
        if (mFill) return mFill(args...);
        SeamReportUnfilled(mName, mFilledBy, mReported);
        if constexpr (!std::is_void_v<R>) return R{};
    }

    // The same, for seams whose neutral result is not the value-initialised one
    // (a step that succeeds, say): unfilled, it reports and answers `neutral`.
    template <typename N = R>
        requires(!std::is_void_v<N>)
    N CallOr(N neutral, A... args) {
        if (mFill) return mFill(args...);
        SeamReportUnfilled(mName, mFilledBy, mReported);
        return neutral;
    }

    bool IsFilled() const { return mFill != nullptr; }
    Function GetFill() const { return mFill; }
    // Tests only: a stand-in, or null to empty the seam again.
    void Fill(Function fill) { mFill = fill; }
    const char* GetName() const { return mName; }
    const char* GetFilledBy() const { return mFilledBy; }
    // Whether this process has reported the seam unfilled.
    bool HasReported() const { return mReported; }

private:
    const char* mName;
    const char* mFilledBy;
    Function mFill;
    bool mReported = false;
};

// Puts a stand-in into a seam for one scope and restores what was there.
template <typename S> class ScopedSeamFill {
public:
    ScopedSeamFill(S& seam, typename S::Function fill) : mSeam(seam), mOld(seam.GetFill()) { seam.Fill(fill); }
    ~ScopedSeamFill() { mSeam.Fill(mOld); }
    ScopedSeamFill(const ScopedSeamFill&) = delete;
    ScopedSeamFill& operator=(const ScopedSeamFill&) = delete;

private:
    S& mSeam;
    typename S::Function mOld;
};

namespace Seams {

// --- Application shell: start-up ---
// The preference set ("prefs.prop" with its parents), filled by GameEngine::Prefs;
// empty without an application object. Script tests put a set of their own here.
extern Seam<Handle<PropertySet>()> GetPrefs;

// --- Application shell: preferences ---
// Writes the user's preference file (GameEngine::SavePrefs).
extern Seam<void()> SavePrefs;
// The kept value of the preference "Compress Animations": animations are
// written with their curves packed.
extern Seam<bool()> CompressAnimations;

// --- Application shell: the game's name ---
// The name last given by the script function GameSetName (empty at first).
extern Seam<const char*()> GameCompanyName;

// --- Application shell: message and frame loop ---
// Shows or hides the system mouse cursor and remembers the choice; the state now.
extern Seam<bool(bool)> GameEngineShowCursor;
// A headless run's question to every subsystem: can anything of yours still call a
// script or change what a script waits for? (`inputToCome`: scheduled input is left to
// come.) The first such thing is named in `what` when given. Each subsystem answers
// for its own state: threads, plays, walks and moves, subtitles, dialogs, requests.
extern Seam<bool(bool inputToCome, String* what)> SomethingCanAct;

// --- Application shell: the game window's modes and place ---
// When the editor mode is current: its Exit, the game mode current, its Enter,
// the title refreshed; otherwise nothing. Called only while a game window exists.
extern Seam<void()> EnterGameMode;
// Moves the game window back to its saved position. Called only while one exists.
extern Seam<void()> RestorePosition;
// The cursor's position in the game window's client area (GameWindow::GetCursorPosition).
extern Seam<void(int&, int&)> GetCursorPosition;

// --- Application shell: input mappers ---
extern Seam<void()> InputMapperDeactivateAll;
// The frame's input step: mouse-over changes, queued events to the active mappers.
extern Seam<void()> InputMapperUpdateAll;

// --- Renderer ---
// Creates the Direct3D device for the window; false when it cannot (called
// with CallOr(true, ...): until the renderer exists, start-up goes on).
extern Seam<bool(WindowHandle)> CreateRenderDevice;
// The device's textures and buffers.
extern Seam<void()> RendererReleaseDeviceResources;
// Device resources, font cache, shaders, the device itself.
extern Seam<void()> RendererShutdown;
// Presents frames until the present parity is 0 (before a system box).
extern Seam<void()> PresentUntilBufferParity;
// Whether the device runs in a window (false: full screen).
extern Seam<bool()> RendererIsWindowed;
// Flips the windowed flag, stores it in the preference "Windowed" and resets the device.
extern Seam<void()> ToggleFullScreen;
// Stores the window's client size as the windowed size ("Window Size").
extern Seam<void(const Vector2&)> SetWindowSize;
// The window is being destroyed: a device that draws with its GL context is released.
extern Seam<void(WindowHandle)> RendererWindowDestroyed;
// The renderer's Direct3D device; null while there is none. Textures make and
// convert their device textures on it.
extern Seam<IDirect3DDevice8*()> RendererDevice;
// The D3DFORMAT bump maps are made in, chosen from the device's caps (called
// with CallOr(D3DFMT_X8R8G8B8): the format of a device without bump mapping).
extern Seam<uint32_t()> RendererBumpTextureFormat;
// Whether the device was created for software vertex processing (vertex
// buffers are then made for it); called with CallOr(false).
extern Seam<bool()> RendererSoftwareVertexProcessing;

// --- Application shell: cursor ---
// Draws the software cursor (nothing while the window's mouse-outside flag is set).
extern Seam<void()> DrawCursor;

// --- Renderer: cursor ---
// Draws the frame's cursor square (the billboard shader over the texture, the grey
// fallback when it has no device texture); tests may record it instead
// (RecordCursorQuad).
extern Seam<void(const CursorQuad&)> DrawCursorQuad;

// --- Scenes: cameras ---
// Camera::WorldToScreen: where the world point lands, 0..1 of the client area
// with y from the top; false (nothing is drawn there) until cameras project.
extern Seam<bool(Camera*, const Vector3&, Vector2&)> CameraWorldToScreen;

// --- Scenes: selectables and picking ---
// The bounding box of the Selectable that `node` carries under the empty name;
// false without one.
extern Seam<bool(Node*, BoundingBox&)> SelectableBoundingBox;
// Selectable::PickAtScreenPos: the agent whose selectable is hit at the client point.
extern Seam<Agent*(int, int, bool)> SelectablePickAtScreenPos;
// Selectable::HitTest of the first selectable of the agent at the client point.
extern Seam<bool(Agent*, int, int)> SelectableHitTest;
// The bounding box of the mesh the agent's node draws (its RenderObject_Mesh,
// loaded on demand); false without a mesh object or a loadable mesh.
extern Seam<bool(Agent*, BoundingBox&)> AgentMeshBoundingBox;
// The "head" joint node of the agent's skeleton instance; null without one.
extern Seam<Node*(Agent*)> AgentHeadJoint;

// --- Sound and movies ---
// A new voice sound of `voice` under `controller`, whose anonymous object data
// it becomes.
extern Seam<void(const Handle<VoiceData>& voice, PlaybackController* controller)> StartVoiceSound;
// The voice sounds under `controller` stop and let go of their data, as at its stop.
extern Seam<void(PlaybackController* controller)> StopVoiceSounds;
// The frame's render statistics back to 0, then the frame's render.
extern Seam<void()> ResetRenderStats;
extern Seam<void()> RenderFrame;

// --- Renderer: built-ins and splash ---
// Frame 3: the splash images, each shown for 2.5 s.
extern Seam<void()> ShowSplashScreens;

// --- Renderer: mesh drawing ---
// The per-vertex alpha stream of the agent's mesh render object (made on first use);
// null without one.
extern Seam<IDirect3DVertexBuffer8*(Agent*)> MeshVertexAlphaBuffer;

// --- Renderer: debug drawing ---
// Draws the debug lines queued during the scene just drawn.
extern Seam<void()> FlushDebugLines;

// --- Objects and resources: agent modules ---
// Binds the global module handles to "module_<name>.prop".
extern Seam<void()> LoadModuleHandles;
extern Seam<void()> ReleaseModuleHandles;

// --- Application shell: agent module rows ---
// Gives the module registry every built module's attach pass and file builder
// (each module's own registration); the registry calls it on first use.
extern Seam<void()> RegisterAgentModules;

// --- Application shell: script function files ---
// Calls the anchor of every file of script functions, so that each file's records
// are linked wherever the script host registers functions (the shell's list).
extern Seam<void()> KeepScriptFunctionFiles;

// --- Animation: enumeration values ---
// The keyframed value an enumeration wrapper's CreateKeyFramedValue operation makes
// (a KeyframedValue<int>, holding the wrapper's value when `object` is given) into the
// AnimationValueInterfaceBase* that `userData` points at; false without `userData`.
extern Seam<bool(void* object, void* userData)> CreateEnumKeyFramedValue;

// --- Scenes and game logic: scene reset, game-logic set ---
// Resets the running game state (scenes, agents).
extern Seam<void()> ResetSceneState;
// The frame's scene step: agent set-up, removals, pending opens and adds.
extern Seam<void()> SceneUpdateAll;
// The frame's load step: a game load requested since the last frame.
extern Seam<void()> ProcessPendingLoadGame;
// Empties every trigger's occupant list.
extern Seam<void()> TriggerClearAllOccupancy;
// Stops every physics move (calling the done callbacks when asked to).
extern Seam<void(bool)> PhysicsStopAllMovingAgents;
// Sets the rolled-on and rolled-off callback names to "".
extern Seam<void()> RolloverClearCallbacks;
// Sets the subtitle callback names (begin-sequence, end-sequence, create, destroy) to "".
extern Seam<void()> SubtitleClearCallbacks;
// Empties the set of open subtitle sequences.
extern Seam<void()> SubtitleClearActiveSequences;
// Applies a loaded saved game's agent transforms to the agents of a scene just opened.
extern Seam<void(Scene*)> RestoreSavedAgentTransforms;
// The frame's navigation cameras and triggers.
extern Seam<void()> NavCamUpdateAll;
extern Seam<void()> TriggerUpdateAll;
// Creates the runtime game-logic property set.
extern Seam<void()> InitGameLogicProperties;
extern Seam<void()> ReleaseGameLogicProperties;

// --- Scenes and game logic ---
// Purges or empties every runtime property set of the object cache.
extern Seam<void()> ClearRuntimeProperties;
// The scene's mTimeScale, which scales every play clock whose root belongs to
// it (unfilled, clocks run at 1).
extern Seam<float(Scene*)> SceneTimeScale;
// The scene's weak id (slot in the scenes' weak table, WeakSlotTable::GetTable3).
extern Seam<uint32_t(Scene*)> SceneWeakId;
// ScriptManager::ToScene: the scene a script value names (a scene name, loaded
// on demand; any agent of it; a scene's table); null when none.
extern Seam<Scene*(lua_State*, int)> ScriptToScene;

// --- Scenes and game logic: save games ---
// Writes the save game `name` (its file-name part, with the extension "save")
// into the project folder, with the cached picture when `hasImage`; failures are
// reported on "FileSystem".
extern Seam<void(const String& name, bool hasImage)> SaveGameWrite;
// Records the save game `name` to be loaded at the frame loop's load step.
extern Seam<void(const String& name)> LoadGameRequest;
// Drops the save game last loaded with the entries still waiting for their
// agents (a new game's start).
extern Seam<void()> ForgetLoadedSaveGame;
// Captures the current frame as the picture the next save with a picture stores.
extern Seam<void()> CacheSaveGameImage;
// The picture of the save game `name` (a texture resource's handle); the empty
// handle when the save cannot be opened or holds none.
extern Seam<HandleBase(const String& name)> GetSaveGameImage;
// What save games need of textures for their picture (one seam; tests install a fake).
struct SaveGamePictureAccess {
    // Fills the cached picture from the game window's current contents.
    void (*capture)();
    // The cached picture as the bytes of a texture file; false when there is none.
    bool (*cachedBytes)(std::vector<uint8_t>& bytes);
    // A texture read from such bytes, cached (not purgeable) under `name`, which
    // no file can have; the empty handle when the bytes do not read.
    HandleBase (*textureFromBytes)(const String& name, const std::vector<uint8_t>& bytes);
};
extern Seam<const SaveGamePictureAccess*()> SaveGamePicture;

// --- Animation: playback controllers ---
// Deletes every play clock that nothing references any more.
extern Seam<void()> PlaybackControllerCollectUnreferenced;
// Adds `delta` to the play clock's reference count (a script thread waiting
// for it holds one).
extern Seam<void(PlaybackController*, int)> PlaybackControllerModifyRefCount;
// The play clock's end (completion) callbacks; a script thread waiting for it
// adds its wake callback there.
extern Seam<FunctionList*(PlaybackController*)> PlaybackControllerEndCallbacks;
// Completes and stops every play clock.
extern Seam<void()> PlaybackControllerStopAll;
// The frame's play clocks, by the frame time.
extern Seam<void(float)> PlaybackControllerUpdateAll;
// The frame's animation managers (-2 before the movers, 1 after them).
extern Seam<void(int)> AnimationManagerUpdateAll;
// --- Chores ---
// The preference "Chore Agent Group Filter Includes Nonskeleton" (true until it
// is read): values that are not joints pass a chore track's resource groups.
extern Seam<bool()> ChoreGroupFilterIncludesNonskeleton;
// The agent's style module, when it has one, hears of acting and idle values.
extern Seam<void(Agent*, PlaybackController*, AnimationValueInterfaceBase*)> StyleOnAnimationAdded;
extern Seam<void(Agent*, PlaybackController*)> StyleOnAnimationStopped;
// The agent's mesh, when it has one: its texture animations.
extern Seam<void(Agent*, PlaybackController*, AnimationValueInterfaceBase*)> MeshAddTextureAnimation;
extern Seam<void(Agent*, PlaybackController*)> MeshRemoveControllerTextureAnimations;
extern Seam<void(Agent*)> MeshUpdateTextureAnimations;

// --- Dialogs ---
// Destroys every run-time dialog instance.
extern Seam<void()> DialogManagerClearAll;
// The end callbacks of the run-time dialog instance of that id
// (DialogManager::FindInstance); null when there is none.
extern Seam<FunctionList*(int)> DialogInstanceEndCallbacks;
// The spoken flag of the run-time dialog instance of that id
// (DialogManager::FindInstance) into `spoken`; false when there is none.
extern Seam<bool(int id, bool& spoken)> DialogInstanceIsSpoken;
// The id of the most recently started dialog instance while it runs (called
// with CallOr(-1): -1 when none runs).
extern Seam<int()> DialogManagerCurrentInstanceID;
// The id of the dialog instance whose chore is being started, set only around
// that start (called with CallOr(-1): -1 otherwise).
extern Seam<int()> PlayingDialogInstanceID;
// The dialog manager's chore agent remap: the agent name used instead of
// `agent` into `out`; false when the remap has no entry for it.
extern Seam<bool(const String& agent, String& out)> DialogChoreAgentRemap;
// DialogUI::AddTimedText: the dialog user interface's list takes the running
// timed text (it deletes it once finished); false when there is no list.
extern Seam<bool(TimedText*)> DialogUIAddTimedText;
// DialogManager::FindInstance, then DialogInstance::OnLinesFinished: the
// instance of the text's id hears that this timed text has played its last line.
extern Seam<void(TimedText* text)> DialogInstanceFinishTimedText;
extern Seam<void()> DialogManagerInitialize;
// The frame's dialog step.
extern Seam<void()> DialogManagerUpdate;
// Registers the dialog element classes.
extern Seam<void()> RegisterDialogElementClasses;
// Deletes the dialog user interface's timed texts and shuts the dialog manager down.
extern Seam<void()> DialogManagerShutdown;
// Replaces the disc message's title and text, each when it names a text
// element of the preferences' "ROM Error Dialog Resource", by that element's
// text in the current language.
extern Seam<void(String&, String&)> LocalizeDiscMessage;

// --- Dialogs and language: dialog texts ---
// The text element `name` of the dialog resource (found without regard to case):
// its line's display text in the current language with markup removed; false
// when the resource does not load or has no such element.
extern Seam<bool(const HandleBase&, const String&, String&)> DialogResourceText;

// --- Chores and acting ---
// The acting system's shutdown hook.
extern Seam<void()> ActingShutdown;
// The frame's chore instances.
extern Seam<void()> ChoreInstUpdateAll;

// --- Walk boxes, paths and physics ---
// The frame's movers and walk animators, by the frame time.
extern Seam<void(float)> MoverUpdateAll;
extern Seam<void(float)> WalkAnimatorUpdateAll;
// The agent's walk animator, when it has one, updates at its next step (a
// chore track has just started playing on the agent).
extern Seam<void(Agent*)> WalkAnimatorRequestResync;

// --- Scenes: agents ---
// What the script host needs of agents (one seam; tests install a fake).
struct ScriptAgentAccess {
    // Agent's class description.
    MetaClassDescription* (*agentClass)();
    // The agent of that name, compared without regard to case; null when none.
    Agent* (*findAgent)(const String& name);
    // The agent's property set, seen by scripts as its table's "mProps".
    Handle<PropertySet> (*agentProperties)(Agent* agent);
    // The agent's name (input events hand it to scripts).
    String (*agentName)(Agent* agent);
};
extern Seam<const ScriptAgentAccess*()> ScriptAgents;
// Takes the agent out of every trigger's occupant list (agent destruction).
extern Seam<void(Agent*)> TriggerRemoveAgentEverywhere;
// Ends the agent's physics move, without its callback (agent destruction).
extern Seam<void(Agent*)> PhysicsForgetAgent;
// Tells the WalkAnimator that `node` carries under the empty name, if any, the
// agent's new hidden state.
extern Seam<void(Node*, bool)> WalkAnimatorSetHidden;
// The shadow agent a walk animator made for the agent goes with it (agent
// destruction: queued for its scene's removal pass).
extern Seam<void(Agent*)> WalkAnimatorRemoveShadow;
// The shadow agent a walk animator made for the agent takes the agent's new
// name followed by "_shadow" (agent rename, just before the agent's own).
extern Seam<void(Agent*, const String&)> WalkAnimatorRenameShadow;
// The joint node of that name of the SkeletonInstance that `node` carries under
// the empty name; null without one (Agent::FindNode then searches the nodes).
extern Seam<Node*(Node*, const String&)> SkeletonInstanceFindNode;
// The joint node of that name, when both the skeleton of the SkeletonInstance
// that `node` carries and the instance know the name (exact case); null otherwise.
extern Seam<Node*(Node*, const String&)> SkeletonJointNode;

// --- Animation: play clocks, AnimOrChore ---
// When `description` is PlaybackController's: pushes the clock's table, handed
// to Lua's collector, and answers true; false (nothing pushed) otherwise.
extern Seam<bool(lua_State*, const void*, MetaClassDescription*)> ScriptPushPlaybackController;
// When `description` is AnimOrChore's: pushes the table of its chore's
// resource, else its animation's, else nil, and answers true; false otherwise.
extern Seam<bool(lua_State*, const void*, MetaClassDescription*)> ScriptPushAnimOrChore;
// When `keyType` is AnimOrChore's: sets the key of `set` from the resource the
// table at `index` names (an animation or a chore) and answers true.
extern Seam<bool(lua_State*, PropertySet*, const String&, MetaClassDescription*, int)> ScriptSetAnimOrChoreKey;

// --- Language, text and subtitles: fonts ---
// The work of the script function FontCreate: renders the system font `face`
// at `pointSize` (weight 400 or 700, a Windows character-set number) into a
// Font and writes it as "<font name>.font" in "Fonts\\" of the game data home.
extern Seam<void(const String& face, int pointSize, int weight, int charset)> FontCreateFile;

// --- Language, text and subtitles: lines and markup for auto-acting ---
// The line `id` of the current language database, its prefix and text: 1 when
// found, 0 when the database has no such line, -1 when no database is current
// or it does not load.
extern Seam<int(int id, String& prefix, String& text)> CurrentLanguageLine;
// Whether the language resource `line` (its object) has voice data that loads.
extern Seam<bool(void* line)> LanguageResourceVoiceLoads;
// ExtractMarkupTags: the text of each span between the markers (and, when
// `ranges` is given, each span's first and last character, markers included).
extern Seam<void(const String& text, DCArray<String>& tags, const char* startMarker, const char* endMarker,
                 DCArray<Range>* ranges)>
    ExtractMarkupTags;

// --- Script host: script objects and value conversions ---
// Releases every script object (ScriptObject::Clear, back to the pool).
extern Seam<void()> ScriptObjectsReleaseAll;
// The object ends: the script objects bound to it let go (kept tables name nothing).
extern Seam<void(void*)> ScriptForgetObject;
// The property set bound to the script table at stack slot `index`; an empty
// handle when the table is bound to none.
extern Seam<Handle<PropertySet>(lua_State*, int)> ScriptPropertySetOfTable;
// Pushes the value of `key` of the set (nil when missing); returns the values pushed.
extern Seam<int(lua_State*, Handle<PropertySet>, String)> ScriptPushPropertyKeyValue;
// Sets `key` of the set from the value at stack slot `index`.
extern Seam<void(lua_State*, Handle<PropertySet>, String, int)> ScriptSetPropertyKeyValue;

}  // namespace Seams

/*
 * Builds the class descriptions in two stages: one template call whose type list fixes the order
 * of the value and resource types, then a run of registration calls for the containers, grouped by
 * area. The function takes nothing, returns nothing and keeps no state of its own, so its whole
 * effect lies in what those calls register. The long run of includes serves the type list, which
 * names the types directly.
 */
#include "app/StartupTypes.h"

#include "anim/AnimContainers.h"
#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/CompressedQuaternionKeys.h"
#include "anim/CompressedVector3Keys.h"
#include "anim/KeyframedValue.h"
#include "anim/ProceduralEyes.h"
#include "anim/Procedural_LookAt.h"
#include "anim/Skeleton.h"
#include "app/InputMapper.h"
#include "chore/Chore.h"
#include "chore/ChoreContainers.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Polar.h"
#include "core/Rect.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/TRange.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "dialog/DialogResource.h"
#include "language/Font.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResourceProxy.h"
#include "language/TextAlignmentType.h"
#include "media/AudioData.h"
#include "media/MovieCaptureInfo.h"
#include "media/VoiceData.h"
#include "meta/MetaOpContainers.h"
#include "movement/WalkBoxes.h"
#include "render/mesh/D3DMesh.h"
#include "render/texture/D3DTexture.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "resource/ResourceContainers.h"
#include "scene/ActorAgentMapper.h"
#include "scene/LightType.h"
#include "scene/NavCam.h"
#include "scene/Rule.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "scene/SceneContainers.h"

// There is no guard against a second call, which would run the whole sequence again, and no result
// from which a caller could learn of a failure. The list is not in dependency order:
// DCArray<Handle<Rules>> stands well before Rules, and KeyframedValue<AnimOrChore> before
// AnimOrChore. Sorting it or grouping it by kind would therefore change the order that start-up
// relies on. Rule and Rules are separate types, each with its own handle entry, so neither pair is
// a duplicate of the other.
void DescribeStartupTypes()
{
    // Types the engine has not got yet join here, in their place in this order.
    DescribeTypes<Rect, Vector3, Vector2, Color, Polar, KeyframedValue<bool>, KeyframedValue<int>, KeyframedValue<float>,
             KeyframedValue<Vector3>, KeyframedValue<Quaternion>, KeyframedValue<String>, KeyframedValue<Color>,
             KeyframedValue<AnimOrChore>, AnimOrChore, Animation, CompressedVector3Keys, CompressedQuaternionKeys,
             Procedural_LookAt, Procedural_LookAt_Value, ProceduralEyes,
             DCArray<String>, DCArray<Handle<PropertySet>>, DCArray<Vector3>, DCArray<int>, DCArray<Handle<Rules>>,
             DCArray<DCArray<String>>, Map<String, String>, Set<String>, TRange<float>, DCArray<Handle<Scene>>,
             DCArray<float>, Rule, Handle<Rule>, PropertySet, Handle<PropertySet>, Scene, Handle<Scene>, Skeleton,
             Handle<Skeleton>, D3DTexture, Handle<D3DTexture>, D3DMesh, Handle<D3DMesh>, Chore, Handle<Chore>,
             InputMapper, Handle<InputMapper>, WalkBoxes, Handle<WalkBoxes>, Rules, Handle<Rules>, ActorAgentMapper,
             Handle<ActorAgentMapper>, SaveGame, Handle<SaveGame>, Font, Handle<Font>, TextAlignmentType,
             DialogResource, Handle<DialogResource>, DialogItem::EnumPlaybackMode, LightType, NavCam::EnumMode, AudioData, Handle<AudioData>,
             DCArray<Handle<AudioData>>, MovieCaptureInfo,
             VoiceData, Handle<VoiceData>, LanguageResource, Handle<LanguageResource>, LanguageDatabase,
             Handle<LanguageDatabase>, LanguageResourceProxy>();
    // Some containers, such as DCArray<int> and Map<String, String>, are already named in the list
    // above because they have a place in its order. These calls come after it, so the listed types
    // have had their turn before container registration begins. A new container that needs no
    // particular place among the value types belongs in one of these groups and not in the list.
    RegisterContainerDescriptions();
    RegisterResourceContainerDescriptions();
    RegisterAnimContainerDescriptions();
    RegisterSceneContainerDescriptions();
    RegisterChoreContainerDescriptions();
    RegisterMovementContainerDescriptions();
}

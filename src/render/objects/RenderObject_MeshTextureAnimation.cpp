// Texture animation: animated values named "<texture>:<property>" drive the
// agent's texture instances while their play clocks run. The animation
// manager hands each texture value over when an animation starts, has the
// bindings evaluated once per frame before drawing, and drops a clock's
// bindings when it stops. Fields keep what was last written into them.
#include "anim/AnimationValueInterfaceBase.h"
#include "anim/KeyframedValueRules.h"
#include "anim/PlaybackController.h"
#include "render/objects/RenderObject_Mesh.h"

namespace {

using Instance = RenderObject_Mesh::TextureInstance;
using Binding = RenderObject_Mesh::TextureAnimation;

// The property part of a value's name for each kind, compared exactly.
constexpr const char* kPropertyNames[] = {"Move U", "Move V", "Scale U", "Scale V", "Rotate", "Override", "Visible"};
constexpr int kKindCount = int(std::size(kPropertyNames));

// Weights above this apply the animated value whole.
constexpr float kFullWeight = 0.999999f;

MetaClassDescription* ValueTypeOf(int kind) {
    if (kind == Binding::eOverride) return GetMetaClassDescription<String>();
    if (kind == Binding::eVisible) return GetMetaClassDescription<bool>();
    return GetMetaClassDescription<float>();
}

float Instance::*FloatField(int kind) {
    switch (kind) {
    case Binding::eMoveU: return &Instance::mXlateU;
    case Binding::eMoveV: return &Instance::mXlateV;
    case Binding::eScaleU: return &Instance::mScaleU;
    case Binding::eScaleV: return &Instance::mScaleV;
    default: return &Instance::mRotate;
    }
}

}  // namespace

void RenderObject_Mesh::AddTextureAnimation(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value) {
    D3DMesh* mesh = GetMesh();
    if (!controller || !value || !mesh) return;
    // Split at the first colon; a name without one stands for both parts.
    const String& name = value->mName;
    const size_t colon = name.find(':');
    const String textureName = colon == String::npos ? name : name.substr(0, colon);
    const String property = colon == String::npos ? name : name.substr(colon + 1);

    int index = -1;
    for (int i = 0; i < mesh->mDiffuseTextureNames.GetSize(); ++i)
        if (mesh->mDiffuseTextureNames[i].IsEqualNoCase(textureName)) {
            index = i;
            break;
        }
    if (index < 0 || index >= mTextureInstances.GetSize()) return;
    int kind = 0;
    while (kind < kKindCount && !(property == kPropertyNames[kind])) ++kind;
    if (kind == kKindCount) return;
    // A value of another type would be read as the field's type.
    if (value->GetValueType() != ValueTypeOf(kind)) return;

    auto* binding = new TextureAnimation;
    binding->mKind = kind;
    binding->mpTextureInstance = &mTextureInstances[index];
    binding->mpController = std::move(controller);
    binding->mpValue = value;
    mTextureAnimations.AddTail(binding);
}

void RenderObject_Mesh::UpdateTextureAnimations() {
    for (TextureAnimation* binding = mTextureAnimations.mpHead; binding;
         binding = LinkedList<TextureAnimation>::Next(binding)) {
        const Ptr<PlaybackController> controller = binding->mpController;
        AnimationValueInterfaceBase* value = binding->mpValue;
        TextureInstance& instance = *binding->mpTextureInstance;
        // A paused clock holds its fields where they are, as a stopped one does.
        const bool playing = controller && controller->IsPlaying() && !controller->IsRootPaused();
        if (!playing || !value) continue;
        value->SetTime(controller->GetTime());
        const float contribution = controller->GetTotalContribution();
        const float weight = value->GetContribution(contribution) * contribution;
        const void* animated = value->GetValue();
        if (!animated) continue;

        switch (binding->mKind) {
        case TextureAnimation::eOverride: {
            const String current = instance.mhTexture.GetObjectName();
            const String& wanted = *static_cast<const String*>(animated);
            const String result = weight > kFullWeight ? wanted : InterpolateStringStep(current, wanted, weight);
            if (result.empty() || result.IsEqualNoCase(current)) break;
            Handle<D3DTexture> replacement(result);
            if (replacement.GetHandleObjectPointer()) instance.mhTexture = replacement;
            break;
        }
        case TextureAnimation::eVisible: {
            const bool shown = !instance.mbHidden;
            const bool wanted = *static_cast<const bool*>(animated);
            const bool result = weight > kFullWeight ? wanted : weight < 0.5f ? shown : wanted;
            if (result != shown) instance.mbHidden = !result;
            break;
        }
        default: {
            float& field = instance.*FloatField(binding->mKind);
            const float target = *static_cast<const float*>(animated);
            field = weight > kFullWeight ? target : field + (target - field) * weight;
            break;
        }
        }
    }
}

void RenderObject_Mesh::RemoveControllerTextureAnimations(PlaybackController* controller) {
    for (TextureAnimation* binding = mTextureAnimations.mpHead; binding;) {
        TextureAnimation* next = LinkedList<TextureAnimation>::Next(binding);
        if (binding->mpController.Get() == controller) {
            mTextureAnimations.Remove(binding);
            binding->mpController.Clear();
            binding->mpValue = nullptr;
            delete binding;
        }
        binding = next;
    }
}

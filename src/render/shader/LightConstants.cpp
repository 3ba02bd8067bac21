/*
 * Chooses the lights for one draw and writes them to vertex shader constants. The agent's scene
 * supplies the light group, which picks up to four lights around the geometry's centre; the mask
 * then decides which registers are filled. Parts that are not wanted or have no light get black
 * colours, so values from the previous draw don't light this one. The order of the blocks matters,
 * because the bump part may write the registers of point light 1 again.
 */
#include "render/shader/LightConstants.h"

#include "render/RenderObject_Light.h"
#include "render/device/RenderDevice.h"
#include "render/shader/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cmath>

namespace {

void Load(int reg, float x, float y, float z, float w) { RenderDevice::SetVertexShaderConstant(reg, x, y, z, w); }
void Load(int reg, const Vector3& v, float w) { RenderDevice::SetVertexShaderConstant(reg, v, w); }
void Load(int reg, const Color& c) { RenderDevice::SetVertexShaderConstant(reg, c.r, c.g, c.b, c.a); }

// Falls back to the world origin for a light without an agent or node.
Vector3 NodePosition(LightInstance* light) {
    return light->mpAgent && light->mpAgent->GetNode() ? light->mpAgent->GetNode()->GetWorldTransform().mTrans
                                                       : Vector3(0, 0, 0);
}

// A point light into `positionReg` and the register after it; black without one.
void LoadPointLight(int positionReg, LightInstance* light, const Transform& object) {
    if (!light) {
        Load(positionReg, 0, 0, 0, 0);
        Load(positionReg + 1, 0, 0, 0, 1);
        return;
    }
    // The position is taken into the object's space, with the intensity in w. The next register
    // holds the dimmed colour, with the light's range in w.
    Load(positionReg, object.ToLocal(NodePosition(light)), light->mIntensity);
    const Color& c = light->mColor;
    Load(positionReg + 1, c.r * light->mDimmer, c.g * light->mDimmer, c.b * light->mDimmer, light->mMaxDistance);
}

// Null lights are ignored, so the caller can pass its picks unchecked. Nothing is marked unless
// the node carries a light render object.
void Mark(LightInstance* light) {
    if (!light || !light->mpAgent || !light->mpAgent->GetNode()) return;
    if (auto* object = light->mpAgent->GetNode()->GetObjData<RenderObject_Light>(String(), false))
        object->mbUsed = true;
}

} // namespace

Transform ObjectPlacement(Agent* agent) {
    if (!agent || !agent->GetNode()) return Transform();
    return agent->GetWorldTransform();
}

void SetLightConstants(Ptr<Agent> agent, ShaderParams* params, int mask) {
    Scene* scene = agent ? agent->GetScene().Get() : nullptr;
    LightGroup* group = scene ? scene->FindLightGroup(params->GetLightingGroup(), false) : nullptr;
    if (!group) {
        Load(9, 1, 1, 1, 1);
        Load(11, 0, 0, 0, 1);
        Load(13, 0, 0, 0, 1);
        Load(15, 0, 0, 0, 1);
        Load(23, 0, 0, 0, 0);
        return;
    }
    const Transform object = ObjectPlacement(agent.Get());
    const Vector3& eye = RenderDevice::GetEyePosition();

    // The lights nearest the geometry's centre; none for a self-lit material.
    LightInstance *first = nullptr, *second = nullptr, *directional = nullptr, *bump = nullptr;
    const bool selfLit = params->IsSelfIlluminated();
    // The selection works in world space, hence the conversion of the centre. A self-lit material
    // skips it and keeps all four pointers null, which sends the blocks below to their black
    // branches.
    if (!selfLit) group->SelectLights(object.ToWorld(params->GetBoundingBoxCenter()), first, second, directional, bump);

    // Self-lighting outranks the mask: c9 becomes white even when the ambient bit is clear.
    if (selfLit)
        Load(9, 1, 1, 1, 1);
    else if (mask & kLightAmbient)
        Load(9, scene->GetAmbientColor() + params->GetAmbientColor());
    else
        Load(9, 0, 0, 0, 1);

    if (mask & kLightPoints) {
        LoadPointLight(10, first, object);
        LoadPointLight(12, second, object);
    } else {
        // Only the two colours are blackened; the positions in c10 and c12 keep their old values.
        Load(11, 0, 0, 0, 1);
        Load(13, 0, 0, 0, 1);
    }

    if ((mask & kLightDirectional) && directional) {
        // The conjugate of a unit rotation is its inverse, so this turns the world direction into
        // the object's space.
        Load(14, object.mRot.Conjugate() * directional->GetDirection(), 0.0f);
        Load(15, directional->mColor * (directional->mIntensity * directional->mDimmer));
    } else {
        Load(15, 0, 0, 0, 1);
    }

    if (mask & (kLightBump | kLightBumpDistant)) {
        Color specular(0, 0, 0, 1);
        if (bump) {
            specular = params->GetSpecularColor() * bump->mDimmer;
            // Weighting needs a light of non-zero type and a mask without the distant bit. The
            // weighted case loads c8 with (0, 0, 0, 1), the unweighted one with (1, 1, 1, 0).
            const bool weighted = !(mask & kLightBumpDistant) && bump->mLightType != 0;
            if (weighted) {
                Load(8, 0, 0, 0, 1);
                // The programmes read the bump light's position and range as light 1.
                if (!(mask & kLightPoints) && bump == first) LoadPointLight(10, first, object);
                Load(22, bump->GetPosition(), 0.0f);
            } else {
                Load(8, 1, 1, 1, 0);
                if (bump->mLightType != 0) {
                    // A point far behind the object as seen from the light.
                    Vector3 away = object.mTrans - bump->GetPosition();
                    const float length = away.Length();
                    // Stretches the vector to a length of 300000: at a distance of 5 the factor is
                    // 60000. A light at the object's own position leaves it zero and avoids the
                    // division.
                    if (!(length < 1e-20f)) away *= 300000.0f / length;
                    Load(22, object.mTrans + away, 0.0f);
                } else {
                    Load(22, bump->GetPosition() + bump->GetDirection() * 30000.0f, 0.0f);
                }
            }
        } else {
            // A black light at the eye takes point light 1's place.
            Load(8, 0, 0, 0, 1);
            Load(22, eye, 0.0f);
            // Must follow the point-light block, which would otherwise write c10 and c11 over
            // these values.
            Load(10, object.ToLocal(eye), 1.0f);
            Load(11, 0, 0, 0, 100000.0f);
        }
        // The w component is the specular colour's luminance: (1, 0.5, 0) gives 0.3 + 0.295 =
        // 0.595. Without a bump light it is 0.
        Load(23, specular.r, specular.g, specular.b, 0.3f * specular.r + 0.59f * specular.g + 0.11f * specular.b);
        Load(21, eye, 0.0f);
    } else {
        Load(23, 0, 0, 0, 0);
    }

    if (mask & kLightMark) {
        Mark(first);
        Mark(second);
        Mark(directional);
    }
}

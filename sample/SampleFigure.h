#pragma once
// The sample's jointed figure, built in memory with the engine's classes: its
// skeleton, its skinned mesh (one box per body part, each vertex wholly on its
// part's bone through the mesh's one bone palette), its walk cycle, idles and
// gestures, and a lip-sync animation from a voice's samples. sample_make_figure
// writes them for the sample game; anything else that wants a crowd of figures
// (a benchmark) can build them the same way.
//
// The figure stands on its origin and faces +z, 1.5 high. Bones turn about their
// joints; a leg swings about x, its foot 0.72 under the hip.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationValueInterfaceBase.h"
#include "anim/KeyframedValue.h"
#include "anim/KeyframedValueInterface.h"
#include "anim/Skeleton.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/MeshBuilder.h"
#include "render/texture/D3DTexture.h"

namespace SampleFigure {

// A joint, where it stands (in the figure's rest pose, figure space), and the box
// of its part: its centre and half sizes in figure space; no box when the sizes
// are zero. `texel` picks the quadrant of the figure's 2 x 2 texture: 0 skin,
// 1 shirt, 2 trousers, 3 white.
struct Part {
    const char* mName;
    const char* mParent;
    Vector3 mJoint;
    Vector3 mCentre;
    Vector3 mHalf;
    int mTexel;
};

inline const std::vector<Part>& Parts() {
    static const std::vector<Part> parts = {
        {"hips", "", {0, 0.78f, 0}, {0, 0.78f, 0}, {0.15f, 0.07f, 0.09f}, 2},
        {"spine", "hips", {0, 0.85f, 0}, {0, 1.03f, 0}, {0.16f, 0.19f, 0.09f}, 1},
        {"head", "spine", {0, 1.24f, 0}, {0, 1.38f, 0}, {0.12f, 0.13f, 0.12f}, 0},
        {"jaw", "head", {0, 1.30f, 0.02f}, {0, 1.265f, 0.075f}, {0.09f, 0.025f, 0.065f}, 0},
        // Marks, no parts: at rest the jaw-to-chin and head-to-nose lines are level
        // and face forward, so the angle between them is the jaw's opening.
        {"chin", "jaw", {0, 1.30f, 0.14f}, {}, {}, 0},
        {"nose", "head", {0, 1.24f, 0.2f}, {}, {}, 0},
        {"eye_l", "head", {0.05f, 1.42f, 0.12f}, {0.05f, 1.42f, 0.125f}, {0.025f, 0.02f, 0.01f}, 3},
        {"eye_r", "head", {-0.05f, 1.42f, 0.12f}, {-0.05f, 1.42f, 0.125f}, {0.025f, 0.02f, 0.01f}, 3},
        {"brow", "head", {0, 1.465f, 0.12f}, {0, 1.465f, 0.125f}, {0.08f, 0.012f, 0.01f}, 2},
        {"arm_l", "spine", {0.21f, 1.18f, 0}, {0.21f, 0.93f, 0}, {0.045f, 0.27f, 0.045f}, 1},
        {"arm_r", "spine", {-0.21f, 1.18f, 0}, {-0.21f, 0.93f, 0}, {0.045f, 0.27f, 0.045f}, 1},
        {"hand_l", "arm_l", {0.21f, 0.66f, 0}, {}, {}, 0},
        {"hand_r", "arm_r", {-0.21f, 0.66f, 0}, {}, {}, 0},
        {"leg_l", "hips", {0.085f, 0.76f, 0}, {0.085f, 0.42f, 0}, {0.055f, 0.33f, 0.055f}, 2},
        {"leg_r", "hips", {-0.085f, 0.76f, 0}, {-0.085f, 0.42f, 0}, {0.055f, 0.33f, 0.055f}, 2},
        {"foot_l", "leg_l", {0.085f, 0.04f, 0.03f}, {0.085f, 0.04f, 0.05f}, {0.055f, 0.04f, 0.1f}, 2},
        {"foot_r", "leg_r", {-0.085f, 0.04f, 0.03f}, {-0.085f, 0.04f, 0.05f}, {0.055f, 0.04f, 0.1f}, 2},
    };
    return parts;
}

// The walk: one cycle a second, a step each half, each 0.5 long; the legs swing
// so far that the foot on the ground keeps its place while the body moves.
constexpr float kCycle = 1.0f;
constexpr float kStep = 0.5f;
constexpr float kLegLength = 0.72f;
// The step heights for the foot-step module: a foot under the lower one has come
// down, and must rise over the upper one (mid-swing) to step again.
constexpr float kFootDownHeight = 0.1f;
constexpr float kFootUpHeight = 0.16f;
constexpr float kSwingLift = 0.14f;
// The jaw's opening (about x, radians) at full loudness.
constexpr float kJawOpen = 0.45f;

inline const Part* FindPart(const char* name) {
    for (const Part& part : Parts())
        if (std::string_view(part.mName) == name) return &part;
    return nullptr;
}

inline Quaternion Turn(const Vector3& axis, float radians) {
    Quaternion q;
    q.SetAxisAngle(axis, radians);
    return q;
}

inline float Degrees(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

inline std::unique_ptr<Skeleton> MakeSkeleton() {
    auto skeleton = std::make_unique<Skeleton>();
    for (const Part& part : Parts()) {
        const Part* parent = *part.mParent ? FindPart(part.mParent) : nullptr;
        const Vector3 local = parent ? part.mJoint - parent->mJoint : part.mJoint;
        skeleton->AddEntry(String(part.mName), String(part.mParent), local, Quaternion());
    }
    skeleton->Prepare();
    return skeleton;
}

// The mesh `name`, drawing `texture`; the palette lists every joint in the
// skeleton's order, so that a vertex's bone index is its part's.
inline std::unique_ptr<D3DMesh> MakeMesh(const char* name, const Handle<D3DTexture>& texture) {
    const Vector3 faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::vector<Vector3> p, n, w;
    std::vector<Vector2> t;
    std::vector<uint32_t> bones;
    std::vector<int> idx;
    std::vector<const char*> palette;
    for (const Part& part : Parts()) {
        const int bone = int(palette.size());
        palette.push_back(part.mName);
        if (part.mHalf.x <= 0.0f) continue;
        // Each byte the bone's first palette register, as the skinning reads it.
        const uint32_t b = uint32_t(4 * bone);
        const Vector2 texel(part.mTexel % 2 ? 0.75f : 0.25f, part.mTexel / 2 ? 0.75f : 0.25f);
        for (const auto& f : faces) {
            const int first = int(p.size());
            for (const auto& c : corners) {
                const Vector3 offset(f[0].x * part.mHalf.x + f[1].x * c[0] * part.mHalf.x + f[2].x * c[1] * part.mHalf.x,
                                     f[0].y * part.mHalf.y + f[1].y * c[0] * part.mHalf.y + f[2].y * c[1] * part.mHalf.y,
                                     f[0].z * part.mHalf.z + f[1].z * c[0] * part.mHalf.z + f[2].z * c[1] * part.mHalf.z);
                p.push_back(part.mCentre + offset);
                n.push_back(f[0]);
                t.push_back(texel);
                w.emplace_back(1.0f, 0.0f, 0.0f);
                bones.push_back(b | b << 8 | b << 16 | b << 24);
            }
            idx.insert(idx.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
    MeshBuilder builder(name);
    builder.Positions(p).Normals(n).TexCoords(t).Weights(w).BoneIndices(bones).Indices(idx).Palette(palette);
    D3DMesh::TriangleSet& set = builder.Set(0, int(idx.size() / 3));
    set.mhDiffuseMap = texture;
    set.mBonePaletteIndex = 0;
    return builder.Build();
}

// The shadow under the figure: a dark square on the floor, `half` wide each way
// of the origin, seen from above and below.
inline std::unique_ptr<D3DMesh> MakeShadow(const char* name, const Handle<D3DTexture>& texture, float half = 0.22f) {
    const float y = 0.003f;
    MeshBuilder builder(name);
    builder.Positions({{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}})
        .Normals(std::vector<Vector3>(4, Vector3(0, 1, 0)))
        .TexCoords(std::vector<Vector2>(4, Vector2(0.25f, 0.75f)))
        .Indices({0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3});
    builder.Set(0, 4).mhDiffuseMap = texture;
    return builder.Build();
}

// An animation being built: rotation and position keys by bone, knots between.
class Keys {
public:
    explicit Keys(const char* name) : mAnimation(std::make_unique<Animation>()) {
        mAnimation->mName = name;
    }
    Keys& Rotation(const char* bone, float time, const Quaternion& rotation) {
        Value<Quaternion>(bone, 0)->AddKey(time, rotation, KeyframedValueInterface::eTangentKnot);
        return *this;
    }
    Keys& Position(const char* bone, float time, const Vector3& position) {
        const bool root = std::string_view(bone) == "relativeNode";
        Value<Vector3>(bone, root ? eValueFlag_RootMotion : 0)->AddKey(time, position, KeyframedValueInterface::eTangentKnot);
        return *this;
    }
    // A joint's position relative to its parent at rest, moved by `by`.
    Keys& Offset(const char* bone, float time, const Vector3& by) {
        const Part* part = FindPart(bone);
        const Part* parent = part && *part->mParent ? FindPart(part->mParent) : nullptr;
        const Vector3 rest = parent ? part->mJoint - parent->mJoint : part ? part->mJoint : Vector3();
        return Position(bone, time, rest + by);
    }
    // For each bone `other` moves that this animation does not key yet, its pose at
    // rest keyed at `start` and `end` (root motion left out).
    Keys& AtRest(Animation& other, float start, float end) {
        for (const Ptr<AnimationValueInterfaceBase>& value : other.mValues) {
            const String& bone = value->mName;
            MetaClassDescription* type = value->GetValueType();
            if (std::string_view(bone.c_str()) == "relativeNode" || mAnimation->FindValue(type, bone)) continue;
            for (const float time : {start, end}) {
                if (type == GetMetaClassDescription<Quaternion>())
                    Rotation(bone.c_str(), time, Quaternion());
                else if (type == GetMetaClassDescription<Vector3>())
                    Offset(bone.c_str(), time, Vector3());
            }
        }
        return *this;
    }
    std::unique_ptr<Animation> Done() {
        mAnimation->Finalize();
        return std::move(mAnimation);
    }

private:
    template <class T>
    KeyframedValue<T>* Value(const char* bone, int32_t flags) {
        if (auto* value = static_cast<KeyframedValue<T>*>(mAnimation->FindValue(GetMetaClassDescription<T>(), String(bone))))
            return value;
        auto* value = new KeyframedValue<T>;
        value->mName = bone;
        value->mFlags |= flags;
        mAnimation->AddValue(value);
        return value;
    }
    std::unique_ptr<Animation> mAnimation;
};

// A loop of `period` seconds sampled `steps` times: `at(bone, phase 0..1)`.
template <class F>
void Loop(Keys& keys, float period, int steps, F at) {
    for (int i = 0; i <= steps; ++i) at(keys, period * float(i) / float(steps), float(i) / float(steps));
}

const Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// The walk cycle: the left leg swings forward in the first half while the right
// one carries the body, then the other way; the arms swing against the legs;
// "relativeNode" moves forward by one step each half.
inline std::unique_ptr<Animation> MakeWalk(const char* name) {
    Keys keys(name);
    const float reach = std::asin(kStep / 2.0f / kLegLength);
    Loop(keys, kCycle, 16, [&](Keys& k, float time, float phase) {
        for (int side = 0; side < 2; ++side) {
            // 0..1 while this leg swings, 1..2 while it stands.
            const float s = std::fmod(phase * 2.0f + float(side), 2.0f);
            const bool swinging = s < 1.0f;
            // The foot from behind (-1) to in front (+1) while swinging, back on the ground.
            const float forward = swinging ? -std::cos(std::numbers::pi_v<float> * s) : 1.0f - 2.0f * (s - 1.0f);
            const float angle = std::asin(forward * std::sin(reach));
            const float lift = swinging ? kSwingLift * std::sin(std::numbers::pi_v<float> * s) : 0.0f;
            const char* leg = side ? "leg_r" : "leg_l";
            const char* arm = side ? "arm_r" : "arm_l";
            // A foot forward is a turn of the leg by minus the angle about x.
            k.Rotation(leg, time, Turn(kX, -angle)).Offset(leg, time, Vector3(0, lift, 0));
            k.Rotation(arm, time, Turn(kX, angle * 0.6f));
        }
        k.Position("relativeNode", time, Vector3(0, 0, 2.0f * kStep * phase));
    });
    return keys.Done();
}

// The body idle: a slow sway of the back and the arms, and every other bone the
// walk cycle moves (the legs) standing. A bone keeps the last pose of the last
// animation that moved it, so the walk fades into standing legs only where the
// idle keys them.
inline std::unique_ptr<Animation> MakeIdle(const char* name) {
    constexpr float kPeriod = 2.0f;
    Keys keys(name);
    Loop(keys, kPeriod, 8, [](Keys& k, float time, float phase) {
        const float s = std::sin(2.0f * std::numbers::pi_v<float> * phase);
        k.Rotation("spine", time, Turn(kZ, Degrees(2.5f) * s));
        k.Rotation("arm_l", time, Turn(kZ, Degrees(4.0f) * s));
        k.Rotation("arm_r", time, Turn(kZ, Degrees(4.0f) * s));
    });
    keys.AtRest(*MakeWalk("standing"), 0.0f, kPeriod);
    return keys.Done();
}

// The face idle: the brow rises and falls.
inline std::unique_ptr<Animation> MakeFaceIdle(const char* name) {
    Keys keys(name);
    Loop(keys, 1.5f, 6, [](Keys& k, float time, float phase) {
        k.Offset("brow", time, Vector3(0, 0.012f * std::sin(2.0f * std::numbers::pi_v<float> * phase), 0));
    });
    return keys.Done();
}

// The eyes: they look left and right.
inline std::unique_ptr<Animation> MakeEyes(const char* name) {
    Keys keys(name);
    Loop(keys, 2.4f, 8, [](Keys& k, float time, float phase) {
        const Quaternion look = Turn(kY, Degrees(18.0f) * std::sin(2.0f * std::numbers::pi_v<float> * phase));
        k.Rotation("eye_l", time, look).Rotation("eye_r", time, look);
    });
    return keys.Done();
}

// The gestures, each from rest back to rest: a wave, a bow of the back and a shrug.
inline std::unique_ptr<Animation> MakeWave(const char* name) {
    Keys keys(name);
    // The right arm out and up (a turn about -z), waving twice.
    const float up[] = {0, 150, 135, 150, 135, 0};
    for (int i = 0; i < 6; ++i) keys.Rotation("arm_r", 0.2f * float(i), Turn(kZ, -Degrees(up[i])));
    return keys.Done();
}
inline std::unique_ptr<Animation> MakeNod(const char* name) {
    Keys keys(name);
    const float down[] = {0, 10, 0, 10, 0};
    for (int i = 0; i < 5; ++i) keys.Rotation("spine", 0.2f * float(i), Turn(kX, Degrees(down[i])));
    return keys.Done();
}
inline std::unique_ptr<Animation> MakeShrug(const char* name) {
    Keys keys(name);
    const float up[] = {0, 0.06f, 0.06f, 0};
    for (int i = 0; i < 4; ++i)
        keys.Offset("arm_l", 0.25f * float(i), Vector3(0, up[i], 0)).Offset("arm_r", 0.25f * float(i), Vector3(0, up[i], 0));
    return keys.Done();
}

// The jaw of a line: its opening follows the loudness of `samples` (mono at
// `rate`), the peak level of each 1/25 s, the loudest part of the line full open;
// closed at the start and again at the end.
inline std::unique_ptr<Animation> MakeLipSync(const char* name, const std::vector<int16_t>& samples, int rate) {
    Keys keys(name);
    const size_t window = size_t(rate / 25);
    std::vector<float> levels;
    for (size_t at = 0; at < samples.size(); at += window) {
        float peak = 0.0f;
        for (size_t i = at; i < std::min(samples.size(), at + window); ++i) peak = std::max(peak, std::abs(float(samples[i])));
        levels.push_back(peak);
    }
    const float loudest = levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
    keys.Rotation("jaw", 0.0f, Quaternion());
    for (size_t i = 0; i < levels.size(); ++i) {
        // Quiet parts (under a tenth of the loudest) keep it shut.
        const float open = loudest > 0.0f ? std::max(0.0f, levels[i] / loudest - 0.1f) / 0.9f : 0.0f;
        keys.Rotation("jaw", (float(i) + 0.5f) / 25.0f, Turn(kX, kJawOpen * open));
    }
    keys.Rotation("jaw", float(levels.size()) / 25.0f + 0.04f, Quaternion());
    return keys.Done();
}

}  // namespace SampleFigure

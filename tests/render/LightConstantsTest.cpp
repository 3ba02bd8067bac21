// The light choice for a draw as the registers it leaves: an agent turned a quarter
// about Y at (1, 2, 3) among the lights of a fixture scene, every register filled with
// a marker first so that the untouched ones show.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderObject_Light.h"
#include "render/device/RenderDevice.h"
#include "render/shader/LightConstants.h"
#include "render/shader/ShaderParams.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

using V4 = std::array<float, 4>;
// No expected value below is 7 (the eye's x is -7), so a register that still holds the marker
// can't be mistaken for one the call wrote.
constexpr float kMarker = 7.0f;
const V4 kUntouched{kMarker, kMarker, kMarker, kMarker};
const Color white(1, 1, 1, 1);

class TestParams : public ShaderParams {
public:
    Color GetSpecularColor() const override { return specular; }
    Color GetAmbientColor() const override { return ambient; }
    bool IsSelfIlluminated() const override { return selfLit; }
    Vector3 GetBoundingBoxCenter() const override { return center; }
    // Returns a reference, so the name has to live in the object as a member; a case changes the
    // group by assigning to it before the draw.
    const String& GetLightingGroup() const override { return group; }
    Color specular{0, 0, 0, 1}, ambient{0, 0, 0, 1};
    bool selfLit = false;
    Vector3 center;
    // The same name that Add files its lamps under, so a draw finds them unless a case assigns
    // another group.
    String group{"lamps"};
};

// An aggregate filled by position in the brace lists, so the order of the fields matters. Type 0
// is used for directional lights and 1 for point lights; the rotation comes last so that a lamp
// that needs none can leave it out.
struct Lamp {
    const char* name;
    Vector3 at;  // world position
    int type;
    bool bump;
    Color color;
    float intensity, range, dimmer;
    Quaternion rotation = Quaternion();
};

// The members are public because the lambdas of the cases reach them through a
// LightConstantsTest&, which protected access from the derived test class would not allow.
class LightConstantsTest : public PropertySetFixture {
public:
    void SetUp() override {
        PropertySetFixture::SetUp();
        RenderDevice::ResetState();
        mScene = std::make_unique<Scene>();
        mObject = Agent::Create(String("object"), Ptr<Scene>(mScene.get()));
        mObject->GetNode()->SetLocalPosition(Vector3(1, 2, 3));
        mObject->GetNode()->SetLocalRotation(kQuarterY);
        RenderDevice::SetCameraView(Vector3(0, 0, 10), Quaternion(), 1.0f, 0.1f, 100.0f);
    }
    // Takes things down in reverse: the lights and their agents, then the object, then the scene
    // they were all created in, and the base fixture last.
    void TearDown() override {
        RemoveLights();
        Agent::Destroy(mObject);
        mScene.reset();
        RenderDevice::ResetState();
        PropertySetFixture::TearDown();
    }
    // The lights and their agents go, the ambient colour back to black.
    void RemoveLights() {
        // The order matters: the groups were given plain pointers to the lights, so they are
        // emptied before the lights are freed, and the lights refer to their agents, so they go
        // before the agents are destroyed.
        mScene->ClearLightGroups();
        mLights.clear();
        for (Ptr<Agent>& agent : mAgents) Agent::Destroy(agent);
        mAgents.clear();
        // One case sets the scene's ambient colour, which would otherwise leak into c9 of the
        // cases after it.
        mScene->SetAmbientColor(Color(0, 0, 0, 1));
    }
    LightInstance& Add(const Lamp& lamp) {
        mAgents.push_back(Agent::Create(String(lamp.name), Ptr<Scene>(mScene.get())));
        mAgents.back()->GetNode()->SetLocalPosition(lamp.at);
        mAgents.back()->GetNode()->SetLocalRotation(lamp.rotation);
        // Each light has its own allocation, so the returned reference and the pointer held by the
        // group stay valid when the vector grows; the marking test keeps four such references at
        // once.
        mLights.push_back(std::make_unique<LightInstance>());
        LightInstance& light = *mLights.back();
        light.mpAgent = mAgents.back();
        light.mLightType = lamp.type;
        light.mbBumpLight = lamp.bump;
        light.mColor = lamp.color;
        light.mIntensity = lamp.intensity;
        light.mMaxDistance = lamp.range;
        light.mDimmer = lamp.dimmer;
        mScene->FindLightGroup(String("lamps"), true)->AddLight(&light);
        return light;
    }
    // The light's node carries (and owns) a light render object.
    RenderObject_Light& Marked(LightInstance& light) {
        return *light.mpAgent->GetNode()->AddObjData(new RenderObject_Light(Ptr<Scene>(mScene.get())), String());
    }

    // In x, y, z, w order: the sine and cosine of half the angle, 45 degrees, are both 0.7071. It
    // turns +Z to +X.
    static inline const Quaternion kQuarterY{0.0f, 0.70710678f, 0.0f, 0.70710678f};
    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mObject;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<std::unique_ptr<LightInstance>> mLights;
};

V4 Register(int reg) {
    const float* c = RenderDevice::GetConstantShadow(reg);
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

// The object at (1, 2, 3) turned a quarter about Y: world offset (x, y, z) from it is
// (-z, y, x) in its own space. The eye is at (0, 0, 10): (-7, -2, -1) in the object's space.
TEST_F(LightConstantsTest, TheRegistersOfEachChoice) {
    struct Case {
        const char* what;
        // Going by the expectations, 7 leaves c8, c21 and c22 alone, 15 fills them as well, and
        // 0x10 fills them but leaves c10 and c12 alone.
        int mask;
        std::function<void(LightConstantsTest&, TestParams&)> arrange;
        std::vector<std::pair<int, V4>> expected;  // registers 8-15, 21-23; others untouched
    };
    // From the object to the eye is (0, 0, 10) - (1, 2, 3) = (-1, -2, 7) in the world, and (-z, y,
    // x) of that is (-7, -2, -1).
    const V4 eyeLocal{-7.0f, -2.0f, -1.0f, 1.0f};
    const std::vector<Case> cases = {
        {"no group of that name",
         7,
         [](LightConstantsTest& t, TestParams& p) {
             // This lamp would be chosen if the names matched. Without a group c9 turns white and
             // c10 and c12 keep the marker, whereas a self-illuminated material has those two
             // cleared.
             t.Add({"lamp", {2, 2, 3}, 1, true, white, 1, 5, 1});
             p.group = String("elsewhere");
         },
         {{9, {1, 1, 1, 1}}, {11, {0, 0, 0, 1}}, {13, {0, 0, 0, 1}}, {15, {0, 0, 0, 1}}, {23, {0, 0, 0, 0}}}},
        {"a self-illuminated material: white ambient, no lights",
         7,
         [](LightConstantsTest& t, TestParams& p) {
             t.Add({"lamp", {2, 2, 3}, 1, false, white, 1, 5, 1});
             t.Add({"sun", {0, 9, 0}, 0, false, white, 1, 5, 1});
             p.selfLit = true;
         },
         {{9, {1, 1, 1, 1}},
          {10, {0, 0, 0, 0}},
          {11, {0, 0, 0, 1}},
          {12, {0, 0, 0, 0}},
          {13, {0, 0, 0, 1}},
          {15, {0, 0, 0, 1}},
          {23, {0, 0, 0, 0}}}},
        {"self-illuminated under a bump mask: the black eye light",
         15,
         [](LightConstantsTest& t, TestParams& p) {
             // Even a bump light in range is passed over here: c10 and c22 give the eye's place,
             // in object and world space, not the lamp's.
             t.Add({"lamp", {2, 2, 3}, 1, true, white, 1, 5, 1});
             p.selfLit = true;
         },
         {{8, {0, 0, 0, 1}},
          {9, {1, 1, 1, 1}},
          {10, eyeLocal},
          {11, {0, 0, 0, 100000}},
          {12, {0, 0, 0, 0}},
          {13, {0, 0, 0, 1}},
          {15, {0, 0, 0, 1}},
          {21, {0, 0, 10, 0}},
          {22, {0, 0, 10, 0}},
          {23, {0, 0, 0, 0}}}},
        {"the bump light second nearest moves to light 1",
         15,
         [](LightConstantsTest& t, TestParams& p) {
             // At distance 1 this lamp is nearer than the bump light at 3, yet it lands in c12 and
             // c13. Its world offset (1, 0, 0) becomes (0, 0, 1), with the intensity 1 in w.
             t.Add({"near", {2, 2, 3}, 1, false, Color(0.5f, 0.5f, 0.5f, 1), 1, 5, 1});
             // The offset (0, 0, 3) becomes (-3, 0, 0) in c10, with the intensity 2 in w. The
             // colour is scaled by the dimmer alone, 0.2 * 0.5 = 0.1 and so on, and the range 8
             // goes in c11's w.
             t.Add({"bump", {1, 2, 6}, 1, true, Color(0.2f, 0.4f, 0.6f, 1), 2, 8, 0.5f});
             // c23 is this colour times 0.5, the bump light's dimmer, with the luminance of the
             // result in w: 0.15 + 0.1475 + 0.01375 = 0.31125.
             p.specular = Color(1.0f, 0.5f, 0.25f, 1.0f);
             // Alpha 0 here plus 1 from the scene's black gives c9 a w of 1; the next case keeps
             // the default alpha of 1 and gets 2.
             p.ambient = Color(0.1f, 0.1f, 0.1f, 0.0f);
         },
         {{8, {0, 0, 0, 1}},
          {9, {0.1f, 0.1f, 0.1f, 1}},
          {10, {-3, 0, 0, 2}},
          {11, {0.1f, 0.2f, 0.3f, 8}},
          {12, {0, 0, 1, 1}},
          {13, {0.5f, 0.5f, 0.5f, 5}},
          {15, {0, 0, 0, 1}},
          {21, {0, 0, 10, 0}},
          {22, {1, 2, 6, 0}},
          {23, {0.5f, 0.25f, 0.125f, 0.3f * 0.5f + 0.59f * 0.25f + 0.11f * 0.125f}}}},
        {"a bump draw without a bump light loses light 1 to the black eye light",
         15,
         [](LightConstantsTest& t, TestParams&) { t.Add({"near", {2, 2, 3}, 1, false, white, 1, 5, 1}); },
         {{8, {0, 0, 0, 1}},
          {9, {0, 0, 0, 2}},
          {10, eyeLocal},
          {11, {0, 0, 0, 100000}},
          {12, {0, 0, 0, 0}},
          {13, {0, 0, 0, 1}},
          {15, {0, 0, 0, 1}},
          {21, {0, 0, 10, 0}},
          {22, {0, 0, 10, 0}},
          {23, {0, 0, 0, 0}}}},
        {"alpha in every colour: ambient alphas add, the directional colour's multiplies",
         7,
         [](LightConstantsTest& t, TestParams& p) {
             // Its +Z turned a quarter about X points down -Y in the world, and in the
             // object's space too.
             t.Add({"sun", {1, 5, 3}, 0, false, Color(0.5f, 0.4f, 0.2f, 0.5f), 2, 5, 0.75f,
                    Quaternion(0.70710678f, 0, 0, 0.70710678f)});
             // The sun's colour takes both intensity and dimmer, 2 * 0.75 = 1.5, in all four
             // channels: (0.5, 0.4, 0.2, 0.5) becomes (0.75, 0.6, 0.3, 0.75) in c15.
             t.mScene->SetAmbientColor(Color(0.1f, 0.2f, 0.3f, 0.5f));
             // Scene and material add up channel by channel: 0.1 + 0.2, 0.2 + 0.1, 0.3 + 0 and,
             // for alpha, 0.5 + 0.25 = 0.75.
             p.ambient = Color(0.2f, 0.1f, 0.0f, 0.25f);
         },
         {{9, {0.3f, 0.3f, 0.3f, 0.75f}},
          {10, {0, 0, 0, 0}},
          {11, {0, 0, 0, 1}},
          {12, {0, 0, 0, 0}},
          {13, {0, 0, 0, 1}},
          {14, {0, -1, 0, 0}},
          {15, {0.75f, 0.6f, 0.3f, 0.75f}},
          {23, {0, 0, 0, 0}}}},
        {"a point bump light at the object's centre, distant: c22 is the object's place",
         0x10,
         [](LightConstantsTest& t, TestParams& p) {
             // With the lamp on the object there is no direction to move along. In the next case
             // the lamp at z = 1 sees the object at z = 3 along +Z, so c22's z is 3 + 300000.
             t.Add({"inside", {1, 2, 3}, 1, true, white, 1, 5, 1});
             p.specular = Color(1, 1, 1, 1);
         },
         {{8, {1, 1, 1, 0}},
          {9, {0, 0, 0, 1}},
          {11, {0, 0, 0, 1}},
          {13, {0, 0, 0, 1}},
          {15, {0, 0, 0, 1}},
          {21, {0, 0, 10, 0}},
          {22, {1, 2, 3, 0}},
          {23, {1, 1, 1, 1}}}},
        {"a point bump light elsewhere, distant: 300000 behind the object from it",
         0x10,
         [](LightConstantsTest& t, TestParams&) { t.Add({"side", {1, 2, 1}, 1, true, white, 1, 5, 1}); },
         {{8, {1, 1, 1, 0}},
          {9, {0, 0, 0, 1}},
          {11, {0, 0, 0, 1}},
          {13, {0, 0, 0, 1}},
          {15, {0, 0, 0, 1}},
          {21, {0, 0, 10, 0}},
          {22, {1, 2, 300003, 0}},
          {23, {0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveLights();
        TestParams params;
        c.arrange(*this, params);
        // Filled after the arranging and right before the call, so whatever differs from the
        // marker afterwards was written by SetLightConstants.
        for (int r = 0; r < 96; ++r) RenderDevice::SetVertexShaderConstant(r, kMarker, kMarker, kMarker, kMarker);
        SetLightConstants(mObject, &params, c.mask);
        // Goes through all 96 registers, not just the listed ones, so a stray write anywhere from
        // c0 to c95 fails the case.
        for (int r = 0; r < 96; ++r) {
            V4 want = kUntouched;
            for (const auto& [reg, value] : c.expected)
                if (reg == r) want = value;
            const V4 got = Register(r);
            // The tolerance is 1e-4 for values up to 1 and grows with larger ones: 10 for the
            // range of 100000, about 30 for 300003.
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-4f * std::fmax(1.0f, std::fabs(want[size_t(k)])))
                    << "c" << r << "." << "xyzw"[k];
        }
    }
}

// Two point lights and one directional light can be chosen. From the object the point lights are
// 1, 6 and 16 away, so the third is left out; the sun doesn't compete with them.
TEST_F(LightConstantsTest, MarkingFlagsTheChosenLightsRenderObjects) {
    LightInstance& near = Add({"near", {2, 2, 3}, 1, false, white, 1, 5, 1});
    LightInstance& sun = Add({"sun", {0, 9, 0}, 0, false, white, 1, 5, 1});
    LightInstance& far = Add({"far", {1, 2, 9}, 1, false, white, 1, 5, 1});
    LightInstance& farther = Add({"farther", {1, 2, 19}, 1, false, white, 1, 5, 1});
    RenderObject_Light& nearMark = Marked(near);
    RenderObject_Light& sunMark = Marked(sun);
    RenderObject_Light& farMark = Marked(far);
    RenderObject_Light& fartherMark = Marked(farther);
    TestParams params;
    // The same choice without kLightMark comes first, to show that choosing a light doesn't flag
    // it by itself.
    SetLightConstants(mObject, &params, 7);
    EXPECT_FALSE(nearMark.mbUsed || sunMark.mbUsed || farMark.mbUsed);
    SetLightConstants(mObject, &params, 7 | kLightMark);
    EXPECT_TRUE(nearMark.mbUsed);
    EXPECT_TRUE(sunMark.mbUsed);
    EXPECT_TRUE(farMark.mbUsed);
    EXPECT_FALSE(fartherMark.mbUsed);
}

TEST_F(LightConstantsTest, PositionAndDirectionOfALight) {
    LightInstance& point = Add({"point", {1, 2, 3}, 1, true, Color(1, 1, 1, 1), 1, 5, 1, kQuarterY});
    EXPECT_NEAR(point.GetDirection().x, 1.0f, 1e-6f);
    EXPECT_NEAR(point.GetDirection().z, 0.0f, 1e-6f);
    EXPECT_EQ(point.GetPosition(), Vector3(1, 2, 3));
    // The type is changed on the same light, so the node's place and rotation stay as they were
    // and only the rule for the position differs.
    point.mLightType = 0;
    // A directional light's position lies 1000 back from its node against its direction: with +X
    // as direction, x is 1 - 1000 = -999 and z stays 3.
    EXPECT_NEAR(point.GetPosition().x, 1.0f - 1000.0f, 1e-3f);
    EXPECT_NEAR(point.GetPosition().z, 3.0f, 1e-3f);
    // For type 2 the position is the origin, although the node is still at (1, 2, 3).
    point.mLightType = 2;
    EXPECT_EQ(point.GetPosition(), Vector3(0, 0, 0));
}

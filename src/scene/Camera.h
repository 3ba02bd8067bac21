#pragma once
// A camera: the camera module's object on its agent's root node. Scenes hold
// cameras weakly on their camera layers, through the cameras' weak table, so a
// destroyed camera simply stops resolving.
//
// View space: the eye at the origin, +z forward (depth), +y up on the screen,
// +x to the screen's left. Screen positions are pixels of the game window's
// client area, origin top-left.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Ptr.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/WeakPtr.h"

class Agent;
class PropertySet;

class Camera {
public:
    // Points p with mNormal.p + mD >= 0 lie on the inner side.
    struct Plane {
        Vector3 mNormal;
        float mD = 0.0f;
    };

    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    Ptr<Agent> GetAgent() const { return mpAgent; }
    // The camera's slot in the cameras' weak table; 0 when the table was full.
    uint32_t GetWeakId() const { return mWeakPointer.GetID(); }
    // The live camera of a weak id, else null.
    static Camera* FromWeakId(uint32_t id);

    // Horizontal and vertical angles in radians; the outputs are left as they
    // are without a game window or with an empty client area.
    void GetFieldOfView(float& horizontal, float& vertical) const;
    // Normalised screen position (0..1, top-left origin) and view depth.
    Vector3 WorldToScreen(const Vector3& world) const;
    // The unit world direction of the ray through a pixel.
    Vector3 ScreenToWorld(int x, int y) const;
    // The world point under a pixel at the view depth of world point (0, 0, depth).
    Vector3 ScreenToWorldAtDepth(int x, int y, float depth) const;
    Vector3 ScreenToWorldAtNearClip(int x, int y) const;
    float GetPixelScale(const Vector3& world) const;
    // The distance at which one world unit spans `pixels` pixels across.
    float GetDistanceForPixels(int pixels) const;
    bool IsViewPointInFrustum(const Vector3& viewPoint);
    bool IsInView(const BoundingBox& box, const Transform& object, const Vector3& scale);
    bool IsFullyInView(const BoundingBox& box, const Transform& object, const Vector3& scale);
    void MakeCurrentLayerCamera();

    // Key setters.
    void SetFieldOfView(float degrees);
    void SetNearClip(float distance);
    void SetFarClip(float distance);
    void SetCameraPush(bool push);
    bool IsPushed() const { return mbPushed; }
    const Plane& GetSidePlane(int index) const { return mSidePlanes[index]; }

    void SetAgent(Ptr<Agent> agent);
    // The camera module's attach step.
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // Writes the default "module_camera.prop".
    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static MetaClassDescription* RegisterMetaMembers();

    Ptr<Agent> mpAgent;
    float mHFOV = 60.0f;
    float mNearClip = 0.01f;
    float mFarClip = 200.0f;

private:
    // The camera agent's root node placement; identity without agent.
    Transform ViewTransform() const;
    // The client size and the focal length in pixels; false without a game
    // window or with an empty client area.
    bool Projection(float& width, float& height, float& focal) const;
    void ComputeSidePlanes();
    // Recomputes the side planes when the client area's size changed since they
    // were computed: stale planes would cull what a wider screen shows.
    void RefreshSidePlanes();
    bool PlanesAgainstBox(const BoundingBox& box, const Transform& object, const Vector3& scale, bool fully);

    WeakPtr<Camera> mWeakPointer;
    Plane mDepthPlane;
    Plane mSidePlanes[4];
    bool mbPushed = false;
    // The client size the side planes were computed for; 0 until then.
    int mPlanesWidth = 0;
    int mPlanesHeight = 0;
};

class Vector2;
// Camera::WorldToScreen's screen position for the text drawing; false without camera.
bool CameraToScreen(Camera* camera, const Vector3& world, Vector2& screen);

template <> struct MetaTypeName<Camera> : MetaNamed<"class Camera"> {};
template <> struct MetaTypeName<Ptr<Camera>> : MetaTemplateName<"class Ptr", Camera> {};
template <> struct MetaLifecycleOf<Camera> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};

/*
 * Turns an agent's placement and a few property keys into a view: it projects between world space
 * and the game window, and tests points and boxes against the visible volume. AttachToAgent makes
 * a camera for an agent whose properties inherit the camera module; SetAgent then subscribes the
 * setters to the keys and runs them once, so the lens values and culling planes start from the
 * agent's own settings. Conversions work from the current node placement and window size, while
 * the side planes are cached and follow changes of the angle or the window. Pushes and pops reach
 * the camera layers through the agent's scene.
 */
#include "scene/Camera.h"

#include <cmath>

#include "core/EngineHeap.h"
#include "core/Vector2.h"
#include "platform/MainWindow.h"
#include "platform/WindowSystem.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/CameraLayer.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr const char* kFieldOfView = "Field of View";
constexpr const char* kNearClip = "Clip Plane - Near";
constexpr const char* kFarClip = "Clip Plane - Far";
constexpr const char* kCameraPush = "Camera Push";
// Has no callback, unlike the keys above: IsInView reads it from the agent's set at each test.
constexpr const char* kCullObjects = "Cull Objects";

// The game window's client size; false without a game window.
bool ClientSize(int& width, int& height) {
    width = height = 0;
    const MainWindow* window = MainWindow::Get();
    if (!window) return false;
    PlatformRect client;
    if (WindowSystem::Get().GetClientRect(window->GetHandle(), client)) {
        width = client.Width();
        height = client.Height();
    }
    // A failed rectangle query still gives true, with a size of 0 by 0, so callers also need
    // HasArea before they divide by the width or height.
    return true;
}

bool HasArea(int width, int height) { return width > 0 && height > 0; }


}  // namespace

Camera::Camera() : mWeakPointer(this) {}

Camera::~Camera() {
    if (mbPushed) {
        // The order matters. The scene is reached through mpAgent, so the pop comes before that
        // pointer is cleared, and the layer finds its entry by resolving the weak id, so the slot
        // is released last. The key callbacks hold this object's address and must be gone before
        // it is freed.
        if (mpAgent && mpAgent->GetScene()) mpAgent->GetScene()->PopCamera(this);
        mbPushed = false;
    }
    if (mpAgent)
        if (PropertySet* props = PropertySet::Resolve(mpAgent->GetProperties())) props->RemoveCallbacksOf(this);
    mpAgent.Clear();
    mWeakPointer.ReleaseSlot();
}

Camera* Camera::FromWeakId(uint32_t id) {
    WeakPtr<Camera> weak;
    weak.SetID(id);
    return weak.Get();
}

void* Camera::operator new(size_t size) { return EngineAlloc(size); }
void Camera::operator delete(void* p) { EngineFree(p); }

MetaClassDescription* Camera::RegisterMetaMembers() {
    MetaRegistrar<Camera> r;
    r.Member<&Camera::mpAgent>("mpAgent");
    r.Member<&Camera::mHFOV>("mHFOV");
    r.Member<&Camera::mNearClip>("mNearClip");
    r.Member<&Camera::mFarClip>("mFarClip");
    return r.Done();
}

// ---- Conversions ----

Transform Camera::ViewTransform() const {
    if (!mpAgent || !mpAgent->GetNode()) return Transform(Quaternion(), Vector3());
    return mpAgent->GetNode()->GetWorldTransform();
}

void Camera::GetFieldOfView(float& horizontal, float& vertical) const {
    int width, height;
    if (!ClientSize(width, height) || !HasArea(width, height)) return;
    // mHFOV is the horizontal angle of a 4:3 area; the vertical angle is three quarters of it
    // whatever the window's shape. With 60 degrees, vertical is 45, and horizontal is 60 at
    // 1024x768 but 80 at 1280x720.
    vertical = mHFOV * 0.75f * kDegreesToRadians;
    horizontal = vertical * float(width) / float(height);
}

bool Camera::Projection(float& width, float& height, float& focal) const {
    int w, h;
    if (!ClientSize(w, h) || !HasArea(w, h)) return false;
    float horizontal = 0.0f, vertical = 0.0f;
    GetFieldOfView(horizontal, vertical);
    width = float(w);
    height = float(h);
    // The distance in pixels at which half the window's height fills half the vertical angle. For
    // a height of 720 and 45 degrees it is 360 / tan(22.5 degrees), about 869.
    focal = (height / 2.0f) / std::tan(vertical / 2.0f);
    return true;
}

Vector3 Camera::WorldToScreen(const Vector3& world) const {
    float w, h, focal;
    if (!Projection(w, h, focal)) return Vector3(0.0f, 0.0f, 0.0f);
    Vector3 v = ViewTransform().ToLocal(world);
    // Keeps the division below finite for a point level with the eye, which then counts as just
    // behind it.
    if (v.z == 0.0f) v.z = -0.000001f;
    // The offsets are subtracted because view +x runs left and +y up, while pixels run right and
    // down. At 1280x720 with focal 869, view point (1, 0, 10) lands at (640 - 86.9) / 1280, about
    // 0.43. A negative z in the result marks a point behind the eye, whose x and y come out
    // mirrored.
    return Vector3((w / 2.0f - focal * v.x / v.z) / w, (h / 2.0f - focal * v.y / v.z) / h, v.z);
}

Vector3 Camera::ScreenToWorld(int x, int y) const {
    float w, h, focal;
    if (!Projection(w, h, focal)) return Vector3(0.0f, 0.0f, 1.0f);
    // Undoes WorldToScreen's offsets with the focal length as depth, so all three components are
    // in pixels until normalised. The window's centre gives the node's forward direction.
    Vector3 direction = ViewTransform().mRot * Vector3(w / 2.0f - float(x), h / 2.0f - float(y), focal);
    return direction.Normalize();
}

Vector3 Camera::ScreenToWorldAtDepth(int x, int y, float depthCoordinate) const {
    float w, h, focal;
    if (!Projection(w, h, focal)) return MainWindow::Get() ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 0.0f, 0.0f);
    const Transform view = ViewTransform();
    const float depth = view.ToLocal(Vector3(0.0f, 0.0f, depthCoordinate)).z;
    const Vector3 v((w / 2.0f - float(x)) * depth / focal, (h / 2.0f - float(y)) * depth / focal, depth);
    return view.ToWorld(v);
}

Vector3 Camera::ScreenToWorldAtNearClip(int x, int y) const {
    const Vector3 near = ViewTransform().ToWorld(Vector3(0.0f, 0.0f, mNearClip));
    return ScreenToWorldAtDepth(x, y, near.z);
}

float Camera::GetPixelScale(const Vector3& world) const {
    float horizontal = 0.0f, vertical = 0.0f;
    GetFieldOfView(horizontal, vertical);
    // A tenth of the width that the horizontal angle spans at the point's depth: the full width is
    // 2 * tan(horizontal / 2) * depth. Without a usable window the angle stays 0 and so does the
    // result.
    return std::tan(horizontal / 2.0f) * ViewTransform().ToLocal(world).z * 0.2f;
}

float Camera::GetDistanceForPixels(int pixels) const {
    int width, height;
    if (!ClientSize(width, height) || !HasArea(width, height) || pixels == 0) return 0.0f;
    float horizontal = 0.0f, vertical = 0.0f;
    GetFieldOfView(horizontal, vertical);
    // At 1024x768 and 60 degrees, 100 pixels give 1.732 / (100 / 512), about 8.87 units.
    return (1.0f / std::tan(horizontal / 2.0f)) / (float(pixels) / (float(width) / 2.0f));
}

// ---- Visibility ----

void Camera::ComputeSidePlanes() {
    int width, height;
    if (!ClientSize(width, height) || !HasArea(width, height)) return;
    float h = 0.0f, v = 0.0f;
    GetFieldOfView(h, v);
    // All four planes pass through the eye, hence mD 0, and their normals point inward; in order
    // they bound the left, right, top and bottom. With h at 80 degrees the first normal is about
    // (-0.77, 0, 0.64), so view point (1, 0, 1), 45 degrees to the left, gives -0.12 and is
    // outside.
    mSidePlanes[0] = {Vector3(-std::cos(h / 2.0f), 0.0f, std::sin(h / 2.0f)), 0.0f};
    mSidePlanes[1] = {Vector3(std::cos(h / 2.0f), 0.0f, std::sin(h / 2.0f)), 0.0f};
    mSidePlanes[2] = {Vector3(0.0f, -std::cos(v / 2.0f), std::sin(v / 2.0f)), 0.0f};
    mSidePlanes[3] = {Vector3(0.0f, std::cos(v / 2.0f), std::sin(v / 2.0f)), 0.0f};
    mPlanesWidth = width;
    mPlanesHeight = height;
}

void Camera::RefreshSidePlanes() {
    if (mPlanesWidth == 0) return;  // never computed: they stay zero
    int width, height;
    if (!ClientSize(width, height) || !HasArea(width, height)) return;
    if (width != mPlanesWidth || height != mPlanesHeight) ComputeSidePlanes();
}

bool Camera::IsViewPointInFrustum(const Vector3& p) {
    RefreshSidePlanes();
    // Takes a point already in view space; one exactly on a clip distance or a side plane counts
    // as inside.
    if (p.z < mNearClip || p.z > mFarClip) return false;
    for (const Plane& plane : mSidePlanes)
        if (Dot(plane.mNormal, p) + plane.mD < 0.0f) return false;
    return true;
}

bool Camera::PlanesAgainstBox(const BoundingBox& box, const Transform& object, const Vector3& scale, bool fully) {
    if (!mpAgent || !mpAgent->GetNode()) return false;  // nothing places it
    RefreshSidePlanes();
    const Transform view = ViewTransform();
    // The planes are moved into the object's unscaled space once each, which spares moving all
    // eight corners to the world; only the scale is applied to the corners.
    const Quaternion toObject = object.mRot.Conjugate();
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        Vector3 c;
        box.GetCorner(i, c);
        corners[i] = Vector3(c.x * scale.x, c.y * scale.y, c.z * scale.z);
    }
    // The far plane and the four sides; the near clip distance plays no part in box tests.
    const Plane* planes[5] = {&mDepthPlane, &mSidePlanes[0], &mSidePlanes[1], &mSidePlanes[2], &mSidePlanes[3]};
    for (const Plane* plane : planes) {
        const Vector3 worldNormal = view.mRot * plane->mNormal;
        // normal * -mD is the plane's point nearest the eye: for the far plane at 200, (0, 0, -1)
        // * -200 gives (0, 0, 200).
        const Vector3 worldPoint = view.mTrans + view.mRot * (plane->mNormal * -plane->mD);
        const Vector3 normal = toObject * worldNormal;
        const Vector3 point = toObject * (worldPoint - object.mTrans);
        const float d = -Dot(point, normal);
        bool passed = false;
        for (const Vector3& corner : corners) {
            const float side = Dot(normal, corner) + d;
            // A full test fails on the first corner outside, and a corner on the plane still
            // passes. The overlap test needs one corner strictly inside for each plane, not the
            // same corner for all, so a box just outside an edge of the volume can still pass.
            if (fully && side < 0.0f) return false;
            if (side > 0.0f) passed = true;
        }
        if (!fully && !passed) return false;
    }
    return true;
}

bool Camera::IsInView(const BoundingBox& box, const Transform& object, const Vector3& scale) {
    if (mpAgent) {
        bool cull = true;
        if (PropertySet* props = PropertySet::Resolve(mpAgent->GetProperties()))
            props->GetKeyValue<bool>(String(kCullObjects), cull, true);
        // With culling switched off every box counts as in view, without looking at the planes.
        // IsFullyInView does not consult this key.
        if (!cull) return true;
    }
    return PlanesAgainstBox(box, object, scale, false);
}

bool Camera::IsFullyInView(const BoundingBox& box, const Transform& object, const Vector3& scale) {
    return PlanesAgainstBox(box, object, scale, true);
}

void Camera::MakeCurrentLayerCamera() {
    Scene* scene = mpAgent ? mpAgent->GetScene().Get() : nullptr;
    CameraLayer* layer = scene ? scene->GetCurrentCameraLayer() : nullptr;
    // Replaces the layer's whole stack, unlike SetCameraPush, which adds one entry.
    if (layer) layer->SetCamera(this);
}

// ---- Keys ----

void Camera::SetFieldOfView(float degrees) {
    // Change the angle through here: writing mHFOV alone would leave the side planes at the old
    // angle until the window's size changes.
    mHFOV = degrees;
    ComputeSidePlanes();
}

void Camera::SetNearClip(float distance) { mNearClip = distance; }

// The visibility tests bound depth by the far plane.
void Camera::SetFarClip(float distance) {
    mFarClip = distance;
    // Inside means distance - z >= 0: with 200, a depth of 150 gives 50 and a depth of 250 gives
    // -50.
    mDepthPlane = {Vector3(0.0f, 0.0f, -1.0f), distance};
}

void Camera::SetCameraPush(bool push) {
    // Repeated key values must not stack the camera twice or pop an entry it did not push. The
    // flag follows this setter only; pushes made directly on the scene leave it alone.
    if (push == mbPushed) return;
    mbPushed = push;
    Scene* scene = mpAgent ? mpAgent->GetScene().Get() : nullptr;
    if (!scene) return;
    if (push)
        scene->PushCamera(this);
    else
        scene->PopCamera(this);
}

void Camera::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (!props) return;
    props->AddKeyCallback<float>(String(kFieldOfView), this, &Camera::SetFieldOfView);
    props->AddKeyCallback<float>(String(kNearClip), this, &Camera::SetNearClip);
    props->AddKeyCallback<float>(String(kFarClip), this, &Camera::SetFarClip);
    props->AddKeyCallback<bool>(String(kCameraPush), this, &Camera::SetCameraPush);
    // Applies the values the set already holds; registering alone would leave the defaults in
    // place until a key changed.
    props->CallKeyCallbacksOf(this);
}

void Camera::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    if (!props || !props->HasParent(module, true)) return;
    auto* camera = new Camera();
    camera->SetAgent(agent);
    // Stored under the default String() name, the one the CameraOf lookups ask for.
    agent->GetNode()->AddObjData(camera, String());
}

void Camera::WriteModuleProperties() {
    // These defaults repeat the member initialisers in the class; keep the two in step.
    PropertySet set;
    set.SetKeyValue<float>(String(kFieldOfView), 60.0f, true);
    set.SetKeyValue<float>(String(kNearClip), 0.01f, true);
    set.SetKeyValue<float>(String(kFarClip), 200.0f, true);
    set.SetKeyValue<bool>(String(kCameraPush), false, true);
    set.SetKeyValue<bool>(String(kCullObjects), true, true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Camera), set);
}

void Camera::RegisterModule() {
    SetModuleAttachPass(AgentModule::Camera, &Camera::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::Camera, &Camera::WriteModuleProperties);
}

bool CameraToScreen(Camera* camera, const Vector3& world, Vector2& screen) {
    if (!camera) return false;
    // The depth is dropped, so true does not mean the point is in front of the camera.
    const Vector3 at = camera->WorldToScreen(world);
    screen = Vector2(at.x, at.y);
    return true;
}

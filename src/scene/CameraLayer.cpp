/*
 * Decides which camera a scene is seen through and answers questions about the scene's cameras.
 * Each layer keeps a stack of weak camera ids that are resolved again whenever they are used, so a
 * destroyed camera falls away by itself. The scene's push, pop, remove and set calls go to the
 * layer at the tail of the list, while the view camera is searched from the head, where new layers
 * are added; a newer layer with a live camera therefore wins. Changes that put a camera on a stack
 * or pop one also raise the global camera-changed level.
 */
#include "scene/CameraLayer.h"

#include <algorithm>

#include "core/BoundingBox.h"
#include "core/EngineHeap.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "resource/ModulePropertySets.h"
#include "resource/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

void RaiseCameraChangedLevel(int atLeast) {
    // Only ever raises: asking for 1 while the level is 2 leaves 2.
    if (gCameraChangedLevel < atLeast) gCameraChangedLevel = atLeast;
}

namespace {
// The agent's camera: its node's unnamed Camera object data.
Camera* CameraOf(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Camera>(String(), false) : nullptr;
}
}  // namespace

// ------------------------------------------------------------------ CameraLayer

Camera* CameraLayer::GetTopCamera() {
    while (!mCameraStack.empty()) {
        CameraRef& top = mCameraStack.front();
        top.mpCamera = Camera::FromWeakId(top.mWeakId);
        if (top.mpCamera) return top.mpCamera;
        // Dropping a dead camera may uncover another one, yet the camera-changed level is not
        // raised here.
        mCameraStack.pop_front();
    }
    return nullptr;
}

void CameraLayer::PushCamera(Camera* camera) {
    // Only the top is compared, so a camera lower down gets a second entry: pushing B onto A, B
    // gives B, A, B, and one pop then takes off just the upper B.
    if (!camera || camera == GetTopCamera()) return;
    mCameraStack.push_front(CameraRef{camera, camera->GetWeakId()});
    RaiseCameraChangedLevel(1);
}

void CameraLayer::PopCamera(Camera* camera) {
    for (auto it = mCameraStack.begin(); it != mCameraStack.end(); ++it) {
        // Resolved before comparing, since the cached pointer may be that of a destroyed camera
        // whose address a new one has taken. Dead entries resolve to null, so without the check on
        // camera a null argument would remove one of them.
        it->mpCamera = Camera::FromWeakId(it->mWeakId);
        if (it->mpCamera == camera && camera) {
            mCameraStack.erase(it);
            RaiseCameraChangedLevel(1);
            return;
        }
    }
}

void CameraLayer::RemoveCamera(Camera* camera) {
    if (!camera) return;
    for (auto it = mCameraStack.begin(); it != mCameraStack.end();) {
        it->mpCamera = Camera::FromWeakId(it->mWeakId);
        if (it->mpCamera == camera)
            it = mCameraStack.erase(it);
        else
            ++it;
    }
}

void CameraLayer::SetCamera(Camera* camera) {
    // Nothing changes, and no level is raised, when the camera is already alone on the stack. With
    // A above B, setting A still clears both and pushes A again, which raises the level. Emptying
    // the stack with null does not raise it.
    if (mCameraStack.size() == 1 && GetTopCamera() == camera && camera) return;
    mCameraStack.clear();
    if (camera) PushCamera(camera);
}

void CameraLayer::SetCameraByAgentName(const String& name) {
    Scene::AgentInfo* info = mpScene ? mpScene->FindAgentInfo(name) : nullptr;
    if (!info) {
        SetCamera(nullptr);
        return;
    }
    // An entry whose agent does not exist at the moment leaves the stack as it is, whereas an
    // unknown name, or an agent without a camera, empties it.
    if (info->mpAgent) SetCamera(CameraOf(info->mpAgent.Get()));
}

// ------------------------------------------------------------------ the scene's layers

CameraLayer* Scene::AddCameraLayer(const String& name) {
    auto* layer = new CameraLayer;
    layer->mName = name;
    layer->mpScene = this;
    // At the head the layer is asked first for the view camera, but the tail, and with it the
    // target of the scene's calls, stays the same unless the list was empty. The scene's list
    // holds the layer until RemoveCameraLayer deletes it.
    mCameraLayers.AddHead(layer);
    return layer;
}

void Scene::RemoveCameraLayer(const String& name) {
    for (CameraLayer* layer = mCameraLayers.mpHead; layer; layer = LinkedList<CameraLayer>::Next(layer))
        if (layer->mName == name) {
            mCameraLayers.Remove(layer);
            delete layer;
            // The loop must end here, as its step would read the deleted layer. Of several layers
            // with the same name only the newest goes.
            return;
        }
}

// The first layer added, as later ones go in before it. Null without layers, and the four calls
// below then do nothing.
CameraLayer* Scene::GetCurrentCameraLayer() { return mCameraLayers.mpTail; }

void Scene::PushCamera(Camera* camera) {
    if (CameraLayer* layer = GetCurrentCameraLayer()) layer->PushCamera(camera);
}
void Scene::PopCamera(Camera* camera) {
    if (CameraLayer* layer = GetCurrentCameraLayer()) layer->PopCamera(camera);
}
void Scene::RemoveCamera(Camera* camera) {
    if (CameraLayer* layer = GetCurrentCameraLayer()) layer->RemoveCamera(camera);
}
void Scene::SetCamera(Camera* camera) {
    if (CameraLayer* layer = GetCurrentCameraLayer()) layer->SetCamera(camera);
}

Camera* Scene::GetViewCamera() {
    // A layer with no live camera is passed over: if the base holds A and a newer layer holds B,
    // the view is B, and A again once B is destroyed.
    for (CameraLayer* layer = mCameraLayers.mpHead; layer; layer = LinkedList<CameraLayer>::Next(layer))
        if (Camera* camera = layer->GetTopCamera()) return camera;
    return nullptr;
}

void Scene::CollectCameras(Set<Ptr<Camera>>& cameras) {
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        if (Camera* camera = CameraOf(info->mpAgent.Get())) cameras.insert(Ptr<Camera>(camera));
}

namespace {
// A node's forward direction: its world rotation applied to +z.
Vector3 Forward(Node* node) { return node->GetWorldTransform().mRot * Vector3(0.0f, 0.0f, 1.0f); }
}  // namespace

void AddNodeTreeToBoundingBox(BoundingBox& box, Node* reference, Node* node, bool recurse) {
    const Transform frame = reference->GetWorldTransform();
    // Points are kept in the reference node's space, so the box can go to IsInView with that
    // node's placement.
    box.AddPoint(frame.ToLocal(node->GetWorldTransform().mTrans));
    if (!recurse) return;
    // Both calls pass false, so the walk stops after one step and at most three points are added.
    if (Node* next = node->GetNextSibling()) AddNodeTreeToBoundingBox(box, reference, next, false);
    if (Node* child = node->GetFirstChild()) AddNodeTreeToBoundingBox(box, reference, child, false);
}

void Scene::FindCamerasFacingAgent(Agent* agent, DCArray<Ptr<Camera>>& out) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    if (!node) return;
    Set<Ptr<Camera>> cameras;
    CollectCameras(cameras);
    BoundingBox meshBox;
    // Without a mesh box there is nothing to test, and the output stays untouched.
    if (!Seams::AgentMeshBoundingBox(agent, meshBox)) return;
    const Vector3 unit(1.0f, 1.0f, 1.0f);
    for (const Ptr<Camera>& camera : cameras) {
        Node* cameraNode = camera->mpAgent ? camera->mpAgent->GetNode().Get() : nullptr;
        if (!cameraNode) continue;
        const Transform placement = node->GetWorldTransform();
        if (!camera->IsInView(meshBox, placement, unit)) continue;
        const Vector3 cameraForward = Forward(cameraNode);
        if (Node* head = Seams::AgentHeadJoint(agent)) {
            // A positive product means the camera and the head look the same way, so the camera
            // sees the back of the head. Facing each other gives -1; a pure profile gives 0 and is
            // kept.
            if (Dot(cameraForward, Forward(head)) > 0.0f) continue;
            // The head and the joints around it (its parent's children and
            // their first children), seen from the agent's node.
            BoundingBox headBox;
            headBox.SetPoint(placement.ToLocal(head->GetWorldTransform().mTrans));
            if (Node* parent = head->GetParent())
                if (Node* first = parent->GetFirstChild()) AddNodeTreeToBoundingBox(headBox, node, first, true);
            // Joints are bare points, and a head without a parent leaves a single one; the margin
            // gives the box some volume.
            headBox.Grow(0.05f, 0.05f, 0.05f);
            if (camera->IsInView(headBox, placement, unit)) out.Push(camera);
        } else if (Dot(cameraForward, Forward(node)) <= 0.0f) {
            out.Push(camera);
        }
    }
    const Vector3 at = node->GetWorldTransform().mTrans;
    auto distance = [&at](const Ptr<Camera>& camera) {
        Node* cameraNode = camera && camera->mpAgent ? camera->mpAgent->GetNode().Get() : nullptr;
        return cameraNode ? (cameraNode->GetWorldTransform().mTrans - at).Length() : 0.0f;
    };
    // Nearest first. The whole array is sorted, including cameras the caller had already put in
    // it; the size check also keeps &out[0] off an empty array.
    if (out.GetSize() > 1)
        std::sort(&out[0], &out[0] + out.GetSize(),
                  [&](const Ptr<Camera>& a, const Ptr<Camera>& b) { return distance(a) < distance(b); });
}

void Scene::GetCameraAgentNames(Set<String>& names) {
    Handle<PropertySet> module(GetModuleFileName(AgentModule::Camera));
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        // A live agent is judged by the camera it really has; an entry without one, by whether its
        // scene properties inherit the camera module.
        if (info->mpAgent) {
            if (CameraOf(info->mpAgent.Get())) names.insert(info->mAgentName);
        } else if (info->mAgentSceneProps.HasParent(module, true)) {
            names.insert(info->mAgentName);
        }
    }
}

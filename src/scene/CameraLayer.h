#pragma once
// A named stack of cameras of one scene. The scene's base layer (named like
// the scene) takes the scripts' pushes, pops and activations; chore playback
// adds layers of its own above it. The stack holds cameras weakly: a dead
// camera is dropped when it comes to the top.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Ptr.h"
#include "core/String.h"

class Camera;
class Scene;

// The global camera-changed level rises to at least 1.
void RaiseCameraChangedLevel(int atLeast);

class CameraLayer : public ListNode<CameraLayer> {
public:
    struct CameraRef {
        Camera* mpCamera = nullptr;  // cached when last resolved
        uint32_t mWeakId = 0;
    };

    // The top live camera; dead ones on top are dropped on the way.
    Camera* GetTopCamera();
    // Puts `camera` on top unless it is null or on top already.
    void PushCamera(Camera* camera);
    // Removes the first entry of `camera`.
    void PopCamera(Camera* camera);
    // Removes every entry of `camera`; the camera-changed level stays.
    void RemoveCamera(Camera* camera);
    // Makes `camera` the only one on the stack, or empties it for null.
    void SetCamera(Camera* camera);
    void SetCameraByAgentName(const String& name);

    int GetStackSize() const { return int(mCameraStack.size()); }

    Scene* mpScene = nullptr;
    String mName;
    // Front is the top.
    List<CameraRef> mCameraStack;
};

#pragma once
// A camera: the camera module's object on its agent's root node. Scenes hold
// cameras weakly on their camera layers, through the cameras' weak table, so a
// destroyed camera simply stops resolving. This is its first part: the weak
// slot and the agent that places it.
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"
#include "resource/Ptr.h"
#include "resource/WeakPtr.h"

class Agent;

class Camera {
public:
    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    Ptr<Agent> GetAgent() const { return mpAgent; }
    // The camera's slot in the cameras' weak table; 0 when the table was full.
    uint32_t GetWeakId() const { return mWeakPointer.GetID(); }
    // The live camera of a weak id, else null.
    static Camera* FromWeakId(uint32_t id);

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static MetaClassDescription* RegisterMetaMembers();

    Ptr<Agent> mpAgent;

private:
    WeakPtr<Camera> mWeakPointer;
};

template <> struct MetaTypeName<Camera> : MetaNamed<"class Camera"> {};
template <> struct MetaTypeName<Ptr<Camera>> : MetaTemplateName<"class Ptr", Camera> {};
template <> struct MetaLifecycleOf<Camera> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};

#pragma once
// The base of every drawable an agent module hangs on an agent (meshes, text,
// selection highlights). Each sits in its scene's render list, ordered by
// render priority; the scene draws the list in two passes and hands each
// object of a visible agent the pass number.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/Ptr.h"

class Agent;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface> {
public:
    // Joins the scene's render list among the priority-0 objects, behind them.
    explicit RenderObjectInterface(Ptr<Scene> scene);
    // Leaves the render list.
    virtual ~RenderObjectInterface();
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;

    virtual void Render(int pass) = 0;
    virtual void SetAgent(Ptr<Agent> agent) { mpAgent = agent; }
    // Stores the priority and moves the object behind its new equals.
    void SetRenderPriority(int32_t priority);

    Ptr<Agent> GetAgent() const { return mpAgent; }
    Ptr<Scene> GetScene() const { return mpScene; }
    int32_t GetRenderPriority() const { return mRenderPriority; }

    static void* operator new(size_t size);
    static void operator delete(void* p);

private:
    Ptr<Scene> mpScene;
    Ptr<Agent> mpAgent;
    int32_t mRenderPriority = 0;
};

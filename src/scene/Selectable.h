#pragma once
// A selectable: the selectable module's object on its agent's root node. It
// gives the agent a selection volume in the agent's own space; mouse picking
// walks every selectable to find the agent under a pixel, and triggers test
// the volumes against theirs.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class Node;
class PropertySet;

class Selectable : public ListNode<Selectable> {
public:
    // Appended to the global list: list order is creation order.
    Selectable();
    ~Selectable();
    Selectable(const Selectable&) = delete;
    Selectable& operator=(const Selectable&) = delete;

    Ptr<Agent> GetAgent() const { return mpAgent; }
    // Stores the agent and binds the module keys.
    void SetAgent(Ptr<Agent> agent);
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();

    // The selectable under a client pixel: higher scene render priority first,
    // then the nearest hit, then the older selectable. Null when none.
    static Selectable* PickAtScreenPos(int x, int y, bool gameOnly);
    static Selectable* PickGameSelectableAtScreenPos(int x, int y) { return PickAtScreenPos(x, y, true); }
    // Whether this volume lies under the pixel, whatever covers it.
    bool HitTest(int x, int y);

    static const LinkedList<Selectable>& GetList();
    // The agent's selectable, else null.
    static Selectable* Of(Agent* agent);

    void SetExtentsMin(Vector3 min) { mBoundingBox.mMin = min; }
    void SetExtentsMax(Vector3 max) { mBoundingBox.mMax = max; }
    void SetSelectionColor(Color color) { mSelectionColor = color; }
    void SetGameSelectable(bool on) { mbGameSelectable = on; }

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static MetaClassDescription* RegisterMetaMembers();

    bool mbHighlight = false;
    bool mbSelected = false;
    bool mbGameSelectable = true;
    int32_t mSelectionOrder = 0;
    Color mSelectionColor{0.0f, 1.0f, 0.0f, 1.0f};
    BoundingBox mBoundingBox;

private:
    // The pick ray through the pixel, tested in the agent's space; t along the
    // 10000-unit segment.
    bool SegmentHit(int x, int y, float& t);

    Ptr<Agent> mpAgent;
};

// The game window's agent queries (client pixels).
Agent* PickAgentAtScreenPos(int x, int y, bool gameOnly);
bool HitTestAgent(Agent* agent, int x, int y);
// The selection volume of the node's selectable; false without one.
bool SelectableBoxOf(Node* node, BoundingBox& box);

template <> struct MetaTypeName<Selectable> : MetaNamed<"class Selectable"> {};
template <> struct MetaLifecycleOf<Selectable> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};

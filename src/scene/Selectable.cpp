/*
 * Keeps every live selectable in one list and answers which agent's box lies under a screen pixel.
 * Registration hands the property module system an attach pass, which gives an agent its
 * selectable and a render object, and a builder, which writes the default property set. Property
 * callbacks then keep each box and pick flag in step with the agent's properties. A pick walks the
 * list, filters by agent, scene and camera, turns the pixel into a segment in each agent's own
 * space and tests it against the box. Nothing is cached between picks, so moved agents need no
 * update here.
 */
#include "scene/Selectable.h"

#include "core/EngineHeap.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/RenderObject_Selectable.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"

namespace {

// These keys both bind the callbacks in SetAgent and fill the module's default set, so the two
// uses have to stay the same text.
constexpr const char* kExtentsMin = "Extents Min";
constexpr const char* kExtentsMax = "Extents Max";
constexpr const char* kSelectionColor = "Selection Color";
constexpr const char* kGameSelectable = "Game Selectable";
constexpr float kSegmentLength = 10000.0f;

// A function-local static is built on first use, so a selectable constructed during static
// initialization still finds a ready list.
LinkedList<Selectable>& SelectableList() {
    static LinkedList<Selectable> list;
    return list;
}

bool Inside(const BoundingBox& box, const Vector3& p) {
    return p.x >= box.mMin.x && p.x <= box.mMax.x && p.y >= box.mMin.y && p.y <= box.mMax.y &&
           p.z >= box.mMin.z && p.z <= box.mMax.z;
}

float Component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The segment o-e against the box, faces included; t of the nearest crossing.
bool SegmentHitsBox(const BoundingBox& box, const Vector3& o, const Vector3& e, float& t) {
    if (Inside(box, o)) return false;  // a camera inside a volume never picks it
    if (Inside(box, e)) {
        t = 1.0f;
        return true;
    }
    // Each bit set in a code means the point lies beyond one face, in the numbering of the table
    // below. A bit shared by both ends puts the whole segment beyond that face, so it cannot touch
    // the box.
    const int codeO = box.GetRegionCode(o), codeE = box.GetRegionCode(e);
    if (codeO & codeE) return false;
    struct Face { int bit; int axis; bool max; };
    static constexpr Face kFaces[] = {{4, 0, false}, {8, 0, true}, {2, 1, false},
                                      {1, 1, true},  {16, 2, false}, {32, 2, true}};
    // The shared bits are gone by now, so these are the planes with one end beyond them and the
    // other not. The ends therefore differ on that axis, and the division below never has a zero
    // divisor.
    const int crossed = codeO ^ codeE;
    bool hit = false;
    for (const Face& face : kFaces) {
        if (!(crossed & face.bit)) continue;
        const float plane = Component(face.max ? box.mMax : box.mMin, face.axis);
        const float from = Component(o, face.axis), to = Component(e, face.axis);
        const float at = (plane - from) / (to - from);
        // Crossing the plane is not enough: the point must also lie within the face on the other
        // two axes. With a box from -0.5 to 0.5 and a segment from z -2 to z 2 at x = y = 0, the
        // min z face gives (-0.5 + 2) / 4 = 0.375 and the max z face 0.625, so t ends as 0.375.
        const Vector3 p = o + (e - o) * at;
        bool within = true;
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == face.axis) continue;
            const float c = Component(p, axis);
            if (c < Component(box.mMin, axis) || c > Component(box.mMax, axis)) within = false;
        }
        if (within && (!hit || at < t)) {
            t = at;
            hit = true;
        }
    }
    return hit;
}

}  // namespace

Selectable::Selectable() { SelectableList().AddTail(this); }

Selectable::~Selectable() {
    // No occupant list may keep a freed selectable (agent destruction, or
    // reapplied properties replacing it).
    Trigger::RemoveSelectableEverywhere(this);
    // The callbacks hold this object's address, so they must go while mpAgent still leads to the
    // property set.
    if (mpAgent)
        if (PropertySet* props = PropertySet::Resolve(mpAgent->GetProperties())) props->RemoveCallbacksOf(this);
    SelectableList().Remove(this);
    mpAgent.Clear();
}

void* Selectable::operator new(size_t size) { return EngineAlloc(size); }
void Selectable::operator delete(void* p) { EngineFree(p); }

MetaClassDescription* Selectable::RegisterMetaMembers() {
    MetaRegistrar<Selectable> r;
    r.Member<&Selectable::mbSelected>("mbSelected");
    r.Member<&Selectable::mbGameSelectable>("mbGameSelectable");
    r.Member<&Selectable::mSelectionOrder>("mSelectionOrder");
    r.Member<&Selectable::mBoundingBox>("mBoundingBox");
    return r.Done();
}

const LinkedList<Selectable>& Selectable::GetList() { return SelectableList(); }

Selectable* Selectable::Of(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Selectable>(String(), false) : nullptr;
}

void Selectable::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (!props) return;
    props->AddKeyCallback<Vector3>(String(kExtentsMin), this, &Selectable::SetExtentsMin);
    props->AddKeyCallback<Vector3>(String(kExtentsMax), this, &Selectable::SetExtentsMax);
    props->AddKeyCallback<Color>(String(kSelectionColor), this, &Selectable::SetSelectionColor);
    props->AddKeyCallback<bool>(String(kGameSelectable), this, &Selectable::SetGameSelectable);
    // Binding alone leaves the members at their defaults; this call runs the new callbacks once so
    // that the box, colour and flag take the set's present values.
    props->CallKeyCallbacksOf(this);
}

void Selectable::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    // Only an agent whose properties descend from the module's set gets a selectable.
    if (!props || !props->HasParent(module, true)) return;
    auto* selectable = new Selectable();
    selectable->SetAgent(agent);
    auto* object = new RenderObject_Selectable(agent->GetScene());
    object->SetAgent(agent);
    object->SetSelectable(selectable);
    agent->GetNode()->AddObjData(selectable, String());
    agent->GetNode()->AddObjData(object, String());
}

void Selectable::WriteModuleProperties() {
    PropertySet set;
    // The default volume is a cube one unit wide, centred on the agent's origin.
    set.SetKeyValue<Vector3>(String(kExtentsMin), Vector3(-0.5f, -0.5f, -0.5f), true);
    set.SetKeyValue<Vector3>(String(kExtentsMax), Vector3(0.5f, 0.5f, 0.5f), true);
    set.SetKeyValue<Color>(String(kSelectionColor), Color(1.0f, 1.0f, 0.0f, 1.0f), true);
    set.SetKeyValue<bool>(String(kGameSelectable), true, true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Selectable), set);
}

void Selectable::RegisterModule() {
    SetModuleAttachPass(AgentModule::Selectable, &Selectable::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::Selectable, &Selectable::WriteModuleProperties);
}

// ---- Picking ----

bool Selectable::SegmentHit(int x, int y, float& t) {
    Camera* camera = mpAgent ? mpAgent->GetCamera() : nullptr;
    if (!camera || !mpAgent->GetNode()) return false;
    Agent* eye = camera->mpAgent.Get();
    if (!eye || !eye->GetNode()) return false;
    const Vector3 origin = eye->GetNode()->GetWorldTransform().mTrans;
    const Vector3 direction = camera->ScreenToWorld(x, y);
    // The ray is moved into the agent's space so the box can stay axis-aligned. The origin takes
    // the whole placement, the direction only the inverse rotation, since a direction has no
    // position.
    const Transform& placement = mpAgent->GetNode()->GetWorldTransform();
    const Vector3 o = placement.ToLocal(origin);
    const Vector3 dl = placement.mRot.Conjugate() * direction;
    return SegmentHitsBox(mBoundingBox, o, o + dl * kSegmentLength, t);
}

Selectable* Selectable::PickAtScreenPos(int x, int y, bool gameOnly) {
    Selectable* best = nullptr;
    // Starting values that a hit has to beat: a scene with a priority below -10000 is never
    // picked.
    int32_t bestPriority = -10000;
    float bestT = 10000000.0f;
    for (Selectable* s = SelectableList().mpHead; s; s = LinkedList<Selectable>::Next(s)) {
        Agent* agent = s->mpAgent.Get();
        if (!agent || agent->IsHidden()) continue;
        Scene* scene = agent->GetScene().Get();
        if (!scene || scene->IsHidden()) continue;
        Camera* camera = agent->GetCamera();
        // The agent that carries the view camera is not picked through its own view.
        if (!camera || camera->mpAgent.Get() == agent) continue;
        if (gameOnly && !s->mbGameSelectable) continue;
        const int32_t priority = scene->GetRenderPriority();
        if (priority < bestPriority) continue;
        float t = 0.0f;
        if (!s->SegmentHit(x, y, t)) continue;
        // Priority outranks distance: a hit at t 0.9 in a scene of priority 10 replaces one at 0.2
        // in a scene of priority 0. At equal priority the strict comparison keeps the earlier list
        // entry on a tie.
        if (priority > bestPriority || t < bestT) {
            best = s;
            bestT = t;
            bestPriority = priority;
        }
    }
    return best;
}

// Unlike a pick, this ignores hidden agents and scenes and the game-selectable flag, so a caller
// that cares must check them itself.
bool Selectable::HitTest(int x, int y) {
    float t = 0.0f;
    return SegmentHit(x, y, t);
}

Agent* PickAgentAtScreenPos(int x, int y, bool gameOnly) {
    Selectable* picked = Selectable::PickAtScreenPos(x, y, gameOnly);
    return picked ? picked->GetAgent().Get() : nullptr;
}

bool HitTestAgent(Agent* agent, int x, int y) {
    Selectable* selectable = Selectable::Of(agent);
    return selectable && selectable->HitTest(x, y);
}

bool SelectableBoxOf(Node* node, BoundingBox& box) {
    Selectable* selectable = node ? node->GetObjData<Selectable>(String(), false) : nullptr;
    if (!selectable) return false;
    // The copy is in the agent's own space, without the node's world transform; on a false return
    // the caller's box is left untouched.
    box = selectable->mBoundingBox;
    return true;
}

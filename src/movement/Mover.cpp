/*
 * Turns the root motion of playing animations into movement of an agent's node. AddRootMotionValue
 * sorts incoming values into four mixers, and Update blends these over the node's local transform
 * and writes the result back. Controllers are watched through stop callbacks, so their values
 * leave the mixers when they stop. UpdateAll drives the movers through the global list, which the
 * constructors join and the destructor leaves.
 */
#include "movement/Mover.h"

#include "anim/AnimationValueInterfaceBase.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {
// Built on first use, so it exists before the first mover joins, even one constructed during
// static initialisation.
LinkedList<Mover>& Movers() {
    static LinkedList<Mover> list;
    return list;
}

const String& AbsoluteName() {
    static const String name("absoluteNode");
    return name;
}
const String& RelativeName() {
    static const String name("relativeNode");
    return name;
}

// The mixer's blend over `base`: its value when it weighs fully, else the
// blend towards it by its weight (nothing mixed: the base).
template <int N> Vector3 Evaluate(AnimationMixer<Vector3, N>& mixer, const Vector3& base) {
    mixer.SetTime(0.0f);
    const float c = mixer.GetContribution(1.0f);
    if (c > 0.999999f) return mixer.mCurrentValue;
    // With a base of 4, a mixed value of 8 and a weight of 0.25 this gives 4 + 4 * 0.25 = 5. Near
    // full weight the return above skips the arithmetic and gives the mixed value exactly.
    return base + (mixer.mCurrentValue - base) * c;
}
template <int N> Quaternion Evaluate(AnimationMixer<Quaternion, N>& mixer, const Quaternion& base) {
    mixer.SetTime(0.0f);
    const float c = mixer.GetContribution(1.0f);
    if (c > 0.999999f) return mixer.mCurrentValue;
    Quaternion out;
    base.Slerp(mixer.mCurrentValue, c, out);
    return out;
}
} // namespace

Mover::Mover() { Movers().AddTail(this); }

// The list node starts fresh, since copied links would point into the other mover's place. The
// controller set is not copied either but refilled below, which registers a callback of this mover
// with each controller.
Mover::Mover(const Mover& other)
    : ListNode<Mover>(),
      mpAgent(other.mpAgent),
      mbEnabled(other.mbEnabled),
      mAbsolutePosMixer(other.mAbsolutePosMixer),
      mAbsoluteRotMixer(other.mAbsoluteRotMixer),
      mRelativePosMixer(other.mRelativePosMixer),
      mRelativeRotMixer(other.mRelativeRotMixer) {
    Movers().AddTail(this);
    for (const Ptr<PlaybackController>& controller : other.mControllers) CreateControllerCallback(controller.Get());
}

Mover::~Mover() {
    // A controller given twice carries two callbacks: all of them go.
    while (!mControllers.empty()) {
        Ptr<PlaybackController> controller = *mControllers.begin();
        // One call removes one callback, so it repeats until none is found. The local Ptr keeps
        // the controller alive while ForgetController erases the set's entry, which is also what
        // ends the outer loop.
        while (PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this, &Mover::OnControllerStopped)) {
        }
        ForgetController(controller.Get());
    }
    Movers().Remove(this);
    mpAgent.Clear();
}

void Mover::CreateControllerCallback(PlaybackController* controller) {
    if (!controller) return;
    controller->AddStoppedCallback(Method<Mover, PlaybackController>::Create(this, &Mover::OnControllerStopped));
    mControllers.insert(Ptr<PlaybackController>(controller));
}

void Mover::AddRootMotionValue(PlaybackController* controller, AnimationValueInterfaceBase* value) {
    if (!controller || !value) return;
    MetaClassDescription* type = value->GetValueType();
    const bool position = type == GetMetaClassDescription<Vector3>();
    const bool rotation = type == GetMetaClassDescription<Quaternion>();
    if (!position && !rotation) return;
    AnimationValueInterfaceBase* mixer = nullptr;
    // Both name and type must match; a value with another name leaves `mixer` null and is dropped.
    if (value->mName == AbsoluteName())
        mixer = position ? static_cast<AnimationValueInterfaceBase*>(&mAbsolutePosMixer) : &mAbsoluteRotMixer;
    else if (value->mName == RelativeName())
        mixer = position ? static_cast<AnimationValueInterfaceBase*>(&mRelativePosMixer) : &mRelativeRotMixer;
    if (mixer) mixer->AddValue(controller, value, 1.0f, nullptr);
}

void Mover::OnControllerStopped(PlaybackController* controller) {
    if (!controller) return;
    Ptr<PlaybackController> keep(controller); // the set may hold the last counted reference
    PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this, &Mover::OnControllerStopped);
    ForgetController(controller);
}

// Asks all four mixers, as nothing records which ones hold the controller's values. The erase may
// drop the last reference, so callers hold a Ptr of their own across this call.
void Mover::ForgetController(PlaybackController* controller) {
    mAbsolutePosMixer.RemoveController(controller);
    mAbsoluteRotMixer.RemoveController(controller);
    mRelativePosMixer.RemoveController(controller);
    mRelativeRotMixer.RemoveController(controller);
    mControllers.erase(Ptr<PlaybackController>(controller));
}

void Mover::Update(float dt) {
    if (!mbEnabled) return;
    Node* node = mpAgent ? mpAgent->GetNode().Get() : nullptr;
    if (!node) return;
    Vector3 position = node->mLocal.mTrans;
    Quaternion rotation = node->mLocal.mRot;
    if (dt > 0.0f) {
        const Vector3 velocity = Evaluate(mRelativePosMixer, Vector3());
        // The velocity is turned by the rotation the node had at the start of the frame, before
        // the absolute rotation is blended in.
        position = position + (rotation * velocity) * dt;
        Evaluate(mRelativeRotMixer, Quaternion());
    }
    // Absolute values come last, over the already moved position. From x = 10 with velocity 2 and
    // dt 0.5 the base is 11; an absolute 20 at weight 0.5 then gives 15.5, and at full weight it
    // replaces the relative motion entirely.
    position = Evaluate(mAbsolutePosMixer, position);
    rotation = Evaluate(mAbsoluteRotMixer, rotation);
    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
}

void Mover::UpdateAll(float dt) {
    // The next link is read after Update returns, so an update must not destroy its own mover.
    for (Mover* mover = Movers().mpHead; mover; mover = LinkedList<Mover>::Next(mover)) mover->Update(dt);
}

Mover* Mover::Of(Agent* agent, bool create) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Mover>(String(), create) : nullptr;
}

int Mover::GetCount() { return Movers().mCount; }

// Only the agent is described; the mixers, the watched controllers and the enabled flag are
// runtime state outside the description.
MetaClassDescription* Mover::RegisterMetaMembers() {
    MetaRegistrar<Mover> r;
    r.Member<&Mover::mpAgent>("mpAgent");
    return r.Done();
}

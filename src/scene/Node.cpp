#include "scene/Node.h"

#include "core/Console.h"

Ptr<Node> Node::Create() {
    return Ptr<Node>(new Node);
}

void* Node::operator new(size_t) {
    return Pool::GetPool().Alloc(false);
}

void Node::operator delete(void* slot) {
    if (slot) Pool::GetPool().Free(slot, false);
}

void PtrModifyRefCount(Node* node, int delta) {
    node->mRefCount += delta;
    if (node->mRefCount == 0) delete node;
}

Node::~Node() {
    // Children first, while this node still knows its own world placement.
    while (mpFirstChild)
        mpFirstChild->Detach(true);
    Detach(false);
    mpAgent.Clear();
    DeleteAll();
}

void Node::SetAgent(Agent* agent) {
    mpAgent = agent;
}

const Transform& Node::GetWorldTransform() {
    if (!IsWorldTransformValid()) {
        mWorld = mpParent ? mpParent->GetWorldTransform() * mLocal : mLocal;
        mFlags |= eWorldTransformValid;
    }
    return mWorld;
}

void Node::CalcWorldTransform() {
    if (mpParent) {
        if (!mpParent->IsWorldTransformValid()) mpParent->CalcWorldTransform();
        mWorld = mpParent->mWorld * mLocal;
    } else {
        mWorld = mLocal;
    }
    mFlags |= eWorldTransformValid;
}

void Node::InvalidateWorldTransform() {
    // Below a stale node everything is stale already.
    if (!IsWorldTransformValid()) return;
    mFlags &= ~uint32_t(eWorldTransformValid);
    for (Node* child = mpFirstChild; child; child = child->mpNextSibling)
        child->InvalidateWorldTransform();
}

void Node::Detach(bool keepWorld) {
    if (!mpParent) return;
    Transform world;
    if (keepWorld) world = GetWorldTransform();
    if (mpPrevSibling) {
        mpPrevSibling->mpNextSibling = mpNextSibling;
        if (mpNextSibling) mpNextSibling->mpPrevSibling = mpPrevSibling;
    } else {
        mpParent->mpFirstChild = mpNextSibling;
        if (mpNextSibling) mpNextSibling->mpPrevSibling = nullptr;
    }
    mpParent = mpPrevSibling = mpNextSibling = nullptr;
    InvalidateWorldTransform();
    if (keepWorld) {
        SetLocalPosition(world.mTrans);
        SetLocalRotation(world.mRot);
    }
}

void Node::LinkFirstChild(Node* parent) {
    mpParent = parent;
    mpPrevSibling = nullptr;
    mpNextSibling = parent->mpFirstChild;
    if (mpNextSibling) mpNextSibling->mpPrevSibling = this;
    parent->mpFirstChild = this;
}

void Node::AttachTo(Node* parent, bool keepWorld) {
    if (!parent) {
        Detach(keepWorld);
        return;
    }
    // A node below itself would make every world-transform walk endless.
    if (!parent->IsNotAncestorOrSelf(this)) {
        ConsoleReportf(
            0, nullptr,
            "Node \"%s\" cannot be attached to \"%s\": that would make it its own ancestor",
            mName.c_str(), parent->mName.c_str());
        return;
    }
    if (mpParent) Detach(keepWorld);
    Transform world;
    if (keepWorld) world = GetWorldTransform();
    LinkFirstChild(parent);
    InvalidateWorldTransform();
    if (keepWorld) {
        const Transform& p = parent->GetWorldTransform();
        Quaternion inverse = p.mRot.Conjugate();
        SetLocalPosition(inverse * (world.mTrans - p.mTrans));
        SetLocalRotation(inverse * world.mRot);
    }
}

void Node::LookAt(const Vector3& target) {
    Vector3 t = target;
    if (mpParent) {
        const Transform& p = mpParent->GetWorldTransform();
        t = p.mRot.Conjugate() * (target - p.mTrans);
    }
    Vector3 d = t - mLocal.mTrans;
    float length = d.Length();
    if (!(length < 1e-20f)) d = d * (1.0f / length);
    Quaternion rotation;
    rotation.SetLookDirection(d);
    SetLocalRotation(rotation);
}

Node* Node::FindByName(const String& name) {
    // Down the first children, along the next siblings: no recursion per sibling.
    for (Node* node = this; node; node = node->mpNextSibling) {
        if (node->mName == name) return node;
        if (node->mpFirstChild)
            if (Node* hit = node->mpFirstChild->FindByName(name)) return hit;
    }
    return nullptr;
}

bool Node::IsNotAncestorOrSelf(const Node* other) const {
    for (const Node* node = this; node; node = node->mpParent)
        if (node == other) return false;
    return true;
}

void Node::InsertIntermediateChild(Node* other) {
    if (!other || other == this) return;
    for (Node* child = mpFirstChild; child;) {
        Node* next = child->mpNextSibling;
        // `other` itself may be a child already; it stays and is moved last.
        if (child != other) child->AttachTo(other, false);
        child = next;
    }
    other->AttachTo(this, false);
}

MetaClassDescription* Node::RegisterMetaMembers() {
    MetaRegistrar<Node> r;
    r.Member<&Node::mName>("mName");
    return r.Done();
}

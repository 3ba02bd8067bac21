#include "scene/Node.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Console.h"

namespace {

#if defined(__SSE2__)
// A transform in registers: the rotation's x y z w, the position's x y z (the
// fourth lane unused).
struct Placement {
    __m128 rot;
    __m128 trans;
};

Placement Load(const Transform& t) {
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&t.mTrans.x));
    return {_mm_loadu_ps(&t.mRot.x), _mm_movelh_ps(xy, _mm_load_ss(&t.mTrans.z))};
}

void Store(const Placement& p, Transform& t) {
    _mm_storeu_ps(&t.mRot.x, p.rot);
    _mm_storel_pi(reinterpret_cast<__m64*>(&t.mTrans.x), p.trans);
    _mm_store_ss(&t.mTrans.z, _mm_movehl_ps(p.trans, p.trans));
}

template <int A, int B, int C, int D> __m128 Lanes(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(D, C, B, A)); }

__m128 Signs(bool a, bool b, bool c, bool d) {
    const int m = int(0x80000000u);
    return _mm_castsi128_ps(_mm_setr_epi32(a ? m : 0, b ? m : 0, c ? m : 0, d ? m : 0));
}

// (x + y) + z of the first three lanes, in lane 0: Dot's order.
__m128 SumOfThree(__m128 v) { return _mm_add_ss(_mm_add_ss(v, Lanes<1, 1, 1, 1>(v)), Lanes<2, 2, 2, 2>(v)); }

// parent * local (Transform::operator*), the same to the bit: each lane does
// the scalar code's operations in its order (a difference is the sum with the
// negated product), four components an instruction.
Placement Compose(const Placement& parent, const Transform& local) {
    const __m128 p = parent.rot;  // x y z w
    const __m128 q = _mm_loadu_ps(&local.mRot.x);
    // The Hamilton product, lane by lane w*q + x*(qw qz qy qx) + y*(qz qw qx qy)
    // + z*(qy qx qw qz), signed where Quaternion::operator* subtracts.
    __m128 r = _mm_mul_ps(Lanes<3, 3, 3, 3>(p), q);
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(Lanes<0, 0, 0, 0>(p), Lanes<3, 2, 1, 0>(q)), Signs(0, 1, 0, 1)));
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(Lanes<1, 1, 1, 1>(p), Lanes<2, 3, 0, 1>(q)), Signs(0, 0, 1, 1)));
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(Lanes<2, 2, 2, 2>(p), Lanes<1, 0, 3, 2>(q)), Signs(1, 0, 0, 1)));
    // The local position turned, v*(w*w - u.u) + u*(2 u.v) + (u x v)*(2w), plus the parent's.
    const __m128 v = Load(local).trans;
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 pp = _mm_mul_ps(p, p);
    const __m128 s1 = _mm_sub_ss(Lanes<3, 3, 3, 3>(pp), SumOfThree(pp));
    const __m128 s2 = _mm_mul_ss(two, SumOfThree(_mm_mul_ps(p, v)));
    const __m128 s3 = _mm_mul_ss(two, Lanes<3, 3, 3, 3>(p));
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(Lanes<1, 2, 0, 3>(p), Lanes<2, 0, 1, 3>(v)),
                                    _mm_mul_ps(Lanes<2, 0, 1, 3>(p), Lanes<1, 2, 0, 3>(v)));
    __m128 t = _mm_add_ps(_mm_mul_ps(v, Lanes<0, 0, 0, 0>(s1)), _mm_mul_ps(p, Lanes<0, 0, 0, 0>(s2)));
    t = _mm_add_ps(t, _mm_mul_ps(cross, Lanes<0, 0, 0, 0>(s3)));
    return {r, _mm_add_ps(t, parent.trans)};
}
#else
using Placement = Transform;
Placement Load(const Transform& t) { return t; }
void Store(const Placement& p, Transform& t) { t = p; }
Placement Compose(const Placement& parent, const Transform& local) { return parent * local; }
#endif

// Marks the subtrees below `parent` stale, each as far as it is valid.
void InvalidateChildren(Node* parent) {
    // Down the first children, passing over stale subtrees; the next sibling
    // of a node descended from waits on a stack, so that the way back never
    // climbs through the parents one load after another.
    constexpr int kPending = 32;
    Node* pending[kPending];
    int count = 0;
    for (Node* node = parent->GetFirstChild(); node;) {
        Node* next = node->GetNextSibling();
        if (node->IsWorldTransformValid()) {
            node->mFlags &= ~uint32_t(Node::eWorldTransformValid);
            if (node->GetFirstChild()) {
                if (!next) {
                    node = node->GetFirstChild();
                    continue;
                }
                if (count < kPending) {
                    pending[count++] = next;
                    node = node->GetFirstChild();
                    continue;
                }
                InvalidateChildren(node);  // a deep bushy tree: this subtree on its own
            }
        }
        node = next ? next : count ? pending[--count] : nullptr;
    }
}

// The block the last node came from or went back to, and the pool's block
// list. Nodes are mostly made and released in turn (joints of one skeleton, an
// agent's root), so the next slot is taken from, or given back to, that block
// without the pool's searches.
Node::Pool::BlockNode* gHotBlock = nullptr;
Node::Pool::BlockList* gBlockList = nullptr;

[[gnu::noinline]] void DetachChildren(Node* node) {
    while (Node* child = node->GetFirstChild())
        child->Detach(true);
}

// The pool's own paths, out of line so that the common ones stay small.
[[gnu::noinline]] void* AllocFromPool() {
    void* slot = Node::Pool::GetPool().Alloc(false);
    gBlockList = &Node::Pool::GetBlockList();
    gHotBlock = gBlockList->Owner(slot);
    return slot;
}

[[gnu::noinline]] void FreeToPool(void* slot) {
    Node::Pool::GetPool().Free(slot, false);
}

}  // namespace

Ptr<Node> Node::Create() {
    return Ptr<Node>(new Node);
}

void* Node::operator new(size_t) {
    if (Pool::BlockNode* hot = gHotBlock; hot && hot->block.GetFreeCount() > 0) [[likely]]
        return hot->block.Alloc(false);
    return AllocFromPool();
}

void Node::operator delete(void* slot) {
    if (Pool::BlockNode* hot = gHotBlock; hot && hot->block.Contains(slot)) [[likely]] {
        hot->block.Free(slot, false);
        gBlockList->GotRoom(hot);
        return;
    }
    if (slot) FreeToPool(slot);
}

void PtrModifyRefCount(Node* node, int delta) {
    node->mRefCount += delta;
    if (node->mRefCount == 0) delete node;
}

Node::~Node() {
    // Children first, while this node still knows its own world placement. A
    // node released alone (most are) has nothing to unlink or delete.
    if (mpFirstChild) [[unlikely]]
        DetachChildren(this);
    if (mpParent) Detach(false);
    mpAgent.Clear();
    if (GetObjDataCount()) DeleteAll();
}



void Node::SetAgent(Agent* agent) {
    mpAgent = agent;
}

const Transform& Node::GetWorldTransform() {
    if (IsWorldTransformValid()) return mWorld;
    // The stale nodes from this one up to the first valid ancestor (or the
    // root), then composed from the top down in one pass: each world transform
    // is the one above it times its local one, kept in registers for the next.
    constexpr int kPath = 32;
    Node* stale[kPath];
    int n = 0;
    Node* above = this;
    for (; above && !above->IsWorldTransformValid(); above = above->mpParent) {
        if (n == kPath) {
            above->GetWorldTransform();  // a deeper chain: its upper part first
            break;
        }
        stale[n++] = above;
    }
    Node* top = stale[n - 1];
    Placement world = above ? Compose(Load(above->mWorld), top->mLocal) : Load(top->mLocal);
    Store(world, top->mWorld);
    top->mFlags |= eWorldTransformValid;
    for (int i = n - 2; i >= 0; --i) {
        Node* node = stale[i];
        world = Compose(world, node->mLocal);
        Store(world, node->mWorld);
        node->mFlags |= eWorldTransformValid;
    }
    return mWorld;
}

void Node::CalcWorldTransform() {
    if (mpParent) {
        if (!mpParent->IsWorldTransformValid()) mpParent->CalcWorldTransform();
        Store(Compose(Load(mpParent->mWorld), mLocal), mWorld);
    } else {
        mWorld = mLocal;
    }
    mFlags |= eWorldTransformValid;
}

void Node::InvalidateWorldTransform() {
    // Below a stale node everything is stale already.
    if (!IsWorldTransformValid()) return;
    mFlags &= ~uint32_t(eWorldTransformValid);
    InvalidateChildren(this);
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

#pragma once
// One element of the scenes' transform hierarchy. Every agent owns a root node;
// skeleton joints hang below it and attaching agents links their nodes. A node
// keeps its transform relative to its parent and caches its world transform
// until it or an ancestor changes. As an ObjOwner it carries the agent's module
// objects, which die with it.
//
// Tree links are plain pointers; only Ptr<Node> holders count. Whoever changes
// mLocal directly calls InvalidateWorldTransform afterwards.
#include <cstdint>

#include "core/GPool.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Transform.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/ObjOwner.h"

class Agent;
class Node;

// Ptr<Node>'s reference hook: the node is deleted when its count reaches 0.
void PtrModifyRefCount(Node* node, int delta);

class Node : public ObjOwner {
public:
    enum : uint32_t { eWorldTransformValid = 1 };

    // 4096 nodes in the first block; further blocks when joints need more.
    using Pool = GPool<Node, 4096, 4096>;

    // A fresh node in a pool slot, held only by the returned pointer.
    static Ptr<Node> Create();

    // Use Create: a node made otherwise starts with no holder.
    Node() = default;

    // A node still linked into a tree is unlinked first (its children keep
    // their world placement), so no link is left pointing at a freed slot.
    ~Node() override;

    static void* operator new(size_t size);
    static void operator delete(void* slot);

    void SetAgent(Agent* agent);
    Ptr<Agent> GetAgent() const { return mpAgent; }

    // The cached world transform, computed first when it is stale.
    const Transform& GetWorldTransform();
    // Recomputes this node's world transform whatever the cache says.
    void CalcWorldTransform();
    // Marks this node and its subtree stale; stops where the cache already is.
    void InvalidateWorldTransform();

    // Makes this node the first child of `parent`. With `keepWorld` the node
    // stays where it is in the world; without it, it moves with the parent.
    // A parent that is this node or one of its descendants is refused with a
    // report (the tree stays acyclic); a null parent detaches.
    void AttachTo(Node* parent, bool keepWorld);
    // Unlinks the node from its parent; with `keepWorld` its world placement
    // becomes its local one.
    void Detach(bool keepWorld);
    // Turns the node (local rotation only) to face a world position along +Z.
    void LookAt(const Vector3& target);
    // Pre-order search, exact name: this node, its subtree, then its following
    // siblings with theirs (never earlier siblings or the parent).
    Node* FindByName(const String& name);
    // False when `other` is this node or one of its ancestors.
    bool IsNotAncestorOrSelf(const Node* other) const;
    // Moves every child of this node below `other` (keeping their local
    // transforms), then attaches `other` here.
    void InsertIntermediateChild(Node* other);

    void SetLocalPosition(const Vector3& position) {
        mLocal.mTrans = position;
        InvalidateWorldTransform();
    }
    void SetLocalRotation(const Quaternion& rotation) {
        mLocal.mRot = rotation;
        InvalidateWorldTransform();
    }
    bool IsWorldTransformValid() const { return (mFlags & eWorldTransformValid) != 0; }

    Node* GetParent() const { return mpParent; }
    Node* GetFirstChild() const { return mpFirstChild; }
    Node* GetPrevSibling() const { return mpPrevSibling; }
    Node* GetNextSibling() const { return mpNextSibling; }
    int GetRefCount() const { return mRefCount; }

    static MetaClassDescription* RegisterMetaMembers();

    String mName;
    uint32_t mFlags = 0;
    Transform mLocal;
    Transform mWorld;

private:
    friend void PtrModifyRefCount(Node* node, int delta);
    // Links as the new first child of `parent` (the node has no parent).
    void LinkFirstChild(Node* parent);

    int32_t mRefCount = 0;
    Ptr<Agent> mpAgent;
    Node* mpParent = nullptr;
    Node* mpFirstChild = nullptr;
    Node* mpPrevSibling = nullptr;
    Node* mpNextSibling = nullptr;
};

template <> struct MetaTypeName<Node> : MetaNamed<"class Node"> {};
template <> struct MetaLifecycleOf<Node> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
template <> struct MetaTypeName<Ptr<Node>> : MetaTemplateName<"class Ptr", Node> {};

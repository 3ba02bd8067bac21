#pragma once
// Intrusive doubly linked lists: an object carries its own links by deriving
// from ListNode<T> (once per kind of list it can be in), so linking and
// unlinking allocate nothing. The list does not own its nodes; only DeleteAll
// destroys them.
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpContainers.h"

template <typename T> class ListNode {
public:
    ListNode() = default;
    // A copy is a new object: it is in no list.
    ListNode(const ListNode&) {}
    ListNode& operator=(const ListNode&) { return *this; }

    T* mpPrev = nullptr;
    T* mpNext = nullptr;
};

template <typename T> class LinkedList {
public:
    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    static T* Next(T* node) { return Links(node)->mpNext; }
    static T* Prev(T* node) { return Links(node)->mpPrev; }

    void AddHead(T* node) {
        Links(node)->mpPrev = nullptr;
        Links(node)->mpNext = mpHead;
        if (mpHead) Links(mpHead)->mpPrev = node;
        mpHead = node;
        if (!mpTail) mpTail = node;
        ++mCount;
    }

    void AddTail(T* node) {
        if (mpTail) Links(mpTail)->mpNext = node;
        Links(node)->mpPrev = mpTail;
        Links(node)->mpNext = nullptr;
        mpTail = node;
        if (!mpHead) mpHead = node;
        ++mCount;
    }

    // Links `node` in front of `position`; a null position is the end.
    void InsertBefore(T* position, T* node) {
        if (position == mpHead) {
            AddHead(node);
        } else if (!position) {
            AddTail(node);
        } else {
            T* prev = Links(position)->mpPrev;
            Links(node)->mpNext = position;
            Links(node)->mpPrev = prev;
            Links(prev)->mpNext = node;
            Links(position)->mpPrev = node;
            ++mCount;
        }
    }

    T* RemoveHead() {
        T* node = mpHead;
        mpHead = Links(node)->mpNext;
        if (mpHead)
            Links(mpHead)->mpPrev = nullptr;
        else
            mpTail = nullptr;
        Unlinked(node);
        return node;
    }

    T* RemoveTail() {
        T* node = mpTail;
        mpTail = Links(node)->mpPrev;
        if (mpTail)
            Links(mpTail)->mpNext = nullptr;
        else
            mpHead = nullptr;
        Unlinked(node);
        return node;
    }

    // A node that is in no list is left alone.
    void Remove(T* node) {
        if (node == mpHead) {
            RemoveHead();
        } else if (node == mpTail) {
            RemoveTail();
        } else {
            ListNode<T>* links = Links(node);
            if (!links->mpNext || !links->mpPrev) return;
            Links(links->mpNext)->mpPrev = links->mpPrev;
            Links(links->mpPrev)->mpNext = links->mpNext;
            Unlinked(node);
        }
    }

    // Unlinks and deletes every node, head first.
    void DeleteAll() {
        while (mpHead)
            delete RemoveHead();
    }

    int mCount = 0;
    T* mpHead = nullptr;
    T* mpTail = nullptr;

private:
    // The links of T's ListNode<T> part (T may be in lists of other kinds too).
    static ListNode<T>* Links(T* node) { return static_cast<ListNode<T>*>(node); }
    void Unlinked(T* node) {
        Links(node)->mpPrev = nullptr;
        Links(node)->mpNext = nullptr;
        --mCount;
    }
};

template <typename T> struct MetaTypeName<LinkedList<T>> : MetaTemplateName<"class LinkedList", T> {};

template <typename T> struct MetaRegister<LinkedList<T>> {
    // Each node, head first.
    static MetaOpResult ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        MetaClassDescription* nodes = GetMetaClassDescription<T>();
        for (T* node = static_cast<LinkedList<T>*>(object)->mpHead; node; node = LinkedList<T>::Next(node))
            MetaContainerObjectState(node, nodes, userData);
        return eMetaOpSuccess;
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<LinkedList<T>> r;
        r.Flags(ClassFlag_NotSerialized);
        r.template Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &ObjectState);
        return r.Done();
    }
};

#pragma once
// Named object data: an owner (a node, a navigation camera, a play clock)
// carries a list of (name, class description, object) entries and owns the
// objects, which it deletes through their descriptions. Modules attach their
// run-time objects this way and find them again by type and name.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

// One entry, in the owner's list in order of addition.
class ObjNode : public ListNode<ObjNode> {
public:
    String mName;
    MetaClassDescription* mpType = nullptr;
    void* mpObject = nullptr;
};

class ObjOwner {
public:
    ObjOwner() = default;
    ObjOwner(const ObjOwner&) = delete;
    ObjOwner& operator=(const ObjOwner&) = delete;
    virtual ~ObjOwner() { DeleteAll(); }

    // Appends `object` under `name` as a T (GetObjData<T> finds it, whatever class
    // the object really is) and hands it back. No search is made: a second object of
    // the same type and name is found after the first.
    template <class T>
    T* AddObjData(T* object, const String& name) {
        AddNode(object, GetMetaClassDescription<T>(), name);
        return object;
    }

    // As AddObjData, under a name no other anonymous entry of the process has.
    template <class T>
    T* AddAnonymousObjData(T* object) {
        return AddObjData(object, NextAnonymousName());
    }

    // The object of the first entry of type T named `name` (byte-wise). An
    // entry found with a null object ends the search. With `create`, when
    // nothing was found a new T is made through its description and added under
    // `name`; a type that cannot be created adds nothing and gives null.
    template <class T>
    T* GetObjData(const String& name, bool create) {
        MetaClassDescription* type = GetMetaClassDescription<T>();
        if (ObjNode* node = Find(type, name); node && node->mpObject) return static_cast<T*>(node->mpObject);
        if (!create) return nullptr;
        T* object = static_cast<T*>(type->New());
        if (!object) return nullptr;
        return AddObjData(object, name);
    }

    // Unlinks the first entry of type T named `name` and deletes its object
    // through its description; nothing when there is none. The entry leaves the
    // list before its object is deleted, so a destructor that looks here again
    // no longer finds it.
    template <class T>
    void RemoveObjData(const String& name) {
        RemoveNode(GetMetaClassDescription<T>(), name);
    }

    // Deletes every entry and its object, newest first.
    void DeleteAll();

    int GetObjDataCount() const { return mObjData.mCount; }
    const LinkedList<ObjNode>& GetObjDataList() const { return mObjData; }

private:
    void AddNode(void* object, MetaClassDescription* type, const String& name);
    void RemoveNode(MetaClassDescription* type, const String& name);
    // The first entry whose type is `type`'s (by type identity) and whose name
    // is `name`, or null.
    ObjNode* Find(MetaClassDescription* type, const String& name) const;
    // "anon" and a process-wide counter in at least eight upper-case hex digits.
    static String NextAnonymousName();

    LinkedList<ObjNode> mObjData;
};

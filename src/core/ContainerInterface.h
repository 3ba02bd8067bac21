#pragma once
// The common base of the containers that reflection and scripts walk without
// knowing their element type (DCArray, Map, Set). Elements are addressed by
// index: the position in an array, the position in key order in a map or set.
#include "meta/MetaClassDescription_Typed.h"

class MetaClassDescription;
class String;

// How many script objects are bound to containers now (their script lock counts them).
extern int gScriptHeldContainers;

class ContainerInterface {
public:
    // The slot order of these operations is fixed.
    virtual MetaClassDescription* GetContainerDataClassDescription() = 0;
    virtual int GetSize() const = 0;
    virtual String GetElementName(int index) const = 0;
    // Null for an index outside the container.
    virtual void* GetElement(int index) = 0;
    virtual bool IsKeyed() const { return false; }
    virtual MetaClassDescription* GetContainerKeyClassDescription() { return nullptr; }
    virtual void RemoveElement(int index) = 0;
    // `key` points to a key of the map's key type (ignored by other kinds);
    // `value` to an element (a map: a value), null for the default value.
    virtual void InsertElement(int index, const void* key, const void* value,
                               MetaClassDescription* valueDescription) = 0;
    virtual void SetElement(int index, const void* key, const void* value,
                            MetaClassDescription* valueDescription) = 0;

protected:
    ContainerInterface() = default;
    ContainerInterface(const ContainerInterface&) = default;
    ContainerInterface& operator=(const ContainerInterface&) = default;
    // Not virtual: a container is always destroyed through its own type. A
    // script may still hold its table: that table must name nothing from now on.
    ~ContainerInterface() {
        if (gScriptHeldContainers > 0) ReleaseScriptHolds();
    }

private:
    void ReleaseScriptHolds();
};

template <> struct MetaTypeName<ContainerInterface> : MetaNamed<"class ContainerInterface"> {};

// Binding a script object to a container, or unbinding it, needs nothing of the container.
MetaOperationFn MetaOp_ContainerScriptLock;
MetaOperationFn MetaOp_ContainerScriptUnlock;

template <> struct MetaRegister<ContainerInterface> {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<ContainerInterface> r;
        r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &MetaOp_ContainerScriptLock);
        r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &MetaOp_ContainerScriptUnlock);
        return r.Done();
    }
};

// The start of every container's registration: the container flag and the
// ContainerInterface part, which starts the object; generic code finds it by CastToBase.
template <typename C> MetaRegistrar<C> MetaRegisterContainer() {
    MetaRegistrar<C> r;
    r.Flags(ClassFlag_Container);
    r.template Base<ContainerInterface>("Baseclass_ContainerInterface");
    return r;
}

// A type is described once it has a name (declared next to the type). Containers of
// undescribed types still work, but have no element description and no key text.
template <typename T> concept MetaNamedType = requires { MetaTypeName<T>::value; };

// What the reflection layer tells the containers about a type: its class
// description and the text of a key (its ToString operation; none leaves it empty).
template <typename T> struct ContainerTypeInfo {
    static MetaClassDescription* GetDescription() {
        if constexpr (MetaNamedType<T>)
            return MetaClassDescription_Typed<T>::GetMetaClassDescription();
        else
            return nullptr;
    }
    static void KeyToText(const T& key, String& text) {
        if constexpr (MetaNamedType<T>)
            PerformMetaOperation(const_cast<T*>(&key), GetDescription(), nullptr, eMetaOpToString, nullptr, &text);
        else
            (void)key, (void)text;
    }
};

// Tells that a map was asked to store a value without a key (generic callers such as
// the conversion of one container into another have none to give); nothing is stored.
void ContainerReportNoKey(MetaClassDescription* keyDescription);

// Position `index` of an ordered container, counting from `it` (a negative
// index counts as 0); `end` when the index is past the end.
template <typename It> It ContainerStep(It it, It end, int index) {
    for (int i = 0; i < index && it != end; ++i)
        ++it;
    return it;
}

// "Element: %d" with the index: the name of an array's or a set's element.
String ContainerIndexName(int index);

// The "LuaContainer" script functions: count, read, insert, remove and
// overwrite elements of engine containers of any element type, named by the
// table a container value was pushed as or by a container resource.
//
// Script values become elements only of their own kind: a number (or numeric
// text) an int, other text a String, a script object its object, a plain
// table a Vector3 where the container holds Vector3s, a resource anything
// its name converts into. Nothing else is converted, so a mistyped store
// changes nothing. None of these functions checks its argument count.
#include "core/Console.h"
#include "core/ContainerInterface.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleBase.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(ContainerScriptFunctions)

namespace {

// The container the value at `index` names; null for none. A table of anything else (an
// agent, a resource that holds no container) is said, as any reader says a value it
// does not take.
ContainerInterface* ContainerArg(lua_State* L, int index) {
    ScriptObject* object = ScriptManager::ToScriptObject(L, index);
    if (!object || !object->mpObject) return nullptr;
    if (object->mpDescription == GetMetaClassDescription<ContainerInterface>())
        return static_cast<ContainerInterface*>(object->mpObject);
    if (object->mpDescription == GetMetaClassDescription<HandleObjectInfo>()) {
        auto* record = static_cast<HandleObjectInfo*>(object->mpObject);
        MetaClassDescription* type = record->mpClassDescription;
        // A resource of a container class holds its container.
        if (type && (type->mFlags & ClassFlag_Container)) {
            void* resource = HandleBase(record).GetHandleObjectPointer();
            if (!resource) return nullptr;
            return static_cast<ContainerInterface*>(
                type->CastToBase(resource, GetMetaClassDescription<ContainerInterface>()));
        }
    }
    ScriptManager::ReportObjectNotTaken(L, index, "a container (a container key's value, or a container resource)");
    return nullptr;
}

// Marks the property set the value at `index` names as changed by a script, so
// that save games keep it (unless it is never saved).
void MarkForSave(lua_State* L, int index) {
    Handle<PropertySet> handle = ScriptManager::ToHandle<PropertySet>(L, index);
    auto* set = static_cast<PropertySet*>(handle.GetHandleObjectPointer());
    if (!set) return;
    uint32_t flags = uint32_t(set->mPropertyFlags.mFlags);
    if (!(flags & PropertySet::eDontSaveInSaveGames))
        set->mPropertyFlags.mFlags = int(flags | PropertySet::eChangedAtRuntime);
}

void ReportUnstorable(const char* what) {
    ConsoleReportf(0, nullptr, "ContainerScript: %s; the container is unchanged", what);
}

// A value of a described class made on the engine heap and destroyed with it.
class MadeValue {
public:
    explicit MadeValue(MetaClassDescription* type) : mpType(type), mpValue(type ? type->New() : nullptr) {}
    ~MadeValue() {
        if (mpValue) mpType->Delete(mpValue);
    }
    MadeValue(const MadeValue&) = delete;
    MadeValue& operator=(const MadeValue&) = delete;
    void* Get() const { return mpValue; }
    // Runs the class's FromString on the value; false when the class has none.
    bool FromString(const String& text) {
        MetaOperationEntry* entry = mpType->mOperations[eMetaOpFromString];
        if (!mpValue || !entry || !entry->mpOpFn) return false;
        String copy = text;
        entry->mpOpFn(mpValue, mpType, nullptr, &copy);
        return true;
    }

private:
    MetaClassDescription* mpType;
    void* mpValue;
};

// The store shared by ContainerInsertElement (at the end) and
// ContainerSetElement (at `indexArg`): the element at `elementArg`, under the
// key text at `keyArg` (0: no key).
void StoreElement(lua_State* L, int containerArg, int indexArg, int elementArg, int keyArg) {
    ContainerInterface* container = ContainerArg(L, containerArg);
    if (!container) return;

    MetaClassDescription* elementType = container->GetContainerDataClassDescription();
    MetaClassDescription* valueType = nullptr;
    const void* value = nullptr;
    int number = 0;
    String text;
    Vector3 vector(0.0f, 0.0f, 0.0f);
    MetaClassDescription* intType = GetMetaClassDescription<int>();
    MetaClassDescription* stringType = GetMetaClassDescription<String>();

    if (lua_isnumber(L, elementArg)) {
        number = ScriptManager::ToInteger(L, elementArg);
        value = &number;
        valueType = intType;
    } else if (lua_type(L, elementArg) == LUA_TSTRING) {
        size_t length = 0;
        const char* chars = lua_tolstring(L, elementArg, &length);
        text = String(chars, length);
        value = &text;
        valueType = stringType;
    } else if (lua_istable(L, elementArg)) {
        ScriptObject* object = ScriptManager::ToScriptObject(L, elementArg);
        if (object && object->mpObject) {
            value = object->mpObject;
            valueType = object->mpDescription;
        } else if (elementType == GetMetaClassDescription<Vector3>()) {
            ScriptManager::ToVector3(L, elementArg, vector);
            value = &vector;
            valueType = elementType;
        } else {
            return ReportUnstorable("a table without an object is no element of this container");
        }
    } else {
        return ReportUnstorable("the value is no element of any container");
    }

    bool isResource = valueType == GetMetaClassDescription<HandleObjectInfo>();
    MadeValue converted(isResource && valueType != elementType ? elementType : nullptr);
    if (valueType != elementType) {
        // A resource becomes an element through its name (a handle element names it).
        if (!converted.Get()) return ReportUnstorable("the value is not of the container's element type");
        converted.FromString(static_cast<const HandleObjectInfo*>(value)->mObjectName);
        value = converted.Get();
        valueType = elementType;
    }

    String keyText;
    if (keyArg && lua_isstring(L, keyArg)) keyText = String(lua_tostring(L, keyArg));
    const void* key = keyArg ? &keyText : nullptr;
    // A map keyed by another type reads the key text by its key type, never the
    // String itself as that type.
    MetaClassDescription* keyType = container->IsKeyed() ? container->GetContainerKeyClassDescription() : nullptr;
    MadeValue convertedKey(key && keyType && keyType != stringType ? keyType : nullptr);
    if (key && keyType && keyType != stringType) {
        if (!convertedKey.FromString(keyText)) return ReportUnstorable("the key cannot be read as the map's key type");
        key = convertedKey.Get();
    }

    if (indexArg)
        container->SetElement(ScriptManager::ToInteger(L, indexArg), key, value, valueType);
    else
        container->InsertElement(container->GetSize(), key, value, valueType);
}

}  // namespace

SCRIPT_FUNCTION(LuaContainer, 1, ContainerGetNumElements, "int ContainerGetNumElements(container)",
                "Get the number of elements in the container.") {
    frame.AcceptAny();
    ContainerInterface* container = ContainerArg(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushNumber(L, container ? container->GetSize() : 0);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaContainer, 2, ContainerGetElement, "obj ContainerGetElement(container,_index)",
                "Get the item in the container") {
    frame.AcceptAny();
    ContainerInterface* container = ContainerArg(L, 1);
    int index = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    if (!container) {
        lua_pushnil(L);
    } else if (void* element = container->GetElement(index)) {
        ScriptManager::PushValue(L, element, container->GetContainerDataClassDescription());
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaContainer, 3, ContainerInsertElement, "nil ContainerInsertElement(container,element,_key)",
                "Insert an item at the end of the container.\nsaveProps is an optional parameter indicating the "
                "property set should be included in save games.") {
    frame.AcceptAny(3, "the container and the element");
    // The key is read only as the third of three. Nil there is no key, as one left out (a
    // map refuses it, and says so), never the empty one: nil names no element.
    StoreElement(L, 1, 0, 2, frame.Count() == 3 && !lua_isnil(L, 3) ? 3 : 0);
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaContainer, 4, ContainerRemoveElement, "nil ContainerRemoveElement(container,index,saveProps)",
                "Remove the item at index from the containersaveProps is an optional parameter indicating the "
                "property set should be included in save games.") {
    frame.AcceptAny(3, "the container and the index");
    // Marked only as the third of three: nil there names no set (said by the reader).
    if (frame.Count() == 3) MarkForSave(L, 3);
    ContainerInterface* container = ContainerArg(L, 1);
    int index = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    if (container) container->RemoveElement(index);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaContainer, 5, ContainerSetElement, "nil ContainerSetElement(container,index,element,saveProps)",
                "Set the item at index in the containersaveProps is an optional parameter indicating the property set "
                "should be included in save games.") {
    frame.AcceptAny(4, "the container, the index and the element");
    if (frame.Count() == 4) MarkForSave(L, 4);
    StoreElement(L, 1, 2, 3, 0);
    lua_settop(L, 0);
    return frame.Results(0);
}

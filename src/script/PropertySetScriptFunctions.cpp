// The "LuaPropertySet" script functions: keys, values, parents ("globals"),
// local copies, imports, listings and script key callbacks of property sets.
//
// A set argument is a name (its extension made "prop") or a set's table; a set
// that does not load leaves the function doing nothing and giving its fallback
// (false, nil, or for the two listings no result at all).
#include "core/Console.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "script/LUAPropertyKeyCallback.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(PropertySetScriptFunctions)

namespace {

Handle<PropertySet> SetArg(lua_State* L, int index) { return ScriptManager::ToHandle<PropertySet>(L, index); }

void SetFlag(PropertySet& set, uint32_t bit) { set.mPropertyFlags.mFlags = int(uint32_t(set.mPropertyFlags.mFlags) | bit); }
void ClearFlag(PropertySet& set, uint32_t bit) {
    set.mPropertyFlags.mFlags = int(uint32_t(set.mPropertyFlags.mFlags) & ~bit);
}
bool HasFlag(const PropertySet& set, uint32_t bit) { return (uint32_t(set.mPropertyFlags.mFlags) & bit) != 0; }

// A set read through a handle, or nil.
void PushSetOrNil(lua_State* L, const Handle<PropertySet>& handle) {
    if (PropertySet::Resolve(handle))
        ScriptManager::PushValue(L, &handle, GetMetaClassDescription<Handle<PropertySet>>());
    else
        lua_pushnil(L);
}

// A new table holding `items` under 1, 2, 3 ... in their order.
template <class Items, class PushItem>
void PushList(lua_State* L, const Items& items, PushItem pushItem) {
    lua_newtable(L);
    int index = 0;
    for (const auto& item : items) {
        if (!pushItem(item)) lua_pushnil(L);
        lua_rawseti(L, -2, ++index);
    }
}

// The listings give nil for a set that does not load, said once (the set's reader may have
// said it already).
void ReportUnusableListing(ScriptFrame& frame) {
    if (!frame.HasReported()) frame.Report("the property set does not load");
}

// Attaches a callback of `function` to the key; false when the name holds no function
// now: the callback takes the function the name holds as it is attached, so one
// defined later is never called.
bool AttachScriptCallback(PropertySet& set, const String& key, const String& function) {
    auto* callback = new LUAPropertyKeyCallback;
    const bool named = callback->SetFunction(function);
    callback->mKeyName = key;
    callback->mpPropertySet = &set;
    callback->mpValueType = set.GetKeyType(key);
    set.AddKeyCallback(key, callback);
    return named;
}

bool RemoveScriptCallback(PropertySet& set, const String& key, const String& function) {
    // Callbacks are alike by function name; the probe needs no function of its own.
    LUAPropertyKeyCallback probe;
    probe.mFunctionName = function;
    set.RemoveKeyCallback(key, probe);
    return true;
}

// What a key callback is called where the reader of callbacks says its argument.
constexpr const char* kKeyCallbackKind = "the key callback";

// The report of a callback whose name holds no function: said once per call.
void ReportNoFunction(ScriptFrame& frame, const String& function) {
    // A value the callback reader said is not said again.
    if (function.empty() && frame.HasReported()) return;
    frame.Report("no function is named " + ScriptFrame::Quoted(function) +
                 "; the callback calls the function the name holds when it is added, so define the function "
                 "first (this callback calls nothing)");
}

// The keys a multi-key callback watches: those of `keysFrom` and its parents when
// it loads, else those of `set` and its parents.
Set<String> MultiKeyNames(PropertySet& set, const Handle<PropertySet>& keysFrom) {
    Set<String> names;
    PropertySet* source = PropertySet::Resolve(keysFrom);
    (source ? source : &set)->GetKeyNames(names, true);
    return names;
}

Handle<PropertySet> OptionalSetArg(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? Handle<PropertySet>() : SetArg(L, index);
}

// A key callback's function: its name, or the function itself taken by the name of the
// global that holds it, read as every callback setter reads it (a number, a table, a
// function no global holds are said so). Nil names no function here: said as a name's.
// False when nothing was taken: the call then adds or removes nothing.
bool CallbackArg(lua_State* L, int index, String& name) {
    if (lua_isnoneornil(L, index)) return name = ScriptManager::ToName(L, index), false;
    return ScriptManager::ToCallbackName(L, index, kKeyCallbackKind, name);
}

// The common arguments (set, then up to two names), read in order; the stack is
// emptied before the set is read through its handle.
struct SetArgs {
    Handle<PropertySet> handle;
    String key;
    String name;
    bool nameTaken = true;  // false when the callback's function was said
    PropertySet* set = nullptr;
};
SetArgs ReadSetArgs(lua_State* L, int names) {
    SetArgs args;
    args.handle = SetArg(L, 1);
    if (names > 0) args.key = ScriptManager::ToName(L, 2);
    if (names > 1) args.nameTaken = CallbackArg(L, 3, args.name);
    lua_settop(L, 0);
    args.set = PropertySet::Resolve(args.handle);
    return args;
}

// The body of the two multi-key functions: `apply` for each watched key.
int ForEachMultiKey(lua_State* L, ScriptFrame& frame,
                    bool (*apply)(PropertySet&, const String& key, const String& function)) {
    if (!frame.Accept(3)) return 0;
    // Both held for the call: a load of either runs the game's loading call, which
    // may unload whatever is not held, and the set is used after the keys' load.
    HandleLock<PropertySet> handle(SetArg(L, 1));
    HandleLock<PropertySet> keysFrom(OptionalSetArg(L, 2));
    String function;
    const bool taken = CallbackArg(L, 3, function);
    lua_settop(L, 0);
    bool named = true;
    if (PropertySet* set = taken ? PropertySet::Resolve(handle) : nullptr)
        for (const String& key : MultiKeyNames(*set, keysFrom)) named = apply(*set, key, function) && named;
    if (!named) ReportNoFunction(frame, function);
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaPropertySet, 1, PropertyPrintKeys, "nil PropertyPrintKeys(propertySet)",
                "Print out the keys for the propery set") {
    if (!frame.Accept(1)) return 0;
    SetArgs a = ReadSetArgs(L, 0);
    if (PropertySet* set = a.set) {
        Set<String> names;
        set->GetKeyNames(names, true);
        for (const String& name : names) ConsoleReport(0, nullptr, name);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 2, PropertyDontSaveInSaveGames, "nil PropertyDontSaveInSaveGames(propertySet)",
                "Flags this property set to ignore runtime changes (so they aren't saved in save games.") {
    if (!frame.Accept(1)) return 0;
    SetArgs a = ReadSetArgs(L, 0);
    if (PropertySet* set = a.set) {
        ClearFlag(*set, PropertySet::eChangedAtRuntime);
        SetFlag(*set, PropertySet::eDontSaveInSaveGames);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 3, PropertyCreate, "nil PropertyCreate(propertySet,keyName,typeName)",
                "Add a value to a property set.\nValid type names are: \"bool,\" \"int,\" \"float,\" \"class "
                "String,\" \"class Vector3,\" \"class Color,\" etc.") {
    if (!frame.Accept(3)) return 0;
    Handle<PropertySet> handle = SetArg(L, 1);
    const String key = ScriptManager::ToName(L, 2);
    const String typeName = ScriptManager::ToName(L, 3);
    lua_settop(L, 0);
    // A name a reader said (nil, a table) makes no key.
    if ((key.empty() || typeName.empty()) && frame.HasReported()) return frame.Results(0);
    MetaClassDescription* type = MetaClassDescription::FindByName(typeName.c_str());
    if (!type) {
        frame.Report(("no type is named " + ScriptFrame::Quoted(typeName)));
        return frame.Results(0);
    }
    // A key no script number sets, which reads back as no number, is a mistake to say
    // here rather than at each set.
    if (ScriptManager::IsNumberTypeScriptsDoNotCountIn(type)) {
        frame.Report(ScriptFrame::Quoted(typeName) + " is a number type scripts do not count in: no script number "
                     "sets a key of it, and it reads back as no number; the number types are \"int\" and \"float\" "
                     "(and a key is \"bool\", \"class String\", \"class Vector3\", \"class Color\"...); no key "
                     "is made");
        return frame.Results(0);
    }
    if (PropertySet* set = PropertySet::Resolve(handle)) set->AddKey(key, type);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 4, PropertyRemove, "nil PropertyRemove(propertySet,keyName)",
                "Remove a value from a property set.") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    if (PropertySet* set = a.set) set->RemoveKey(a.key);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 5, PropertyExists, "bool PropertyExists(propertySet,keyName)",
                "Returns true if the given property exists, false otherwise.") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    lua_pushboolean(L, a.set && a.set->ExistKey(a.key, true));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 6, PropertyGet, "value PropertyGet(propertySet,keyName)",
                "Get a value from a property set") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    if (PropertySet* set = a.set)
        ScriptManager::PushPropertyKeyValue(L, set, a.key);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 7, PropertyGetKeyType, "type PropertyGetKeyType(propertySet,keyName)", "") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    MetaClassDescription* type = a.set ? a.set->GetKeyType(a.key) : nullptr;
    if (type && type->mpTypeName)
        lua_pushstring(L, type->mpTypeName);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 8, PropertyGetKeyPropertySet,
                "propertySet PropertyGetKeyPropertySet(propertySet,keyName)",
                "Get the property set a key is introduced from") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    PushSetOrNil(L, a.set ? a.set->GetKeyIntroducingSet(a.key) : Handle<PropertySet>());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 9, PropertyGetValuePropertySet,
                "propertySet PropertyGetValuePropertySet(propertySet,keyName)",
                "Get the property set a value is retrieved from") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    PushSetOrNil(L, a.set ? a.set->GetKeyValueSet(a.key) : Handle<PropertySet>());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 10, PropertySet, "nil PropertySet(propertySet,keyName,value)",
                "Set a value in a property set") {
    if (!frame.Accept(3)) return 0;
    Handle<PropertySet> handle = SetArg(L, 1);
    const String key = ScriptManager::ToName(L, 2);
    // The value is converted from its own slot, so the stack is emptied only afterwards.
    // A key the reader said (nil, a table) is set no value.
    PropertySet* set = key.empty() && frame.HasReported() ? nullptr : PropertySet::Resolve(handle);
    if (set) ScriptManager::SetPropertyKeyValue(L, set, key, 3);
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 11, PropertyNumKeys, "numKeys PropertyNumKeys(propertySet,bIncludeParents)",
                "Gets the number of keys in a property set.If bIncludeParents is true, it adds in the number of keys "
                "in the parent property sets.") {
    if (!frame.Accept(2)) return 0;
    Handle<PropertySet> handle = SetArg(L, 1);
    const bool includeParents = lua_toboolean(L, 2);
    lua_settop(L, 0);
    PropertySet* set = PropertySet::Resolve(handle);
    if (!set) {
        lua_pushnil(L);
        return frame.Results(1);
    }
    // Each ancestor counts once with all its own keys, even those the set redefines.
    size_t count = set->mKeyMap.size();
    if (includeParents) {
        Set<Handle<PropertySet>> ancestors;
        set->GetParents(ancestors, true);
        for (const Handle<PropertySet>& ancestor : ancestors)
            if (PropertySet* parent = PropertySet::Resolve(ancestor)) count += parent->mKeyMap.size();
    }
    ScriptManager::PushNumber(L, float(count));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 12, PropertyKeys, "table PropertyKeys(propertySet)",
                "Get all the keys in a property set.") {
    if (!frame.Accept(1)) return 0;
    SetArgs a = ReadSetArgs(L, 0);
    if (PropertySet* set = a.set) {
        Set<String> names;
        set->GetKeyNames(names, true);
        PushList(L, names, [&](const String& name) {
            lua_pushlstring(L, name.c_str(), name.size());
            return true;
        });
    } else {
        ReportUnusableListing(frame);
        lua_pushnil(L);
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 13, PropertyAddGlobal, "nil PropertyAddGlobal(propertySet,parentPropertySet)",
                "Add a global parent to a property set.") {
    if (!frame.Accept(2)) return 0;
    Handle<PropertySet> handle = SetArg(L, 1);
    Handle<PropertySet> parent = SetArg(L, 2);
    lua_settop(L, 0);
    PropertySet* set = PropertySet::Resolve(handle);
    if (set && PropertySet::Resolve(parent)) set->AddParent(parent);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 14, PropertyHasGlobal, "bool PropertyHasGlobal(propertySet,parentPropertySet)",
                "Does this property set use this parent?\nOptional 3rd parameter is a boolean: true (default) searches "
                "parents.") {
    frame.AcceptAny();
    Handle<PropertySet> handle = SetArg(L, 1);
    Handle<PropertySet> parent = SetArg(L, 2);
    // Left out, parents are searched; given, its truth value: nil and false search none.
    const bool searchParents = frame.Count() <= 2 || lua_toboolean(L, 3);
    lua_settop(L, 0);
    PropertySet* set = PropertySet::Resolve(handle);
    lua_pushboolean(L, set && PropertySet::Resolve(parent) && set->HasParent(parent, searchParents));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 15, PropertyGetGlobals, "table PropertyGetGlobals(propertySet)",
                "Get the immediate globals for this property set.") {
    if (!frame.Accept(1)) return 0;
    SetArgs a = ReadSetArgs(L, 0);
    if (PropertySet* set = a.set) {
        // By name, not in the order of the parent list.
        Set<Handle<PropertySet>> parents;
        set->GetParents(parents, false);
        PushList(L, parents, [&](const Handle<PropertySet>& parent) { return ScriptManager::PushHandle(L, parent) != 0; });
    } else {
        ReportUnusableListing(frame);
        lua_pushnil(L);
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 16, PropertyRemoveGlobal, "nil PropertyRemoveGlobal(propertySet,parentPropertySet)",
                "Remove a global parent from a property set.\nOptional 3rd parameter is an enumerated value for removal "
                "of localized parent keys\n 1 = Force Keep Localized Parent Keys\n 2 = Force Remove Localized Parent "
                "Keys\n nil = prompt for removal of Localized Parent Keys") {
    frame.AcceptAny();
    Handle<PropertySet> handle = SetArg(L, 1);
    Handle<PropertySet> parent = SetArg(L, 2);
    // Nil is a choice the help names (prompt, which a game run cannot: remove).
    const float choice = !lua_isnoneornil(L, 3) ? ScriptManager::ToNumber(L, 3) : -1.0f;
    lua_settop(L, 0);
    // Truncated toward zero: 1 keeps the local keys the parent introduced, 2 and
    // anything else remove them.
    const int mode = choice >= 1.0f && choice < 2.0f ? 0 : choice >= 2.0f && choice < 3.0f ? 1 : 2;
    PropertySet* set = PropertySet::Resolve(handle);
    if (set && PropertySet::Resolve(parent)) set->RemoveParent(parent, mode);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 17, PropertyIsLocal, "bool PropertyIsLocal(propertySet,key)",
                "Is the key 'local' to the property set?") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    lua_pushboolean(L, a.set && a.set->GetKeyValueSet(a.key) == a.set->GetHandle());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 18, PropertyMakeLocal, "bool PropertyMakeLocal(propertySet,key)",
                "Make the key 'local' to the property set?") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    bool made = false;
    if (a.set && !(a.set->GetKeyValueSet(a.key) == a.set->GetHandle())) {
        a.set->MakeKeyLocal(a.key);
        if (!HasFlag(*a.set, PropertySet::eDontSaveInSaveGames)) SetFlag(*a.set, PropertySet::eChangedAtRuntime);
        made = true;
    }
    lua_pushboolean(L, made);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPropertySet, 19, PropertyImportKeyValues,
                "nil PropertyImportKeyValues(destPropertySet,sourcePropertySet,keysFromPropertySet)",
                "Import all the keys in property set \"keysFromPropertySet\" from property set\"sourcePropertySet\" to "
                "property set \"destPropertySet\"\n") {
    if (!frame.Accept(3)) return 0;
    Handle<PropertySet> destHandle = SetArg(L, 1);
    Handle<PropertySet> sourceHandle = SetArg(L, 2);
    Handle<PropertySet> keysFrom = SetArg(L, 3);
    lua_settop(L, 0);
    PropertySet* dest = PropertySet::Resolve(destHandle);
    PropertySet* source = PropertySet::Resolve(sourceHandle);
    if (dest && source && PropertySet::Resolve(keysFrom)) dest->ImportKeyValues(*source, true, true, keysFrom);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 20, PropertyAddKeyCallback, "nil PropertyAddKeyCallback(propertySet,key,luaFuncName)",
                "Add a luaFunction to be called whenever the key in the given property set is modified.\nThe function "
                "gets called with the key and the new data for the key.") {
    if (!frame.Accept(3)) return 0;
    SetArgs a = ReadSetArgs(L, 2);
    // A key or function the readers said (nil, a table, a number) takes no callback.
    if ((a.key.empty() && frame.HasReported()) || !a.nameTaken) return frame.Results(0);
    if (a.set && !AttachScriptCallback(*a.set, a.key, a.name)) ReportNoFunction(frame, a.name);
    // A key made later is called back too, but a key no set of the chain has is most
    // often a misspelt one: the maker hears of it.
    if (a.set && !a.key.empty() && !a.set->ExistKey(a.key, true)) {
        const HandleObjectInfo* own = a.set->OwnInfo();
        frame.Warn(std::string("the key ") + ScriptFrame::Quoted(a.key) + " is not defined in the property set \"" +
                   (own ? own->mObjectName.c_str() : "") +
                   "\" nor its parents; the callback runs once a key of that name is made and changes");
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 21, PropertyRemoveKeyCallback,
                "nil PropertyRemoveKeyCallback(propertySet,key,luaFuncName)",
                "Remove the luaFunction registered to be called whenever the key in the given property set is "
                "modified.\n") {
    if (!frame.Accept(3)) return 0;
    SetArgs a = ReadSetArgs(L, 2);
    if (a.set && a.nameTaken) RemoveScriptCallback(*a.set, a.key, a.name);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPropertySet, 22, PropertyAddMultiKeyCallback,
                "nil PropertyAddMultiKeyCallback(propertySet,keysFromPropertySet,luaFuncName)",
                "Add a luaFunction to be called whenever a key in keysFromPropertySet is modified.\nIf "
                "keysFromPropertySet is nil, then a callback will occur for a key modified in propertySet.\nThe "
                "function gets called with the key and the new data for the key.") {
    return ForEachMultiKey(L, frame, &AttachScriptCallback);
}

SCRIPT_FUNCTION(LuaPropertySet, 23, PropertyRemoveMultiKeyCallback,
                "nil PropertyRemoveMultiKeyCallback(propertySet,keysFromPropertySet,luaFuncName)",
                "Remove a luaFunction that was registered for changes to a key in keysFromPropertySet is modified.\nIf "
                "keysFromPropertySet is nil, then the callback is removed for each key in propertySet.\n") {
    return ForEachMultiKey(L, frame, &RemoveScriptCallback);
}

SCRIPT_FUNCTION(LuaPropertySet, 24, PropertySetModified, "nil PropertySetModified(propertySet,keyName)",
                "Set a property value's modified flag.") {
    if (!frame.Accept(2)) return 0;
    SetArgs a = ReadSetArgs(L, 1);
    if (PropertySet* set = a.set) set->SetKeyModified(a.key);
    return frame.Results(0);
}

#include "script/ScriptConversions.h"
#include "script/ScriptCallbacks.h"

#include "core/Console.h"
#include "core/Long.h"
#include "core/ContainerInterface.h"
#include "core/MathText.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "resource/ReloadWhenFree.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ProtectedCall.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/StackIndex.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace ScriptManager {

namespace {

// The kind of the value at `index` as a report says it ("a boolean", "nil").
String GivenKind(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TNONE: return "nothing";
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "a boolean";
    case LUA_TNUMBER: return "a number";
    case LUA_TSTRING: return "a string";
    case LUA_TTABLE: return "a table";
    case LUA_TFUNCTION: return "a function";
    case LUA_TTHREAD: return "a thread";
    default: return "a userdata";
    }
}

// The number of calls running on `L` (Lua's and the host's).
int CallDepth(lua_State* L) {
    lua_Debug frame;
    int depth = 0;
    while (lua_getstack(L, depth, &frame)) ++depth;
    return depth;
}

// While a value a script gives to a property key is read, the readers' reports name the
// key in place of an argument ("the value for the key \"Height\" of the property set
// \"box.prop\""), and say that the key keeps its value: the key is set only from a value
// read without a report. A reader may run a table's metamethod, whose error leaves by a
// long jump past the scope's end: so the subject is kept here, not on the stack, and
// counts only for the reports of the call that reads the key (its state, its depth, its
// script function), not for a call a metamethod makes meanwhile nor one after an error.
class KeyValueScope {
public:
    KeyValueScope(lua_State* L, const String& subject) : mOuter(sCurrent) {
        sCurrent = {L, CallDepth(L), FindRunningScriptFunction(L).record,
                    std::string(subject.c_str(), subject.size())};
    }
    ~KeyValueScope() { sCurrent = mOuter; }
    KeyValueScope(const KeyValueScope&) = delete;
    KeyValueScope& operator=(const KeyValueScope&) = delete;
    // The key whose value is being read on `L`, or null.
    static const std::string* Subject(lua_State* L) {
        if (!sCurrent.state) return nullptr;
        if (sCurrent.state != L || CallDepth(L) != sCurrent.depth ||
            FindRunningScriptFunction(L).record != sCurrent.function)
            return nullptr;
        return &sCurrent.subject;
    }

private:
    struct Reading {
        lua_State* state;
        int depth;
        const LuaFunctionRegObject* function;
        std::string subject;  // not the engine's String: no pool outlives a static
    };
    Reading mOuter;
    static inline Reading sCurrent{nullptr, 0, nullptr, std::string()};
};

// The text of a report of the value at `index` (absolute), as ReportValue says it;
// `keyOutcome` follows where the value is a key's.
String ValueReport(lua_State* L, int index, const String& why, const char* keyOutcome) {
    String text = GetScriptLocation(L).append(": ");
    const RunningScriptFunction running = FindRunningScriptFunction(L);
    if (running.record && running.record->mName) text.append(running.record->mName).append(": ");
    const bool missing = lua_type(L, index) == LUA_TNONE;
    const std::string* key = KeyValueScope::Subject(L);
    // An argument the script passed, or one it left out (the stack past its count).
    if (key)
        text.append(String(key->data(), key->size()));
    else if (running.record && index >= 1 && (index <= running.count || (missing && running.count >= 0)))
        text.append("argument ").append(String(std::to_string(index).c_str()));
    else
        text.append("the value");
    text.append(why.c_str()[0] == ':' ? "" : " ").append(why);
    if (key) text.append(keyOutcome);
    return text;
}

// One "ScriptError" report of the value at `index` (absolute): the script's place,
// the script function whose argument it is and the argument's number where they are
// known, then `why`, which follows "argument 2 " ("is a boolean; a vector is taken").
// Where no argument is known (a value a function pushed, a metamethod's) `why` follows
// "the value ". A `why` that starts with ':' follows without a blank.
void ReportValue(lua_State* L, int index, const String& why) {
    ConsoleReport(0, "ScriptError", ValueReport(L, index, why, "; the key keeps its value"));
}

// The same on "ScriptWarning", for a value read all the same: no word that the key
// keeps its value.
void WarnValue(lua_State* L, int index, const String& why) {
    ConsoleReport(0, "ScriptWarning", ValueReport(L, index, why, ""));
}

// The place a name's report names: the script's place and the script function whose
// argument the name is ("calls.lua:3: ChorePlay").
String CallPlace(lua_State* L) {
    String place = GetScriptLocation(L);
    const RunningScriptFunction running = FindRunningScriptFunction(L);
    if (running.record && running.record->mName) place.append(": ").append(running.record->mName);
    return place;
}

// The place of a report on the value given to a key: the call's, then the key.
String KeyPlace(lua_State* L, const String& key) {
    return CallPlace(L).append(": the key \"").append(key).append("\"");
}

// The report of a value of another kind than `taken` ("a vector"). Where an object is
// taken, a table is one only when it is bound to one, and the report says so.
void ReportKind(lua_State* L, int index, const char* taken, bool objectTaken = true) {
    String why = lua_type(L, index) == LUA_TNONE ? String("is missing") : String("is ").append(GivenKind(L, index));
    if (objectTaken && lua_istable(L, index)) why.append(" that is not an object");
    ReportValue(L, index, why.append("; ").append(taken).append(" is taken"));
}

void SetNumberField(lua_State* L, const char* name, float value) {
    lua_pushstring(L, name);
    PushNumber(L, value);
    lua_settable(L, -3);
}

// A text the script gave where a number or vector is taken, quoted for a report: its
// start only when long, so that a page of text makes no page of report.
String QuotedGiven(const String& text) {
    constexpr size_t kShown = 64;
    const std::string quoted = ScriptFrame::Quoted(text.size() <= kShown ? text : String(text.c_str(), kShown));
    String shown(quoted.data(), quoted.size());
    return text.size() <= kShown ? shown : shown.append("...");
}

// The number at `index`, or a text that reads as one; false for anything else.
bool NumberAt(lua_State* L, int index, float& out) {
    if (!lua_isnumber(L, index)) return false;
    out = ToNumber(L, index);
    return true;
}

// Whether each of the `count` numbers is finite; else one report of the first that is
// not, on the value at `index`, which holds it where `taken` is taken.
bool AcceptFiniteParts(lua_State* L, int index, const float* values, int count, const char* taken) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) {
            ReportValue(L, index, String("holds ").append(NumberForReport(values[i]).c_str())
                                      .append(", no finite number; ").append(taken).append(" is taken"));
            return false;
        }
    return true;
}

// Pushes the field `name` of the table at `index` (absolute). A table without a
// metatable is read raw; one with a metatable is read through it, protected: a
// game's __index that raises is said by the reader, and must not unwind through
// the script function, whose frame holds handles and locks. False, with nil
// pushed and the error's text in `error`, when it raised.
bool PushFieldProtected(lua_State* L, int index, const char* name, String& error) {
    if (!lua_getmetatable(L, index)) {
        lua_pushstring(L, name);
        lua_rawget(L, index);
        return true;
    }
    lua_pop(L, 1);
    auto get = [name](lua_State* state) {
        lua_pushstring(state, name);
        lua_gettable(state, 1);
    };
    lua_pushvalue(L, index);
    if (RunProtected(L, get, 1, 1) == 0) return true;
    error = ScriptManager::ErrorText(L, -1);
    lua_pop(L, 1);
    lua_pushnil(L);
    return false;
}

// The math value of the table at `index` (absolute), field by field: the fields
// `names` (`count` of them) into `values`, each a number or 0 when missing or of
// another kind, as games' tables of math values are read. What no game means is
// reported once as not `taken`: a table with none of the fields ({X=1} for a
// vector), a field of another kind or whose read raised (0 too), a number that
// is no finite number. False only for the last: the reader then leaves its
// value unchanged, as the finite rule changes nothing.
bool ReadNumberFields(lua_State* L, int index, const char* const* names, int count, float* values,
                      const char* taken) {
    int given = 0;
    String wrong;
    for (int i = 0; i < count; ++i) {
        values[i] = 0.0f;
        String error;
        if (!PushFieldProtected(L, index, names[i], error)) {
            ++given;
            if (wrong.empty()) wrong = String(names[i]).append(" raised an error (").append(error).append(")");
        } else if (!lua_isnil(L, -1)) {
            ++given;
            if (!NumberAt(L, -1, values[i]) && wrong.empty())
                wrong = String(names[i]).append(" is ").append(GivenKind(L, -1));
        }
        lua_pop(L, 1);
    }
    if (given == 0 || !wrong.empty()) {
        String why("is a table ");
        if (given == 0) {
            why.append("with none of ");
            for (int i = 0; i < count; ++i) why.append(i ? (i + 1 == count ? " or " : ", ") : "").append(names[i]);
        } else {
            why.append("whose ").append(wrong);
        }
        ReportValue(L, index, why.append("; ").append(taken).append(" is taken"));
        // Said once; a number that is no finite number beside it still changes nothing.
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(values[i])) return false;
        return true;
    }
    return AcceptFiniteParts(L, index, values, count, taken);
}

// The text of the string or number at `index`, read from a copy so that a
// number on the stack stays a number.
String TextAt(lua_State* L, int index) {
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    String result = text ? String(text, length) : String();
    lua_pop(L, 1);
    return result;
}

bool IsEmptyRecord(const HandleObjectInfo* record) {
    return !record || record == gEmptyHandle.mpHandleObjectInfo;
}

// The record a script object is bound to, or null when it is bound to anything else.
HandleObjectInfo* BoundRecord(const ScriptObject* object) {
    if (!object || !object->mpObject || object->mpDescription != GetMetaClassDescription<HandleObjectInfo>())
        return nullptr;
    return static_cast<HandleObjectInfo*>(object->mpObject);
}

// The script object of a table, and whether the table was made for one at all.
ScriptObject* ObjectOfTable(lua_State* L, int index, bool& isKey) {
    isKey = false;
    if (!lua_istable(L, index)) return nullptr;
    PushObjectKey(L);
    lua_rawget(L, index);
    ScriptObject* object = ScriptObject::FromKey(L, -1, &isKey);
    lua_pop(L, 1);
    // A plain object whose engine object has ended names nothing.
    if (object && (object->mpObject || object->mState != ScriptObject::eStateObject)) return object;
    return nullptr;
}

// The script object of the table at `index` (absolute), as ToScriptObject gives it; a
// value of another kind is reported as not `taken`.
ScriptObject* ScriptObjectAt(lua_State* L, int index, const char* taken) {
    if (lua_isnoneornil(L, index)) return nullptr;
    bool isKey = false;
    if (ScriptObject* object = ObjectOfTable(L, index, isKey)) return object;
    // A kept table of an object that is gone since.
    if (isKey) return ReportValue(L, index, ": the object of this table no longer exists"), nullptr;
    ReportKind(L, index, taken);
    return nullptr;
}

// What a table bound to `object` is, for a report ("the resource \"box.prop\"").
String ObjectKind(const ScriptObject& object) {
    if (const HandleObjectInfo* record = BoundRecord(&object))
        return String("the resource \"").append(record->mObjectName).append("\"");
    const char* type = object.mpDescription ? object.mpDescription->mpTypeName : nullptr;
    return String("a table of ").append(type ? type : "an object");
}

// "a \".chore\" resource (its name or table)"; any resource's when `wanted` is null.
String ResourceTaken(MetaClassDescription* wanted) {
    String taken("a ");
    if (wanted && wanted->mpExtension) taken.append("\".").append(wanted->mpExtension).append("\" ");
    return taken.append("resource (its name or table)");
}

// The record named by the value at `index`: a text through `byName`, a table
// through its script object (any resource when `wanted` is null, else only one
// of that class; anything else is reported). Null when nothing results.
template <class ByName>
HandleBase ResourceAt(lua_State* L, int index, MetaClassDescription* wanted, ByName byName) {
    index = AbsoluteIndex(L, index);
    if (lua_isstring(L, index)) {
        const String name = TextAt(L, index);
        return ResourceNameTaken(L, index, name) ? byName(name) : HandleBase(gEmptyHandle);
    }
    const String taken = ResourceTaken(wanted);
    // Nil names nothing; a script gives it for a resource by a typo, an undefined global,
    // or leaves the name out.
    if (lua_isnoneornil(L, index)) return ReportKind(L, index, taken.c_str(), false), HandleBase(gEmptyHandle);
    ScriptObject* object = ScriptObjectAt(L, index, taken.c_str());
    if (!object || !object->mpObject) return gEmptyHandle;
    HandleObjectInfo* record = BoundRecord(object);
    if (!record || (wanted && record->mpClassDescription != wanted)) {
        // Not a resource (an agent, a scene), or a resource of another class.
        ReportValue(L, index, String("is ").append(ObjectKind(*object)).append("; ").append(taken).append(" is taken"));
        return gEmptyHandle;
    }
    // A script naming a resource through a handle it kept uses it again.
    UseAgain(*record);
    return HandleBase(record);
}

HandleBase CacheRecord(const String& name, MetaClassDescription* type) {
    return gpObjCache ? HandleBase(gpObjCache->GetOrCreate(name, type)) : HandleBase(gEmptyHandle);
}

// Runs `description`'s FromString on `object` with `text`.
void FromString(void* object, MetaClassDescription* description, const String& text) {
    String copy = text;
    PerformMetaOperation(object, description, nullptr, eMetaOpFromString, MetaOp_FromStringDefault, &copy);
}

// The first String member of a text-valued class (ScriptEnum); null when none.
const String* FirstText(const void* value, MetaClassDescription* description) {
    MetaClassDescription* text = GetMetaClassDescription<String>();
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember)
        if (m->GetTypeDescription() == text)
            return reinterpret_cast<const String*>(static_cast<const char*>(value) + m->mOffset);
    return nullptr;
}

// The handle key types a table of a resource becomes a handle for: the
// property set's here, the others added by their resource classes'
// registration (AddHandleKeyType), each from its own layer: skeletons,
// animations, meshes, textures, fonts, chores, dialogs and walk boxes. Room for
// all of them and a few more.
struct HandleKeyType {
    MetaClassDescription* (*handleClass)();
    MetaClassDescription* (*resourceClass)();
};
constexpr size_t kMaxHandleKeyTypes = 16;
constinit HandleKeyType gHandleKeyTypes[kMaxHandleKeyTypes] = {
    {&GetMetaClassDescription<Handle<PropertySet>>, &GetMetaClassDescription<PropertySet>},
};
constinit size_t gHandleKeyTypeCount = 1;

const HandleKeyType* FindHandleKeyType(MetaClassDescription* handleClass) {
    for (size_t i = 0; i < gHandleKeyTypeCount; ++i)
        if (gHandleKeyTypes[i].handleClass() == handleClass) return &gHandleKeyTypes[i];
    return nullptr;
}

// The resource class a handle or lock key binds, by the name its type spells ("class
// Handle<class D3DMesh>": D3DMesh); null for a key of any other type, and for one of a
// class no file extension names (an animation-or-chore).
MetaClassDescription* BoundResourceClass(const MetaClassDescription* type) {
    const std::string_view name = type && type->mpTypeName ? type->mpTypeName : "";
    for (const std::string_view prefix : {std::string_view("class Handle<"), std::string_view("class HandleLock<")}) {
        if (!name.starts_with(prefix) || !name.ends_with('>')) continue;
        const std::string inner(name.substr(prefix.size(), name.size() - prefix.size() - 1));
        MetaClassDescription* resource = MetaClassDescription::FindByName(inner.c_str());
        return resource && resource->mpExtension && *resource->mpExtension ? resource : nullptr;
    }
    return nullptr;
}

}  // namespace

// ---- Pushers ----

int PushVector3(lua_State* L, const Vector3& value) {
    lua_newtable(L);
    SetNumberField(L, "x", value.x);
    SetNumberField(L, "y", value.y);
    SetNumberField(L, "z", value.z);
    return lua_gettop(L);
}

int PushVector2(lua_State* L, const Vector2& value) {
    lua_newtable(L);
    SetNumberField(L, "x", value.x);
    SetNumberField(L, "y", value.y);
    return lua_gettop(L);
}

int PushColor(lua_State* L, const Color& value) {
    lua_newtable(L);
    SetNumberField(L, "r", value.r);
    SetNumberField(L, "g", value.g);
    SetNumberField(L, "b", value.b);
    SetNumberField(L, "a", value.a);
    return lua_gettop(L);
}

int PushPolar(lua_State* L, const Polar& value) {
    lua_newtable(L);
    SetNumberField(L, "r", value.mR);
    SetNumberField(L, "yaw", value.mTheta);
    SetNumberField(L, "pitch", value.mPhi);
    return lua_gettop(L);
}

int PushRange(lua_State* L, const TRange<float>& value) {
    lua_newtable(L);
    SetNumberField(L, "min", value.min);
    SetNumberField(L, "max", value.max);
    return lua_gettop(L);
}

void PushValue(lua_State* L, const void* value, MetaClassDescription* description) {
    if (!value || !description) {
        lua_pushnil(L);
        return;
    }
    if (description == GetMetaClassDescription<int>()) {
        PushNumber(L, float(*static_cast<const int*>(value)));
    } else if (description == GetMetaClassDescription<float>()) {
        PushNumber(L, *static_cast<const float*>(value));
    } else if (description == GetMetaClassDescription<bool>()) {
        lua_pushboolean(L, *static_cast<const bool*>(value));
    } else if (description == GetMetaClassDescription<String>()) {
        const auto* text = static_cast<const String*>(value);
        lua_pushlstring(L, text->c_str(), text->size());
    } else if (description == GetMetaClassDescription<Vector3>()) {
        PushVector3(L, *static_cast<const Vector3*>(value));
    } else if (description == GetMetaClassDescription<Vector2>()) {
        PushVector2(L, *static_cast<const Vector2*>(value));
    } else if (description == GetMetaClassDescription<Color>()) {
        PushColor(L, *static_cast<const Color*>(value));
    } else if (description == GetMetaClassDescription<Polar>()) {
        PushPolar(L, *static_cast<const Polar*>(value));
    } else if (description == GetMetaClassDescription<TRange<float>>()) {
        PushRange(L, *static_cast<const TRange<float>*>(value));
    } else if (Seams::ScriptPushPlaybackController.IsFilled() &&
               Seams::ScriptPushPlaybackController(L, value, description)) {
    } else if (Seams::ScriptPushAnimOrChore.IsFilled() && Seams::ScriptPushAnimOrChore(L, value, description)) {
    } else if (description->mFlags & ClassFlag_Container) {
        void* object = const_cast<void*>(value);
        auto* container = static_cast<ContainerInterface*>(
            description->CastToBase(object, GetMetaClassDescription<ContainerInterface>()));
        ScriptObject* scriptObject = ScriptObject::GetForContainer(container ? container
                                                                             : static_cast<ContainerInterface*>(object));
        if (!scriptObject) {
            lua_pushnil(L);
            return;
        }
        scriptObject->Push(L, true);
        scriptObject->MakeCollectable(L, true);
    } else if (description->mFlags & ClassFlag_StringValue) {
        const String* text = FirstText(value, description);
        if (text)
            lua_pushlstring(L, text->c_str(), text->size());
        else
            lua_pushnil(L);
    } else if (description->mFlags & ClassFlag_Handle) {
        const auto* handle = static_cast<const HandleBase*>(value);
        if (IsEmptyRecord(handle->mpHandleObjectInfo) || !handle->GetHandleObjectPointer() ||
            PushHandle(L, *handle) == 0)
            lua_pushnil(L);
    } else {
        ScriptObject* scriptObject = GetScriptObject(const_cast<void*>(value), description);
        if (scriptObject)
            scriptObject->Push(L, false);
        else
            lua_pushnil(L);
    }
}

int PushPropertyKeyValue(lua_State* L, PropertySet* set, const String& key) {
    PropertySet::KeyInfo* record = set ? set->GetKeyInfo(key, false, true) : nullptr;
    if (!record || !record->mValue.mpType) {
        ConsoleReport(0, nullptr, GetScriptLocation(L));
        lua_pushnil(L);
        return 1;
    }
    // A container handed to a script must outlive the key's removal.
    if (record->mValue.mpType->mFlags & ClassFlag_Container) record->mKeyFlags |= PropertySet::KeyInfo::eKept;
    PushValue(L, record->mValue.mpValue, record->mValue.mpType);
    return 1;
}

int PushPropertyValue(lua_State* L, Handle<PropertySet> set, String key) {
    return PushPropertyKeyValue(L, PropertySet::Resolve(set), key);
}

// ---- Readers ----

bool ToOptionalVector3(lua_State* L, int index, Vector3& out) {
    return lua_isnoneornil(L, index) || ToVector3(L, index, out);
}

bool ToVector3(lua_State* L, int index, Vector3& out) {
    index = AbsoluteIndex(L, index);
    if (lua_type(L, index) == LUA_TNUMBER) {
        // One number is no vector (the text form would repeat it: (4, 4, 4)).
        ReportKind(L, index, "a vector", false);
        out = Vector3(0, 0, 0);
    } else if (lua_isstring(L, index)) {
        const String text = TextAt(L, index);
        // A name where a position is taken ("door"), or a number short, long or parted
        // by blanks ("1,2", which the text form would read as (1, 2, 2); "1 0 1"): said,
        // and read as the origin.
        Vector3 read = out;
        if (ReadsAsFloatList(text.c_str(), 3)) {
            FromString(&read, GetMetaClassDescription<Vector3>(), text);
        } else {
            ReportValue(L, index, String("is ").append(QuotedGiven(text))
                                      .append(", a text that reads as no vector; a vector is taken (three numbers: \"1,2,3\")"));
            read = Vector3(0, 0, 0);
        }
        const float parts[] = {read.x, read.y, read.z};
        if (!AcceptFiniteParts(L, index, parts, 3, "a vector")) return false;
        out = read;
    } else if (lua_istable(L, index)) {
        static constexpr const char* kNames[] = {"x", "y", "z"};
        float v[3];
        if (!ReadNumberFields(L, index, kNames, 3, v, "a vector")) return false;
        out = Vector3(v[0], v[1], v[2]);
    } else {
        ReportKind(L, index, "a vector");
    }
    return true;
}

bool ToVector2(lua_State* L, int index, Vector2& out) {
    index = AbsoluteIndex(L, index);
    if (!lua_istable(L, index)) return ReportKind(L, index, "a vector"), true;
    static constexpr const char* kNames[] = {"x", "y"};
    float v[2];
    if (!ReadNumberFields(L, index, kNames, 2, v, "a vector")) return false;
    out = Vector2(v[0], v[1]);
    return true;
}

void ToColor(lua_State* L, int index, Color& out) {
    index = AbsoluteIndex(L, index);
    if (!lua_istable(L, index)) return ReportKind(L, index, "a colour");
    static constexpr const char* kNames[] = {"r", "g", "b", "a"};
    float v[4];
    if (ReadNumberFields(L, index, kNames, 4, v, "a colour")) out = Color(v[0], v[1], v[2], v[3]);
}

void ToPolar(lua_State* L, int index, Polar& out) {
    index = AbsoluteIndex(L, index);
    if (!lua_istable(L, index)) return ReportKind(L, index, "a polar position");
    static constexpr const char* kNames[] = {"r", "yaw", "pitch"};
    float v[3];
    if (ReadNumberFields(L, index, kNames, 3, v, "a polar position")) out = Polar(v[0], v[1], v[2]);
}

void ToRange(lua_State* L, int index, TRange<float>& out) {
    index = AbsoluteIndex(L, index);
    if (!lua_istable(L, index)) return ReportKind(L, index, "a range");
    static constexpr const char* kNames[] = {"min", "max"};
    float v[2];
    if (ReadNumberFields(L, index, kNames, 2, v, "a range")) out = TRange<float>(v[0], v[1]);
}

float NumberOfOtherKind(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    const int type = lua_type(L, index);
    // lua_tonumber reads a text without changing the value on the stack.
    if (type == LUA_TSTRING && lua_isnumber(L, index)) return lua_tonumber(L, index);
    if (type == LUA_TSTRING)
        ReportValue(L, index, String("is ")
                                  .append(QuotedGiven(TextAt(L, index)))
                                  .append(", a text that reads as no number; a number is taken"));
    else
        ReportKind(L, index, "a number", false);
    return 0.0f;
}

void ReportNotFinite(lua_State* L, int index, float number, const char* taken) {
    ReportValue(L, AbsoluteIndex(L, index), String("is ").append(NumberForReport(number).c_str())
                                           .append(", no finite number; ").append(taken).append(" is taken"));
}

void PushText(lua_State* L, const String& text) { lua_pushlstring(L, text.data(), text.size()); }

String ToText(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    // Nil, or an argument left out, is the empty text: games pass nil for "none", and
    // each function says what its empty text means.
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TNIL && type != LUA_TNONE)
        ReportKind(L, index, "a text", false);
    return TextAt(L, index);
}

String ToName(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    if (lua_isnoneornil(L, index)) {
        ReportKind(L, index, "a name", false);
        return String();
    }
    return ToText(L, index);
}

ScriptObject* ToScriptObject(lua_State* L, int index) { return ScriptObjectAt(L, AbsoluteIndex(L, index), "an object"); }

void ReportNotTaken(lua_State* L, int index, const char* taken) { ReportKind(L, AbsoluteIndex(L, index), taken, false); }

void ReportObjectNotTaken(lua_State* L, int index, const char* taken) {
    index = AbsoluteIndex(L, index);
    bool isKey = false;
    const ScriptObject* object = ObjectOfTable(L, index, isKey);
    if (!object) return ReportKind(L, index, taken);
    ReportValue(L, index, String("is ").append(ObjectKind(*object)).append("; ").append(taken).append(" is taken"));
}

bool IsTableOfEndedObject(lua_State* L, int index) {
    bool isKey = false;
    return !ObjectOfTable(L, AbsoluteIndex(L, index), isKey) && isKey;
}

Ptr<Agent> ToAgent(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    if (lua_isstring(L, index)) {
        // A name that finds no agent is as much the script's mistake as a value
        // of the wrong kind: reported once, here, for every caller.
        const Seams::ScriptAgentAccess* agents = Seams::ScriptAgents();
        Ptr<Agent> agent =
            agents && agents->findAgent ? Ptr<Agent>(agents->findAgent(TextAt(L, index))) : Ptr<Agent>();
        if (!agent) ReportValue(L, index, ": no agent is named \"" + TextAt(L, index) + "\"");
        return agent;
    }
    // Nil, or no argument, names no agent: said as a value of the wrong kind, as a name of
    // none is.
    if (lua_isnoneornil(L, index))
        return ReportKind(L, index, "an agent (its name or table)", false), Ptr<Agent>();
    ScriptObject* object = ScriptObjectAt(L, index, "an agent (its name or table)");
    if (!object || !object->mpObject) return Ptr<Agent>();
    MetaClassDescription* agentClass = GetAgentClass();
    if (HandleObjectInfo* record = BoundRecord(object)) {
        if (agentClass && record->mpClassDescription == agentClass)
            return Ptr<Agent>(static_cast<Agent*>(HandleBase(record).GetHandleObjectPointer()));
        // Said wherever the call is made: the boot script runs in no thread, and a nil
        // answered there in silence is the same mistake.
        ReportValue(L, index, String("is ").append(ObjectKind(*object)).append(", not an agent"));
        return Ptr<Agent>();
    }
    if (agentClass && object->mpDescription == agentClass) return Ptr<Agent>(static_cast<Agent*>(object->mpObject));
    return Ptr<Agent>();
}

String ResourceNameOfClass(const String& given, MetaClassDescription* classDescription) {
    String name = given;
    const char* extension = classDescription ? classDescription->mpExtension : nullptr;
    // The empty name names nothing: no ".anm" of no name.
    if (name.empty() || !extension || !*extension) return name;
    name.SetExtension(extension);
    const String givenExtension = given.GetExtension();
    if (givenExtension.empty() || givenExtension.IsEqualNoCase(String(extension)) || !gpObjCache) return name;
    // A name that can name no file makes no record here: its reader says it.
    if (!FileSysBase::ResourceNameRefusal(std::string_view(name.c_str(), name.size())).empty()) return name;
    // Given with another resource's extension ("watch.dlg" for a scene): the file looked
    // for is not the one the script wrote, and a report of it missing says both.
    const HandleBase record = CacheRecord(name, classDescription);
    if (!IsEmptyRecord(record.mpHandleObjectInfo) && record.mpHandleObjectInfo->mpClassDescription == classDescription)
        record.mpHandleObjectInfo->NoteGivenName(given);
    return name;
}

HandleBase ToHandleOfClass(lua_State* L, int index, MetaClassDescription* classDescription) {
    return ResourceAt(L, index, classDescription, [&](const String& given) {
        const String name = ResourceNameOfClass(given, classDescription);
        if (!gpObjCache || name.empty()) return HandleBase(gEmptyHandle);
        // A name the cache holds as another class (a runtime property set named like
        // a chore, say) binds nothing and is reported where the script is.
        const ScriptPlaceScope asking(&CallPlace, L);
        HandleBase handle;
        handle.SetFromName(name, classDescription);
        return handle;
    });
}

HandleBase ToHandleBase(lua_State* L, int index) {
    return ResourceAt(L, index, nullptr, [](const String& name) {
        String extension = name.GetExtension();
        return CacheRecord(name, MetaClassDescription::FindByExtension(extension.c_str()));
    });
}

bool ResourceNameTaken(lua_State* L, int index, const String& name) {
    // The empty name stays the empty record it always was.
    const std::string refusal = FileSysBase::ResourceNameRefusal(std::string_view(name.c_str(), name.size()));
    if (refusal.empty()) return true;
    ReportValue(L, AbsoluteIndex(L, index), String(": \"").append(name).append("\" ").append(String(refusal.c_str())));
    return false;
}

Ptr<HandleObjectInfo> ToResourceHandle(lua_State* L, int index) { return ToHandleBase(L, index).GetHandleObjectInfo(); }

HandleBase FindResourceHandle(const String& name, MetaClassDescription* type) { return CacheRecord(name, type); }

Handle<PropertySet> PropertySetOfTable(lua_State* L, int index) {
    HandleObjectInfo* record = BoundRecord(ToScriptObject(L, index));
    if (!record || record->mpClassDescription != GetMetaClassDescription<PropertySet>()) return Handle<PropertySet>();
    return Handle<PropertySet>(record);
}

// ---- Property values from scripts ----

namespace {

// Whether a key's type reads texts (its own text form: a property file's "0.3,0.3,0.35,1").
bool HasTextForm(MetaClassDescription* type) {
    const MetaOperationEntry* entry = type->mOperations[eMetaOpFromString];
    return entry && entry->mpOpFn;
}

// What a key of `type` takes, for a report: the argument readers' words.
String KeyTaken(MetaClassDescription* type) {
    if (type == GetMetaClassDescription<float>() || type == GetMetaClassDescription<int>()) return "a number";
    if (type == GetMetaClassDescription<bool>()) return "a boolean";
    if (type == GetMetaClassDescription<String>() || (type->mFlags & ClassFlag_StringValue)) return "a text";
    if (type == GetMetaClassDescription<Vector3>() || type == GetMetaClassDescription<Vector2>()) return "a vector";
    if (type == GetMetaClassDescription<Color>()) return "a colour";
    if (type == GetMetaClassDescription<Polar>()) return "a polar position";
    if (type == GetMetaClassDescription<TRange<float>>()) return "a range";
    if (const HandleKeyType* handleType = FindHandleKeyType(type)) return ResourceTaken(handleType->resourceClass());
    // The walk animator's and idle keys' type, of a layer above this one.
    if (type->mpTypeName && std::strcmp(type->mpTypeName, "class AnimOrChore") == 0)
        return "an animation or a chore (its name or table)";
    return String("a value of the type \"").append(type->mpTypeName ? type->mpTypeName : "").append("\"");
}

// The value a key of `type` takes from the value at `index`, read into `read` (which
// holds the key's value when called) by the reader of an argument of that kind; false
// when there is nothing to set. A mistake is said by the reader; the caller then sets
// nothing either.
bool ReadKeyValue(lua_State* L, int index, const String& key, MetaClassDescription* type, KeyValueHolder& read) {
    const int given = lua_type(L, index);
    const bool isText = given == LUA_TSTRING;
    // The key type's own text form, on a copy of the key's value.
    auto fromText = [&] {
        // A resource named by the text is the script's to answer for.
        const ScriptPlaceScope asking(KeyPlace(L, key));
        FromString(read.mpValue, type, TextAt(L, index));
        return true;
    };
    auto notTaken = [&] { return ReportKind(L, index, KeyTaken(type).c_str(), false), false; };

    if (type == GetMetaClassDescription<float>() || type == GetMetaClassDescription<int>()) {
        // A number, or a text that reads as one ("2.5"); "far", "1,5" and "7 m" are not.
        if (given != LUA_TNUMBER && !isText) return notTaken();
        const float number = ToNumber(L, index);
        if (isText && !lua_isnumber(L, index)) return false;  // said by the number reader
        if (!std::isfinite(number)) return ReportNotFinite(L, index, number, "a number"), false;
        if (type == GetMetaClassDescription<float>()) {
            *static_cast<float*>(read.mpValue) = number;
        } else {
            // An int key holds a whole number within an int's range; a count of 2.75 or an
            // id of 3e9 is not cut in silence.
            const int kept = ToInteger(number);
            const bool pastRange = number >= 2147483648.0f || number < -2147483648.0f;
            if (pastRange || number != std::trunc(number))
                WarnValue(L, index, String("is ").append(NumberForReport(number).c_str())
                                        .append(pastRange ? ", past an int's range (-2147483648 to 2147483647)"
                                                          : ", a number with a fraction")
                                        .append("; the int key holds ").append(std::to_string(kept).c_str()));
            *static_cast<int*>(read.mpValue) = kept;
        }
        return true;
    }
    if (type == GetMetaClassDescription<bool>()) {
        if (given == LUA_TBOOLEAN) {
            *static_cast<bool*>(read.mpValue) = lua_toboolean(L, index) != 0;
            return true;
        }
        if (!isText) return notTaken();
        // The type's own text form, as a property file holds it ("True", "1", "T"...).
        // Any other text reads as false, as the form reads it; a maker who wrote "yes"
        // meaning true is told.
        const String text = TextAt(L, index);
        bool value = false;
        if (!ReadBoolText(std::string_view(text.c_str(), text.size()), value))
            WarnValue(L, index, String("is ").append(QuotedGiven(text))
                                    .append(", none of a boolean's text forms (\"true\", \"1\", \"T\"..., \"false\", "
                                            "\"0\", \"F\"...); it is read as false"));
        *static_cast<bool*>(read.mpValue) = value;
        return true;
    }
    if (type == GetMetaClassDescription<String>()) {
        // A text, or a number as its text.
        if (isText || given == LUA_TNUMBER) {
            *static_cast<String*>(read.mpValue) = TextAt(L, index);
            return true;
        }
        // An object's table gives the object's text; any other table is no text, as an
        // argument's is not.
        bool isKey = false;
        if (given != LUA_TTABLE || (!ObjectOfTable(L, index, isKey) && !isKey)) return notTaken();
        ScriptObject* object = ToScriptObject(L, index);
        String text;
        if (object && object->mpObject && object->mpDescription)
            PerformMetaOperation(object->mpObject, object->mpDescription, nullptr, eMetaOpToString,
                                 MetaOp_ToStringDefault, &text);
        if (!object) return false;  // a table that is no object, said by the reader
        if (text.empty())
            return ReportValue(L, index, String("is ").append(ObjectKind(*object)).append(", which has no text; a text is taken")),
                   false;
        *static_cast<String*>(read.mpValue) = text;
        return true;
    }
    if (type == GetMetaClassDescription<Vector3>()) {
        // A table, or a text of three numbers: the vector reader's.
        Vector3 value = given == LUA_TTABLE ? Vector3(0, 0, 0) : *static_cast<Vector3*>(read.mpValue);
        if (given == LUA_TNIL) return notTaken();
        if (!ToVector3(L, index, value)) return false;
        *static_cast<Vector3*>(read.mpValue) = value;
        return true;
    }
    if (type == GetMetaClassDescription<Color>() && isText) {
        // The colour's text form, four numbers ("0.3,0.3,0.35,1"), and nothing else.
        const String text = TextAt(L, index);
        if (!ReadsAsFloatList(text.c_str(), 4))
            return ReportValue(L, index, String("is ").append(QuotedGiven(text))
                                             .append(", a text that reads as no colour; a colour is taken (four numbers: \"1,0.5,0,1\")")),
                   false;
        FromString(read.mpValue, type, text);
        const Color& colour = *static_cast<const Color*>(read.mpValue);
        const float parts[] = {colour.r, colour.g, colour.b, colour.a};
        return AcceptFiniteParts(L, index, parts, 4, "a colour");
    }
    if (given == LUA_TTABLE) {
        if (type == GetMetaClassDescription<Vector2>()) {
            Vector2 value(0, 0);
            if (!ToVector2(L, index, value)) return false;
            *static_cast<Vector2*>(read.mpValue) = value;
            return true;
        }
        if (type == GetMetaClassDescription<Color>()) {
            Color value(0, 0, 0, 1);
            ToColor(L, index, value);
            *static_cast<Color*>(read.mpValue) = value;
            return true;
        }
        if (type == GetMetaClassDescription<Polar>()) {
            Polar value(1, 0, 0);
            ToPolar(L, index, value);
            *static_cast<Polar*>(read.mpValue) = value;
            return true;
        }
        if (type == GetMetaClassDescription<TRange<float>>()) {
            TRange<float> value(0, 0);
            ToRange(L, index, value);
            *static_cast<TRange<float>*>(read.mpValue) = value;
            return true;
        }
        if (const HandleKeyType* handleType = FindHandleKeyType(type)) {
            HandleBase handle = ToHandleOfClass(L, index, handleType->resourceClass());
            *static_cast<HandleBase*>(read.mpValue) = handle;
            return true;
        }
        return notTaken();
    }
    // A resource key's name is read as a function's argument naming that kind is: "lens"
    // for a mesh key is "lens.d3dmesh". A name that can name no file is said by the
    // binding as given.
    if (isText && !TextAt(L, index).empty())
        if (MetaClassDescription* resource = BoundResourceClass(type)) {
            const String given = TextAt(L, index);
            const bool nameable = FileSysBase::ResourceNameRefusal(std::string_view(given.c_str(), given.size())).empty();
            const ScriptPlaceScope asking(KeyPlace(L, key));
            FromString(read.mpValue, type, nameable ? ResourceNameOfClass(given, resource) : given);
            return true;
        }
    // A name, or the type's own text form: a name for an animation-or-chore key keeps its
    // extension, which chooses between them, and one of another kind is said with the key.
    if (isText && HasTextForm(type)) return fromText();
    // A type whose value is a text (a script enumeration) takes a number as its text.
    if (given == LUA_TNUMBER && (type->mFlags & ClassFlag_StringValue) && HasTextForm(type)) return fromText();
    return notTaken();
}

}  // namespace

void SetPropertyKeyValue(lua_State* L, PropertySet* set, const String& key, int index) {
    if (!set) return;
    index = AbsoluteIndex(L, index);
    const HandleObjectInfo* own = set->OwnInfo();
    const String setName = own ? own->mObjectName : String();
    // A key that names a callback (a trigger's): this line is where the name came from.
    if (lua_type(L, index) == LUA_TSTRING) NoteCallbackKey(L, key, TextAt(L, index));
    if (!set->ExistKey(key, true)) {
        // Most often a misspelt key: name the set, so the maker finds which one. The
        // key as given, on one line whatever it holds.
        ConsoleReport(0, "ScriptError",
                      GetScriptLocation(L).append(": the key \"").append(key)
                          .append("\" is not defined in the property set \"").append(setName)
                          .append("\" nor its parents; nothing is set"));
        return;
    }
    MetaClassDescription* type = set->GetKeyType(key);
    // An agent's runtime set is named in quotes of its own ("\"hero:room.scene\" runtime properties").
    const String setShown = setName.c_str()[0] == '"' ? String("the ").append(setName)
                                                      : String("the property set \"").append(setName).append("\"");
    const KeyValueScope reading(L, String("the value for the key \"").append(key).append("\" of ").append(setShown));
    if (!type) {
        ReportValue(L, index, ": the key has no type, and takes no value");
        return;
    }
    // Nil sets nothing; most often it is an undefined global, so the maker hears of it,
    // without the run failing.
    if (lua_isnoneornil(L, index)) {
        ConsoleReport(0, "ScriptWarning",
                      KeyPlace(L, key).append(" of ").append(setShown)
                          .append(" is given nil; nothing is set, and the key keeps its value"));
        return;
    }
    auto store = [&](const void* value) {
        uint32_t flags = uint32_t(set->mPropertyFlags.mFlags);
        if (!(flags & (PropertySet::eDontSaveInSaveGames | PropertySet::eRuntimeProperties)))
            set->mPropertyFlags.mFlags = int(flags | PropertySet::eChangedAtRuntime);
        if (PropertySet::KeyInfo* local = set->GetKeyInfo(key, true, false)) local->SetValue(value, type);
    };
    // A table for an animation-or-chore key is read and set by that key's own layer
    // (false for a key of any other type).
    if (lua_istable(L, index) && Seams::ScriptSetAnimOrChoreKey.IsFilled()) {
        // A resource of another kind is said with the call and the key.
        const ScriptPlaceScope asking(KeyPlace(L, key));
        if (Seams::ScriptSetAnimOrChoreKey(L, set, key, type, index)) return;
    }
    // Read over a copy of the key's value, set only when read without a report.
    KeyValueHolder read;
    if (!read.Assign(set->GetKeyValue(key, true), type) || !read.mpValue) return;
    const int reportsBefore = GetScriptErrorReportCount();
    if (!ReadKeyValue(L, index, key, type, read) || GetScriptErrorReportCount() != reportsBefore) return;
    store(read.mpValue);
}

void SetPropertyFromArg(lua_State* L, Handle<PropertySet> set, String key, int index) {
    SetPropertyKeyValue(L, PropertySet::Resolve(set), key, index);
}

bool IsNumberTypeScriptsDoNotCountIn(MetaClassDescription* type) {
    MetaClassDescription* const others[] = {
        GetMetaClassDescription<char>(),           GetMetaClassDescription<unsigned char>(),
        GetMetaClassDescription<short>(),          GetMetaClassDescription<unsigned short>(),
        GetMetaClassDescription<unsigned int>(),   GetMetaClassDescription<Long>(),
        GetMetaClassDescription<ULong>(),          GetMetaClassDescription<double>(),
    };
    for (MetaClassDescription* other : others)
        if (type == other) return true;
    return false;
}

bool TakesResourceTables(MetaClassDescription* resourceClass) {
    for (size_t i = 0; i < gHandleKeyTypeCount; ++i)
        if (gHandleKeyTypes[i].resourceClass() == resourceClass) return true;
    return false;
}

void AddHandleKeyType(MetaClassDescription* (*handleClass)(), MetaClassDescription* (*resourceClass)()) {
    for (size_t i = 0; i < gHandleKeyTypeCount; ++i)
        if (gHandleKeyTypes[i].handleClass == handleClass) return;
    if (gHandleKeyTypeCount < kMaxHandleKeyTypes) gHandleKeyTypes[gHandleKeyTypeCount++] = {handleClass, resourceClass};
}

}  // namespace ScriptManager

#pragma once
// Conversions between script values and engine values. Math values are small
// tables with named fields (Vector3 {x,y,z}, Vector2 {x,y}, Color {r,g,b,a},
// Polar {r,yaw,pitch}, TRange<float> {min,max}); engine objects are their
// script objects' tables; resources are named by file name (the extension
// comes from the expected type) or given by table; agents by name or table.
//
// Readers take any stack index (a negative one is made absolute first), leave
// the stack as they found it and report a value of the wrong kind on
// "ScriptError" with the script location, giving null, the empty handle or
// an unchanged output. An argument left out is read as nil by every reader (said as
// "missing" where nil is refused). A body reads an optional argument only when it was
// given (ScriptFrame::Count), its default otherwise: given, it is read by its reader, nil
// included (a truth value: nil is false; a number: nil is said), unless the function's
// own rule gives nil a meaning (nil names no scene, no chore, no thread), which it asks
// first. A math table's missing fields read as 0; a table with none
// of its fields, a field of another kind (read as 0) and a number that is no
// finite number (the output unchanged) are reported as values of the wrong kind.
#include "core/Color.h"
#include "core/Polar.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/TRange.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"

extern "C" {
#include <lua.h>
}

class Agent;
class MetaClassDescription;
class PropertySet;
class ScriptObject;

namespace ScriptManager {

// --- Pushers: one value each; the table's index where one is made ---
// A string of the text's bytes (embedded zeros kept).
void PushText(lua_State* L, const String& text);
int PushVector3(lua_State* L, const Vector3& value);
int PushVector2(lua_State* L, const Vector2& value);
int PushColor(lua_State* L, const Color& value);
int PushPolar(lua_State* L, const Polar& value);
int PushRange(lua_State* L, const TRange<float>& value);
// Any described value: nil, a number, a boolean, a string, a math table, or a
// script object's table (containers and play clocks handed to Lua's
// collector, resources by their record's table when they load).
void PushValue(lua_State* L, const void* value, MetaClassDescription* description);
// The value of `key` (searching parents), nil and a report when missing.
// Returns the number of values pushed (1).
int PushPropertyKeyValue(lua_State* L, PropertySet* set, const String& key);
// The same on the set a handle names, loading it when needed.
int PushPropertyValue(lua_State* L, Handle<PropertySet> set, String key);

// --- Readers ---
// The text of a string or a number (the number stays a number on the stack); nil, or
// the argument left out, is the empty text without a word, and a value of another kind
// (a table, a boolean) is reported and gives it too.
String ToText(lua_State* L, int index);
// A text that must name something (a key, a joint, a function for a callback, an agent
// or type by its name): read as ToText, but nil given for it (an undefined global, most
// often a typo), or the argument left out, is reported (`argument 2 is nil; a name is
// taken`, `argument 2 is missing; ...`) and gives the empty text, from which the caller
// names nothing. A function whose own rule gives nil a meaning asks lua_isnil first.
String ToName(lua_State* L, int index);
// A text (or number) is parsed by Vector3's FromString; a table gives x, y, z. A text
// that reads as no vector ("door") is reported and read all the same (the origin).
// False, `out` unchanged, when a number in it is no finite number: the caller then
// changes nothing, as ScriptFrame::AcceptFinite's callers do.
bool ToVector3(lua_State* L, int index, Vector3& out);
// An optional vector (an offset): nil, like the argument left out, leaves `out` at the
// function's default without a word, as a nil optional scene is the default scene; any
// other value is read by ToVector3.
bool ToOptionalVector3(lua_State* L, int index, Vector3& out);
// The same for x, y only (no text form).
bool ToVector2(lua_State* L, int index, Vector2& out);
void ToColor(lua_State* L, int index, Color& out);
void ToPolar(lua_State* L, int index, Polar& out);
void ToRange(lua_State* L, int index, TRange<float>& out);
// Nil, or the argument left out: null without a report; a table: its script object
// (null when the object it was made for is gone); anything else: a report and null.
ScriptObject* ToScriptObject(lua_State* L, int index);
// The report of the value at `index` given where `taken` ("a scene (its name or table)")
// is taken, for a reader of a kind this file does not read: nil where a name must
// name something.
void ReportNotTaken(lua_State* L, int index, const char* taken);
// The report of the table at `index`, bound to an object, given where `taken` ("a
// container") is taken: `argument 1 is the resource "box.prop"; a container is taken`.
void ReportObjectNotTaken(lua_State* L, int index, const char* taken);
// Whether the value is the table of an object that is gone since (a controller
// ControllerKill let go of, an agent removed): it names nothing. ToScriptObject
// reports such a table; the functions whose rule is to do nothing without their
// object ask this first and take it without a word.
bool IsTableOfEndedObject(lua_State* L, int index);
// A name (no regard to case) or a table of an agent or of an agent resource;
// a name of no agent, and nil or the argument left out, are reported like a value of
// the wrong kind.
Ptr<Agent> ToAgent(lua_State* L, int index);
// The name of a resource of `classDescription` a script gives as `given`: its extension
// becomes the class's, whatever it was ("x.chore" names x.anm where an animation is taken,
// "camera.scene" camera.prop where a property set is); the empty name stays empty, naming
// nothing. Where the extension was another, the name's record notes what was given, so
// that a file not found is said with both. Every reader of a resource's name by its
// function's class gives it this name.
String ResourceNameOfClass(const String& given, MetaClassDescription* classDescription);
// A name with its extension replaced by `classDescription`'s (ResourceNameOfClass), or a
// table of a resource of that class; a table of anything else reports and gives the
// empty handle. A name that can name no file (ResourceNameTaken) gives the empty
// handle too, and so do nil and the argument left out, reported as given where a resource
// is taken (a function whose own rule makes nil "none" asks lua_isnil first); the
// empty name is no mistake, and gives the empty handle.
HandleBase ToHandleOfClass(lua_State* L, int index, MetaClassDescription* classDescription);
template <class T> Handle<T> ToHandle(lua_State* L, int index) {
    return Handle<T>(ToHandleOfClass(L, index, GetMetaClassDescription<T>()));
}
// A name keeps its extension, which chooses the class; a table of any resource.
HandleBase ToHandleBase(lua_State* L, int index);
// Whether `name`, the text at `index`, may name a resource: the empty name may; one
// that can name no file (a NUL or control byte, no name before its extension, a
// folder above the game's) is reported as the argument's mistake and may not.
// Every reader of a resource's name asks it.
bool ResourceNameTaken(lua_State* L, int index, const String& name);
Ptr<HandleObjectInfo> ToResourceHandle(lua_State* L, int index);
// The cache's record of the name (made, not loaded, when missing).
HandleBase FindResourceHandle(const String& name, MetaClassDescription* type);
// The property set bound to the table at `index`; empty when none.
Handle<PropertySet> PropertySetOfTable(lua_State* L, int index);

// --- Property values from scripts ---
// Sets `key` (which must exist in the set or its parents) from the value at
// `index`, converted by the key's type.
void SetPropertyKeyValue(lua_State* L, PropertySet* set, const String& key, int index);
// The same on the set a handle names, loading it when needed.
void SetPropertyFromArg(lua_State* L, Handle<PropertySet> set, String key, int index);
// Whether `type` is a number type scripts do not count in (char, short, long, double and
// the unsigned ones): no script number sets a key of it and it reads back as no number,
// so scripts make no key of it; the number types they count in are int and float.
bool IsNumberTypeScriptsDoNotCountIn(MetaClassDescription* type);
// Lets keys of type Handle<T> take the table of a T resource (property sets
// can from the start). A resource class adds itself when it registers.
void AddHandleKeyType(MetaClassDescription* (*handleClass)(), MetaClassDescription* (*resourceClass)());
template <class T> void AddHandleKeyType() {
    AddHandleKeyType(&GetMetaClassDescription<Handle<T>>, &GetMetaClassDescription<T>);
}
// Whether keys of the resource class's handle type take its tables.
bool TakesResourceTables(MetaClassDescription* resourceClass);

}  // namespace ScriptManager

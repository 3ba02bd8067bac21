#pragma once
// Script enumerations: sets of names that scripts define at run time
// (ScriptEnumSetValues), each a reflected type of its own named
// "ScriptEnum:" + the set's name, found by name like any other type (a
// property key may be made of it). A value is its text: scripts see a string,
// values compare byte for byte, and any text is accepted as a value.
//
// A set is defined once and lives until the reflection system shuts down
// (MetaClassDescription::ShutdownAll), across restarts of the script state.
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

struct ScriptEnum {
    // The name of the current value.
    String mCurValue;

    // The static description every set's operations report as their type.
    static MetaClassDescription* RegisterMetaMembers();

    // The set's description: made with `values` in order (each value's number
    // is its 0-based position) when no type of the name "ScriptEnum:" + `name`
    // exists in any letter case; otherwise the existing type, unchanged.
    static MetaClassDescription* Define(const String& name, const String* values, int count);
};

template <> struct MetaTypeName<ScriptEnum> : MetaNamed<"struct ScriptEnum"> {};

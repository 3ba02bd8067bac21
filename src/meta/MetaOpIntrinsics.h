#pragma once
// The meta operations of the intrinsic types. Start-up installs them once,
// before any file is read, right after the Serialize intrinsics and in this
// order: ToString, FromString, MouseWheel, ObjectState, Equivalence, Interpolate,
// ConvertFrom. The creators of keyframed values and animation mixers belong to the
// animation code, which installs them right after these.

#include <string_view>

class MetaClassDescription;

// A bool's text form, as FromString reads it: "true", "1", "True", "TRUE", "t" and "T"
// are true (FromString reads every other text as false); "false", "0", "False", "FALSE",
// "f" and "F" are false, as ToString's "False" reads back. Whether `text` is one of
// these twelve, compared whole; `value` is set only then.
bool ReadBoolText(std::string_view text, bool& value);

void RegisterIntrinsicToString();
void RegisterIntrinsicFromString();
void RegisterIntrinsicMouseWheel();
void RegisterIntrinsicObjectState();
void RegisterIntrinsicEquivalence();
void RegisterIntrinsicInterpolate();
void RegisterIntrinsicConvertFrom();
// The Serialize intrinsics, then every one above, in start-up's order.
void InstallIntrinsicOperations();

// Installs Equivalence, ToString and FromString on the run-time description of
// an enumeration defined by scripts, whose value is its text (a String). Any
// text is accepted: it is not checked against the value list.
void InstallScriptEnumOperations(MetaClassDescription* description);

#pragma once
// Text forms of the math values, as property files and editors show them:
// components in C "%f" form joined by ',' without blanks, written and read with a
// decimal point whatever the process locale. Rotations are shown
// as their three Euler angles in radians.
#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"

String ToText(const Vector3& v);
String ToText(const Quaternion& q);
String ToText(const Color& c);

// Each component is the leading decimal number of what remains of the text
// (0 when there is none), after which the text up to and including the next
// ',' is dropped. When no ',' is left the rest of the components repeat the
// last value: "1,2" reads as (1, 2, 2). Never fails.
void ParseFloatList(const char* text, float* values, int count);
// Whether the text is exactly `count` decimal numbers parted by ',' (blanks around
// each allowed) and nothing more: for 3, "1,2,3" and " 1.5, -2,3" are; "door", "1,,3",
// a short "1,2" (which ParseFloatList would read as (1, 2, 2)), "1 0 1" and a long
// "1,2,3,4" are not. What a script gives for a vector or colour must be one.
bool ReadsAsFloatList(const char* text, int count);

Vector3 Vector3FromText(const char* text);
// Three Euler angles in radians.
Quaternion QuaternionFromText(const char* text);
Color ColorFromText(const char* text);

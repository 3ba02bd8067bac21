#pragma once
// The meta operations of the intrinsic types. Start-up installs them once,
// before any file is read, right after the Serialize intrinsics and in this
// order: ToString, FromString, MouseWheel, ObjectState, CreateKeyFramedValue,
// CreateAnimMixer, Equivalence, Interpolate, ConvertFrom.

void RegisterIntrinsicToString();
void RegisterIntrinsicFromString();
void RegisterIntrinsicMouseWheel();
void RegisterIntrinsicObjectState();
void RegisterIntrinsicCreateKeyFramedValue();
void RegisterIntrinsicCreateAnimMixer();
void RegisterIntrinsicEquivalence();
void RegisterIntrinsicInterpolate();
void RegisterIntrinsicConvertFrom();

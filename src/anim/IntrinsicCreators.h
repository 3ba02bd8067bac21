#pragma once
// The creators of keyframed values and animation mixers for the intrinsic value types
// (float, int, Vector3, Quaternion, bool, String, Color, AnimOrChore). Start-up installs
// them once, before any file is read, right after the other intrinsic operations.

void RegisterIntrinsicCreateKeyFramedValue();
void RegisterIntrinsicCreateAnimMixer();
// Both, in that order.
void InstallIntrinsicCreators();

// The keyframed value an enumeration wrapper's creator makes (see the .cpp); the
// wrapper's operation in meta reaches it through a seam.
bool CreateEnumKeyFramedValue(void* object, void* userData);

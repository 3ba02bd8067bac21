// Keyframed curves of the seven value types read from arbitrary files, then used as
// an animation uses a curve it has loaded: finalised, sampled across and beyond its
// keys, reduced until nothing more goes, and walked key by key. Files can hold keys
// out of order, at equal or non-finite times, with any tangent mode and any value.
//
// The seeds in corpus/keyframed_values are files the serialiser wrote; run with
// KEYFRAMED_VALUES_WRITE_SEEDS=<folder> to write them again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "anim/KeyframedValue.h"
#include "support/FuzzDataFolder.h"

namespace {

struct FuzzCurves {
    KeyframedValue<float> mFloat;
    KeyframedValue<int32_t> mInt;
    KeyframedValue<bool> mBool;
    KeyframedValue<String> mString;
    KeyframedValue<Color> mColor;
    KeyframedValue<Vector3> mVector;
    KeyframedValue<Quaternion> mRotation;
    static MetaClassDescription* RegisterMetaMembers();
};

} // namespace

template <> struct MetaTypeName<FuzzCurves> : MetaNamed<"class FuzzCurves"> {};

namespace {

MetaClassDescription* FuzzCurves::RegisterMetaMembers()
{
    MetaRegistrar<FuzzCurves> r;
    r.Member<&FuzzCurves::mFloat>("mFloat");
    r.Member<&FuzzCurves::mInt>("mInt");
    r.Member<&FuzzCurves::mBool>("mBool");
    r.Member<&FuzzCurves::mString>("mString");
    r.Member<&FuzzCurves::mColor>("mColor");
    r.Member<&FuzzCurves::mVector>("mVector");
    r.Member<&FuzzCurves::mRotation>("mRotation");
    return r.Done();
}

template <class T>
void Use(KeyframedValue<T>& curve)
{
    curve.Finalize();
    const float inf = std::numeric_limits<float>::infinity();
    for (float t : {-inf, -1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.5f, 1e30f, inf, std::nanf("")})
        curve.SetTime(t);
    for (int i = 0; i < curve.GetNumKeys(); ++i) {
        curve.SetTime(curve.GetKeyTime(i));
        curve.SetTime(curve.GetKeyTime(i) + 0.001f);
    }
    // Each pass that reports a removal has removed a key.
    for (int passes = curve.GetNumKeys() + 1; passes > 0 && curve.ReduceKeys(); --passes) {}
    curve.SetTime(0.5f);
    curve.GetStartTime();
    curve.GetEndTime();
    curve.RemoveKey(0);
}

template <class T>
void AddKeys(KeyframedValue<T>& curve, const T& a, const T& b, const T& c)
{
    curve.AddKey(0.0f, a, KeyframedValueInterface::eTangentStepped);
    curve.AddKey(0.5f, b, KeyframedValueInterface::eTangentSmooth);
    curve.AddKey(1.0f, c, KeyframedValueInterface::eTangentFlat);
    curve.AddKey(2.0f, a, KeyframedValueInterface::eTangentKnot);
    curve.mName = "curve";
}

void WriteSeeds(const std::string& folder)
{
    FuzzCurves curves;
    FuzzDataFolder::WriteSeed("empty.bin", curves, folder);
    AddKeys(curves.mFloat, 1.0f, -2.0f, 0.5f);
    AddKeys(curves.mInt, 1, 40, -7);
    AddKeys(curves.mBool, true, false, true);
    AddKeys(curves.mString, String("a"), String("bb"), String(""));
    AddKeys(curves.mColor, Color(1, 0, 0, 1), Color(0, 1, 0, 0.5f), Color(0, 0, 0, 0));
    AddKeys(curves.mVector, Vector3(1, 2, 3), Vector3(0, 0, 0), Vector3(-1, 5, 2));
    AddKeys(curves.mRotation, Quaternion(0, 0, 0, 1), Quaternion(0, 1, 0, 0), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    FuzzDataFolder::WriteSeed("keys.bin", curves, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("KEYFRAMED_VALUES_WRITE_SEEDS", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCurves curves;
    if (FuzzDataFolder::ReadInput(data, size, curves)) {
        Use(curves.mFloat);
        Use(curves.mInt);
        Use(curves.mBool);
        Use(curves.mString);
        Use(curves.mColor);
        Use(curves.mVector);
        Use(curves.mRotation);
    }
    return 0;
}

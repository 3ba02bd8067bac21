#pragma once
// Curves built key by key for the keyframed-value tests.
#include <initializer_list>

#include "anim/KeyframedValue.h"

constexpr int kUnknown = KeyframedValueInterface::eTangentUnknown;
constexpr int kStepped = KeyframedValueInterface::eTangentStepped;
constexpr int kKnot = KeyframedValueInterface::eTangentKnot;
constexpr int kSmooth = KeyframedValueInterface::eTangentSmooth;
constexpr int kFlat = KeyframedValueInterface::eTangentFlat;

template <class T> struct KeyEntry {
    float time;
    T value;
    int mode = kKnot;
};

// Keys through AddKey, so reciprocals are current. A mode of 0 stays 0 (AddKey
// alone would store a knot), as a file can hold it.
template <class T, class Range = std::initializer_list<KeyEntry<T>>>
KeyframedValue<T> Keyed(const Range& keys) {
    KeyframedValue<T> curve;
    for (const KeyEntry<T>& k : keys)
        curve.AddKey(k.time, k.value, k.mode);
    for (const KeyEntry<T>& k : keys) {
        if (k.mode != kUnknown) continue;
        for (int i = 0; i < curve.GetNumKeys(); ++i)
            if (curve.GetKeyTime(i) == k.time) curve.SetKeyTangentMode(i, kUnknown);
    }
    return curve;
}

template <class T> T SampleAt(KeyframedValue<T>& curve, float time) {
    curve.SetTime(time);
    return *static_cast<T*>(curve.GetValue());
}

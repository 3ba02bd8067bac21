// Animations (".anm") read from arbitrary files and then finalised as after an
// edit: the value groups name any class, counts and block lengths can lie, packed
// keys can hold any words and time ranges, and keyframed curves any keys.
//
// The seeds in corpus/animation are files the engine's writer made: every value
// type, packed and not, an "idle" animation, an empty one and one holding a
// computed (look-at) value, whose body in the file is empty. Run with
// ANIMATION_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "anim/Animation.h"
#include "anim/KeyframedValue.h"
#include "anim/Procedural_LookAt.h"
#include "support/FuzzDataFolder.h"

namespace {

template <class T> void AddCurve(Animation& a, const char* name, const T& x, const T& y, const T& z) {
    KeyframedValue<T>* curve = new KeyframedValue<T>;
    curve->mName = name;
    curve->AddKey(0.0f, x, KeyframedValueInterface::eTangentStepped);
    curve->AddKey(0.5f, y, KeyframedValueInterface::eTangentSmooth);
    curve->AddKey(1.25f, z, KeyframedValueInterface::eTangentFlat);
    a.AddValue(curve);
}

void Fill(Animation& a) {
    a.mLength = 1.25f;
    AddCurve(a, "f", 1.0f, -2.0f, 0.5f);
    AddCurve<int32_t>(a, "i", 1, 40, -7);
    AddCurve(a, "b", true, false, true);
    AddCurve(a, "s", String("a"), String("bb"), String(""));
    AddCurve(a, "c", Color(1, 0, 0, 1), Color(0, 1, 0, 0.5f), Color(0, 0, 0, 0));
    AddCurve(a, "bone", Vector3(1, 2, 3), Vector3(0, 0, 0), Vector3(-1, 5, 2));
    AddCurve(a, "bone", Quaternion(0, 0, 0, 1), Quaternion(0, 1, 0, 0), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    AddCurve(a, "relativeNode", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 2));
    AddCurve(a, "absoluteNode", Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1));
    KeyframedValue<Vector3>* one = new KeyframedValue<Vector3>;
    one->mName = "still";
    one->AddKey(0.25f, Vector3(4, 5, 6), KeyframedValueInterface::eTangentKnot);
    a.AddValue(one);
}

void WriteSeeds(const std::string& folder) {
    Animation empty;
    FuzzDataFolder::WriteSeed("empty.anm", empty, folder);
    Animation plain;
    plain.mName = "walk";
    Fill(plain);
    FuzzDataFolder::WriteSeed("plain.anm", plain, folder);
    // Packed in memory first, so the writer stores the packed classes.
    Animation packed;
    packed.mName = "walk";
    Fill(packed);
    packed.Compress();
    FuzzDataFolder::WriteSeed("packed.anm", packed, folder);
    Animation idle;
    idle.mName = "stand_idle";
    Fill(idle);
    idle.Compress();
    FuzzDataFolder::WriteSeed("idle.anm", idle, folder);
    Animation computed;
    computed.mName = "look";
    computed.AddValue(new Procedural_LookAt_Value);
    Fill(computed);
    FuzzDataFolder::WriteSeed("computed.anm", computed, folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Mount();
    RegisterIntrinsicSerialize();
    GetMetaClassDescription<Animation>();
    GetMetaClassDescription<Procedural_LookAt>();
    if (const char* seeds = std::getenv("ANIMATION_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String input = FuzzDataFolder::WriteInput(data, size);
    {
        Animation animation;
        MetaStream s;
        if (s.Open(input, MetaStream::eMode_Read)) {
            PerformSerialize(&animation, GetMetaClassDescription<Animation>(), s);
            // A damaged file's animation is thrown away by the loader; a sound
            // one is finalised as after an edit.
            if (!s.HasFailed()) animation.Finalize();
        }
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

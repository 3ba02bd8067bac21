/*
 * Ties each of eight value types to two functions, one that makes a keyframed value and one that
 * makes a mixer, by installing operation entries on the type's class description. Both
 * registrations fill a table of their own and pass it through the same helper, which hands out
 * pointers into that table. Enumerations take a separate path: their function builds an integer
 * curve directly and installs nothing here.
 */
#include "anim/IntrinsicCreators.h"

#include <cstdint>
#include <cstring>

#include "anim/AnimOrChore.h"
#include "anim/AnimationMixer.h"
#include "anim/KeyframedValue.h"
#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/EnumBase.h"
#include "meta/MetaClassDescription_Typed.h"

namespace {

template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// The creators carry the type's name in their entry's name.
struct NamedCreator {
    MetaClassDescription* type;
    const char* name;
    MetaOperation fn;
};
// Both arrays are taken by reference with their size, so a ninth type fails to compile until every
// 8 here and in the callers is raised. A shorter list does compile: the rows left out are zeroed,
// and their null type is then dereferenced in the loop.
void InstallCreators(MetaOperationEntry (&entries)[8], int32_t id, const NamedCreator (&types)[8])
{
    for (size_t i = 0; i < 8; ++i) {
        entries[i] = MetaOperationEntry{id, types[i].name, types[i].fn};
        // The description gets the address of the table's element, not of a local copy, so the
        // entry has to be filled before this call.
        types[i].type->InstallOperation(&entries[i]);
    }
}

} // namespace

void RegisterIntrinsicCreateKeyFramedValue()
{
    // Static because the installed pointers must stay valid after this function returns. A second
    // call would overwrite these same entries and install them again.
    static MetaOperationEntry entries[8];
    InstallCreators(
        entries, eMetaOpCreateKeyFramedValue,
        {{Desc<float>(), "MetaOp_CreateKeyFramedValue - float", MetaOp_CreateKeyFramedValue<float>},
         {Desc<int>(), "MetaOp_CreateKeyFramedValue - int", MetaOp_CreateKeyFramedValue<int32_t>},
         {Desc<Vector3>(), "MetaOp_CreateKeyFramedValue - Vector3", MetaOp_CreateKeyFramedValue<Vector3>},
         {Desc<Quaternion>(), "MetaOp_CreateKeyFramedValue - Quaternion", MetaOp_CreateKeyFramedValue<Quaternion>},
         {Desc<bool>(), "MetaOp_CreateKeyFramedValue - bool", MetaOp_CreateKeyFramedValue<bool>},
         {Desc<String>(), "MetaOp_CreateKeyFramedValue - String", MetaOp_CreateKeyFramedValue<String>},
         {Desc<Color>(), "MetaOp_CreateKeyFramedValue - Color", MetaOp_CreateKeyFramedValue<Color>},
         {Desc<AnimOrChore>(), "MetaOp_CreateKeyFramedValue - AnimOrChore", MetaOp_CreateKeyFramedValue<AnimOrChore>}});
}

void RegisterIntrinsicCreateAnimMixer()
{
    static MetaOperationEntry entries[8];
    InstallCreators(entries, eMetaOpCreateAnimMixer,
                    {{Desc<Vector3>(), "MetaOp_CreateAnimMixer - Vector3", MetaOp_CreateAnimMixer<Vector3>},
                     {Desc<Quaternion>(), "MetaOp_CreateAnimMixer - Quaternion", MetaOp_CreateAnimMixer<Quaternion>},
                     {Desc<float>(), "MetaOp_CreateAnimMixer - float", MetaOp_CreateAnimMixer<float>},
                     {Desc<int>(), "MetaOp_CreateAnimMixer - int", MetaOp_CreateAnimMixer<int32_t>},
                     {Desc<bool>(), "MetaOp_CreateAnimMixer - bool", MetaOp_CreateAnimMixer<bool>},
                     {Desc<String>(), "MetaOp_CreateAnimMixer - String", MetaOp_CreateAnimMixer<String>},
                     {Desc<Color>(), "MetaOp_CreateAnimMixer - Color", MetaOp_CreateAnimMixer<Color>},
                     {Desc<AnimOrChore>(), "MetaOp_CreateAnimMixer - AnimOrChore", MetaOp_CreateAnimMixer<AnimOrChore>}});
}

void InstallIntrinsicCreators()
{
    RegisterIntrinsicCreateKeyFramedValue();
    RegisterIntrinsicCreateAnimMixer();
}

// What the creator every enumeration wrapper installs (meta/EnumBase.h) makes, through
// its seam: a KeyframedValue<int> (range left at 0) handed back as its
// AnimationValueInterfaceBase; given a wrapper, it holds one knot key at time 0 with the
// wrapper's value. False without a place for the result.
bool CreateEnumKeyFramedValue(void* object, void* userData) {
    auto** out = static_cast<AnimationValueInterfaceBase**>(userData);
    // Tested before the allocation, so a failed call leaves no curve behind.
    if (!out) return false;
    auto* value = new KeyframedValue<int32_t>;
    if (object) {
        int32_t current;
        // Reads the first four bytes of the object, so a wrapper must keep its integer value at
        // its very start.
        std::memcpy(&current, object, sizeof current);
        // With a single key the curve gives that value at every time: a wrapper holding 3 samples
        // as 3 both before and after time 0.
        value->AddKey(0.0f, current, KeyframedValueInterface::eTangentKnot);
    }
    *out = value;
    return true;
}

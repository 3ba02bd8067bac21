/*
 * Checks the type names that TypeInfoOf reports against literal expected strings. Empty types get
 * their spelling from MetaTypeName specializations, plain ones as a fixed string and templates as
 * a prefix joined with the names of their arguments, and NameOf reads the composed result back. A
 * second test covers type identity and the 32-bit behaviour of Long and ULong. Each specialization
 * has to be declared before anything instantiates the name it defines.
 */
#include "meta/MetaTypeName.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Long.h"

// Stand-ins that carry the engine's class names; only the names matter here.
namespace names {
struct PropertySet {};
struct String {};
struct Vector3 {};
struct EnumBase {};
struct KeyframedValueInterface {};
// The struct EnumMode and the enum Mode are separate types, so each needs its own name and
// keyword.
struct NavCam {
    struct EnumMode {};
    enum Mode { eNone = 1 };
};
template <class T> struct Handle {};
template <class T> struct AnimatedValueInterface {};
template <class T, int N> struct AnimationMixer {
    struct ValueInfo {
        // T and N cannot be deduced from a nested type in a partial specialization, so ValueInfo
        // carries its name as a member instead. With Vector3 and 0 it reads "struct
        // AnimationMixer<class Vector3,0>::ValueInfo".
        static constexpr auto kMetaTypeName = MetaNestedName<"struct", AnimationMixer, "ValueInfo">();
    };
};
template <class T, int N> struct SArray {};
template <class T> struct DCArray {};
template <class T> struct Ptr {};
template <class K, class V, class C = std::less<K>> struct Map {};
}  // namespace names

// The keyword is part of the string and independent of the declaration: PropertySet is a struct
// above, yet its name must begin with "class".
template <> struct MetaTypeName<names::PropertySet> : MetaNamed<"class PropertySet"> {};
template <> struct MetaTypeName<names::String> : MetaNamed<"class String"> {};
template <> struct MetaTypeName<names::Vector3> : MetaNamed<"class Vector3"> {};
template <> struct MetaTypeName<names::EnumBase> : MetaNamed<"struct EnumBase"> {};
template <> struct MetaTypeName<names::KeyframedValueInterface> : MetaNamed<"class KeyframedValueInterface"> {};
template <> struct MetaTypeName<names::NavCam::EnumMode> : MetaNamed<"struct NavCam::EnumMode"> {};
template <> struct MetaTypeName<names::NavCam::Mode> : MetaNamed<"enum NavCam::Mode"> {};
template <class T> struct MetaTypeName<names::Handle<T>> : MetaTemplateName<"class Handle", T> {};
template <class T>
struct MetaTypeName<names::AnimatedValueInterface<T>> : MetaTemplateName<"class AnimatedValueInterface", T> {};
// MetaIntArg wraps N in a type so that it can stand in the argument list beside T.
template <class T, int N>
struct MetaTypeName<names::AnimationMixer<T, N>> : MetaTemplateName<"class AnimationMixer", T, MetaIntArg<N>> {};
template <class T, int N>
struct MetaTypeName<names::SArray<T, N>> : MetaTemplateName<"class SArray", T, MetaIntArg<N>> {};
template <class T> struct MetaTypeName<names::DCArray<T>> : MetaTemplateName<"class DCArray", T> {};
template <class T> struct MetaTypeName<names::Ptr<T>> : MetaTemplateName<"class Ptr", T> {};
// C is passed on even when it is defaulted, so Map<int, V> still spells out "struct
// std::less<int>" as its third argument.
template <class K, class V, class C>
struct MetaTypeName<names::Map<K, V, C>> : MetaTemplateName<"class Map", K, V, C> {};

template <class T>
std::string NameOf() {
    return TypeInfoOf<T>()->name();
}

TEST(MetaTypeName, SpellsTheClassNamesFilesStore) {
    using namespace names;
    // The expected strings fix the spacing too: no space after a comma, one before a pointer's
    // star, and one between two closing brackets, as in "class DCArray<class DCArray<class String>
    // >".
    const std::pair<std::string, std::string> cases[] = {
        {NameOf<Handle<PropertySet>>(), "class Handle<class PropertySet>"},
        {NameOf<Map<String, String>>(), "class Map<class String,class String,struct std::less<class String> >"},
        {NameOf<Map<int, Ptr<Vector3>>>(), "class Map<int,class Ptr<class Vector3>,struct std::less<int> >"},
        {NameOf<NavCam::EnumMode>(), "struct NavCam::EnumMode"},
        {NameOf<NavCam::Mode>(), "enum NavCam::Mode"},
        {NameOf<EnumBase*>(), "struct EnumBase *"},
        {NameOf<void*>(), "void *"},
        {NameOf<KeyframedValueInterface*>(), "class KeyframedValueInterface *"},
        {NameOf<AnimatedValueInterface<float>*>(), "class AnimatedValueInterface<float> *"},
        {NameOf<AnimationMixer<Vector3, 1>>(), "class AnimationMixer<class Vector3,1>"},
        {NameOf<AnimationMixer<Vector3, 0>::ValueInfo>(), "struct AnimationMixer<class Vector3,0>::ValueInfo"},
        {NameOf<names::DCArray<AnimationMixer<Vector3, 0>::ValueInfo>>(),
         "class DCArray<struct AnimationMixer<class Vector3,0>::ValueInfo>"},
        {NameOf<SArray<int, 4096>>(), "class SArray<int,4096>"},
        {NameOf<SArray<int, -12>>(), "class SArray<int,-12>"},
        {NameOf<DCArray<DCArray<String>>>(), "class DCArray<class DCArray<class String> >"},
        {NameOf<Ptr<AnimatedValueInterface<Handle<String>>>>(),
         "class Ptr<class AnimatedValueInterface<class Handle<class String> > >"},
        {NameOf<Long>(), "long"},
        {NameOf<ULong>(), "unsigned long"},
        {NameOf<unsigned int>(), "unsigned int"},
        {NameOf<unsigned char>(), "unsigned char"},
        {NameOf<unsigned short>(), "unsigned short"},
        {NameOf<short>(), "short"},
        {NameOf<char>(), "char"},
        {NameOf<bool>(), "bool"},
        {NameOf<double>(), "double"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong name.
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(MetaTypeName, OneIdentityPerTypeAndLongsStayApart) {
    // Compares the TypeInfoOf results themselves, not their names.
    EXPECT_EQ(TypeInfoOf<names::Handle<names::String>>(), TypeInfoOf<names::Handle<names::String>>());
    EXPECT_NE(TypeInfoOf<Long>(), TypeInfoOf<int>());
    EXPECT_NE(TypeInfoOf<ULong>(), TypeInfoOf<unsigned int>());
    static_assert(sizeof(Long) == 4 && sizeof(ULong) == 4);
    // Equal size is not enough: Long must also be a distinct type from int32_t, or the two could
    // not have different names.
    static_assert(!std::is_same_v<Long, int32_t> && !std::is_same_v<ULong, uint32_t>);
    ULong crc = 0xFFFFFFFFu;
    crc += 1;
    EXPECT_EQ(static_cast<uint32_t>(crc), 0u);  // wraps at 32 bits
    Long l = -5;
    EXPECT_EQ(l * 2, -10);
}

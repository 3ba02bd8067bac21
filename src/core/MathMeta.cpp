// Class descriptions and own meta operations of the math value types.
#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Flags.h"
#include "core/MathText.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/Range.h"
#include "core/Rect.h"
#include "core/TRange.h"
#include "core/TRect.h"
#include "core/Transform.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaReport.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

#include <cstring>

namespace {

// Used by Vector2, Vector3, Quaternion, Color and TRange<float>. Rect, TRect<float>, Range,
// BoundingBox and Flags set ClassFlag_NotBlocked alone, while Transform and Polar set no flags.
constexpr uint32_t kValueFlags = ClassFlag_NotBlocked | ClassFlag_Intrinsic;

// The inner quotation marks are part of each operation name, here and in the names Flags
// registers.
constexpr const char* kSerializeName = "\"MetaOp_Serialize\"";
constexpr const char* kToStringName = "\"MetaOp_ToStringID\"";
constexpr const char* kFromStringName = "\"MetaOp_FromStringID\"";
constexpr const char* kEquivalenceName = "\"MetaOp_EquivalenceID\"";

// The text operations: user data is the String that receives or holds the text.
template <class T>
MetaOpResult ToStringOf(void* object, void* userData) {
    *static_cast<String*>(userData) = ToText(*static_cast<const T*>(object));
    return eMetaOpSuccess;
}

// Parse is a template argument, so each instance is bound to one parser at compile time. The whole
// object is overwritten with what the parser returns, and the result is success whatever the text
// was.
template <class T, T (*Parse)(const char*)>
MetaOpResult FromStringOf(void* object, void* userData) {
    // Parsed from a copy: the text may be the object's own member.
    String text = *static_cast<const String*>(userData);
    *static_cast<T*>(object) = Parse(text.c_str());
    return eMetaOpSuccess;
}

// Each float by itself, in order; user data is the MetaStream.
MetaOpResult SerializeFloats(float* const (&components)[4], int count, void* userData) {
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // The order of the pointers is the order in the stream, so changing it in a caller changes the
    // stored layout. Entries from count onwards are not touched.
    for (int i = 0; i < count; ++i)
        SerializeIntrinsic(*components[i], stream);
    // The stream is asked once, after the last float, so a failure does not cut the loop short.
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

// Gives the answer twice, in mbEqual and in the result. eMetaOpFail here means that the values
// differ, not that the comparison went wrong. mpOther must point to a T as well, since the cast is
// unchecked. Equal can be a function pointer or a lambda.
template <class T, class Equal>
MetaOpResult EquivalenceOf(void* object, void* userData, Equal equal) {
    auto* info = static_cast<MetaEquivalenceInfo*>(userData);
    info->mbEqual = equal(*static_cast<const T*>(object), *static_cast<const T*>(info->mpOther));
    return info->mbEqual ? eMetaOpSuccess : eMetaOpFail;
}

}  // namespace

// Unlike Vector3, Vector2 registers no operations of its own, only its flags and two members.
MetaClassDescription* Vector2::RegisterMetaMembers() {
    MetaRegistrar<Vector2> r;
    r.Flags(kValueFlags);
    r.Member<&Vector2::x>("x");
    r.Member<&Vector2::y>("y");
    return r.Done();
}

// Binds the four handlers below. MetaSerialize lists the floats itself instead of walking the
// members registered here, so a component added to this list has to be added there too.
MetaClassDescription* Vector3::RegisterMetaMembers() {
    MetaRegistrar<Vector3> r;
    r.Flags(kValueFlags);
    r.Operation<eMetaOpSerialize>(kSerializeName, &Vector3::MetaSerialize);
    r.Operation<eMetaOpToString>(kToStringName, &Vector3::MetaToString);
    r.Operation<eMetaOpFromString>(kFromStringName, &Vector3::MetaFromString);
    r.Operation<eMetaOpEquivalence>(kEquivalenceName, &Vector3::MetaEquivalence);
    r.Member<&Vector3::x>("x");
    r.Member<&Vector3::y>("y");
    r.Member<&Vector3::z>("z");
    return r.Done();
}

MetaOpResult Vector3::MetaSerialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                    void* userData) {
    auto& v = *static_cast<Vector3*>(object);
    // The null fills the fourth place of the fixed-size array; with a count of 3 the loop stops at
    // index 2 and does not dereference it.
    return SerializeFloats({&v.x, &v.y, &v.z, nullptr}, 3, userData);
}

MetaOpResult Vector3::MetaToString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                   void* userData) {
    return ToStringOf<Vector3>(object, userData);
}

MetaOpResult Vector3::MetaFromString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                     void* userData) {
    return FromStringOf<Vector3, Vector3FromText>(object, userData);
}

MetaOpResult Vector3::MetaEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*,
                                      void* userData) {
    // Vector3 supplies its own Equivalent function, as Polar does, where Quaternion and Color
    // compare with operator==.
    return EquivalenceOf<Vector3>(object, userData, &Vector3::Equivalent);
}

// Registers the same four operations as Vector3. w comes last both in the member list and in the
// stream.
MetaClassDescription* Quaternion::RegisterMetaMembers() {
    MetaRegistrar<Quaternion> r;
    r.Flags(kValueFlags);
    r.Operation<eMetaOpSerialize>(kSerializeName, &Quaternion::MetaSerialize);
    r.Operation<eMetaOpToString>(kToStringName, &Quaternion::MetaToString);
    r.Operation<eMetaOpFromString>(kFromStringName, &Quaternion::MetaFromString);
    r.Operation<eMetaOpEquivalence>(kEquivalenceName, &Quaternion::MetaEquivalence);
    r.Member<&Quaternion::x>("x");
    r.Member<&Quaternion::y>("y");
    r.Member<&Quaternion::z>("z");
    r.Member<&Quaternion::w>("w");
    return r.Done();
}

MetaOpResult Quaternion::MetaSerialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                       void* userData) {
    auto& q = *static_cast<Quaternion*>(object);
    return SerializeFloats({&q.x, &q.y, &q.z, &q.w}, 4, userData);
}

MetaOpResult Quaternion::MetaToString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                      void* userData) {
    return ToStringOf<Quaternion>(object, userData);
}

MetaOpResult Quaternion::MetaFromString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                        void* userData) {
    return FromStringOf<Quaternion, QuaternionFromText>(object, userData);
}

MetaOpResult Quaternion::MetaEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData) {
    // The lambda turns operator== into a callable that EquivalenceOf can take.
    return EquivalenceOf<Quaternion>(object, userData,
                                     [](const Quaternion& a, const Quaternion& b) { return a == b; });
}

// Described by its two members alone, with no class flags and no operations registered here.
MetaClassDescription* Transform::RegisterMetaMembers() {
    MetaRegistrar<Transform> r;
    r.Member<&Transform::mRot>("mRot");
    r.Member<&Transform::mTrans>("mTrans");
    return r.Done();
}

// Has text and equivalence operations but, unlike Vector3 and Quaternion, no serialize operation
// of its own.
MetaClassDescription* Color::RegisterMetaMembers() {
    MetaRegistrar<Color> r;
    r.Flags(kValueFlags);
    r.Operation<eMetaOpToString>(kToStringName, &Color::MetaToString);
    r.Operation<eMetaOpFromString>(kFromStringName, &Color::MetaFromString);
    r.Operation<eMetaOpEquivalence>(kEquivalenceName, &Color::MetaEquivalence);
    // The limits are passed as text and only describe the member. MetaFromString does not apply
    // them: if ColorFromText returned a red of 1.5, 1.5 would be stored.
    r.Member<&Color::r>("r").Label("Red").Range("0.0", "1.0");
    r.Member<&Color::g>("g").Label("Green").Range("0.0", "1.0");
    r.Member<&Color::b>("b").Label("Blue").Range("0.0", "1.0");
    r.Member<&Color::a>("a").Label("Alpha").Range("0.0", "1.0");
    return r.Done();
}

MetaOpResult Color::MetaToString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                 void* userData) {
    return ToStringOf<Color>(object, userData);
}

MetaOpResult Color::MetaFromString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                   void* userData) {
    return FromStringOf<Color, ColorFromText>(object, userData);
}

MetaOpResult Color::MetaEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*,
                                    void* userData) {
    return EquivalenceOf<Color>(object, userData, [](const Color& a, const Color& b) { return a == b; });
}

// The horizontal pair comes first, then the vertical pair; TRect<float> registers its members in
// the same order.
MetaClassDescription* Rect::RegisterMetaMembers() {
    MetaRegistrar<Rect> r;
    r.Flags(ClassFlag_NotBlocked);
    r.Member<&Rect::left>("left");
    r.Member<&Rect::right>("right");
    r.Member<&Rect::top>("top");
    r.Member<&Rect::bottom>("bottom");
    return r.Done();
}

// An explicit specialisation for TRect<float> alone, so a change here does not reach a TRect of
// another element type.
template <>
MetaClassDescription* TRect<float>::RegisterMetaMembers() {
    MetaRegistrar<TRect<float>> r;
    r.Flags(ClassFlag_NotBlocked);
    r.Member<&TRect<float>::left>("left");
    r.Member<&TRect<float>::right>("right");
    r.Member<&TRect<float>::top>("top");
    r.Member<&TRect<float>::bottom>("bottom");
    return r.Done();
}

MetaClassDescription* Range::RegisterMetaMembers() {
    MetaRegistrar<Range> r;
    r.Flags(ClassFlag_NotBlocked);
    r.Member<&Range::min>("min");
    r.Member<&Range::max>("max");
    return r.Done();
}

// Has the same member names as Range but uses kValueFlags, so it also carries ClassFlag_Intrinsic,
// which Range does not.
template <>
MetaClassDescription* TRange<float>::RegisterMetaMembers() {
    MetaRegistrar<TRange<float>> r;
    r.Flags(kValueFlags);
    r.Member<&TRange<float>::min>("min");
    r.Member<&TRange<float>::max>("max");
    return r.Done();
}

// Equivalence is the only operation registered here. The labels state the unit of both angles, so
// values shown under them must stay in radians.
MetaClassDescription* Polar::RegisterMetaMembers() {
    MetaRegistrar<Polar> r;
    r.Operation<eMetaOpEquivalence>(kEquivalenceName, &Polar::MetaEquivalence);
    r.Member<&Polar::mR>("mR").Label("Distance (r)");
    r.Member<&Polar::mTheta>("mTheta").Label("Yaw Radians (theta)");
    r.Member<&Polar::mPhi>("mPhi").Label("Pitch Radians (phi)");
    return r.Done();
}

MetaOpResult Polar::MetaEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*,
                                    void* userData) {
    return EquivalenceOf<Polar>(object, userData, &Polar::Equivalent);
}

// Both corners are registered as whole members, minimum first, and no operations are attached.
MetaClassDescription* BoundingBox::RegisterMetaMembers() {
    MetaRegistrar<BoundingBox> r;
    r.Flags(ClassFlag_NotBlocked);
    r.Member<&BoundingBox::mMin>("mMin");
    r.Member<&BoundingBox::mMax>("mMax");
    return r.Done();
}

// r.Flags sets the class flags of the description and has nothing to do with the mFlags value that
// a Flags object holds.
MetaClassDescription* Flags::RegisterMetaMembers() {
    MetaRegistrar<Flags> r;
    r.Flags(ClassFlag_NotBlocked);
    r.Operation<eMetaOpConvertFrom>("\"MetaOp_ConvertFrom\"", &Flags::MetaConvertFrom);
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &Flags::MetaAddToPanel);
    r.Member<&Flags::mFlags>("mFlags");
    return r.Done();
}

// Accepts int as the only source type, recognised by comparing description pointers rather than
// names. The engine's Long is also 32 bits wide but has its own description, so it is refused.
MetaOpResult Flags::MetaConvertFrom(void* object, MetaClassDescription* cls, MetaMemberDescription*,
                                    void* userData) {
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    if (info->mpFromObjDescription == GetMetaClassDescription<int>()) {
        // Copies the 32 bits unchanged, with no numeric conversion: a source of -1 arrives with
        // all 32 bits set.
        std::memcpy(&static_cast<Flags*>(object)->mFlags, info->mpFromObject, sizeof(int32_t));
        return eMetaOpSuccess;
    }
    // Any other source type ends here, with mFlags left as it was; the report names both the
    // source and the target class.
    MetaReportConvertFailure(info->mpFromObjDescription, cls);
    return eMetaOpFail;
}

// Leaves the panel as it is and still reports success. No argument is read.
MetaOpResult Flags::MetaAddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

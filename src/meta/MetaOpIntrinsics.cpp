/*
 * Gives the built-in value types, String, Vector3 and script enumerations their text, wheel,
 * checksum, comparison, interpolation and conversion behaviour. Each operation gets the untyped
 * address of a value and casts it without a check, so correctness rests on the tables pairing a
 * type with a function that fits it. The Register functions hold those tables and pass them
 * through InstallAll to the class descriptions, from where the operations are later looked up by
 * id. Input and output travel through the user-data pointer, whose meaning changes with the
 * operation: a String, an info record, or for the wheel an integer.
 */
#include "meta/MetaOpIntrinsics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/CRC32.h"
#include "core/Flags.h"
#include "core/Long.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaReport.h"
#include "meta/MetaSerialize.h"
#include "platform/KeyboardState.h"

namespace {

// ConvertFrom_Int compares these pointers directly, so it relies on a type having one description.
template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// One table row. The type is dereferenced during installation and must not be null.
struct Install {
    MetaClassDescription* type;
    MetaOperation fn;
};

// Fills one static entry per type and installs it; `entries` outlives the run.
template <size_t N>
void InstallAll(MetaOperationEntry (&entries)[N], int32_t id, const char* name, const Install (&types)[N])
{
    // N is deduced from both arrays, so a table with more or fewer rows than its entry array does
    // not compile. The description receives the entry's address, which is why callers pass static
    // arrays.
    for (size_t i = 0; i < N; ++i) {
        entries[i] = MetaOperationEntry{id, name, types[i].fn};
        types[i].type->InstallOperation(&entries[i]);
    }
}

// Space, plus the run from tab to carriage return, which also takes in newline, vertical tab and
// form feed. No locale is consulted.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal text to a 32-bit value: leading blanks and one sign, digits up to
// the first other character, 0 without digits. The exact value is taken
// modulo 2^32, so "-1" and "4294967295" read alike.
uint32_t ParseDecimal32(const char* s)
{
    while (IsBlank(*s))
        ++s;
    // The sign is only remembered here and applied after the digits. A second sign is no digit, so
    // "--5" gives 0.
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    uint32_t value = 0;
    // Unsigned arithmetic makes the overflow well defined: "4294967297" ends as 1.
    for (; *s >= '0' && *s <= '9'; ++s)
        value = value * 10u + uint32_t(*s - '0');
    return negative ? 0u - value : value;
}

// Decimal floating-point text: leading blanks, one sign, digits with an
// optional point and exponent, up to the first character that does not fit;
// 0 without a number. Independent of the process locale.
float ParseFloat(const char* s)
{
    while (IsBlank(*s))
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    // from_chars would itself accept a minus, "inf" or "nan". Demanding a digit, or a point
    // followed by one, keeps those out, so "--5", "nan" and "." all give 0.
    if (!((*s >= '0' && *s <= '9') || (*s == '.' && s[1] >= '0' && s[1] <= '9')))
        return 0.0f;
    const char* end = s + std::strlen(s);
    // Read as a double, then rounded to float: the value a text names is the
    // double nearest to it, narrowed, not the float nearest to the text.
    double value = 0.0;
    // Trailing text is no error: "1.5x" gives 1.5 with stop at the x.
    auto [stop, error] = std::from_chars(s, end, value, std::chars_format::general);
    // On a range error from_chars leaves value unchanged, so the result is chosen from the
    // exponent's sign: "1e999" becomes infinity, "1e-999" zero.
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero.
        const char* e = s;
        while (e < stop && *e != 'e' && *e != 'E')
            ++e;
        bool tiny = e + 1 < stop && e[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    float narrowed;
    // Converting a double beyond the float range is undefined, so both cases above the largest
    // float are settled before the cast. "3.4028235e38" lies just above that float but under the
    // half step and gives the largest float; "3.5e38" gives infinity.
    if (value >= 0x1.ffffffp127) // at or past half a step above the largest float
        narrowed = std::numeric_limits<float>::infinity();
    else if (value > double(std::numeric_limits<float>::max()))
        narrowed = std::numeric_limits<float>::max();
    else
        narrowed = float(value);
    // The range checks above see only magnitudes because the sign comes last. It also survives on
    // zero: "-0" gives negative zero.
    return negative ? -narrowed : narrowed;
}

// Copies the bytes instead of casting the pointer, so int, unsigned int and ULong objects can all
// be read as a signed pattern.
int32_t ReadInt32(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// ---- ToString ----

MetaOpResult ToString_String(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    *static_cast<String*>(ud) = *static_cast<String*>(obj);
    return eMetaOpSuccess;
}

// Reads the byte as a number, so a nonzero value other than 1 prints "True" too; loading such a
// byte as a bool would be undefined.
MetaOpResult ToString_Bool(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    *static_cast<String*>(ud) = *static_cast<unsigned char*>(obj) ? "True" : "False";
    return eMetaOpSuccess;
}

// int, unsigned int and unsigned long alike: the 32-bit pattern printed signed.
MetaOpResult ToString_Int32(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    *static_cast<String*>(ud) = String::FromInt(ReadInt32(obj));
    return eMetaOpSuccess;
}

MetaOpResult ToString_Float(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    *static_cast<String*>(ud) = String::FromFloat(*static_cast<float*>(obj));
    return eMetaOpSuccess;
}

// ---- FromString ----


MetaOpResult FromString_String(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    *static_cast<String*>(obj) = *static_cast<String*>(ud);
    return eMetaOpSuccess;
}

MetaOpResult FromString_Bool(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    const String& text = *static_cast<String*>(ud);
    bool value = false;
    // Unrecognised text, the empty one included, overwrites the old value with false and still
    // counts as success.
    if (!ReadBoolText(std::string_view(text.c_str(), text.size()), value)) value = false;
    *static_cast<bool*>(obj) = value;
    return eMetaOpSuccess;
}

// Signedness does not matter to the stored bits: an unsigned 4294967295 is printed as "-1" by
// ToString_Int32, and that text restores the same pattern here.
MetaOpResult FromString_Int32(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    uint32_t v = ParseDecimal32(static_cast<String*>(ud)->c_str());
    std::memcpy(obj, &v, sizeof v);
    return eMetaOpSuccess;
}

// Text without a number stores 0 and reports success, so a caller cannot tell it from "0".
MetaOpResult FromString_Float(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    *static_cast<float*>(obj) = ParseFloat(static_cast<String*>(ud)->c_str());
    return eMetaOpSuccess;
}

// ---- MouseWheel ----

int32_t WheelDirection(void* ud) { return int32_t(reinterpret_cast<intptr_t>(ud)); }

// The user data is the wheel direction itself, not an address. Only its sign counts: 120 and 1
// both add one, while zero and negatives subtract one.
MetaOpResult MouseWheel_Int(void* obj, MetaClassDescription*, MetaMemberDescription* member, void* ud)
{
    // 32-bit arithmetic: the step wraps at the ends of the range.
    uint32_t step = WheelDirection(ud) > 0 ? 1u : 0xFFFFFFFFu;
    int32_t value = int32_t(uint32_t(ReadInt32(obj)) + step);
    // Limits are kept as text on the member and parsed at each step; without a member, or without
    // a text, that side is open. With a maximum of "10", a step up from 10 makes 11 and comes back
    // to 10. The maximum is applied last, so it wins if the two limits cross.
    if (member && member->mpMinText)
        value = std::max(value, int32_t(ParseDecimal32(member->mpMinText)));
    if (member && member->mpMaxText)
        value = std::min(value, int32_t(ParseDecimal32(member->mpMaxText)));
    std::memcpy(obj, &value, sizeof value);
    return eMetaOpSuccess;
}

MetaOpResult MouseWheel_Float(void* obj, MetaClassDescription*, MetaMemberDescription* member, void* ud)
{
    // Alt or Ctrl is tested first and so wins over Shift when both are held.
    float step = IsAltOrCtrlDown() ? 0.001f : KeyboardState::Get().IsKeyDown(VK_Shift) ? 1.0f : 0.05f;
    float& value = *static_cast<float*>(obj);
    // As with integers, a direction of zero steps down.
    value += WheelDirection(ud) > 0 ? step : -step;
    if (member && member->mpMinText)
        value = std::max(value, ParseFloat(member->mpMinText));
    if (member && member->mpMaxText)
        value = std::min(value, ParseFloat(member->mpMaxText));
    return eMetaOpSuccess;
}

// ---- ObjectState ----

template <size_t Width>
MetaOpResult ObjectState_Bytes(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* state = static_cast<MetaObjectStateInfo*>(ud);
    // The old checksum is fed back in, so a caller can run many values through one record. It must
    // set the starting value, since nothing here resets it.
    state->mChecksum = CRC32(state->mChecksum, obj, Width);
    return eMetaOpSuccess;
}

MetaOpResult ObjectState_String(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* state = static_cast<MetaObjectStateInfo*>(ud);
    const String& s = *static_cast<String*>(obj);
    // Only the characters are added, neither the length nor a terminator.
    state->mChecksum = CRC32(state->mChecksum, s.c_str(), uint32_t(s.length()));
    return eMetaOpSuccess;
}

// ---- Equivalence ----

template <size_t Width>
MetaOpResult Equivalence_Bytes(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* eq = static_cast<MetaEquivalenceInfo*>(ud);
    // A bitwise test, also for float and double: 0.0 and -0.0 differ, while a NaN equals another
    // with the same bits. Both objects must have at least Width bytes.
    eq->mbEqual = std::memcmp(obj, eq->mpOther, Width) == 0;
    return eMetaOpSuccess;
}

MetaOpResult Equivalence_String(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* eq = static_cast<MetaEquivalenceInfo*>(ud);
    const String& a = *static_cast<String*>(obj);
    const String& b = *static_cast<String*>(eq->mpOther);
    // Comparing lengths first keeps memcmp inside both texts and makes "ab" differ from "abc".
    // Case matters.
    eq->mbEqual = a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0;
    return eMetaOpSuccess;
}

// ---- Interpolate ----

// Toward the target in double precision, truncated toward zero.
template <class V>
V InterpolateInteger(V a, V b, float f)
{
    // A double holds every 32-bit integer exactly, and the difference of two cannot overflow it.
    // Halfway from 10 to 13 is 11.5, stored as 11; from -10 to -13 it is -11.
    double r = std::trunc(double(a) + (double(b) - double(a)) * double(f));
    // A fraction outside 0 to 1 can leave the type's range, where the cast back would be
    // undefined. For an unsigned value, 10 toward 0 at fraction 2 gives -10, which is held at 0.
    r = std::clamp(r, double(std::numeric_limits<V>::min()), double(std::numeric_limits<V>::max()));
    return V(r);
}

// Values without steps between them take the target from halfway on.
template <class T>
MetaOpResult Interpolate_Step(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaInterpolateInfo*>(ud);
    if (info->mFraction >= 0.5f)
        *static_cast<T*>(obj) = *static_cast<T*>(info->mpTarget);
    return eMetaOpSuccess;
}

// The object is both start and result, so a repeated call continues from the moved value: 0 toward
// 100 at 0.5 gives 50, then 75.
MetaOpResult Interpolate_Int(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaInterpolateInfo*>(ud);
    int32_t v = InterpolateInteger(ReadInt32(obj), ReadInt32(info->mpTarget), info->mFraction);
    std::memcpy(obj, &v, sizeof v);
    return eMetaOpSuccess;
}

MetaOpResult Interpolate_ULong(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaInterpolateInfo*>(ud);
    ULong& a = *static_cast<ULong*>(obj);
    // Naming uint32_t makes the arithmetic and the clamp unsigned, so values above 2147483647 are
    // not taken as negative.
    a = InterpolateInteger<uint32_t>(a, *static_cast<ULong*>(info->mpTarget), info->mFraction);
    return eMetaOpSuccess;
}

// The fraction is not limited: from 1 to 3, a fraction of 2 gives 5.
float Lerp(float a, float b, float f) { return a + (b - a) * f; }

MetaOpResult Interpolate_Float(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaInterpolateInfo*>(ud);
    float& a = *static_cast<float*>(obj);
    a = Lerp(a, *static_cast<float*>(info->mpTarget), info->mFraction);
    return eMetaOpSuccess;
}

MetaOpResult Interpolate_Vector3(void* obj, MetaClassDescription*, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaInterpolateInfo*>(ud);
    Vector3& a = *static_cast<Vector3*>(obj);
    const Vector3& b = *static_cast<Vector3*>(info->mpTarget);
    a = Vector3(Lerp(a.x, b.x, info->mFraction), Lerp(a.y, b.y, info->mFraction), Lerp(a.z, b.z, info->mFraction));
    return eMetaOpSuccess;
}

// ---- ConvertFrom ----

MetaOpResult ConvertFrom_ULong(void* obj, MetaClassDescription* cls, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaConvertFromInfo*>(ud);
    // The source's description is dereferenced here and must not be null. A match copies the bits,
    // so an int of -1 becomes 4294967295; any other source is reported and leaves the destination
    // untouched.
    if (info->mpFromObjDescription->mpTypeInfo == Desc<int>()->mpTypeInfo) {
        std::memcpy(obj, info->mpFromObject, sizeof(int32_t));
        return eMetaOpSuccess;
    }
    MetaReportConvertFailure(info->mpFromObjDescription, cls);
    return eMetaOpFail;
}

MetaOpResult ConvertFrom_Int(void* obj, MetaClassDescription* cls, MetaMemberDescription*, void* ud)
{
    auto* info = static_cast<MetaConvertFromInfo*>(ud);
    MetaClassDescription* from = info->mpFromObjDescription;
    // Copies four bytes with no range check: an unsigned 3000000000 becomes -1294967296. For Flags
    // this takes the object's first four bytes as the value.
    if (from == Desc<Flags>() || from == Desc<unsigned int>()) {
        std::memcpy(obj, info->mpFromObject, sizeof(int32_t));
        return eMetaOpSuccess;
    }
    MetaReportConvertFailure(from, cls);
    return eMetaOpFail;
}

// The operations that work on a value's bytes: one function per width
// (1, 2, 4, 8 bytes) and one for String.
void InstallByWidth(MetaOperationEntry (&entries)[11], int32_t id, const char* name, const MetaOperation (&byWidth)[4],
                    MetaOperation ofString)
{
    // The width is picked by hand for each row, and the chosen function reads that many bytes, so
    // a row must agree with the size of its type.
    InstallAll(entries, id, name,
               {{Desc<bool>(), byWidth[0]},
                {Desc<char>(), byWidth[0]},
                {Desc<unsigned char>(), byWidth[0]},
                {Desc<short>(), byWidth[1]},
                {Desc<unsigned short>(), byWidth[1]},
                {Desc<int>(), byWidth[2]},
                {Desc<Long>(), byWidth[2]},
                {Desc<ULong>(), byWidth[2]},
                {Desc<float>(), byWidth[2]},
                {Desc<double>(), byWidth[3]},
                {Desc<String>(), ofString}});
}

} // namespace

void RegisterIntrinsicToString()
{
    static MetaOperationEntry entries[6];
    InstallAll(entries, eMetaOpToString, "MetaOp_ToString - Intrinsic",
               {{Desc<String>(), ToString_String},
                {Desc<bool>(), ToString_Bool},
                {Desc<int>(), ToString_Int32},
                {Desc<float>(), ToString_Float},
                {Desc<ULong>(), ToString_Int32},
                {Desc<unsigned int>(), ToString_Int32}});
}

// Covers the same six types as the ToString table, so a type that can be printed can also be read.
void RegisterIntrinsicFromString()
{
    static MetaOperationEntry entries[6];
    InstallAll(entries, eMetaOpFromString, "MetaOp_FromString - Intrinsic",
               {{Desc<String>(), FromString_String},
                {Desc<bool>(), FromString_Bool},
                {Desc<int>(), FromString_Int32},
                {Desc<unsigned int>(), FromString_Int32},
                {Desc<float>(), FromString_Float},
                {Desc<ULong>(), FromString_Int32}});
}

void RegisterIntrinsicMouseWheel()
{
    static MetaOperationEntry entries[2];
    InstallAll(entries, eMetaOpMouseWheel, "MetaOp_MouseWheelID - Intrinsic",
               {{Desc<int>(), MouseWheel_Int}, {Desc<float>(), MouseWheel_Float}});
}

void RegisterIntrinsicObjectState()
{
    static MetaOperationEntry entries[11];
    InstallByWidth(entries, eMetaOpObjectState, "MetaOperation_ObjectState - Intrinsic",
                   {ObjectState_Bytes<1>, ObjectState_Bytes<2>, ObjectState_Bytes<4>, ObjectState_Bytes<8>},
                   ObjectState_String);
}

void RegisterIntrinsicEquivalence()
{
    static MetaOperationEntry entries[11];
    InstallByWidth(entries, eMetaOpEquivalence, "MetaOperation_Equivalence - Intrinsic",
                   {Equivalence_Bytes<1>, Equivalence_Bytes<2>, Equivalence_Bytes<4>, Equivalence_Bytes<8>},
                   Equivalence_String);
}

// String and bool have no values in between and use the step form; the numeric rows and Vector3
// move gradually.
void RegisterIntrinsicInterpolate()
{
    static MetaOperationEntry entries[6];
    InstallAll(entries, eMetaOpInterpolate, "MetaOp_InterpolateID - Intrinsic",
               {{Desc<String>(), Interpolate_Step<String>},
                {Desc<bool>(), Interpolate_Step<bool>},
                {Desc<int>(), Interpolate_Int},
                {Desc<float>(), Interpolate_Float},
                {Desc<ULong>(), Interpolate_ULong},
                {Desc<Vector3>(), Interpolate_Vector3}});
}

// The directions taken are int to ULong, and Flags or unsigned int to int.
void RegisterIntrinsicConvertFrom()
{
    static MetaOperationEntry entries[2];
    InstallAll(entries, eMetaOpConvertFrom, "MetaOperation_ConvertFrom - Intrinsic",
               {{Desc<ULong>(), ConvertFrom_ULong}, {Desc<int>(), ConvertFrom_Int}});
}

void InstallScriptEnumOperations(MetaClassDescription* description)
{
    // Shared by every such description; the value behaves as its text.
    static MetaOperationEntry equivalence{eMetaOpEquivalence, "MetaOp_EquivalenceID", Equivalence_String};
    static MetaOperationEntry toString{eMetaOpToString, "MetaOp_ToStringID", ToString_String};
    static MetaOperationEntry fromString{eMetaOpFromString, "MetaOp_FromStringID", FromString_String};
    // From here on the description's objects are cast to String by all three operations, so it may
    // only describe values that are a String at their own address. Comparison is by exact
    // characters, case included.
    description->InstallOperation(&equivalence);
    description->InstallOperation(&toString);
    description->InstallOperation(&fromString);
}

// The entries are function statics, so running this again would refill the same records with equal
// contents rather than create new ones.
void InstallIntrinsicOperations()
{
    RegisterIntrinsicSerialize();
    RegisterIntrinsicToString();
    RegisterIntrinsicFromString();
    RegisterIntrinsicMouseWheel();
    RegisterIntrinsicObjectState();
    // (the creators of keyframed values and mixers stood here; the animation code installs
    // them, see InstallIntrinsicCreators. The placeholder after them installed nothing.)
    RegisterIntrinsicEquivalence();
    RegisterIntrinsicInterpolate();
    RegisterIntrinsicConvertFrom();
}

// The result says whether the text was recognised, not what it means: "F" returns true with value
// set to false. Case and blanks count, so "tRUE" and " true" are refused.
bool ReadBoolText(std::string_view text, bool& value)
{
    static constexpr std::string_view kTrue[] = {"true", "1", "True", "TRUE", "t", "T"};
    static constexpr std::string_view kFalse[] = {"false", "0", "False", "FALSE", "f", "F"};
    // The comma assigns value first and then returns its right operand, the true that reports a
    // match; the loop below does the same for false.
    for (std::string_view t : kTrue)
        if (text == t) return value = true, true;
    for (std::string_view f : kFalse)
        if (text == f) return value = false, true;
    return false;
}

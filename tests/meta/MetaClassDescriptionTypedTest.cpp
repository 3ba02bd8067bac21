/*
 * Tests the descriptions built from C++ classes: creating, copying, destroying and deleting
 * objects through them, walking to base classes, finding an object's dynamic type, and describing
 * intrinsics, enumeration wrappers and containers. Probe types count their constructors and
 * destructors, while the engine heap's byte count shows whether blocks came and went. The class
 * hierarchies place bases away from offset zero, so a missed pointer adjustment shows up as a
 * wrong address.
 */
#include "meta/MetaClassDescription_Typed.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "meta/EnumBase.h"

namespace typed {

// Lifecycle probes: one instantiation per profile.
struct Counts {
    int constructed = 0, copied = 0, destroyed = 0;
};
// K picks the profile. Each instantiation has its own static counts, so profiles do not disturb
// one another. The default mValue of 7 differs from the 42 that Observe gives its source, which
// tells a copy from a newly constructed object.
template <int K>
struct Probe {
    static inline Counts counts;
    int mValue = 7;
    Probe() { ++counts.constructed; }
    Probe(const Probe& other) : mValue(other.mValue) { ++counts.copied; }
    ~Probe() { ++counts.destroyed; }
};

// A hierarchy shaped like the engine's keyframed values: the polymorphic root lies
// inside the second base, at a distance from the object's start.
struct Tag {
    // The virtual destructor and the int give this part a size of its own, which pushes ValueRoot
    // away from the start of Animated.
    virtual ~Tag() = default;
    int mTag = 1;
};
struct ValueRoot {
    virtual ~ValueRoot() = default;
    // These two virtuals turn a pointer to this part into the whole object's description and
    // address. A derived class has to override both, or the description and the address would
    // disagree.
    virtual MetaClassDescription* GetClassDescription() { return GetMetaClassDescription<ValueRoot>(); }
    virtual void* GetObject() { return this; }
    int mFlags = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<ValueRoot> r;
        r.Member<&ValueRoot::mFlags>("mFlags");
        return r.Done();
    }
};
struct Animated : Tag, ValueRoot {
    float mValue = 0;
    MetaClassDescription* GetClassDescription() override { return GetMetaClassDescription<Animated>(); }
    // Here this is the start of Animated, so the void* holds that address and not the one of the
    // ValueRoot part.
    void* GetObject() override { return this; }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Animated> r;
        r.Base<ValueRoot>("Baseclass_ValueRoot");
        r.Member<&Animated::mValue>("mValue");
        return r.Done();
    }
};
// No registration function, so it can be listed as a base while mTransaction stays undescribed.
struct KeyIface {
    virtual ~KeyIface() = default;
    int mTransaction = 0;
};
// KeyIface lies at the start, Animated after it, and ValueRoot deeper inside Animated. Reaching
// ValueRoot thus takes two nonzero offsets, and reaching KeyIface none.
struct Keyed : KeyIface, Animated {
    static inline int sDestroyed = 0;
    float mMinVal = 0, mMaxVal = 1;
    ~Keyed() override { ++sDestroyed; }
    MetaClassDescription* GetClassDescription() override { return GetMetaClassDescription<Keyed>(); }
    void* GetObject() override { return this; }
    static MetaClassDescription* RegisterMetaMembers() {
        ++sRegistrations;
        MetaRegistrar<Keyed> r;
        // The second base is listed first, as the engine's keyframed values do.
        r.Base<Animated>("Baseclass_AnimatedValueInterface<T>");
        r.Base<KeyIface>("Baseclass_KeyframedValueInterface");
        r.Member<&Keyed::mMinVal>("mMinVal");
        r.Member<&Keyed::mMaxVal>("mMaxVal");
        return r.Done();
    }
    static inline int sRegistrations = 0;
};

// Two paths to one base, and a member that merely holds a value of it.
struct Root {
    int mRoot = 0;
};
struct Left : Root {
    int mLeft = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Left> r;
        r.Base<Root>("Baseclass_Root");
        return r.Done();
    }
};
struct Right : Root {
    int mRight = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Right> r;
        r.Base<Root>("Baseclass_Root");
        return r.Done();
    }
};
// Holds two separate Root parts. Right is registered first although Left comes first in the
// declaration, so a search in member order and one in declaration order give different addresses.
struct Twice : Left, Right {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Twice> r;
        r.Base<Right>("Baseclass_Right");
        r.Base<Left>("Baseclass_Left");
        return r.Done();
    }
};
struct Holder {
    int mPad = 0;
    Root mRoot;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Holder> r;
        r.Member<&Holder::mPad>("mPad");
        r.Member<&Holder::mRoot>("mRoot");
        return r.Done();
    }
};

struct Huge {
    static inline int sConstructed = 0;
    // 2^37 + 16 bytes, which is 16 once cut to 32 bits: an allocation size truncated on the way
    // would ask for 16 bytes and succeed, and the test would see a pointer where it expects null.
    char mBytes[(size_t(1) << 37) + 16];
    Huge() { ++sConstructed; }
};
struct Throws {
    // Leaves New with an allocated block and no object in it, the case in which the block has to
    // be given back.
    Throws() { throw std::runtime_error("no"); }
};

// An enumeration wrapper as the engine's subsystems declare them.
struct Camera {
    enum Mode { eNone = 1, eLookAt = 2, eOrbit = 3 };
    // EnumBase is an empty base and adds no bytes, so mVal sits at offset zero and the wrapper is
    // as large as its enum, 4 bytes.
    struct EnumMode : EnumBase {
        Mode mVal;
        static MetaClassDescription* RegisterMetaMembers() {
            return RegisterEnumWrapper<EnumMode, &EnumMode::mVal>({{"eNone", 1}, {"eLookAt", 2}, {"eOrbit", 3}});
        }
    };
};

struct Linked : ListNode<Linked> {};

}  // namespace typed

// One partial specialisation names every instantiation, with K as an integer argument in the name.
// Probe<0> has no lifecycle line below and so runs with the default one.
template <int K> struct MetaTypeName<typed::Probe<K>> : MetaTemplateName<"struct Probe", MetaIntArg<K>> {};
template <> struct MetaLifecycleOf<typed::Probe<1>> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
template <> struct MetaLifecycleOf<typed::Probe<2>> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
template <> struct MetaLifecycleOf<typed::Probe<3>> : MetaLifecycleIs<MetaLifecycle::PlacedOnly> {};
template <> struct MetaLifecycleOf<typed::Probe<4>> : MetaLifecycleIs<MetaLifecycle::Inert> {};
template <> struct MetaTypeName<typed::Tag> : MetaNamed<"class Tag"> {};
template <> struct MetaTypeName<typed::ValueRoot> : MetaNamed<"class ValueRoot"> {};
template <> struct MetaTypeName<typed::Animated> : MetaNamed<"class Animated"> {};
template <> struct MetaTypeName<typed::KeyIface> : MetaNamed<"class KeyIface"> {};
template <> struct MetaTypeName<typed::Keyed> : MetaNamed<"class Keyed"> {};
template <> struct MetaTypeName<typed::Root> : MetaNamed<"class Root"> {};
template <> struct MetaTypeName<typed::Left> : MetaNamed<"class Left"> {};
template <> struct MetaTypeName<typed::Right> : MetaNamed<"class Right"> {};
template <> struct MetaTypeName<typed::Twice> : MetaNamed<"class Twice"> {};
template <> struct MetaTypeName<typed::Holder> : MetaNamed<"class Holder"> {};
template <> struct MetaTypeName<typed::Huge> : MetaNamed<"class Huge"> {};
template <> struct MetaTypeName<typed::Linked> : MetaNamed<"struct Linked"> {};
template <> struct MetaTypeName<typed::Throws> : MetaNamed<"class Throws"> {};
template <> struct MetaTypeName<typed::Camera::EnumMode> : MetaNamed<"struct Camera::EnumMode"> {};
template <> struct MetaTypeName<typed::Camera::Mode> : MetaNamed<"enum Camera::Mode"> {};

namespace {

using namespace typed;

// A getter called during static initialisation, before main.
MetaClassDescription* const gEarly = GetMetaClassDescription<Camera::EnumMode>();

size_t HeapBytes() { return EngineHeap::Get().GetBytesInUse(); }

// Results for one lifecycle. The defaulted comparison lets a whole row be checked at once, and the
// order of these fields is the order of the braces in OperationProfiles.
struct Observed {
    bool created, constructs, copies, destroys, deleteFrees;
    bool operator==(const Observed&) const = default;
};

// Runs New, Construct, CopyConstruct, Destroy and Delete for one profile and records which had an
// effect. Where an operation does nothing, its work is done by hand, so the next step still starts
// from the state it needs: a live object before a destructor, bare storage before a copy.
template <int K>
Observed Observe() {
    MetaClassDescription* d = GetMetaClassDescription<Probe<K>>();
    Counts& c = Probe<K>::counts;
    c = {};
    Observed seen{};
    size_t before = HeapBytes();
    void* made = d->New();
    seen.created = made != nullptr;
    if (!made) {
        EXPECT_EQ(HeapBytes(), before);
    }
    // Frees the object or, when New gave none, deletes null, which has to be accepted.
    d->Delete(made);

    alignas(Probe<K>) unsigned char raw[sizeof(Probe<K>)];
    Probe<K> source;
    source.mValue = 42;
    c = {};
    d->Construct(raw);
    seen.constructs = c.constructed == 1;
    // Null must be accepted here too; the call comes after the result is taken, so it cannot alter
    // it.
    d->Construct(nullptr);
    // The destructor call below needs an object here, whether or not Construct made one.
    if (!seen.constructs) ::new (raw) Probe<K>;
    c = {};
    reinterpret_cast<Probe<K>*>(raw)->~Probe<K>();
    d->CopyConstruct(raw, &source);
    // The count is tested first, so mValue is not read where no copy was built.
    seen.copies = c.copied == 1 && reinterpret_cast<Probe<K>*>(raw)->mValue == 42;
    d->CopyConstruct(nullptr, &source);
    if (!seen.copies) ::new (raw) Probe<K>;
    c = {};
    d->Destroy(raw);
    seen.destroys = c.destroyed == 1;
    if (!seen.destroys) reinterpret_cast<Probe<K>*>(raw)->~Probe<K>();

    // Delete of a block made outside the description.
    void* block = EngineAlloc(sizeof(Probe<K>));
    ::new (block) Probe<K>;
    // Measured with the block already allocated, so a lower count afterwards means that Delete
    // gave it back.
    before = HeapBytes();
    c = {};
    d->Delete(block);
    seen.deleteFrees = HeapBytes() < before;
    if (!seen.deleteFrees) {
        reinterpret_cast<Probe<K>*>(block)->~Probe<K>();
        EngineFree(block);
    } else {
        EXPECT_EQ(c.destroyed, 1);
    }
    d->Delete(nullptr);
    return seen;
}

// Columns: created, constructs, copies, destroys, deleteFrees. For K = 1 nothing can be built, yet
// destroying and freeing still work; K = 3 is nearly the reverse, working on storage handed to it
// but neither allocating nor freeing.
TEST(MetaTyped, OperationProfiles) {
    EXPECT_EQ(Observe<0>(), (Observed{true, true, true, true, true}));     // full
    EXPECT_EQ(Observe<1>(), (Observed{false, false, false, true, true}));  // not creatable
    EXPECT_EQ(Observe<2>(), (Observed{true, true, false, true, true}));    // not copyable
    EXPECT_EQ(Observe<3>(), (Observed{false, true, true, true, false}));   // placed only
    EXPECT_EQ(Observe<4>(), (Observed{false, false, false, false, false}));  // inert
}

TEST(MetaTyped, NewFailsCleanly) {
    size_t before = HeapBytes();
    EXPECT_EQ(GetMetaClassDescription<Huge>()->New(), nullptr);  // the heap cannot supply it
    // New has to give up before the constructor, which would otherwise run without memory.
    EXPECT_EQ(Huge::sConstructed, 0);
    EXPECT_EQ(HeapBytes(), before);
    EXPECT_THROW(GetMetaClassDescription<Throws>()->New(), std::runtime_error);
    EXPECT_EQ(HeapBytes(), before);  // the block went back
}

// Default initialisation would leave an int or a pointer indeterminate, so these checks hold New
// to zeroed values.
TEST(MetaTyped, NewStartsIntrinsicsAtZero) {
    int* i = static_cast<int*>(GetMetaClassDescription<int>()->New());
    ULong* u = static_cast<ULong*>(GetMetaClassDescription<ULong>()->New());
    void** p = static_cast<void**>(GetMetaClassDescription<void*>()->New());
    String* s = static_cast<String*>(GetMetaClassDescription<String>()->New());
    ASSERT_TRUE(i && u && p && s);
    EXPECT_EQ(*i, 0);
    EXPECT_EQ(static_cast<uint32_t>(*u), 0u);
    EXPECT_EQ(*p, nullptr);
    EXPECT_TRUE(s->empty());
    GetMetaClassDescription<int>()->Delete(i);
    GetMetaClassDescription<ULong>()->Delete(u);
    GetMetaClassDescription<void*>()->Delete(p);
    GetMetaClassDescription<String>()->Delete(s);
}

TEST(MetaTyped, IntrinsicDescriptions) {
    // Expected fields of one description. The flags in the rows are mostly plain numbers, so a
    // changed flag constant makes the test fail.
    struct Row {
        MetaClassDescription* d;
        const char* name;
        uint32_t flags;
        int32_t size;
    };
    const Row rows[] = {
        {GetMetaClassDescription<int>(), "int", 0x6, 4},
        {GetMetaClassDescription<Long>(), "long", 0x6, 4},
        {GetMetaClassDescription<ULong>(), "unsigned long", 0x6, 4},
        {GetMetaClassDescription<unsigned int>(), "unsigned int", 0x6, 4},
        {GetMetaClassDescription<bool>(), "bool", 0x6, 1},
        {GetMetaClassDescription<double>(), "double", 0x6, 8},
        {GetMetaClassDescription<String>(), "class String", 0x4, static_cast<int32_t>(sizeof(String))},
        {GetMetaClassDescription<Keyed*>(), "class Keyed *", 0, -1},
        {GetMetaClassDescription<EnumBase>(), "struct EnumBase", 0x1, 1},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.d->mpTypeName, row.name);
        EXPECT_EQ(row.d->mFlags, row.flags) << row.name;
        EXPECT_EQ(row.d->mClassSize, row.size) << row.name;
        EXPECT_EQ(row.d->mpFirstMember, nullptr) << row.name;
        EXPECT_EQ(MetaClassDescription::FindByName(row.name), row.d);
    }
    // Equal size and flags do not make two types one: each keeps its own description.
    EXPECT_NE(GetMetaClassDescription<Long>(), GetMetaClassDescription<int>());
    EXPECT_NE(GetMetaClassDescription<ULong>(), GetMetaClassDescription<unsigned int>());
}

TEST(MetaTyped, OneDescriptionBuiltOnceAndRebuiltAlikeAfterShutdown) {
    MetaClassDescription* d = GetMetaClassDescription<Keyed>();
    int registrations = Keyed::sRegistrations;
    EXPECT_EQ(GetMetaClassDescription<Keyed>(), d);
    EXPECT_EQ(Keyed::sRegistrations, registrations);

    // Copies the description into strings, because the shutdown tears down the members that
    // pointers would refer to. A member becomes one text of name, declared type, offset and flags,
    // in list order.
    auto snapshot = [](MetaClassDescription* c) {
        std::vector<std::string> fields{c->mpTypeName, std::to_string(c->mFlags), std::to_string(c->mClassSize)};
        for (MetaMemberDescription* m = c->mpFirstMember; m; m = m->mpNextMember)
            fields.push_back(std::string(m->mpName) + "|" + m->mpDeclaredType->name() + "|" +
                             std::to_string(m->mOffset) + "|" + std::to_string(m->mFlags));
        return fields;
    };
    std::vector<std::string> first = snapshot(d);
    MetaClassDescription::ShutdownAll();
    EXPECT_EQ(GetMetaClassDescription<Keyed>(), d);
    // One more registration at the same address: the call after the shutdown rebuilt the
    // description in place.
    EXPECT_EQ(Keyed::sRegistrations, registrations + 1);
    EXPECT_EQ(snapshot(d), first);
    EXPECT_EQ(MetaClassDescription::FindByName("class Keyed"), d);
}

TEST(MetaTyped, BaseClassMembers) {
    MetaClassDescription* d = GetMetaClassDescription<Keyed>();
    Keyed object;
    MetaMemberDescription* animated = d->mpFirstMember;
    ASSERT_NE(animated, nullptr);
    MetaMemberDescription* iface = animated->mpNextMember;
    ASSERT_NE(iface, nullptr);
    EXPECT_STREQ(animated->mpName, "Baseclass_AnimatedValueInterface<T>");
    EXPECT_STREQ(animated->mpDeclaredType->name(), "class Animated *");
    EXPECT_EQ(animated->mFlags, MemberFlag_BaseClass);
    // Measured on a live object, since offsetof does not apply to a base class.
    EXPECT_EQ(animated->mOffset, reinterpret_cast<char*>(static_cast<Animated*>(&object)) - reinterpret_cast<char*>(&object));
    EXPECT_NE(animated->mOffset, 0);
    EXPECT_EQ(animated->GetMemberTypeDescription(), GetMetaClassDescription<Animated>());
    EXPECT_STREQ(iface->mpName, "Baseclass_KeyframedValueInterface");
    EXPECT_EQ(iface->mOffset, 0);
    EXPECT_STREQ(iface->mpNextMember->mpName, "mMinVal");
    EXPECT_EQ(iface->mpNextMember->mOffset, reinterpret_cast<char*>(&object.mMinVal) - reinterpret_cast<char*>(&object));
    EXPECT_STREQ(iface->mpNextMember->mpNextMember->mpName, "mMaxVal");
    EXPECT_EQ(iface->mpNextMember->mpNextMember->mpNextMember, nullptr);
}

TEST(MetaTyped, CastToBase) {
    MetaClassDescription* keyed = GetMetaClassDescription<Keyed>();
    Keyed object;
    char* whole = reinterpret_cast<char*>(&object);
    EXPECT_EQ(keyed->CastToBase(&object, keyed), &object);
    EXPECT_EQ(keyed->CastToBase(nullptr, keyed), nullptr);
    EXPECT_EQ(keyed->CastToBase(&object, GetMetaClassDescription<KeyIface>()), static_cast<KeyIface*>(&object));
    EXPECT_EQ(keyed->CastToBase(&object, GetMetaClassDescription<Animated>()), static_cast<Animated*>(&object));
    // A base of a base: both offsets add.
    void* root = keyed->CastToBase(&object, GetMetaClassDescription<ValueRoot>());
    EXPECT_EQ(root, static_cast<ValueRoot*>(&object));
    // Animated begins with its Tag part, so ValueRoot lies beyond Animated's own start; a walk
    // that dropped the inner offset would fall short.
    EXPECT_GT(static_cast<char*>(root) - whole, reinterpret_cast<char*>(static_cast<Animated*>(&object)) - whole);
    EXPECT_EQ(keyed->mpFirstMember->mpMemberTypeDescription, GetMetaClassDescription<Animated>());  // cached
    EXPECT_EQ(keyed->CastToBase(&object, GetMetaClassDescription<Root>()), nullptr);

    // Two paths: the earlier base in member order wins.
    Twice twice;
    // With two Root parts a direct conversion would be ambiguous and not compile, so the expected
    // one is named through Right.
    EXPECT_EQ(GetMetaClassDescription<Twice>()->CastToBase(&twice, GetMetaClassDescription<Root>()),
              static_cast<Root*>(static_cast<Right*>(&twice)));
    // Holding a value of the class is not deriving from it.
    Holder holder;
    EXPECT_EQ(GetMetaClassDescription<Holder>()->CastToBase(&holder, GetMetaClassDescription<Root>()), nullptr);
}

TEST(MetaTyped, DynamicTypeAndDeleteThroughABasePart) {
    MetaClassDescription* root = GetMetaClassDescription<ValueRoot>();
    size_t before = HeapBytes();
    void* whole = GetMetaClassDescription<Keyed>()->New();
    ASSERT_NE(whole, nullptr);
    // Going through Keyed* makes the compiler apply the base offset; casting the void* straight to
    // ValueRoot* would keep the address and point at the wrong part.
    ValueRoot* part = static_cast<Keyed*>(whole);
    ASSERT_NE(static_cast<void*>(part), whole);

    // Both arguments are read and replaced: object goes in as the ValueRoot part and comes out as
    // the start of the Keyed, while type changes from ValueRoot to Keyed.
    void* object = part;
    MetaClassDescription* type = root;
    root->GetDynamicType(&object, &type);
    EXPECT_EQ(type, GetMetaClassDescription<Keyed>());
    EXPECT_EQ(object, whole);

    // A class that does not ask its objects reports itself and leaves the address.
    Holder holder;
    object = &holder;
    type = nullptr;
    GetMetaClassDescription<Holder>()->GetDynamicType(&object, &type);
    EXPECT_EQ(type, GetMetaClassDescription<Holder>());
    EXPECT_EQ(object, &holder);

    int destroyed = Keyed::sDestroyed;
    // part is not the address New returned, so Delete has to find the whole object and its real
    // type first. The destructor count and the heap reading show that one Keyed was destroyed and
    // its block returned.
    root->Delete(part);
    EXPECT_EQ(Keyed::sDestroyed, destroyed + 1);
    EXPECT_EQ(HeapBytes(), before);
}

TEST(MetaTyped, EnumerationWrapper) {
    MetaClassDescription* d = GetMetaClassDescription<Camera::EnumMode>();
    // The pointer fetched during static initialisation stays valid, since a getter's description
    // keeps its address even across a shutdown.
    EXPECT_EQ(gEarly, d);
    EXPECT_EQ(d->mFlags, 0x8008u);
    EXPECT_EQ(d->mClassSize, 4);
    ASSERT_NE(d->mOperations[eMetaOpConvertFrom], nullptr);
    EXPECT_STREQ(d->mOperations[eMetaOpConvertFrom]->mpName, "\"Meta_ConvertFrom\"");
    EXPECT_STREQ(d->mOperations[eMetaOpCreateKeyFramedValue]->mpName, "\"Meta_CreateKeyFramedValue\"");

    MetaMemberDescription* value = d->mpFirstMember;
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->mpName, "mVal");
    EXPECT_EQ(value->mFlags, MemberFlag_EnumValues);
    EXPECT_EQ(value->mOffset, 0);
    EXPECT_STREQ(value->mpDeclaredType->name(), "enum Camera::Mode");
    // The declared type is the enum itself, but the member is described as int, so the value can
    // be handled without knowing the enum.
    EXPECT_EQ(value->GetMemberTypeDescription(), GetMetaClassDescription<int>());
    std::vector<std::pair<std::string, int>> values;
    for (MetaEnumValue* v = value->mpEnumValues; v; v = v->mpNext) values.emplace_back(v->mpName, v->mValue);
    // The values come out in reverse: eNone, eLookAt, eOrbit went into RegisterEnumWrapper.
    EXPECT_EQ(values, (std::vector<std::pair<std::string, int>>{{"eOrbit", 3}, {"eLookAt", 2}, {"eNone", 1}}));

    MetaMemberDescription* base = value->mpNextMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mpName, "Baseclass_EnumBase");
    EXPECT_STREQ(base->mpDeclaredType->name(), "struct EnumBase *");
    EXPECT_EQ(base->mFlags, MemberFlag_BaseClass);
    EXPECT_EQ(base->mOffset, 0);
    EXPECT_EQ(base->mpNextMember, nullptr);

    // The int of a wrapper is read through its EnumBase part; an int converts in.
    Camera::EnumMode mode;
    mode.mVal = Camera::eLookAt;
    void* asBase = d->CastToBase(&mode, GetMetaClassDescription<EnumBase>());
    ASSERT_EQ(asBase, &mode);
    int orbit = Camera::eOrbit;
    MetaConvertFromInfo info{&orbit, GetMetaClassDescription<int>()};
    // info names the source value and its type. The int is stored as the enum, so mVal goes from 2
    // to 3.
    PerformMetaOperation(&mode, d, nullptr, eMetaOpConvertFrom, nullptr, &info);
    EXPECT_EQ(mode.mVal, Camera::eOrbit);
    float other = 2.0f;  // not an int: the default conversion, which has none for it
    info = {&other, GetMetaClassDescription<float>()};
    PerformMetaOperation(&mode, d, nullptr, eMetaOpConvertFrom, nullptr, &info);
    // Still 3, and not the 2 that a converted 2.0f would have given.
    EXPECT_EQ(mode.mVal, Camera::eOrbit);
}

}  // namespace

namespace {

TEST(MetaTyped, ContainersReachTheirContainerInterface) {
    MetaClassDescription* iface = GetMetaClassDescription<ContainerInterface>();
    // The interface cannot be created by itself; it is reached as a base of a container.
    EXPECT_EQ(iface->New(), nullptr);

    DCArray<String> strings;
    MetaClassDescription* array = GetMetaClassDescription<DCArray<String>>();
    EXPECT_STREQ(array->mpTypeName, "class DCArray<class String>");
    EXPECT_EQ(array->mFlags, static_cast<uint32_t>(ClassFlag_Container));
    EXPECT_EQ(array->mClassSize, static_cast<int32_t>(sizeof(DCArray<String>)));
    EXPECT_EQ(array->CastToBase(&strings, iface), static_cast<ContainerInterface*>(&strings));
    // The interface part sits at the start of the array, so the cast leaves the address as it was.
    EXPECT_EQ(array->CastToBase(&strings, iface), &strings);
    EXPECT_EQ(array->CastToBase(&strings, GetMetaClassDescription<String>()), nullptr);
    std::vector<std::string> members;
    for (MetaMemberDescription* m = array->mpFirstMember; m; m = m->mpNextMember) members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
    EXPECT_STREQ(array->mpFirstMember->mpDeclaredType->name(), "class ContainerInterface *");

    Map<String, String> map;
    MetaClassDescription* mapType = GetMetaClassDescription<Map<String, String>>();
    // The name keeps a space between two closing angle brackets. Lookups match the whole name, so
    // the spacing matters.
    EXPECT_STREQ(mapType->mpTypeName, "class Map<class String,class String,struct std::less<class String> >");
    EXPECT_EQ(mapType->CastToBase(&map, iface), static_cast<ContainerInterface*>(&map));
    Set<int> set;
    EXPECT_STREQ(GetMetaClassDescription<Set<int>>()->mpTypeName, "class Set<int,struct std::less<int> >");
    EXPECT_EQ(GetMetaClassDescription<Set<int>>()->CastToBase(&set, iface), static_cast<ContainerInterface*>(&set));

    // A container made and freed by description.
    size_t before = HeapBytes();
    auto* made = static_cast<DCArray<DCArray<String>>*>(GetMetaClassDescription<DCArray<DCArray<String>>>()->New());
    ASSERT_NE(made, nullptr);
    // Fills an inner array, so that Delete of the outer one has nested storage to release; a
    // skipped element destructor would leave the heap reading higher.
    made->AddElement()->Push(String("x"));
    GetMetaClassDescription<DCArray<DCArray<String>>>()->Delete(made);
    EXPECT_EQ(HeapBytes(), before);
}

TEST(MetaTyped, OtherContainerKinds) {
    struct Row {
        MetaClassDescription* d;
        const char* name;
        uint32_t flags;
        int32_t size;
        std::vector<std::string> members;
    };
    // Unlike DCArray, these list no ContainerInterface base. SArray<float, 3> takes 3 x 4 = 12
    // bytes, its elements and nothing else.
    const Row rows[] = {
        {GetMetaClassDescription<DArray<int>>(), "class DArray<int>", 0, sizeof(DArray<int>), {"mSize", "mCapacity"}},
        {GetMetaClassDescription<SArray<float, 3>>(), "class SArray<float,3>", 0, 12, {}},
        {GetMetaClassDescription<List<DCArray<int>>>(), "class List<class DCArray<int> >", 0,
         sizeof(List<DCArray<int>>), {}},
        {GetMetaClassDescription<LinkedList<Linked>>(), "class LinkedList<struct Linked>", ClassFlag_NotSerialized,
         sizeof(LinkedList<Linked>), {}},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.d->mpTypeName, row.name);
        EXPECT_EQ(row.d->mFlags, row.flags) << row.name;
        EXPECT_EQ(row.d->mClassSize, row.size) << row.name;
        // Gathers the names in list order, so an empty expectation also shows that no member was
        // registered.
        std::vector<std::string> members;
        for (MetaMemberDescription* m = row.d->mpFirstMember; m; m = m->mpNextMember) members.push_back(m->mpName);
        EXPECT_EQ(members, row.members) << row.name;
    }
}

}  // namespace

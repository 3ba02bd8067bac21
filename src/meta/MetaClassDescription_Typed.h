#pragma once
// One static description per described type T, built by its getter on first use,
// and the typed operations through which an object known only by address and
// description is created, copied, cast, destroyed and asked its real class.
//
// Describing a type (next to the type):
//   1. its name:   template <> struct MetaTypeName<Foo> : MetaNamed<"class Foo"> {};
//   2. its registration, a public static member (or MetaRegister<Foo> for a type
//      whose definition cannot hold it):
//        MetaClassDescription* Foo::RegisterMetaMembers() {
//            MetaRegistrar<Foo> r;                       // sets the size
//            r.Resource("foo", "Foo File");               // extension, description text
//            r.Flags(ClassFlag_NotBlocked);
//            r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Foo::MetaOperation_Serialize);
//            r.Base<FooBase>("Baseclass_FooBase");
//            r.Member<&Foo::mName>("mName");
//            r.Member<&Foo::mMode, int, Foo::Mode>("mMode", MemberFlag_EnumValues)
//                .EnumValues({{"eOff", 0}, {"eOn", 1}});
//            r.Member<&Foo::mAlpha>("mAlpha").Label("Alpha").Range("0.0", "1.0");
//            return r.Done();
//        }
//   3. where it is not the full profile, its lifecycle:
//        template <> struct MetaLifecycleOf<Foo> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
// Polymorphic hierarchies answer GetDynamicType through virtual
// `MetaClassDescription* GetClassDescription()` and `void* GetObject()` declared in the
// root; classes with a virtual destructor are destroyed and deleted through it.
//
// Getting it: MetaClassDescription_Typed<Foo>::GetMetaClassDescription() (or GetMetaClassDescription<Foo>()).
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "core/EngineHeap.h"
#include "core/Long.h"
#include "core/String.h"
#include "meta/MetaClassDescription.h"

// What the lifecycle operations of a type do.
enum class MetaLifecycle {
    Full,          // everything acts
    NotCreatable,  // New null; Construct and CopyConstruct do nothing
    NotCopyable,   // CopyConstruct does nothing
    PlacedOnly,    // New null and Delete does nothing; Construct, CopyConstruct, Destroy act
    Inert,         // New null; nothing else acts
};

template <MetaLifecycle L>
struct MetaLifecycleIs {
    static constexpr MetaLifecycle value = L;
};

template <class T>
struct MetaLifecycleOf : MetaLifecycleIs<MetaLifecycle::Full> {};

// Flags and size handed to Initialize; the registration sets them for every type but
// the intrinsic ones.
template <class T>
struct MetaInitial {
    static constexpr uint32_t kFlags = 0;
    static constexpr int32_t kSize = -1;
};

template <class T>
struct MetaIntrinsicInitial {
    static constexpr uint32_t kFlags = ClassFlag_NotBlocked | ClassFlag_Intrinsic;
    static constexpr int32_t kSize = sizeof(T);
};

template <> struct MetaInitial<bool> : MetaIntrinsicInitial<bool> {};
template <> struct MetaInitial<char> : MetaIntrinsicInitial<char> {};
template <> struct MetaInitial<unsigned char> : MetaIntrinsicInitial<unsigned char> {};
template <> struct MetaInitial<short> : MetaIntrinsicInitial<short> {};
template <> struct MetaInitial<unsigned short> : MetaIntrinsicInitial<unsigned short> {};
template <> struct MetaInitial<int> : MetaIntrinsicInitial<int> {};
template <> struct MetaInitial<unsigned int> : MetaIntrinsicInitial<unsigned int> {};
template <> struct MetaInitial<Long> : MetaIntrinsicInitial<Long> {};
template <> struct MetaInitial<ULong> : MetaIntrinsicInitial<ULong> {};
template <> struct MetaInitial<float> : MetaIntrinsicInitial<float> {};
template <> struct MetaInitial<double> : MetaIntrinsicInitial<double> {};

template <> struct MetaTypeName<String> : MetaNamed<"class String"> {};
template <> struct MetaInitial<String> {
    static constexpr uint32_t kFlags = ClassFlag_Intrinsic;
    static constexpr int32_t kSize = sizeof(String);
};

// Holds the registration of a type whose definition cannot (a template of another
// subsystem, say): `static MetaClassDescription* RegisterMetaMembers();`.
template <class T>
struct MetaRegister {};

template <class T>
concept MetaAsksObject = requires(T* object) {
    { object->GetClassDescription() } -> std::convertible_to<MetaClassDescription*>;
    { object->GetObject() } -> std::convertible_to<void*>;
};

template <class T>
class MetaClassDescription_Typed final : public MetaClassDescription {
public:
    static constexpr MetaLifecycle kLifecycle = MetaLifecycleOf<T>::value;

    constexpr MetaClassDescription_Typed() = default;

    static MetaClassDescription* GetMetaClassDescription() {
        // Constant-initialised: valid during static initialisation; the guard only
        // registers the (empty) exit destructor once.
        static constinit MetaClassDescription_Typed sDescription;
        if (!sDescription.mbInitialized) {
            // Initialize marks the description first, so the registration's own calls
            // of this getter return at once.
            sDescription.Initialize(TypeInfoOf<T>(), MetaInitial<T>::kFlags, MetaInitial<T>::kSize);
            if constexpr (requires { T::RegisterMetaMembers(); })
                T::RegisterMetaMembers();
            else if constexpr (requires { MetaRegister<T>::RegisterMetaMembers(); })
                MetaRegister<T>::RegisterMetaMembers();
        }
        return &sDescription;
    }

    void Destroy(void* object) override {
        if constexpr (kLifecycle != MetaLifecycle::Inert && std::is_destructible_v<T> &&
                      !std::is_trivially_destructible_v<T>)
            DestroyIn(static_cast<T*>(object));
        else
            (void)object;
    }

    void* CastToBase(void* object, MetaClassDescription* wanted) override {
        return CastToBaseByMembers(GetMetaClassDescription(), object, wanted);
    }

    void GetDynamicType(void** object, MetaClassDescription** classDescription) override {
        if constexpr (MetaAsksObject<T>) {
            T* self = static_cast<T*>(*object);
            *classDescription = self->GetClassDescription();
            *object = self->GetObject();
        } else {
            *classDescription = GetMetaClassDescription();
        }
    }

    void* New() override {
        if constexpr (kLifecycle == MetaLifecycle::NotCreatable || kLifecycle == MetaLifecycle::PlacedOnly ||
                      kLifecycle == MetaLifecycle::Inert || !std::is_default_constructible_v<T>) {
            return nullptr;
        } else {
            static_assert(alignof(T) <= 16, "the engine heap aligns blocks to 16 bytes");
            void* block = EngineAlloc(sizeof(T));
            if (!block) return nullptr;
            try {
                ConstructIn(block);
            } catch (...) {
                EngineFree(block);
                throw;
            }
            return block;
        }
    }

    void Construct(void* memory) override {
        if constexpr (kLifecycle != MetaLifecycle::NotCreatable && kLifecycle != MetaLifecycle::Inert &&
                      std::is_default_constructible_v<T>) {
            if (memory) ConstructIn(memory);
        } else {
            (void)memory;
        }
    }

    void CopyConstruct(void* memory, void* source) override {
        if constexpr ((kLifecycle == MetaLifecycle::Full || kLifecycle == MetaLifecycle::PlacedOnly) &&
                      std::is_copy_constructible_v<T>) {
            if (memory) ::new (memory) T(*static_cast<const T*>(source));
        } else {
            (void)memory;
            (void)source;
        }
    }

    void Delete(void* object) override {
        if constexpr (kLifecycle != MetaLifecycle::Inert && kLifecycle != MetaLifecycle::PlacedOnly &&
                      std::is_destructible_v<T>) {
            if (!object) return;
            T* self = static_cast<T*>(object);
            if constexpr (std::has_virtual_destructor_v<T>) {
                // The whole object of the object's own class goes back to the heap.
                void* whole = dynamic_cast<void*>(self);
                DestroyIn(self);
                EngineFree(whole);
            } else {
                DestroyIn(self);
                EngineFree(object);
            }
        } else {
            (void)object;
        }
    }

private:
    // Through the virtual destructor where T has one, so the object's own class is
    // destroyed; otherwise T's own destructor, named so.
    static void DestroyIn(T* self) {
        if constexpr (std::has_virtual_destructor_v<T>)
            self->~T();
        else if constexpr (std::is_class_v<T>)
            self->T::~T();
        else
            std::destroy_at(self);
    }

    // Scalars and pointers start at zero; class types run their default constructor.
    static void ConstructIn(void* memory) {
        if constexpr (std::is_scalar_v<T>)
            ::new (memory) T();
        else
            ::new (memory) T;
    }
};

template <class T>
MetaClassDescription* GetMetaClassDescription() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Builds the description of each type, in the order given (start-up's lists of the
// types that must exist, and be found by name, before any file is read).
template <class... Types>
void DescribeTypes() {
    (GetMetaClassDescription<Types>(), ...);
}

// A member whose type is M: its type description comes from M's getter.
template <class M>
class MetaMemberDescription_Typed final : public MetaMemberDescription {
public:
    constexpr MetaMemberDescription_Typed() = default;

    // Placement form for caller-supplied storage; null storage gives null.
    static MetaMemberDescription_Typed* Place(void* storage) {
        return storage ? ::new (storage) MetaMemberDescription_Typed : nullptr;
    }

    MetaClassDescription* GetMemberTypeDescription() override {
        return MetaClassDescription_Typed<M>::GetMetaClassDescription();
    }
};

// A value of an enumeration member as a registration writes it.
struct MetaEnumValueSpec {
    const char* mpName;
    int32_t mValue;
};

struct MetaFlagValueSpec {
    const char* mpName;
    uint32_t mMask;
};

// Extras of one registered member. Key makes the value records static per member.
template <class Key>
class MetaMemberRef {
public:
    explicit MetaMemberRef(MetaMemberDescription* member) : mpMember(member) {}

    MetaMemberRef& Label(const char* label) { mpMember->mpLabel = label; return *this; }
    MetaMemberRef& Range(const char* minText, const char* maxText) {
        mpMember->mpMinText = minText;
        mpMember->mpMaxText = maxText;
        return *this;
    }
    MetaMemberRef& AddFlags(uint32_t flags) { mpMember->mFlags |= flags; return *this; }

    // Each value goes to the head of the list: the list runs last registered first.
    template <size_t N>
    MetaMemberRef& EnumValues(const MetaEnumValueSpec (&values)[N]) {
        static constinit MetaEnumValue sRecords[N];
        PushEach(sRecords, values, mpMember->mpEnumValues, [](MetaEnumValue& r, const MetaEnumValueSpec& v) {
            r.mpName = v.mpName;
            r.mValue = v.mValue;
        });
        return *this;
    }

    template <size_t N>
    MetaMemberRef& FlagValues(const MetaFlagValueSpec (&values)[N]) {
        static constinit MetaFlagValue sRecords[N];
        PushEach(sRecords, values, mpMember->mpFlagValues, [](MetaFlagValue& r, const MetaFlagValueSpec& v) {
            r.mpName = v.mpName;
            r.mMask = v.mMask;
        });
        return *this;
    }

    MetaMemberDescription* Get() const { return mpMember; }

private:
    template <class Record, class Spec, size_t N, class Fill>
    static void PushEach(Record (&records)[N], const Spec (&values)[N], Record*& head, Fill fill) {
        for (size_t i = 0; i < N; ++i) {
            fill(records[i], values[i]);
            records[i].mpNext = head;
            head = &records[i];
        }
    }

    MetaMemberDescription* mpMember;
};

template <auto MemberPtr>
struct MetaMemberKey {};
template <class T, class B>
struct MetaBaseKey {};
template <class T, auto MemberPtr>
struct MetaInheritedMemberKey {};

template <class P>
struct MetaMemberPointerTraits;
template <class C, class M>
struct MetaMemberPointerTraits<M C::*> {
    using Owner = C;
    using Member = M;
};

// Offset of the B part inside a T. No object is needed: the conversion of a probe
// address is pure arithmetic for non-virtual bases.
template <class T, class B>
__attribute__((no_sanitize("undefined"))) int32_t MetaBaseOffset() {
    static_assert(std::is_base_of_v<B, T>);
    constexpr uintptr_t kProbe = 0x10000;
    T* derived = reinterpret_cast<T*>(kProbe);
    B* base = derived;
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(base) - kProbe);
}

// Offset of a data member from its member pointer. The platform's C++ ABI stores a
// data member pointer as the member's byte offset; this works for polymorphic classes
// too, where offsetof is not allowed.
template <auto MemberPtr>
int32_t MetaMemberOffset() {
    static_assert(sizeof(MemberPtr) == sizeof(ptrdiff_t));
    auto pointer = MemberPtr;
    ptrdiff_t offset;
    std::memcpy(&offset, &pointer, sizeof offset);
    return static_cast<int32_t>(offset);
}

// The steps of one type's registration, in the order written: size first, then
// flags, operations and members as the type lists them. Every record is a static of
// its own, rewritten with the same values on every run.
template <class T>
class MetaRegistrar {
public:
    MetaRegistrar() : mpDescription(MetaClassDescription_Typed<T>::GetMetaClassDescription()) {
        mpDescription->mClassSize = static_cast<int32_t>(sizeof(T));
    }

    MetaRegistrar& Flags(uint32_t flags) {
        mpDescription->mFlags |= flags;
        return *this;
    }

    MetaRegistrar& Resource(const char* extension, const char* description) {
        mpDescription->mpExtension = extension;
        mpDescription->mpDescription = description;
        return *this;
    }

    template <int32_t Id>
    MetaRegistrar& Operation(const char* name, MetaOperation function) {
        static_assert(Id >= 0 && Id < kMetaOpCount);
        static constinit MetaOperationEntry sEntry{};
        sEntry = MetaOperationEntry{Id, name, function};
        MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallOperation(&sEntry);
        return *this;
    }

    // A data member of T; M is the member class (its type description), Declared the
    // type whose name the member records (an enumeration kept in an int, say).
    template <auto MemberPtr, class M = typename MetaMemberPointerTraits<decltype(MemberPtr)>::Member,
              class Declared = typename MetaMemberPointerTraits<decltype(MemberPtr)>::Member>
    MetaMemberRef<MetaMemberKey<MemberPtr>> Member(const char* name, uint32_t flags = 0) {
        using Traits = MetaMemberPointerTraits<decltype(MemberPtr)>;
        static_assert(std::is_same_v<typename Traits::Owner, T>, "register members of T itself");
        static_assert(sizeof(M) == sizeof(typename Traits::Member), "member class of another size");
        static constinit MetaMemberDescription_Typed<M> sRecord;
        Append(&sRecord, name, TypeInfoOf<Declared>(), MetaMemberOffset<MemberPtr>(), flags);
        return MetaMemberRef<MetaMemberKey<MemberPtr>>(&sRecord);
    }

    // A data member that T inherits from a base class, listed as T's own (the base
    // itself is not listed).
    template <auto MemberPtr, class M = typename MetaMemberPointerTraits<decltype(MemberPtr)>::Member,
              class Declared = typename MetaMemberPointerTraits<decltype(MemberPtr)>::Member>
    MetaMemberRef<MetaInheritedMemberKey<T, MemberPtr>> InheritedMember(const char* name, uint32_t flags = 0) {
        using Traits = MetaMemberPointerTraits<decltype(MemberPtr)>;
        static_assert(std::is_base_of_v<typename Traits::Owner, T>, "register members of a base of T");
        static_assert(sizeof(M) == sizeof(typename Traits::Member), "member class of another size");
        static constinit MetaMemberDescription_Typed<M> sRecord;
        Append(&sRecord, name, TypeInfoOf<Declared>(),
               MetaBaseOffset<T, typename Traits::Owner>() + MetaMemberOffset<MemberPtr>(), flags);
        return MetaMemberRef<MetaInheritedMemberKey<T, MemberPtr>>(&sRecord);
    }

    // A base class B, listed as "Baseclass_" + B's name as written in T's declaration,
    // declared as a pointer to B.
    template <class B>
    MetaMemberRef<MetaBaseKey<T, B>> Base(const char* name) {
        static constinit MetaMemberDescription_Typed<B> sRecord;
        Append(&sRecord, name, TypeInfoOf<B*>(), MetaBaseOffset<T, B>(), MemberFlag_BaseClass);
        return MetaMemberRef<MetaBaseKey<T, B>>(&sRecord);
    }

    MetaClassDescription* Done() const { return mpDescription; }

private:
    void Append(MetaMemberDescription* record, const char* name, const TypeInfo* declared, int32_t offset,
                uint32_t flags) {
        record->mpEnumValues = nullptr;
        record->mpFlagValues = nullptr;
        record->mpLabel = nullptr;
        record->mpMinText = nullptr;
        record->mpMaxText = nullptr;
        record->mpMemberTypeDescription = nullptr;
        record->mpName = name;
        record->mpDeclaredType = declared;
        record->mOffset = offset;
        record->mFlags = flags;
        record->mpOwner = mpDescription;
        record->mpNextMember = nullptr;
        mpDescription->AppendMember(record);
    }

    MetaClassDescription* mpDescription;
};

#pragma once
// Class names as files store them and version checksums cover them. The compiler's
// own type names are mangled and differ between compilers, so every described type
// spells its name through MetaTypeName<T>, and templates compose the names of their
// arguments: "class Handle<class PropertySet>", "struct EnumBase *",
// "class Map<class String,class String,struct std::less<class String> >".
//
// A type declares its name next to its definition:
//     template <> struct MetaTypeName<Scene> : MetaNamed<"class Scene"> {};
//     template <> struct MetaTypeName<NavCam::Mode> : MetaNamed<"enum NavCam::Mode"> {};
//     template <class T> struct MetaTypeName<Handle<T>> : MetaTemplateName<"class Handle", T> {};
//     template <class T, int N> struct MetaTypeName<SArray<T, N>>
//         : MetaTemplateName<"class SArray", T, MetaIntArg<N>> {};
// A type without a name cannot be described (the build fails), which keeps the
// platform's 64-bit `long` from slipping in where the 32-bit Long is meant.
#include <cstddef>
#include <functional>

// A name text held by value, so names can be composed at compile time and live in
// constant-initialised storage (valid during static initialisation).
template <size_t N>
struct MetaName {
    char mText[N]{};

    constexpr MetaName() = default;
    constexpr MetaName(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i) mText[i] = text[i];
    }
    static constexpr size_t Length() { return N - 1; }
    constexpr const char* c_str() const { return mText; }
    constexpr bool EndsWith(char c) const { return N > 1 && mText[N - 2] == c; }
};

template <size_t... Ns>
constexpr auto MetaNameCat(const MetaName<Ns>&... parts) {
    MetaName<(Ns + ... + 0) - sizeof...(Ns) + 1> out;
    size_t pos = 0;
    auto append = [&](const auto& part) {
        for (size_t i = 0; i < part.Length(); ++i) out.mText[pos++] = part.mText[i];
    };
    (append(parts), ...);
    out.mText[pos] = '\0';
    return out;
}

// No primary definition: naming an undescribed type is a build error.
template <class T>
struct MetaTypeName;

// A type may instead carry its name as `static constexpr auto kMetaTypeName`; nested
// types of templates do, since they cannot be matched by a specialisation:
//     struct ValueInfo { static constexpr auto kMetaTypeName =
//         MetaNestedName<"struct", AnimationMixer, "ValueInfo">(); };
template <class T>
    requires requires { T::kMetaTypeName.c_str(); }
struct MetaTypeName<T> {
    static constexpr auto value = T::kMetaTypeName;
};

template <MetaName Name>
struct MetaNamed {
    static constexpr auto value = Name;
};

// An integer template argument ("class AnimationMixer<class Vector3,1>").
template <long long V>
struct MetaIntArg {};

constexpr unsigned long long MetaMagnitude(long long v) {
    return v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

constexpr size_t MetaDecimalLength(long long v) {
    size_t n = v < 0 ? 2 : 1;
    for (unsigned long long m = MetaMagnitude(v); m >= 10; m /= 10) ++n;
    return n;
}

template <long long V>
constexpr auto MetaDecimalName() {
    MetaName<MetaDecimalLength(V) + 1> out;
    unsigned long long m = MetaMagnitude(V);
    size_t pos = MetaDecimalLength(V);
    out.mText[pos] = '\0';
    do {
        out.mText[--pos] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    if (V < 0) out.mText[0] = '-';
    return out;
}

template <long long V>
struct MetaTypeName<MetaIntArg<V>> {
    static constexpr auto value = MetaDecimalName<V>();
};

template <class First, class... Rest>
constexpr auto MetaJoinArgNames() {
    if constexpr (sizeof...(Rest) == 0)
        return MetaTypeName<First>::value;
    else
        return MetaNameCat(MetaTypeName<First>::value, MetaName(","), MetaJoinArgNames<Rest...>());
}

template <MetaName Args>
constexpr auto MetaCloseTemplate() {
    if constexpr (Args.EndsWith('>'))
        return MetaNameCat(Args, MetaName(" >"));
    else
        return MetaNameCat(Args, MetaName(">"));
}

// "Base<Arg1,Arg2>", a blank between two closing angle brackets.
template <MetaName Base, class... Args>
struct MetaTemplateName {
    static constexpr auto value =
        MetaNameCat(Base, MetaName("<"), MetaCloseTemplate<MetaJoinArgNames<Args...>()>());
};

// The keyword ("class ", "struct ", "enum ") a name starts with, if any.
template <size_t N>
constexpr size_t MetaKeywordLength(const MetaName<N>& name) {
    for (const char* keyword : {"class ", "struct ", "enum "}) {
        size_t i = 0;
        while (keyword[i] && i < name.Length() && name.mText[i] == keyword[i]) ++i;
        if (!keyword[i]) return i;
    }
    return 0;
}

template <MetaName Name, size_t From>
constexpr auto MetaNameTail() {
    MetaName<Name.Length() - From + 1> out;
    for (size_t i = From; i <= Name.Length(); ++i) out.mText[i - From] = Name.mText[i];
    return out;
}

// "struct Outer<...>::Inner" for a type nested in Outer.
template <MetaName Keyword, class Outer, MetaName Inner>
constexpr auto MetaNestedName() {
    constexpr auto outer = MetaTypeName<Outer>::value;
    return MetaNameCat(Keyword, MetaName(" "), MetaNameTail<outer, MetaKeywordLength(outer)>(), MetaName("::"),
                       Inner);
}

template <class T>
struct MetaTypeName<T*> {
    static constexpr auto value = MetaNameCat(MetaTypeName<T>::value, MetaName(" *"));
};

template <class T>
struct MetaTypeName<std::less<T>> : MetaTemplateName<"struct std::less", T> {};

template <> struct MetaTypeName<void> : MetaNamed<"void"> {};
template <> struct MetaTypeName<bool> : MetaNamed<"bool"> {};
template <> struct MetaTypeName<char> : MetaNamed<"char"> {};
template <> struct MetaTypeName<unsigned char> : MetaNamed<"unsigned char"> {};
template <> struct MetaTypeName<short> : MetaNamed<"short"> {};
template <> struct MetaTypeName<unsigned short> : MetaNamed<"unsigned short"> {};
template <> struct MetaTypeName<int> : MetaNamed<"int"> {};
template <> struct MetaTypeName<unsigned int> : MetaNamed<"unsigned int"> {};
template <> struct MetaTypeName<float> : MetaNamed<"float"> {};
template <> struct MetaTypeName<double> : MetaNamed<"double"> {};

// The identity of one described type and its spelled name. One object per type
// (an inline constant), so identity is the object's address.
struct TypeInfo {
    const char* mpName;

    constexpr const char* name() const { return mpName; }

    // Marks a type not set yet.
    struct Nil {};
};

template <> struct MetaTypeName<TypeInfo::Nil> : MetaNamed<"struct TypeInfo::Nil"> {};

template <class T>
struct MetaTypeInfoHolder {
    static constexpr auto kName = MetaTypeName<T>::value;
    static constexpr TypeInfo kInfo{kName.mText};
};

template <class T>
constexpr const TypeInfo* TypeInfoOf() {
    return &MetaTypeInfoHolder<T>::kInfo;
}

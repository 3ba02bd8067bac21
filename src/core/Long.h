#pragma once
// The engine's `long` and `unsigned long`: 32-bit integers that are types of their
// own. Files and checksums know them as "long" and "unsigned long", apart from
// "int" and "unsigned int", with their own descriptions and operations. On this
// platform the built-in long is 64 bits and int32_t is int, so neither can carry
// that identity; these thin wrappers do, and convert freely to and from the
// 32-bit value they hold.
#include <cstdint>

#include "meta/MetaTypeName.h"

template <class V>
class LongValue {
public:
    constexpr LongValue() = default;
    constexpr LongValue(V value) : mValue(value) {}
    constexpr operator V() const { return mValue; }

    constexpr LongValue& operator+=(V v) { mValue += v; return *this; }
    constexpr LongValue& operator-=(V v) { mValue -= v; return *this; }
    constexpr LongValue& operator*=(V v) { mValue *= v; return *this; }
    constexpr LongValue& operator/=(V v) { mValue /= v; return *this; }
    constexpr LongValue& operator%=(V v) { mValue %= v; return *this; }
    constexpr LongValue& operator&=(V v) { mValue &= v; return *this; }
    constexpr LongValue& operator|=(V v) { mValue |= v; return *this; }
    constexpr LongValue& operator^=(V v) { mValue ^= v; return *this; }
    constexpr LongValue& operator<<=(int n) { mValue <<= n; return *this; }
    constexpr LongValue& operator>>=(int n) { mValue >>= n; return *this; }
    constexpr LongValue& operator++() { ++mValue; return *this; }
    constexpr LongValue& operator--() { --mValue; return *this; }
    constexpr LongValue operator++(int) { LongValue old = *this; ++mValue; return old; }
    constexpr LongValue operator--(int) { LongValue old = *this; --mValue; return old; }

private:
    V mValue = 0;
};

using Long = LongValue<int32_t>;
using ULong = LongValue<uint32_t>;

static_assert(sizeof(Long) == 4 && sizeof(ULong) == 4);

template <> struct MetaTypeName<Long> : MetaNamed<"long"> {};
template <> struct MetaTypeName<ULong> : MetaNamed<"unsigned long"> {};

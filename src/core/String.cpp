/*
 * Implements a byte string with a stored length, capacity and closing NUL, held inline or in a
 * buffer from six pools graded by size, with the engine heap behind them. Inserting, appending,
 * filling and erasing run through ReplaceRange, which makes room with Grow and closes the text
 * with SetLength; case folding and character mapping edit the bytes in place. Searches go by the
 * stored length and answer npos when nothing matches. Wildcard matching and number reading also
 * live here, both independent of the process locale. The pools must exist before the first String
 * that needs a buffer.
 */
#include "core/String.h"
#include "core/Ascii.h"

#include "core/CRC32.h"
#include "core/EngineHeap.h"
#if ENGINE_TEST_SWITCHES
#include "core/StringTestSwitches.h"
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

// --- Buffer pools ---
// Built right after the engine heap and before any other static object, so
// they outlive every String destroyed at exit.
namespace {
using Pool32 = GPool<StringAllocator::Buf32, 32768, 4096>;
using Pool64 = GPool<StringAllocator::Buf64, 32768, 4096>;
using Pool128 = GPool<StringAllocator::Buf128, 16384, 1024>;
using Pool256 = GPool<StringAllocator::Buf256, 8192, 1024>;
using Pool512 = GPool<StringAllocator::Buf512, 1024, 1024>;
using Pool1024 = GPool<StringAllocator::Buf1024, 1024, 1024>;

// Lower init_priority numbers are constructed first and destroyed last, and objects without the
// attribute come after them. Without it the order against static Strings in other source files
// would be undefined.
__attribute__((init_priority(1000))) Pool32 gStringPoolBuf32;
__attribute__((init_priority(1001))) Pool64 gStringPoolBuf64;
__attribute__((init_priority(1002))) Pool128 gStringPoolBuf128;
__attribute__((init_priority(1003))) Pool256 gStringPoolBuf256;
__attribute__((init_priority(1004))) Pool512 gStringPoolBuf512;
__attribute__((init_priority(1005))) Pool1024 gStringPoolBuf1024;
}  // namespace

// n is the whole buffer in bytes, terminator included, and picks the smallest class that holds it:
// 48 bytes come from the 64-byte pool, 1040 from the heap.
char* StringAllocator::Allocate(size_t n) {
    void* p;
    if (n <= 32) p = gStringPoolBuf32.Alloc(false);
    else if (n <= 64) p = gStringPoolBuf64.Alloc(false);
    else if (n <= 128) p = gStringPoolBuf128.Alloc(false);
    else if (n <= 256) p = gStringPoolBuf256.Alloc(false);
    else if (n <= 512) p = gStringPoolBuf512.Alloc(false);
    else if (n <= 1024) p = gStringPoolBuf1024.Alloc(false);
    else p = EngineAlloc(n);
    return static_cast<char*>(p);
}

// n should be the count given to Allocate: it decides which pool is asked first.
void StringAllocator::Deallocate(char* buffer, size_t n) {
    if (!buffer) return;
    // The pool the byte count names is asked first; the others only when it does
    // not hold the buffer.
    if (n <= 32 ? gStringPoolBuf32.Free(buffer, false)
        : n <= 64 ? gStringPoolBuf64.Free(buffer, false)
        : n <= 128 ? gStringPoolBuf128.Free(buffer, false)
        : n <= 256 ? gStringPoolBuf256.Free(buffer, false)
        : n <= 512 ? gStringPoolBuf512.Free(buffer, false)
        : n <= 1024 && gStringPoolBuf1024.Free(buffer, false))
        return;
    // Counts above 1024 come straight here, so a heap buffer has been refused by all six pools
    // before EngineFree gets it.
    if (gStringPoolBuf32.Free(buffer, false) || gStringPoolBuf64.Free(buffer, false) ||
        gStringPoolBuf128.Free(buffer, false) || gStringPoolBuf256.Free(buffer, false) ||
        gStringPoolBuf512.Free(buffer, false) || gStringPoolBuf1024.Free(buffer, false))
        return;
    EngineFree(buffer);
}

// Index 0 to 5, in order of rising buffer size; the index is not checked.
GPoolBase& StringAllocator::GetPool(int index) {
    GPoolBase* pools[] = {&gStringPoolBuf32,  &gStringPoolBuf64,  &gStringPoolBuf128,
                          &gStringPoolBuf256, &gStringPoolBuf512, &gStringPoolBuf1024};
    return *pools[index];
}

// --- String ---

constinit const String String::EmptyString;

namespace {
// Evaluated at compile time, one entry per byte value. Lookups must cast to unsigned char first,
// or bytes from 128 up could give a negative index.
constexpr std::array<unsigned char, 256> MakeCaseTable(bool upper) {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        t[i] = static_cast<unsigned char>(upper ? AsciiToUpper(c) : AsciiToLower(c));
    }
    return t;
}
constexpr auto kUpper = MakeCaseTable(true);
constexpr auto kLower = MakeCaseTable(false);

// Null counts as empty text, which is what lets the const char* overloads accept it.
size_t CLength(const char* s) { return s ? std::strlen(s) : 0; }
}  // namespace

// Delegating to String() comes first because assigning works on the current storage, length and
// capacity, which must already describe an empty text.
String::String(const char* text) : String() { assign(text); }
String::String(const char* text, size_t n) : String() { assign(text, n); }
String::String(size_t n, char c) : String() { assign(n, c); }
String::String(const String& other) : String() { assign(other); }
String::String(const String& other, size_t pos, size_t n) : String() { assign(other, pos, n); }

// Copying the storage whole covers both inline text and a buffer pointer. The source is then reset
// to empty inline text, so only one String owns the buffer.
String::String(String&& other) noexcept : mStorage(other.mStorage), mLength(other.mLength), mCapacity(other.mCapacity) {
    other.mStorage = Storage{};
    other.mLength = 0;
    other.mCapacity = kInlineCapacity;
}

String& String::operator=(const String& other) { return assign(other); }
String& String::operator=(const char* text) { return assign(text); }
String& String::operator=(char c) { return assign(1, c); }

// Swapping hands the old text to the source, which releases it when it ends or is reassigned.
String& String::operator=(String&& other) noexcept {
    if (this != &other) swap(other);
    return *this;
}

void String::swap(String& other) noexcept {
    std::swap(mStorage, other.mStorage);
    std::swap(mLength, other.mLength);
    std::swap(mCapacity, other.mCapacity);
}

// Makes room for n characters plus the terminator and keeps the text; it never shrinks. Pointers
// into the old storage are invalid after a growth.
void String::Grow(size_t n) {
    if (n <= mCapacity) return;
    // Rounds up to 16-byte steps, then grows by at least half. From capacity 31 a need of 32 gives
    // 47; from 47 a need of 48 gives 63 at first, then 47 + 23 = 70.
    size_t cap = n | 15;
    if (cap / 3 < mCapacity / 2) cap = mCapacity + mCapacity / 2;
    char* buffer = StringAllocator::Allocate(cap + 1);
    std::memcpy(buffer, Data(), size_t(mLength) + 1);
    if (!IsInline()) StringAllocator::Deallocate(mStorage.buffer, size_t(mCapacity) + 1);
    mStorage.buffer = buffer;
    mCapacity = static_cast<uint32_t>(cap);
}

// n must lie within the capacity, since the terminator is written at Data()[n].
void String::SetLength(size_t n) {
    mLength = static_cast<uint32_t>(n);
    Data()[n] = '\0';
}

// Replaces n1 characters at pos by n2 from src, or by n2 copies of fill when src is null. pos must
// not exceed the length. In "abcdef", replacing 2 characters at 2 by "XYZ" gives "abXYZef".
String& String::ReplaceRange(size_t pos, size_t n1, const char* src, size_t n2, char fill) {
    n1 = std::min(n1, size_t(mLength) - pos);
    // A source inside this text could move or be overwritten: copy it first.
    if (src && src >= Data() && src <= Data() + mCapacity) {
        // The copy has storage of its own, so the nested call does not take this branch again.
        String copy(src, n2);
        return ReplaceRange(pos, n1, copy.data(), n2);
    }
    size_t newLength = size_t(mLength) - n1 + n2;
    Grow(newLength);
    // Fetched after Grow, which may have moved the text.
    char* d = Data();
    // The tail moves before the new characters are written, or they could overwrite it. The two
    // places may overlap, hence memmove.
    std::memmove(d + pos + n2, d + pos + n1, size_t(mLength) - pos - n1);
    if (src) {
        if (n2) std::memcpy(d + pos, src, n2);
    } else {
        std::memset(d + pos, fill, n2);
    }
    SetLength(newLength);
    return *this;
}

// Keeps the buffer, so refilling up to the old capacity allocates nothing.
void String::clear() { SetLength(0); }
void String::reserve(size_t n) { Grow(n); }

void String::resize(size_t n, char c) {
    if (n <= mLength) SetLength(n);
    else append(n - mLength, c);
}

void String::push_back(char c) { ReplaceRange(mLength, 0, nullptr, 1, c); }
// The text must not be empty: the length would wrap below zero.
void String::pop_back() { SetLength(mLength - 1); }

String& String::assign(const char* text) { return assign(text, CLength(text)); }
String& String::assign(const String& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
}
// pos must not exceed the other text's length, because the unsigned subtraction would wrap; n is
// cut to what follows pos.
String& String::assign(const String& other, size_t pos, size_t n) {
    return assign(other.data() + pos, std::min(n, other.size() - pos));
}
String& String::assign(size_t n, char c) { return ReplaceRange(0, mLength, nullptr, n, c); }

String& String::append(const char* text) { return append(text, CLength(text)); }
// Null text passes length 0, because ReplaceRange takes a null src as an order to write fill
// characters.
String& String::append(const char* text, size_t n) { return ReplaceRange(mLength, 0, text ? text : "", text ? n : 0); }
String& String::append(const String& other) { return append(other.data(), other.size()); }
String& String::append(const String& other, size_t pos, size_t n) {
    return append(other.data() + pos, std::min(n, other.size() - pos));
}
String& String::append(size_t n, char c) { return ReplaceRange(mLength, 0, nullptr, n, c); }

String& String::insert(size_t pos, const char* text) { return insert(pos, text, CLength(text)); }
String& String::insert(size_t pos, const char* text, size_t n) { return ReplaceRange(pos, 0, text ? text : "", text ? n : 0); }
String& String::insert(size_t pos, const String& other) { return insert(pos, other.data(), other.size()); }
String& String::insert(size_t pos, size_t n, char c) { return ReplaceRange(pos, 0, nullptr, n, c); }

// The empty literal, not null, marks this as a copy of zero bytes; the count is clamped to the end
// of the text by ReplaceRange.
String& String::erase(size_t pos, size_t n) { return ReplaceRange(pos, n, "", 0); }

String& String::replace(size_t pos, size_t n, const char* text) { return replace(pos, n, text, CLength(text)); }
String& String::replace(size_t pos, size_t n, const char* text, size_t n2) {
    return ReplaceRange(pos, n, text ? text : "", text ? n2 : 0);
}
String& String::replace(size_t pos, size_t n, const String& other) { return replace(pos, n, other.data(), other.size()); }

String String::substr(size_t pos, size_t n) const { return String(*this, pos, n); }

namespace {
// Orders by the common prefix first, then the shorter text comes first: "ab" against "abc" gives
// -1. NUL bytes inside a text are compared like others.
int CompareBytes(const char* a, size_t na, const char* b, size_t nb) {
#if ENGINE_TEST_SWITCHES
    StringTestSwitches::CountCompare();
#endif
    int r = std::memcmp(a, b, std::min(na, nb));  // memcmp compares unsigned bytes
    if (r != 0) return r < 0 ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}
}  // namespace

int String::compare(const String& other) const { return CompareBytes(data(), size(), other.data(), other.size()); }
int String::compare(const char* text) const { return CompareBytes(data(), size(), text ? text : "", CLength(text)); }

size_t String::find(const char* s, size_t pos) const { return find(s, pos, CLength(s)); }
// Testing pos first keeps mLength - pos from wrapping. An empty search text is found at pos
// itself, even at the very end.
size_t String::find(const char* s, size_t pos, size_t n) const {
    if (pos > mLength || n > mLength - pos) return npos;
    if (n == 0) return pos;
    const char* d = Data();
    const char* last = d + mLength - n;
    // memchr jumps to the next possible first byte, and last is the final place where n bytes
    // still fit. For "nan" in "banana" last is 3, and the jump lands on 2, a match.
    for (const char* p = d + pos; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, s[0], size_t(last - p) + 1));
        if (!p) return npos;
        if (std::memcmp(p, s, n) == 0) return size_t(p - d);
    }
    return npos;
}
size_t String::find(char c, size_t pos) const { return find(&c, pos, 1); }

size_t String::rfind(const char* s, size_t pos) const { return rfind(s, pos, CLength(s)); }
// The match may start at pos or before it; a pos past the last fitting place is clamped.
size_t String::rfind(const char* s, size_t pos, size_t n) const {
    if (n > mLength) return npos;
    size_t start = std::min(pos, size_t(mLength) - n);
    const char* d = Data();
    // Starting one higher and testing before the decrement lets the unsigned index visit 0 without
    // wrapping.
    for (size_t i = start + 1; i-- > 0;)
        if (std::memcmp(d + i, s, n) == 0) return i;
    return npos;
}
size_t String::rfind(char c, size_t pos) const { return rfind(&c, pos, 1); }

// strchr also finds the set's own terminator, so the second test keeps a NUL byte in the text from
// counting as a member.
size_t String::find_first_of(const char* set, size_t pos) const {
    for (size_t i = pos; i < mLength; ++i)
        if (std::strchr(set, Data()[i]) && Data()[i]) return i;
    return npos;
}
size_t String::find_last_of(const char* set, size_t pos) const {
    if (mLength == 0) return npos;
    for (size_t i = std::min(pos, size_t(mLength) - 1) + 1; i-- > 0;)
        if (std::strchr(set, Data()[i]) && Data()[i]) return i;
    return npos;
}
// A NUL byte in the text counts as outside the set and ends the search.
size_t String::find_first_not_of(const char* set, size_t pos) const {
    for (size_t i = pos; i < mLength; ++i)
        if (!std::strchr(set, Data()[i]) || !Data()[i]) return i;
    return npos;
}
// memchr goes by the set's length, so here the set may itself hold a NUL byte.
size_t String::find_first_not_of(const String& set, size_t pos) const {
    for (size_t i = pos; i < mLength; ++i)
        if (!std::memchr(set.data(), Data()[i], set.size())) return i;
    return npos;
}
size_t String::find_last_not_of(const char* set, size_t pos) const {
    if (mLength == 0) return npos;
    for (size_t i = std::min(pos, size_t(mLength) - 1) + 1; i-- > 0;)
        if (!std::strchr(set, Data()[i]) || !Data()[i]) return i;
    return npos;
}
size_t String::find_last_not_of(const String& set, size_t pos) const {
    if (mLength == 0) return npos;
    for (size_t i = std::min(pos, size_t(mLength) - 1) + 1; i-- > 0;)
        if (!std::memchr(set.data(), Data()[i], set.size())) return i;
    return npos;
}

// --- Operators ---

String StringConcatCStr(const char* text, const String& s) {
    String r(text);
    r.append(s);
    return r;
}
// append returns a reference to the temporary, which is copied into the result before the
// temporary ends.
String operator+(const String& a, const String& b) { return String(a).append(b); }
String operator+(const String& a, const char* b) { return String(a).append(b); }
String operator+(const char* a, const String& b) { return StringConcatCStr(a, b); }
String operator+(const String& a, char b) { return String(a).append(1, b); }

bool operator==(const String& a, const String& b) { return a.compare(b) == 0; }
bool operator==(const String& a, const char* b) { return a.compare(b) == 0; }
std::strong_ordering operator<=>(const String& a, const String& b) { return a.compare(b) <=> 0; }
std::strong_ordering operator<=>(const String& a, const char* b) { return a.compare(b) <=> 0; }

// --- Engine text operations ---

namespace {
String& MapBytes(String& s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}
}  // namespace

String& String::ToBackslashes() { return MapBytes(*this, '/', '\\'); }
String& String::SpacesToUnderscores() { return MapBytes(*this, ' ', '_'); }

String& String::ToLower() {
    for (char& c : *this) c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
    return *this;
}
String& String::ToUpper() {
    for (char& c : *this) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    return *this;
}

// Different lengths settle it at once; folding maps one byte to one byte, so it cannot change a
// length.
bool String::IsEqualNoCase(const String& other) const {
#if ENGINE_TEST_SWITCHES
    StringTestSwitches::CountCompare();
#endif
    if (size() != other.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (kLower[static_cast<unsigned char>((*this)[i])] != kLower[static_cast<unsigned char>(other[i])]) return false;
    return true;
}

// Folds copies, leaving both operands as they are. An empty other is found in any text.
bool String::ContainsNoCase(const String& other) const {
    String a(*this), b(other);
    return a.ToLower().find(b.ToLower()) != npos;
}
bool String::Contains(const String& other) const { return find(other) != npos; }
bool String::StartsWith(const String& other) const {
    return other.size() <= size() && std::memcmp(data(), other.data(), other.size()) == 0;
}
// The length test comes first, or the start of the compared tail would lie before the text.
bool String::EndsWith(const String& other) const {
    return other.size() <= size() && std::memcmp(data() + size() - other.size(), other.data(), other.size()) == 0;
}

// The tail is cut first so that first stays a valid index. For "  ab " first is 2, the cut at 4
// leaves "  ab", and the second erase leaves "ab".
String& String::Trim() {
    static constexpr char kBlank[] = " \t\r\n";
    size_t first = find_first_not_of(kBlank);
    if (first == npos) {
        clear();
        return *this;
    }
    erase(find_last_not_of(kBlank) + 1);
    return erase(0, first);
}

String& String::TrimNewlines() {
    while (!empty() && (back() == '\n' || back() == '\r')) pop_back();
    return *this;
}

// Compacts in place: kept never passes i, so no unread character is overwritten. NUL bytes stay,
// and a null set removes nothing.
String& String::RemoveChars(const char* set) {
    size_t kept = 0;
    for (size_t i = 0; i < size(); ++i) {
        char c = (*this)[i];
        if (!(c && set && std::strchr(set, c))) (*this)[kept++] = c;
    }
    SetLength(kept);
    return *this;
}

// Spaces are replaced as well; slashes, backslashes and '|' are left alone.
String& String::ReplaceInvalidFileChars() {
    for (char& c : *this)
        if (std::strchr(":\"<> *?", c) && c) c = '_';
    return *this;
}

bool String::HasPathSeparator() const { return find_first_of("\\/") != npos; }

// Cuts through the last colon, then through the last bar of what remains: "a:b|c.d" becomes
// "b|c.d", then "c.d".
String& String::StripLocationPrefix() {
    size_t colon = rfind(':');
    if (colon != npos) erase(0, colon + 1);
    size_t bar = rfind('|');
    if (bar != npos) erase(0, bar + 1);
    return *this;
}

String& String::RemoveExtension() {
    size_t dot = rfind('.');
    // The large count is clamped to what remains from the dot on.
    if (dot != npos) erase(dot, 99999);
    return *this;
}

// Keeps the name and its first extension: "a.b.c" becomes "a.b". With fewer than two dots nothing
// changes.
String& String::CutAfterFirstExtension() {
    size_t first = find('.');
    size_t second = first == npos ? npos : find('.', first + 1);
    if (second != npos) erase(second, 99999);
    return *this;
}

// The part after the last dot, without the dot; empty when there is no dot or it ends the text.
String String::GetExtension() const {
    size_t dot = rfind('.');
    return dot == npos ? String() : substr(dot + 1);
}

// ext comes without its dot, since the old dot is kept or a new one added. Null or empty ext
// leaves the name ending in a dot.
String& String::SetExtension(const char* ext) {
    size_t dot = rfind('.');
    if (dot != npos) erase(dot + 1, 99999);
    else push_back('.');
    return append(ext ? ext : "");
}

// Forward slashes are looked at only when the text has no backslash; without either, the whole
// text is the name.
String String::GetFileName() const {
    size_t sep = rfind('\\');
    if (sep == npos) sep = rfind('/');
    return sep == npos ? *this : substr(sep + 1);
}

// Finds the separator as GetFileName does and keeps it, so path and file name join back into the
// text.
String String::GetPath() const {
    size_t sep = rfind('\\');
    if (sep == npos) sep = rfind('/');
    if (sep == npos) return String();
    String path(*this);
    return path.erase(sep + 1, 9999);
}

String& String::ReplaceAll(const String& from, const String& to) {
    // An empty search text matches everywhere, so the replacing would never end.
    if (from.empty()) return *this;
    if (to.find(from) != npos) {
        // Searching from the start again would find `from` inside each inserted `to`
        // for ever: one left-to-right pass instead.
        for (size_t pos = find(from); pos != npos; pos = find(from, pos + to.size())) replace(pos, from.size(), to);
        return *this;
    }
    // From the start each time: a replacement may complete a new occurrence before it.
    for (size_t pos = find(from); pos != npos; pos = find(from)) replace(pos, from.size(), to);
    return *this;
}

// Changes s itself and returns a copy of it. An empty search text is found at 0, which puts the
// replacement in front.
String StringReplaceFirst(String& s, const String& search, const String& replacement) {
    const size_t at = s.find(search);
    if (at != String::npos) s.replace(at, search.size(), replacement);
    return s;
}

// Each pass cuts from the first open through the first close: "a[b]c[d]" becomes "ac[d]", then
// "ac". The count takes in one byte of close, so close is a single character. A close ahead of the
// first open stops the work.
String& String::StripDelimited(const char* open, const char* close) {
    for (;;) {
        size_t o = find(open), c = find(close);
        if (o == npos || c == npos || o >= c) return *this;
        erase(o, c - o + 1);
    }
}

String& StripBracketTags(String& s) { return s.StripDelimited("[", "]").Trim(); }
String& StripBraceTags(String& s) { return s.StripDelimited("{", "}").Trim(); }

namespace {
String& EscapeByte(String& s, char c) {
    // Stepping by 2 passes the inserted backslash and the byte it escapes; otherwise the same byte
    // would be found again for ever.
    for (size_t pos = s.find(c); pos != String::npos; pos = s.find(c, pos + 2)) s.insert(pos, 1, '\\');
    return s;
}
}  // namespace

// When both escapes are wanted this one goes first, or it would double the backslashes that
// EscapeQuotes adds.
String& String::EscapeBackslashes() { return EscapeByte(*this, '\\'); }
String& String::EscapeQuotes() { return EscapeByte(*this, '"'); }

// The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so the
// length is passed on.
String String::FromInt(int value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return String(buf, size_t(r.ptr - buf));
}

// Always six decimals and a point, whatever the locale: 1.5 gives "1.500000".
String String::FromFloat(float value) {
    char buf[64];  // the largest float has 39 integer digits
    auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 6);
    return String(buf, size_t(r.ptr - buf));
}

// This string is the pattern, the argument the text.
bool String::WildcardMatch(const String& text) const { return WildcardMatchNoCase(text, *this); }

// Unless asIs is set, a lower-case copy is hashed, so "Abc" and "abc" give the same value. Empty
// text gives 0 either way.
uint32_t String::Crc32(bool asIs) const {
    if (empty()) return 0;
    if (asIs) return CRC32(0, data(), static_cast<uint32_t>(size()));
    String folded(*this);
    folded.ToLower();
    return CRC32(0, folded.data(), static_cast<uint32_t>(folded.size()));
}

// --- Wildcards ---

namespace {
// Greedy matching that remembers only the last star. For "*.prop" on "a.b.prop" the star first
// takes "a", fails at "b" and widens until it has taken "a.b", after which the rest matches.
bool WildcardMatchBytes(const char* text, size_t tlen, const char* pat, size_t plen) {
    auto up = [](char c) { return kUpper[static_cast<unsigned char>(c)]; };
    size_t t = 0, p = 0;
    size_t starP = String::npos, starT = 0;
    while (t < tlen) {
        if (p < plen && pat[p] == '*') {
            while (p < plen && pat[p] == '*') ++p;
            if (p == plen) return true;
            starP = p;
            starT = t;
            continue;
        }
        // '?' stands for one character other than a dot, while '*' may run across dots.
        if (p < plen && (pat[p] == '?' ? text[t] != '.' : up(pat[p]) == up(text[t]))) {
            ++p;
            ++t;
            continue;
        }
        if (starP == String::npos) return false;
        // On a mismatch the last star takes one more character and the pattern resumes just behind
        // it; without a star there is nothing to retry.
        p = starP;
        t = ++starT;
    }
    while (p < plen && pat[p] == '*') ++p;
    // With the text used up, only trailing stars may be left in the pattern.
    return p == plen;
}
}  // namespace

bool WildcardMatchNoCase(const char* text, const char* pattern) {
    return WildcardMatchBytes(text ? text : "", CLength(text), pattern ? pattern : "", CLength(pattern));
}
bool WildcardMatchNoCase(const String& text, const String& pattern) {
    return WildcardMatchBytes(text.data(), text.size(), pattern.data(), pattern.size());
}

// --- Number reading ---

namespace {
// Made on first use and kept for the life of the process. It fixes the decimal point as '.',
// whatever setlocale has chosen.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
}  // namespace

// Reads leading digits as strtoll does and reports in end where it stopped: "12px" gives 12 with
// end at 'p'. Without digits the result is 0 and end is text.
int32_t StringToInt(const char* text, const char** end) {
    if (!text) {
        if (end) *end = text;
        return 0;
    }
    char* stop = nullptr;
    long long v = strtoll_l(text, &stop, 10, CLocale());
    if (end) *end = stop;
    // Values outside 32 bits are clamped, not wrapped: "3000000000" gives 2147483647.
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Same contract as StringToInt for end, null and unreadable text, so a caller tells a real 0 from
// no number by comparing end with text.
double StringToDouble(const char* text, const char** end) {
    if (!text) {
        if (end) *end = text;
        return 0.0;
    }
    char* stop = nullptr;
    double v = strtod_l(text, &stop, CLocale());
    if (end) *end = stop;
    return v;
}

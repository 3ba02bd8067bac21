#pragma once
// The engine's text type: a byte string with value semantics whose buffers come
// from six pools of fixed-size buffers (up to 1024 bytes) or the engine heap.
// Texts of up to 15 characters are held inline. Ordering is byte-wise on
// unsigned bytes, the shorter text first when one is a prefix of the other.
#include "core/GPool.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class GPoolBase;

// Hands out string buffers of n bytes: a pool slot up to 1024 bytes, the
// engine heap above.
class StringAllocator {
public:
    struct Buf32 { unsigned char bytes[32]; };
    struct Buf64 { unsigned char bytes[64]; };
    struct Buf128 { unsigned char bytes[128]; };
    struct Buf256 { unsigned char bytes[256]; };
    struct Buf512 { unsigned char bytes[512]; };
    struct Buf1024 { unsigned char bytes[1024]; };

    static char* Allocate(size_t n);
    // Finds the owning pool by address; the byte count is not trusted.
    static void Deallocate(char* buffer, size_t n);

    // The six buffer pools, smallest first (index 0 to 5).
    static GPoolBase& GetPool(int index);
};

class String {
public:
    using size_type = size_t;
    using value_type = char;
    using iterator = char*;
    using const_iterator = const char*;
    static constexpr size_t npos = size_t(-1);

    // The shared empty text returned where there is no text to give.
    static const String EmptyString;

    constexpr String() noexcept : mStorage{}, mLength(0), mCapacity(kInlineCapacity) {}
    String(const char* text);  // null gives the empty text
    String(const char* text, size_t n);
    String(size_t n, char c);
    String(const String& other);
    String(const String& other, size_t pos, size_t n = npos);
    String(String&& other) noexcept;
    explicit String(std::string_view text) : String(text.data(), text.size()) {}
    // Most texts are short and hold no buffer: nothing to call for them.
    ~String() {
        if (!IsInline()) StringAllocator::Deallocate(mStorage.buffer, size_t(mCapacity) + 1);
    }

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& operator=(char c);

    // --- Standard operations ---
    size_t size() const { return mLength; }
    size_t length() const { return mLength; }
    size_t capacity() const { return mCapacity; }
    bool empty() const { return mLength == 0; }
    const char* c_str() const { return Data(); }
    const char* data() const { return Data(); }
    char* data() { return Data(); }
    char& operator[](size_t i) { return Data()[i]; }
    const char& operator[](size_t i) const { return Data()[i]; }
    char& front() { return Data()[0]; }
    char front() const { return Data()[0]; }
    char& back() { return Data()[mLength - 1]; }
    char back() const { return Data()[mLength - 1]; }
    char* begin() { return Data(); }
    char* end() { return Data() + mLength; }
    const char* begin() const { return Data(); }
    const char* end() const { return Data() + mLength; }
    operator std::string_view() const { return {Data(), mLength}; }

    void clear();  // keeps the buffer
    void reserve(size_t n);
    void resize(size_t n, char c = '\0');
    void push_back(char c);
    void pop_back();
    void swap(String& other) noexcept;

    String& assign(const char* text);
    String& assign(const char* text, size_t n) {
        // A text from elsewhere that fits the buffer held: one copy, no move of a tail.
        char* d = Data();
        if (text && n <= mCapacity && (text < d || text > d + mCapacity)) {
            std::memcpy(d, text, n);
            mLength = static_cast<uint32_t>(n);
            d[n] = '\0';
            return *this;
        }
        return ReplaceRange(0, mLength, text ? text : "", text ? n : 0);
    }
    String& assign(const String& other);
    String& assign(const String& other, size_t pos, size_t n = npos);
    String& assign(size_t n, char c);

    String& append(const char* text);
    String& append(const char* text, size_t n);
    String& append(const String& other);
    String& append(const String& other, size_t pos, size_t n = npos);
    String& append(size_t n, char c);
    String& operator+=(const String& other) { return append(other); }
    String& operator+=(const char* text) { return append(text); }
    String& operator+=(char c) { push_back(c); return *this; }

    String& insert(size_t pos, const char* text);
    String& insert(size_t pos, const char* text, size_t n);
    String& insert(size_t pos, const String& other);
    String& insert(size_t pos, size_t n, char c);

    // A count that runs past the end stops at the end.
    String& erase(size_t pos = 0, size_t n = npos);

    String& replace(size_t pos, size_t n, const char* text);
    String& replace(size_t pos, size_t n, const char* text, size_t n2);
    String& replace(size_t pos, size_t n, const String& other);

    String substr(size_t pos = 0, size_t n = npos) const;

    int compare(const String& other) const;
    int compare(const char* text) const;

    // Searches give a 0-based position or npos (-1).
    size_t find(const String& s, size_t pos = 0) const { return find(s.data(), pos, s.size()); }
    size_t find(const char* s, size_t pos = 0) const;
    size_t find(const char* s, size_t pos, size_t n) const;
    size_t find(char c, size_t pos = 0) const;
    size_t rfind(const String& s, size_t pos = npos) const { return rfind(s.data(), pos, s.size()); }
    size_t rfind(const char* s, size_t pos = npos) const;
    size_t rfind(const char* s, size_t pos, size_t n) const;
    size_t rfind(char c, size_t pos = npos) const;
    size_t find_first_of(const char* set, size_t pos = 0) const;
    size_t find_last_of(const char* set, size_t pos = npos) const;
    size_t find_first_not_of(const char* set, size_t pos = 0) const;
    size_t find_first_not_of(const String& set, size_t pos = 0) const;
    size_t find_last_not_of(const char* set, size_t pos = npos) const;
    size_t find_last_not_of(const String& set, size_t pos = npos) const;

    // --- Engine text operations (in place ones return *this) ---
    String& ToBackslashes();
    String& SpacesToUnderscores();
    String& ToLower();  // ASCII letters only; bytes from 0x80 up unchanged
    String& ToUpper();
    bool IsEqualNoCase(const String& other) const;
    bool ContainsNoCase(const String& other) const;
    bool Contains(const String& other) const;
    bool StartsWith(const String& other) const;
    bool EndsWith(const String& other) const;
    String& Trim();  // " \t\r\n" at both ends
    String& TrimNewlines();
    String& RemoveChars(const char* set);
    String& ReplaceInvalidFileChars();  // : " < > blank * ?  become '_'
    bool HasPathSeparator() const;
    String& StripLocationPrefix();
    String& RemoveExtension();
    String& CutAfterFirstExtension();
    String GetExtension() const;
    String& SetExtension(const char* ext);
    String GetFileName() const;
    String GetPath() const;
    // Replaces every occurrence of `from`; the search resumes after each
    // inserted text, so a replacement containing `from` cannot loop. An empty
    // `from` does nothing.
    String& ReplaceAll(const String& from, const String& to);
    String& StripDelimited(const char* open, const char* close);
    String& EscapeBackslashes();
    String& EscapeQuotes();

    static String FromInt(int value);
    static String FromInteger(int value) { return FromInt(value); }
    static String FromFloat(float value);  // as "%f", whatever the process locale

    // This text taken as a pattern ('*', '?' never matching '.') matches `text`,
    // case-insensitively. Code holding the text calls WildcardMatchNoCase(text, pattern).
    bool WildcardMatch(const String& text) const;
    bool WildcardMismatch(const String& text) const { return !WildcardMatch(text); }

    // CRC-32 of the bytes; 0 for the empty text. The flagged form folds ASCII
    // letters to lower case first unless `asIs` is set.
    uint32_t Crc32() const { return Crc32(true); }
    uint32_t Crc32(bool asIs) const;

private:
    static constexpr uint32_t kInlineCapacity = 15;

    bool IsInline() const { return mCapacity <= kInlineCapacity; }
    char* Data() { return IsInline() ? mStorage.inlineText : mStorage.buffer; }
    const char* Data() const { return IsInline() ? mStorage.inlineText : mStorage.buffer; }
    void Grow(size_t n);  // makes room for n characters
    // The one place that changes the characters: replaces n1 at pos by n2 bytes
    // of src (src may point into this text), or by n2 copies of fill when src is null.
    String& ReplaceRange(size_t pos, size_t n1, const char* src, size_t n2, char fill = 0);
    void SetLength(size_t n);

    union Storage {
        char inlineText[16];
        char* buffer;
    } mStorage;
    uint32_t mLength;
    uint32_t mCapacity;
};

// A new String from a C text followed by a String.
String StringConcatCStr(const char* text, const String& s);

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, char b);

bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
std::strong_ordering operator<=>(const String& a, const String& b);
std::strong_ordering operator<=>(const String& a, const char* b);

// '*' matches any run (dots included), '?' one character other than '.';
// other characters match after ASCII upper-casing both.
bool WildcardMatchNoCase(const char* text, const char* pattern);
bool WildcardMatchNoCase(const String& text, const String& pattern);

// Replaces the first occurrence of `search` in `s` (an empty `search` matches
// at 0) by `replacement`, in place; returns the changed String. Nothing
// changes when there is no occurrence.
String StringReplaceFirst(String& s, const String& search, const String& replacement);

// Span from the first `[` (or `{`) to the first `]` (or `}`) removed while one
// opens before one closes, then trimmed.
String& StripBracketTags(String& s);
String& StripBraceTags(String& s);

// Number reading with the C library's rules (leading white space skipped, the
// longest leading number taken, 0 when there is none), in the "C" locale
// whatever the process locale is. `end`, when given, receives where reading
// stopped. Integers are clamped to 32 bits as the engine's `long` is.
int32_t StringToInt(const char* text, const char** end = nullptr);
double StringToDouble(const char* text, const char** end = nullptr);

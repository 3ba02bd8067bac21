/*
 * Pins down the engine string: its growth steps and pooled buffers, the usual editing and
 * searching calls, and the helpers for case, paths, wildcards, checksums and numbers. Many helpers
 * edit the string in place and return it, which is why calls are chained on temporaries here. Case
 * folding touches ASCII letters only, and bytes from 0x80 up are compared as unsigned values. The
 * allocation tests read the usage counters of shared pools, so they compare against a value taken
 * beforehand and not against zero.
 */
#include "core/String.h"

#include "core/EngineHeap.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <map>

TEST(String, CapacityStepsAndPoolChoice) {
    String s("123456789012345");
    EXPECT_EQ(s.capacity(), 15u);
    // Up to 15 characters need no pool buffer. The 16th asks for 16 | 15 = 31 plus the terminator,
    // exactly one 32-byte block of pool 0.
    int used32 = StringAllocator::GetPool(0).GetUsedBytes();
    s.push_back('x');
    EXPECT_EQ(s.capacity(), 31u);
    EXPECT_EQ(StringAllocator::GetPool(0).GetUsedBytes(), used32 + 32);

    s.resize(40, 'y');  // 40 | 15
    EXPECT_EQ(s.capacity(), 47u);
    // The 48-byte buffer comes from a larger pool, and the old 32-byte block must have been given
    // back.
    EXPECT_EQ(StringAllocator::GetPool(0).GetUsedBytes(), used32);

    String t(95, 'a');
    EXPECT_EQ(t.capacity(), 95u);
    t.push_back('b');  // 1.5 times beats 96 | 15
    // Growing from 95 by half gives 142, more than 96 | 15 = 111, so the larger one wins.
    EXPECT_EQ(t.capacity(), 142u);
    EXPECT_EQ(t.size(), 96u);
    EXPECT_EQ(t[95], 'b');
    EXPECT_EQ(t.c_str()[96], '\0');

    // Never shrinks.
    t.clear();
    t = "x";
    EXPECT_EQ(t.capacity(), 142u);
}

TEST(String, AllocatorBoundsAreInclusive) {
    struct Case { size_t n; int pool; };  // pool -1: the engine heap
    // Pool i serves blocks of 32 << i bytes, so each limit is tested with the size just past it:
    // 32 stays in pool 0 and 33 moves to pool 1. Past 1024 the engine heap takes over.
    const Case cases[] = {{1, 0}, {32, 0}, {33, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3},
                          {256, 3}, {257, 4}, {512, 4}, {513, 5}, {1024, 5}, {1025, -1}};
    for (const Case& c : cases) {
        int before[6];
        for (int i = 0; i < 6; ++i) before[i] = StringAllocator::GetPool(i).GetUsedBytes();
        size_t heapBefore = EngineHeap::Get().GetBytesInUse();
        char* buf = StringAllocator::Allocate(c.n);
        for (int i = 0; i < 6; ++i) {
            int grew = StringAllocator::GetPool(i).GetUsedBytes() - before[i];
            // The counter grows by the whole block, not by the request: 33 bytes count as 64. The
            // other pools must not move.
            EXPECT_EQ(grew, i == c.pool ? (32 << i) : 0) << c.n << " pool " << i;
        }
        if (c.pool < 0) {
            EXPECT_GE(EngineHeap::Get().GetBytesInUse(), heapBefore + c.n);
        }
        // Passing 0 for every buffer shows that the owner is found from the pointer, so a wrong
        // count cannot send a block to the wrong pool.
        StringAllocator::Deallocate(buf, 0);  // the count is not used to choose
        for (int i = 0; i < 6; ++i) EXPECT_EQ(StringAllocator::GetPool(i).GetUsedBytes(), before[i]);
        EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), heapBefore);
    }
    StringAllocator::Deallocate(nullptr, 5);
}

TEST(String, StandardOperations) {
    String s(nullptr);
    EXPECT_TRUE(s.empty());
    s = "hello world";
    EXPECT_EQ(s.find("o"), 4u);
    EXPECT_EQ(s.rfind("o"), 7u);
    EXPECT_EQ(s.find("zz"), String::npos);
    EXPECT_EQ(s.find("", 3), 3u);
    // An empty search text is found at any position up to and including the size, here 11, but not
    // beyond it.
    EXPECT_EQ(s.find("", 11), 11u);
    EXPECT_EQ(s.find("", 12), String::npos);
    EXPECT_EQ(s.find_first_not_of("hel"), 4u);
    EXPECT_EQ(s.find_last_not_of("dl"), 8u);
    EXPECT_EQ(String(s, 6), "world");
    EXPECT_EQ(s.substr(0, 5) + "!", "hello!");
    EXPECT_EQ(StringConcatCStr(">", s.substr(6)), ">world");
    // A count that runs past the end is cut to what is left.
    s.erase(5, 100);
    EXPECT_EQ(s, "hello");
    s.insert(0, "oh ").replace(3, 5, "hi");
    EXPECT_EQ(s, "oh hi");

    // Self-referencing edits across a buffer move.
    String t("abcdefghij");
    // The first append outgrows the 15 characters inside the object while reading from that same
    // storage, so the source must survive the move.
    t.append(t).append(t.c_str() + 2, 3);
    EXPECT_EQ(t, "abcdefghijabcdefghijcde");
    // The source straddles the insertion point: "a" stays put while "bc" is shifted, yet the text
    // inserted must be the original "abc".
    t.insert(1, t.c_str(), 3);
    EXPECT_EQ(t.substr(0, 6), "aabcbc");

    // Embedded zero bytes count.
    String z("a\0b", 3);
    EXPECT_EQ(z.size(), 3u);
    EXPECT_NE(z, String("a"));

    String moved(std::move(t));
    EXPECT_EQ(moved.size(), 26u);
}

TEST(String, OrderIsUnsignedBytewiseShorterFirst) {
    EXPECT_LT(String("ab"), String("abc"));
    EXPECT_LT(String("B"), String("a"));
    // With signed characters 0xE9 would be negative and sort before "z".
    EXPECT_LT(String("z"), String("\xE9"));
    // The difference lies behind a zero byte, so the comparison must go by length and not stop at
    // the terminator.
    EXPECT_LT(String("a\0a", 3), String("a\0b", 3));
    EXPECT_EQ(String("x").compare("x"), 0);
    std::map<String, int> m{{"\xE9t\xE9", 1}, {"zoo", 2}, {"Zoo", 3}};
    EXPECT_EQ(m.begin()->second, 3);
    EXPECT_EQ(m.rbegin()->second, 1);
}

TEST(String, CaseAndSearchOperations) {
    String s("AbC\xC9z");
    // 0xC9 stays as it is in both directions, as only ASCII letters change case.
    EXPECT_EQ(String(s).ToLower(), "abc\xC9z");
    EXPECT_EQ(String(s).ToUpper(), "ABC\xC9Z");
    EXPECT_TRUE(String("Hello").IsEqualNoCase("hELLO"));
    EXPECT_FALSE(String("\xC9").IsEqualNoCase("\xE9"));
    EXPECT_FALSE(String("Hello").IsEqualNoCase("Hell"));
    EXPECT_TRUE(String("PathTo.File").ContainsNoCase("TO.f"));
    EXPECT_FALSE(String("abc").Contains("abd"));
    EXPECT_TRUE(String("abc").StartsWith(""));
    EXPECT_FALSE(String("abc").StartsWith("bc"));
    EXPECT_TRUE(String("abc").EndsWith("bc"));
    EXPECT_TRUE(String("abc").EndsWith(""));
    EXPECT_FALSE(String("bc").EndsWith("abc"));
    EXPECT_FALSE(String("abcab").EndsWith("a"));
}

TEST(String, TrimRemoveAndReplace) {
    EXPECT_EQ(String(" \t\r\n ").Trim(), "");
    EXPECT_EQ(String(" a b ").Trim(), "a b");
    EXPECT_EQ(String("x\r\n\r\n").TrimNewlines(), "x");
    EXPECT_EQ(String("\n").TrimNewlines(), "");
    EXPECT_EQ(String("a-b_c-d").RemoveChars("-_"), "abcd");
    // The slash survives, so a relative path keeps its directories, while the space is replaced
    // too.
    EXPECT_EQ(String("a:b\"c<d>e f*g?h/i").ReplaceInvalidFileChars(), "a_b_c_d_e_f_g_h/i");
    EXPECT_EQ(String("a b").SpacesToUnderscores(), "a_b");
    EXPECT_EQ(String("a\\b\"c").EscapeBackslashes(), "a\\\\b\"c");
    EXPECT_EQ(String("\"q\"").EscapeQuotes(), "\\\"q\\\"");
    EXPECT_EQ(String("a\r\nb\rc").ReplaceAll("\r\n", "\n").ReplaceAll("\r", "\n"), "a\nb\nc");
    // Each search starts again from the front, so a replacement may complete an
    // occurrence just before it.
    EXPECT_EQ(String("\r\r\n").ReplaceAll("\r\n", "\n").ReplaceAll("\r", "\n"), "\n");
    // The first pass turns "aab" into "ab", and the search from the front then finds that and
    // leaves "b".
    EXPECT_EQ(String("aab").ReplaceAll("ab", "b"), "b");
    // A replacement containing the searched text, and an empty search text, end.
    EXPECT_EQ(String("aXa").ReplaceAll("a", "aa"), "aaXaa");
    EXPECT_EQ(String("abc").ReplaceAll("", "z"), "abc");
    // Only the first occurrence is replaced, in place; an empty search inserts at 0.
    struct FirstCase { const char* in; const char* search; const char* with; const char* out; };
    const FirstCase firsts[] = {{"C:\\a\\C:\\a", "C:\\a", "D:\\b", "D:\\b\\C:\\a"},
                                {"abc", "", "z", "zabc"},
                                {"abc", "x", "z", "abc"},
                                {"", "", "", ""}};
    for (const FirstCase& c : firsts) {
        String s(c.in);
        // The edit shows both in the argument and in the returned string.
        const String returned = StringReplaceFirst(s, c.search, c.with);
        EXPECT_EQ(s, c.out) << c.in << " / " << c.search;
        EXPECT_EQ(returned, c.out);
    }
    EXPECT_EQ(String("a[b]c[d]e").StripDelimited("[", "]"), "ace");
    // The first closing mark comes before the opening one, and the text is then left whole.
    EXPECT_EQ(String("x]y[z]").StripDelimited("[", "]"), "x]y[z]");
    String tagged(" [tag]text {brace} ");
    // The blanks around the text go along with the tag, while the braces are left for the other
    // function.
    EXPECT_EQ(StripBracketTags(tagged), "text {brace}");
    EXPECT_EQ(StripBraceTags(tagged), "text");
}

TEST(String, PathOperations) {
    struct Case { const char* in; const char* file; const char* path; const char* ext; };
    // A backslash takes precedence over a slash, so "a\b/c" splits after "a\". The slash counts
    // only when there is no backslash. The extension is taken from the whole string, so a dot in a
    // directory name yields "dir\name".
    const Case cases[] = {
        {"a\\b/c", "b/c", "a\\", ""},
        {"dir/sub/f.txt", "f.txt", "dir/sub/", "txt"},
        {"C:\\x\\y.d3dmesh", "y.d3dmesh", "C:\\x\\", "d3dmesh"},
        {"plain", "plain", "", ""},
        {"dot.dir\\name", "name", "dot.dir\\", "dir\\name"},
    };
    for (const Case& c : cases) {
        String s(c.in);
        EXPECT_EQ(s.GetFileName(), c.file) << c.in;
        EXPECT_EQ(s.GetPath(), c.path) << c.in;
        EXPECT_EQ(s.GetExtension(), c.ext) << c.in;
    }
    EXPECT_TRUE(String("a/b").HasPathSeparator());
    EXPECT_TRUE(String("a\\b").HasPathSeparator());
    EXPECT_FALSE(String("ab").HasPathSeparator());
    EXPECT_EQ(String("a/b/c").ToBackslashes(), "a\\b\\c");
    EXPECT_EQ(String("x.scene").SetExtension("prop"), "x.prop");
    EXPECT_EQ(String("x").SetExtension("prop"), "x.prop");
    // A null extension removes the old one but leaves the dot.
    EXPECT_EQ(String("x.y").SetExtension(nullptr), "x.");
    EXPECT_EQ(String("a.b.c").RemoveExtension(), "a.b");
    EXPECT_EQ(String("abc").RemoveExtension(), "abc");
    // The cut falls at the second dot, so the first extension is kept.
    EXPECT_EQ(String("a.b.c").CutAfterFirstExtension(), "a.b");
    EXPECT_EQ(String("a.b").CutAfterFirstExtension(), "a.b");
    EXPECT_EQ(String("arch:data|dir\\f.x").StripLocationPrefix(), "dir\\f.x");
    // Both ':' and '|' end a prefix, in either order, and the text after the last of them remains.
    EXPECT_EQ(String("a|b:c").StripLocationPrefix(), "c");
}

TEST(String, WildcardMatching) {
    struct Case { const char* pattern; const char* text; bool match; };
    // '?' stands for exactly one character but not for a dot, while '*' may cover dots or nothing
    // at all. The pattern must use up the whole text, so "*.PROP" fails on "x.prop.bak".
    const Case cases[] = {
        {"prefs_*", "PREFS_game.prop", true},
        {"a?c", "abc", true},
        {"a?c", "a.c", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b", "a", false},
        {"a**b", "axxb", true},
        {"*.prop", "x.y.prop", true},
        {"*.PROP", "x.prop.bak", false},
        {"*a*b", "xxaxxaxb", true},
        {"\xE9*", "\xE9t\xE9", true},
        {"\xC9*", "\xE9t\xE9", false},
        {"?", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.pattern).WildcardMatch(c.text), c.match) << c.pattern << " / " << c.text;
        EXPECT_EQ(String(c.pattern).WildcardMismatch(c.text), !c.match);
        // The free function takes the text first and the pattern second, the reverse of the member
        // call.
        EXPECT_EQ(WildcardMatchNoCase(c.text, c.pattern), c.match);
    }
}

TEST(String, Crc32) {
    EXPECT_EQ(String("abc").Crc32(), 0x352441C2u);
    EXPECT_EQ(String().Crc32(), 0u);
    EXPECT_EQ(String("").Crc32(false), 0u);
    // Passing false folds ASCII letters to lower case before summing, so "ABC" gives the value of
    // "abc".
    EXPECT_EQ(String("ABC").Crc32(false), 0x352441C2u);
    EXPECT_NE(String("ABC").Crc32(true), 0x352441C2u);
    EXPECT_EQ(String("\xC9").Crc32(false), String("\xC9").Crc32(true));
}

// Numbers are written and read the same whatever the process locale says.
TEST(String, NumberConversionsIgnoreLocale) {
    CommaLocale comma;
    // Without a locale that really uses a decimal comma the checks below would prove nothing, so
    // the test stops here.
    ASSERT_TRUE(comma.Active());
    EXPECT_EQ(String::FromInt(0), "0");
    // Written as a subtraction because 2147483648 does not fit in an int literal.
    EXPECT_EQ(String::FromInt(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(String::FromInteger(42), "42");
    EXPECT_EQ(String::FromFloat(1.5f), "1.500000");
    EXPECT_EQ(String::FromFloat(-0.1f), "-0.100000");
    EXPECT_EQ(String::FromFloat(1e10f), "10000000000.000000");
    EXPECT_EQ(StringToInt("  -12abc"), -12);
    EXPECT_EQ(StringToInt("x"), 0);
    // Values too large for an int stop at its maximum instead of wrapping.
    EXPECT_EQ(StringToInt("99999999999"), 2147483647);
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(StringToDouble(" 2.5,3", &end), 2.5);
    // Parsing stops at the comma, so the dot was taken as the decimal mark despite the locale.
    EXPECT_EQ(*end, ',');
    EXPECT_DOUBLE_EQ(StringToDouble("-1e2"), -100.0);
    EXPECT_DOUBLE_EQ(StringToDouble("junk"), 0.0);
}

TEST(String, EmptyStringIsShared) {
    EXPECT_TRUE(String::EmptyString.empty());
    // Even the empty string gives a readable, terminated buffer.
    EXPECT_EQ(String::EmptyString.c_str()[0], '\0');
}

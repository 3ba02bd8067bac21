// Markup in line texts: stripping, span finding and removal, tag extraction and
// "name:value" tags, each as one table of texts.
#include "language/TextMarkup.h"

#include "core/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the markup functions over small tables of texts with results worked out by hand. Stripped
// and Ranges wrap calls that fill an argument, so that a case fits on one line; ranges come back
// as pairs of offsets with both ends included. Record is put in as console watcher for one test
// and writes to the vector behind gReports, so that pointer has to be set while the watcher is in
// place.
std::string Stripped(const char* text) {
    String s(text);
    StripMarkup(s);
    return std::string(s.c_str());
}

std::vector<std::pair<int, int>> Ranges(const char* text, const char* start, const char* end) {
    DCArray<Range> ranges;
    FindMarkupRanges(text, ranges, start, end);
    std::vector<std::pair<int, int>> out;
    for (const Range& r : ranges) out.emplace_back(r.min, r.max);
    return out;
}


// Points to a vector on a test's stack, so it has to be null again before that test returns.
std::vector<std::string>* gReports = nullptr;

void Record(int, const char* channel, const String& text) {
    // A null channel is stored as an empty string, since a std::string must not be built from
    // null.
    if (gReports) gReports->push_back(std::string(channel ? channel : "") + "|" + text.c_str());
}

TEST(TextMarkup, StripMarkupFollowsItsGrammar) {
    const struct {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"[aside]{wave}", ""},                                        // only markup
        {"left [pause] right", "left  right"},                        // both blanks kept
        {" \t{c1}Hello [calm] there.\r\n", "Hello  there."},           // ends trimmed
        {"a] b [c] d", "a] b [c] d"},                                 // a stray closer stops that kind
        {"a [b [c] d] e", "a  d] e"},                                 // no nesting: the outer tail stays
        {"x {say [loud] it} y", "x  y"},                              // a brace span holding a bracket span
        {"open [never closed", "open [never closed"},                // unclosed opener stays
        {"[a]b{c", "b{c"},
    };
    // In "a [b [c] d] e" the span runs from the first [ to the first ], so "[b [c]" goes and the
    // blanks on either side of it both stay. In "[a]b{c" the bracket span goes although the brace
    // is never closed: the two kinds are judged apart.
    for (const auto& c : cases) EXPECT_EQ(Stripped(c.text), c.stripped) << c.text;
}

TEST(TextMarkup, RangesAreFoundRemovedAndExtracted) {
    using R = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Ranges("a[b]c[d]e[", "[", "]"), (R{{1, 3}, {5, 7}})) << "an unclosed [ at the end is dropped";
    EXPECT_EQ(Ranges("x<TAG>y</tag>z", "<tag>", "</TAG>"), (R{{1, 12}})) << "letters match without case";
    EXPECT_EQ(Ranges("[[x]]", "[", "]"), (R{{0, 3}})) << "start markers inside a span are not looked for";
    // "aba" covers 0 to 2 and "ab" is found at 2 to 3. The "ab" at 0 is not taken, so the search
    // for the end starts behind the first character of the start marker.
    EXPECT_EQ(Ranges("abab", "aba", "ab"), (R{{0, 3}})) << "the end may start inside the start marker";
    EXPECT_EQ(Ranges("[x]", "", "]"), R{});

    EXPECT_EQ(std::string(RemoveMarkupRanges("a[b]c [d] e", "[", "]").c_str()), "ac  e");
    EXPECT_EQ(std::string(RemoveMarkupRanges("a[b]c", nullptr, "]").c_str()), "a[b]c");
    // "xx" closes at 2-3 and the next span opens inside that end marker.
    EXPECT_EQ(Ranges("axxxxxb", "x", "xx"), (R{{1, 3}, {3, 5}})) << "spans can overlap";
    // The spans 1-3 and 3-5 share offset 3. Cutting each by its own length would take six
    // characters where there are five.
    EXPECT_EQ(std::string(RemoveMarkupRanges("axxxxxb", "x", "xx").c_str()), "ab") << "overlaps go once";

    DCArray<String> tags;
    DCArray<Range> ranges;
    ExtractMarkupTags("{a}{}", tags, "{", "}", &ranges);
    ASSERT_EQ(tags.GetSize(), 2);
    EXPECT_STREQ(tags[0].c_str(), "a");
    EXPECT_STREQ(tags[1].c_str(), "");
    EXPECT_EQ(ranges.GetSize(), 2);
    // tags still holds two entries from the call before, so a size of 1 shows that the array is
    // emptied first.
    ExtractMarkupTags("<< x >>", tags, "<<", ">>");
    ASSERT_EQ(tags.GetSize(), 1);
    EXPECT_STREQ(tags[0].c_str(), " x ") << "the enclosed text is not trimmed";
    ExtractMarkupTags("abab", tags, "aba", "ab");
    ASSERT_EQ(tags.GetSize(), 1);
    // The enclosed text would start at 3 and end before 2, a negative length that has to come out
    // as empty.
    EXPECT_STREQ(tags[0].c_str(), "") << "overlapping markers enclose nothing";
}

TEST(TextMarkup, NameValueTags) {
    const struct {
        const char* text;
        bool both;
        const char* name;
        const char* value;
    } cases[] = {
        {":5", false, "", "5"},
        {"word:", false, "word", ""},
        {" a : b ", true, "a", "b"},
        {"a:b:c", true, "a", "b:c"},
        {"nocolon", false, "", ""},
    };
    for (const auto& c : cases) {
        // Both start out as "old", so a case that leaves them untouched fails. Even "nocolon" has
        // to clear them.
        String name("old"), value("old");
        // The result is true only when both parts have text. The split is at the first colon, so
        // "a:b:c" gives "a" and "b:c".
        EXPECT_EQ(SplitNameValue(c.text, name, value), c.both) << c.text;
        EXPECT_STREQ(name.c_str(), c.name) << c.text;
        EXPECT_STREQ(value.c_str(), c.value) << c.text;
    }
    EXPECT_STREQ(JoinNameValue("id", "12").c_str(), "id:12");
}

TEST(TextMarkup, TagValuesAreNumbersFoundOnce) {
    std::vector<std::string> reports;
    gReports = &reports;
    // gReports is set before this, so a report has somewhere to go from the start.
    const ConsoleReportWatcher old = SetConsoleReportWatcher(&Record);
    const struct {
        const char* text;
        int value;
        size_t reports;
    } cases[] = {
        {"hi {id:7} there", 7, 0},
        {"{ID: -12 }", -12, 0},
        {"{id:0}", 0, 0},
        {"{id:1}{id:2}", -1, 1},  // repeated
        {"{id:x}", -1, 1},        // not a number
        {"{other:3}", -1, 0},     // missing
        {"{id:99999999999}", 2147483647, 0},
    };
    for (const auto& c : cases) {
        reports.clear();
        // -1 stands for no usable value. A repeated or unreadable tag is also reported, once, but
        // a missing one is not. A number beyond the int range is held at 2147483647 without a
        // report.
        EXPECT_EQ(FindMarkupTagValue(c.text, "id", "{", "}"), c.value) << c.text;
        ASSERT_EQ(reports.size(), c.reports) << c.text;
        if (c.reports) {
            // rfind from position 0 can match only at the start, which makes it a test for the
            // channel prefix.
            EXPECT_EQ(reports[0].rfind("Dialog System|", 0), 0u) << reports[0];
        }
    }
    EXPECT_EQ(FindMarkupTagValue("{id:3}", "", "{", "}"), -1);
    EXPECT_EQ(FindMarkupTagValue("{id:3}", "id", "{", nullptr), -1);
    SetConsoleReportWatcher(old);
    gReports = nullptr;
}

}  // namespace

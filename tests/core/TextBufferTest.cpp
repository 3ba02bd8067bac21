#include "core/TextBuffer.h"

#include "meta/MetaClassDescription_Typed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Walk(const TextBuffer& b) {
    std::vector<std::string> texts;
    TextBuffer::Line current = b.GetCurrentLine();
    for (TextBuffer::Line l = b.GetFirstLine(); !l.IsNull() && !(l == current); l = b.GetNextLine(l))
        texts.emplace_back(l.GetText());
    return texts;
}

void Write(TextBuffer& b, const std::string& s) {
    for (char c : s) b.AddChar(c);
}
}  // namespace

// 100-byte block: 20-byte headers, so a 10-character line takes 31 bytes.
TEST(TextBuffer, WrapOverwritesOldestAndWalkRunsInAgeOrder) {
    TextBuffer b;
    b.Init(100);
    Write(b, "0000000000\n1111111111\n2222222222");
    EXPECT_EQ(b.GetCurrentLine().GetOffset(), 62);
    EXPECT_EQ(Walk(b), (std::vector<std::string>{"0000000000", "1111111111"}));

    // No room for another header after line 2: the next line starts over line 0.
    b.AddChar('\n');
    EXPECT_EQ(b.GetCurrentLine().GetOffset(), 0);
    EXPECT_EQ(b.GetFirstLine().GetOffset(), 31);
    EXPECT_EQ(Walk(b), (std::vector<std::string>{"1111111111", "2222222222"}));

    // A short line at the start, then a line feed: the new line's least room
    // reaches line 1, which is dropped.
    Write(b, "bb\n");
    EXPECT_EQ(b.GetCurrentLine().GetOffset(), 23);
    EXPECT_EQ(Walk(b), (std::vector<std::string>{"2222222222", "bb"}));

    b.Clear();
    EXPECT_EQ(b.GetFirstLine(), b.GetCurrentLine());
    EXPECT_EQ(b.GetCurrentLine().GetLength(), 1);
    EXPECT_TRUE(Walk(b).empty());
}

TEST(TextBuffer, LineThatReachesTheEndMovesToTheStart) {
    TextBuffer b;
    b.Init(200);
    Write(b, "0000000000\n1111111111\n2222222222\n3333333333\n");
    TextBuffer::Line tail = b.GetCurrentLine();
    ASSERT_EQ(tail.GetOffset(), 124);
    std::string text(55, 'm');
    Write(b, text);  // 124 + 20 + 56 reaches the end: full
    EXPECT_EQ(tail.GetFlags() & TextBuffer::kMovedFlag, 0);
    b.AddChar('n');
    EXPECT_EQ(tail.GetFlags() & TextBuffer::kMovedFlag, TextBuffer::kMovedFlag);
    EXPECT_EQ(std::string(tail.GetText()), text);
    EXPECT_EQ(b.GetCurrentLine().GetOffset(), 0);
    EXPECT_EQ(std::string(b.GetCurrentLine().GetText()), text + "n");
    // Lines 1 and 2 were overwritten by the carried text; 3 survives.
    EXPECT_EQ(Walk(b), (std::vector<std::string>{"3333333333"}));
    b.AddChar('\n');
    EXPECT_EQ(Walk(b), (std::vector<std::string>{text + "n"}));  // the moved copy is skipped
}

TEST(TextBuffer, LineLongerThanTheBlockIsCut) {
    TextBuffer b;
    b.Init(100);
    Write(b, "0000000000\n");
    Write(b, std::string(500, 'z'));  // moves to the start once, then is cut
    EXPECT_EQ(b.GetCurrentLine().GetOffset(), 0);
    EXPECT_EQ(std::string(b.GetCurrentLine().GetText()), std::string(100 - 20 - 1, 'z'));
    b.AddChar('\n');
    Write(b, "after\n");
    EXPECT_EQ(Walk(b).back(), "after");
}

// Those handed a line through its class description read its length by name.
TEST(TextBuffer, LineDescriptionNamesItsLengthOnly) {
    MetaClassDescription* description = MetaClassDescription_Typed<TextBuffer::Line>::GetMetaClassDescription();
    ASSERT_NE(description->mpFirstMember, nullptr);
    MetaMemberDescription* length = description->mpFirstMember;
    EXPECT_STREQ(length->mpName, "mLength");
    EXPECT_EQ(length->mpNextMember, nullptr);
    EXPECT_EQ(length->GetTypeDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());

    TextBuffer b;
    b.Init(100);
    Write(b, "abc");
    const TextBuffer::Line line = b.GetCurrentLine();
    int stored = 0;
    std::memcpy(&stored, reinterpret_cast<const char*>(&line) + length->mOffset, sizeof stored);
    EXPECT_EQ(stored, 4);  // the text and its terminating zero
    EXPECT_EQ(line.GetLength(), 4);
}

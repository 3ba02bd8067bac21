/*
 * Keeps the latest text lines in one block used as a ring. AddChar grows the line at mCurrent; a
 * line feed makes NewLine put the next header right behind it or back at offset 0. Next links hold
 * offsets, with kNone standing for the block's start, so the current line's link leads to the
 * oldest line. GetFirstLine starts there and GetNextLine walks on until it is back at the current
 * line. Init must run before any text is added.
 */
#include "core/TextBuffer.h"

#include "core/EngineHeap.h"
#include "meta/MetaClassDescription_Typed.h"

#include <cstring>
#include <string>

TextBuffer::Line::Line(const TextBuffer* buffer, int offset)
    : mLength(buffer->Get(offset, kLengthAt)), mBuffer(buffer), mOffset(offset) {}

MetaClassDescription* TextBuffer::Line::RegisterMetaMembers() {
    MetaRegistrar<Line> r;
    r.Member<&Line::mLength>("mLength");
    return r.Done();
}

int TextBuffer::Line::GetLength() const { return mBuffer->Get(mOffset, kLengthAt); }
int TextBuffer::Line::GetFlags() const { return mBuffer->Get(mOffset, kFlagsAt); }
int TextBuffer::Line::GetLevel() const { return mBuffer->Get(mOffset, kLevelAt); }
const char* TextBuffer::Line::GetChannel() const {
    uint32_t index = uint32_t(mBuffer->Get(mOffset, kChannelAt));
    return index ? mBuffer->mChannels[index - 1] : nullptr;
}
const char* TextBuffer::Line::GetText() const {
    return reinterpret_cast<const char*>(mBuffer->mStart + mOffset + kHeaderSize);
}

TextBuffer::~TextBuffer() { EngineFree(mStart); }

int32_t TextBuffer::Get(int line, int field) const {
    // A line can start at any byte offset, so fields are put together from bytes instead of
    // through a possibly misaligned pointer.
    const unsigned char* p = mStart + line + field;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void TextBuffer::Set(int line, int field, int32_t value) {
    unsigned char* p = mStart + line + field;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(uint32_t(value) >> (8 * i));
}

void TextBuffer::Init(int size) {
    EngineFree(mStart);
    // The size must be at least 21: Clear writes a header and a terminating zero at offset 0.
    mStart = static_cast<unsigned char*>(EngineAlloc(size_t(size)));
    mEnd = mStart + size;
    mSize = size;
    Clear();
}

void TextBuffer::Clear() {
    std::memset(mStart, 0, size_t(mSize));
    mChannels.clear();
    mCurrent = 0;
    StartEmptyLine(0, 0);
    SetNext(0, kNone);
}

// Makes an empty line at `line`; its next link is the caller's business.
void TextBuffer::StartEmptyLine(int line, int flags) {
    Set(line, kLengthAt, 1);
    Set(line, kFlagsAt, flags);
    Set(line, kChannelAt, 0);
    Set(line, kLevelAt, 0);
    mStart[line + kHeaderSize] = 0;
}

// Compares pointers, not text, so equal names at two addresses get two entries. The answer is the
// position plus one: the first name gives 1, which GetChannel turns back into mChannels[0].
uint32_t TextBuffer::InternChannel(const char* channel) {
    if (!channel) return 0;
    for (size_t i = 0; i < mChannels.size(); ++i)
        if (mChannels[i] == channel) return uint32_t(i + 1);
    mChannels.push_back(channel);
    return uint32_t(mChannels.size());
}

void TextBuffer::SetCurrentLineTag(int level, const char* channel) {
    Set(mCurrent, kLevelAt, level);
    Set(mCurrent, kChannelAt, int32_t(InternChannel(channel)));
}

void TextBuffer::AddText(const char* text) {
    while (text && *text) AddChar(*text++);
}

void TextBuffer::AddChar(char c) {
    if (c == '\n') {
        NewLine();
        return;
    }
    int line = mCurrent;
    int length = Get(line, kLengthAt);
    // No room left before the end of the block: carry the line to the start.
    if (GetNext(line) == kNone && line + kHeaderSize + length >= mSize) {
        if (line == 0) return;  // longer than the whole block: cut
        // The text is copied out first because the line rebuilt at 0 may grow over it. The flags
        // are read before kMovedFlag is set, so the new copy does not carry it.
        std::string carried(reinterpret_cast<const char*>(mStart + line + kHeaderSize), size_t(length - 1));
        int flags = Get(line, kFlagsAt);
        Set(line, kFlagsAt, flags | kMovedFlag);
        mCurrent = 0;
        StartEmptyLine(0, flags);
        for (char k : carried) AddChar(k);
        AddChar(c);
        return;
    }
    // Growing into the next line's header drops that line.
    while (GetNext(line) != kNone && line + kHeaderSize + length >= GetNext(line)) SetNext(line, GetNext(GetNext(line)));
    mStart[line + kHeaderSize + length - 1] = static_cast<unsigned char>(c);
    mStart[line + kHeaderSize + length] = 0;
    Set(line, kLengthAt, length + 1);
}

void TextBuffer::NewLine() {
    int line = mCurrent;
    int next = GetNext(line);
    int end = line + kHeaderSize + Get(line, kLengthAt);
    int e = end + kMinLineRoom;
    if (e > mSize || (e == mSize && next == kNone)) {
        SetNext(line, kNone);
        mCurrent = 0;
        StartEmptyLine(0, 0);
        return;
    }
    // The old link is read before StartEmptyLine writes, as the new header may lie on it. With end
    // 60 and next 70, e is 84, so the line at 70 is dropped and its link taken over.
    int newNext = kNone;
    if (next != kNone) newNext = e > next ? GetNext(next) : next;
    SetNext(line, end);
    mCurrent = end;
    StartEmptyLine(end, 0);
    SetNext(end, newNext);
}

int TextBuffer::Follow(int line) const {
    int next = GetNext(line);
    return next == kNone ? 0 : next;
}

// A moved line's text lives on at the start of the block: readers skip it.
int TextBuffer::SkipMoved(int line) const {
    for (int steps = 0; line != mCurrent && (Get(line, kFlagsAt) & kMovedFlag) && steps < mSize; ++steps)
        line = Follow(line);
    return line;
}

TextBuffer::Line TextBuffer::GetFirstLine() const { return Line(this, SkipMoved(Follow(mCurrent))); }

TextBuffer::Line TextBuffer::GetNextLine(const Line& line) const {
    if (line.IsNull()) return Line();
    int p = SkipMoved(Follow(line.mOffset));
    return p == mCurrent ? Line() : Line(this, p);
}

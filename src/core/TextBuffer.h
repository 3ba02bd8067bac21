#pragma once
// A ring of text lines in one block of memory: lines lie one after the other,
// each a 20-byte header and its zero-terminated text; when the block is full,
// writing goes on at the start and overwrites the oldest lines.
#include <cstdint>
#include <vector>

#include "meta/MetaTypeName.h"

class MetaClassDescription;

class TextBuffer {
public:
    static constexpr int kHeaderSize = 20;
    // The least room a following line needs after a line's text.
    static constexpr int kMinLineRoom = 24;
    // Flag of a line whose text was moved to the start of the block.
    static constexpr int kMovedFlag = 0x1000;

    // A read-only view of one line in the block; null when it names none.
    class Line {
    public:
        Line() = default;
        bool IsNull() const { return mBuffer == nullptr; }
        int GetOffset() const { return mOffset; }
        // Text bytes including the terminating zero (1 for an empty line).
        int GetLength() const;
        int GetFlags() const;
        const char* GetChannel() const;
        int GetLevel() const;
        const char* GetText() const;
        bool operator==(const Line& o) const { return mBuffer == o.mBuffer && mOffset == o.mOffset; }

        // The length as it was when the view was taken: the one member the line's
        // class description names, for those handed a line through it.
        int mLength = 0;
        static MetaClassDescription* RegisterMetaMembers();

    private:
        friend class TextBuffer;
        Line(const TextBuffer* buffer, int offset);
        const TextBuffer* mBuffer = nullptr;
        int mOffset = 0;
    };

    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Takes a zeroed block of `size` bytes holding one empty current line.
    void Init(int size);
    // Back to one empty line at the start of the block.
    void Clear();

    // A line feed starts a new line and is not stored. A line that cannot
    // grow at the end of the block moves to its start; a line longer than the
    // whole block is cut there.
    void AddChar(char c);
    void AddText(const char* text);

    // Tags the line being written (when it completes).
    void SetCurrentLineTag(int level, const char* channel);

    Line GetCurrentLine() const { return Line(this, mCurrent); }
    // The oldest kept line (the current one when none is complete), then
    // each following one in age order, across the wrap; null after the last
    // completed line. Moved copies are skipped.
    Line GetFirstLine() const;
    Line GetNextLine(const Line& line) const;

    int GetSize() const { return mSize; }

private:
    static constexpr int kNone = -1;
    // Header fields, stored little-endian at fixed places.
    static constexpr int kLengthAt = 0, kFlagsAt = 4, kChannelAt = 8, kLevelAt = 12, kNextAt = 16;

    int32_t Get(int line, int field) const;
    void Set(int line, int field, int32_t value);
    int Follow(int line) const;  // the next line, the block's start after the last
    int SkipMoved(int line) const;
    int GetNext(int line) const { return Get(line, kNextAt); }
    void SetNext(int line, int next) { Set(line, kNextAt, next); }
    void StartEmptyLine(int line, int flags);
    void NewLine();
    uint32_t InternChannel(const char* channel);

    unsigned char* mStart = nullptr;
    unsigned char* mEnd = nullptr;
    int mSize = 0;
    int mCurrent = 0;  // offset of the current line
    // Channel names are pointers; a header keeps a 32-bit index into this list
    // (0 for none) so headers stay 20 bytes on every platform.
    std::vector<const char*> mChannels;
};

// Console listeners receive lines through callback objects, which name their
// argument's type.
template <> struct MetaTypeName<TextBuffer::Line> : MetaNamed<"struct TextBuffer::Line"> {};

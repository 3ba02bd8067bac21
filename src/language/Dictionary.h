#pragma once
// The word list of word puzzles: one process-wide table of short words (3 to 6
// bytes, upper case) loaded from a word file, asked whether a word is listed
// and which listed word a text holds.
//
// The table is 256 buckets, a word going to the one numbered by the top byte
// of its CRC-32; each bucket is an ordered set.
//
// Word file: a 4-byte header (not read for anything), then records up to the
// end of the file, each a length byte and that many bytes of the word (no
// terminator). Records of other lengths are skipped; a word ends at a zero byte.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DCArray.h"
#include "core/Set.h"
#include "core/String.h"

class Dictionary {
public:
    static constexpr int kBucketCount = 256;
    static constexpr int kMinWordLength = 3;
    static constexpr int kMaxWordLength = 6;

    // NoWords: the file opened but gave no word of 3 to 6 bytes (empty, shorter
    // than its header, or not a word file).
    enum class LoadResult { Loaded, NotOpened, Refused, NoWords };

    // Replaces the table by the words of the file `name`, found through the
    // mounted locations (archive members included) with the game data home made
    // the current folder (it stays so). A name with a folder part, "..", "." or
    // an absolute name is refused. Whatever the result, the old words are gone.
    // `place` (when given) receives where the file was found.
    static LoadResult Load(const String& name, String* place = nullptr);
    // Whether the word is listed, exactly as given (case counts).
    static bool Match(const String& word);
    // The longest listed word of at least `minLength` bytes inside the text,
    // upper-cased first, the leftmost of equally long ones; candidates never
    // start at a blank. Empty when none.
    static String MatchSubString(const String& text, int minLength);

    // The bucket of a word: the top byte of its CRC-32.
    static int BucketOf(const String& word);
    // The table: empty before the first load, 256 buckets after it.
    static const DCArray<Set<String>>& GetTable();

    // The bytes of a word file holding `words` in order, each as one record (a
    // word longer than 255 bytes is cut to 255), after a zero header.
    static std::string WordFileBytes(const std::vector<std::string>& words);
    // WordFileBytes written to `path` (atomically); false when it cannot be written.
    static bool WriteWordFile(const std::string& path, const std::vector<std::string>& words);
};

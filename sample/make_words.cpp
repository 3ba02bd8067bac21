// sample_make_words: writes the sample game's word list for its word puzzle,
// "sample_words.dict", into a game data folder with the engine's word-file writer.
//
//   sample_make_words <game data folder>
#include <cstdio>
#include <filesystem>

#include "language/Dictionary.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sample_make_words <game data folder>\n", stderr);
        return 2;
    }
    // ox is too short and bananas too long to be listed: the list keeps CAT and TIGER.
    const std::filesystem::path file = std::filesystem::path(argv[1]) / "sample_words.dict";
    if (!Dictionary::WriteWordFile(file.string(), {"cat", "ox", "Tiger", "bananas"})) {
        std::fputs("sample_make_words: sample_words.dict could not be written\n", stderr);
        return 1;
    }
    return 0;
}

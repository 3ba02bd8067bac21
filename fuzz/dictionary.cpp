// Word files read from arbitrary bytes through the mounted game data folder,
// then a word and a text matched against what was read.
//
// The seeds in corpus/dictionary are files of the engine's word-file writer;
// run with DICTIONARY_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "language/Dictionary.h"
#include "support/FuzzDataFolder.h"

namespace {

void WriteSeed(const std::string& folder, const char* name, const std::string& bytes)
{
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << bytes;
}

void WriteSeeds(const std::string& folder)
{
    WriteSeed(folder, "animals.dict", Dictionary::WordFileBytes({"cat", "ox", "Tiger", "bananas"}));
    WriteSeed(folder, "empty.dict", Dictionary::WordFileBytes({}));
    // The last record says 6 bytes and holds 3.
    WriteSeed(folder, "cut_short.dict", Dictionary::WordFileBytes({"dog", "zebra"}) + "\x06" "yak");
    WriteSeed(folder, "lengths_0_and_255.dict", Dictionary::WordFileBytes({"", std::string(255, 'w'), "owl"}));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("DICTIONARY_WRITE_SEEDS", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDataFolder::WriteInput(data, size, "input.dict");
    Dictionary::Load(String("input.dict"));
    Dictionary::Match(String("CAT"));
    Dictionary::MatchSubString(String("the tigers, a cat and an owl"), 3);
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

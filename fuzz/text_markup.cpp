// Markup operations over arbitrary line texts and markers (line texts come
// from ".langdb" files). The input is the text, then optionally a zero byte,
// the start marker, a zero byte and the end marker; without markers the
// braces are used.
//
// The seeds in corpus/text_markup are marked texts; run with
// TEXT_MARKUP_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "language/TextMarkup.h"

namespace {

constexpr size_t kMaxInput = 4096;

const char* const kSeedTexts[] = {
    "[aside]{wave}", "left [pause] right", "a] b [c] d", "a [b [c] d] e", "x {say [loud] it} y",
    "a[b]c[d]e[", "{a}{}", " a : b ", "{id:1}{id:2}", "hi {id:7} there", "{id:x}",
};

void WriteSeeds(const std::string& folder)
{
    int i = 0;
    for (const char* text : kSeedTexts)
        std::ofstream(std::filesystem::path(folder) / ("text_" + std::to_string(i++) + ".txt"), std::ios::binary)
            << text;
    std::ofstream(std::filesystem::path(folder) / "markers.txt", std::ios::binary)
        << std::string("x<TAG>y</tag>z\0<tag>\0</TAG>", 28);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("TEXT_MARKUP_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const std::string text = input.substr(0, first);
    std::string start = "{", end = "}";
    if (first != std::string::npos) {
        const size_t second = input.find('\0', first + 1);
        start = input.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        end = second == std::string::npos ? std::string() : input.substr(second + 1);
    }
    const String line(text.c_str());

    String stripped(line);
    StripMarkup(stripped);
    DCArray<Range> ranges;
    FindMarkupRanges(line.c_str(), ranges, start.c_str(), end.c_str());
    for (const Range& range : ranges)
        if (range.min < 0 || range.max < range.min || static_cast<size_t>(range.max) >= line.size())
            std::abort();
    const String removed = RemoveMarkupRanges(line, start.c_str(), end.c_str());
    if (removed.size() > line.size())
        std::abort();
    DCArray<String> tags;
    ExtractMarkupTags(line, tags, start.c_str(), end.c_str(), &ranges);
    for (const String& tag : tags) {
        String name, value;
        SplitNameValue(tag, name, value);
    }
    FindMarkupTagValue(line, String("id"), start.c_str(), end.c_str());
    return 0;
}

// The archive checks of archive_directory over archives whose directory is given
// deciphered: the input's directory is enciphered before the checks, so mutations change
// the directory's fields themselves and reach the archives the reader accepts, instead
// of stopping at the cipher. Its seeds are those of archive_directory deciphered; run with
// ARCHIVE_PLAIN_SEEDS=<folder of archives> ARCHIVE_PLAIN_OUT=<folder> to make them again.
#include "core/BlowfishCipher.h"
#include "support/ArchiveCheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Enciphers (or deciphers) the directory of an archive held in `bytes`, as the writer
// does: its length rounded down to 8 bytes; a length past the end changes nothing.
void Transform(std::vector<uint8_t>& bytes, bool encipher)
{
    if (bytes.size() < 4) return;
    const uint64_t n = uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16 | uint64_t(bytes[3]) << 24;
    if (n > bytes.size() - 4) return;
    BlowfishCipher cipher;
    cipher.Initialize();
    if (encipher)
        cipher.Encrypt(bytes.data() + 4, size_t(n & ~uint64_t(7)));
    else
        cipher.Decrypt(bytes.data() + 4, size_t(n & ~uint64_t(7)));
}

void WriteSeeds(const char* from, const char* to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Transform(bytes, false);
        std::ofstream(fs::path(to) / e.path().filename(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    archive_check::Initialize();
    const char* from = std::getenv("ARCHIVE_PLAIN_SEEDS");
    const char* to = std::getenv("ARCHIVE_PLAIN_OUT");
    if (from && to) {
        WriteSeeds(from, to);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    Transform(bytes, true);
    archive_check::Check(bytes.data(), bytes.size());
    return 0;
}

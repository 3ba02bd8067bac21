/*
 * Builds a 16-bit PCM WAV image in memory, header first, then hands it whole to the atomic file
 * writer. Numbers go through Put, so the bytes are little-endian on any host.
 */
#include "platform/audio/WaveFile.h"

#include "platform/AtomicFileWrite.h"


namespace {

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    // Lowest byte first: 0x1234 in 2 bytes becomes 34 12.
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Byte by byte: GCC 12 misreads a ranged insert into a reserved vector as an overflow.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (; *tag; ++tag) out.push_back(uint8_t(*tag));
}

} // namespace

std::vector<uint8_t> MakeWaveFile(const std::vector<int16_t>& samples, int channels, uint32_t sampleRate) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    const uint32_t align = uint32_t(channels) * 2;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes.
    Put(out, 36 + dataBytes, 4);
    PutTag(out, "WAVEfmt ");
    Put(out, 16, 4);
    Put(out, 1, 2); // PCM
    Put(out, uint32_t(channels), 2);
    Put(out, sampleRate, 4);
    Put(out, sampleRate * align, 4);
    Put(out, align, 2);
    Put(out, 16, 2);
    PutTag(out, "data");
    Put(out, dataBytes, 4);
    for (int16_t sample : samples) Put(out, uint16_t(sample), 2);
    return out;
}

bool WriteWaveFile(std::string_view path, const std::vector<int16_t>& samples, int channels, uint32_t sampleRate) {
    const std::vector<uint8_t> bytes = MakeWaveFile(samples, channels, sampleRate);
    return PlatformWriteFileAtomic(path, bytes.data(), bytes.size());
}

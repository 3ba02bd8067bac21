#pragma once
// The WAV form of 16-bit PCM: the 44-byte RIFF header and the samples.
#include <cstdint>
#include <string_view>
#include <vector>

// The file's bytes for interleaved samples of `channels` channels at `sampleRate`.
std::vector<uint8_t> MakeWaveFile(const std::vector<int16_t>& samples, int channels, uint32_t sampleRate);
// Writes them to `path` (engine form) all at once or not at all; false (last
// error set) when the file cannot be written.
bool WriteWaveFile(std::string_view path, const std::vector<int16_t>& samples, int channels, uint32_t sampleRate);

#pragma once
// The engine's one checksum and text hash: the standard reflected CRC-32
// (polynomial 0xEDB88320, as zlib and PNG use it).
#include <cstdint>

// Continues `crc` over `length` bytes; start with 0. Chained calls over
// consecutive pieces give the checksum of the whole. Null bytes give 0.
uint32_t CRC32(uint32_t crc, const void* bytes, uint32_t length);

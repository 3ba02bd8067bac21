#pragma once
// Writes a whole file so that readers see the old file or the new one, never a
// part: the bytes go to a unique temporary beside it, which then replaces it.
#include <cstddef>
#include <string_view>

// `path` is engine-form (PlatformFolder). False (last error set) on failure, with
// the old file, if any, untouched.
bool PlatformWriteFileAtomic(std::string_view path, const void* data, size_t size);

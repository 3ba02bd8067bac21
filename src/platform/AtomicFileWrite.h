#pragma once
// Writes a whole file so that readers see the old file or the new one, never a
// part: the bytes go to a unique temporary beside it, which then replaces it.
#include <cstddef>
#include <functional>
#include <string_view>

// `path` is engine-form (PlatformFolder). False (last error set) on failure, with
// the old file, if any, untouched.
bool PlatformWriteFileAtomic(std::string_view path, const void* data, size_t size);

// Writes all `size` bytes to the open file `fd`; false (last error set) when it cannot.
bool PlatformWriteAll(int fd, const void* data, size_t size);

// As PlatformWriteFileAtomic, the temporary (open for writing at `fd`) filled by
// `fill`, which answers false (last error set) when it could not. The result gets the
// permission bits `mode` when it is not negative; else those of the file it replaces,
// or what a plain create would give.
bool PlatformWriteFileAtomicWith(std::string_view path, int mode, const std::function<bool(int fd)>& fill);

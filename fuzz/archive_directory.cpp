// The archive directory reader over arbitrary archive files, as they lie on disk (the
// directory enciphered): see support/ArchiveCheck.h.
#include "support/ArchiveCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    archive_check::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    archive_check::Check(data, size);
    return 0;
}

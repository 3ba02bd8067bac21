/*
 * Reports an unfilled seam once, keeping that fact in the caller's flag.
 */
#include "core/Seams.h"

#include "core/Console.h"

void SeamReportUnfilled(const char* name, const char* filledBy, bool& reported) {
    if (reported) return;
    reported = true;
    ConsoleReportf(0, nullptr, "Not built yet: %s (filled by %s)", name, filledBy);
}

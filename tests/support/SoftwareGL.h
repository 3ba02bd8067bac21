#pragma once
// Tests draw with Mesa's software renderer, whatever GPU the machine has, so their
// pixels do not depend on it. Including this header sets that up before main runs.
#include <cstdlib>

inline const bool kSoftwareGL = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return true;
}();

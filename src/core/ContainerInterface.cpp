#include "core/ContainerInterface.h"

#include <cstdio>

#include "core/String.h"

String ContainerIndexName(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "Element: %d", index);
    return String(text);
}

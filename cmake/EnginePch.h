// The engine's precompiled header (cmake/EngineSources.cmake): the standard headers most
// sources include and the reflection and property headers nearly every folder uses. Each
// source still includes what it uses itself.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/PropertySet.h"

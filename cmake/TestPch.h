// The tests' precompiled header (tests/CMakeLists.txt): the engine's, with GoogleTest and
// the headers most test files include. Each test file still includes what it uses.
#pragma once

#include "EnginePch.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"

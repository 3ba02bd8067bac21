#!/usr/bin/env bash
# cmake/deps/lua.cmake's patched copy of Lua follows cmake/lua/ at the next build, with no
# configure asked for: a patch added there is applied, and one changed is applied as it now
# reads. Played on a small project of its own that takes lua.cmake and the patches as the
# source tree holds them (no compiler runs: the build asks for no target of Lua's).
# Usage: lua-patches-test.sh <source root> <Lua 5.1.5's unpacked source>
set -uo pipefail
root=$1
lua_source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
mkdir -p "$work/project/cmake/deps" "$work/project/cmake/lua"
cp "$root/cmake/deps/lua.cmake" "$work/project/cmake/deps/"
cp "$root"/cmake/lua/*.patch "$work/project/cmake/lua/"
cat >"$work/project/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.20)
project(lua_patches C)
add_library(engine STATIC EXCLUDE_FROM_ALL engine.c)
function(engine_dependency_include)
endfunction()
function(engine_dependency_link)
endfunction()
set(ENGINE_INCLUDE_DIR include)
include(cmake/deps/lua.cmake)
add_custom_target(nothing)
END
echo "int engine;" >"$work/project/engine.c"
# A patch that adds a file of one line after all of the others.
added() {
    printf -- '--- /dev/null\n+++ b/src/added.txt\n@@ -0,0 +1 @@\n+%s\n' "$1" >"$work/project/cmake/lua/99-added.patch"
}
build() { cmake --build "$work/build" --target nothing >"$work/out" 2>&1; }
reads() { [ "$(cat "$work/build/lua-5.1.5/src/added.txt" 2>/dev/null)" = "$1" ]; }

cmake -S "$work/project" -B "$work/build" -G Ninja -DVQ_LUA_SOURCE="$lua_source" >"$work/out" 2>&1 ||
    { cat "$work/out"; echo "FAIL: the project configures"; exit 1; }
check "the patches of the source tree are applied" 'grep -q lua_markwatched "$work/build/lua-5.1.5/src/lua.h"'
added first
build
check "a patch added is applied by the next build" 'reads first'
sleep 1  # a file's time, where the file system keeps seconds
added second
build
check "a patch changed is applied as it now reads by the next build" 'reads second'
[ "$fails" = 0 ] || { cat "$work/out"; exit 1; }
echo "PASS"

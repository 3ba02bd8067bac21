# Lua 5.1.5, the script language, compiled into the engine from its source with our own
# changes: the patches of cmake/lua/ (each says why at its top), applied in their order to a
# copy in the build. scripts/fetch-lua.sh (run by the install step) fetches the source.
# An installed engine holds the library already: its package has nothing to find here.
if(DEFINED VQEngine_SANITIZED)
  return()
endif()

set(VQ_LUA_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/lua-5.1.5 CACHE PATH "Lua 5.1.5's unpacked source")
# The fetch writes its stamp last: a tree without it may be cut short.
if(NOT EXISTS ${VQ_LUA_SOURCE}/fetched.stamp)
  message(FATAL_ERROR "Lua 5.1.5's source is missing or not whole (${VQ_LUA_SOURCE}): scripts/fetch-lua.sh fetches it")
endif()

# The patched copy is made again when a patch is changed, added or taken away, or the
# source's place changes.
file(GLOB lua_patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/lua/*.patch)
list(SORT lua_patches)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lua_patches})
set(lua_stamp_text ${VQ_LUA_SOURCE})
foreach(patch IN LISTS lua_patches)
  file(SHA256 ${patch} patch_hash)
  string(APPEND lua_stamp_text " ${patch_hash}")
endforeach()
set(lua_dir ${CMAKE_BINARY_DIR}/lua-5.1.5)
set(lua_stamp ${lua_dir}/patched.stamp)
set(lua_stamp_old "")
if(EXISTS ${lua_stamp})
  file(READ ${lua_stamp} lua_stamp_old)
endif()
if(NOT lua_stamp_old STREQUAL lua_stamp_text)
  # Patched aside, then only the files that differ copied: the others keep their times, and
  # what includes them is not built again.
  set(lua_work ${CMAKE_BINARY_DIR}/lua-5.1.5-patching)
  file(REMOVE_RECURSE ${lua_work})
  file(COPY ${VQ_LUA_SOURCE}/src DESTINATION ${lua_work})
  foreach(patch IN LISTS lua_patches)
    execute_process(COMMAND patch -p1 --quiet --forward -d ${lua_work} -i ${patch}
                    RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      message(FATAL_ERROR "The patch ${patch} does not apply to Lua 5.1.5's source: ${patch_output}")
    endif()
  endforeach()
  file(GLOB lua_files RELATIVE ${lua_work}/src ${lua_work}/src/*)
  file(MAKE_DIRECTORY ${lua_dir}/src)
  foreach(lua_file IN LISTS lua_files)
    file(COPY_FILE ${lua_work}/src/${lua_file} ${lua_dir}/src/${lua_file} ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE ${lua_work})
  file(WRITE ${lua_stamp} "${lua_stamp_text}")
endif()

# One list of files and one set of flags for every build of the library: the engine's own
# (the patched copy) and bench/lua_patches' pair beside it (the patched copy and Lua's
# unchanged source, each linked in as the engine's copy is, its names prefixed), so the
# bench compares like with like.
set(VQ_LUA_FILES lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
    lstring ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib ltablib
    lstrlib loadlib linit)
set(VQ_LUA_PATCHED_DIR ${lua_dir}/src)
function(vq_lua_library name kind source_dir)
  set(sources ${VQ_LUA_FILES})
  list(TRANSFORM sources PREPEND ${source_dir}/)
  list(TRANSFORM sources APPEND .c)
  add_library(${name} ${kind} ${sources})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
  # mkstemp for os.tmpname; scripts load no native code, so no dlopen.
  target_compile_definitions(${name} PRIVATE LUA_USE_POSIX)
  # Lua's own code, as it is written: one empty loop body (lauxlib.c) is meant.
  target_compile_options(${name} PRIVATE -Wno-empty-body)
  # The test build checks every use of Lua's API (its asserts) besides the sanitizers, all
  # of UBSan included: every number the library makes an integer of is converted by a
  # defined rule (patch 17), so a cast out of range anywhere in it is a fault.
  if(ENGINE_SANITIZE)
    target_compile_definitions(${name} PRIVATE LUA_USE_APICHECK)
  endif()
endfunction()

vq_lua_library(vq_lua OBJECT ${VQ_LUA_PATCHED_DIR})
target_sources(engine PRIVATE $<TARGET_OBJECTS:vq_lua>)
engine_dependency_include(SYSTEM PUBLIC $<BUILD_INTERFACE:${lua_dir}/src>)
engine_dependency_link(PUBLIC m)
# The installed engine's headers: Lua's beside the engine's own.
install(FILES ${lua_dir}/src/lua.h ${lua_dir}/src/luaconf.h ${lua_dir}/src/lualib.h
              ${lua_dir}/src/lauxlib.h DESTINATION ${ENGINE_INCLUDE_DIR})

# The library twice beside the engine's own, built as the engine's is (the same files and
# flags) and linked into the bench as the engine's is into the engine: the patched copy the
# engine builds from, and Lua 5.1.5's unchanged source. Two copies of Lua's names cannot
# share one executable, so each copy's objects are joined into one (ld -r) whose every
# name it defines takes a prefix ("patched_", "unpatched_"; bench/prefix-symbols.cmake):
# its calls inside stay the direct calls they are in the engine, with no shared object's
# interposable symbols between them.
foreach(side patched unpatched)
  if(side STREQUAL "patched")
    vq_lua_library(bench_lua_${side} OBJECT ${VQ_LUA_PATCHED_DIR})
  else()
    vq_lua_library(bench_lua_${side} OBJECT ${VQ_LUA_SOURCE}/src)
  endif()
  set(joined ${CMAKE_CURRENT_BINARY_DIR}/lua_${side}_prefixed.o)
  add_custom_command(
    OUTPUT ${joined}
    COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:bench_lua_${side}>,|>" -DOUTPUT=${joined}
            -DPREFIX=${side}_ -DLD=${CMAKE_LINKER} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/prefix-symbols.cmake
    DEPENDS $<TARGET_OBJECTS:bench_lua_${side}> ${CMAKE_CURRENT_SOURCE_DIR}/prefix-symbols.cmake
    COMMENT "Lua (${side}) with its names prefixed" VERBATIM)
  target_sources(bench_${name} PRIVATE ${joined})
endforeach()

# The library twice beside the engine's own, each as a shared object the bench opens on
# its own (two copies of Lua's names in one process): the patched copy the engine builds
# from, and Lua 5.1.5's unchanged source, with the engine's files and flags. Bound to
# themselves (-Bsymbolic), so neither calls into the other or into the engine's copy.
foreach(side patched unpatched)
  if(side STREQUAL "patched")
    vq_lua_library(bench_lua_${side} MODULE ${VQ_LUA_PATCHED_DIR})
  else()
    vq_lua_library(bench_lua_${side} MODULE ${VQ_LUA_SOURCE}/src)
  endif()
  target_link_options(bench_lua_${side} PRIVATE -Wl,-Bsymbolic)
  target_link_libraries(bench_lua_${side} PRIVATE m)
  add_dependencies(bench_${name} bench_lua_${side})
  string(TOUPPER ${side} upper)
  target_compile_definitions(bench_${name} PRIVATE BENCH_LUA_${upper}="$<TARGET_FILE:bench_lua_${side}>")
endforeach()
target_link_libraries(bench_${name} PRIVATE ${CMAKE_DL_LIBS})

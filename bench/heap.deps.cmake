# mimalloc and jemalloc are opened at run time (scripts/deps/bench.txt installs them).
target_link_libraries(bench_${name} PRIVATE ${CMAKE_DL_LIBS})

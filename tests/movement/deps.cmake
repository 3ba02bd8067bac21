# Scene files are written to and read from the mounted temporary game folder of
# the stream tests.
target_sources(test_${sub} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/meta/StreamTestSupport.cpp)

# The outside checks of walk-box files and paths need shapely and networkx from
# scripts/deps/walkboxes.txt, which only the system's own interpreter sees.
find_program(WALKBOXES_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
target_compile_definitions(test_${sub} PRIVATE WALKBOXES_PYTHON="${WALKBOXES_PYTHON}")

# Scene files are written to and read from the mounted temporary game folder of
# the stream tests.
target_sources(test_${sub} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/meta/StreamTestSupport.cpp)

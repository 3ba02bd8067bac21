# The mounted temporary game folder of the stream tests serves the texture files.
target_sources(test_${sub} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/meta/StreamTestSupport.cpp)

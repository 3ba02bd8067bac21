# Eigen is the independent oracle for rotation curves; the mounted temporary game
# folder of the stream tests serves the round trips through files.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(test_${sub} PRIVATE Eigen3::Eigen)
target_sources(test_${sub} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/meta/StreamTestSupport.cpp)

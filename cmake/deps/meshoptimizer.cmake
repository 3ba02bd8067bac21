# meshoptimizer from Debian: the triangle stripper of mesh archive preparation.
find_library(MESHOPTIMIZER_LIBRARY NAMES meshoptimizer REQUIRED)
find_path(MESHOPTIMIZER_INCLUDE_DIR meshoptimizer.h REQUIRED)
target_include_directories(engine PRIVATE ${MESHOPTIMIZER_INCLUDE_DIR})
target_link_libraries(engine PRIVATE ${MESHOPTIMIZER_LIBRARY})

# meshoptimizer from Debian: the triangle stripper of mesh archive preparation.
find_library(MESHOPTIMIZER_LIBRARY NAMES meshoptimizer REQUIRED)
find_path(MESHOPTIMIZER_INCLUDE_DIR meshoptimizer.h REQUIRED)
engine_dependency_include(PRIVATE ${MESHOPTIMIZER_INCLUDE_DIR})
engine_dependency_link(PRIVATE ${MESHOPTIMIZER_LIBRARY})

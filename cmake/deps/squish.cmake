# libsquish: DXT block encoding. Debian's pkg-config file names a bad prefix, so
# the header and the library are found directly.
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
engine_dependency_include(PRIVATE ${SQUISH_INCLUDE_DIR})
engine_dependency_link(PUBLIC ${SQUISH_LIBRARY})

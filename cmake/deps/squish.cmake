# libsquish: DXT block encoding. Debian's pkg-config file names a bad prefix, so
# the header and the library are found directly.
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
target_include_directories(engine PRIVATE ${SQUISH_INCLUDE_DIR})
target_link_libraries(engine PUBLIC ${SQUISH_LIBRARY})

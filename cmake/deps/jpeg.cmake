# libjpeg-turbo (Debian's libjpeg-dev): reading JPG files, which tells a file whose
# data ends early. Found directly so that no include directory is added to the engine.
find_path(JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
find_library(JPEG_LIBRARY jpeg REQUIRED)
target_link_libraries(engine PUBLIC ${JPEG_LIBRARY})

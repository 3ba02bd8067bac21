# libjpeg-turbo (Debian's libjpeg-dev): reading JPG files, which tells a file whose
# data ends early. Found directly so that no include directory is added to the engine.
find_path(JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
find_library(JPEG_LIBRARY jpeg REQUIRED)
engine_dependency_link(PUBLIC ${JPEG_LIBRARY})

# libvorbisfile and libogg: ".aud" sound data is Ogg Vorbis, decoded at load.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
target_link_libraries(engine PUBLIC PkgConfig::VORBISFILE)

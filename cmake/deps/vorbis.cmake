# libvorbisfile and libogg: ".aud" sound data is Ogg Vorbis, decoded at load.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
engine_dependency_link(PUBLIC PkgConfig::VORBISFILE)

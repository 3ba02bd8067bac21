# libvorbisenc makes the bench's Ogg Vorbis stream; SDL2 (the peer's mixer) and
# libvorbisfile come with the engine.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
target_link_libraries(bench_${name} PRIVATE PkgConfig::VORBISENC)

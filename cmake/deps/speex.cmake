# libspeex and libogg: ".vox" voice data is Speex packets, decoded as voices play;
# vqaudio lifts the packets out of speexenc's Ogg pages.
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex ogg)
engine_dependency_link(PUBLIC PkgConfig::SPEEX)

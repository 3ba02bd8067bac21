# FFmpeg's libraries: the movie player demuxes and decodes movies (Bink among them),
# converts their pictures to BGRA and resamples their sound to the mixer's format.
pkg_check_modules(VQ_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
engine_dependency_link(PUBLIC PkgConfig::VQ_FFMPEG)

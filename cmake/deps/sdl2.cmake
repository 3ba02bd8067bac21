# SDL2: the window back end (a real window with an OpenGL context).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(engine PUBLIC PkgConfig::SDL2)
target_compile_definitions(engine PUBLIC VQ_PLATFORM_HAVE_SDL=1)

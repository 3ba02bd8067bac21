# SDL2: the window back end (a real window with an OpenGL context). Xlib tells the size
# an X window really has, which SDL's own record of it does not always (SdlGLWindow).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(engine PUBLIC PkgConfig::SDL2 PkgConfig::X11)
target_compile_definitions(engine PUBLIC VQ_PLATFORM_HAVE_SDL=1)

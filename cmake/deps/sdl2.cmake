# SDL2: the window back end (a real window with an OpenGL context).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
engine_dependency_link(PUBLIC PkgConfig::SDL2)
engine_dependency_define(PUBLIC VQ_PLATFORM_HAVE_SDL=1)
# Xlib, where there is one: the size an X window really has, which SDL's own record of
# it does not always tell (SdlGLWindow). Without it SDL's record is used.
option(ENGINE_X11 "Use Xlib, where it is installed, for the size an X window really has" ON)
if(ENGINE_X11)
  pkg_check_modules(VQ_X11 IMPORTED_TARGET x11)
endif()
if(VQ_X11_FOUND)
  engine_dependency_link(PRIVATE PkgConfig::VQ_X11)
  engine_dependency_define(PRIVATE VQ_PLATFORM_HAVE_X11=1)
endif()

# The window tests read what a window shows straight from the X server.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(test_d3d8 PRIVATE PkgConfig::X11)

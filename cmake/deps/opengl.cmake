# OpenGL through GLVND and EGL (Mesa's surfaceless platform) for the Direct3D 8 device.
pkg_check_modules(VQ_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(VQ_OPENGL REQUIRED IMPORTED_TARGET opengl)
target_link_libraries(engine PUBLIC PkgConfig::VQ_EGL PkgConfig::VQ_OPENGL)

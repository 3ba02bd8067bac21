# OpenGL through GLVND and EGL (Mesa's surfaceless platform) for the Direct3D 8 device.
pkg_check_modules(VQ_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(VQ_OPENGL REQUIRED IMPORTED_TARGET opengl)
engine_dependency_link(PUBLIC PkgConfig::VQ_EGL PkgConfig::VQ_OPENGL)

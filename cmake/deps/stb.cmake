# stb (Debian's libstb): reading BMP, TGA and PNG files and writing JPG.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
engine_dependency_link(PUBLIC PkgConfig::STB)

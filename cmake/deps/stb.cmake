# stb (Debian's libstb): reading BMP, TGA and PNG files and writing JPG.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(engine PUBLIC PkgConfig::STB)

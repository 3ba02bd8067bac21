# Lua 5.1 from Debian, linked unchanged.
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
engine_dependency_link(PUBLIC PkgConfig::LUA51)

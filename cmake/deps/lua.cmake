# Lua 5.1 from Debian, linked unchanged.
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
target_link_libraries(engine PUBLIC PkgConfig::LUA51)

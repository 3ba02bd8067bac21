# FreeType and fontconfig: the engine's bitmap fonts are drawn from installed fonts.
pkg_check_modules(VQ_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VQ_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
engine_dependency_link(PUBLIC PkgConfig::VQ_FREETYPE PkgConfig::VQ_FONTCONFIG)

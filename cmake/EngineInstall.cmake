# The engine as a package for a game's own programs (the makers of its data), built in
# the game's folder against an installed engine:
#   find_package(VQEngine REQUIRED)        # CMAKE_PREFIX_PATH=<the install prefix>
#   target_link_libraries(<program> PRIVATE VQEngine::engine)
# `cmake --install <build> --prefix <prefix>` puts there the library (libvqengine), every
# header of src/ but the tests' switches (*TestSwitches.h), the package
# (VQEngineConfig.cmake, the exported target and the dependency files of cmake/deps/,
# which find the engine's libraries again) and the programs.
install(TARGETS engine EXPORT VQEngineTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${ENGINE_INCLUDE_DIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.inl" PATTERN "*TestSwitches.h" EXCLUDE)
install(EXPORT VQEngineTargets NAMESPACE VQEngine:: DESTINATION ${ENGINE_PACKAGE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/cmake/deps/ DESTINATION ${ENGINE_PACKAGE_DIR}/deps)
if(ENGINE_SHARED)
  install(FILES ${engine_operators} DESTINATION ${ENGINE_PACKAGE_DIR})
endif()

# What the engine's objects were compiled with that a program linking them must share:
# the language standard its headers are written in, the sanitizers' runtime (and the
# compiler that brings it), and float results that do not depend on fused multiply-adds
# in the headers' inline code. The build's own
# programs get these from the build's flags.
target_compile_features(engine INTERFACE cxx_std_20)
target_compile_options(engine INTERFACE $<INSTALL_INTERFACE:-ffp-contract=off>)
if(ENGINE_SANITIZE)
  target_compile_options(engine INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>
                         $<INSTALL_INTERFACE:-fno-omit-frame-pointer>)
  target_link_options(engine INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

set(ENGINE_PACKAGE_SANITIZED ${ENGINE_SANITIZE})
# Xlib is looked for again only where the engine links it.
if(VQ_X11_FOUND)
  set(ENGINE_PACKAGE_X11 ON)
else()
  set(ENGINE_PACKAGE_X11 OFF)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/VQEngineConfig.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/VQEngineConfig.cmake @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VQEngineConfig.cmake DESTINATION ${ENGINE_PACKAGE_DIR})

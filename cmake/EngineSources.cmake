# The engine library: every .cpp below src/, one library, includes written from src/.
file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
# The tests' switches and probes (src/**/*TestSwitches.{h,cpp}) are compiled into test
# builds only, and read by the engine's own code only where ENGINE_TEST_SWITCHES is
# defined: a Release library carries none of them, and they are never installed.
if(ENGINE_TESTS)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/platform/d3d8/D3D8Object.cpp
                      ${PROJECT_SOURCE_DIR}/src/platform/d3d8/D3D8Device.cpp
                      ${PROJECT_SOURCE_DIR}/src/dialog/DialogProjectRoots.cpp
                      ${PROJECT_SOURCE_DIR}/src/core/String.cpp
                      ${PROJECT_SOURCE_DIR}/src/platform/PlatformFolder.cpp
                      ${PROJECT_SOURCE_DIR}/src/script/Collector.cpp
               APPEND PROPERTY COMPILE_DEFINITIONS ENGINE_TEST_SWITCHES=1)
else()
  list(FILTER ENGINE_SOURCES EXCLUDE REGEX "TestSwitches\\.cpp$")
endif()
if(ENGINE_SHARED)
  # Every object is linked, so static registrations hold as they do with the anchors; the
  # binaries find the library through their build-tree RPATH.
  add_library(engine SHARED ${ENGINE_SOURCES})
  # The replaced allocation operators go into each program, where they take precedence
  # over the sanitizer runtime's (core/EngineHeapOperators.inl).
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/core/EngineHeap.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS ENGINE_HEAP_OPERATORS_IN_PROGRAMS=1)
  set(engine_operators ${CMAKE_BINARY_DIR}/EngineHeapOperators.cpp)
  file(CONFIGURE OUTPUT ${engine_operators} CONTENT "#include \"core/EngineHeapOperators.inl\"\n")
  # Installed beside the package (cmake/EngineInstall.cmake), for a game's programs.
  target_sources(engine INTERFACE $<BUILD_INTERFACE:${engine_operators}>
                 $<INSTALL_INTERFACE:$<INSTALL_PREFIX>/${ENGINE_PACKAGE_DIR}/EngineHeapOperators.cpp>)
else()
  add_library(engine STATIC ${ENGINE_SOURCES})
endif()
# Named for the engine (libvqengine); makers link it as VQEngine::engine.
set_target_properties(engine PROPERTIES OUTPUT_NAME vqengine)
target_include_directories(engine PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
                                         $<INSTALL_INTERFACE:${ENGINE_INCLUDE_DIR}>)
target_compile_options(engine PRIVATE ${ENGINE_WARNINGS})
target_link_libraries(engine PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

# Compile time goes to the headers every object parses again (the standard library and the
# reflection templates): the engine compiles over one precompiled header of them.
# ENGINE_PCH=OFF compiles without it, which checks that each source includes what it uses.
option(ENGINE_PCH "Compile the engine over a precompiled header" ON)
# Without its timestamp in the header, ccache can serve clang's objects that use it.
set(ENGINE_PCH_OPTIONS $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
if(ENGINE_PCH)
  target_precompile_headers(engine PRIVATE ${PROJECT_SOURCE_DIR}/cmake/EnginePch.h)
  target_compile_options(engine PRIVATE ${ENGINE_PCH_OPTIONS})
endif()

# Each outside library the engine links is found and linked by its own file
# cmake/deps/<library>.cmake, so libraries are added without touching this file. A file
# finds its library and hands it to the engine with these three (the target_* commands'
# arguments without the target). The installed package runs the same files to find the
# libraries again for a game's build, where the three do nothing: the exported target
# holds what they added.
function(engine_dependency_link)
  target_link_libraries(engine ${ARGN})
endfunction()
function(engine_dependency_include)
  target_include_directories(engine ${ARGN})
endfunction()
function(engine_dependency_define)
  target_compile_definitions(engine ${ARGN})
endfunction()
file(GLOB ENGINE_DEP_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/deps/*.cmake)
foreach(dep ${ENGINE_DEP_FILES})
  include(${dep})
endforeach()

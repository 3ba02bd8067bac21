# The engine library: every .cpp below src/, one library, includes written from src/.
file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
add_library(engine STATIC ${ENGINE_SOURCES})
target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(engine PRIVATE ${ENGINE_WARNINGS})
target_link_libraries(engine PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

# Each outside library the engine links is found and linked by its own file
# cmake/deps/<library>.cmake, so libraries are added without touching this file.
file(GLOB ENGINE_DEP_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/deps/*.cmake)
foreach(dep ${ENGINE_DEP_FILES})
  include(${dep})
endforeach()

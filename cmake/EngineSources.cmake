# The engine library: every .cpp below src/, one library, includes written from src/.
file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
add_library(engine STATIC ${ENGINE_SOURCES})
target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(engine PRIVATE ${ENGINE_WARNINGS})
target_link_libraries(engine PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

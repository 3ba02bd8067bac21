# The window tests read what a window shows straight from the X server: without Xlib
# (the engine then builds without it) they are left out.
if(VQ_X11_FOUND)
  target_link_libraries(test_d3d8 PRIVATE PkgConfig::VQ_X11)
else()
  get_target_property(d3d8_sources test_d3d8 SOURCES)
  list(FILTER d3d8_sources EXCLUDE REGEX "/WindowBackendTest\\.cpp$")
  set_property(TARGET test_d3d8 PROPERTY SOURCES ${d3d8_sources})
  message(STATUS "No Xlib: the window tests (tests/d3d8/WindowBackendTest.cpp) are left out")
endif()

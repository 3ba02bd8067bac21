# CTest entries for a GoogleTest binary, one process per suite: starting a sanitized test
# process costs far more than most cases take, and a suite's cases share their fixture
# anyway. A suite whose cases are not independent of each other can be named in PER_CASE;
# each of its cases then keeps a process of its own.
#
#   engine_add_gtest_suites(<target> PREFIX <name> [ENVIRONMENT <var=value>...]
#                           [PER_CASE <suite>...])
#
# Entries are named <prefix>.<suite> (or <prefix>.<suite>.<case>); the list is read from
# the binary after each link, as gtest_discover_tests does.
set(ENGINE_GTEST_SUITES_LIST ${CMAKE_CURRENT_LIST_DIR}/GTestSuitesList.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TestTimeouts.cmake)

function(engine_add_gtest_suites target)
  cmake_parse_arguments(arg "" "PREFIX" "ENVIRONMENT;PER_CASE" ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  string(REPLACE ";" "|" environment "${arg_ENVIRONMENT}")
  string(REPLACE ";" "|" per_case "${arg_PER_CASE}")
  # The entries are written when the binary links; the timeouts' digest in the command
  # makes a change of the table link it again, and so write them again.
  file(MD5 ${ENGINE_TEST_TIMEOUTS_FILE} timeouts)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND}
            -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D TEST_PREFIX=${arg_PREFIX}
            -D TEST_ENVIRONMENT=${environment}
            -D TEST_PER_CASE=${per_case}
            -D TEST_TIMEOUTS=${timeouts}
            -D CTEST_FILE=${ctest_file}
            -P ${ENGINE_GTEST_SUITES_LIST}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

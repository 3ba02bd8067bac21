# Run after a test binary links (cmake/GTestSuites.cmake): lists its cases and writes the
# CTest entries, one a suite, or one a case for the suites in TEST_PER_CASE, each with its
# timeout (cmake/TestTimeouts.txt).
# In: TEST_EXECUTABLE, TEST_PREFIX, TEST_ENVIRONMENT and TEST_PER_CASE ('|'-separated),
# CTEST_FILE.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TestTimeouts.cmake)
string(REPLACE "|" ";" per_case "${TEST_PER_CASE}")
string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")

execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
                TIMEOUT 60
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

# Names are plain identifiers, '/' and digits; what follows a '#' (a parameter's value)
# is dropped before the text is split, so no character of it reaches a CMake list.
string(REGEX REPLACE "#[^\n]*" "" output "${output}")
string(REPLACE ";" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")

set(script "")
set(suite "")
set(seen_per_case "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    # A suite's line ends in '.'; anything else at the margin (gtest_main's banner) is
    # not a suite.
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_/]*\\.$")
      set(suite_per_case FALSE)
      continue()
    endif()
    string(REGEX REPLACE "\\.$" "" suite "${name}")
    # The plain suite name (without a parameterised instantiation's prefix) is what
    # PER_CASE names.
    string(REGEX REPLACE "^.*/" "" plain "${suite}")
    if(plain IN_LIST per_case)
      set(suite_per_case TRUE)
      list(APPEND seen_per_case "${plain}")
    else()
      set(suite_per_case FALSE)
      engine_test_timeout("${TEST_PREFIX}.${suite}" seconds)
      string(APPEND script "add_test([==[${TEST_PREFIX}.${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND script "set_tests_properties([==[${TEST_PREFIX}.${suite}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT ${seconds})\n")
    endif()
  elseif(suite_per_case)
    engine_test_timeout("${TEST_PREFIX}.${suite}.${name}" seconds)
    string(APPEND script "add_test([==[${TEST_PREFIX}.${suite}.${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${name}]==])\n")
    string(APPEND script "set_tests_properties([==[${TEST_PREFIX}.${suite}.${name}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT ${seconds})\n")
  endif()
endforeach()

# A suite named to run case by case that the binary does not have is a stale name.
foreach(name IN LISTS per_case)
  if(NOT name IN_LIST seen_per_case)
    message(FATAL_ERROR "${TEST_EXECUTABLE} has no suite ${name} (named in PER_CASE)")
  endif()
endforeach()

file(WRITE "${CTEST_FILE}" "${script}")

# Every CTest entry gets a timeout of its size (cmake/TestTimeouts.txt), so that a hang
# fails fast under the entry's name instead of holding the run up to CTest's default.
set(ENGINE_TEST_TIMEOUTS_FILE ${CMAKE_CURRENT_LIST_DIR}/TestTimeouts.txt)

# The seconds `name` may take: the first line of the table whose name matches it, where
# '*' in a line's name stands for any run of characters.
function(engine_test_timeout name out)
  file(STRINGS ${ENGINE_TEST_TIMEOUTS_FILE} lines REGEX "^[0-9]+ ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9]+) +([^ ]+)")
      set(seconds ${CMAKE_MATCH_1})
      string(REPLACE "." "\\." pattern "${CMAKE_MATCH_2}")
      string(REPLACE "*" ".*" pattern "${pattern}")
      if(name MATCHES "^${pattern}$")
        set(${out} ${seconds} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "${ENGINE_TEST_TIMEOUTS_FILE} gives no timeout for the CTest entry ${name}")
endfunction()

# The timeouts of the entries added so far in the calling folder's CMakeLists.txt.
function(engine_set_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    engine_test_timeout(${test} seconds)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  endforeach()
endfunction()

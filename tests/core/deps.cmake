# Eigen serves as an independent oracle for rotation composition and Euler angles.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(test_${sub} PRIVATE Eigen3::Eigen)

# A locale that writes a decimal comma, made once at build time, so that tests can show
# that number texts ignore the process locale on machines that have none installed.
set(comma_locale_dir ${CMAKE_CURRENT_BINARY_DIR}/comma_locale)
add_custom_command(
  OUTPUT ${comma_locale_dir}/de_DE.UTF-8/LC_NUMERIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${comma_locale_dir}
  COMMAND localedef -i de_DE -f UTF-8 ${comma_locale_dir}/de_DE.UTF-8
  COMMENT "Making a decimal-comma locale for the tests")
add_custom_target(test_${sub}_comma_locale DEPENDS ${comma_locale_dir}/de_DE.UTF-8/LC_NUMERIC)
add_dependencies(test_${sub} test_${sub}_comma_locale)
target_compile_definitions(test_${sub} PRIVATE ENGINE_TEST_LOCPATH="${comma_locale_dir}")

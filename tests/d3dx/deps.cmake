# Eigen checks the matrix helpers; ImageMagick (run as a program) reads the files written.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(test_${sub} PRIVATE Eigen3::Eigen)

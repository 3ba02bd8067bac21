# Eigen serves as an independent oracle for rotation composition and Euler angles.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(test_${sub} PRIVATE Eigen3::Eigen)

# Eigen is the peer of the skeleton pass: its quaternions and vectors in flat arrays.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(bench_${name} PRIVATE Eigen3::Eigen)

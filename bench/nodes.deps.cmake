# Eigen's quaternions compose the peer chain of world transforms.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(bench_${name} PRIVATE Eigen3::Eigen)

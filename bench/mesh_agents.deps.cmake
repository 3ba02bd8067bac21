# Eigen's quaternions are the peer of the bone palette's maths.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(bench_${name} PRIVATE Eigen3::Eigen)

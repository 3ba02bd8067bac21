# Eigen's splines and quaternions are the peers of keyframed sampling.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(bench_${name} PRIVATE Eigen3::Eigen)

find_package(absl REQUIRED)
target_link_libraries(bench_${name} PRIVATE absl::flat_hash_map absl::hash)

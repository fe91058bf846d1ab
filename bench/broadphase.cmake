# The broad phase's pair search beside brute force and a dynamic AABB tree (alone and in
# alternating rounds in one process, x_peer), the collision pass with several worker counts,
# and the collision pass's share of a tick at 4,000 bodies.
find_package(fcl QUIET)
if(fcl_FOUND)
  kr_benchmark(bench_broadphase SOURCES ${CMAKE_CURRENT_LIST_DIR}/broadphase_bench.cpp DEPS zr_oe)
  target_link_libraries(bench_broadphase PRIVATE fcl)
  target_compile_definitions(bench_broadphase PRIVATE KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()

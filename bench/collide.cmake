# The narrow phase and the mesh distance on the sample collision meshes, beside the same
# queries of an independent collision library (FCL) on the same triangles and poses.
find_package(fcl QUIET)
if(fcl_FOUND)
  kr_benchmark(bench_collide SOURCES ${CMAKE_CURRENT_LIST_DIR}/collide_bench.cpp DEPS zr_oe fcl)
  target_compile_definitions(bench_collide PRIVATE KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KR_MODELWRITER="$<TARGET_FILE:modelwriter>")
  add_dependencies(bench_collide modelwriter)
endif()

# The scene octree beside an R-tree of the spatial-index library and brute force.
find_library(SPATIALINDEX_LIB spatialindex)
if(SPATIALINDEX_LIB)
  kr_benchmark(bench_scene SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp DEPS zr_supervisor)
  target_link_libraries(bench_scene PRIVATE ${SPATIALINDEX_LIB})
endif()

# The chunked model reader beside the asset importer of Debian's libassimp-dev reading the
# same mesh from a binary PLY file.
find_package(assimp QUIET)
kr_benchmark(bench_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_bench.cpp DEPS zr_supervisor)
if(TARGET assimp::assimp)
  target_link_libraries(bench_model PRIVATE assimp::assimp)
  target_compile_definitions(bench_model PRIVATE KR_BENCH_ASSIMP=1)
endif()

# The beams' and picking's segment test over 2,000 objects beside a loop over every object
# with the same mesh test.
kr_benchmark(bench_segment SOURCES ${CMAKE_CURRENT_LIST_DIR}/segment_bench.cpp DEPS zr_oeobjects)
target_compile_definitions(bench_segment PRIVATE KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

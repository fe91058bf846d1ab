# Locating bytes in laid-out text (the caret and click queries of text widgets), beside
# Pillow measuring the same strings.
kr_benchmark(bench_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp
  DEPS zr_zriface zr_supervisor zr_archive zr_kernel)
target_compile_definitions(bench_text PRIVATE KR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
